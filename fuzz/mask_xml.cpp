// Mask elements from files: the reader must survive any bytes, and a mask
// it read must write out and read back; after one rewrite the text is a
// fixed point. Outlines, areas and key listing run on what was read.
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "fuzz/MaskHolder.h"
#include "imaging/foundation/VxError.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/storage/VxXMLFile.h"

using namespace Tintora;

namespace {

using vxfuzz::Check;
using vxfuzz::SMaskHolder;

// positioned: the reader first moves to the first start tag (a grading's
// call); otherwise the mask reads the whole text (a store's call).
CVxShadingMask* Read(const CVxString& text, bool positioned) {
    CVxXMLFile r;
    if (!r.Open(text, false)) return nullptr;
    if (positioned) {
        bool end = false;
        r.NextTag(end);
        if (end || r.IsEndOfFile()) return nullptr;
    }
    CVxError* error = nullptr;
    CVxShadingMask* m = nullptr;
    try {
        m = CVxShadingMask::ReadXML(r, &error);
    } catch (...) {
        delete error;
        throw;
    }
    delete error;
    return m;
}

CVxString Write(CVxShadingMask& m) {
    CVxString out;
    m.WriteXML(out, 0);
    return out;
}

// What the library wrote must read back without an XML error.
CVxShadingMask* ReadWritten(const CVxString& text) {
    try {
        return Read(text, true);
    } catch (const CVxXMLParseError&) {
        std::abort();
    }
}

void Exercise(CVxShadingMask& m) {
    for (f64 t : {0.0, 7.5, 1e300}) m.EvaluateAt(t);
    // A few contours are enough; each outline is capped on its own.
    for (u32 i = 0; i < m.GetData()->GetCount() && i < 3; ++i) {
        const f64 area = m.GetData()->GetAt(i)->GetArea();
        Check(!std::isnan(area) && area >= 0.0);
    }
    u32 kind = 0;
    f64 t = m.GetFirstKeyTime(&kind);
    for (u32 steps = 0; t != DBL_MAX && steps < 100000; ++steps) {
        const f64 next = m.GetNextKeyTime(t, &kind);
        if (!(next > t)) break;
        t = next;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const CVxString text(reinterpret_cast<const char*>(data), u32(size));
    for (bool positioned : {true, false}) {
        SMaskHolder first;
        try {
            first.p = Read(text, positioned);
        } catch (const CVxXMLParseError&) {}
        if (!first.p) continue;
        const CVxString w1 = Write(*first.p);
        Check(w1.IsEmpty() == first.p->IsEmpty());
        if (!w1.IsEmpty()) {
            SMaskHolder second;
            second.p = ReadWritten(w1);
            Check(second.p != nullptr);
            const CVxString w2 = Write(*second.p);
            SMaskHolder third;
            third.p = ReadWritten(w2);
            Check(third.p != nullptr);
            Check(Write(*third.p) == w2);
        }
        Exercise(*first.p);
    }
    return 0;
}

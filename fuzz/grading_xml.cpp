// Grading, layer and keyframe elements from files: the readers must survive
// any bytes, and what they read must write out and read back to the same
// text (a written grading always reads back).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "imaging/foundation/VxError.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxGradingXML.h"
#include "imaging/storage/VxXMLFile.h"
#include "tests/imaging/grading/model/TestShadingMask.h"

using namespace Tintora;

namespace {

using vxfuzz::Check;

// Opens text and moves to its first start tag; false when there is none.
bool Start(CVxXMLFile& r, const CVxString& text) {
    if (!r.Open(text, false)) return false;
    bool end = false;
    r.NextTag(end);
    return !r.IsEndOfFile() && !end;
}

CVxString WriteGrading(CVxGradingParamStorage& g) {
    CVxString out;
    g.WriteXML(out, 0);
    return out;
}

CVxGradingParamStorage* ReadGrading(const CVxString& text) {
    CVxXMLFile r;
    if (!Start(r, text)) return nullptr;
    CVxGradingParamStorage* g = CVxGradingParamStorage::poReadXML(r);
    // A refusal says why; a grading read leaves no reason.
    Check((g == nullptr) == (CVxError::GetLastReadError() != nullptr));
    return g;
}

// What the library wrote must read back without an XML error.
CVxGradingParamStorage* ReadWritten(const CVxString& text) {
    try {
        return ReadGrading(text);
    } catch (const CVxXMLParseError&) {
        std::abort();
    }
}

// Masks come through the tests' small mask, so shader masks and the masks
// of linked runs are read, shared and written too.
Tintora::testmask::CTestMaskFactory g_MaskFactory;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const CVxString text(reinterpret_cast<const char*>(data), u32(size));

    // The grading element, and its write-read fixed point.
    CVxGradingParamStorage* g = nullptr;
    try {
        g = ReadGrading(text);
    } catch (const CVxXMLParseError&) {}
    if (g) {
        Check(g->GetLayerCount() == 0 || g->GetSelectedLayer() < g->GetLayerCount());
        const CVxString first = WriteGrading(*g);
        if (!first.IsEmpty()) {
            CVxGradingParamStorage* back = ReadWritten(first);
            Check(back != nullptr && back->GetLayerCount() > 0);
            const CVxString second = WriteGrading(*back);
            CVxGradingParamStorage* again = ReadWritten(second);
            Check(again != nullptr);
            Check(WriteGrading(*again) == second);
            again->Release();
            back->Release();
        }
        g->Release();
    }

    // One layer.
    try {
        CVxXMLFile r;
        if (Start(r, text))
            if (CVxShaderParamStorage* layer = ReadLayerXML(r)) {
                CVxString out;
                WriteLayerXML(*layer, out, 2, true);
                (void)layer->ToParameterText();
                delete layer;
            }
    } catch (const CVxXMLParseError&) {}

    // Keyframes, each added to one animation.
    try {
        CVxXMLFile r;
        if (Start(r, text)) {
            CVxGradingAnimation animation;
            CVxError* error = nullptr;
            if (!animation.ReadKeyframeXML(r, &error)) {
                delete error;
            } else {
                for (u32 i = 1; i < animation.GetKeyframeCount(); ++i)
                    Check(animation.GetKeyframe(i - 1)->GetTime() <= animation.GetKeyframe(i)->GetTime());
                for (f64 t : {-1.0, 0.0, 0.5, 1e300}) {
                    animation.SetTime(t);
                    Check(animation.GetCurrentKeyframe() != nullptr);
                    Check(!animation.GetNextKeyframe() || std::isfinite(animation.GetBlend()));
                }
                CVxString out;
                animation.WriteKeyframesXML(out, 2);
            }
        }
    } catch (const CVxXMLParseError&) {}
    return 0;
}

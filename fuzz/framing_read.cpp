// Framing sections from grading files: any text gives null with an error,
// or a framing whose sizes and transform can be asked and whose written
// form reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "imaging/foundation/VxError.h"
#include "imaging/framebuffer/geometry/VxFraming.h"
#include "imaging/framebuffer/geometry/VxImageTransform.h"
#include "imaging/storage/VxXMLFile.h"

namespace {

using vxfuzz::Check;

// Text that does not open, or has no tag, gives null with the error untouched, so null does not
// always come with an error.
CVxFraming* Read(const char* text, u64 size, CVxError** error) {
    CVxXMLFile r;
    if (!r.OpenText(text, size)) return nullptr;
    bool end = false;
    r.NextTag(end);
    if (r.IsEndOfFile()) return nullptr;
    return CVxFraming::Read(r, error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    CVxError* error = nullptr;
    CVxFraming* f = nullptr;
    try {
        f = Read(reinterpret_cast<const char*>(data), size, &error);
    } catch (const CVxXMLParseError&) {
        delete error;
        return 0;
    }
    if (!f) {
        delete error;
        return 0;
    }
    // A framing and an error exclude each other. This also leaves the pointer null for the second
    // read.
    Check(error == nullptr);
    for (SVxFrameSize s : {SVxFrameSize{1920, 1080}, SVxFrameSize{1, 1}, SVxFrameSize{0, 0}}) {
        // The resampled size feeds the calls below, so whatever the zero size produces is passed
        // on to them.
        const SVxFrameSize r = f->GetResampledSize(s);
        (void)f->ApplyPixelAspect(r);
        (void)f->GetOutputSize(r);
        f64 sx, sy;
        f->GetOutputFitScale(s, r, sx, sy);
        CVxRect a, b, c;
        f->GetOutputPlacement(s, s, r, a, b, c);
        SVxImageTransform t;
        f->BuildTransform(s, t);
    }
    CVxString written;
    f->Write(written, 0);
    CVxFraming* back = nullptr;
    try {
        // A written form that is refused or throws is let pass; the texts are compared when a
        // framing comes back.
        back = Read(written.GetText(), written.GetLength(), &error);
    } catch (const CVxXMLParseError&) {}
    if (back) {
        CVxString again;
        back->Write(again, 0);
        Check(again == written);
        back->Release();
    }
    // Holds at most the second read's error, and deleting null does nothing.
    delete error;
    // Framings are given up through Release, not delete, as is the one read back above.
    f->Release();
    return 0;
}

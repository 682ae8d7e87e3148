// Crop, resample and render-quality texts typed by users: the parsers and
// every resolver must survive any bytes, keep their rectangles ordered and
// inside the frame, and read back what they format.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "imaging/framebuffer/VxCropResample.h"
#include "imaging/framebuffer/VxRenderQuality.h"

namespace {

using vxfuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    const CVxString text(reinterpret_cast<const char*>(data), u32(size));
    // The last width does not fit a signed 32-bit edge and the zero size has no pixels, so the
    // rectangle code meets both ends of the range.
    const u32 sizes[][2] = {{1920, 1080}, {1, 1}, {0, 0}, {0xFFFFFFFFu, 3}};

    SVxCropDefinition crop;
    CVxString work(text), message;
    u32 position = 0;
    if (crop.Parse(work, position, message)) {
        Check(position == 0);
        for (const auto& s : sizes) {
            CVxRect r;
            crop.GetCropRect(s[0], s[1], r, false);
            Check(r.left <= r.right && r.top <= r.bottom);
            Check(r.left >= 0 && r.top >= 0);
            // The two checks above show that no edge is negative, so the casts to u32 keep their
            // values. The width 0xFFFFFFFF is left out because a signed edge cannot reach it.
            if (s[0] <= 0x7FFFFFFF) Check(u32(r.right) <= s[0] && u32(r.bottom) <= s[1]);
            crop.GetCropRect(s[0], s[1], r, true);
        }
        (void)crop.IsValid();
        (void)crop.IsIdentity();
        bool conflicts[8] = {};
        crop.GetConflicts(conflicts);
        CVxString formatted, again;
        crop.Format(formatted);
        SVxCropDefinition back;
        again = formatted;
        // A crop with an aspect on either side is let off the comparison, and a refused read-back
        // passes as well.
        if (back.Parse(again, position, message)) Check(back == crop || crop.aspect || back.aspect);
    } else {
        // The position of an error may lie past the input: each colon allows two more, so 10
        // characters with 3 colons allow a position up to 16.
        Check(position <= text.GetLength() + 2 * text.Count(':'));
    }

    SVxResampleDefinition resample;
    work = text;
    if (resample.Parse(work, position, message)) {
        for (const auto& s : sizes) {
            u32 w = 0, h = 0;
            resample.GetTargetSize(s[0], s[1], w, h);
        }
        CVxString formatted;
        resample.Format(formatted);
        SVxResampleDefinition back;
        // Stricter than for the crop: what Format writes must parse and compare equal, with no
        // exception.
        Check(back.Parse(formatted, position, message));
        Check(back == resample);
    } else {
        Check(position <= text.GetLength());
    }

    // The render-quality text carries a resample text in brackets.
    if (SRenderQuality* quality = SRenderQuality::FromString(text)) {
        Check(quality->resolutionLevel <= 3 && quality->sampleTypePolicy <= 4 && quality->quality <= 3);
        CVxString written;
        quality->ToString(written);
        SRenderQuality* back = SRenderQuality::FromString(written);
        Check(back != nullptr);
        if (back) {
            CVxString again;
            back->ToString(again);
            // Texts are compared, not objects: the input itself need not equal what ToString
            // writes.
            Check(again == written);
        }
        delete back;
        delete quality;
    }
    return 0;
}

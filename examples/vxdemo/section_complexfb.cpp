// A frame through the converter registry: 8-bit RGBA to 10-bit RGB, half
// float and float and back to 8 bits, with the largest error of each round
// trip and the frame's pipeline history; the result is written as a BMP.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Demo.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"

namespace {

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

int ComplexFrameBufferSection() {
    constexpr u32 kW = 320, kH = 180;
    const F rgba8(F::kTypeRGBA, F::kPrecision8, F::kOrderBGR, 0, 1, 0, 0);
    std::unique_ptr<CVxComplexFrameBuffer> frame(CVxComplexFrameBuffer::Create(kW, kH, rgba8));
    if (!frame) return 1;
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x) {
            // Red and green are ramps that reach 1 at the last column and row. Blue is a pattern
            // of 64 levels: x = 70, y = 5 gives 67, masked to 3, so 3/63 or about 0.048.
            const f32 v[4] = {f32(x) / (kW - 1), f32(y) / (kH - 1), f32((x ^ y) & 63) / 63, 1.0f};
            frame->SetPixel(x, y, v);
        }

    struct Step {
        const char* name;
        F format;
    };
    const Step steps[] = {{"10-bit RGB", F(F::kTypeRGB, F::kPrecision10, F::kOrderRGB, 0, 1, 0, 0)},
                          {"16-bit half RGBA", F(F::kTypeRGBA, F::kPrecision16Float, F::kOrderRGB, 0, 1, 0, 0)},
                          {"32-bit float RGBA", F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)}};
    // Lives outside the loop because the history and the image below come from the last round
    // trip.
    std::unique_ptr<CVxComplexFrameBuffer> back;
    for (const Step& s : steps) {
        // Each trip starts from the original frame, so the error printed belongs to one format and
        // does not build up from step to step.
        std::unique_ptr<CVxComplexFrameBuffer> there(frame->ConvertCopy(s.format));
        if (!there) return 1;
        back.reset(there->ConvertCopy(rgba8));
        if (!back) return 1;
        int worst = 0;
        // Compares every byte of the row, alpha included. The 8-bit codes widen to int before the
        // subtraction, so a negative difference is kept for abs.
        for (u32 y = 0; y < kH; ++y)
            for (u32 i = 0; i < kW * 4; ++i) worst = std::max(worst, std::abs(back->GetRowTable()[y][i] - frame->GetRowTable()[y][i]));
        std::printf("8-bit -> %-17s -> 8-bit: largest difference %d code%s\n", s.name, worst, worst == 1 ? "" : "s");
    }

    CVxString history;
    back->GetPipelinePath().ToString(history);
    std::printf("History of the last round trip:\n%s", history.GetText());

    char path[512];
    std::snprintf(path, sizeof(path), "%s/complex_frame_buffer.bmp", vxdemo::OutputFolder());
    // The frame was created in BGR order with four bytes per pixel, which is what WriteBmp32
    // expects, so rows go out without a copy or a channel swap.
    const bool ok = vxdemo::WriteBmp32(path, kW, kH, [&](unsigned y) { return back->GetRowTable()[y]; });
    std::printf("%s %s\n", ok ? "Wrote" : "Could not write", path);
    return ok ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("complexfb", 40, ComplexFrameBufferSection);

// Arrangement of a fast frame buffer: the minimum and maximum of a float
// RGBA frame, the frame converted to planar hue, lightness and saturation
// (layout 7), and its 8-bit RGGB mosaic written as a grey image.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Demo.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Converts two clones, one to planar HLS and one to a mosaic, and leaves the source frame
// unchanged for both. The first step that fails ends the section with 1, and the smart pointers
// free the clones.
int ArrangementSection() {
    const u32 w = 1920, h = 1080;
    CVxFastFrameBuffer frame(w, h, false, kVxSampleF32, 1, 1, false, false);
    if (!frame.AllocatePlanes()) return 1;
    // Red across, green down, blue a little above 1 in one corner.
    for (u32 y = 0; y < h; ++y) {
        // The stride is in bytes, so the row offset is added before the cast to float.
        f32* p = reinterpret_cast<f32*>(frame.PlaneData(0) + u64(y) * frame.m_uStride);
        for (u32 x = 0; x < w; ++x) {
            p[4 * x] = f32(x) / (w - 1);
            p[4 * x + 1] = f32(y) / (h - 1);
            // Runs along the diagonal from -0.1 at the top left to 1.1 at the bottom right, so the
            // minimum and maximum search meets values on both sides of the 0 to 1 range.
            p[4 * x + 2] = 1.2f * f32(x + y) / (w + h - 2) - 0.1f;
            p[4 * x + 3] = 1.0f;
        }
    }
    f32 m[6];
    auto t0 = Clock::now();
    // Results come in pairs of minimum and maximum, for red, green and blue in turn.
    if (!frame.GetMinMax(&m[0], &m[1], &m[2], &m[3], &m[4], &m[5], false)) return 1;
    std::printf("GetMinMax of the %ux%u float frame in %.2f ms: red %.3f..%.3f, green %.3f..%.3f, blue %.3f..%.3f\n", w, h,
                Milliseconds(t0), m[0], m[1], m[2], m[3], m[4], m[5]);

    std::unique_ptr<CVxFastFrameBuffer> hls(frame.Clone(1));
    t0 = Clock::now();
    if (!hls || !hls->ConvertLayout(kVxSampleF32, 7, 25, true)) return 1;
    // Row 540 of 1080. In the planar layout each plane holds one float per pixel, so the centre is
    // index 960 with no factor of four.
    const f32* hue = reinterpret_cast<const f32*>(hls->PlaneData(0) + u64(h / 2) * hls->m_uStride);
    const f32* light = reinterpret_cast<const f32*>(hls->PlaneData(1) + u64(h / 2) * hls->m_uStride);
    std::printf("ConvertLayout to planar HLS (layout 7, %u planes) in %.2f ms; centre pixel H %.3f L %.3f\n", hls->m_uPlanesUsed,
                Milliseconds(t0), hue[w / 2], light[w / 2]);

    std::unique_ptr<CVxFastFrameBuffer> mosaic(frame.Clone(1));
    // The order matters: the mosaic is made from the 8-bit result of the conversion, and the short
    // circuit skips it if that failed.
    if (!mosaic || !mosaic->ConvertLayout(kVxSampleU8, 6, 25, true) || !mosaic->BayerMosaic(3, false, false)) return 1;
    // One row is enough, because WriteBmp32 writes each row out before it asks for the next.
    std::vector<u8> bgra(u64(w) * 4);
    const std::string path = std::string(vxdemo::OutputFolder()) + "/arrangement_bayer_rggb.bmp";
    const bool written = vxdemo::WriteBmp32(path.c_str(), w, h, [&](unsigned y) {
        const u8* s = mosaic->PlaneData(0) + u64(y) * mosaic->m_uStride;
        // The mosaic has a single byte per pixel. Repeating it in blue, green and red shows it as
        // grey.
        for (u32 x = 0; x < w; ++x) bgra[4 * x] = bgra[4 * x + 1] = bgra[4 * x + 2] = s[x], bgra[4 * x + 3] = 255;
        return static_cast<const void*>(bgra.data());
    });
    std::printf("BayerMosaic (RGGB, layout %u) written as a grey image: %s\n", mosaic->m_uLayout, written ? path.c_str() : "FAILED");
    return written ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("arrangement", 46, ArrangementSection);

// Masks as pixels: a feathered 32-point drawn mask and a parametric mask
// rasterised at 4096 x 2160, written as grey BMP files, with the time per
// frame beside a plain fill of the same float frame.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Demo.h"
#include "DemoFixtures.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/kernels/BlockKernels.h"
#include "imaging/masks/VxShadingMask.h"

namespace {

using Tintora::CVxShadingMask;

// Times three ways of filling one shared float frame and saves two of the results.
// MaskRasterSection measures a plain fill first as a baseline, then passes the same buffer to
// Rasterize for a drawn and a parametric mask. SaveGrey has to follow each Rasterize call
// directly, because the next one overwrites the coverage. Writing the files stays outside the
// measured time.
constexpr u32 kW = 4096, kH = 2160;

// Milliseconds per frame over a few frames: zeroing and every row.
f64 Rasterize(CVxShadingMask& m, std::vector<f32>& rows) {
    const i32 rect[4] = {0, 0, i32(kW), i32(kH)};
    const u32 frames = 5;
    const auto t0 = std::chrono::steady_clock::now();
    for (u32 f = 0; f < frames; ++f) {
        // Clears about 35 MB per frame, so that the result holds this mask's coverage alone. The
        // baseline fill clears the frame as well, which keeps the two times comparable.
        std::memset(rows.data(), 0, rows.size() * sizeof(f32));
        // Called before the rows of each frame and inside the timed loop, so the setup cost counts
        // towards the time per frame.
        m.PrepareRaster(rect, false);
        for (u32 y = 0; y < kH; ++y) m.RasterizeCPU(y, 0.0, kW, kW, y, rows.data(), false);
    }
    return std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
}

bool SaveGrey(const std::vector<f32>& rows, const char* name) {
    CVxFastFrameBuffer fast(kW, kH, false, kVxSampleU8, 1, 6, false, false);
    if (!fast.AllocatePlanes()) return false;
    for (u32 y = 0; y < kH; ++y) {
        // Target rows start m_uStride bytes apart, while the float rows are packed at kW values
        // each.
        u8* row = fast.PlaneData(0) + u64(y) * fast.m_uStride;
        for (u32 x = 0; x < kW; ++x) {
            // Clamping keeps values outside 0 to 1 from wrapping in the cast to u8; 0.5 becomes
            // 127.5 and rounds to 128.
            const u8 v = u8(std::lround(std::clamp(rows[size_t(y) * kW + x], 0.0f, 1.0f) * 255.0f));
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = v;
            row[4 * x + 3] = 255;
        }
    }
    char path[512];
    std::snprintf(path, sizeof(path), "%s/%s", vxdemo::OutputFolder(), name);
    if (!fast.SaveBMP(CVxString(path))) return false;
    std::printf("Wrote %s\n", path);
    return true;
}

int MaskRasterSection() {
    std::vector<f32> rows(size_t(kW) * kH);
    const auto f0 = std::chrono::steady_clock::now();
    for (u32 f = 0; f < 5; ++f) {
        std::memset(rows.data(), 0, rows.size() * sizeof(f32));
        // 0x3F800000 is the bit pattern of 1.0f, so this writes full coverage to each pixel.
        VxFillPixels32(rows.data(), 0x3F800000u, rows.size());
    }
    const f64 fill = std::chrono::duration<f64, std::milli>(std::chrono::steady_clock::now() - f0).count() / 5;

    auto* drawn = new CVxShadingMask(0);
    vxdemo::DrawWavyEllipse(*drawn, kW, kH, 1400, 750, 60);
    const f64 drawnMs = Rasterize(*drawn, rows);
    const bool okDrawn = SaveGrey(rows, "mask_drawn_feathered.bmp");
    auto* parametric = new CVxShadingMask(4);
    parametric->m_dRoundness = -40;
    parametric->m_dFeather = 25;
    const f64 paramMs = Rasterize(*parametric, rows);
    const bool okParam = SaveGrey(rows, "mask_parametric.bmp");
    std::printf(
        "%ux%u float coverage, per frame: feathered 32-point mask %.2f ms, parametric mask %.2f ms; "
        "zeroing and filling the frame %.2f ms\n",
        kW, kH, drawnMs, paramMs, fill);
    drawn->Release();
    parametric->Release();
    // Both saves have been tried and both masks released by now, so a failed first file does not
    // prevent the second.
    return okDrawn && okParam ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("mask raster", 73, MaskRasterSection);

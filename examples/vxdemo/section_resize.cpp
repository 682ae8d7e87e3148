// Resizing a fast frame buffer: a 4096x2160 8-bit RGBA frame to 1920x1080
// with filters (2,4) (box halvings, then a linear resample), (4,4) (linear
// in one pass) and (5,4) (a blend of the two nearest mip levels), each
// timed on the calling thread; the (4,4) result is written as an image.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Demo.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

int ResizeSection() {
    const u32 w = 4096, h = 2160, tw = 1920, th = 1080;
    CVxFastFrameBuffer frame(w, h, false, kVxSampleU8, 1, 1, false, false);
    if (!frame.AllocatePlanes()) return 1;
    // Rings around the centre over a red-to-blue ramp: fine detail that
    // shows how each filter reduces.
    for (u32 y = 0; y < h; ++y) {
        u8* p = frame.PlaneData(0) + u64(y) * frame.m_uStride;
        for (u32 x = 0; x < w; ++x) {
            const f32 dx = f32(x) - w / 2.0f, dy = f32(y) - h / 2.0f;
            const f32 ring = 0.5f + 0.5f * std::cos(std::sqrt(dx * dx + dy * dy) * 0.08f);
            p[4 * x] = u8(255.0f * f32(x) / (w - 1));
            p[4 * x + 1] = u8(255.0f * ring);
            p[4 * x + 2] = u8(255.0f * (1.0f - f32(x) / (w - 1)));
            p[4 * x + 3] = 255;
        }
    }
    const u32 filters[][2] = {{2, 4}, {4, 4}, {5, 4}};
    std::unique_ptr<CVxFastFrameBuffer> linear;
    for (const auto& f : filters) {
        std::unique_ptr<CVxFastFrameBuffer> b(frame.Clone(2));
        const auto t0 = Clock::now();
        const bool ok = b && b->Resize(tw, th, f[0], f[1], false);
        const double ms = Milliseconds(t0);
        if (!ok) {
            std::printf("Resize %ux%u -> %ux%u with filters (%u,%u): FAILED\n", w, h, tw, th, f[0], f[1]);
            return 1;
        }
        const u8* c = b->PlaneData(0) + u64(th / 2) * b->m_uStride + 4 * (tw / 2);
        std::printf("Resize %ux%u -> %ux%u with filters (%u,%u) in %.2f ms; centre pixel %u %u %u %u\n", w, h, b->m_uWidth, b->m_uHeight,
                    f[0], f[1], ms, c[0], c[1], c[2], c[3]);
        if (f[0] == 4) linear = std::move(b);
    }
    std::vector<u8> bgra(u64(tw) * 4);
    const std::string path = std::string(vxdemo::OutputFolder()) + "/resize_1920x1080_linear.bmp";
    const bool written = vxdemo::WriteBmp32(path.c_str(), tw, th, [&](unsigned y) {
        const u8* s = linear->PlaneData(0) + u64(y) * linear->m_uStride;
        for (u32 x = 0; x < tw; ++x)
            bgra[4 * x] = s[4 * x + 2], bgra[4 * x + 1] = s[4 * x + 1], bgra[4 * x + 2] = s[4 * x], bgra[4 * x + 3] = s[4 * x + 3];
        return static_cast<const void*>(bgra.data());
    });
    std::printf("The (4,4) result written as an image: %s\n", written ? path.c_str() : "FAILED");
    return written ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("resize", 47, ResizeSection);

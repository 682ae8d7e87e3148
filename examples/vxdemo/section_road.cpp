// The importer's conversion road: a synthetic 4096x2160 16-bit RGBA
// gradient through a colour matrix and a gamma lookup table into 8-bit and
// 16-bit BGRA host memory; time per frame, throughput, and the 8-bit frame
// as a 32-bit BMP.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Demo.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "importer/VxImporterConversion.h"

namespace {

// Road fills a 16-bit gradient once, then describes it in a single conversion record that
// ConvertDevelopedFrame reads for both output formats. Between the two rounds only the output
// pointer, stride and format change, so the timings compare the same matrix and lookup work on the
// same pixels. Each format is converted five times and its fastest run is reported. The centre
// pixel and the bitmap are taken from the output blocks afterwards, so they show what the last
// timed run left there.
constexpr u32 kW = 4096, kH = 2160;

// Owns one aligned block for its scope, so each early return in Road releases all three. Copying
// one would free the block twice. The allocation can yield null, which Road tests before use.
struct SBlock {
    explicit SBlock(size_t n) : p(static_cast<u8*>(Tintora::AlignedAlloc(n))) {}
    ~SBlock() { Tintora::AlignedFree(p); }
    u8* p;
};

int Road() {
    SBlock source(size_t(kW) * kH * 8), out8(size_t(kW) * kH * 4), out16(size_t(kW) * kH * 8);
    if (!source.p || !out8.p || !out16.p) return 1;
    // Red across, green down, blue along the diagonal; linear 16-bit codes
    // between the black and white code values.
    const f32 black = 4096.0f, white = 60000.0f;
    u16* s = reinterpret_cast<u16*>(source.p);
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x) {
            u16* px = s + (size_t(y) * kW + x) * 4;
            // Multiplying before dividing makes the ends land on the limits: x = 0 gives 4096 and
            // x = 4095 gives 60000.
            px[0] = u16(black + (white - black) * x / (kW - 1));
            px[1] = u16(black + (white - black) * y / (kH - 1));
            // The divisor is 4095 + 2159 = 6254, the largest x + y, so blue reaches white only in
            // the last pixel of the last row.
            px[2] = u16(black + (white - black) * (x + y) / (kW + kH - 2));
            px[3] = 65535;
        }
    std::vector<f32> gamma(65536);
    // One entry per possible 16-bit code, from 0 at index 0 to 1.0 at index 65535.
    for (u32 i = 0; i < 65536; ++i) gamma[i] = f32(std::pow(i / 65535.0, 1.0 / 2.4));
    // Each run of three coefficients sums to 1, for example 1.25 - 0.2 - 0.05.
    const f32 matrix[9] = {1.25f, -0.2f, -0.05f, -0.1f, 1.2f, -0.1f, -0.05f, -0.15f, 1.2f};

    SDevelopedFrameConversion c;
    c.pSource = source.p;
    // Strides are in bytes: 4096 pixels of 8 bytes make 32768.
    c.uSourceStride = kW * 8;
    c.uWidth = kW;
    c.uHeight = kH;
    c.pMatrix = matrix;
    c.pLookupTable = gamma.data();
    c.fBlack = black;
    c.fWhite = white;
    struct SOut {
        const char* name;
        u8* memory;
        u32 bytesPerPixel;
        moxmediatypes::PixelFormat format;
    };
    const SOut outs[] = {{"8-bit BGRA", out8.p, 4, moxmediatypes::kPixelFormat_BGRA_4444_8u},
                         {"16-bit BGRA (15 bits)", out16.p, 8, moxmediatypes::kPixelFormat_BGRA_4444_15u}};
    for (const SOut& o : outs) {
        c.pOutput = o.memory;
        c.uOutputStride = kW * o.bytesPerPixel;
        c.format = o.format;
        double best = 1e30;
        for (int i = 0; i < 5; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            if (!ConvertDevelopedFrame(c)) {
                std::printf("road into %s refused\n", o.name);
                return 1;
            }
            // The minimum drops runs slowed by first use of the memory or by other processes.
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        // Bytes read plus bytes written: 12 per pixel for the 8-bit output, 16 for the 16-bit one.
        const double bytes = double(kW) * kH * (8 + o.bytesPerPixel);
        std::printf("road %ux%u into %s: %.2f ms per frame, %.1f frames/s, %.2f GB/s (read + written)\n", kW, kH, o.name, best * 1e3,
                    1.0 / best, bytes / best / 1e9);
    }
    const u8* mid = out8.p + (u64(kH / 2) * kW + kW / 2) * 4;
    const u16* mid16 = reinterpret_cast<const u16*>(out16.p + (u64(kH / 2) * kW + kW / 2) * 8);
    std::printf("centre pixel: 8-bit B %u G %u R %u A %u; 16-bit B %u G %u R %u A %u\n", mid[0], mid[1], mid[2], mid[3], mid16[0], mid16[1],
                mid16[2], mid16[3]);
    const std::string path = std::string(vxdemo::OutputFolder()) + "/road_8bit.bmp";
    if (!vxdemo::WriteBmp32(path.c_str(), kW, kH, [&](unsigned y) { return out8.p + size_t(y) * kW * 4; })) {
        std::printf("could not write %s\n", path.c_str());
        return 1;
    }
    std::printf("wrote %s\n", path.c_str());
    return 0;
}

}  // namespace

VX_DEMO_SECTION("road", 40, Road);

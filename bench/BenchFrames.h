#pragma once
// Test frames and documents shared by the benchmarks and their side-by-side
// jobs, so that every figure of one job is taken on the same data.
#include <cmath>
#include <cstdio>
#include <string>

#include "imaging/framebuffer/VxSimpleFrameBuffer.h"

namespace vxbench {

// A developed frame of 16-bit R, G, B, A: ramps in every channel, opaque.
inline void FillDevelopedFrame(u16* s, u32 width, u32 height) {
    for (u32 y = 0; y < height; ++y)
        for (u32 x = 0; x < width; ++x) {
            u16* px = s + (size_t(y) * width + x) * 4;
            px[0] = u16(x * 16);
            px[1] = u16(y * 30);
            px[2] = u16((x + y) * 8);
            px[3] = 65535;
        }
}

// Premultiplied B, G, R, A with every alpha from 0 to 255, so a blend does
// real work on every pixel (no all-opaque or all-clear shortcuts).
inline void FillPremultipliedSource(CVxSimpleFrameBuffer& f) {
    for (u32 y = 0; y < f.GetHeight(); ++y) {
        u8* p = f.GetWritableRowTable()[y];
        for (u32 x = 0; x < f.GetWidth(); ++x, p += 4) {
            const u32 a = (x * 7 + y * 3) & 255;
            p[0] = u8((((x + y) & 255) * (a + 1)) >> 8);
            p[1] = u8(((x & 255) * (a + 1)) >> 8);
            p[2] = u8(((y & 255) * (a + 1)) >> 8);
            p[3] = u8(a);
        }
    }
}

// 12,000 layers of 12 quoted parameters: 156,001 elements, about 5.7 MB.
inline const std::string& PropertyDocument() {
    static const std::string doc = [] {
        std::string d = "<?xml version=\"1.0\" ?>\n<grading>\n";
        char line[160];
        for (int layer = 0; layer < 12000; ++layer) {
            d += "  <layer>\n";
            for (int p = 0; p < 12; ++p) {
                std::snprintf(line, sizeof(line), "   <param%02d>\"%d.%07d,%02d\"</param%02d>\n", p, layer % 97,
                              (layer * 7919 + p * 104729) % 10000000, p, p);
                d += line;
            }
            d += "  </layer>\n";
        }
        d += "</grading>\n";
        return d;
    }();
    return doc;
}

// A 3D cube file of n³ entries with a smooth, non-separable mapping, so that
// every interpolation weight matters.
inline std::string CubeText(u32 n) {
    std::string s = "LUT_3D_SIZE " + std::to_string(n) + "\n";
    s.reserve(size_t(n) * n * n * 30);
    char line[96];
    for (u32 b = 0; b < n; ++b)
        for (u32 g = 0; g < n; ++g)
            for (u32 r = 0; r < n; ++r) {
                const double x = r / double(n - 1), y = g / double(n - 1), z = b / double(n - 1);
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", std::sqrt(x), 0.5 * (y + x * z), z * z);
                s += line;
            }
    return s;
}

// Channel c of pixel (x, y) of the float RGBA frame the LUT jobs apply their
// cube to: ramps across and down, a scattered blue, opaque.
inline f32 LutSourceSample(u32 x, u32 y, int c, u32 width, u32 height) {
    return c == 0 ? f32(x) / f32(width - 1) : c == 1 ? f32(y) / f32(height - 1) : c == 2 ? f32((x * 7 + y * 13) % 1024) / 1023.0f : 1.0f;
}

}  // namespace vxbench

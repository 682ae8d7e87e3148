#pragma once
// Registers, fixtures, bound textures and float comparisons shared by the
// shader primitive tests.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPrimitiveTable.h"
#include "support/KernelTestSupport.h"

namespace shadertest {

struct alignas(64) Reg {
    f32 v[32];
    f32* p() { return v; }
    const f32* p() const { return v; }
    f32* c(int k) { return v + k; }
    const f32* c(int k) const { return v + k; }
    f32& at(int lane, int comp) { return v[4 * lane + comp]; }
    f32 at(int lane, int comp) const { return v[4 * lane + comp]; }
};

// Bitwise equal, or both NaN (payloads may differ).
inline bool Same(f32 a, f32 b) { return (std::isnan(a) && std::isnan(b)) || std::bit_cast<u32>(a) == std::bit_cast<u32>(b); }

constexpr f32 kInf = std::numeric_limits<f32>::infinity();
inline f32 NaN() { return std::numeric_limits<f32>::quiet_NaN(); }

// The values every arithmetic fixture mixes into its lanes.
inline std::vector<f32> EdgeValues() {
    return {NaN(),   0.0f,          -0.0f,          kInf,     -kInf,   std::numeric_limits<f32>::denorm_min(),
            -1e-40f, 2147483648.0f, -2147483648.0f, 2.5e9f,   -2.5e9f, -1.5f,
            2.5f,    1.0f,          -1.0f,          0.5f,     3.0e38f, 1e-3f,
            7.0f,    -3.0f,         1.25f,          -0.75f,   100.0f,  0.333f,
            4.0f,    -6.5f,         1e-20f,         65504.0f, 0.1f,    -2.0f,
            9.5f,    2.0f};
}

// Register filled from the edge values, rotated so that operands meet different partners.
inline Reg EdgeReg(int rotation, bool moderate = false) {
    const std::vector<f32> e = EdgeValues();
    Reg r{};
    for (int k = 0; k < 32; ++k) {
        f32 v = e[static_cast<size_t>((k * 7 + rotation * 5) % static_cast<int>(e.size()))];
        if (moderate && std::isfinite(v) && std::fabs(v) > 1e6f) v = (v > 0 ? 1e3f : -1e3f);
        r.v[k] = v;
    }
    return r;
}

inline Reg Canary() {
    Reg r{};
    for (int k = 0; k < 32; ++k) r.v[k] = std::bit_cast<f32>(0x7F8DEAD0u + static_cast<u32>(k));  // distinctive NaNs
    return r;
}

// Textures with distinct texel values: channel c of texel i is i + c / 8.
struct Textures {
    std::vector<f32> rect4, rect1, tex1d, tex2d, tex3d;
    static constexpr u32 kRectW = 24, kRectH = 20, k1DW = 16, k2DW = 16, k2DH = 4, k3DW = 4, k3DH = 3, k3DD = 2;
    Textures() {
        auto fill = [](std::vector<f32>& v, size_t texels, u32 ch) {
            v.resize(texels * ch);
            for (size_t i = 0; i < texels; ++i)
                for (u32 c = 0; c < ch; ++c) v[i * ch + c] = static_cast<f32>(i) * 0.75f + static_cast<f32>(c) * 0.125f - 3.0f;
        };
        fill(rect4, kRectW * kRectH, 4);
        fill(rect1, kRectW * kRectH, 1);
        fill(tex1d, k1DW, 4);
        fill(tex2d, k2DW * k2DH, 4);
        fill(tex3d, k3DW * k3DH * k3DD, 4);
    }
    // Units: 0 rect4, 1 rect1, 2 1D, 3 2D, 4 3D, 5 rect4 flipped.
    void Bind(CVxCPUShaderContext& ctx) const {
        EXPECT_TRUE(ctx.BindTexture(0, kRectW, kRectH, 1, kVxTextureRectangle, 4, rect4.data(), 0));
        EXPECT_TRUE(ctx.BindTexture(1, kRectW, kRectH, 1, kVxTextureRectangle, 1, rect1.data(), 0));
        EXPECT_TRUE(ctx.BindTexture(2, k1DW, 1, 1, kVxTexture1D, 4, tex1d.data(), 0));
        EXPECT_TRUE(ctx.BindTexture(3, k2DW, k2DH, 1, kVxTexture2D, 4, tex2d.data(), 0));
        EXPECT_TRUE(ctx.BindTexture(4, k3DW, k3DH, k3DD, kVxTexture3D, 4, tex3d.data(), 0));
        EXPECT_TRUE(ctx.BindTexture(5, kRectW, kRectH, 1, kVxTextureRectangle, 4, rect4.data(), 1));
    }
};

// A processor configuration and what its installed members execute.
struct Config {
    const char* name;
    CVxCPUInfo (*make)();
    std::vector<EVxCPUFeature> needs;
};
inline void PrintTo(const Config& c, std::ostream* os) { *os << c.name; }

// A shader context for the configuration with the textures bound; skipped
// where this processor cannot run what the configuration installs.
class ShaderConfigTest : public ::testing::TestWithParam<Config> {
protected:
    void SetUp() override {
        const Config& c = GetParam();
        VX_SKIP_UNLESS_RUNNABLE(c);
        cpu_ = std::make_unique<CVxCPUInfo>(c.make());
        ctx_ = std::make_unique<CVxCPUShaderContext>(*cpu_);
        tex_.Bind(*ctx_);
    }

    std::unique_ptr<CVxCPUInfo> cpu_;
    std::unique_ptr<CVxCPUShaderContext> ctx_;
    Textures tex_;
};

// Coordinates for each fetch kind, edge values included where the fetch clamps.
inline Reg NormalisedCoords(int rot) {
    const f32 xs[] = {0.0f, 1.0f, 0.5f, -0.5f, 1.5f, NaN(), kInf, -kInf, 1e30f, 0.37f, 0.99f, 0.01f, -1e30f, 0.73f, 0.2f, 0.81f};
    Reg r{};
    for (int k = 0; k < 32; ++k) r.v[k] = xs[(k * 5 + rot * 3) % 16];
    return r;
}
inline Reg TexelCoords(int rot) {
    const f32 xs[] = {0.0f, 3.5f, -5.0f, 27.0f, NaN(), kInf, -kInf, 1e30f, 23.9f, 19.5f, 7.25f, -0.4f, 12.0f, 1.0f, 18.9f, 5.5f};
    Reg r{};
    for (int k = 0; k < 32; ++k) r.v[k] = xs[(k * 3 + rot * 7) % 16];
    return r;
}
// Lane 0 at a position whose 8-texel row lies inside the texture.
inline Reg RowCoords(f32 x, f32 y) {
    Reg r{};
    for (int i = 0; i < 8; ++i) {
        r.at(i, 0) = x + static_cast<f32>(i);
        r.at(i, 1) = y;
    }
    return r;
}
// 2D: rows given exactly, x normalised.
inline Reg Tex2DCoords(int rot) {
    Reg r = NormalisedCoords(rot);
    for (int i = 0; i < 8; ++i) r.at(i, 1) = (static_cast<f32>((i + rot) % Textures::k2DH) + 0.5f) / Textures::k2DH;
    return r;
}

}  // namespace shadertest

#pragma once
// A 4096x2160 float RGBA frame pair and a context running one named pass
// of the shader machine over it, with its uniforms and tables; shared by the
// per-pixel pass benchmarks and their side-by-side runs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchFrames.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/script/VxScriptParser.h"

namespace vxpass {

constexpr u32 kWidth = 4096, kHeight = 2160;

struct SPassRun {
    std::unique_ptr<Tintora::CVxComplexFrameBuffer> src, dst;
    CVxScriptParser interp;
    CVxCPUShaderContext ctx;
    CVxString name;
    u8 switches[16] = {};
    std::vector<std::vector<f32>> tables;
    struct Bind {
        u32 unit, w, h, d, target;
    };
    std::vector<Bind> binds;

    explicit SPassRun(const char* pass) : name(pass) {
        const SVxFrameBufferFormat format(SVxFrameBufferFormat::kTypeRGBA, SVxFrameBufferFormat::kPrecision32Float,
                                          SVxFrameBufferFormat::kOrderRGB, 0, 1, 0, 0);
        src.reset(Tintora::CVxComplexFrameBuffer::Create(kWidth, kHeight, format));
        dst.reset(Tintora::CVxComplexFrameBuffer::Create(kWidth, kHeight, format));
        for (u32 y = 0; y < kHeight; ++y) {
            f32* row = reinterpret_cast<f32*>(src->GetWritableData() + size_t(y) * src->GetLineStride());
            for (u32 x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c) row[x * 4 + c] = vxbench::LutSourceSample(x, y, c, kWidth, kHeight);
        }
        std::memset(dst->GetWritableData(), 0, size_t(dst->GetLineStride()) * kHeight);
    }
    // Negative colours to 0 (where another library treats them otherwise).
    void NonNegative() {
        f32* p = reinterpret_cast<f32*>(src->GetWritableData());
        for (size_t i = 0; i < Floats(); ++i) p[i] = std::max(p[i], 0.0f);
    }
    void Uniform(const char* n, double x, double y, double z, double w) {
        const double v[4] = {x, y, z, w};
        static const char* kSuffix[4] = {".x", ".y", ".z", ".w"};
        for (int k = 0; k < 4; ++k) interp.SetVariable((std::string(n) + kSuffix[k]).c_str(), nullptr, v[k]);
    }
    // A table the pass reads; texels in RGBA floats.
    void Table(u32 unit, u32 w, u32 h, u32 d, u32 target, std::vector<f32> texels) {
        tables.push_back(std::move(texels));
        binds.push_back({unit, w, h, d, target});
    }
    bool Run() {
        for (size_t i = 0; i < binds.size(); ++i)
            if (!ctx.BindTexture(binds[i].unit, binds[i].w, binds[i].h, binds[i].d, binds[i].target, 4, tables[i].data(), 0)) return false;
        return ctx.RunPasses(dst.get(), src.get(), &name, 1, &interp, 1, 1.0f, nullptr, 0, 0, switches, 0);
    }
    const f32* Source() const { return reinterpret_cast<const f32*>(src->GetData()); }
    const f32* Output() const { return reinterpret_cast<const f32*>(dst->GetData()); }
    size_t Floats() const { return size_t(src->GetLineStride()) / 4 * kHeight; }
};

// A 1D table of n entries whose channels follow different curves.
inline std::vector<f32> Shaper(u32 n) {
    std::vector<f32> t(size_t(n) * 4);
    for (u32 i = 0; i < n; ++i) {
        const double x = double(i) / (n - 1);
        t[i * 4 + 0] = f32(x * x);
        t[i * 4 + 1] = f32(std::sqrt(x));
        t[i * 4 + 2] = f32(1 - x);
        t[i * 4 + 3] = 1.0f;
    }
    return t;
}

// A smoothly curved cube of n^3 texels, red fastest.
inline std::vector<f32> Cube(u32 n) {
    std::vector<f32> t(size_t(n) * n * n * 4);
    for (u32 b = 0; b < n; ++b)
        for (u32 g = 0; g < n; ++g)
            for (u32 r = 0; r < n; ++r) {
                const double R = double(r) / (n - 1), G = double(g) / (n - 1), B = double(b) / (n - 1);
                f32* p = &t[((size_t(b) * n + g) * n + r) * 4];
                p[0] = f32(R * R + 0.1 * G);
                p[1] = f32(G * B + 0.2);
                p[2] = f32(B * (1.2 - 0.3 * B) + 0.05 * R);
                p[3] = 1.0f;
            }
    return t;
}

}  // namespace vxpass

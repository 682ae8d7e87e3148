#pragma once
// Two 4096x2160 float RGBA frames in a provider and an output for the CPU
// compositing engine, with the program runner the side-by-side jobs share.
#include <cstring>
#include <memory>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/markup/VxCompDataProvider.h"

namespace vxside {

struct SEngineFrames {
    static constexpr u32 kW = 4096, kH = 2160;
    Tintora::CVxCPUCompositingEngine engine;
    CVxSimpleCompDataProvider provider;
    std::unique_ptr<Tintora::CVxComplexFrameBuffer> b, f, out;
    u32 size[2] = {kW, kH};

    // premultipliedF: F's colour scaled by its alpha (what OVER of a
    // premultiplied source reads as the same pixels).
    explicit SEngineFrames(bool premultipliedF = false) {
        SVxFrameBufferFormat fmt(SVxFrameBufferFormat::kTypeRGBA, SVxFrameBufferFormat::kPrecision32Float, SVxFrameBufferFormat::kOrderRGB,
                                 0, 1, 0, 0);
        b.reset(Tintora::CVxComplexFrameBuffer::Create(kW, kH, fmt));
        f.reset(Tintora::CVxComplexFrameBuffer::Create(kW, kH, fmt));
        out.reset(Tintora::CVxComplexFrameBuffer::Create(kW, kH, fmt));
        for (u32 y = 0; y < kH; ++y) {
            f32* rb = Row(*b, y);
            f32* rf = Row(*f, y);
            for (u32 x = 0; x < kW; ++x) {
                const f32 t = f32((x * 7 + y * 13) % 1021) / 1021.0f;
                rb[4 * x + 0] = t, rb[4 * x + 1] = 1 - t, rb[4 * x + 2] = 0.5f * t, rb[4 * x + 3] = 1.0f;
                const f32 alpha = 0.25f + 0.5f * t;
                const f32 k = premultipliedF ? alpha : 1.0f;
                rf[4 * x + 0] = (1 - t) * k, rf[4 * x + 1] = 0.3f * k, rf[4 * x + 2] = t * k, rf[4 * x + 3] = alpha;
            }
        }
        provider.SetFrameBuffer("B", b.get(), nullptr);
        provider.SetFrameBuffer("F", f.get(), nullptr);
    }
    static f32* Row(Tintora::CVxComplexFrameBuffer& fb, u32 y) { return reinterpret_cast<f32*>(fb.GetWritableRowTable()[y]); }
    bool Run(const char* program) {
        CVxString p(program);
        return engine.bRender(p, &provider, size, size, nullptr, out.get(), nullptr, nullptr, false, 0, false, 1.0, 2);
    }
    // The output's pixels, row after row (stride removed).
    std::vector<f32> Pixels() {
        std::vector<f32> v(size_t(kW) * kH * 4);
        for (u32 y = 0; y < kH; ++y) out->ReadRowFloat4(y, 0, kW, v.data() + size_t(y) * kW * 4);
        return v;
    }
};

}  // namespace vxside

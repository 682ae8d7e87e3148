#pragma once
// Frames on guard pages, the primitive tables a processor may get, and pass
// overlays for the pass runner's tests.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ProcessorTables.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPassHooks.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace runnertest {

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

// A float frame whose pixel memory ends at a guard page (so a read or write
// past its last row faults). stride 0: packed rows; bottomUp stores the last
// image row first.
class GuardedFrame {
public:
    GuardedFrame(u32 width, u32 height, u32 channels, u32 stride = 0, bool bottomUp = false)
        : width_(width), height_(height), channels_(channels), stride_(stride ? stride : width * channels * 4) {
        const size_t bytes = size_t(stride_) * height;
        // Whole 64-byte blocks so the rows start aligned when the stride is.
        const size_t rounded = (bytes + 63) / 64 * 64;
        mem_ = std::make_unique<vxtest::GuardedBuffer>(rounded);
        base_ = mem_->data() + (rounded - bytes);
        const F format(channels == 1 ? F::kTypeIntensity : F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, bottomUp ? 0 : 1, 0,
                       stride_);
        auto* storage = new Tintora::CVxSharedBuffer(base_, bytes, 0);
        fb_ = std::make_unique<CVxComplexFrameBuffer>(storage, width, height, format, 0);
        storage->Release();
    }
    CVxComplexFrameBuffer* fb() { return fb_.get(); }
    u32 width() const { return width_; }
    u32 height() const { return height_; }
    u32 channels() const { return channels_; }
    u32 stride() const { return stride_; }
    // Image row y (top first).
    f32* Row(u32 y) { return reinterpret_cast<f32*>(const_cast<u8*>(fb_->GetRowTable()[y])); }
    const f32* Pixel(u32 x, u32 y) { return Row(y) + size_t(x) * channels_; }
    // Image rows from packed floats (width * channels per row).
    void Fill(const std::vector<f32>& v) {
        for (u32 y = 0; y < height_; ++y) std::memcpy(Row(y), v.data() + size_t(y) * width_ * channels_, size_t(width_) * channels_ * 4);
    }
    std::vector<f32> Pixels() {
        std::vector<f32> v(size_t(width_) * height_ * channels_);
        for (u32 y = 0; y < height_; ++y) std::memcpy(v.data() + size_t(y) * width_ * channels_, Row(y), size_t(width_) * channels_ * 4);
        return v;
    }

private:
    u32 width_, height_, channels_, stride_;
    std::unique_ptr<vxtest::GuardedBuffer> mem_;
    u8* base_ = nullptr;
    std::unique_ptr<CVxComplexFrameBuffer> fb_;
};

// The smallest stride of 16-byte pixels that is a multiple of 128 bytes
// (rows the runner computes into directly), and one that is not.
inline u32 DirectStride(u32 width) { return (width * 16 + 127) / 128 * 128; }
inline u32 StagedStride(u32 width) { return width * 16 + 16 + ((width * 16 + 16) % 128 == 0 ? 16 : 0); }

// The primitive tables of the processors the library tells apart.
struct Table {
    const char* name;
    CVxCPUInfo (*make)();
    std::vector<EVxCPUFeature> needs;
};
inline const std::vector<Table>& Tables() {
    static const std::vector<Table> t = cputables::Standard<Table>();
    return t;
}

// An overlay entry that reads unit 0 (four channels) and reaches reach
// columns and rows.
inline SVxShaderPassOverride OverlayPass(const char* name, VxShaderLoaderFn loader, VxShaderKernelFn kernel, u8 reach = 0,
                                         std::vector<SVxShaderUnitUse> units = {}) {
    SVxShaderPassOverride o{};
    o.pass.key = VxPassKey(name);
    o.pass.name = name;
    o.pass.loader = loader;
    o.pass.unit0Channels = 4;
    o.pass.reach = reach;
    o.pass.unitCount = u8(units.size());
    for (size_t i = 0; i < units.size() && i < 8; ++i) o.pass.units[i] = units[i];
    o.kernel = kernel;
    return o;
}

inline std::vector<f32> RandomPixels(size_t floats, u32 seed, f32 lo = -0.5f, f32 hi = 1.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<f32> d(lo, hi);
    std::vector<f32> v(floats);
    for (f32& f : v) f = d(rng);
    return v;
}

}  // namespace runnertest

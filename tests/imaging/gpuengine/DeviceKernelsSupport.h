/*
 * Holds pixel frames and uniform floats in the memory of a CPU-backed device and moves the same
 * pixels through CPU-engine frame buffers, so a test can run both sides and compare them. Pixels
 * travel as packed float RGBA vectors: RandomPixels makes them, Fill or CpuFrame writes them,
 * Pixels or CpuPixels reads them back, and FirstDifference compares them bit by bit. Frames and
 * blocks own their memory and share the device that has to free it. The fixture installs the
 * device engine, points the kernels at one primitive table, and clears that pointer after the
 * test.
 */
#pragma once
// Frames in CPU-device memory and their CPU-engine twins, for comparing
// device kernels with the CPU passes they stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/cpudevice/detail/VxDeviceKernels.h"
#include "imaging/gpuengine/detail/VxDeviceParams.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgKernel.h"
#include "platform/kestrel/KgTexture.h"
#include "support/KernelTestSupport.h"

namespace devk {

using Tintora::CVxComplexFrameBuffer;
using FBF = SVxFrameBufferFormat;

inline moxmediatypes::PixelFormat FormatOf(bool half) {
    return half ? moxmediatypes::kPixelFormat_DeviceHalfA : moxmediatypes::kPixelFormat_DeviceFloatA;
}

// A frame of the device: pitch pixels a row, exactly pitch * (h - 1) + w
// pixels of memory (on a guard page when the device has them on).
struct SDeviceFrame {
    // Shared, so the allocator is still there when the destructor hands the memory back.
    std::shared_ptr<KG::Device> device;
    u8* data = nullptr;
    u32 width = 0, height = 0, pitch = 0;
    bool half = false;
    u64 bytes = 0;
    SDeviceFrame(std::shared_ptr<KG::Device> d, u32 w, u32 h, bool halfFloat = false, u32 pitchPixels = 0)
        : device(std::move(d)), width(w), height(h), pitch(pitchPixels ? pitchPixels : w), half(halfFloat) {
        // The last row carries no padding: 21 x 5 floats at pitch 26 take (26 * 4 + 21) * 16 =
        // 2000 bytes. h must be at least 1, because h - 1 is unsigned and would wrap.
        bytes = (u64(pitch) * (h - 1) + w) * Bpp();
        data = static_cast<u8*>(device->GetDeviceMemoryAllocator()->Allocate(bytes, 0, 0));
        std::memset(data, 0, bytes);
    }
    ~SDeviceFrame() { device->GetDeviceMemoryAllocator()->Free(data, nullptr); }
    SDeviceFrame(const SDeviceFrame&) = delete;
    SDeviceFrame& operator=(const SDeviceFrame&) = delete;
    // Four channels of 2 or 4 bytes. The constructor calls this, which works because half is set
    // in its initializer list.
    u32 Bpp() const { return half ? 8 : 16; }
    u64 Address() const { return reinterpret_cast<u64>(data); }
    // Pixel (x, y) as floats.
    void Get(u32 x, u32 y, f32 out[4]) const {
        const u8* p = data + (u64(y) * pitch + x) * Bpp();
        if (!half) {
            std::memcpy(out, p, 16);
        } else {
            const u16* h = reinterpret_cast<const u16*>(p);
            for (int k = 0; k < 4; ++k) out[k] = HalfToFloat(h[k]);
        }
    }
    // On a half frame the value is rounded on the way in, so Get may return something other than
    // what was set.
    void Set(u32 x, u32 y, const f32 v[4]) {
        u8* p = data + (u64(y) * pitch + x) * Bpp();
        if (!half) {
            std::memcpy(p, v, 16);
        } else {
            u16* h = reinterpret_cast<u16*>(p);
            for (int k = 0; k < 4; ++k) h[k] = FloatToHalf(v[k]);
        }
    }
    // The binding takes its pitch in bytes, while the launch records take it in pixels. A failed
    // bind is reported by EXPECT, as ASSERT cannot be used in a function that returns a value, so
    // the caller goes on with the reference.
    KG::TextureRef Texture() const {
        KG::TextureRef t;
        EXPECT_EQ(KG::BindTexture(device, KG::DeviceAddress(data), pitch * Bpp(), width, height, FormatOf(half), t), KG::kSuccess);
        return t;
    }
    // The tests pass access 2 for the image a kernel writes and 1 for the one it reads.
    Tintora::DeviceImageArg Image(u32 access) const {
        return Tintora::DeviceImageArg(Address(), width, height, pitch, FormatOf(half), access);
    }
};

// Values in [-0.5, 2], reproducible.
inline std::vector<f32> RandomPixels(u32 w, u32 h, u32 seed) {
    // The standard fixes the engine's sequence but not the distribution's, so a seed repeats its
    // pixels with one standard library, not across different ones.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<f32> d(-0.5f, 2.0f);
    std::vector<f32> v(size_t(w) * h * 4);
    for (f32& x : v) x = d(rng);
    return v;
}

// v is packed at width * 4 floats a row, whatever the pitch; padding between the rows is left as
// it was.
inline void Fill(SDeviceFrame& f, const std::vector<f32>& v) {
    for (u32 y = 0; y < f.height; ++y)
        for (u32 x = 0; x < f.width; ++x) f.Set(x, y, &v[(size_t(y) * f.width + x) * 4]);
}

inline std::vector<f32> Pixels(const SDeviceFrame& f) {
    std::vector<f32> v(size_t(f.width) * f.height * 4);
    for (u32 y = 0; y < f.height; ++y)
        for (u32 x = 0; x < f.width; ++x) f.Get(x, y, &v[(size_t(y) * f.width + x) * 4]);
    return v;
}

// A CPU float RGBA frame of the pixels.
inline std::unique_ptr<CVxComplexFrameBuffer> CpuFrame(u32 w, u32 h, const std::vector<f32>* v) {
    std::unique_ptr<CVxComplexFrameBuffer> fb(
        CVxComplexFrameBuffer::Create(w, h, FBF(FBF::kTypeRGBA, FBF::kPrecision32Float, FBF::kOrderRGB, 0, 1, 0, 0)));
    // Without pixels the frame stays as Create made it, which is enough for a destination.
    if (v)
        for (u32 y = 0; y < h; ++y) fb->WriteRowFloat4(y, 0, w, v->data() + size_t(y) * w * 4, false);
    return fb;
}

inline std::vector<f32> CpuPixels(const CVxComplexFrameBuffer& fb) {
    const u32 w = fb.GetWidth(), h = fb.GetHeight();
    std::vector<f32> v(size_t(w) * h * 4);
    for (u32 y = 0; y < h; ++y) fb.ReadRowFloat4(y, 0, w, v.data() + size_t(y) * w * 4);
    return v;
}

// Device memory holding the floats (the uniform block).
struct SDeviceBlock {
    std::shared_ptr<KG::Device> device;
    void* data = nullptr;
    SDeviceBlock(std::shared_ptr<KG::Device> d, const std::vector<f32>& v) : device(std::move(d)) {
        // The copy fills the first v.size() * 4 bytes; the 16 behind them are not set here.
        data = device->GetDeviceMemoryAllocator()->Allocate(v.size() * 4 + 16, 0, 0);
        std::memcpy(data, v.data(), v.size() * 4);
    }
    ~SDeviceBlock() { device->GetDeviceMemoryAllocator()->Free(data, nullptr); }
    u64 Address() const { return reinterpret_cast<u64>(data); }
};

inline Tintora::KernelDims Block() { return {16, 16, 1}; }
// Rounds up to whole blocks: 37 x 23 gives 3 x 2 blocks, which span 48 x 32 pixels. The true size
// goes to the kernel in its record.
inline Tintora::KernelDims Grid(u32 w, u32 h) { return {(w + 15) / 16, (h + 15) / 16, 1}; }

// Bits equal, NaN equal to any NaN.
inline bool SameFloat(f32 a, f32 b) {
    if (std::isnan(a) && std::isnan(b)) return true;
    u32 x, y;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    // Comparing bits tells 0.0 from -0.0, which == would not.
    return x == y;
}

// The first index where the two differ (size when none).
inline size_t FirstDifference(const std::vector<f32>& a, const std::vector<f32>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameFloat(a[i], b[i])) return i;
    return a.size();
}

// One primitive table (an instruction-set build) the device kernels run on.
struct STable {
    const char* name;
    CVxCPUInfo (*make)();
    std::vector<EVxCPUFeature> needs;
};

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
inline std::string TableName(const testing::TestParamInfo<STable>& info) { return info.param.name; }

// Device kernels on the table of the parameter; skipped where this
// processor cannot run that build.
class CDeviceTableTest : public testing::TestWithParam<STable> {
protected:
    void SetUp() override {
        // The skip returns from this function alone. The test body is then not run, but TearDown
        // still is.
        if (!vxtest::CpuCanRun(GetParam().needs)) GTEST_SKIP() << GetParam().name << " needs features this processor lacks";
        VxInstallDeviceEngine();
        m_cpu = std::make_unique<CVxCPUInfo>(GetParam().make());
        // The kernels get a plain pointer, so m_cpu has to live until TearDown clears it; the
        // fixture's members are destroyed after that.
        Tintora::VxSetDeviceKernelProcessor(m_cpu.get());
    }
    void TearDown() override { Tintora::VxSetDeviceKernelProcessor(nullptr); }

    std::unique_ptr<CVxCPUInfo> m_cpu;
};

}  // namespace devk

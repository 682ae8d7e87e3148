#pragma once
// The c x g kernel of the device benchmarks: every RGBA f32 pixel of a
// source image times a gain vector into a destination image, as a CPU
// device kernel (dst image, src image, gain) and as the plain row loop.
#include <emmintrin.h>

#include <cstring>
#include <memory>

#include "imaging/foundation/VxTypes.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "platform/kestrel/KgKernel.h"

namespace vxbench {

// One pixel a vector (SSE2, the baseline): the products are those of the
// scalar multiply.
inline void ColorGainRows(const f32* src, f32* dst, u64 width, u32 rowBegin, u32 rowEnd, const f32 gain[4]) {
    const __m128 g = _mm_loadu_ps(gain);
    for (u64 y = rowBegin; y < rowEnd; ++y) {
        const f32* s = src + y * width * 4;
        f32* d = dst + y * width * 4;
        for (u64 x = 0; x < width * 4; x += 4) _mm_storeu_ps(d + x, _mm_mul_ps(_mm_loadu_ps(s + x), g));
    }
}

inline void ColorGainKernel(const KG::LaunchContext& ctx, u32 rowBegin, u32 rowEnd) {
    const KG::ImageView& dst = ctx.args[0].image;
    const KG::ImageView& src = ctx.args[1].image;
    f32 gain[4];
    std::memcpy(gain, ctx.args[2].value, 16);
    const u32 end = rowEnd < dst.height ? rowEnd : dst.height;
    const u64 width = ctx.width < dst.width ? ctx.width : dst.width;
    if (rowBegin >= end || dst.pitch != dst.width || src.pitch != src.width) return;
    ColorGainRows(reinterpret_cast<const f32*>(src.data), reinterpret_cast<f32*>(dst.data), width, rowBegin, end, gain);
}

inline KG::KernelSignature ColorGainSignature() {
    KG::KernelSignature s;
    s.elements[s.count++] = {KG::ElementKind::Image, 28, 8, true};
    s.elements[s.count++] = {KG::ElementKind::Image, 28, 8, false};
    s.elements[s.count++] = {KG::ElementKind::Value, 16, 16, false};
    return s;
}

// A device (API 3, 16 x 16 blocks) with two w x h RGBA f32 frames.
struct SColorGainRig {
    std::shared_ptr<KG::Device> device = std::make_shared<KG::Device>();
    KG::KernelHandle kernel = KG::RegisterKernel("BenchColorGain", "ColorGain", ColorGainSignature(), &ColorGainKernel);
    u32 width, height;
    f32* src;
    f32* dst;
    f32 gain[4] = {0.5f, 1.25f, 2.0f, 1.0f};
    SColorGainRig(u32 w, u32 h) : width(w), height(h) {
        device->SetAPI(3);
        const u64 bytes = u64(w) * h * 16;
        src = static_cast<f32*>(device->GetDeviceMemoryAllocator()->Allocate(bytes, 0, 0));
        dst = static_cast<f32*>(device->GetDeviceMemoryAllocator()->Allocate(bytes, 0, 0));
        for (u64 i = 0; i < bytes / 4; ++i) src[i] = f32(i % 1021) * (1.0f / 1021.0f);
        std::memset(dst, 0, bytes);
    }
    i32 Launch() {
        auto queue = device->GetQueue();
        auto list = queue->BeginArguments(kernel, 32);
        const Tintora::DeviceImageArg out(reinterpret_cast<u64>(dst), width, height, width, moxmediatypes::kPixelFormat_DeviceFloatA, 2);
        const Tintora::DeviceImageArg in(reinterpret_cast<u64>(src), width, height, width, moxmediatypes::kPixelFormat_DeviceFloatA, 1);
        list->PushImage(&out);
        list->PushImage(&in);
        list->PushBytes(gain, 16, 16);
        list->Finish();
        return queue->Launch(kernel, list, (width + 15) / 16, (height + 15) / 16, 16, 16, nullptr);
    }
};

}  // namespace vxbench

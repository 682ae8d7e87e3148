// Warps and blurs with parameters from the fuzzer: any transformation
// (zero, tiny, huge, NaN or infinite scales, angles and offsets) is warped
// or refused with the destination untouched, and any sigma blurs to finite
// values or is refused; nothing is read or written outside the frames; and
// one, two and seven row bands give the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/geometry/VxImageTransform.h"
#include "imaging/framebuffer/geometry/VxRecursiveBlur.h"
#include "imaging/framebuffer/geometry/VxWarpResample.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

using vxfuzz::Check;
using vxfuzz::SReader;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SReader r{data, size};
    const u32 ws = 1 + r.Take<u8>() % 40, hs = 1 + r.Take<u8>() % 80, wd = 1 + r.Take<u8>() % 40, hd = 1 + r.Take<u8>() % 80;
    const u8 kinds = r.Take<u8>();
    const f64 sx = r.Take<f64>(), sy = r.Take<f64>(), angle = r.Take<f64>(), dx = r.Take<f64>(), dy = r.Take<f64>();
    const i32 ox = r.Take<i16>(), oy = r.Take<i16>();
    const f64 sigma = r.Take<f64>();

    const u32 precisions[] = {F::kPrecision32Float, F::kPrecision8, F::kPrecision16Float, F::kPrecision16Int};
    std::unique_ptr<CVxComplexFrameBuffer> src(
        CVxComplexFrameBuffer::Create(ws, hs, F(F::kTypeRGBA, precisions[kinds & 3], kinds & 4 ? 0 : 1, 0, kinds & 8 ? 1 : 0, 0, 0)));
    const F dstFormat(kinds & 16 ? F::kTypeRGB : F::kTypeRGBA, precisions[(kinds >> 5) & 3], 1, 0, kinds & 128 ? 1 : 0, 0, 0);
    std::unique_ptr<CVxComplexFrameBuffer> dst(CVxComplexFrameBuffer::Create(wd, hd, dstFormat));
    if (!src || !dst) return 0;
    for (u32 y = 0; y < hs; ++y)
        for (u32 x = 0; x < ws; ++x) {
            const f32 p[4] = {f32(x) / ws, f32(y) / hs, 0.5f, 1.0f};
            src->SetPixel(x, y, p);
        }
    SVxImageTransform t;
    t.Scale(sx, sy);
    t.Rotate(angle);
    t.Translate(dx, dy);
    const std::vector<u8> before(dst->GetData(), dst->GetData() + u64(dst->GetLineStride()) * hd);
    // One, two and seven row bands give the same bytes.
    std::vector<u8> warped;
    for (u32 bands : {1u, 2u, 7u}) {
        std::unique_ptr<CVxComplexFrameBuffer> d(CVxComplexFrameBuffer::Create(wd, hd, dstFormat));
        if (!d || d->GetLineStride() != dst->GetLineStride()) return 0;
        // New frames hold whatever the allocator left: start from the same bytes.
        std::memcpy(d->GetWritableData(), before.data(), before.size());
        CVxRowBands::SetBandCount(bands);
        const bool ok = VxWarpFrameBuffer(t, *src, ox, oy, *d);
        CVxRowBands::SetBandCount(0);
        const std::vector<u8> bytes(d->GetData(), d->GetData() + before.size());
        if (!ok) Check(bytes == before);
        if (bands == 1)
            warped = bytes;
        else
            Check(bytes == warped);
    }

    vxfuzz::SameAtEveryBandCount([&] {
        std::vector<f32> plane(size_t(ws) * hs);
        for (size_t i = 0; i < plane.size(); ++i) plane[i] = f32(i % 7) * 0.25f;
        const bool ok = VxRecursiveGaussianBlur(plane.data(), i32(ws * 4), plane.data(), i32(ws * 4), ws, hs, sigma, kinds & 3);
        if (ok)
            for (f32 v : plane) Check(std::isfinite(v));
        else
            Check(std::isnan(sigma));
        return std::string(reinterpret_cast<const char*>(plane.data()), plane.size() * 4);
    });
    return 0;
}

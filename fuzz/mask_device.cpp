// Device mask rasters from hostile bytes: a preset, a parametric shape or
// drawn points (up to 100,000 coincident or collinear ones, 20,000 on a ring,
// any coordinates), raster sizes from 0 to 16384 a side, any scale and
// offset, full or half resolution. The geometry is built or refused; the
// kernel runs over output memory that ends against a guard page, and every
// value it writes is finite and in [0, 1]. Large rasters have their launch
// recorded instead of run, so an input stays quick.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "fuzz/MaskHolder.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/device/GPUVideoFrameDeviceMemory.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/picton/PnGPUVideoFrame.h"

using namespace Tintora;

namespace {

using vxfuzz::Check;
using vxfuzz::SMaskHolder;
using vxfuzz::SReader;
using CContour = CVxShadingMask::CContour;
using CPointPair = CContour::CPointPair;

f64 Value(SReader& in) {
    const u8 kind = in.Take<u8>();
    switch (kind % 16) {
        case 0:
            return in.Take<f64>();  // anything, NaN and infinities included
        case 1:
            return kind & 0x10 ? 1e30 : -1e30;
        case 2:
            return kind & 0x10 ? INFINITY : NAN;
        default:
            return f64(in.Take<i16>()) / 16.0;
    }
}

constexpr u64 kRunPixels = 1u << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = (VxInstallDeviceEngine(), true);
    (void)installed;
    SReader in{data, size};
    const u8 type = in.Take<u8>() % 6;
    SMaskHolder m{new CVxShadingMask(type < 5 ? type : 0)};
    CVxShadingMask& mask = *m.p;
    CContour& c = *mask.GetData()->GetAt(0);
    // Hostile parametric values are the CPU raster target's: here they would
    // only make outlines of 10^5 samples that no time limit allows twice.
    auto parameter = [&in] {
        const f64 v = Value(in);
        return std::isfinite(v) ? std::clamp(v, -1000.0, 1000.0) : 50.0;
    };
    mask.m_dMidpoint = parameter();
    mask.m_dRoundness = parameter();
    mask.m_dFeather = parameter();
    const u8 shape = in.Take<u8>();
    u32 points = 0;
    if (shape & 0x80) {
        // Many points from a few values: a wobbling ring, a line or one spot.
        // The tessellator takes seconds for a ring of 10^5 points under the
        // sanitisers: rings stop at 20,000, lines and spots go to 10^5.
        const u32 most = (shape & 3) == 0 ? 20000u : 100000u;
        const u32 n = points = 3 + u32(u64(in.Take<u16>()) * most / 65535u);
        const f64 cx = Value(in), cy = Value(in), r = Value(in), f = Value(in);
        for (u32 i = 0; i < n; ++i) {
            const f64 a = 6.283185307179586 * i / n;
            CVx2Vector p(cx, cy);
            if ((shape & 3) == 0) p = CVx2Vector(cx + r * std::cos(a) * (1 + 0.1 * (i % 7)), cy + r * std::sin(a));
            if ((shape & 3) == 1) p = CVx2Vector(cx + r * a, cy + r * a * 0.5);
            auto* q = new CPointPair(p, 0.0);
            if (shape & 4) {
                q->m_bDetached = true;
                q->m_vOuter = CVx2Vector(p.x + f * std::cos(a), p.y + f * std::sin(a));
            }
            q->m_bSpline = (shape & 8) != 0;
            c.m_pEditSet->m_Points.AddTail(q);
        }
    } else {
        const u32 n = points = shape % 32;
        for (u32 i = 0; i < n; ++i) {
            auto* q = new CPointPair(CVx2Vector(Value(in), Value(in)), 0.0);
            const u8 flags = in.Take<u8>();
            if (flags & 1) {
                q->m_bDetached = true;
                q->m_vOuter = CVx2Vector(Value(in), Value(in));
            }
            if (flags & 2) {
                q->m_bSpline = true;
                q->m_vInnerNextTangent = q->m_vOuterNextTangent = CVx2Vector(Value(in), Value(in));
                q->m_vInnerPrevTangent = q->m_vOuterPrevTangent = q->m_vInnerNextTangent * -1.0;
            }
            if (flags & 4) {
                q->m_dFalloffExponent = Value(in);
                q->m_dFalloffWeight = Value(in);
            }
            c.m_pEditSet->m_Points.AddTail(q);
        }
    }
    c.InvalidateOutline();
    if (in.Take<u8>() & 1) {
        mask.m_dWidth = Value(in);
        mask.m_dHeight = Value(in);
    }
    // With many points every grid layer is paid for each crowded cell: the
    // raster stays small, so that an input stays within the time limit.
    const u32 side = points > 4096 ? 257 : 16385;
    const u32 w = in.Take<u16>() % side;
    u32 h = in.Take<u16>() % side;
    // Either side reaches 16384, both together would hold the memory limit
    // in a grid and its two copies.
    if (u64(w) * h > (1u << 26)) h %= 4097;
    const f64 scale[2] = {Value(in), Value(in)}, offset[2] = {Value(in), Value(in)};
    const bool half = in.Take<u8>() & 1;

    auto device = std::make_shared<KG::Device>();
    device->SetAPI(in.Take<u8>() % 5);
    device->SetVendor(in.Take<u8>() % 9);
    const bool run = u64(w) * h <= (points > 4096 ? kRunPixels / 16 : kRunPixels);
    auto holder = std::make_shared<PN::CachedDeviceMemory>();
    if (run) {
        device->SetGuardPages(true);
        holder->Allocate(device, moxcore::utility::Guid{}, u64(w) * h * 4, moxmediatypes::kPixelFormat_DeviceFloatA);
    } else {
        device->SetLaunchMode(KG::LaunchMode::Record);
    }
    f32* out = reinterpret_cast<f32*>(GetGPUVideoFrameDeviceMemory(holder.get()));
    if (out)
        for (u64 i = 0; i < u64(w) * h; ++i) out[i] = NAN;
    const i32 result = mask.RasterizeOnDevice(device, holder, w, h, scale, offset, half);
    if (w == 0 || h == 0) Check(result == i32(0xa00f0006u));
    if (result >= 0 && out)
        for (u64 i = 0; i < u64(w) * h; ++i) Check(out[i] >= 0.0f && out[i] <= 1.0f);
    // A second call with the same arguments reuses the geometry.
    if (result >= 0 && c.m_bDeviceGeometryValid) {
        const u32 records = c.m_nDeviceRecordCount;
        Check(mask.RasterizeOnDevice(device, holder, w, h, scale, offset, half) >= 0);
        Check(c.m_nDeviceRecordCount == records);
    }
    return 0;
}

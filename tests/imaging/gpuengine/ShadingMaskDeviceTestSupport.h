#pragma once
// A CPU device with the engine's kernels, output memory for a mask raster
// and its read-back, shared by the device-mask tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/detail/VxLookupTextures.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/masks/device/GPUVideoFrameDeviceMemory.h"
#include "imaging/masks/raster/RasterTestSupport.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/picton/PnGPUVideoFrame.h"

namespace vxtest {

// A context id no other test has used, so the kernel cache loads anew.
inline u64 FreshContext() {
    static std::atomic<u64> next{0x5100};
    return next++;
}

struct SMaskRig {
    std::shared_ptr<KG::Device> device = std::make_shared<KG::Device>();
    std::shared_ptr<PN::CachedDeviceMemory> holder = std::make_shared<PN::CachedDeviceMemory>();
    u32 w, h;

    SMaskRig(u32 width, u32 height, i32 api = 3, u32 vendor = 3) : w(width), h(height) {
        VxInstallDeviceEngine();
        device->SetAPI(api);
        device->SetVendor(vendor);
        device->SetContextID(FreshContext());
        const u64 bytes = ((u64(w) * h + 255) & ~u64(255)) * 4;
        holder->Allocate(device, moxcore::utility::Guid{}, bytes, Tintora::kLookupTextureFormat);
    }
    f32* Output() const { return reinterpret_cast<f32*>(GetGPUVideoFrameDeviceMemory(holder.get())); }
    void Fill(f32 v) const { std::fill(Output(), Output() + u64(w) * h, v); }
    std::vector<f32> Read() const { return std::vector<f32>(Output(), Output() + u64(w) * h); }
    i32 Raster(Tintora::CVxShadingMask& mask, bool half = false, const f64* scale = nullptr, const f64* offset = nullptr) {
        static const f64 one[2] = {1.0, 1.0}, zero[2] = {0.0, 0.0};
        return mask.RasterizeOnDevice(device, holder, w, h, scale ? scale : one, offset ? offset : zero, half);
    }
};

// A smooth closed spline of n points around (cx, cy), its radius r
// wobbling by the fraction wobble three times round (tangents of the curve,
// at half the control-point offset), feathered as the contour widget
// feathers, along the normals, by f.
inline void SplineBlob(Tintora::CVxShadingMask::CContour& c, f64 cx, f64 cy, u32 n, f64 r, f64 wobble, f64 f) {
    using namespace Tintora::rastertest;
    const f64 step = 2 * M_PI / n;
    for (u32 i = 0; i < n; ++i) {
        const f64 a = step * i;
        const f64 ra = r * (1 + wobble * std::sin(3 * a)), dr = r * 3 * wobble * std::cos(3 * a);
        const CVx2Vector dir(std::cos(a), std::sin(a)), normal(-std::sin(a), std::cos(a));
        const CVx2Vector tangent = (dir * dr + normal * ra) * (step / 6.0);
        auto* p = AddPoint(*c.m_pEditSet, cx + ra * dir.x, cy + ra * dir.y);
        p->m_bSpline = true;
        p->m_bSmooth = true;
        p->m_vInnerNextTangent = p->m_vOuterNextTangent = tangent;
        p->m_vInnerPrevTangent = p->m_vOuterPrevTangent = tangent * -1.0;
    }
    c.InvalidateOutline();
    if (f > 0) {
        c.SelectAll(true);
        c.FeatherSelection(f, 0, true);
        c.SelectAll(false);
    }
}

// The largest difference of a and b over the pixels at least `margin`
// from every edge of the mask's outlines (inner and outer).
inline f64 MaxDifferenceAwayFromEdges(Tintora::CVxShadingMask& mask, const std::vector<f32>& a, const std::vector<f32>& b, u32 w, u32 h,
                                      f64 margin, u32* worstX = nullptr, u32* worstY = nullptr) {
    using namespace Tintora::rastertest;
    std::vector<std::vector<CVx2Vector>> edges;
    for (u32 i = 0; i < mask.GetData()->GetCount(); ++i) {
        CContour& c = *mask.GetData()->GetAt(i);
        c.BuildOutline();
        std::vector<CVx2Vector> in, out;
        for (auto* n = c.m_VertexPairs.GetHead(); n; n = n->pNext) {
            in.push_back(n->pData->m_vInner);
            out.push_back(n->pData->m_vOuter);
        }
        edges.push_back(in);
        edges.push_back(out);
    }
    f64 worst = 0.0;
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const f64 d = std::fabs(f64(a[u64(y) * w + x]) - f64(b[u64(y) * w + x]));
            if (!(d > worst)) continue;
            bool near = false;
            for (const auto& e : edges) near = near || (e.size() >= 2 && DistanceToPolygon(e, x, y) < margin);
            if (near) continue;
            worst = d;
            if (worstX) *worstX = x;
            if (worstY) *worstY = y;
        }
    return worst;
}

}  // namespace vxtest

#pragma once
// Masks of the device-mask benchmarks: a wavy closed spline of n points
// fitted to a frame, feathered along its normals or attached, and a CPU
// device with the kernels and output memory for a frame of coverage.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "MaskFixtures.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/masks/device/GPUVideoFrameDeviceMemory.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/picton/PnGPUVideoFrame.h"

namespace vxbench {

// The wavy contour of n points, mapped from its 3000 x 1600 units onto a
// w x h frame (the mask's reference size is the frame), its outer edge
// `feather` px out along the normals.
inline CVxShadingMask* WavyFrameMask(unsigned n, unsigned w, unsigned h, double feather) {
    auto* m = new CVxShadingMask(0);
    m->m_dWidth = w;
    m->m_dHeight = h;
    CContour& c = *m->GetActiveContour();
    FillWavyContour(c, n);
    const double sx = w / 3000.0, sy = h / 1600.0;
    for (auto* node = c.m_pEditSet->m_Points.GetHead(); node; node = node->pNext) {
        CPointPair& p = *node->pData;
        p.m_vInner = CVx2Vector(p.m_vInner.x * sx, p.m_vInner.y * sy);
        for (CVx2Vector* t : {&p.m_vInnerNextTangent, &p.m_vInnerPrevTangent}) *t = CVx2Vector(t->x * sx, t->y * sy);
        p.m_vOuter = p.m_vInner;
        p.m_vOuterNextTangent = p.m_vInnerNextTangent;
        p.m_vOuterPrevTangent = p.m_vInnerPrevTangent;
        if (feather <= 0) continue;
        const CVx2Vector t = p.m_vInnerNextTangent;
        const double len = std::sqrt(t.x * t.x + t.y * t.y);
        p.m_bDetached = true;
        p.m_vOuter = p.m_vInner + CVx2Vector(t.y / len * feather, -t.x / len * feather);
    }
    c.InvalidateOutline();
    return m;
}

struct SDeviceFrame {
    std::shared_ptr<KG::Device> device = std::make_shared<KG::Device>();
    std::shared_ptr<PN::CachedDeviceMemory> holder = std::make_shared<PN::CachedDeviceMemory>();
    unsigned w, h;

    SDeviceFrame(unsigned width, unsigned height) : w(width), h(height) {
        VxInstallDeviceEngine();
        device->SetAPI(3);
        holder->Allocate(device, moxcore::utility::Guid{}, ((uint64_t(w) * h + 255) & ~uint64_t(255)) * 4,
                         moxmediatypes::kPixelFormat_DeviceFloatA);
    }
    const float* Output() const { return reinterpret_cast<const float*>(GetGPUVideoFrameDeviceMemory(holder.get())); }
    int Raster(CVxShadingMask& m, bool half = false) {
        const double one[2] = {1.0, 1.0}, zero[2] = {0.0, 0.0};
        return m.RasterizeOnDevice(device, holder, w, h, one, zero, half);
    }
};

// Every row of the frame into zeroed floats through the CPU rasteriser.
inline void CPUFrame(CVxShadingMask& m, std::vector<float>& rows, unsigned w, unsigned h) {
    std::memset(rows.data(), 0, rows.size() * sizeof(float));
    const int rect[4] = {0, 0, int(w), int(h)};
    m.PrepareRaster(rect, false);
    for (unsigned r = 0; r < h; ++r) m.RasterizeCPU(r, 0.0, w, w, r, rows.data(), false);
}

}  // namespace vxbench

// Mask rasters of layers, kept between renders that use them: a record is
// reused while its size and the mask's change count stay the same.
#include <algorithm>
#include <cmath>
#include <new>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/masks/VxShadingMask.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// Returns w * h floats owned by engine.m_Masks, or null when there is no mask, r is empty or too
// large, or memory runs out. r sets the buffer's size, while p gives the pixel range that is
// sampled.
const f32* CVxCPUCompositingEngine::COperator::GetMaskBuffer(CVxCPUCompositingEngine& engine, IVxShadingMask* layerMask, const i32 r[4],
                                                             const i32 p[4]) {
    CVxShadingMask* mask = CVxShadingMask::poFromInterface(layerMask);
    if (!mask) return nullptr;
    // Widened to 64 bits before subtracting, so extreme corners cannot overflow.
    const i64 w64 = i64(r[2]) - r[0], h64 = i64(r[3]) - r[1];
    if (w64 <= 0 || h64 <= 0 || u64(w64) * u64(h64) > (u64(1) << 32)) return nullptr;
    const u32 w = u32(w64), h = u32(h64);
    const std::string name(mask->GetName().GetText(), mask->GetName().GetLength());
    const u64 changes = mask->GetChangeCount();
    auto it = engine.m_Masks.find(name);
    if (it != engine.m_Masks.end()) {
        CMaskBuffer& rec = it->second;
        if (rec.width == w && rec.height == h && rec.changeCount == changes && !mask->IsAnimated()) {
            rec.keep = 1;
            return rec.raster.data();
        }
        engine.m_Masks.erase(it);
    }
    CMaskBuffer& rec = engine.m_Masks[name];
    rec.keep = 1;
    rec.width = w;
    rec.height = h;
    try {
        rec.raster.assign(size_t(w) * h, 0.0f);
    } catch (const std::bad_alloc&) {
        // rec refers into this entry and dangles once it is erased, so return at once.
        engine.m_Masks.erase(name);
        return nullptr;
    }
    const u32 RW = engine.GetRenderWidth(), RH = engine.GetRenderHeight();
    const i32 area[4] = {0, 0, i32(std::min<u32>(RW, 0x7FFFFFFF)), i32(std::min<u32>(RH, 0x7FFFFFFF))};
    mask->PrepareRaster(area, false);
    f64 sy = 1.0, oy = 0.0, cx0 = p[0], cx1 = p[2];
    // The mask has its own size: render pixels are scaled to it. With m_dHeight 540 and RH 1080,
    // sy is 0.5 and row 100 samples at 50.
    if (mask->GetKind() != 4 && std::fabs(mask->m_dWidth) >= 1e-9 && std::fabs(mask->m_dHeight) >= 1e-9 && RW && RH) {
        sy = mask->m_dHeight / RH;
        cx0 = p[0] * mask->m_dWidth / RW;
        cx1 = p[2] * mask->m_dWidth / RW;
    } else if ((engine.m_uInputW || engine.m_uInputH) && (engine.m_uInputW != RW || engine.m_uInputH != RH) && engine.m_uInputW &&
               engine.m_uInputH) {
        // Scales about the centre. Input 960x540 in a 1920x1080 render gives sy 2 and oy -540, so
        // row 540 stays at 540 and column 0 maps to -960.
        const f64 iw = engine.m_uInputW, ih = engine.m_uInputH;
        sy = RH / ih;
        oy = (RH - ih) * -0.5 * sy;
        const f64 ox = (RW - iw) * -0.5;
        cx0 = (p[0] + ox) * RW / iw;
        cx1 = (p[2] + ox) * RW / iw;
    }
    for (i64 y = p[1]; y < p[3]; ++y) {
        if (engine.IsAbortSet()) {
            // Rows not reached stay 0, so the partial raster is not marked for keeping.
            rec.keep = 0;
            break;
        }
        const i64 row = y - p[1];
        if (row < 0 || row >= i64(h)) continue;
        mask->RasterizeCPU(f64(y) * sy + oy, cx0, cx1, w, u32(row), rec.raster.data(), false);
    }
    // Stores the count read before rasterising, so a change made meanwhile causes a miss next
    // time.
    rec.changeCount = changes;
    ++engine.m_uMaskRasters;
    // An animated mask changes from frame to frame: rasterised every render.
    if (mask->IsAnimated()) rec.keep = 0;
    return rec.raster.data();
}

}  // namespace Tintora

VX_NAMESPACE_END

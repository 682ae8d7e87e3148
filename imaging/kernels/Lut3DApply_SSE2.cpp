// Trilinear cube kernel, SSE2: one pixel per register, two pixels per step.
#include <emmintrin.h>

#include "imaging/kernels/Lut3DApply.h"
#include "imaging/kernels/Lut3DTrilinearSSE2.inc"

// Pixels are located two steps of two ahead of their interpolation, so later
// pixels' entry loads issue while earlier ones interpolate.
void VxLut3DTrilinear_SSE2(f32* rgba, u64 count, const SVxLut3DParams& p) {
    const SLocator locator(p);
    const f32* __restrict data = p.data;
    const size_t gs = size_t(p.greenStride), bs = size_t(p.blueStride);
    f32* __restrict px = rgba;
    u64 k = 0;
    if (count >= 4) {
        SPixel a0 = Locate(locator, px), a1 = Locate(locator, px + 4);
        SPixel b0 = Locate(locator, px + 8), b1 = Locate(locator, px + 12);
        for (k = 4; k + 2 <= count; k += 2, px += 8) {
            const SPixel n0 = Locate(locator, px + 16), n1 = Locate(locator, px + 20);
            Finish(px, data, gs, bs, a0);
            Finish(px + 4, data, gs, bs, a1);
            a0 = b0;
            a1 = b1;
            b0 = n0;
            b1 = n1;
        }
        Finish(px, data, gs, bs, a0);
        Finish(px + 4, data, gs, bs, a1);
        Finish(px + 8, data, gs, bs, b0);
        Finish(px + 12, data, gs, bs, b1);
        px += 16;
    }
    for (; k < count; ++k, px += 4) Finish(px, data, gs, bs, Locate(locator, px));
}

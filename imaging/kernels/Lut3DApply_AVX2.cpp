// Trilinear cube kernel, AVX2 without FMA (a fused form would round
// differently): one pixel per 128-bit half, two pixels per step.
#include <immintrin.h>

#include "imaging/kernels/Lut3DApply.h"
#include "imaging/kernels/Lut3DTrilinearAVX2.inc"

// Pairs are located two steps ahead of their interpolation: the chain from
// a pixel to its entries' addresses is long, and this keeps the loads of
// later pairs issuing while earlier pairs interpolate.
void VxLut3DTrilinear_AVX2(f32* rgba, u64 count, const SVxLut3DParams& p) {
    const SLocator locator(p);
    const f32* __restrict data = p.data;
    const size_t gs = size_t(p.greenStride), bs = size_t(p.blueStride);
    f32* __restrict px = rgba;
    const u64 pairs = count / 2;
    if (pairs >= 2) {
        SPair a = Locate(locator, px), b = Locate(locator, px + 8);
        for (u64 k = 2; k < pairs; ++k, px += 8) {
            const SPair next = Locate(locator, px + 16);
            Finish(px, data, gs, bs, a);
            a = b;
            b = next;
        }
        Finish(px, data, gs, bs, a);
        Finish(px + 8, data, gs, bs, b);
        px += 16;
    } else if (pairs == 1) {
        Finish(px, data, gs, bs, Locate(locator, px));
        px += 8;
    }
    if (count & 1) {
        // A lone pixel in both halves.
        const __m256 in = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(px));
        i32 lo, hi;
        const __m256 f = locator.Locate(in, lo, hi);
        const __m256 r = _mm256_blend_ps(Interpolate(data + lo, data + hi, gs, bs, f), in, 0x88);
        _mm_storeu_ps(px, _mm256_castps256_ps128(r));
    }
}

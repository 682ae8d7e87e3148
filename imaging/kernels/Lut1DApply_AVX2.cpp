// 1D and shaper kernels, AVX2 without FMA (a fused form would round
// differently): one pixel per 128-bit half, two pixels per step.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Lut1DApply.h"

VX_NAMESPACE_BEGIN

namespace {

inline __m256 Lerp(__m256 a, __m256 b, __m256 w) { return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(b, a), w), a); }

struct SCurve {
    const f32* data;
    __m256 min, scale, last;
    __m256i lastIndex;
    explicit SCurve(const SVxLut1DParams& p) : data(p.data) {
        min = _mm256_setr_ps(p.min[0], p.min[1], p.min[2], 0.0f, p.min[0], p.min[1], p.min[2], 0.0f);
        scale = _mm256_setr_ps(p.scale[0], p.scale[1], p.scale[2], 0.0f, p.scale[0], p.scale[1], p.scale[2], 0.0f);
        last = _mm256_set1_ps(f32(p.size - 1));
        lastIndex = _mm256_set1_epi32(i32(p.size) - 2);
    }
    // Lane c of entry pair (i, i + 1) as lanes c and c + 4 of one load.
    // Offsets are unsigned (no sign extensions); red and green come out
    // of the register in one move.
    inline __m256 Entries(__m128i o) const {
        const u64 rg = u64(_mm_cvtsi128_si64(o));
        const __m256 r = _mm256_loadu_ps(data + u32(rg));
        const __m256 g = _mm256_loadu_ps(data + u32(rg >> 32));
        const __m256 b = _mm256_loadu_ps(data + u32(_mm_extract_epi32(o, 2)));
        return _mm256_blend_ps(_mm256_blend_ps(r, g, 0x22), b, 0x44);
    }
    // Both pixels' fractions and entry offsets: the first half of Map.
    struct SLocated {
        __m256 f;
        __m256i o;
    };
    inline SLocated Locate(__m256 in) const {
        __m256 t = _mm256_mul_ps(_mm256_sub_ps(in, min), scale);
        t = _mm256_max_ps(t, _mm256_setzero_ps());
        t = _mm256_min_ps(t, last);
        const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(t), lastIndex);
        return {_mm256_sub_ps(t, _mm256_cvtepi32_ps(i)), _mm256_slli_epi32(i, 2)};
    }
    // The second half: the entries and the interpolation.
    inline __m256 Finish(const SLocated& l) const {
        const __m256 e0 = Entries(_mm256_castsi256_si128(l.o)), e1 = Entries(_mm256_extracti128_si256(l.o, 1));
        const __m256 lo = _mm256_permute2f128_ps(e0, e1, 0x20), hi = _mm256_permute2f128_ps(e0, e1, 0x31);
        return Lerp(lo, hi, l.f);
    }
    // Both pixels' three channels through the table; lanes 3 and 7 carry
    // no meaning (the callers put the input's alpha there or ignore them).
    inline __m256 Map(__m256 in) const { return Finish(Locate(in)); }
};

}  // namespace

void VxLut1DLinear_AVX2(f32* rgba, u64 count, const SVxLut1DParams& p) {
    const SCurve curve(p);
    f32* __restrict px = rgba;
    // Pairs are located two steps ahead of their lookups, so that the
    // lookups of one pair issue while later pairs are still being located.
    auto finish = [&](f32* q, const SCurve::SLocated& l) {
        _mm256_storeu_ps(q, _mm256_blend_ps(curve.Finish(l), _mm256_loadu_ps(q), 0x88));
    };
    const u64 pairs = count / 2;
    if (pairs >= 2) {
        SCurve::SLocated a = curve.Locate(_mm256_loadu_ps(px)), b = curve.Locate(_mm256_loadu_ps(px + 8));
        for (u64 k = 2; k < pairs; ++k, px += 8) {
            const SCurve::SLocated next = curve.Locate(_mm256_loadu_ps(px + 16));
            finish(px, a);
            a = b;
            b = next;
        }
        finish(px, a);
        finish(px + 8, b);
        px += 16;
    } else if (pairs == 1) {
        finish(px, curve.Locate(_mm256_loadu_ps(px)));
        px += 8;
    }
    if (count & 1) {
        // A lone pixel in both halves.
        const __m256 in = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(px));
        _mm_storeu_ps(px, _mm256_castps256_ps128(_mm256_blend_ps(curve.Map(in), in, 0x88)));
    }
}

// In blocks that stay in the first-level cache, the 1D kernel then the cube
// kernel: one chain of dependent loads per pixel through both tables was
// too long for several pixels' loads to overlap, and measured slower than
// the two kernels in turn.
void VxLutShaperTrilinear_AVX2(f32* rgba, u64 count, const SVxLutShaperParams& p) {
    constexpr u64 kBlock = 512;  // 8 KiB of pixels
    for (u64 k = 0; k < count; k += kBlock) {
        const u64 n = count - k < kBlock ? count - k : kBlock;
        VxLut1DLinear_AVX2(rgba + 4 * k, n, p.shaper);
        VxLut3DTrilinear_AVX2(rgba + 4 * k, n, p.cube);
    }
}

VX_NAMESPACE_END

// AVX2 builds: eight positions per register, gathers for 4-byte units and
// (over-reading) planar 8-bit pairs, 256-bit blends, halvings and doublings.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Resize.h"
#include "imaging/kernels/Resize.inc"
#include "imaging/kernels/ResizeLanes.inc"

VX_NAMESPACE_BEGIN

using namespace resize_lanes;
using namespace resize_rows;

#define VX_AVX_BODY(call) \
    call;                 \
    _mm256_zeroupper()

VX_RESIZE_KERNEL(VxResampleNearest8_AVX2) { VX_AVX_BODY((Nearest<PosU256, 1>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxResampleNearest16_AVX2) { VX_AVX_BODY((Nearest<PosU256, 2>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxResampleNearest16x4_AVX2) { VX_AVX_BODY((Nearest<PosU256, 8>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxResampleNearestF32x4_AVX2) { VX_AVX_BODY((Nearest<PosU256, 16>(out, in, count, params))); }

// One 32-bit gather per eight positions.
VX_RESIZE_KERNEL(VxResampleNearest8x4_AVX2) {
    const int* s = static_cast<const int*>(in);
    u8* d = static_cast<u8*>(out);
    PosU256::Nearest pos(params);
    const u64 groups = u64(count) / 2;
    for (u64 g = 0; g < groups; ++g, d += 32) _mm256_store_si256(reinterpret_cast<__m256i*>(d), _mm256_i32gather_epi32(s, pos.Next(), 4));
    _mm256_zeroupper();
}

VX_RESIZE_KERNEL(VxResampleLinear16_AVX2) { VX_AVX_BODY((Linear<PosU256, eVxResize16>(out, in, count, params))); }
// Eight positions per step: each position's pixel pair is one 8-byte load,
// spread into (left, right) 16-bit pairs per channel by a byte shuffle and
// weighted by one multiply-add, all eight in 256-bit lanes. The indices and
// the shuffled weights of a column hold for every row: with kRows 2 they
// are made once for both rows.
template <u32 kRows>
inline void Linear8x4Rows(u8* const* out, const u8* const* in, u32 count, const void* params) {
    u8* d[kRows];
    const u8* s[kRows];
    for (u32 r = 0; r < kRows; ++r) d[r] = out[r], s[r] = in[r];
    PosU256::Linear pos(params);
    const u64 groups = u64(count) / 2;
    // First and second position of each 128-bit lane as (c of pixel i, c of pixel i + 1) words.
    const __m256i first =
        _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i second = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8, -1, 12, -1, 9, -1, 13, -1, 10,
                                            -1, 14, -1, 11, -1, 15, -1);
    const __m256i full = _mm256_set1_epi32(4096);
    const __m256i p0 = _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2), p1 = _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3);
    const __m256i p4 = _mm256_setr_epi32(4, 4, 4, 4, 6, 6, 6, 6), p5 = _mm256_setr_epi32(5, 5, 5, 5, 7, 7, 7, 7);
    alignas(32) u32 idx[8];
    for (u64 g = 0; g < groups; ++g) {
        __m256i i, w;
        pos.Next(i, w);
        _mm256_store_si256(reinterpret_cast<__m256i*>(idx), i);
        const __m256i wt = _mm256_or_si256(_mm256_sub_epi32(full, w), _mm256_slli_epi32(w, 16));
        const __m256i w0 = _mm256_permutevar8x32_epi32(wt, p0), w1 = _mm256_permutevar8x32_epi32(wt, p1);
        const __m256i w4 = _mm256_permutevar8x32_epi32(wt, p4), w5 = _mm256_permutevar8x32_epi32(wt, p5);
#pragma GCC unroll 2
        for (u32 r = 0; r < kRows; ++r) {
            // Broadcast loads merged by blends keep the pairs off the shuffle port.
            auto pair = [&](u32 k) {
                return _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s[r] + 4 * u64(idx[k]))));
            };
            auto four = [&](u32 k) {
                const __m256i a = _mm256_blend_epi32(pair(k), pair(k + 1), 0x0C), b = _mm256_blend_epi32(pair(k + 2), pair(k + 3), 0xC0);
                return _mm256_blend_epi32(a, b, 0xF0);
            };
            const __m256i x = four(0), y = four(4);
            auto taps = [&](__m256i v, __m256i shuffle, __m256i wk) {
                return _mm256_srli_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, shuffle), wk), 12);
            };
            const __m256i lo = _mm256_packs_epi32(taps(x, first, w0), taps(x, second, w1));  // positions 0 1 | 2 3
            const __m256i hi = _mm256_packs_epi32(taps(y, first, w4), taps(y, second, w5));  // positions 4 5 | 6 7
            const __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), _MM_SHUFFLE(3, 1, 2, 0));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d[r] + 32 * g), v);
        }
    }
    _mm256_zeroupper();
}

VX_RESIZE_KERNEL(VxResampleLinear8x4_AVX2) {
    u8* d = static_cast<u8*>(out);
    const u8* s = static_cast<const u8*>(in);
    Linear8x4Rows<1>(&d, &s, count, params);
}
VX_RESIZE_KERNEL(VxResampleLinear8x4Rows2_AVX2) {
    Linear8x4Rows<2>(static_cast<u8* const*>(out), static_cast<const u8* const*>(in), count, params);
}
VX_RESIZE_KERNEL(VxResampleLinear16x4_AVX2) { VX_AVX_BODY((Linear<PosU256, eVxResize16x4>(out, in, count, params))); }

// Planar 8-bit: each tap pair comes from a 32-bit gather at byte offset i,
// which reads two bytes past the pair (chosen only when that is allowed).
VX_RESIZE_KERNEL(VxResampleLinear8_AVX2) {
    const int* s = static_cast<const int*>(in);
    u8* d = static_cast<u8*>(out);
    PosU256::Linear pos(params);
    const u64 groups = u64(count) * 2;
    const __m256i lo = _mm256_set1_epi32(0xFF), hi = _mm256_set1_epi32(0xFF00), full = _mm256_set1_epi32(4096);
    for (u64 g = 0; g < groups; ++g, d += 8) {
        __m256i idx, w;
        pos.Next(idx, w);
        const __m256i t = _mm256_i32gather_epi32(s, idx, 1);
        const __m256i pair = _mm256_or_si256(_mm256_and_si256(t, lo), _mm256_slli_epi32(_mm256_and_si256(t, hi), 8));
        const __m256i wt = _mm256_or_si256(_mm256_sub_epi32(full, w), _mm256_slli_epi32(w, 16));
        const __m256i r = _mm256_srli_epi32(_mm256_madd_epi16(pair, wt), 12);
        __m128i v = _mm_packs_epi32(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
        v = _mm_packus_epi16(v, v);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
    }
    _mm256_zeroupper();
}

VX_RESIZE_KERNEL(VxBlendRowsHalf8_AVX2) { VX_AVX_BODY((BlendHalf<I256>(out, in, count, 1))); }
VX_RESIZE_KERNEL(VxBlendRowsHalf16_AVX2) { VX_AVX_BODY((BlendHalf<I256>(out, in, count, 2))); }
VX_RESIZE_KERNEL(VxBlendRowsThreeQuarter8_AVX2) { VX_AVX_BODY((BlendThreeQuarter<I256>(out, in, count, 1))); }
VX_RESIZE_KERNEL(VxBlendRowsThreeQuarter16_AVX2) { VX_AVX_BODY((BlendThreeQuarter<I256>(out, in, count, 2))); }
VX_RESIZE_KERNEL(VxBlendRows8_AVX2) { VX_AVX_BODY((Blend8<I256>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxBlendRows16_AVX2) { VX_AVX_BODY((Blend16<I256>(out, in, count, params))); }

VX_RESIZE_KERNEL(VxHalveWidth8_AVX2) { VX_AVX_BODY((HalveInt<I256, 1>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxHalveWidth16_AVX2) { VX_AVX_BODY((HalveInt<I256, 2>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxHalveWidth8x4_AVX2) { VX_AVX_BODY((HalveInt<I256, 4>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxHalveWidth16x4_AVX2) { VX_AVX_BODY((HalveInt<I256, 8>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxDoubleWidth8_AVX2) { VX_AVX_BODY((DoubleRow<I256, 1, false>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxDoubleWidth16_AVX2) { VX_AVX_BODY((DoubleRow<I256, 2, false>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxDoubleWidth8x4_AVX2) { VX_AVX_BODY((DoubleRow<I256, 4, false>(out, in, count, params))); }
VX_RESIZE_KERNEL(VxDoubleWidth16x4_AVX2) { VX_AVX_BODY((DoubleRow<I256, 8, false>(out, in, count, params))); }

VX_NAMESPACE_END

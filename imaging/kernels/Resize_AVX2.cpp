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
// Eight positions per step (block in natural order), all arithmetic in
// 16-bit lanes: (a(4096 - w) + bw) >> 12 = a + (((b - a) * 8) * (2w) >> 16)
// exactly (the high-half product floors, and 4096a leaves the floor as it
// is). Each position's pixel pair is one 8-byte load, two per 128-bit half,
// at byte offsets taken two at a time from the register; a byte shuffle per
// register spreads the left and the right pixels into words, an in-lane
// shuffle per register brings the weights beside them, and one pack returns
// the eight positions in row order. The offsets and the weights of a column
// hold for every row: with kRows 2 they are made once for both rows.
template <u32 kRows>
inline void Linear8x4Rows(u8* const* out, const u8* const* in, u32 count, const void* params) {
    u8* d[kRows];
    const u8* s[kRows];
    for (u32 r = 0; r < kRows; ++r) d[r] = out[r], s[r] = in[r];
    PosU256::LinearNatural pos(params);
    const u64 groups = u64(count) / 2;
    // Left and right pixel of the two pairs of each 128-bit lane as words.
    const __m256i left = _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1, 0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9,
                                          -1, 10, -1, 11, -1);
    const __m256i right = _mm256_setr_epi8(4, -1, 5, -1, 6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1, 4, -1, 5, -1, 6, -1, 7, -1, 12, -1,
                                           13, -1, 14, -1, 15, -1);
    auto mix = [&](__m256i pairs, __m256i w) {
        const __m256i a = _mm256_shuffle_epi8(pairs, left), b = _mm256_shuffle_epi8(pairs, right);
        return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 3), w));
    };
    for (u64 g = 0; g < groups; ++g) {
        __m256i i, w;
        pos.Next(i, w);
        const __m256i bytes = _mm256_slli_epi32(i, 2);
        const __m128i b03 = _mm256_castsi256_si128(bytes), b47 = _mm256_extracti128_si256(bytes, 1);
        const u64 o01 = u64(_mm_cvtsi128_si64(b03)), o23 = u64(_mm_extract_epi64(b03, 1));
        const u64 o45 = u64(_mm_cvtsi128_si64(b47)), o67 = u64(_mm_extract_epi64(b47, 1));
        // 2w in both words of each position's lane, then beside each channel.
        const __m256i w2 = _mm256_slli_epi32(w, 1), ww = _mm256_or_si256(w2, _mm256_slli_epi32(w2, 16));
        const __m256i wx = _mm256_shuffle_epi32(ww, 0x50), wy = _mm256_shuffle_epi32(ww, 0xFA);
#pragma GCC unroll 2
        for (u32 r = 0; r < kRows; ++r) {
            // Rows come from memory once each: ask for the source ahead (a
            // prefetch never faults, past the row's end included).
            _mm_prefetch(reinterpret_cast<const char*>(s[r]) + u32(o01) + 512, _MM_HINT_T0);
            // The pairs at the two byte offsets of one 64-bit lane, in one register.
            auto pairs = [&](u64 offsets) {
                const __m128d lo = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s[r] + u32(offsets))));
                return _mm_castpd_si128(_mm_loadh_pd(lo, reinterpret_cast<const double*>(s[r] + (offsets >> 32))));
            };
            const __m256i x = _mm256_setr_m128i(pairs(o01), pairs(o45));  // positions 0 1 | 4 5
            const __m256i y = _mm256_setr_m128i(pairs(o23), pairs(o67));  // positions 2 3 | 6 7
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d[r] + 32 * g), _mm256_packus_epi16(mix(x, wx), mix(y, wy)));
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

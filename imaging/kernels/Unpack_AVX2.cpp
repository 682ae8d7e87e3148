// AVX2 builds of the import unpacking kernels: two iterations of the
// 128-bit algorithm side by side in the two lanes, the last odd iteration
// in 128-bit form.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Unpack.h"
#include "imaging/kernels/UnpackShuffle.inc"

// Each kernel runs a 128-bit algorithm in both lanes of a 256-bit register, because AVX2 byte
// shuffles and unpacks do not cross lanes. Constants are broadcast to both lanes and the main
// loops take two units or steps at a time; where a remainder is handled, it goes through a 128-bit
// path or a helper from UnpackShuffle.inc. The kernels share no state. Every public kernel ends
// with the upper register halves cleared, so that SSE code running afterwards pays no transition
// penalty.
VX_NAMESPACE_BEGIN

using namespace unpack_shuffle;

namespace {

// Joins two independent unaligned 16-byte loads, so that one in-lane shuffle can serve two source
// steps lying apart in memory.
inline __m256i Lanes(const u8* lo, const u8* hi) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}
inline __m256i Both(__m128i v) { return _mm256_broadcastsi128_si256(v); }

// The three-sample word layouts: lo = s0 | s1 << 16 and hi = s2 per lane,
// then whole 12-byte pixels pairs gathered by a shuffle.
template <int Kind>
void Words3Wide(void* out, const void* in, u32 count) {
    const __m256i* s = static_cast<const __m256i*>(in);
    u8* d = static_cast<u8*>(out);
    const __m256i m10 = _mm256_set1_epi32(0x3FF), m10h = _mm256_set1_epi32(0x3FF << 16);
    // Pixels (s0 s1 s2 0) per 8 bytes to 12 packed bytes at the front.
    const __m128i pack = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -128, -128, -128, -128);
    // One pass reads 64 bytes, that is 16 words, and writes 16 pixels x 6 bytes = 96 bytes. A
    // remainder below 4 units is not converted.
    for (u32 u = 0; u + 4 <= count; u += 4, s += 2, d += 96) {
        alignas(32) __m128i z[8];
        for (int k = 0; k < 2; ++k) {
            const __m256i w = _mm256_loadu_si256(s + k);
            __m256i lo, hi;
            // Kind 1 takes s0 from bits 11..2 and s2 from bits 31..22; any other Kind swaps the
            // two. The middle sample sits at bits 21..12 in both, and the shift left by 4 puts it
            // at bits 25..16, the upper word of lo.
            if (Kind == 1) {
                lo = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(w, 2), m10), _mm256_and_si256(_mm256_slli_epi32(w, 4), m10h));
                hi = _mm256_srli_epi32(w, 22);
            } else {
                lo = _mm256_or_si256(_mm256_srli_epi32(w, 22), _mm256_and_si256(_mm256_slli_epi32(w, 4), m10h));
                hi = _mm256_and_si256(_mm256_srli_epi32(w, 2), m10);
            }
            // Interleaving lo and hi spreads each pixel over 8 bytes as s0 s1 s2 0; the pack
            // shuffle then drops the two zero words of a pixel pair.
            const __m256i p0 = _mm256_unpacklo_epi32(lo, hi), p1 = _mm256_unpackhi_epi32(lo, hi);
            // Lane order: p0 holds pixels 0,1 | 4,5; p1 holds 2,3 | 6,7.
            z[4 * k] = _mm_shuffle_epi8(_mm256_castsi256_si128(p0), pack);
            z[4 * k + 1] = _mm_shuffle_epi8(_mm256_castsi256_si128(p1), pack);
            z[4 * k + 2] = _mm_shuffle_epi8(_mm256_extracti128_si256(p0, 1), pack);
            z[4 * k + 3] = _mm_shuffle_epi8(_mm256_extracti128_si256(p1, 1), pack);
        }
        unpack_shuffle::StoreGroups12(reinterpret_cast<__m128i*>(d), z);
    }
    _mm256_zeroupper();
}

}  // namespace

void VxSubtractBlackU16_AVX2(void* out, const void* in, u32 count, const void* params) {
    // The aligned load requires params to be 16-byte aligned. The subtraction saturates, so a
    // sample of 100 with a black of 256 gives 0 instead of wrapping.
    const __m256i black = _mm256_broadcastsi128_si256(_mm_load_si128(static_cast<const __m128i*>(params)));
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    u32 u = 0;
    for (; u + 2 <= count; u += 2)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * u),
                            _mm256_subs_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * u)), black));
    if (u < count)
        _mm_store_si128(reinterpret_cast<__m128i*>(d + 16 * u),
                        _mm_subs_epu16(_mm_load_si128(reinterpret_cast<const __m128i*>(s + 16 * u)), _mm256_castsi256_si128(black)));
    _mm256_zeroupper();
}

void VxUnpack12BE_AVX2(void* out, const void* in, u32 count, const void*) {
    const SFieldVectors v = MakeVectors<k12BE>();
    const __m256i a = Both(v.a);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    u32 steps = count / 3;
    // A step is 3 units, 48 bytes in and 64 out. The lower lane works on the step at s and the
    // upper lane on the one at s + 48, hence the second store 64 bytes further on.
    for (; steps >= 2; steps -= 2, s += 96, d += 128) {
        for (int k = 0; k < 4; ++k) {
            const int off = LoadOffset(12 * k, 48);
            const __m256i x = _mm256_shuffle_epi8(Lanes(s + off, s + 48 + off), Both(v.h[k]));
            // The multiply acts as a separate left shift for each word, which AVX2 lacks for
            // 16-bit lanes. The shift right by 4 then leaves a 12-bit result, at most 4095.
            const __m256i r = _mm256_srli_epi16(_mm256_mullo_epi16(x, a), 4);
            _mm_store_si128(reinterpret_cast<__m128i*>(d + 16 * k), _mm256_castsi256_si128(r));
            _mm_store_si128(reinterpret_cast<__m128i*>(d + 64 + 16 * k), _mm256_extracti128_si256(r, 1));
        }
    }
    // At most one step is left, and s and d already point at it.
    if (steps) UnpackFields<k12BE>(d, s, 3);
    _mm256_zeroupper();
}

void VxUnpackRGB10WordReversed_AVX2(void* out, const void* in, u32 count, const void*) { Words3Wide<1>(out, in, count); }

void VxDecodeExpMantU16_AVX2(void* out, const void* in, u32 count, const void*) {
    // Entry e + 1 holds the factor k. Entry 0 must stay 0, because the upper byte of every index
    // word is 0 and selects it, which keeps the upper byte of k clear.
    const __m256i table =
        _mm256_setr_epi8(0, 1, 1, 2, 4, 8, 16, 32, 64, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 4, 8, 16, 32, 64, 0, 0, 0, 0, 0, 0, 0);
    const __m256i one = _mm256_set1_epi16(1), eight = _mm256_set1_epi16(8), m9 = _mm256_set1_epi16(0x1FF);
    const __m256i k256 = _mm256_set1_epi16(256);
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    u32 u = 0;
    for (; u + 2 <= count; u += 2) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * u));
        const __m256i e = _mm256_srli_epi16(v, 9), m = _mm256_and_si256(v, m9);
        // Exponents of 8 and more are clamped to 8, so the index never exceeds 9, where the table
        // holds 0; e = 7 gives index 8 and k = 64.
        const __m256i k = _mm256_shuffle_epi8(table, _mm256_add_epi16(_mm256_min_epi16(e, eight), one));
        const __m256i base = _mm256_andnot_si256(_mm256_cmpeq_epi16(e, _mm256_setzero_si256()), _mm256_slli_epi16(k, 9));
        const __m256i round = _mm256_subs_epu16(_mm256_srli_epi16(k, 1), one);
        // Example: v = 1636 has e = 3, m = 100 and k = 4, so y = 400 + 2048 + 1 = 2449 and the
        // output is 2193. The largest y, at e = 7 and m = 511, is 32704 + 32768 + 31 = 65503, so
        // the 16-bit sums do not overflow.
        const __m256i y = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(m, k), base), round);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 16 * u), _mm256_subs_epu16(y, k256));
    }
    if (u < count) DecodeExpMantRow(d + 16 * u, s + 16 * u, count - u);
    _mm256_zeroupper();
}

void VxShuffleOrU16_AVX2(void* out, const void* in, u32 count, const void* params) {
    const __m128i* p = static_cast<const __m128i*>(params);
    // The same 16-byte pattern serves both lanes because each unit is reordered within itself.
    const __m256i orMask = Both(_mm_load_si128(p)), pattern = Both(_mm_load_si128(p + 1));
    const u8* s = static_cast<const u8*>(in);
    u8* d = static_cast<u8*>(out);
    u32 u = 0;
    for (; u + 2 <= count; u += 2)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(d + 16 * u),
            _mm256_or_si256(_mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 16 * u)), pattern), orMask));
    if (u < count)
        _mm_store_si128(
            reinterpret_cast<__m128i*>(d + 16 * u),
            _mm_or_si128(_mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(s + 16 * u)), _mm256_castsi256_si128(pattern)),
                         _mm256_castsi256_si128(orMask)));
    _mm256_zeroupper();
}

VX_NAMESPACE_END

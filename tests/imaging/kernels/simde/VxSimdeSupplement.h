#pragma once
// The AVX-512 intrinsics the AVX-512 builds use that this SIMDe lacks, for
// the SIMDe check only (read by VxSimdeShim.h after SIMDe). Each is defined
// only where SIMDe has no native alias of that name, so a SIMDe that gains
// one is used as it is.
//
// Each is the instruction, not an approximation of it: either the AVX2,
// FMA or F16C instruction of the same operation applied to each 256-bit
// half (the same per-lane result by definition, MXCSR rounding included),
// or element by element where no such instruction exists; masked memory
// access is element by element so that only the selected elements are
// touched, as the hardware's fault suppression guarantees, and
// AddressSanitizer sees each access. The one exception is rcp14, below.
#include <cstdint>
#include <cstring>

namespace vx_simde {

inline __m256i Lo(simde__m512i a) { return simde_mm512_castsi512_si256(a); }
inline __m256i Hi(simde__m512i a) { return simde_mm512_extracti64x4_epi64(a, 1); }
inline __m256 Lo(simde__m512 a) { return simde_mm512_castps512_ps256(a); }
inline __m256 Hi(simde__m512 a) { return _mm256_castsi256_ps(Hi(simde_mm512_castps_si512(a))); }
inline simde__m512i Join(__m256i lo, __m256i hi) { return simde_mm512_inserti64x4(simde_mm512_castsi256_si512(lo), hi, 1); }
inline simde__m512 Join(__m256 lo, __m256 hi) { return simde_mm512_castsi512_ps(Join(_mm256_castps_si256(lo), _mm256_castps_si256(hi))); }
inline __m256i Join(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }
inline __m128i Lo128(__m256i a) { return _mm256_castsi256_si128(a); }
inline __m128i Hi128(__m256i a) { return _mm256_extracti128_si256(a, 1); }

// Lanes in and out of arrays, for the element-by-element ones.
inline void Put(void* p, simde__m512i a) { simde_mm512_storeu_si512(p, a); }
inline simde__m512i Get512(const void* p) { return simde_mm512_loadu_si512(p); }
inline __m256i Get256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline __m128i Get128(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// vcvtdq2ps, vcvtps2dq (MXCSR rounding: nearest even here), vcvttps2dq
// (truncation); NaN and out-of-range give 0x80000000.
inline simde__m512 CvtEpi32Ps(simde__m512i a) { return Join(_mm256_cvtepi32_ps(Lo(a)), _mm256_cvtepi32_ps(Hi(a))); }
inline simde__m512i CvtPsEpi32(simde__m512 a) { return Join(_mm256_cvtps_epi32(Lo(a)), _mm256_cvtps_epi32(Hi(a))); }
inline simde__m512i CvttPsEpi32(simde__m512 a) { return Join(_mm256_cvttps_epi32(Lo(a)), _mm256_cvttps_epi32(Hi(a))); }

// vpmovzx: zero extension.
inline simde__m512i CvtEpu8Epi32(__m128i a) { return Join(_mm256_cvtepu8_epi32(a), _mm256_cvtepu8_epi32(_mm_srli_si128(a, 8))); }
inline simde__m512i CvtEpu16Epi32(__m256i a) { return Join(_mm256_cvtepu16_epi32(Lo128(a)), _mm256_cvtepu16_epi32(Hi128(a))); }
inline simde__m512i CvtEpu8Epi16(__m256i a) { return Join(_mm256_cvtepu8_epi16(Lo128(a)), _mm256_cvtepu8_epi16(Hi128(a))); }

// vcvtph2ps: exact, signalling NaNs quieted. vcvtps2ph: rounding by the
// immediate's low three bits, which the F16C form reads alike (the
// AVX-512 form's exception-suppression bit changes no result); overflow
// gives infinity, small values denormal halves, NaNs keep their top
// payload bits, quieted.
inline simde__m512 CvtPhPs(__m256i a) { return Join(_mm256_cvtph_ps(Lo128(a)), _mm256_cvtph_ps(Hi128(a))); }
template <int kRounding>
__m256i CvtPsPh(simde__m512 a) {
    return Join(_mm256_cvtps_ph(Lo(a), kRounding & 7), _mm256_cvtps_ph(Hi(a), kRounding & 7));
}

// vpmovdw: the low 16 bits of each lane.
inline __m256i CvtEpi32Epi16(simde__m512i a) {
    uint32_t x[16];
    uint16_t r[16];
    Put(x, a);
    for (int i = 0; i < 16; ++i) r[i] = uint16_t(x[i]);
    return Get256(r);
}
// vpmovusdb, vpmovuswb: unsigned lanes saturated to 255.
inline __m128i CvtUsEpi32Epi8(simde__m512i a) {
    uint32_t x[16];
    uint8_t r[16];
    Put(x, a);
    for (int i = 0; i < 16; ++i) r[i] = uint8_t(x[i] > 255u ? 255u : x[i]);
    return Get128(r);
}
inline __m256i CvtUsEpi16Epi8(simde__m512i a) {
    uint16_t x[32];
    uint8_t r[32];
    Put(x, a);
    for (int i = 0; i < 32; ++i) r[i] = uint8_t(x[i] > 255u ? 255u : x[i]);
    return Get256(r);
}

// vpermilps with an immediate (the same selection within each 128-bit lane
// as the AVX form), then zero masking.
template <int kImm>
simde__m512 MaskzPermutePs(simde__mmask16 k, simde__m512 a) {
    return simde_mm512_maskz_mov_ps(k, Join(_mm256_permute_ps(Lo(a), kImm), _mm256_permute_ps(Hi(a), kImm)));
}

// vpgatherdd with a mask: selected lanes read 32 bits at base + index *
// scale (index sign-extended), the others keep src and read nothing.
inline simde__m512i MaskI32GatherEpi32(simde__m512i src, simde__mmask16 k, simde__m512i index, const void* base, int scale) {
    int32_t idx[16], r[16];
    Put(idx, index);
    Put(r, src);
    for (int i = 0; i < 16; ++i)
        if (k >> i & 1) std::memcpy(&r[i], static_cast<const char*>(base) + int64_t(idx[i]) * scale, 4);
    return Get512(r);
}

// vmovdqu64 with a mask: only the selected 64-bit elements are read or
// written; the load zeroes the others.
inline simde__m512i MaskzLoaduEpi64(simde__mmask8 k, const void* p) {
    uint64_t r[8] = {};
    for (int i = 0; i < 8; ++i)
        if (k >> i & 1) std::memcpy(&r[i], static_cast<const char*>(p) + 8 * i, 8);
    return Get512(r);
}
inline void MaskStoreuEpi64(void* p, simde__mmask8 k, simde__m512i a) {
    uint64_t x[8];
    Put(x, a);
    for (int i = 0; i < 8; ++i)
        if (k >> i & 1) std::memcpy(static_cast<char*>(p) + 8 * i, &x[i], 8);
}

// rcp14 is not modelled. The hardware's estimate (relative error below
// 2^-14, denormal inputs and results kept) comes from its own tables, which
// this check does not have; rcpps stands in for it on each half (error up
// to 1.5 * 2^-12, denormal inputs and results flushed), because that is the
// estimate the twins take: the signed power's twins call rcpss, and with it
// the colour model build is the FMA build's arithmetic. So the check holds
// the estimate equal and proves everything around it bit for bit; it says
// nothing about rcp14's own values, which make the real builds differ from
// their twins in the last bits, within the bounds the family tests check on
// AVX-512 processors.
inline simde__m512 Rcp14AsRcpps(simde__m512 a) { return Join(_mm256_rcp_ps(Lo(a)), _mm256_rcp_ps(Hi(a))); }

}  // namespace vx_simde

#ifndef _mm512_cvtepi32_ps
#define _mm512_cvtepi32_ps(a) vx_simde::CvtEpi32Ps(a)
#endif
#ifndef _mm512_cvtps_epi32
#define _mm512_cvtps_epi32(a) vx_simde::CvtPsEpi32(a)
#endif
#ifndef _mm512_cvttps_epi32
#define _mm512_cvttps_epi32(a) vx_simde::CvttPsEpi32(a)
#endif
#ifndef _mm512_cvtepu8_epi32
#define _mm512_cvtepu8_epi32(a) vx_simde::CvtEpu8Epi32(a)
#endif
#ifndef _mm512_cvtepu16_epi32
#define _mm512_cvtepu16_epi32(a) vx_simde::CvtEpu16Epi32(a)
#endif
#ifndef _mm512_cvtepu8_epi16
#define _mm512_cvtepu8_epi16(a) vx_simde::CvtEpu8Epi16(a)
#endif
#ifndef _mm512_cvtph_ps
#define _mm512_cvtph_ps(a) vx_simde::CvtPhPs(a)
#endif
#ifndef _mm512_cvtps_ph
#define _mm512_cvtps_ph(a, rounding) vx_simde::CvtPsPh<(rounding)>(a)
#endif
#ifndef _mm512_cvtepi32_epi16
#define _mm512_cvtepi32_epi16(a) vx_simde::CvtEpi32Epi16(a)
#endif
#ifndef _mm512_cvtusepi32_epi8
#define _mm512_cvtusepi32_epi8(a) vx_simde::CvtUsEpi32Epi8(a)
#endif
#ifndef _mm512_cvtusepi16_epi8
#define _mm512_cvtusepi16_epi8(a) vx_simde::CvtUsEpi16Epi8(a)
#endif
#ifndef _mm512_maskz_permute_ps
#define _mm512_maskz_permute_ps(k, a, imm) vx_simde::MaskzPermutePs<(imm)>(k, a)
#endif
#ifndef _mm512_mask_i32gather_epi32
#define _mm512_mask_i32gather_epi32(src, k, index, base, scale) vx_simde::MaskI32GatherEpi32(src, k, index, base, scale)
#endif
#ifndef _mm512_maskz_loadu_epi64
#define _mm512_maskz_loadu_epi64(k, p) vx_simde::MaskzLoaduEpi64(k, p)
#endif
#ifndef _mm512_mask_storeu_epi64
#define _mm512_mask_storeu_epi64(p, k, a) vx_simde::MaskStoreuEpi64(p, k, a)
#endif
#ifndef _mm512_rcp14_ps
#define _mm512_rcp14_ps(a) vx_simde::Rcp14AsRcpps(a)
#endif

// SIMDe 0.7.4's roundscale macros shift the immediate unparenthesised
// (imm8 >> 4), so _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC reads as one
// fraction bit kept; its implementation is right given the value.
#ifdef _mm512_roundscale_ps
#undef _mm512_roundscale_ps
#define _mm512_roundscale_ps(a, imm8) simde_mm512_roundscale_ps(a, (imm8))
#endif

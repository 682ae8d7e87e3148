#pragma once
// Lets an AVX-512 build's source compile and run on a processor without
// AVX-512: the intrinsics become SIMDe's portable ones, and the few that
// this SIMDe lacks (or does not fuse) are supplied here lane by lane.
// Include first in a unit that then includes the build's .cpp with its
// kernels renamed, so that they do not clash with the native builds.
#pragma GCC diagnostic ignored "-Wpsabi"
#include <immintrin.h>
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vxemu {

struct F16 {
  float v[16];
  explicit F16(simde__m512 a) { simde_mm512_storeu_ps(v, a); }
  F16() = default;
  simde__m512 Get() const { return simde_mm512_loadu_ps(v); }
};
struct I16 {
  int32_t v[16];
  explicit I16(simde__m512i a) { simde_mm512_storeu_si512(v, a); }
  I16() = default;
  simde__m512i Get() const { return simde_mm512_loadu_si512(v); }
};

// fmadd with one rounding, as the hardware does (SIMDe rounds twice).
inline simde__m512 FmaddPs(simde__m512 a, simde__m512 b, simde__m512 c) {
  F16 x(a), y(b), z(c), r;
  for (int i = 0; i < 16; ++i) r.v[i] = std::fma(x.v[i], y.v[i], z.v[i]);
  return r.Get();
}

inline simde__m512i CvtEpu16Epi32(simde__m256i a) {
  uint16_t s[16];
  simde_mm256_storeu_si256(s, a);
  I16 r;
  for (int i = 0; i < 16; ++i) r.v[i] = s[i];
  return r.Get();
}

inline simde__m512i MaskI32GatherEpi32(simde__m512i src, simde__mmask16 k, simde__m512i index, const void* base, int scale) {
  I16 s(src), idx(index), r;
  for (int i = 0; i < 16; ++i) {
    if (k & (1u << i)) {
      std::memcpy(&r.v[i], static_cast<const char*>(base) + int64_t(idx.v[i]) * scale, 4);
    } else {
      r.v[i] = s.v[i];
    }
  }
  return r.Get();
}

inline simde__m512 MaskzPermutePs(simde__mmask16 k, simde__m512 a, int imm) {
  F16 x(a), r;
  for (int i = 0; i < 16; ++i) r.v[i] = (k & (1u << i)) ? x.v[(i & ~3) + ((imm >> (2 * (i & 3))) & 3)] : 0.0f;
  return r.Get();
}

// cvttps2dq / cvtdq2ps: truncation with the "integer indefinite" value out
// of range.
inline simde__m512i CvttPsEpi32(simde__m512 a) {
  F16 x(a);
  I16 r;
  for (int i = 0; i < 16; ++i)
    r.v[i] = (x.v[i] > -2147483904.0f && x.v[i] < 2147483648.0f) ? int32_t(x.v[i]) : INT32_MIN;
  return r.Get();
}
inline simde__m512 CvtEpi32Ps(simde__m512i a) {
  I16 x(a);
  F16 r;
  for (int i = 0; i < 16; ++i) r.v[i] = float(x.v[i]);
  return r.Get();
}

// Exact reciprocals stand in for rcp14 (whose error is below 2^-14).
inline simde__m512 Rcp14Ps(simde__m512 a) {
  F16 x(a), r;
  for (int i = 0; i < 16; ++i) r.v[i] = 1.0f / x.v[i];
  return r.Get();
}

inline simde__m512i CvtEpu8Epi32(simde__m128i a) {
  uint8_t s[16];
  simde_mm_storeu_si128(s, a);
  I16 r;
  for (int i = 0; i < 16; ++i) r.v[i] = s[i];
  return r.Get();
}
inline simde__m512i CvtEpu8Epi16(simde__m256i a) {
  uint8_t s[32];
  simde_mm256_storeu_si256(s, a);
  uint16_t r[32];
  for (int i = 0; i < 32; ++i) r[i] = s[i];
  return simde_mm512_loadu_si512(r);
}
inline simde__m256i CvtEpi32Epi16(simde__m512i a) {
  I16 x(a);
  uint16_t r[16];
  for (int i = 0; i < 16; ++i) r[i] = uint16_t(x.v[i]);
  return simde_mm256_loadu_si256(r);
}
// Unsigned saturation of unsigned lanes to bytes.
inline simde__m128i CvtUsEpi32Epi8(simde__m512i a) {
  I16 x(a);
  uint8_t r[16];
  for (int i = 0; i < 16; ++i) r[i] = uint32_t(x.v[i]) > 255 ? 255 : uint8_t(x.v[i]);
  return simde_mm_loadu_si128(r);
}
inline simde__m256i CvtUsEpi16Epi8(simde__m512i a) {
  uint16_t s[32];
  simde_mm512_storeu_si512(s, a);
  uint8_t r[32];
  for (int i = 0; i < 32; ++i) r[i] = s[i] > 255 ? 255 : uint8_t(s[i]);
  return simde_mm256_loadu_si256(r);
}
// cvtps2dq in the default mode: nearest even, "integer indefinite" out of range.
inline simde__m512i CvtPsEpi32(simde__m512 a) {
  F16 x(a);
  I16 r;
  for (int i = 0; i < 16; ++i)
    r.v[i] = (x.v[i] >= -2147483648.0f && x.v[i] < 2147483648.0f) ? int32_t(std::nearbyint(x.v[i])) : INT32_MIN;
  return r.Get();
}

// Half conversions as the hardware does them: exact widening (NaN payloads
// kept, quieted), and narrowing with nearest-even rounding, denormal halves,
// overflow to infinity.
inline uint32_t HalfBitsToFloatBits(uint16_t h) {
  const uint32_t sign = uint32_t(h & 0x8000u) << 16, e = (h >> 10) & 0x1F, m = h & 0x3FF;
  if (e == 0x1F) return sign | 0x7F800000u | (m << 13) | (m ? 0x00400000u : 0);
  if (e != 0) return sign | ((e + 112) << 23) | (m << 13);
  if (m == 0) return sign;
  float f = std::ldexp(float(m), -24);
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return sign | b;
}
inline uint16_t FloatToHalfBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  const uint16_t sign = uint16_t((b >> 16) & 0x8000u);
  const uint32_t a = b & 0x7FFFFFFFu;
  if (a > 0x7F800000u) return uint16_t(sign | 0x7E00u | ((a >> 13) & 0x3FFu));
  if (a >= 0x477FF000u) return uint16_t(sign | 0x7C00u);  // rounds to 65536 or more
  float af;
  std::memcpy(&af, &a, 4);
  if (af < 6.103515625e-05f) return uint16_t(sign | uint16_t(std::nearbyint(af * 16777216.0f)));
  const uint32_t u = a - 0x38000000u;  // re-bias
  const uint32_t r = u + 0x0FFFu + ((u >> 13) & 1u);
  return uint16_t(sign | (r >> 13));
}
inline simde__m512 CvtPhPs(simde__m256i a) {
  uint16_t s[16];
  simde_mm256_storeu_si256(s, a);
  I16 r;
  for (int i = 0; i < 16; ++i) r.v[i] = int32_t(HalfBitsToFloatBits(s[i]));
  return simde_mm512_castsi512_ps(r.Get());
}
inline simde__m256i CvtPsPh(simde__m512 a) {
  F16 x(a);
  uint16_t r[16];
  for (int i = 0; i < 16; ++i) r[i] = FloatToHalfBits(x.v[i]);
  return simde_mm256_loadu_si256(r);
}

}  // namespace vxemu

#undef _mm512_fmadd_ps
#define _mm512_fmadd_ps(a, b, c) vxemu::FmaddPs(a, b, c)
#define _mm512_cvtepu16_epi32(a) vxemu::CvtEpu16Epi32(a)
#define _mm512_mask_i32gather_epi32(src, k, index, base, scale) vxemu::MaskI32GatherEpi32(src, k, index, base, scale)
#define _mm512_maskz_permute_ps(k, a, imm) vxemu::MaskzPermutePs(k, a, imm)
#define _mm512_cvttps_epi32(a) vxemu::CvttPsEpi32(a)
#define _mm512_cvtepi32_ps(a) vxemu::CvtEpi32Ps(a)
#define _mm512_rcp14_ps(a) vxemu::Rcp14Ps(a)
#define _mm512_cvtepu8_epi32(a) vxemu::CvtEpu8Epi32(a)
#define _mm512_cvtepu8_epi16(a) vxemu::CvtEpu8Epi16(a)
#define _mm512_cvtepi32_epi16(a) vxemu::CvtEpi32Epi16(a)
#define _mm512_cvtusepi32_epi8(a) vxemu::CvtUsEpi32Epi8(a)
#define _mm512_cvtusepi16_epi8(a) vxemu::CvtUsEpi16Epi8(a)
#undef _mm512_cvtps_epi32
#define _mm512_cvtps_epi32(a) vxemu::CvtPsEpi32(a)
#define _mm512_cvtph_ps(a) vxemu::CvtPhPs(a)
#define _mm512_cvtps_ph(a, rounding) vxemu::CvtPsPh(a)
#undef _mm256_zeroupper
#define _mm256_zeroupper() ((void)0)

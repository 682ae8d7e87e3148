// SSE4.1 builds of the 8-bit compositing kernels: zero-extending loads,
// insert/extract for the column, integer weights for the masked blends.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "imaging/kernels/Bgra8Composite.h"
#include "imaging/kernels/Bgra8CompositeMasked.inc"

namespace {

inline __m128i Load2(const u8* p) { return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
inline void Store2(u8* p, __m128i v16) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v16, v16)); }

inline __m128i SpreadAlpha16(__m128i v) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
}

inline __m128i WeightedHalf(__m128i d16, __m128i s16, __m128i w16) {
  const __m128i t = _mm_sub_epi16(_mm_set1_epi16(255), _mm_srli_epi16(_mm_mullo_epi16(SpreadAlpha16(s16), w16), 8));
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s16, w16), _mm_mullo_epi16(d16, t)), 8);
}

inline __m128i DupLo(__m128i s16) { return _mm_unpacklo_epi64(s16, s16); }
inline __m128i DupHi(__m128i s16) { return _mm_unpackhi_epi64(s16, s16); }

}  // namespace

void VxBlendColourBGRA8_SSE41(u8* dst, u32 colour, u32 count) {
  const __m128i c16 = _mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(colour)));
  const __m128i f = _mm_set1_epi16(static_cast<short>(256 - (colour >> 24)));
  u32 i = 0;
  do {
    u8* p = dst + 4 * i;
    __m128i r[4];
    for (int k = 0; k < 4; ++k) r[k] = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(Load2(p + 8 * k), f), 8), c16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(r[0], r[1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_packus_epi16(r[2], r[3]));
    i += 8;
  } while (i < count);
}

void VxBlendOverWeightedBGRA8_SSE41(u8* dst, const u8* src, u32 count, u16 w) {
  const __m128i w16 = _mm_set1_epi16(static_cast<short>(w));
  u32 i = 0;
  do {
    for (int k = 0; k < 2; ++k) {
      u8* d = dst + 4 * i + 8 * k;
      Store2(d, WeightedHalf(Load2(d), Load2(src + 4 * i + 8 * k), w16));
    }
    i += 4;
  } while (i < count);
}

void VxBlendOverWeightedBGRA8x2_SSE41(u8* dst, const u8* src, u32 count, u16 w) {
  const __m128i w16 = _mm_set1_epi16(static_cast<short>(w));
  u32 i = 0;
  do {
    for (int k = 0; k < 2; ++k) {
      const __m128i s = Load2(src + 4 * i + 8 * k);  // two source pixels
      u8* d = dst + 8 * i + 16 * k;
      Store2(d, WeightedHalf(Load2(d), DupLo(s), w16));
      Store2(d + 8, WeightedHalf(Load2(d + 8), DupHi(s), w16));
    }
    i += 4;
  } while (i < count);
}

void VxMaskedBlendBGRA8_SSE41(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src) {
  MaskedInt128<2>(dst, coverage, count, scale, src);
}
void VxLerpMaskedBGRA8_SSE41(u8* dst, const u8* coverage, u32 count, const f32* scale, const u8* src) {
  MaskedInt128<0>(dst, coverage, count, scale, src);
}
void VxLerpMaskedToWhiteBGRA8_SSE41(u8* dst, const u8* coverage, u32 count, const f32* scale) {
  MaskedInt128<1>(dst, coverage, count, scale, nullptr);
}

void VxBlendColourColumnBGRA8_SSE41(u8* dst, u32 colour, u32 count, i32 stride) {
  const __m128i c16 = _mm_slli_epi16(_mm_cvtepu8_epi16(_mm_set1_epi32(static_cast<int>(colour))), 8);
  const __m128i f = _mm_set1_epi16(static_cast<short>(256 - (colour >> 24)));
  u32 n = 0;
  do {
    u8* p[4];
    int v[4];
    for (int k = 0; k < 4; ++k) {
      p[k] = dst + (static_cast<i64>(n) + k) * stride;
      std::memcpy(&v[k], p[k], 4);
    }
    __m128i d = _mm_cvtsi32_si128(v[0]);
    d = _mm_insert_epi32(d, v[1], 1);
    d = _mm_insert_epi32(d, v[2], 2);
    d = _mm_insert_epi32(d, v[3], 3);
    const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_cvtepu8_epi16(d), f), c16), 8);
    const __m128i hi =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_cvtepu8_epi16(_mm_srli_si128(d, 8)), f), c16), 8);
    const __m128i out = _mm_packus_epi16(lo, hi);
    const int w[4] = {_mm_extract_epi32(out, 0), _mm_extract_epi32(out, 1), _mm_extract_epi32(out, 2),
                      _mm_extract_epi32(out, 3)};
    for (int k = 0; k < 4; ++k) std::memcpy(p[k], &w[k], 4);
    n += 4;
  } while (n < count);
}

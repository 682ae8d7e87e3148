// AVX builds of the sample-type conversions: 256-bit float steps, 128-bit
// integer steps (AVX has no 256-bit integer instructions).
#include <immintrin.h>

#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/SampleConvert.h"

VX_NAMESPACE_BEGIN

namespace {

inline __m256 Slot8(const void* params, int slot) {
    return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(static_cast<const u8*>(params) + 16 * slot));
}
inline __m128i Load(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(u8* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m256 Join(__m128i lo, __m128i hi) { return _mm256_cvtepi32_ps(_mm256_insertf128_si256(_mm256_castsi128_si256(lo), hi, 1)); }

}  // namespace

void VxConvertU8ToF32_AVX(void* out, const void* in, u32 count, const void* params) {
    const __m256 s = Slot8(params, 0);
    const u8* src = static_cast<const u8*>(in);
    float* dst = static_cast<float*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 16) {
        const __m128i v = Load(src);
        const __m256 a = Join(_mm_cvtepu8_epi32(v), _mm_cvtepu8_epi32(_mm_srli_si128(v, 4)));
        const __m256 b = Join(_mm_cvtepu8_epi32(_mm_srli_si128(v, 8)), _mm_cvtepu8_epi32(_mm_srli_si128(v, 12)));
        _mm256_storeu_ps(dst, _mm256_mul_ps(a, s));
        _mm256_storeu_ps(dst + 8, _mm256_mul_ps(b, s));
    }
    _mm256_zeroupper();
}

void VxConvertU16ToF32_AVX(void* out, const void* in, u32 count, const void* params) {
    const __m256 s = Slot8(params, 0);
    const __m128i z = _mm_setzero_si128();
    const u8* src = static_cast<const u8*>(in);
    float* dst = static_cast<float*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 8) {
        const __m128i v = Load(src);
        _mm256_storeu_ps(dst, _mm256_mul_ps(Join(_mm_unpacklo_epi16(v, z), _mm_unpackhi_epi16(v, z)), s));
    }
    _mm256_zeroupper();
}

void VxConvertF32ToU8_AVX(void* out, const void* in, u32 count, const void* params) {
    const __m256 scale = Slot8(params, 0), one = Slot8(params, 1);
    const float* src = static_cast<const float*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, src += 16, dst += 16) {
        const __m256i a = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(one, _mm256_loadu_ps(src)), scale));
        const __m256i b = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(one, _mm256_loadu_ps(src + 8)), scale));
        const __m128i lo = _mm_packs_epi32(_mm256_castsi256_si128(a), _mm256_extractf128_si256(a, 1));
        const __m128i hi = _mm_packs_epi32(_mm256_castsi256_si128(b), _mm256_extractf128_si256(b, 1));
        Store(dst, _mm_packus_epi16(lo, hi));
    }
    _mm256_zeroupper();
}

void VxConvertF32ToU16_AVX(void* out, const void* in, u32 count, const void* params) {
    const __m256 scale = Slot8(params, 0), one = Slot8(params, 1), z = _mm256_setzero_ps();
    const float* src = static_cast<const float*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 2, src += 8, dst += 16) {
        const __m256i a = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(src), z), one), scale));
        Store(dst, _mm_packus_epi32(_mm256_castsi256_si128(a), _mm256_extractf128_si256(a, 1)));
    }
    _mm256_zeroupper();
}

VX_NAMESPACE_END

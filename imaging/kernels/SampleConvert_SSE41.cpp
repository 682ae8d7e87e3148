// SSE4.1 builds of the sample-type conversions.
#include <immintrin.h>

#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/SampleConvert.h"

VX_NAMESPACE_BEGIN

namespace {
inline __m128i SelectBits(__m128i m, __m128i a, __m128i b) { return _mm_blendv_epi8(b, a, m); }
}  // namespace

VX_NAMESPACE_END

#include "imaging/kernels/SampleConvertHalf.inc"

VX_NAMESPACE_BEGIN

void VxConvertU8ToF32_SSE41(void* out, const void* in, u32 count, const void* params) {
    const __m128 s = _mm_loadu_ps(static_cast<const float*>(params));
    const u8* src = static_cast<const u8*>(in);
    float* dst = static_cast<float*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        _mm_storeu_ps(dst + 0, _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepu8_epi32(v)), s));
        _mm_storeu_ps(dst + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_srli_si128(v, 4))), s));
        _mm_storeu_ps(dst + 8, _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_srli_si128(v, 8))), s));
        _mm_storeu_ps(dst + 12, _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_srli_si128(v, 12))), s));
    }
}

void VxConvertF32ToU16_SSE41(void* out, const void* in, u32 count, const void* params) {
    const u8* p = static_cast<const u8*>(params);
    const __m128 scale = _mm_loadu_ps(reinterpret_cast<const float*>(p));
    const __m128 one = _mm_loadu_ps(reinterpret_cast<const float*>(p + 16));
    const __m128 z = _mm_setzero_ps();
    const float* src = static_cast<const float*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 2, src += 8, dst += 16) {
        const __m128i a = _mm_cvtps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(src), z), one), scale));
        const __m128i b = _mm_cvtps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(src + 4), z), one), scale));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi32(a, b));
    }
}

void VxConvertF32ToF16_SSE41(void* out, const void* in, u32 count, const void* /*params*/) { ConvertF32ToF16Row(out, in, count); }

VX_NAMESPACE_END

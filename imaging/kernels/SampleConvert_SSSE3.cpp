// SSSE3 build of the float to 16-bit conversion: the low halves of the
// clamped 32-bit results gathered by a byte shuffle.
#include <immintrin.h>

#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/SampleConvert.h"

VX_NAMESPACE_BEGIN

void VxConvertF32ToU16_SSSE3(void* out, const void* in, u32 count, const void* params) {
    const u8* p = static_cast<const u8*>(params);
    const __m128 scale = _mm_loadu_ps(reinterpret_cast<const float*>(p));
    const __m128 one = _mm_loadu_ps(reinterpret_cast<const float*>(p + 16));
    const __m128 z = _mm_setzero_ps();
    const __m128i low = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const float* src = static_cast<const float*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 2, src += 8, dst += 16) {
        const __m128i a = _mm_cvtps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(src), z), one), scale));
        const __m128i b = _mm_cvtps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(src + 4), z), one), scale));
        const __m128i r = _mm_unpacklo_epi64(_mm_shuffle_epi8(a, low), _mm_shuffle_epi8(b, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), r);
    }
}

VX_NAMESPACE_END

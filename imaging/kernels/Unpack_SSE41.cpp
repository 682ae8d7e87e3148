// SSE4.1 builds of the import unpacking kernels.
#include <smmintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Unpack.h"

// Widens packed float RGB to RGBA with alpha 1, four pixels from each three 16-byte input units; a
// remainder of one or two units is not converted.
VX_NAMESPACE_BEGIN

void VxExpandRGBToRGBAF32_SSE41(void* out, const void* in, u32 count, const void* /*params*/) {
    const float* s = static_cast<const float*>(in);
    float* d = static_cast<float*>(out);
    const __m128 one = _mm_set1_ps(1.0f);
    for (u32 u = 0; u + 3 <= count; u += 3, s += 12, d += 16) {
        // The last load starts at s + 8 because s + 9 would read a thirteenth float; the shuffle
        // then drops s[8].
        const __m128 a = _mm_load_ps(s), b = _mm_loadu_ps(s + 3), c = _mm_loadu_ps(s + 6), e = _mm_loadu_ps(s + 8);
        _mm_store_ps(d, _mm_blend_ps(a, one, 8));
        _mm_store_ps(d + 4, _mm_blend_ps(b, one, 8));
        _mm_store_ps(d + 8, _mm_blend_ps(c, one, 8));
        _mm_store_ps(d + 12, _mm_blend_ps(_mm_shuffle_ps(e, e, _MM_SHUFFLE(3, 3, 2, 1)), one, 8));
    }
}

VX_NAMESPACE_END

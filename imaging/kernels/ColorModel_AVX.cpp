// AVX builds of the colour model kernels.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ColorModel.h"
#include "imaging/kernels/ColorModel.inc"
#include "imaging/kernels/ColorModelAVX.inc"

// Converts colour planes to hue, lightness and saturation, and inverted YCCK bytes to float
// pixels, on 256-bit registers. The plane kernels run the shared template over SAvx. The YCCK
// kernel has its own loop, which reads 16 bytes and writes 64 per unit, so its buffers must not
// overlap. Each kernel ends by clearing the upper register halves, which spares later SSE code a
// slowdown on some CPUs.
VX_NAMESPACE_BEGIN

void VxRGBToHLSPlanes_AVX(void* out, const void* in, u32 count, const void*) {
    color_model::RGBToHLS<SAvx, true>(out, in, count);
    _mm256_zeroupper();
}
void VxRGBToHSPlanes_AVX(void* out, const void* in, u32 count, const void*) {
    color_model::RGBToHLS<SAvx, false>(out, in, count);
    _mm256_zeroupper();
}

// Two pixels per 256-bit step; the same operations as the 128-bit builds.
void VxYCCKToRGBAF32_AVX(void* out, const void* in, u32 count, const void*) {
    const u8* s = static_cast<const u8*>(in);
    float* d = static_cast<float*>(out);
    const __m256 c1 = _mm256_setr_ps(0.0f, 0.34414f, -1.772f, 0.0f, 0.0f, 0.34414f, -1.772f, 0.0f);
    const __m256 c2 = _mm256_setr_ps(-1.402f, 0.71414f, 0.0f, 0.0f, -1.402f, 0.71414f, 0.0f, 0.0f);
    const float sc = 1.5378700e-5f;
    const __m256 srow = _mm256_setr_ps(sc, sc, sc, 0.0f, sc, sc, sc, 0.0f);
    const __m256 alpha = _mm256_setr_ps(0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    const __m256 offset = _mm256_setr_ps(0.0f, 128.0f, 128.0f, 0.0f, 0.0f, 128.0f, 128.0f, 0.0f);
    const __m128i invert = _mm_set1_epi32(0xFF);
    for (u32 u = 0; u < count; ++u, s += 16, d += 16) {
        // The 0xFF sits in the low byte of each pixel, so just the first byte is inverted (40
        // becomes 215).
        const __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), invert);
        for (int h = 0; h < 2; ++h) {
            const __m128i pair = h ? _mm_srli_si128(x, 8) : x;
            // Pixels are widened as two 128-bit halves and then joined, since widening straight to
            // 256 bits needs AVX2.
            const __m256i w =
                _mm256_insertf128_si256(_mm256_castsi128_si256(_mm_cvtepu8_epi32(pair)), _mm_cvtepu8_epi32(_mm_srli_si128(pair, 4)), 1);
            const __m256 p = _mm256_sub_ps(_mm256_cvtepi32_ps(w), offset);
            const __m256 y = _mm256_permute_ps(p, 0x00), uu = _mm256_permute_ps(p, 0x55), v = _mm256_permute_ps(p, 0xAA),
                         k = _mm256_permute_ps(p, 0xFF);
            const __m256 t = _mm256_add_ps(_mm256_add_ps(y, _mm256_mul_ps(uu, c1)), _mm256_mul_ps(v, c2));
            // srow is zero in lane 3, so the product there is 0 and the OR can put in alpha 1.0.
            _mm256_storeu_ps(d + 8 * h, _mm256_or_ps(_mm256_mul_ps(t, _mm256_mul_ps(k, srow)), alpha));
        }
    }
    _mm256_zeroupper();
}

VX_NAMESPACE_END

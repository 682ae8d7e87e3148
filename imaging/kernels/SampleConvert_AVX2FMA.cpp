// AVX2 builds of the half conversions (AVX2 with F16C).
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
inline void Store8(u8* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m128i ToHalf(__m256 x) { return _mm256_cvtps_ph(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
inline __m256 FromHalf(const u8* p) { return _mm256_cvtph_ps(Load(p)); }

}  // namespace

void VxConvertF16ToU8_AVX2(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m256 scale = _mm256_set1_ps(255.0f), one = _mm256_set1_ps(1.0f);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, src += 64, dst += 32) {
        __m256i r[4];
        for (int k = 0; k < 4; ++k) r[k] = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(one, FromHalf(src + 16 * k)), scale));
        const __m256i p = _mm256_packus_epi16(_mm256_packs_epi32(r[0], r[1]), _mm256_packs_epi32(r[2], r[3]));
        Store8(dst, _mm256_permutevar8x32_epi32(p, order));
    }
    _mm256_zeroupper();
}

void VxConvertF16ToU16_AVX2(void* out, const void* in, u32 count, const void* params) {
    const __m256 scale = Slot8(params, 0), one = Slot8(params, 1), z = _mm256_setzero_ps();
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 2, src += 32, dst += 32) {
        const __m256i a = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(FromHalf(src), z), one), scale));
        const __m256i b = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(FromHalf(src + 16), z), one), scale));
        Store8(dst, _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8));
    }
    _mm256_zeroupper();
}

void VxConvertU8ToF16_AVX2(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m256 s = _mm256_castsi256_ps(_mm256_set1_epi32(0x3B808081));  // float(1/255)
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 32) {
        const __m128i v = Load(src);
        Store(dst, ToHalf(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(v)), s)));
        Store(dst + 16, ToHalf(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(v, 8))), s)));
    }
    _mm256_zeroupper();
}

void VxConvertU16ToF16_AVX2(void* out, const void* in, u32 count, const void* params) {
    const __m256 s = Slot8(params, 0);
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 16)
        Store(dst, ToHalf(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(Load(src))), s)));
    _mm256_zeroupper();
}

VX_NAMESPACE_END

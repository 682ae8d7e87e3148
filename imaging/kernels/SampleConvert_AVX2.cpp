// AVX2 builds of the sample-type conversions: 256-bit integer steps, with
// a cross-lane permutation restoring the sample order after in-lane packs.
#include <immintrin.h>

#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/SampleConvert.h"

VX_NAMESPACE_BEGIN

namespace {

inline __m256 Slot8(const void* params, int slot) {
    return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(static_cast<const u8*>(params) + 16 * slot));
}
inline __m256i SlotI8(const void* params, int slot) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16 * slot)));
}
inline __m128i Load(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m256i Load8(const u8* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store8(u8* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

inline __m256i Expand(__m256i w, __m256i fill, __m128i shift, __m256i ones) {
    const __m256i odd = _mm256_cmpeq_epi16(_mm256_and_si256(w, ones), ones);
    return _mm256_or_si256(_mm256_sll_epi16(w, shift), _mm256_and_si256(odd, fill));
}

}  // namespace

void VxConvertU8ToF32_AVX2(void* out, const void* in, u32 count, const void* params) {
    const __m256 s = Slot8(params, 0);
    const u8* src = static_cast<const u8*>(in);
    float* dst = static_cast<float*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 16) {
        const __m128i v = Load(src);
        _mm256_storeu_ps(dst, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(v)), s));
        _mm256_storeu_ps(dst + 8, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(v, 8))), s));
    }
    _mm256_zeroupper();
}

void VxConvertU16ToF32_AVX2(void* out, const void* in, u32 count, const void* params) {
    const __m256 s = Slot8(params, 0);
    const u8* src = static_cast<const u8*>(in);
    float* dst = static_cast<float*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 8)
        _mm256_storeu_ps(dst, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(Load(src))), s));
    _mm256_zeroupper();
}

void VxConvertF32ToU8_AVX2(void* out, const void* in, u32 count, const void* params) {
    const __m256 scale = Slot8(params, 0), one = Slot8(params, 1);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const float* src = static_cast<const float*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 8, src += 32, dst += 32) {
        __m256i r[4];
        for (int k = 0; k < 4; ++k) r[k] = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(one, _mm256_loadu_ps(src + 8 * k)), scale));
        const __m256i p = _mm256_packus_epi16(_mm256_packs_epi32(r[0], r[1]), _mm256_packs_epi32(r[2], r[3]));
        Store8(dst, _mm256_permutevar8x32_epi32(p, order));
    }
    _mm256_zeroupper();
}

void VxConvertF32ToU16_AVX2(void* out, const void* in, u32 count, const void* params) {
    const __m256 scale = Slot8(params, 0), one = Slot8(params, 1), z = _mm256_setzero_ps();
    const float* src = static_cast<const float*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, src += 16, dst += 32) {
        const __m256i a = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(src), z), one), scale));
        const __m256i b = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(_mm256_loadu_ps(src + 8), z), one), scale));
        Store8(dst, _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8));
    }
    _mm256_zeroupper();
}

void VxConvertU8ToU16_AVX2(void* out, const void* in, u32 count, const void* params) {
    const __m256i fill = SlotI8(params, 0), ones = SlotI8(params, 2);
    const __m128i shift = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16));
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 32) Store8(dst, Expand(_mm256_cvtepu8_epi16(Load(src)), fill, shift, ones));
    _mm256_zeroupper();
}

void VxWidenU16_AVX2(void* out, const void* in, u32 count, const void* params) {
    const __m256i fill = SlotI8(params, 0), ones = SlotI8(params, 2);
    const __m128i shift = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16));
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 2, src += 32, dst += 32) Store8(dst, Expand(Load8(src), fill, shift, ones));
    _mm256_zeroupper();
}

void VxNarrowU16_AVX2(void* out, const void* in, u32 count, const void* params) {
    const __m128i shift = _mm_loadl_epi64(static_cast<const __m128i*>(params));
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 2, src += 32, dst += 32) Store8(dst, _mm256_srl_epi16(Load8(src), shift));
    _mm256_zeroupper();
}

void VxConvertU16ToU8_AVX2(void* out, const void* in, u32 count, const void* params) {
    const __m128i shift = _mm_loadl_epi64(static_cast<const __m128i*>(params));
    const __m256i max = _mm256_set1_epi16(255);
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, src += 64, dst += 32) {
        const __m256i a = _mm256_min_epu16(_mm256_srl_epi16(Load8(src), shift), max);
        const __m256i b = _mm256_min_epu16(_mm256_srl_epi16(Load8(src + 32), shift), max);
        Store8(dst, _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8));
    }
    _mm256_zeroupper();
}

VX_NAMESPACE_END

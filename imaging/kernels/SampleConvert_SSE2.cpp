// SSE2 builds of the sample-type conversions.
#include <immintrin.h>

#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/SampleConvert.h"

VX_NAMESPACE_BEGIN

namespace {

inline __m128 Slot(const void* params, int slot) {
    return _mm_loadu_ps(reinterpret_cast<const float*>(static_cast<const u8*>(params) + 16 * slot));
}
inline __m128i SlotI(const void* params, int slot) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16 * slot));
}
inline __m128i Load(const u8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(u8* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Four i32 lanes known to lie in 0..65535 to u16 without SSE4.1's packus.
inline __m128i PackU16(__m128i a, __m128i b) {
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i p = _mm_packs_epi32(_mm_sub_epi32(a, bias), _mm_sub_epi32(b, bias));
    return _mm_xor_si128(p, _mm_set1_epi16(short(0x8000)));
}

inline __m128i Expand(__m128i w, __m128i fill, __m128i shift, __m128i ones) {
    const __m128i odd = _mm_cmpeq_epi16(_mm_and_si128(w, ones), ones);
    return _mm_or_si128(_mm_sll_epi16(w, shift), _mm_and_si128(odd, fill));
}

// min(v, 255) on unsigned 16-bit lanes.
inline __m128i Min255(__m128i v) { return _mm_sub_epi16(v, _mm_subs_epu16(v, _mm_set1_epi16(255))); }

inline __m128i SelectBits(__m128i m, __m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }

}  // namespace

VX_NAMESPACE_END

#include "imaging/kernels/SampleConvertHalf.inc"

VX_NAMESPACE_BEGIN

void VxConvertU8ToF32_SSE2(void* out, const void* in, u32 count, const void* params) {
    const __m128 s = Slot(params, 0);
    const __m128i z = _mm_setzero_si128();
    const u8* src = static_cast<const u8*>(in);
    float* dst = static_cast<float*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 16) {
        const __m128i v = Load(src);
        const __m128i lo = _mm_unpacklo_epi8(v, z), hi = _mm_unpackhi_epi8(v, z);
        _mm_storeu_ps(dst + 0, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z)), s));
        _mm_storeu_ps(dst + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z)), s));
        _mm_storeu_ps(dst + 8, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z)), s));
        _mm_storeu_ps(dst + 12, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z)), s));
    }
}

void VxConvertU16ToF32_SSE2(void* out, const void* in, u32 count, const void* params) {
    const __m128 s = Slot(params, 0);
    const __m128i z = _mm_setzero_si128();
    const u8* src = static_cast<const u8*>(in);
    float* dst = static_cast<float*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 8) {
        const __m128i v = Load(src);
        _mm_storeu_ps(dst + 0, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, z)), s));
        _mm_storeu_ps(dst + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, z)), s));
    }
}

void VxConvertF32ToU8_SSE2(void* out, const void* in, u32 count, const void* params) {
    const __m128 scale = Slot(params, 0), one = Slot(params, 1);
    const float* src = static_cast<const float*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, src += 16, dst += 16) {
        __m128i r[4];
        for (int k = 0; k < 4; ++k) r[k] = _mm_cvtps_epi32(_mm_mul_ps(_mm_min_ps(one, _mm_loadu_ps(src + 4 * k)), scale));
        Store(dst, _mm_packus_epi16(_mm_packs_epi32(r[0], r[1]), _mm_packs_epi32(r[2], r[3])));
    }
}

void VxConvertF32ToU16_SSE2(void* out, const void* in, u32 count, const void* params) {
    const __m128 scale = Slot(params, 0), one = Slot(params, 1), z = _mm_setzero_ps();
    const float* src = static_cast<const float*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 2, src += 8, dst += 16) {
        const __m128i a = _mm_cvtps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(src), z), one), scale));
        const __m128i b = _mm_cvtps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(src + 4), z), one), scale));
        Store(dst, PackU16(a, b));
    }
}

void VxConvertU8ToU16_SSE2(void* out, const void* in, u32 count, const void* params) {
    const __m128i fill = SlotI(params, 0), shift = SlotI(params, 1), ones = SlotI(params, 2);
    const __m128i z = _mm_setzero_si128();
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 32) {
        const __m128i v = Load(src);
        Store(dst, Expand(_mm_unpacklo_epi8(v, z), fill, shift, ones));
        Store(dst + 16, Expand(_mm_unpackhi_epi8(v, z), fill, shift, ones));
    }
}

void VxWidenU16_SSE2(void* out, const void* in, u32 count, const void* params) {
    const __m128i fill = SlotI(params, 0), shift = SlotI(params, 1), ones = SlotI(params, 2);
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 16) Store(dst, Expand(Load(src), fill, shift, ones));
}

void VxNarrowU16_SSE2(void* out, const void* in, u32 count, const void* params) {
    const __m128i shift = _mm_loadl_epi64(static_cast<const __m128i*>(params));
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 16) Store(dst, _mm_srl_epi16(Load(src), shift));
}

void VxConvertU16ToU8_SSE2(void* out, const void* in, u32 count, const void* params) {
    const __m128i shift = _mm_loadl_epi64(static_cast<const __m128i*>(params));
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 2, src += 32, dst += 16) {
        const __m128i a = Min255(_mm_srl_epi16(Load(src), shift));
        const __m128i b = Min255(_mm_srl_epi16(Load(src + 16), shift));
        Store(dst, _mm_packus_epi16(a, b));
    }
}

void VxConvertF32ToF16_SSE2(void* out, const void* in, u32 count, const void* /*params*/) { ConvertF32ToF16Row(out, in, count); }

VX_NAMESPACE_END

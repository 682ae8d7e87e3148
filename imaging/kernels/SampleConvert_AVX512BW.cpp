// AVX-512BW builds of the sample-type conversions (16-bit lanes and the
// saturating down-conversions).
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/SampleConvert.h"
#include "imaging/kernels/SampleConvertAVX512.inc"

VX_NAMESPACE_BEGIN

namespace {

inline __m512i SlotI16(const void* params, int slot) {
    return _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16 * slot)));
}
inline __m128i ShiftOf(const void* params, int slot) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(static_cast<const u8*>(params) + 16 * slot));
}
inline __m512i Load16(const u8* p) { return _mm512_loadu_si512(p); }

inline __m512i Expand(__m512i w, __m512i fill, __m128i shift, __m512i ones) {
    const __mmask32 odd = _mm512_test_epi16_mask(w, ones);
    return _mm512_or_si512(_mm512_sll_epi16(w, shift), _mm512_maskz_mov_epi16(odd, fill));
}

// Rounded 32-bit results to bytes: negative (and NaN's indefinite value) to
// 0, the rest saturated to 255.
inline __m128i ToU8(__m512i v) { return _mm512_cvtusepi32_epi8(_mm512_max_epi32(v, _mm512_setzero_si512())); }

}  // namespace

void VxConvertF32ToU8_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m512 scale = Slot16(params, 0), one = Slot16(params, 1);
    const float* src = static_cast<const float*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, src += 16, dst += 16)
        Store(dst, ToU8(_mm512_cvtps_epi32(_mm512_mul_ps(_mm512_min_ps(one, _mm512_loadu_ps(src)), scale))));
    _mm256_zeroupper();
}

void VxConvertF32ToU16_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m512 scale = Slot16(params, 0), one = Slot16(params, 1), z = _mm512_setzero_ps();
    const float* src = static_cast<const float*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, src += 16, dst += 32) {
        const __m512 x = _mm512_min_ps(_mm512_max_ps(_mm512_loadu_ps(src), z), one);
        Store8(dst, _mm512_cvtepi32_epi16(_mm512_cvtps_epi32(_mm512_mul_ps(x, scale))));
    }
    _mm256_zeroupper();
}

void VxConvertU8ToU16_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m512i fill = SlotI16(params, 0), ones = SlotI16(params, 2);
    const __m128i shift = ShiftOf(params, 1);
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 2, src += 32, dst += 64)
        _mm512_storeu_si512(dst, Expand(_mm512_cvtepu8_epi16(Load8(src)), fill, shift, ones));
    _mm256_zeroupper();
}

void VxWidenU16_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m512i fill = SlotI16(params, 0), ones = SlotI16(params, 2);
    const __m128i shift = ShiftOf(params, 1);
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, src += 64, dst += 64) _mm512_storeu_si512(dst, Expand(Load16(src), fill, shift, ones));
    _mm256_zeroupper();
}

void VxNarrowU16_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m128i shift = ShiftOf(params, 0);
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, src += 64, dst += 64) _mm512_storeu_si512(dst, _mm512_srl_epi16(Load16(src), shift));
    _mm256_zeroupper();
}

void VxConvertU16ToU8_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m128i shift = ShiftOf(params, 0);
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, src += 64, dst += 32) Store8(dst, _mm512_cvtusepi16_epi8(_mm512_srl_epi16(Load16(src), shift)));
    _mm256_zeroupper();
}

void VxConvertF16ToU8_AVX512(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m512 scale = _mm512_set1_ps(255.0f), one = _mm512_set1_ps(1.0f);
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 2, src += 32, dst += 16)
        Store(dst, ToU8(_mm512_cvtps_epi32(_mm512_mul_ps(_mm512_min_ps(one, _mm512_cvtph_ps(Load8(src))), scale))));
    _mm256_zeroupper();
}

void VxConvertF16ToU16_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m512 scale = Slot16(params, 0), one = Slot16(params, 1), z = _mm512_setzero_ps();
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 2, src += 32, dst += 32) {
        const __m512 x = _mm512_min_ps(_mm512_max_ps(_mm512_cvtph_ps(Load8(src)), z), one);
        Store8(dst, _mm512_cvtepi32_epi16(_mm512_cvtps_epi32(_mm512_mul_ps(x, scale))));
    }
    _mm256_zeroupper();
}

VX_NAMESPACE_END

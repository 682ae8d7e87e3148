// AVX-512F builds of the sample-type conversions.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/SampleConvert.h"
#include "imaging/kernels/SampleConvertAVX512.inc"

VX_NAMESPACE_BEGIN

namespace {

inline __m256i ToHalf(__m512 x) { return _mm512_cvtps_ph(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }

}  // namespace

void VxConvertU8ToF32_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m512 s = Slot16(params, 0);
    const u8* src = static_cast<const u8*>(in);
    float* dst = static_cast<float*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 16)
        _mm512_storeu_ps(dst, _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(Load(src))), s));
    _mm256_zeroupper();
}

void VxConvertU16ToF32_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m512 s = Slot16(params, 0);
    const u8* src = static_cast<const u8*>(in);
    float* dst = static_cast<float*>(out);
    for (size_t u = 0; u < count; u += 2, src += 32, dst += 16)
        _mm512_storeu_ps(dst, _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(Load8(src))), s));
    _mm256_zeroupper();
}

void VxConvertF32ToF16_AVX512(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m512 lo = _mm512_set1_ps(-65504.0f), hi = _mm512_set1_ps(65504.0f);
    const float* src = static_cast<const float*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 4, src += 16, dst += 32)
        Store8(dst, ToHalf(_mm512_min_ps(_mm512_max_ps(_mm512_loadu_ps(src), lo), hi)));
    _mm256_zeroupper();
}

void VxConvertF16ToF32_AVX512(void* out, const void* in, u32 count, const void* /*params*/) {
    const u8* src = static_cast<const u8*>(in);
    float* dst = static_cast<float*>(out);
    for (size_t u = 0; u < count; u += 2, src += 32, dst += 16) _mm512_storeu_ps(dst, _mm512_cvtph_ps(Load8(src)));
    _mm256_zeroupper();
}

void VxConvertU8ToF16_AVX512(void* out, const void* in, u32 count, const void* /*params*/) {
    const __m512 s = _mm512_castsi512_ps(_mm512_set1_epi32(0x3B808081));  // float(1/255)
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; ++u, src += 16, dst += 32)
        Store8(dst, ToHalf(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu8_epi32(Load(src))), s)));
    _mm256_zeroupper();
}

void VxConvertU16ToF16_AVX512(void* out, const void* in, u32 count, const void* params) {
    const __m512 s = Slot16(params, 0);
    const u8* src = static_cast<const u8*>(in);
    u8* dst = static_cast<u8*>(out);
    for (size_t u = 0; u < count; u += 2, src += 32, dst += 32)
        Store8(dst, ToHalf(_mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_cvtepu16_epi32(Load8(src))), s)));
    _mm256_zeroupper();
}

VX_NAMESPACE_END

// SSE2 clamps (16-bit by offset signed comparisons) and the float min/max.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/ArrangeLanes.inc"
#include "imaging/kernels/ClampMinMax.h"
#include "imaging/kernels/ClampMinMax.inc"

// Runs the shared templates on 16-byte registers, passing rows as integer vectors for the clamps
// and as floats for the min/max. Bytes have direct unsigned instructions, while words are shifted
// into signed range and back around the comparison.
VX_NAMESPACE_BEGIN

using arrange_lanes::S128;

namespace {
inline __m128i L(const u8* p) { return S128::Load(p); }
inline void St(u8* p, __m128i v) { S128::Store(p, v); }
}  // namespace

void VxClampU8_SSE2(void* out, const void* in, u32 count, const void* params) {
    clamp_minmax::Clamp<S128>(out, in, count, params, 16, L, St, S128::MaxU8, S128::MinU8);
}

// Without an unsigned 16-bit minimum: samples and bounds moved by 32768 and
// compared signed.
void VxClampU16_SSE2(void* out, const void* in, u32 count, const void* params) {
    // Flipping the top bit keeps the order: 100 becomes -32668 and 40000 becomes 7232, so the
    // signed comparison still ranks them correctly.
    const __m128i bias = _mm_set1_epi16(i16(0x8000));
    // Stands in for params as slots 0 and 1, because the bounds need the same shift as the samples
    // and params is const.
    alignas(64) u8 biased[32];
    St(biased, _mm_xor_si128(S128::Slot(params, 0), bias));
    St(biased + 16, _mm_xor_si128(S128::Slot(params, 1), bias));
    clamp_minmax::Clamp<S128>(
        out, in, count, biased, 16, [bias](const u8* p) { return _mm_xor_si128(L(p), bias); },
        [bias](u8* p, __m128i v) { St(p, _mm_xor_si128(v, bias)); }, [](__m128i a, __m128i b) { return _mm_max_epi16(a, b); },
        [](__m128i a, __m128i b) { return _mm_min_epi16(a, b); });
}

void VxClampF32_SSE2(void* out, const void* in, u32 count, const void* params) {
    // The casts change no bits. The bound is the second operand, which the SSE maximum returns
    // when x is NaN.
    clamp_minmax::Clamp<S128>(
        out, in, count, params, 16, [](const u8* p) { return L(p); }, St,
        [](__m128i x, __m128i lo) { return _mm_castps_si128(_mm_max_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(lo))); },
        [](__m128i x, __m128i hi) { return _mm_castps_si128(_mm_min_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(hi))); });
}

void VxMinMaxF32_SSE2(void* out, const void* in, u32 count, const void*) {
    clamp_minmax::MinMax<S128, 4>(out, in, count, 16, 128, [](const u8* p) { return S128::LoadF(p); });
}

VX_NAMESPACE_END

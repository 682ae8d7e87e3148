// SSE2 span coverage: four positions a step.
#include <emmintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/MaskCoverage.h"
#include "imaging/kernels/MaskCoverage.inc"

// Supplies the 128-bit operations for the shared span coverage template and exports the resulting
// kernel. It keeps to SSE2 instructions, so the fused multiply-add and the blend of the wider
// build are composed from simpler steps here.
VX_NAMESPACE_BEGIN

namespace {

struct L128 {
    using V = __m128;
    using I = __m128i;
    static constexpr u32 kLanes = 4;
    static V Load(const f32* p) { return _mm_loadu_ps(p); }
    static void Store(f32* p, V v) { _mm_storeu_ps(p, v); }
    static V Set1(f32 v) { return _mm_set1_ps(v); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    static V Div(V a, V b) { return _mm_div_ps(a, b); }
    // Rounds the product and then the sum, as SSE2 has no fused form.
    static V MulAdd(V a, V b, V c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
    // Clears the sign bit alone, so -0.0 becomes 0.0 and a NaN stays a NaN.
    static V Abs(V a) { return _mm_and_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF))); }
    static V Min(V a, V b) { return _mm_min_ps(a, b); }
    static V Max(V a, V b) { return _mm_max_ps(a, b); }
    static V Gt(V a, V b) { return _mm_cmpgt_ps(a, b); }
    static V And(V a, V b) { return _mm_and_ps(a, b); }
    // A bitwise choice: every mask lane must be all ones or all zeros, as Gt produces. A partly
    // set lane would mix bits of a and b.
    static V Select(V m, V a, V b) { return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b)); }
    static I Bits(V a) { return _mm_castps_si128(a); }
    static V Float(I a) { return _mm_castsi128_ps(a); }
    static I IntSet1(i32 v) { return _mm_set1_epi32(v); }
    static I IntAdd(I a, I b) { return _mm_add_epi32(a, b); }
    static I IntSub(I a, I b) { return _mm_sub_epi32(a, b); }
    static I IntAnd(I a, I b) { return _mm_and_si128(a, b); }
    static I IntOr(I a, I b) { return _mm_or_si128(a, b); }
    static I IntShr23(I a) { return _mm_srli_epi32(a, 23); }
    // Moves an integer into the exponent field, the way to build a power of two: n + 127 shifted
    // gives 2^n, so 3 + 127 = 130 becomes 0x41000000, which is 8.0f.
    static I IntShl23(I a) { return _mm_slli_epi32(a, 23); }
    // Follows the current rounding mode, by default to nearest with ties to even: 2.5 gives 2 and
    // 3.5 gives 4. Truncation would give 3 for the latter.
    static I Round(V a) { return _mm_cvtps_epi32(a); }
    static V ToFloat(I a) { return _mm_cvtepi32_ps(a); }
};

}  // namespace

void VxMaskCoverage_SSE2(f32* coverage, const f32* positions, u32 count, const f32* left, const f32* right) {
    mask_coverage::Run<L128>(coverage, positions, count, left, right);
}

VX_NAMESPACE_END

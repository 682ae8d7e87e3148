// AVX2 span coverage with FMA: eight positions a step, the interpolation
// and the polynomials fused.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/MaskCoverage.h"
#include "imaging/kernels/MaskCoverage.inc"

// Supplies the 256-bit operations for the shared span coverage template and exports the resulting
// kernel. The algorithm itself lives in the template, so this code decides only how wide a step is
// and how each primitive behaves. It must run only where both AVX2 and FMA are present, which the
// selector checks.
VX_NAMESPACE_BEGIN

namespace {

// Run takes its vector type, lane count and primitives from this struct. L128 offers the same
// names, so an operation added for the template is needed in both.
struct L256 {
    using V = __m256;
    using I = __m256i;
    static constexpr u32 kLanes = 8;
    static V Load(const f32* p) { return _mm256_loadu_ps(p); }
    static void Store(f32* p, V v) { _mm256_storeu_ps(p, v); }
    static V Set1(f32 v) { return _mm256_set1_ps(v); }
    static V Add(V a, V b) { return _mm256_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V Div(V a, V b) { return _mm256_div_ps(a, b); }
    // Rounds once, after the add, so the last bits can differ from a build that rounds the product
    // first.
    static V MulAdd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    static V Abs(V a) { return _mm256_and_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF))); }
    // When either operand is NaN the second one is returned, here and in Max, so swapping the
    // arguments changes what a NaN becomes.
    static V Min(V a, V b) { return _mm256_min_ps(a, b); }
    static V Max(V a, V b) { return _mm256_max_ps(a, b); }
    // An ordered comparison: a NaN on either side gives an all-zero lane, that is, false.
    static V Gt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    static V And(V a, V b) { return _mm256_and_ps(a, b); }
    // The intrinsic takes the value for clear lanes first, hence the swapped arguments. It looks
    // only at the top bit of each mask lane.
    static V Select(V m, V a, V b) { return _mm256_blendv_ps(b, a, m); }
    static I Bits(V a) { return _mm256_castps_si256(a); }
    static V Float(I a) { return _mm256_castsi256_ps(a); }
    static I IntSet1(i32 v) { return _mm256_set1_epi32(v); }
    static I IntAdd(I a, I b) { return _mm256_add_epi32(a, b); }
    static I IntSub(I a, I b) { return _mm256_sub_epi32(a, b); }
    static I IntAnd(I a, I b) { return _mm256_and_si256(a, b); }
    static I IntOr(I a, I b) { return _mm256_or_si256(a, b); }
    // A logical shift, bringing the biased exponent down to bit 0: 1.0f is 0x3F800000 and yields
    // 127. A set sign bit would arrive as bit 8.
    static I IntShr23(I a) { return _mm256_srli_epi32(a, 23); }
    static I IntShl23(I a) { return _mm256_slli_epi32(a, 23); }
    static I Round(V a) { return _mm256_cvtps_epi32(a); }
    static V ToFloat(I a) { return _mm256_cvtepi32_ps(a); }
};

}  // namespace

void VxMaskCoverage_AVX2(f32* coverage, const f32* positions, u32 count, const f32* left, const f32* right) {
    mask_coverage::Run<L256>(coverage, positions, count, left, right);
}

VX_NAMESPACE_END

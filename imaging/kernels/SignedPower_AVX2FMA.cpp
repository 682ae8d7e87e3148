// AVX2 build of the signed power (with FMA): two pixels per step, the
// polynomials and the log sum fused.
#include <immintrin.h>

#include "imaging/kernels/SignedPower.h"
#include "imaging/kernels/SignedPower.inc"

namespace {

struct SPowAvx2 {
    using V = __m256;
    using I = __m256i;
    static constexpr u32 kPixels = 2;
    static V Load(const float* p) { return _mm256_loadu_ps(p); }
    static void Store(float* p, V v) { _mm256_storeu_ps(p, v); }
    static V Broadcast4(const float* p) { return _mm256_broadcast_ps(reinterpret_cast<const __m128*>(p)); }
    static V Set(float v) { return _mm256_set1_ps(v); }
    static V Bits(u32 v) { return _mm256_castsi256_ps(_mm256_set1_epi32(int(v))); }
    static V And(V a, V b) { return _mm256_and_ps(a, b); }
    static V Or(V a, V b) { return _mm256_or_ps(a, b); }
    static V Max(V a, V b) { return _mm256_max_ps(a, b); }
    static V Min(V a, V b) { return _mm256_min_ps(a, b); }
    static V Add(V a, V b) { return _mm256_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
    static V MulAdd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    static V Rcp(V a) { return _mm256_rcp_ps(a); }
    static V Exponent(V a) {
        return _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(a), 23), _mm256_set1_epi32(127)));
    }
    static I Floorish(V h) {
        return _mm256_add_epi32(_mm256_cvttps_epi32(h), _mm256_castps_si256(_mm256_cmp_ps(h, _mm256_setzero_ps(), _CMP_LE_OQ)));
    }
    static V ToFloat(I n) { return _mm256_cvtepi32_ps(n); }
    static V Scale(I n, V sign) {
        return _mm256_or_ps(_mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(127)), 23)), sign);
    }
};

}  // namespace

void VxPowF32_AVX2(void* out, const void* in, u32 count, const void* params) { signed_power::Row<SPowAvx2>(out, in, count, params); }

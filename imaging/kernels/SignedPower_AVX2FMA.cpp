// AVX2 build of the signed power (with FMA): two pixels per step, the
// polynomials and the log sum fused.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/SignedPower.h"
#include "imaging/kernels/SignedPower.inc"

VX_NAMESPACE_BEGIN

namespace {

struct SPowAvx2 : signed_power::SPow256 {
    static V MulAdd(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
    static V Exponent(V a) {
        return _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(_mm256_castps_si256(a), 23), _mm256_set1_epi32(127)));
    }
    static I Floorish(V h) {
        return _mm256_add_epi32(_mm256_cvttps_epi32(h), _mm256_castps_si256(_mm256_cmp_ps(h, _mm256_setzero_ps(), _CMP_LE_OQ)));
    }
    static V Scale(I n, V sign) {
        return _mm256_or_ps(_mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(n, _mm256_set1_epi32(127)), 23)), sign);
    }
};

}  // namespace

void VxPowF32_AVX2(void* out, const void* in, u32 count, const void* params) { signed_power::Row<SPowAvx2>(out, in, count, params); }

VX_NAMESPACE_END

// AVX-512 build of the signed power (F and DQ): four pixels per step, rcp14
// reciprocals, the polynomials and the log sum fused.
// GCC 12's AVX-512 intrinsics start from undefined vectors and warn on them.
#pragma GCC diagnostic ignored "-Wuninitialized"
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/SignedPower.h"
#include "imaging/kernels/SignedPower.inc"

// Runs the shared signed power row on sixteen floats at a time. SPowAvx512 supplies the complete
// set of vector steps itself, and Row strings them together.
VX_NAMESPACE_BEGIN

namespace {

struct SPowAvx512 {
    using V = __m512;
    using I = __m512i;
    // Row length must be a multiple of this many pixels, which is the granule given for this
    // build.
    static constexpr u32 kPixels = 4;
    static V Load(const float* p) { return _mm512_loadu_ps(p); }
    static void Store(float* p, V v) { _mm512_storeu_ps(p, v); }
    // Repeats the four exponents across the register so that each lane meets its own channel's
    // exponent; the full mask zeroes no lane.
    static V Broadcast4(const float* p) { return _mm512_maskz_broadcast_f32x4(0xFFFF, _mm_loadu_ps(p)); }
    static V Set(float v) { return _mm512_set1_ps(v); }
    static V Bits(u32 v) { return _mm512_castsi512_ps(_mm512_set1_epi32(int(v))); }
    // The 512-bit float AND and OR are DQ instructions, which is why selection tests that feature.
    static V And(V a, V b) { return _mm512_and_ps(a, b); }
    static V Or(V a, V b) { return _mm512_or_ps(a, b); }
    // On NaN the second operand is returned, so callers must pass the bound as b for the clamp to
    // hold.
    static V Max(V a, V b) { return _mm512_max_ps(a, b); }
    static V Min(V a, V b) { return _mm512_min_ps(a, b); }
    static V Add(V a, V b) { return _mm512_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm512_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm512_mul_ps(a, b); }
    static V MulAdd(V a, V b, V c) { return _mm512_fmadd_ps(a, b, c); }
    // More precise than rcpps, so the last bits can differ from the other builds and from the
    // scalar twins.
    static V Rcp(V a) { return _mm512_rcp14_ps(a); }
    static V Exponent(V a) {
        return _mm512_cvtepi32_ps(_mm512_sub_epi32(_mm512_srli_epi32(_mm512_castps_si512(a), 23), _mm512_set1_epi32(127)));
    }
    static I Floorish(V h) {
        const __m512i t = _mm512_cvttps_epi32(h);
        // The comparison yields a bit mask here, not lanes of -1, so one is subtracted under the
        // mask: h = -0.7 truncates to 0 and becomes -1.
        return _mm512_mask_sub_epi32(t, _mm512_cmp_ps_mask(h, _mm512_setzero_ps(), _CMP_LE_OQ), t, _mm512_set1_epi32(1));
    }
    static V ToFloat(I n) { return _mm512_cvtepi32_ps(n); }
    static V Scale(I n, V sign) {
        return _mm512_or_ps(_mm512_castsi512_ps(_mm512_slli_epi32(_mm512_add_epi32(n, _mm512_set1_epi32(127)), 23)), sign);
    }
};

}  // namespace

void VxPowF32_AVX512(void* out, const void* in, u32 count, const void* params) { signed_power::Row<SPowAvx512>(out, in, count, params); }

VX_NAMESPACE_END

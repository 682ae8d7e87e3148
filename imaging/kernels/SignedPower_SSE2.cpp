// SSE2 build of the signed power: one pixel per step, separate roundings.
#include <immintrin.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/SignedPower.h"
#include "imaging/kernels/SignedPower.inc"

// Runs the shared signed power row on one four-float pixel at a time with baseline SSE2
// instructions. SPowSse supplies the vector steps and Row applies them in order; this is the build
// chosen when no wider feature is present.
VX_NAMESPACE_BEGIN

namespace {

struct SPowSse {
    using V = __m128;
    using I = __m128i;
    static constexpr u32 kPixels = 1;
    static V Load(const float* p) { return _mm_loadu_ps(p); }
    static void Store(float* p, V v) { _mm_storeu_ps(p, v); }
    // One register holds exactly one pixel, so the four exponents already line up with the lanes
    // and a plain load is enough.
    static V Broadcast4(const float* p) { return _mm_loadu_ps(p); }
    static V Set(float v) { return _mm_set1_ps(v); }
    static V Bits(u32 v) { return _mm_castsi128_ps(_mm_set1_epi32(int(v))); }
    static V And(V a, V b) { return _mm_and_ps(a, b); }
    static V Or(V a, V b) { return _mm_or_ps(a, b); }
    static V Max(V a, V b) { return _mm_max_ps(a, b); }
    static V Min(V a, V b) { return _mm_min_ps(a, b); }
    static V Add(V a, V b) { return _mm_add_ps(a, b); }
    static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    // Rounds after the multiply and again after the add; fusing the two would break bit equality
    // with VxPowF32_Ref.
    static V MulAdd(V a, V b, V c) { return _mm_add_ps(_mm_mul_ps(a, b), c); }
    static V Rcp(V a) { return _mm_rcp_ps(a); }
    static V Exponent(V a) { return _mm_cvtepi32_ps(_mm_sub_epi32(_mm_srli_epi32(_mm_castps_si128(a), 23), _mm_set1_epi32(127))); }
    // The comparison mask is -1 where h <= 0, which turns truncation into the needed step down.
    static I Floorish(V h) { return _mm_add_epi32(_mm_cvttps_epi32(h), _mm_castps_si128(_mm_cmple_ps(h, _mm_setzero_ps()))); }
    static V ToFloat(I n) { return _mm_cvtepi32_ps(n); }
    // n must lie in -127 to 127; n = -127 leaves an exponent field of 0, so the result is a zero
    // carrying only the sign.
    static V Scale(I n, V sign) { return _mm_or_ps(_mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23)), sign); }
};

}  // namespace

void VxPowF32_SSE2(void* out, const void* in, u32 count, const void* params) { signed_power::Row<SPowSse>(out, in, count, params); }

VX_NAMESPACE_END

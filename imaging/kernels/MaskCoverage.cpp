// Scalar twin of the span coverage and the selection of builds.
#include "imaging/kernels/MaskCoverage.h"

#include <cmath>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ScalarLanes.h"

// Computes the scalar coverage of a feather span and picks the build to run. For each position the
// two ends' parameters are blended by distance, the falloff turns them into a value, and the
// larger of that and the stored coverage is kept. Spans can therefore be applied one after another
// to the same buffer.
VX_NAMESPACE_BEGIN

namespace {
// The minimum has to come first: it turns a NaN into 1, which the maximum then passes on.
inline f32 Clamp01(f32 v) { return VxMaxPs(VxMinPs(v, 1.0f), 0.0f); }
}  // namespace

f32 VxMaskFalloff_Ref(f32 t, f32 e, f32 w) {
    t = Clamp01(t);
    e = Clamp01(e);
    w = Clamp01(w);
    const f32 p = 2.0f * e + 1.0f;
    const f32 a = ::powf(t, p), b = ::powf(1.0f - t, p);
    const f32 lo = Clamp01(2.0f * w - 1.0f), hi = Clamp01(2.0f * w);
    // At w = 0 both lo and hi are 0 and the result is a; at w = 1 both are 1 and it is 1 - b, up
    // to rounding. With e = 0 the power is 1, so the two curves coincide and the result is about t
    // for every w.
    return (lo + (hi - lo) * t) * ((1.0f - b) - a) + a;
}

void VxMaskCoverage_Ref(f32* coverage, const f32* positions, u32 count, const f32* left, const f32* right) {
    for (u64 i = 0; i < count; ++i) {
        const f32 x = positions[i];
        const f32 dl = std::fabs(x - left[0]), dr = std::fabs(x - right[0]);
        f32 t, e, w;
        // Each end is weighted by the distance to the other one, so x at the left end yields the
        // left values. Beyond the span this does not extrapolate: with ends at 0 and 10, x = 15
        // gives dl = 15, dr = 5 and weights 0.25 and 0.75. The threshold keeps coinciding ends
        // from dividing by nearly zero.
        if (dl + dr > 0.001f) {
            const f32 r = 1.0f / (dl + dr);
            t = (left[1] * dr + right[1] * dl) * r;
            e = (left[2] * dr + right[2] * dl) * r;
            w = (left[3] * dr + right[3] * dl) * r;
        } else {
            t = (left[1] + right[1]) * 0.5f;
            e = (left[2] + right[2]) * 0.5f;
            w = (left[3] + right[3]) * 0.5f;
        }
        coverage[i] = VxMaxPs(VxMaskFalloff_Ref(t, e, w), coverage[i]);
    }
}

VxMaskCoverageFn SelectMaskCoverage(const CVxCPUInfo& cpu) {
    if (cpu.Has(eVxAVX2) && cpu.Has(eVxFMA)) return VxMaskCoverage_AVX2;
    if (cpu.Has(eVxSSE2)) return VxMaskCoverage_SSE2;
    return VxMaskCoverage_Ref;
}

VX_NAMESPACE_END

#pragma once
// Mask coverage of one feather span over a run of sample positions, kept
// as a running maximum:
//   for each i < count, with x = positions[i]:
//     dl = |x - left.x|, dr = |x - right.x|
//     dl + dr > 0.001: r = 1 / (dl + dr) and t, e, w = (left * dr + right * dl) * r
//     otherwise:       t, e, w = (left + right) * 0.5
//     t, e, w clamped to [0, 1] (a NaN gives 1)
//     p = 2e + 1, a = t^p, b = (1 - t)^p
//     lo = clamp(2w - 1), hi = clamp(2w)
//     f = (lo + (hi - lo) t) ((1 - b) - a) + a
//     coverage[i] = f > coverage[i] ? f : coverage[i]   (a NaN f is dropped)
// left and right point to four floats each: x, ramp (t), exponent (e) and
// weight (w) of the span's two ends.
//
// The scalar twin takes the powers from powf. The vector builds take them
// from a polynomial exp2(p log2 t) (log2 by an odd series of (m - 1) / (m +
// 1), exp2 by a degree-7 polynomial of the fraction), or by products where
// both ends' exponent is 0, 0.5 or 1 (whole powers 1, 2, 3), within 2^-20
// absolute of the twin over all inputs; the rest is the twin's arithmetic, fused in
// the AVX2 build. Every lane of a build computes alike, the last partial
// vector included, so a position's result does not depend on where it lies
// in a run. No AVX-512 build: band pixels are a small share of a frame.
//
// Any count (0 included), any alignment; exactly count positions and
// coverage values are read and count values written.
//
// Plain declarations only, so the instruction-set units may include it.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

using VxMaskCoverageFn = void (*)(f32* coverage, const f32* positions, u32 count, const f32* left, const f32* right);

void VxMaskCoverage_Ref(f32* coverage, const f32* positions, u32 count, const f32* left, const f32* right);
void VxMaskCoverage_SSE2(f32* coverage, const f32* positions, u32 count, const f32* left, const f32* right);  // 4 a step
void VxMaskCoverage_AVX2(f32* coverage, const f32* positions, u32 count, const f32* left, const f32* right);  // 8 a step, needs FMA

// The twin's falloff of one sample (t, e, w clamped as above).
f32 VxMaskFalloff_Ref(f32 t, f32 e, f32 w);

// Selection, a pure function of a feature set: AVX2 with FMA, SSE2, else
// the scalar twin. Never null.
VxMaskCoverageFn SelectMaskCoverage(const CVxCPUInfo& cpu);

VX_NAMESPACE_END

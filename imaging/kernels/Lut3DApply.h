#pragma once
// Trilinear cube kernels: count RGBA float pixels mapped in place through a
// cube of RGBA float entries stored red fastest (entry (r, g, b) at
// r * 4 + g * greenStride + b * blueStride floats), alpha kept. Plain
// declarations only: the instruction-set units include this header.
//
// Every build computes, per pixel and per red, green and blue channel c,
// exactly this, with separate multiplies and adds (no fused forms):
//   t = (in[c] - min[c]) * scale[c]
//   t = t > 0 ? t : 0            (NaN gives 0)
//   t = t < last ? t : last      (last = N - 1)
//   i = min(trunc(t), N - 2), f[c] = t - i
// then over all four channels of the eight entries around i, with
// lerp(a, b, w) = (b - a) * w + a:
//   blue first: c00 = lerp(e, e + blue, f[2]), c10 (red + 1), c01 (green + 1), c11
//   then red:   c0 = lerp(c00, c10, f[0]), c1 = lerp(c01, c11, f[0])
//   then green: out = lerp(c0, c1, f[1]), alpha replaced by the input's.
// This is CVx3DLUT::Lookup's arithmetic, so results match it to the bit.
// The table must hold N >= 2 entries per axis.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

struct SVxLut3DParams {
    const f32* data;
    i32 greenStride, blueStride;  // in floats
    f32 min[3], scale[3];
    u32 size;  // N
};

using PFVxLut3DKernel = void (*)(f32* rgba, u64 count, const SVxLut3DParams& params);

// Scalar twin, one channel at a time.
void VxLut3DTrilinear_Ref(f32* rgba, u64 count, const SVxLut3DParams& params);
// Any count; two pixels per step (AVX2: one per 128-bit half of a register).
void VxLut3DTrilinear_SSE2(f32* rgba, u64 count, const SVxLut3DParams& params);
void VxLut3DTrilinear_AVX2(f32* rgba, u64 count, const SVxLut3DParams& params);

// Selection, a pure function of a feature set: AVX2, else SSE2.
PFVxLut3DKernel SelectLut3DTrilinear(const CVxCPUInfo& cpu);

VX_NAMESPACE_END

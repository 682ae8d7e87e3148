#pragma once
// Kernels for a 1D table of RGBA float entries (entry i at i * 4 floats),
// alone or as the shaper in front of a cube. count RGBA float pixels are
// mapped in place, alpha kept. Plain declarations only: the instruction-set
// units include this header.
//
// Every build computes, per pixel and per red, green and blue channel c,
// exactly this, with separate multiplies and adds (no fused forms):
//   t = (in[c] - min[c]) * scale[c]
//   t = t > 0 ? t : 0            (NaN gives 0)
//   t = t < last ? t : last      (last = N - 1)
//   i = min(trunc(t), N - 2), f = t - i
//   out[c] = (e[i + 1][c] - e[i][c]) * f + e[i][c]
// This is CVx3DLUT::Lookup's arithmetic for a 1D table, so results match it
// to the bit. The shaper kernels feed that result to the cube's arithmetic
// (Lut3DApply.h), as CVx3DLUT::LookupChain does. Tables hold N >= 2 entries.
#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/Lut3DApply.h"

VX_NAMESPACE_BEGIN

struct SVxLut1DParams {
    const f32* data;
    f32 min[3], scale[3];
    u32 size;  // N
};

struct SVxLutShaperParams {
    SVxLut1DParams shaper;
    SVxLut3DParams cube;
};

using PFVxLut1DKernel = void (*)(f32* rgba, u64 count, const SVxLut1DParams& params);
using PFVxLutShaperKernel = void (*)(f32* rgba, u64 count, const SVxLutShaperParams& params);

// Scalar twins, one channel at a time.
void VxLut1DLinear_Ref(f32* rgba, u64 count, const SVxLut1DParams& params);
void VxLutShaperTrilinear_Ref(f32* rgba, u64 count, const SVxLutShaperParams& params);
// Any count. SSE2: one pixel per step; AVX2: two pixels per step, one per
// 128-bit half, each channel's two neighbouring entries in one 256-bit load.
// The shaper builds run their 1D and cube builds over cache-sized blocks.
void VxLut1DLinear_SSE2(f32* rgba, u64 count, const SVxLut1DParams& params);
void VxLut1DLinear_AVX2(f32* rgba, u64 count, const SVxLut1DParams& params);
void VxLutShaperTrilinear_SSE2(f32* rgba, u64 count, const SVxLutShaperParams& params);
void VxLutShaperTrilinear_AVX2(f32* rgba, u64 count, const SVxLutShaperParams& params);

// Selection, a pure function of a feature set: AVX2, else SSE2.
PFVxLut1DKernel SelectLut1DLinear(const CVxCPUInfo& cpu);
PFVxLutShaperKernel SelectLutShaperTrilinear(const CVxCPUInfo& cpu);

VX_NAMESPACE_END

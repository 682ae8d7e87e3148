#pragma once
// Steps shared by the grading kernels (basic correction, looks, curves,
// wheels, secondaries, degrain). Registers are passed by number; every step
// works in the scratch registers R16 to R31, so callers keep their own
// values in R0 to R15 across a step. Lookups read a 2D table of 1024-texel
// rows at u(s) = s * scale + offset on the row whose coordinate sits in .y
// of a register; the coordinate's .y is copied from that register, never
// computed, so no pixel value can move the row.
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"

VX_NAMESPACE_BEGIN

// Where a step reads its table: unit, the register with the row coordinate
// in .y, the components holding 1/2.4, the scale and the offset of u(s).
// Null scale and offset read the row on its own grid instead: entry i holds
// the curve at i / 1023, so s is read at entry s * 1023 and a table of
// the identity gives s back.
struct SVxLookupRow {
    u32 unit;
    u32 row;
    const f32* invGamma;
    const f32* scale;
    const f32* offset;
};

// d = the four channels of the table at u(s) for the component s (or at
// entry s * (width - 1), s clamped to [0, 1], for a grid row).
void VxLookup(CVxCPUShaderContext& ctx, u32 d, const f32* s, const SVxLookupRow& t);

// Split: e = c - sat(c) (the part outside [0, 1]) and a = sat(c).
void VxSplit(CVxCPUShaderContext& ctx, u32 e, u32 a, u32 c);
// Rejoin of a stage's result r with the excess e of c: r + (1 - r) e where
// c < 0, else r + r e, into d.
void VxRejoin(CVxCPUShaderContext& ctx, u32 d, u32 r, u32 e, u32 c);

// d.xyz = the per-channel curve of a.xyz: channel i through table channel
// i, or through table channel `channel` for all three when it is 0 to 3
// (-1: own channel). d.w is left alone; d may be a.
void VxChannelCurve(CVxCPUShaderContext& ctx, u32 d, u32 a, const SVxLookupRow& t, int channel = -1);

// Colour remapped so that its min and max follow the curved values t:
// c = (c - min3(c)) (max3(t) - min3(t)) / max(max3(c) - min3(c), eps) + min3(t),
// with eps the component eps. In place on c.
void VxRemapMinMax(CVxCPUShaderContext& ctx, u32 c, u32 t, const f32* eps);

// The hue-restoring curve: excess e = c - sat(c), scaled by gain (a
// component; null: 1) where c >= 0; t = the curve of c through table
// channel `channel`; o = t + e; then c remapped to o's min and max.
void VxHueCurve(CVxCPUShaderContext& ctx, u32 c, const SVxLookupRow& t, int channel, const f32* gain, const f32* eps);

// Saturation boost by relative excursion: L = dot(c, luma), d = c - L,
// headroom L below the luma and 1 - L above, at least eps; the factor
// f = table channel `channel` at the largest |d| / headroom; c = L + f d.
void VxSaturationBoost(CVxCPUShaderContext& ctx, u32 c, u32 luma, const SVxLookupRow& t, int channel, const f32* eps);
// Linear saturation: c = L + s (c - L) with L = dot(c, luma), s a component.
void VxSaturationLinear(CVxCPUShaderContext& ctx, u32 c, u32 luma, const f32* s);

// The wheel curves of b into d (per-channel curve) with straight lines
// outside [0, 1): below 0 b minGain + minOffset, at 1 and above
// b maxGain + maxOffset, the four uniforms in minGain to minGain + 3.
void VxWheelCurve(CVxCPUShaderContext& ctx, u32 d, u32 b, const SVxLookupRow& t, u32 minGain);
// HDR roll-off of the wheels' result r above 0.8 of b, per component:
// w = sat((b - 0.8) 5), p = (0.8 + 0.1 w) specOffset, r = lerp(w, p + (r - p) specular, r).
void VxWheelSpecular(CVxCPUShaderContext& ctx, u32 r, u32 b, u32 specular, u32 specOffset, u32 point8, u32 five, u32 point1);

// Directional smoothing of unit 0 at the lanes' pixels into d (all four
// channels). n is 3 or 5; offsets is the first of the loader's offset
// registers (two (dx, dy) pairs each, raster order), range the range
// weights (0.9, 1, 0.8), meanWeights the luma weights divided by n, maxDiff
// the thresholds (.x dark, .y bright).
void VxDirectionalSmooth(CVxCPUShaderContext& ctx, u32 d, u32 n, u32 offsets, u32 range, u32 meanWeights, u32 maxDiff);

// Hue, lightness and saturation of the colour x into d.x, d.y, d.z with
// the loader's D set at hsl (1e-10, 2.000001 in .x .y of hsl; 0, 1/3, 2/3
// in hsl + 1).
void VxHSL(CVxCPUShaderContext& ctx, u32 d, u32 x, u32 hsl);
// d = the key of x in every component: the hue, lightness and saturation
// curves of the table (channels x, y, z) multiplied.
void VxHSLKey(CVxCPUShaderContext& ctx, u32 d, u32 x, u32 hsl, const SVxLookupRow& t);

// SMPTE ST 2084 inverse EOTF on each colour channel of c, without the
// 10,000-nit normalisation (1.0 encodes to 1.0) and mirrored for negative
// values; pq is the loader's P set (m1, c2, c1, c3, m2). Alpha kept.
void VxEncodePQUnscaled(CVxCPUShaderContext& ctx, u32 c, u32 pq);

VX_NAMESPACE_END

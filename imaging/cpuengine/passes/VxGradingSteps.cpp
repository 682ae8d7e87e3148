/*
 * Builds the colour-grading steps that pass kernels share out of shader-primitive calls, working
 * on eight pixels at a time. A step reads and writes registers by number, with four floats per
 * pixel. The curve steps go through VxChannelCurve to VxLookup, which reads one row of a table
 * texture; VxHueCurve then passes the result to VxRemapMinMax, and VxHSLKey builds on VxHSL.
 * Scratch space is registers 16 to 31 and nested steps share it, so a caller must keep values it
 * still needs out of the registers a step and its callees write.
 */
#include "imaging/cpuengine/passes/detail/VxGradingSteps.h"

#include <algorithm>
#include <cstddef>

#include "imaging/cpuengine/passes/detail/VxPassKernelSupport.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// These are register numbers, not values: the constants have to be in those registers before a
// step runs.
constexpr u32 kOne = kVxR1, kZero = kVxR0, kSixth = 102, kHalf = kVxRHalf;

// Fetch of unit 0 at the lanes' pixels moved by offset pair p (raster
// order, two pairs per register from offsets) into d. Uses R30 and R31.
void FetchAt(CVxCPUShaderContext& ctx, u32 d, u32 offsets, u32 p) {
    // Pair p = 7 lies in register offsets + 3 as its second half, so zw has to be moved into xy
    // before it can be added to the coordinate.
    const u32 reg = offsets + p / 2;
    if (p % 2 == 0) {
        ctx.Call(Add, ctx.R(31), ctx.R(kVxCoord), ctx.R(reg));
    } else {
        ctx.Call(SwizzleZWZW, ctx.R(30), ctx.R(reg));
        ctx.Call(Add, ctx.R(31), ctx.R(kVxCoord), ctx.R(30));
    }
    ctx.Call(TexRect, ctx.R(d), ctx.R(31), ctx.Unit(0));
}

// The four lines through the pixel as offset pairs of the loader's sets:
// horizontal, falling diagonal, vertical, rising diagonal.
constexpr u32 kLines3[4][2] = {{3, 4}, {0, 7}, {1, 6}, {2, 5}};
// Raster order skips the centre, so opposite samples add up to 15 here (6 + 9, 7 + 8) and to 7 in
// the smaller set. Only the 16 neighbours lying on the four lines have an index.
constexpr u32 kLines5[4][4] = {{6, 7, 8, 9}, {0, 3, 12, 15}, {1, 4, 11, 14}, {2, 5, 10, 13}};

}  // namespace

// Looks up one scalar per pixel, s[0], s[4] and so on, and writes all four table channels to d. A
// null t.scale selects the exact interpolation done here; otherwise Tex2D samples at s * scale +
// offset. That second path overwrites R31, so s must not point into it.
void VxLookup(CVxCPUShaderContext& ctx, u32 d, const f32* s, const SVxLookupRow& t) {
    if (!t.scale) {
        // The texel primitives place entry i at (i + 0.5) / width and stop
        // short of the last entry; a grid row needs both ends exact.
        const SVxCPUTextureUnit* unit = ctx.Unit(t.unit);
        const u32 width = u32(unit->width[0]), height = u32(unit->height[0]);
        const f32* rowCoord = ctx.C(t.row, 1);
        f32* out = ctx.R(d);
        for (u32 k = 0; k < 8; ++k) {
            const f32 x = s[4 * k];
            // Clamps to [0, 1]; a NaN fails the first comparison and becomes 0, so the conversion
            // to an integer below stays in range.
            const f32 p = (x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f) * f32(width - 1);
            // Capping at width - 2 keeps entry i + 1 inside the row, which needs a width of at
            // least 2. With width 5 and x = 1, p is 4, i is 3 and f is 1, which gives the last
            // entry.
            const u32 i = std::min(u32(p), width - 2);
            const f32 f = p - f32(i);
            const f32 v = rowCoord[4 * k] * f32(height);
            const u32 row = v > 0.0f ? std::min(u32(v), height - 1) : 0u;
            // rowPitch[0] is used as a shift count, so the row pitch in bytes is a power of two.
            const f32* a = reinterpret_cast<const f32*>(unit->data + (std::size_t(row) << unit->rowPitch[0])) + 4 * std::size_t(i);
            for (u32 c = 0; c < 4; ++c) out[4 * k + c] = a[c] + (a[4 + c] - a[c]) * f;
        }
        return;
    }
    ctx.Call(Mov, ctx.R(31), ctx.R(t.row));
    ctx.Call(MulAdd1, ctx.C(31, 0), s, t.scale, t.offset);
    ctx.Call(Tex2D, ctx.R(d), ctx.R(31), ctx.Unit(t.unit));
}

// Splits c into its part within [0, 1], a, and the excess e: 1.3 gives 1 and 0.3, -0.2 gives 0 and
// -0.2. The clamped value waits in R30, so either output may be c itself.
void VxSplit(CVxCPUShaderContext& ctx, u32 e, u32 a, u32 c) {
    ctx.Call(Sat, ctx.R(30), ctx.R(c));
    ctx.Call(Sub, ctx.R(e), ctx.R(c), ctx.R(30));
    ctx.Call(Mov, ctx.R(a), ctx.R(30));
}

// Adds the excess e back to the graded value r, scaled by r, or by 1 - r where the original c was
// negative. With e = 0.3 and r = 0.9 the result is 0.9 + 0.27 = 1.17; where e is 0 it is r.
void VxRejoin(CVxCPUShaderContext& ctx, u32 d, u32 r, u32 e, u32 c) {
    ctx.Call(Sub, ctx.R(30), ctx.R(kOne), ctx.R(r));
    ctx.Call(Cmp, ctx.R(30), ctx.R(c), ctx.R(30), ctx.R(r));
    ctx.Call(MulAdd, ctx.R(d), ctx.R(30), ctx.R(e), ctx.R(r));
}

// Raises each channel to invGamma before the lookup, so the table is indexed in that encoding. A
// negative channel argument gives each colour its own table column, otherwise all three read the
// same one. Only xyz of d is written, which is why callers fill d beforehand.
void VxChannelCurve(CVxCPUShaderContext& ctx, u32 d, u32 a, const SVxLookupRow& t, int channel) {
    for (u32 i = 0; i < 3; ++i) {
        ctx.Call(Pow1, ctx.C(29, 0), ctx.C(a, i), t.invGamma);
        VxLookup(ctx, 28, ctx.C(29, 0), t);
        ctx.Call(Mov1, ctx.C(d, i), ctx.C(28, channel < 0 ? i : static_cast<u32>(channel)));
    }
}

// Stretches c linearly so that its smallest and largest channels land on those of t, leaving the
// middle channel at the same relative position, which preserves the hue. For c = (0.2, 0.4, 0.6)
// and t spanning 0.1 to 0.9 the gain is 2 and the result (0.1, 0.5, 0.9). eps keeps the divisor
// above zero for greys, which become the minimum of t. The w component goes through the same
// formula, so alpha must be restored afterwards.
void VxRemapMinMax(CVxCPUShaderContext& ctx, u32 c, u32 t, const f32* eps) {
    // R27 = (min3 c, max3 c, min3 t, max3 t).
    for (u32 k = 0; k < 2; ++k) {
        const u32 src = k == 0 ? c : t;
        ctx.Call(Min1, ctx.C(27, 2 * k), ctx.C(src, 0), ctx.C(src, 1));
        ctx.Call(Min1, ctx.C(27, 2 * k), ctx.C(27, 2 * k), ctx.C(src, 2));
        ctx.Call(Max1, ctx.C(27, 2 * k + 1), ctx.C(src, 0), ctx.C(src, 1));
        ctx.Call(Max1, ctx.C(27, 2 * k + 1), ctx.C(27, 2 * k + 1), ctx.C(src, 2));
    }
    ctx.Call(Sub1, ctx.C(26, 0), ctx.C(27, 1), ctx.C(27, 0));
    ctx.Call(Max1, ctx.C(26, 0), ctx.C(26, 0), eps);
    ctx.Call(Rcp1, ctx.C(26, 0), ctx.C(26, 0));
    ctx.Call(Sub1, ctx.C(26, 1), ctx.C(27, 3), ctx.C(27, 2));
    ctx.Call(Mul1, ctx.C(26, 0), ctx.C(26, 1), ctx.C(26, 0));
    ctx.Call(SwizzleXXXX, ctx.R(25), ctx.C(26, 0));
    ctx.Call(SwizzleXXXX, ctx.R(24), ctx.C(27, 0));
    ctx.Call(Sub, ctx.R(23), ctx.R(c), ctx.R(24));
    ctx.Call(SwizzleXXXX, ctx.R(24), ctx.C(27, 2));
    ctx.Call(MulAdd, ctx.R(c), ctx.R(23), ctx.R(25), ctx.R(24));
}

// Curves each channel, adds back what lay outside [0, 1], then lets VxRemapMinMax restore the hue
// of the input. A non-null gain scales only the excess above 1; the Cmp keeps negative excess as
// it was.
void VxHueCurve(CVxCPUShaderContext& ctx, u32 c, const SVxLookupRow& t, int channel, const f32* gain, const f32* eps) {
    ctx.Call(Sat, ctx.R(22), ctx.R(c));
    ctx.Call(Sub, ctx.R(22), ctx.R(c), ctx.R(22));
    if (gain) {
        ctx.Call(SwizzleXXXX, ctx.R(21), gain);
        ctx.Call(Mul, ctx.R(21), ctx.R(22), ctx.R(21));
        ctx.Call(Cmp, ctx.R(22), ctx.R(c), ctx.R(22), ctx.R(21));
    }
    ctx.Call(Mov, ctx.R(21), ctx.R(kZero));
    VxChannelCurve(ctx, 21, c, t, channel);
    ctx.Call(Add, ctx.R(21), ctx.R(21), ctx.R(22));
    VxRemapMinMax(ctx, c, 21, eps);
}

// Scales the distance from luma by a table gain looked up at the current saturation. That
// saturation is the largest share of available headroom any channel uses: with luma 0.5, a channel
// at 0.8 uses 0.3 / 0.5 = 0.6.
void VxSaturationBoost(CVxCPUShaderContext& ctx, u32 c, u32 luma, const SVxLookupRow& t, int channel, const f32* eps) {
    ctx.Call(Dot3, ctx.R(22), ctx.R(c), ctx.R(luma));
    ctx.Call(Sub, ctx.R(21), ctx.R(c), ctx.R(22));
    // Headroom: L toward black, 1 - L toward white, at least eps.
    ctx.Call(Sub, ctx.R(20), ctx.R(kOne), ctx.R(22));
    ctx.Call(Cmp, ctx.R(20), ctx.R(21), ctx.R(22), ctx.R(20));
    ctx.Call(SwizzleXXXX, ctx.R(19), eps);
    ctx.Call(Max, ctx.R(20), ctx.R(20), ctx.R(19));
    ctx.Call(Abs, ctx.R(19), ctx.R(21));
    for (u32 i = 0; i < 3; ++i) {
        ctx.Call(Rcp1, ctx.C(20, i), ctx.C(20, i));
        ctx.Call(Mul1, ctx.C(19, i), ctx.C(19, i), ctx.C(20, i));
    }
    ctx.Call(Max1, ctx.C(19, 0), ctx.C(19, 0), ctx.C(19, 1));
    ctx.Call(Max1, ctx.C(19, 0), ctx.C(19, 0), ctx.C(19, 2));
    VxLookup(ctx, 18, ctx.C(19, 0), t);
    ctx.Call(SwizzleXXXX, ctx.R(18), ctx.C(18, static_cast<u32>(channel)));
    ctx.Call(MulAdd, ctx.R(c), ctx.R(21), ctx.R(18), ctx.R(22));
}

// Moves c along the line through its luma: s = 0 gives grey, 1 leaves the colour as it is, and
// larger values push it away from grey.
void VxSaturationLinear(CVxCPUShaderContext& ctx, u32 c, u32 luma, const f32* s) {
    ctx.Call(Dot3, ctx.R(22), ctx.R(c), ctx.R(luma));
    ctx.Call(Sub, ctx.R(21), ctx.R(c), ctx.R(22));
    ctx.Call(SwizzleXXXX, ctx.R(20), s);
    ctx.Call(MulAdd, ctx.R(c), ctx.R(21), ctx.R(20), ctx.R(22));
}

// Uses the table for b in [0, 1) and straight lines elsewhere. Four consecutive registers from
// minGain hold gain and offset for the negative side, then gain and offset for 1 and above;
// exactly 1 takes the upper line.
void VxWheelCurve(CVxCPUShaderContext& ctx, u32 d, u32 b, const SVxLookupRow& t, u32 minGain) {
    ctx.Call(Mov, ctx.R(16), ctx.R(b));
    VxChannelCurve(ctx, 16, b, t);
    ctx.Call(MulAdd, ctx.R(17), ctx.R(b), ctx.R(minGain), ctx.R(minGain + 1));
    ctx.Call(MulAdd, ctx.R(18), ctx.R(b), ctx.R(minGain + 2), ctx.R(minGain + 3));
    ctx.Call(Sub, ctx.R(19), ctx.R(b), ctx.R(kOne));
    ctx.Call(Cmp, ctx.R(16), ctx.R(19), ctx.R(16), ctx.R(18));
    ctx.Call(Cmp, ctx.R(d), ctx.R(b), ctx.R(17), ctx.R(16));
}

void VxWheelSpecular(CVxCPUShaderContext& ctx, u32 r, u32 b, u32 specular, u32 specOffset, u32 point8, u32 five, u32 point1) {
    ctx.Call(Sub, ctx.R(16), ctx.R(b), ctx.R(point8));
    ctx.Call(Mul, ctx.R(16), ctx.R(16), ctx.R(five));
    ctx.Call(Sat, ctx.R(16), ctx.R(16));
    ctx.Call(MulAdd, ctx.R(17), ctx.R(16), ctx.R(point1), ctx.R(point8));
    ctx.Call(Mul, ctx.R(17), ctx.R(17), ctx.R(specOffset));
    ctx.Call(Sub, ctx.R(18), ctx.R(r), ctx.R(17));
    ctx.Call(MulAdd, ctx.R(18), ctx.R(18), ctx.R(specular), ctx.R(17));
    ctx.Call(Lerp, ctx.R(r), ctx.R(16), ctx.R(18), ctx.R(r));
}

// Averages the centre with the neighbours on every line whose values stay close together, so lines
// that cross an edge are left out. Any n other than 5 uses the two-neighbour lines.
void VxDirectionalSmooth(CVxCPUShaderContext& ctx, u32 d, u32 n, u32 offsets, u32 range, u32 meanWeights, u32 maxDiff) {
    const u32 k = n == 5 ? 4 : 2;
    // R16 centre, R17 = (centre range, flat lines, line min, line max), R18 the sum.
    ctx.Call(TexRect, ctx.R(16), ctx.R(kVxCoord), ctx.Unit(0));
    ctx.Call(Dot3To1, ctx.C(17, 0), ctx.R(16), ctx.R(range));
    ctx.Call(Mov1, ctx.C(17, 1), ctx.C(kZero, 0));
    ctx.Call(Mov, ctx.R(18), ctx.R(16));
    for (u32 line = 0; line < 4; ++line) {
        ctx.Call(Mov1, ctx.C(17, 2), ctx.C(17, 0));
        ctx.Call(Mov1, ctx.C(17, 3), ctx.C(17, 0));
        for (u32 j = 0; j < k; ++j) {
            FetchAt(ctx, 20, offsets, n == 5 ? kLines5[line][j] : kLines3[line][j]);
            if (j == 0)
                ctx.Call(Mov, ctx.R(19), ctx.R(20));
            else
                ctx.Call(Add, ctx.R(19), ctx.R(19), ctx.R(20));
            ctx.Call(Dot3To1, ctx.C(21, 0), ctx.R(20), ctx.R(range));
            ctx.Call(Min1, ctx.C(17, 2), ctx.C(17, 2), ctx.C(21, 0));
            ctx.Call(Max1, ctx.C(17, 3), ctx.C(17, 3), ctx.C(21, 0));
        }
        // Spread against m maxDiff.y + (1 - m) maxDiff.x, m the line's mean luma.
        ctx.Call(Sub1, ctx.C(21, 1), ctx.C(17, 3), ctx.C(17, 2));
        ctx.Call(Add, ctx.R(20), ctx.R(19), ctx.R(16));
        // The sum here covers k + 1 samples, so meanWeights must already include the division by 3
        // or 5 for this to be a mean.
        ctx.Call(Dot3To1, ctx.C(21, 2), ctx.R(20), ctx.R(meanWeights));
        ctx.Call(Sat1, ctx.C(21, 2), ctx.C(21, 2));
        ctx.Call(Sub1, ctx.C(21, 3), ctx.C(maxDiff, 1), ctx.C(maxDiff, 0));
        ctx.Call(MulAdd1, ctx.C(21, 3), ctx.C(21, 2), ctx.C(21, 3), ctx.C(maxDiff, 0));
        // Flat only where spread < threshold holds: NaN spreads and thresholds are not flat.
        ctx.Call(Slt1, ctx.C(21, 0), ctx.C(21, 1), ctx.C(21, 3));
        ctx.Call(Add1, ctx.C(17, 1), ctx.C(17, 1), ctx.C(21, 0));
        // Cmp takes its second operand where the first is negative, so a flat flag of 1 has to
        // become -1 to select the extended sum.
        ctx.Call(Neg1, ctx.C(21, 0), ctx.C(21, 0));
        ctx.Call(SwizzleXXXX, ctx.R(22), ctx.C(21, 0));
        ctx.Call(Add, ctx.R(20), ctx.R(18), ctx.R(19));
        ctx.Call(Cmp, ctx.R(18), ctx.R(22), ctx.R(20), ctx.R(18));
    }
    // The centre is counted once: two flat lines of four neighbours make 2 * 4 + 1 = 9 samples,
    // and no flat line leaves the centre divided by 1.
    ctx.Call(Mul1, ctx.C(21, 0), ctx.C(17, 1), ctx.C(k == 4 ? kVxR4 : kVxR2, 0));
    ctx.Call(Add1, ctx.C(21, 0), ctx.C(21, 0), ctx.C(kOne, 0));
    ctx.Call(Rcp1, ctx.C(21, 0), ctx.C(21, 0));
    ctx.Call(SwizzleXXXX, ctx.R(22), ctx.C(21, 0));
    ctx.Call(Mul, ctx.R(d), ctx.R(18), ctx.R(22));
}

void VxHSL(CVxCPUShaderContext& ctx, u32 d, u32 x, u32 hsl) {
    // R17 = (mx, mn, C, mx + mn) of the clamped colour R16; R18 the result.
    ctx.Call(Sat, ctx.R(16), ctx.R(x));
    ctx.Call(Max1, ctx.C(17, 0), ctx.C(16, 0), ctx.C(16, 1));
    ctx.Call(Max1, ctx.C(17, 0), ctx.C(17, 0), ctx.C(16, 2));
    ctx.Call(Min1, ctx.C(17, 1), ctx.C(16, 0), ctx.C(16, 1));
    ctx.Call(Min1, ctx.C(17, 1), ctx.C(17, 1), ctx.C(16, 2));
    ctx.Call(Sub1, ctx.C(17, 2), ctx.C(17, 0), ctx.C(17, 1));
    ctx.Call(Max1, ctx.C(17, 2), ctx.C(17, 2), ctx.C(hsl, 0));
    ctx.Call(Add1, ctx.C(17, 3), ctx.C(17, 0), ctx.C(17, 1));
    ctx.Call(Mul1, ctx.C(18, 1), ctx.C(17, 3), ctx.C(kHalf, 0));
    // S = C / (mx + mn) up to L = 0.5, else C / (2.000001 - (mx + mn)).
    ctx.Call(Sub1, ctx.C(19, 0), ctx.C(hsl, 1), ctx.C(17, 3));
    ctx.Call(Sub1, ctx.C(19, 1), ctx.C(kHalf, 0), ctx.C(18, 1));
    ctx.Call(Cmp1, ctx.C(19, 0), ctx.C(19, 1), ctx.C(19, 0), ctx.C(17, 3));
    ctx.Call(Rcp1, ctx.C(19, 0), ctx.C(19, 0));
    ctx.Call(Mul1, ctx.C(18, 2), ctx.C(17, 2), ctx.C(19, 0));
    // Hue candidates (g - b, b - r, r - g) / 6C + (0, 1/3, 2/3).
    ctx.Call(Rcp1, ctx.C(19, 1), ctx.C(17, 2));
    ctx.Call(Mul1, ctx.C(19, 1), ctx.C(19, 1), ctx.C(kSixth, 0));
    // Swizzle selectors are byte offsets, four per float: 4, 8, 0 picks g, b, r.
    ctx.CallSwizzle(Swizzle, ctx.R(20), ctx.R(16), 4, 8, 0, 12);
    ctx.CallSwizzle(Swizzle, ctx.R(21), ctx.R(16), 8, 0, 4, 12);
    ctx.Call(Sub, ctx.R(20), ctx.R(20), ctx.R(21));
    ctx.Call(SwizzleXXXX, ctx.R(21), ctx.C(19, 1));
    ctx.Call(MulAdd, ctx.R(20), ctx.R(20), ctx.R(21), ctx.R(hsl + 1));
    // Green where the unclamped green reaches mx, else red where red does, else blue.
    ctx.Call(Sub1, ctx.C(19, 2), ctx.C(x, 0), ctx.C(17, 0));
    ctx.Call(Cmp1, ctx.C(19, 2), ctx.C(19, 2), ctx.C(20, 2), ctx.C(20, 0));
    ctx.Call(Sub1, ctx.C(19, 3), ctx.C(x, 1), ctx.C(17, 0));
    ctx.Call(Cmp1, ctx.C(19, 2), ctx.C(19, 3), ctx.C(19, 2), ctx.C(20, 1));
    // Red hues with blue above green come out negative; the fraction wraps -1/12 to 11/12.
    ctx.Call(Fract1, ctx.C(18, 0), ctx.C(19, 2));
    ctx.CallMask(MaskedMov, ctx.R(d), ctx.R(18), kVxWriteXYZ);
}

// Multiplies three table curves, channel 0 at the hue, 1 at the lightness and 2 at the saturation,
// so a zero in any of them removes the pixel from the key. R24 is reused for the third lookup, so
// the first product has to be taken before it.
void VxHSLKey(CVxCPUShaderContext& ctx, u32 d, u32 x, u32 hsl, const SVxLookupRow& t) {
    ctx.Call(Mov, ctx.R(23), ctx.R(kZero));
    VxHSL(ctx, 23, x, hsl);
    VxLookup(ctx, 24, ctx.C(23, 0), t);
    VxLookup(ctx, 25, ctx.C(23, 1), t);
    ctx.Call(Mul1, ctx.C(26, 0), ctx.C(24, 0), ctx.C(25, 1));
    VxLookup(ctx, 24, ctx.C(23, 2), t);
    ctx.Call(Mul1, ctx.C(26, 0), ctx.C(26, 0), ctx.C(24, 2));
    ctx.Call(SwizzleXXXX, ctx.R(d), ctx.C(26, 0));
}

// Applies ((c1 + c2 y) / (1 + c3 y))^m2 with y = |c|^m1, then gives the result the sign of c. The
// five constants sit in the order m1, c2, c1, c3, m2. No scaling is applied to the input, so the
// caller must supply it in the curve's own range.
void VxEncodePQUnscaled(CVxCPUShaderContext& ctx, u32 c, u32 pq) {
    const f32* m1 = ctx.C(pq, 0);
    const f32* c2 = ctx.C(pq + 1, 0);
    const f32* c1 = ctx.C(pq + 2, 0);
    const f32* c3 = ctx.C(pq + 3, 0);
    const f32* m2 = ctx.C(pq + 4, 0);
    for (u32 i = 0; i < 3; ++i) {
        ctx.Call(Abs1, ctx.C(16, i), ctx.C(c, i));
        ctx.Call(Pow1, ctx.C(16, i), ctx.C(16, i), m1);
        ctx.Call(MulAdd1, ctx.C(17, i), ctx.C(16, i), c2, c1);
        ctx.Call(MulAdd1, ctx.C(18, i), ctx.C(16, i), c3, ctx.C(kOne, 0));
        ctx.Call(Rcp1, ctx.C(18, i), ctx.C(18, i));
        ctx.Call(Mul1, ctx.C(17, i), ctx.C(17, i), ctx.C(18, i));
        ctx.Call(Pow1, ctx.C(17, i), ctx.C(17, i), m2);
        ctx.Call(Neg1, ctx.C(18, i), ctx.C(17, i));
        ctx.Call(Cmp1, ctx.C(c, i), ctx.C(c, i), ctx.C(18, i), ctx.C(17, i));
    }
}

VX_NAMESPACE_END

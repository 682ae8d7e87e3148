// The secondary (qualifier) passes: keys from hue, lightness and saturation,
// the key blur and the grades inside and outside the key.
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxGradingSteps.h"
#include "imaging/cpuengine/passes/detail/VxPassKernelSupport.h"

// Grades pixels with kernels that pass values through numbered four-component registers and leave
// their result in kVxOut. Scratch registers are shared by hand: SaturationGain overwrites R30 and
// R31, Invert R30, RangeWeights R1 and KeyBlur R2 to R6, so a caller must keep live values
// elsewhere. SecondaryPass2Kernel puts its key in the output alpha, which is the channel KeyBlur
// reads; SecondaryPass3Kernel blurs it along x and SecondaryPass4Kernel along y, so the two in
// sequence make a separable blur. The three-range kernels compute their weights once from the
// source luma and sum the weighted range results. The table at the end pairs the kernels with
// their keys.
VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// Register numbers, not the values 1 and -1: they have to be read through ctx.R or ctx.C.
constexpr u32 kOne = kVxR1, kMinusOne = kVxRMinus1;

// out = invert (1 - key) + (1 - invert) key, per component.
void Invert(CVxCPUShaderContext& ctx, u32 d, u32 invert, u32 key) {
    // The complement goes to R30 first, so d may be the same register as key. With key 0.3, invert
    // 1 gives 0.7, invert 0 gives 0.3, and invert 0.5 gives 0.5.
    ctx.Call(Sub, ctx.R(30), ctx.R(kOne), ctx.R(key));
    ctx.Call(Lerp, ctx.R(d), ctx.R(invert), ctx.R(30), ctx.R(key));
}

// Builds the key in three stages on R1: optional smoothing, encoding, then the HSL lookup. The
// output is the key itself in place of a colour, so there is no alpha step at the end.
void SecondaryKeyKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kInvert = 64, kMaxDiff = 65, kStrength = 66, kPQ = 42, kInvGamma = 47;
    const SVxLookupRow key{2, 50, ctx.C(kInvGamma, 0), ctx.C(48, 0), ctx.C(49, 0)};
    VxFetchSource(ctx, ctx.R(1));
    if (VxSwitch(ctx, 0)) {
        VxDirectionalSmooth(ctx, 2, 5, 32, 40, 41, kMaxDiff);
        // Strength 1 takes the smoothed pixel, 0 the fetched one. This has to come before the
        // encoding below, which overwrites R1 in place.
        ctx.Call(Lerp, ctx.R(1), ctx.R(kStrength), ctx.R(2), ctx.R(1));
    }
    if (VxSwitch(ctx, 1)) {
        VxEncodePQUnscaled(ctx, 1, kPQ);
    } else {
        for (u32 i = 0; i < 3; ++i) ctx.Call(Pow1, ctx.C(1, i), ctx.C(1, i), ctx.C(kInvGamma, 0));
    }
    VxHSLKey(ctx, 3, 1, 62, key);
    Invert(ctx, kVxOut, kInvert, 3);
}

// R1 carries the running colour through the wheels, temperature and tint, contrast and saturation,
// in that order, while R0 keeps the fetched pixel for its alpha. Switch 1 (hdr) adds scaling by
// kPrePost.x before and kPrePost.y after the wheel and contrast steps, so these work in the scaled
// range; the tint and saturation steps run on unscaled values.
void SecondaryLayerKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kMinGain = 64, kPrePost = 68, kSpecular = 69, kSpecOffset = 70, kTempTint = 71, kContrastMinMax = 72, kSaturation = 73,
                  kLuma = 74, kInvGamma = 32, kEps = 40;
    const SVxLookupRow wheels{3, 39, ctx.C(kInvGamma, 0), ctx.C(38, 0), ctx.C(39, 0)};
    const SVxLookupRow saturation{3, 41, ctx.C(kInvGamma, 0), ctx.C(38, 0), ctx.C(41, 0)};
    const bool hdr = VxSwitch(ctx, 1);
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Mov, ctx.R(1), ctx.R(0));
    if (VxSwitch(ctx, 0)) {
        if (hdr) {
            ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(kPrePost, 0));
            ctx.Call(Mul, ctx.R(1), ctx.R(1), ctx.R(4));
        }
        VxWheelCurve(ctx, 2, 1, wheels, kMinGain);
        if (hdr) {
            // Runs before the post scale because R1, its other input, is still in the pre-scaled
            // range; both have to be on the same scale.
            VxWheelSpecular(ctx, 2, 1, kSpecular, kSpecOffset, 35, 36, 37);
            ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(kPrePost, 1));
            ctx.Call(Mul, ctx.R(2), ctx.R(2), ctx.R(4));
        }
        ctx.Call(Mov, ctx.R(1), ctx.R(2));
    }
    if (VxSwitch(ctx, 2)) ctx.Call(Mul, ctx.R(1), ctx.R(1), ctx.R(kTempTint));
    if (VxSwitch(ctx, 3)) {
        if (hdr) {
            ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(kPrePost, 0));
            ctx.Call(Mul, ctx.R(1), ctx.R(1), ctx.R(4));
        }
        // Gain g(luma^(1/2.4)) inside [0, 1), straight gains outside.
        ctx.Call(Dot3To1, ctx.C(2, 0), ctx.R(1), ctx.R(kLuma));
        ctx.Call(Pow1, ctx.C(2, 0), ctx.C(2, 0), ctx.C(kInvGamma, 0));
        // Reads the same row as the wheel curve, but only the fourth component of the result is
        // used, as one gain for all components.
        VxLookup(ctx, 3, ctx.C(2, 0), wheels);
        ctx.Call(SwizzleXXXX, ctx.R(3), ctx.C(3, 3));
        ctx.Call(Mul, ctx.R(3), ctx.R(3), ctx.R(1));
        ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(kContrastMinMax, 1));
        ctx.Call(Mul, ctx.R(4), ctx.R(4), ctx.R(1));
        // The range test is made on each colour component, not on the luma that chose the gain.
        // Cmp takes its second operand where the first is negative, so a component of 1 or more
        // gets kContrastMinMax.y times itself.
        ctx.Call(Sub, ctx.R(5), ctx.R(1), ctx.R(kOne));
        ctx.Call(Cmp, ctx.R(3), ctx.R(5), ctx.R(3), ctx.R(4));
        ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(kContrastMinMax, 0));
        ctx.Call(Mul, ctx.R(4), ctx.R(4), ctx.R(1));
        // A negative component takes kContrastMinMax.x instead. For R1 = (-0.1, 0.5, 1.2) the
        // three results are -0.1 times .x, 0.5 times the curve gain, and 1.2 times .y.
        ctx.Call(Cmp, ctx.R(1), ctx.R(1), ctx.R(4), ctx.R(3));
        if (hdr) {
            ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(kPrePost, 1));
            ctx.Call(Mul, ctx.R(1), ctx.R(1), ctx.R(4));
        }
    }
    // Switch 4 wins when both are set: the linear saturation runs only if the boost is off.
    if (VxSwitch(ctx, 4))
        VxSaturationBoost(ctx, 1, kLuma, saturation, 0, ctx.C(kEps, 0));
    else if (VxSwitch(ctx, 5))
        VxSaturationLinear(ctx, 1, kLuma, ctx.C(kSaturation, 0));
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(1));
    VxKeepAlpha(ctx, ctx.R(0));
}

// Smooths straight into the output register, so alpha too is whatever VxDirectionalSmooth leaves
// there.
void SecondaryPass1Kernel(CVxCPUShaderContext& ctx) { VxDirectionalSmooth(ctx, kVxOut, 3, 32, 36, 37, 64); }

// The smoothed colour only decides the key. The colour written out is the untouched pixel of unit
// 1, with the x component of the key as its alpha.
void SecondaryPass2Kernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kInvert = 64, kMaxDiff = 65, kStrength = 66;
    // The exponent pointer is null here, where SecondaryKeyKernel passes kInvGamma; this kernel
    // also applies no encoding between the smoothing and the key.
    const SVxLookupRow key{2, 44, nullptr, ctx.C(42, 0), ctx.C(43, 0)};
    VxDirectionalSmooth(ctx, 2, 5, 32, 40, 41, kMaxDiff);
    ctx.Call(TexRect, ctx.R(1), ctx.R(kVxCoord), ctx.Unit(1));
    ctx.Call(Lerp, ctx.R(3), ctx.R(kStrength), ctx.R(2), ctx.R(1));
    VxHSLKey(ctx, 4, 3, 62, key);
    Invert(ctx, 5, kInvert, 4);
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(1));
    ctx.Call(Mov1, ctx.C(kVxOut, 3), ctx.C(5, 0));
}

// Alpha of unit 0 blurred along x (axis 0) or y (axis 1) with weights
// .x .. .w for distances 1 to 4 (taps +j, -j in the loader's F set), times
// invSum.w, into the component key. Leaves the pixel in R2.
void KeyBlur(CVxCPUShaderContext& ctx, f32* key, u32 axis, u32 weights, u32 invSum) {
    constexpr u32 kTaps = 32;
    // The centre tap enters the sum with an implicit weight of 1. A uniform key therefore keeps
    // its value only if invSum.w is 1 / (1 + 2 (w1 + w2 + w3 + w4)); with four weights of 1 that
    // is 1/9.
    ctx.Call(TexRect, ctx.R(2), ctx.R(kVxCoord), ctx.Unit(0));
    ctx.Call(Mov1, ctx.C(3, 0), ctx.C(2, 3));
    for (u32 j = 0; j < 4; ++j) {
        for (u32 s = 0; s < 2; ++s) {
            const u32 tap = 2 * j + s;
            // Starting again from the full coordinate keeps the other axis unshifted and stops
            // offsets from adding up between taps.
            ctx.Call(Mov, ctx.R(4), ctx.R(kVxCoord));
            // The eight offsets are packed three to a register: tap 5 (j = 2, s = 1) is component
            // 2 of register 33.
            ctx.Call(Add1, ctx.C(4, axis), ctx.C(kVxCoord, axis), ctx.C(kTaps + tap / 3, tap % 3));
            ctx.Call(TexRect, ctx.R(5), ctx.R(4), ctx.Unit(0));
            ctx.Call(Mov1, ctx.C(6, s), ctx.C(5, 3));
        }
        ctx.Call(Add1, ctx.C(6, 0), ctx.C(6, 0), ctx.C(6, 1));
        ctx.Call(MulAdd1, ctx.C(3, 0), ctx.C(weights, j), ctx.C(6, 0), ctx.C(3, 0));
    }
    ctx.Call(Mul1, key, ctx.C(3, 0), ctx.C(invSum, 3));
}

void SecondaryPass3Kernel(CVxCPUShaderContext& ctx) {
    // The key goes to R7 because KeyBlur uses R2 to R6, and R2 must still hold the pixel for the
    // next line.
    KeyBlur(ctx, ctx.C(7, 0), 0, 64, 65);
    ctx.Call(Mov, ctx.R(kVxOut), ctx.R(2));
    ctx.Call(Mov1, ctx.C(kVxOut, 3), ctx.C(7, 0));
}

// c = ((c - L) s + L) g with L = dot(c, luminance), per component s and g
// registers; uses R30 and R31.
void SaturationGain(CVxCPUShaderContext& ctx, u32 d, u32 c, u32 luminance, u32 s, u32 g) {
    // With s = 1 the result is c g, with s = 0 it is the grey L g. d is written last, so it may
    // equal c, but c, s and g must not be R30 or R31.
    ctx.Call(Dot3, ctx.R(30), ctx.R(c), ctx.R(luminance));
    ctx.Call(Sub, ctx.R(31), ctx.R(c), ctx.R(30));
    ctx.Call(MulAdd, ctx.R(31), ctx.R(31), ctx.R(s), ctx.R(30));
    ctx.Call(Mul, ctx.R(d), ctx.R(31), ctx.R(g));
}

void SecondaryPass4Kernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kOffset = 64, kGamma = 65, kGain = 66, kWeights = 67, kInvSum = 68, kOutsideA = 69, kOutsideB = 70, kLuminance = 71,
                  kSaturation = 72, kPostSaturation = 73, kSign = 35;
    KeyBlur(ctx, ctx.C(7, 0), 1, kWeights, kInvSum);
    // R2 is the pixel; inside grade into R8, outside into R9.
    SaturationGain(ctx, 8, 2, kLuminance, kSaturation, kGain);
    // The order matters: offset is added after saturation and gain but before the power, and the
    // second saturation uses a luma taken again from the graded colour.
    ctx.Call(Add, ctx.R(8), ctx.R(8), ctx.R(kOffset));
    VxSignedPower(ctx, ctx.R(8), ctx.R(8), kGamma, false, ctx.R(kSign), 10, 11);
    ctx.Call(Dot3, ctx.R(10), ctx.R(8), ctx.R(kLuminance));
    ctx.Call(Sub, ctx.R(11), ctx.R(8), ctx.R(10));
    ctx.Call(MulAdd, ctx.R(8), ctx.R(11), ctx.R(kPostSaturation), ctx.R(10));
    ctx.Call(MulAdd, ctx.R(9), ctx.R(2), ctx.R(kOutsideA), ctx.R(kOutsideB));
    ctx.Call(SwizzleXXXX, ctx.R(10), ctx.C(7, 0));
    // Key 1 gives the inside grade, key 0 the outside one, and values between mix them.
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(10), ctx.R(8), ctx.R(9));
    // Alpha comes from unit 1, since the alpha of unit 0 is what KeyBlur consumed as the key.
    ctx.Call(TexRect, ctx.R(12), ctx.R(kVxCoord), ctx.Unit(1));
    ctx.Call(Mov1, ctx.C(kVxOut, 3), ctx.C(12, 3));
}

void SaturationGainKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    SaturationGain(ctx, kVxOut, 0, 66, 64, 65);
    VxKeepAlpha(ctx, ctx.R(0));
}

// Weights of the low, mid and high range at the luma L (component) into
// R1.x, .y, .z: wLow = sat(1 - L rcpLowMid), wHigh = sat(L - midHigh)
// rcpOneMinusMidHigh, wMid = sat(1 - wLow - wHigh).
void RangeWeights(CVxCPUShaderContext& ctx, const f32* L, u32 rcpLowMid, u32 midHigh, u32 rcpOneMinusMidHigh) {
    // With rcpLowMid 4, midHigh 0.75 and rcpOneMinusMidHigh 4, luma 0.125 gives weights (0.5, 0.5,
    // 0), 0.5 gives (0, 1, 0) and 0.875 gives (0, 0.5, 0.5).
    ctx.Call(Mul1, ctx.C(1, 0), L, ctx.C(rcpLowMid, 0));
    ctx.Call(Sub1, ctx.C(1, 0), ctx.C(kOne, 0), ctx.C(1, 0));
    ctx.Call(Sat1, ctx.C(1, 0), ctx.C(1, 0));
    ctx.Call(Sub1, ctx.C(1, 2), L, ctx.C(midHigh, 0));
    ctx.Call(Sat1, ctx.C(1, 2), ctx.C(1, 2));
    ctx.Call(Mul1, ctx.C(1, 2), ctx.C(1, 2), ctx.C(rcpOneMinusMidHigh, 0));
    // The middle weight is what the other two leave over, so it has to be computed last; the clamp
    // stops it going negative where they overlap.
    ctx.Call(Sub1, ctx.C(1, 1), ctx.C(kOne, 0), ctx.C(1, 0));
    ctx.Call(Sub1, ctx.C(1, 1), ctx.C(1, 1), ctx.C(1, 2));
    ctx.Call(Sat1, ctx.C(1, 1), ctx.C(1, 1));
}

void ThreeRangeSaturationGainKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kSatLow = 64, kGainLow = 67, kLuminance = 70;
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Dot3To1, ctx.C(2, 0), ctx.R(0), ctx.R(kLuminance));
    RangeWeights(ctx, ctx.C(2, 0), 71, 72, 73);
    for (u32 r = 0; r < 3; ++r) {
        // Every range grades the original pixel in R0, not the previous range's result, so the
        // ranges blend and do not stack.
        SaturationGain(ctx, 3, 0, kLuminance, kSatLow + r, kGainLow + r);
        ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(1, r));
        // The first range assigns and the later ones add, so the output register needs no
        // clearing.
        if (r == 0)
            ctx.Call(Mul, ctx.R(kVxOut), ctx.R(3), ctx.R(4));
        else
            ctx.Call(MulAdd, ctx.R(kVxOut), ctx.R(3), ctx.R(4), ctx.R(kVxOut));
    }
    VxKeepAlpha(ctx, ctx.R(0));
}

// Keys on a 3x3 weighted average of the pixel and its neighbours, which steadies the key against
// single-pixel noise, but grades the unblurred pixel in R0.
void HSLRangeQualifierKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kSaturation = 64, kGain = 65, kLuminance = 66, kMiddle = 67, kTolerance = 68, kOneOverTolerance = 69, kCenter = 70,
                  kSide = 71, kCorner = 72, kInvSum = 73;
    VxFetchSource(ctx, ctx.R(0));
    // Direct neighbours into R8, diagonal ones into R9.
    static constexpr i32 kOffsets[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    // Indices 0 and 4 start the two sums by fetching straight into them; reordering kOffsets would
    // break both this and the split between sides and corners.
    for (u32 i = 0; i < 8; ++i) {
        ctx.Call(Mov, ctx.R(4), ctx.R(kVxCoord));
        for (u32 a = 0; a < 2; ++a)
            if (kOffsets[i][a] != 0) ctx.Call(Add1, ctx.C(4, a), ctx.C(kVxCoord, a), ctx.C(kOffsets[i][a] < 0 ? kMinusOne : kOne, 0));
        const u32 sum = i < 4 ? 8 : 9;
        if (i == 0 || i == 4)
            ctx.Call(TexRect, ctx.R(sum), ctx.R(4), ctx.Unit(0));
        else {
            ctx.Call(TexRect, ctx.R(5), ctx.R(4), ctx.Unit(0));
            ctx.Call(Add, ctx.R(sum), ctx.R(sum), ctx.R(5));
        }
    }
    // With centre 4, side 2 and corner 1 the weights add up to 4 + 8 + 4 = 16, so kInvSum would be
    // 1/16 to keep the brightness.
    ctx.Call(Mul, ctx.R(10), ctx.R(kCenter), ctx.R(0));
    ctx.Call(MulAdd, ctx.R(10), ctx.R(kSide), ctx.R(8), ctx.R(10));
    ctx.Call(MulAdd, ctx.R(10), ctx.R(kCorner), ctx.R(9), ctx.R(10));
    ctx.Call(Mul, ctx.R(10), ctx.R(10), ctx.R(kInvSum));
    // Distances to the middle, the hue's folded around the circle.
    ctx.Call(Mov, ctx.R(11), ctx.R(kVxR0));
    VxHSL(ctx, 11, 10, 62);
    ctx.Call(Sub, ctx.R(12), ctx.R(11), ctx.R(kMiddle));
    ctx.Call(Abs, ctx.R(12), ctx.R(12));
    // Hue is circular with period 1: hue 0.95 against a middle of 0.05 differs by 0.9, and the
    // smaller of 0.9 and |0.9 - 1| is 0.1.
    ctx.Call(Sub1, ctx.C(13, 0), ctx.C(12, 0), ctx.C(kOne, 0));
    ctx.Call(Abs1, ctx.C(13, 0), ctx.C(13, 0));
    ctx.Call(Min1, ctx.C(12, 0), ctx.C(12, 0), ctx.C(13, 0));
    // Falls linearly from 1 at the middle to 0 at the tolerance. With tolerance 0.2 and reciprocal
    // 5, a distance of 0.05 gives 0.75.
    ctx.Call(Sub, ctx.R(13), ctx.R(kTolerance), ctx.R(12));
    ctx.Call(Mul, ctx.R(13), ctx.R(13), ctx.R(kOneOverTolerance));
    ctx.Call(Sat, ctx.R(13), ctx.R(13));
    // The product makes the three tests an AND: one component outside its tolerance gives a key of
    // 0 and leaves the pixel unchanged.
    ctx.Call(Mul1, ctx.C(14, 0), ctx.C(13, 0), ctx.C(13, 1));
    ctx.Call(Mul1, ctx.C(14, 0), ctx.C(14, 0), ctx.C(13, 2));
    SaturationGain(ctx, 15, 0, kLuminance, kSaturation, kGain);
    ctx.Call(SwizzleXXXX, ctx.R(14), ctx.C(14, 0));
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(14), ctx.R(15), ctx.R(0));
    VxKeepAlpha(ctx, ctx.R(0));
}

// Applies contrast per range and blends, converts that blend to HSL once, then shifts it per range
// and blends again. Both blends use the weights in R1 from the source luma, so R1 must survive to
// the end.
void ThreeRangeContrastHLSShiftKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kContrastLow = 64, kOffsetLow = 67, kShiftH = 70, kShiftL = 71, kShiftS = 72, kLuma601 = 32, kHueCentres = 33,
                  kHueSlopes = 34, kHueBias = 35;
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Dot3To1, ctx.C(2, 0), ctx.R(0), ctx.R(kLuma601));
    RangeWeights(ctx, ctx.C(2, 0), 73, 74, 75);
    // Contrast pivots on 0.5 and nothing adds the pivot back later, so the offset must include it:
    // contrast 1 with offset 0.5 leaves the colour as it was.
    ctx.Call(Sub, ctx.R(3), ctx.R(0), ctx.R(kVxRHalf));
    for (u32 r = 0; r < 3; ++r) {
        ctx.Call(MulAdd, ctx.R(4), ctx.R(3), ctx.R(kContrastLow + r), ctx.R(kOffsetLow + r));
        ctx.Call(SwizzleXXXX, ctx.R(5), ctx.C(1, r));
        if (r == 0)
            ctx.Call(Mul, ctx.R(6), ctx.R(4), ctx.R(5));
        else
            ctx.Call(MulAdd, ctx.R(6), ctx.R(4), ctx.R(5), ctx.R(6));
    }
    ctx.Call(Mov, ctx.R(7), ctx.R(kVxR0));
    VxHSL(ctx, 7, 6, 62);
    for (u32 r = 0; r < 3; ++r) {
        // R8 = (H, L, S) of the range, shifted.
        ctx.Call(Add1, ctx.C(8, 0), ctx.C(7, 0), ctx.C(kShiftH, r));
        // Hue wraps, so 0.9 shifted by 0.2 becomes 0.1; lightness and saturation have no such
        // period and are clamped instead.
        ctx.Call(Fract1, ctx.C(8, 0), ctx.C(8, 0));
        ctx.Call(Add1, ctx.C(8, 1), ctx.C(7, 1), ctx.C(kShiftL, r));
        ctx.Call(Sat1, ctx.C(8, 1), ctx.C(8, 1));
        ctx.Call(Add1, ctx.C(8, 2), ctx.C(7, 2), ctx.C(kShiftS, r));
        ctx.Call(Sat1, ctx.C(8, 2), ctx.C(8, 2));
        // q = L (1 + S) below L = 0.5, else L + S - L S; p = 2 L - q.
        ctx.Call(MulAdd1, ctx.C(9, 0), ctx.C(8, 1), ctx.C(8, 2), ctx.C(8, 1));
        ctx.Call(Add1, ctx.C(9, 1), ctx.C(8, 1), ctx.C(8, 2));
        ctx.Call(Mul1, ctx.C(9, 2), ctx.C(8, 1), ctx.C(8, 2));
        ctx.Call(Sub1, ctx.C(9, 1), ctx.C(9, 1), ctx.C(9, 2));
        ctx.Call(Sub1, ctx.C(9, 2), ctx.C(8, 1), ctx.C(kVxRHalf, 0));
        // Both forms of q are ready and the sign of L - 0.5 picks one; they agree at L = 0.5. For
        // L = 0.6 and S = 0.5, q is 0.8 and p is 0.4.
        ctx.Call(Cmp1, ctx.C(9, 0), ctx.C(9, 2), ctx.C(9, 0), ctx.C(9, 1));
        ctx.Call(Mul1, ctx.C(9, 1), ctx.C(8, 1), ctx.C(kVxR2, 0));
        ctx.Call(Sub1, ctx.C(9, 1), ctx.C(9, 1), ctx.C(9, 0));
        // t = sat(|H - (0.5, 1/3, 2/3)| (6, -6, -6) + (-1, 2, 2)); rgb = t q + (1 - t) p.
        ctx.Call(SwizzleXXXX, ctx.R(10), ctx.C(8, 0));
        ctx.Call(Sub, ctx.R(10), ctx.R(10), ctx.R(kHueCentres));
        ctx.Call(Abs, ctx.R(10), ctx.R(10));
        // Hue 0 gives (2, 0, -2), clamped to (1, 0, 0), so red takes q and the others p. Hue 1/6
        // gives (1, 1, -1), which is yellow.
        ctx.Call(MulAdd, ctx.R(10), ctx.R(10), ctx.R(kHueSlopes), ctx.R(kHueBias));
        ctx.Call(Sat, ctx.R(10), ctx.R(10));
        ctx.Call(SwizzleXXXX, ctx.R(11), ctx.C(9, 0));
        ctx.Call(SwizzleXXXX, ctx.R(12), ctx.C(9, 1));
        ctx.Call(Lerp, ctx.R(10), ctx.R(10), ctx.R(11), ctx.R(12));
        // R5 has to be loaded again, as the contrast loop left the weight of the high range in it.
        ctx.Call(SwizzleXXXX, ctx.R(5), ctx.C(1, r));
        if (r == 0)
            ctx.Call(Mul, ctx.R(kVxOut), ctx.R(10), ctx.R(5));
        else
            ctx.Call(MulAdd, ctx.R(kVxOut), ctx.R(10), ctx.R(5), ctx.R(kVxOut));
    }
    VxKeepAlpha(ctx, ctx.R(0));
}

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("KvColor.SecondaryKey"), SecondaryKeyKernel},
    {VxPassKey("KvColor.SecondaryLayer"), SecondaryLayerKernel},
    {VxPassKey("SecondaryPass1"), SecondaryPass1Kernel},
    {VxPassKey("SecondaryPass2"), SecondaryPass2Kernel},
    {VxPassKey("SecondaryPass3"), SecondaryPass3Kernel},
    {VxPassKey("SecondaryPass4"), SecondaryPass4Kernel},
    {0x89DFFDDBu, SaturationGainKernel},
    {0xC49E118Fu, ThreeRangeSaturationGainKernel},
    {0x821974D8u, HSLRangeQualifierKernel},
    {0x5C14DDF6u, ThreeRangeContrastHLSShiftKernel},
};

}  // namespace

// The span refers to the static table without copying it, so it stays valid while the program
// runs.
std::span<const SVxShaderKernelEntry> VxPassKernelsSecondary() { return kKernels; }

VX_NAMESPACE_END

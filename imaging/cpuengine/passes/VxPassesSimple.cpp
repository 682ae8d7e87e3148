// Per-pixel correction passes whose result depends only on the pixel's
// source value, the pass's uniforms and the pixel position.
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxPassKernelSupport.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// c * gain, alpha included. R64 = gain.
void KernelGain(CVxCPUShaderContext& ctx) {
    // R124 holds the pixel position and R120 receives the result. The product covers all four
    // components, so alpha is scaled by R64.w.
    ctx.Call(TexRect, ctx.R(120), ctx.R(124), ctx.Unit(0));
    ctx.Call(Mul, ctx.R(120), ctx.R(120), ctx.R(64));
}

// The pattern shown for a texture that failed to load: red, and in every
// other 32-pixel cell a ramp repeating every 64 pixels. R32 = 1/32, R33 = 1/64.
void KernelBadTexture(CVxCPUShaderContext& ctx) {
    f32* cell = ctx.R(0);
    f32* ramp = ctx.R(1);
    // Floor gives the cell index, and halving it and taking the fraction leaves 0 for even and 0.5
    // for odd, which the doubling turns into 0 or 1. Position (40, 8) lies in cell (1, 0), so its
    // parities are 1 and 0.
    ctx.Call(Mul, cell, ctx.R(124), ctx.R(32));
    ctx.Call(Floor, cell, cell);
    ctx.Call(Mul, cell, cell, ctx.R(108));  // 0.5
    ctx.Call(Fract, cell, cell);
    ctx.Call(Mul, cell, cell, ctx.R(98));  // 2: cell parity kx, ky
    // The absolute difference of the parities is 1 only where they differ, which makes the
    // checkerboard.
    ctx.Call(Sub1, ctx.C(2, 0), ctx.C(0, 0), ctx.C(0, 1));
    ctx.Call(Abs1, ctx.C(2, 0), ctx.C(2, 0));
    ctx.Call(Mul, ramp, ctx.R(124), ctx.R(33));
    ctx.Call(Fract, ramp, ramp);
    // The ramp is the sum of both fractions, so it runs from 0 to just under 2. At (40, 8) it is
    // 0.625 + 0.125 = 0.75, and the parity mask of 1 lets it through. At (40, 40) the mask is 0.
    ctx.Call(Add1, ctx.C(2, 1), ctx.C(1, 0), ctx.C(1, 1));
    ctx.Call(Mul1, ctx.C(2, 2), ctx.C(2, 0), ctx.C(2, 1));
    ctx.Call(Mov, ctx.R(120), ctx.R(127));
    // Green and blue are overwritten after the whole-register move, which would otherwise wipe
    // them out. Red and alpha stay as R127 gave them.
    ctx.Call(Mov1, ctx.C(120, 1), ctx.C(2, 2));
    ctx.Call(Mov1, ctx.C(120, 2), ctx.C(2, 2));
}

void OffsetKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    // Alpha is not restored here, so R64.w shifts it like any colour channel.
    ctx.Call(Add, ctx.R(kVxOut), ctx.R(0), ctx.R(64));
}

void GainOffsetKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(MulAdd, ctx.R(kVxOut), ctx.R(0), ctx.R(64), ctx.R(65));
    // The multiply-add also changed alpha, so the source alpha is put back last. R0 must therefore
    // still hold the untouched source.
    VxKeepAlpha(ctx, ctx.R(0));
}

void ContrastKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    // Here the factor is in R65 and the addend in R64, the reverse of GainOffsetKernel, so the two
    // uniform layouts can't be swapped. Alpha follows the w components.
    ctx.Call(MulAdd, ctx.R(kVxOut), ctx.R(0), ctx.R(65), ctx.R(64));
}

void GammaKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    VxSignedPower(ctx, ctx.R(kVxOut), ctx.R(0), 64, false, ctx.R(32), 1, 2);
}

// ((c - black) * inScale)^exponent * outScale + refBlack, sign kept.
void ColorMatchKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Sub, ctx.R(3), ctx.R(0), ctx.R(64));
    // With black 0.1, inScale 1.25, exponent 2, outScale 0.8 and refBlack 0.05, a source of 0.5
    // gives 0.5 here, 0.25 after the power and 0.25 at the end. A source of -0.1 gives -0.25, then
    // -0.0625, then 0.
    ctx.Call(Mul, ctx.R(3), ctx.R(3), ctx.R(65));
    VxSignedPower(ctx, ctx.R(3), ctx.R(3), 68, false, ctx.R(32), 1, 2);
    // Source alpha replaces whatever the subtraction, scale and power left in w. It still passes
    // through the last line, so the w components of R67 and R66 decide the final alpha.
    ctx.Call(Mov1, ctx.C(3, 3), ctx.C(0, 3));
    ctx.Call(MulAdd, ctx.R(kVxOut), ctx.R(3), ctx.R(67), ctx.R(66));
}

// (c^exponent - black) * scale + refBlack, sign kept.
void ColorMatch2Kernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    // The power comes before the black subtraction, so black is measured on the powered value. The
    // exponent is in R67, where ColorMatchKernel keeps its output scale.
    VxSignedPower(ctx, ctx.R(3), ctx.R(0), 67, false, ctx.R(32), 1, 2);
    ctx.Call(Sub, ctx.R(3), ctx.R(3), ctx.R(64));
    ctx.Call(MulAdd, ctx.R(kVxOut), ctx.R(3), ctx.R(65), ctx.R(66));
}

void ColorSpaceMatrixKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    // Rows R64 to R66 each produce one output channel. The source stays in R0 rather than the
    // output register, so later rows don't read a channel that is already converted.
    for (u32 k = 0; k < 3; ++k) ctx.Call(DotHTo1, ctx.C(kVxOut, k), ctx.R(0), ctx.R(64 + k));
    VxKeepAlpha(ctx, ctx.R(0));
}

void HDRLayerKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Mul, ctx.R(kVxOut), ctx.R(0), ctx.R(65));
    // Runs after the multiply, which writes all four components. Alpha comes from R64.x alone,
    // whatever the source alpha was.
    ctx.Call(Mov1, ctx.C(kVxOut, 3), ctx.C(64, 0));
}

// ((c L - L^2) saturation + L^2) gain with L the luma.
void BleachBypassKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    // Dot3 spreads the luma over the register, so the products below work per channel. The weights
    // are in R66.
    ctx.Call(Dot3, ctx.R(1), ctx.R(0), ctx.R(66));
    ctx.Call(Mul, ctx.R(2), ctx.R(1), ctx.R(1));
    ctx.Call(Mul, ctx.R(3), ctx.R(0), ctx.R(1));
    ctx.Call(Sub, ctx.R(3), ctx.R(3), ctx.R(2));
    // Saturation 0 gives the grey L^2 and 1 gives c L. With c = 0.8, L = 0.5 and saturation 0.5
    // the result is 0.15 * 0.5 + 0.25 = 0.325 before the gain.
    ctx.Call(MulAdd, ctx.R(3), ctx.R(3), ctx.R(64), ctx.R(2));
    ctx.Call(Mul, ctx.R(kVxOut), ctx.R(3), ctx.R(65));
    VxKeepAlpha(ctx, ctx.R(0));
}

// The ASC CDL: slope, offset, sign-kept power, saturation about the Rec. 709 luma.
void ASCCombinedKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kSlope = 64, kOffset = 65, kPower = 66, kSaturation = 67, kSign = 32, kLuma = 33;
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(MulAdd, ctx.R(3), ctx.R(0), ctx.R(kSlope), ctx.R(kOffset));
    VxSignedPower(ctx, ctx.R(3), ctx.R(3), kPower, false, ctx.R(kSign), 1, 2);
    // Luma is taken from the graded value, not the source, so saturation pivots about the result
    // of the power step.
    ctx.Call(Dot3, ctx.R(4), ctx.R(3), ctx.R(kLuma));
    ctx.Call(Sub, ctx.R(3), ctx.R(3), ctx.R(4));
    // Must follow the subtraction, which writes w as well.
    ctx.Call(Mov1, ctx.C(3, 3), ctx.C(0, 3));
    // Dot3 also put the luma in w. Clearing it keeps the final multiply-add from adding luma to
    // alpha.
    ctx.Call(Mov1, ctx.C(4, 3), ctx.C(kVxR0, 0));
    // (p - L) s + L in colour, c.a s.w in alpha.
    ctx.Call(MulAdd, ctx.R(kVxOut), ctx.R(3), ctx.R(kSaturation), ctx.R(4));
}

void GreyOffsetKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    // Only the red channel is read. The shifted and scaled value is then copied to every colour
    // channel.
    ctx.Call(Sub1, ctx.C(1, 0), ctx.C(0, 0), ctx.C(32, 0));
    ctx.Call(Mul1, ctx.C(1, 0), ctx.C(1, 0), ctx.C(33, 0));
    ctx.Call(SwizzleXXXX, ctx.R(kVxOut), ctx.C(1, 0));
    VxKeepAlpha(ctx, ctx.R(0));
}

void WeightedAlphaKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(kVxOut));
    // The source was fetched straight into the output, so colour passes through unchanged and only
    // alpha is replaced. Weights (0.25, 0.5, 0.25, 0) on (0.4, 0.8, 0.4) give 0.6, and Sat1 holds
    // larger sums at 1.
    ctx.Call(Dot4To1, ctx.C(1, 0), ctx.R(kVxOut), ctx.R(64));
    ctx.Call(Sat1, ctx.C(kVxOut, 3), ctx.C(1, 0));
}

// The mask of a floating window whose edges slant from top to bottom.
void FloatingWindowKernel(CVxCPUShaderContext& ctx) {
    constexpr u32 kWindowYW = 64, kWindowXZ = 65, kRcpHeightAA = 66;
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(Mul1, ctx.C(1, 0), ctx.C(kVxCoord, 1), ctx.C(kRcpHeightAA, 0));
    ctx.Call(SwizzleXXXX, ctx.R(1), ctx.C(1, 0));
    // Edge positions at this row: the XZ set where the height fraction is 0, the YW set where it
    // is 1, and a straight line between. An edge of 10 in XZ and 30 in YW lies at 20 halfway.
    ctx.Call(Lerp, ctx.R(2), ctx.R(1), ctx.R(kWindowYW), ctx.R(kWindowXZ));  // E
    ctx.Call(SwizzleXXXX, ctx.R(3), ctx.C(kVxCoord, 0));
    ctx.Call(Sub, ctx.R(3), ctx.R(3), ctx.R(2));
    ctx.Call(Mul, ctx.R(3), ctx.R(3), ctx.R(kRcpHeightAA));
    ctx.Call(Sat, ctx.R(3), ctx.R(3));
    // The ramp past edge y minus the ramp past edge z gives 1 between the edges and 0 outside.
    // With edges at 20 and 200 and a scale of 1, x = 20.5 gives 0.5 - 0 and x = 200.5 gives 1 -
    // 0.5. Crossed edges go negative and clamp to 0.
    ctx.Call(Sub1, ctx.C(4, 0), ctx.C(3, 1), ctx.C(3, 2));
    ctx.Call(Sat1, ctx.C(4, 0), ctx.C(4, 0));
    ctx.Call(SwizzleXXXX, ctx.R(4), ctx.C(4, 0));
    ctx.Call(Mul, ctx.R(kVxOut), ctx.R(0), ctx.R(4));
    VxKeepAlpha(ctx, ctx.R(0));
}

// Order is free, since the registry sorts by key. If a key occurs twice, the earlier entry wins.
const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("Gain"), KernelGain},
    {VxPassKey("QUORAN.BadTexture"), KernelBadTexture},
    {VxPassKey("offset"), OffsetKernel},
    {VxPassKey("QUORAN.GainOffset"), GainOffsetKernel},
    {VxPassKey("Contrast"), ContrastKernel},
    {VxPassKey("Gamma"), GammaKernel},
    {VxPassKey("ColorMatch"), ColorMatchKernel},
    {VxPassKey("ColorMatch2"), ColorMatch2Kernel},
    {VxPassKey("ColorSpace"), ColorSpaceMatrixKernel},
    {VxPassKey("HDRLayer"), HDRLayerKernel},
    {VxPassKey("BleachBypass"), BleachBypassKernel},
    {VxPassKey("ASC-Combined"), ASCCombinedKernel},
    {0x0E8D0B34u, GreyOffsetKernel},
    {0xDCCB1720u, WeightedAlphaKernel},
    {VxPassKey("FloatingWindow"), FloatingWindowKernel},
};

}  // namespace

// The span points at a static array, so it stays valid for the whole run.
std::span<const SVxShaderKernelEntry> VxPassKernelsSimple() { return kKernels; }

VX_NAMESPACE_END

// Neighbourhood passes: the 3x3 and 9-tap separable convolutions, the
// colour-range-limited vertical blur and the two-pass removal of isolated
// artifact pixels.
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxHLSBlocks.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

void ConvolveKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    VxSmooth3x3(ctx, kVxOut, 0, 0, {32, 64, 65, 66, 67}, 1);
}

// d = (c + w1 (n(1) + n(-1)) + ... + w4 (n(4) + n(-4))) invSum along one
// axis of unit u, c in centre; taps (1, -1, 2, 0), (-2, 3, -3, 0),
// (4, -4, 0, 0) from the register taps on.
void Taps9(CVxCPUShaderContext& ctx, u32 d, u32 centre, u32 unit, bool vertical, u32 taps, u32 weights, u32 invSum) {
    const f32* offset[4][2] = {{ctx.C(taps, 0), ctx.C(taps, 1)},
                               {ctx.C(taps, 2), ctx.C(taps + 1, 0)},
                               {ctx.C(taps + 1, 1), ctx.C(taps + 1, 2)},
                               {ctx.C(taps + 2, 0), ctx.C(taps + 2, 1)}};
    ctx.Call(Mov, ctx.R(d), ctx.R(centre));
    for (u32 k = 0; k < 4; ++k) {
        for (u32 s = 0; s < 2; ++s) {
            const f32* o = offset[k][s];
            VxFetchAt(ctx, ctx.R(2 + s), unit, vertical ? nullptr : o, vertical ? o : nullptr, 4);
        }
        ctx.Call(Add, ctx.R(2), ctx.R(2), ctx.R(3));
        ctx.Call(MulAdd, ctx.R(d), ctx.R(2), ctx.R(weights + k), ctx.R(d));
    }
    ctx.Call(Mul, ctx.R(d), ctx.R(d), ctx.R(invSum));
}

void ConvolveHKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    Taps9(ctx, kVxOut, 0, 0, false, 32, 64, 68);
}

void ConvolveVKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    Taps9(ctx, kVxOut, 0, 0, true, 32, 64, 68);
}

// The vertical blur of unit 0 where unit 1 keys into the HLS range, unit 1
// elsewhere.
void GaussianBlurRangeKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    ctx.Call(TexRect, ctx.R(1), ctx.R(kVxCoord), ctx.Unit(1));
    VxHLSKey(ctx, 5, 1, 1, {69, 70, 71, {32, 72, 73, 74, 75}}, 6);
    ctx.Call(SwizzleXXXX, ctx.R(5), ctx.C(5, 0));
    Taps9(ctx, 6, 0, 0, true, 35, 64, 68);
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(5), ctx.R(6), ctx.R(1));
}

// score = 1 - c.g + S in all four channels (black scores +inf).
void ArtifactRemoverPass1Kernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    VxHLSOf(ctx, 1, 0, 2, false, {ctx.C(32, 0), ctx.C(33, 0)});
    ctx.Call(Sub1, ctx.C(1, 0), ctx.C(kVxR1, 0), ctx.C(0, 1));
    ctx.Call(Add1, ctx.C(1, 0), ctx.C(1, 0), ctx.C(1, 2));
    ctx.Call(SwizzleXXXX, ctx.R(kVxOut), ctx.C(1, 0));
}

// A pixel whose score stands 0.08 above all four neighbours' becomes 1/6 of
// itself and 5/6 of their mean; the neighbour scores come from the x, y, z
// and w channels of the left, upper, lower and right texels.
void ArtifactRemoverPass2Kernel(CVxCPUShaderContext& ctx) {
    const f32* m1 = ctx.C(32, 0);
    const f32* zero = ctx.C(32, 1);
    const f32* p1 = ctx.C(33, 1);
    const f32* offset[4][2] = {{m1, zero}, {zero, m1}, {zero, p1}, {p1, zero}};
    VxFetchSource(ctx, ctx.R(0));
    for (u32 i = 0; i < 4; ++i) {
        VxFetchAt(ctx, ctx.R(2), 0, offset[i][0], offset[i][1], 3);
        ctx.Call(Mov1, ctx.C(1, i), ctx.C(2, i));
    }
    // Neighbours within 0.08: s0 - score < 0.08 (NaN does not count).
    ctx.Call(Sub, ctx.R(1), ctx.R(0), ctx.R(1));
    ctx.Call(Slt, ctx.R(1), ctx.R(1), ctx.R(34));
    ctx.Call(Dot4To1, ctx.C(2, 0), ctx.R(1), ctx.R(kVxR1));
    ctx.Call(Sat1, ctx.C(2, 0), ctx.C(2, 0));
    ctx.Call(Add1, ctx.C(2, 0), ctx.C(2, 0), ctx.C(35, 0));
    ctx.Call(Sat1, ctx.C(2, 0), ctx.C(2, 0));
    ctx.Call(SwizzleXXXX, ctx.R(2), ctx.C(2, 0));
    // The mean of the image's four neighbours on unit 1.
    ctx.Call(TexRect, ctx.R(4), ctx.R(kVxCoord), ctx.Unit(1));
    VxFetchAt(ctx, ctx.R(5), 1, offset[0][0], offset[0][1], 3);
    for (u32 i = 1; i < 4; ++i) {
        VxFetchAt(ctx, ctx.R(6), 1, offset[i][0], offset[i][1], 3);
        ctx.Call(Add, ctx.R(5), ctx.R(5), ctx.R(6));
    }
    ctx.Call(Mul, ctx.R(5), ctx.R(5), ctx.R(kVxRQuarter));
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(2), ctx.R(4), ctx.R(5));
    VxKeepAlpha(ctx, ctx.R(4));
}

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("Convolve"), ConvolveKernel},
    {VxPassKey("ConvolveH"), ConvolveHKernel},
    {VxPassKey("ConvolveV"), ConvolveVKernel},
    {VxPassKey("GaussianBlur(Range)"), GaussianBlurRangeKernel},
    {VxPassKey("ArtifactRemoverPass1"), ArtifactRemoverPass1Kernel},
    {VxPassKey("ArtifactRemoverPass2"), ArtifactRemoverPass2Kernel},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsConvolve() { return kKernels; }

VX_NAMESPACE_END

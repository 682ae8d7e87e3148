// Corrections weighted by shadows, midtones and highlights, corrections
// inside a qualified hue/lightness/saturation range, and the plain HLS shift.
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxHLSBlocks.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// out = sum over the ranges of w_r a_r, with a_r in R2 from make(r) and the
// weights of the source (R0) in R1; alpha kept.
template <class Make>
void BlendThreeRanges(CVxCPUShaderContext& ctx, u32 firstWeightReg, Make make) {
    VxFetchSource(ctx, ctx.R(0));
    VxRangeWeights(ctx, 1, 0, {32, firstWeightReg, firstWeightReg + 1, firstWeightReg + 2}, 3);
    for (u32 r = 0; r < 3; ++r) {
        make(r);
        ctx.Call(SwizzleXXXX, ctx.R(3), ctx.C(1, r));
        if (r == 0)
            ctx.Call(Mul, ctx.R(kVxOut), ctx.R(2), ctx.R(3));
        else
            ctx.Call(MulAdd, ctx.R(kVxOut), ctx.R(2), ctx.R(3), ctx.R(kVxOut));
    }
    VxKeepAlpha(ctx, ctx.R(0));
}

void ThreeRangeContrastKernel(CVxCPUShaderContext& ctx) {
    BlendThreeRanges(ctx, 70, [&](u32 r) { ctx.Call(MulAdd, ctx.R(2), ctx.R(0), ctx.R(67 + r), ctx.R(64 + r)); });
}

void ThreeRangeGainKernel(CVxCPUShaderContext& ctx) {
    BlendThreeRanges(ctx, 67, [&](u32 r) { ctx.Call(Mul, ctx.R(2), ctx.R(0), ctx.R(64 + r)); });
}

void ThreeRangeOffsetKernel(CVxCPUShaderContext& ctx) {
    BlendThreeRanges(ctx, 67, [&](u32 r) { ctx.Call(Add, ctx.R(2), ctx.R(0), ctx.R(64 + r)); });
}

// HLS of the source once (R4), each range's shift of it.
void ThreeRangeHLSShiftKernel(CVxCPUShaderContext& ctx) {
    bool converted = false;
    BlendThreeRanges(ctx, 67, [&](u32 r) {
        if (!converted) VxHLSOf(ctx, 4, 0, 5);
        converted = true;
        VxShiftedRGB(ctx, 2, 4, ctx.C(64, r), ctx.C(65, r), ctx.C(66, r), {33, 34, 35, false}, 5);
    });
}

void HLSKernel(CVxCPUShaderContext& ctx) {
    VxFetchSource(ctx, ctx.R(0));
    VxHLSOf(ctx, 1, 0, 2);
    VxShiftedRGB(ctx, kVxOut, 1, ctx.C(64, 0), ctx.C(64, 1), ctx.C(64, 2), {32, 33, 34, true}, 2);
    VxKeepAlpha(ctx, ctx.R(0));
}

// Key of the source (R0) into R1.x with the key uniforms from first on.
void QualifiedKey(CVxCPUShaderContext& ctx, u32 first) {
    VxFetchSource(ctx, ctx.R(0));
    VxHLSKey(ctx, 1, 0, 0, {first, first + 1, first + 2, {32, first + 3, first + 4, first + 5, first + 6}}, 4);
    ctx.Call(SwizzleXXXX, ctx.R(1), ctx.C(1, 0));
}

void QualifiedContrastKernel(CVxCPUShaderContext& ctx) {
    QualifiedKey(ctx, 66);
    ctx.Call(MulAdd, ctx.R(2), ctx.R(0), ctx.R(65), ctx.R(64));
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(1), ctx.R(2), ctx.R(0));
}

void QualifiedGainKernel(CVxCPUShaderContext& ctx) {
    QualifiedKey(ctx, 65);
    ctx.Call(Mul, ctx.R(2), ctx.R(0), ctx.R(64));
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(1), ctx.R(2), ctx.R(0));
}

void QualifiedOffsetKernel(CVxCPUShaderContext& ctx) {
    QualifiedKey(ctx, 65);
    ctx.Call(Add, ctx.R(2), ctx.R(0), ctx.R(64));
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(1), ctx.R(2), ctx.R(0));
}

void QualifiedHLSShiftKernel(CVxCPUShaderContext& ctx) {
    QualifiedKey(ctx, 65);
    VxHLSOf(ctx, 3, 0, 4);
    ctx.Call(Mov, ctx.R(2), ctx.R(0));
    VxShiftedRGB(ctx, 2, 3, ctx.C(64, 0), ctx.C(64, 1), ctx.C(64, 2), {35, 36, 37, false}, 4);
    ctx.Call(Lerp, ctx.R(kVxOut), ctx.R(1), ctx.R(2), ctx.R(0));
    VxKeepAlpha(ctx, ctx.R(0));
}

const SVxShaderKernelEntry kKernels[] = {
    {0x9868AAB8u, ThreeRangeContrastKernel}, {0x80D0DCE8u, ThreeRangeGainKernel},  {0x97428AF8u, ThreeRangeOffsetKernel},
    {0x4B375C28u, ThreeRangeHLSShiftKernel}, {VxPassKey("HLS"), HLSKernel},        {0x4EADE21Eu, QualifiedContrastKernel},
    {0x4D7073FBu, QualifiedGainKernel},      {0x85BA82F9u, QualifiedOffsetKernel}, {0x6B32EC72u, QualifiedHLSShiftKernel},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsQualified() { return kKernels; }

VX_NAMESPACE_END

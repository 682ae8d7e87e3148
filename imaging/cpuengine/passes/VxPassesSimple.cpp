// Per-pixel correction passes whose result depends only on the pixel's
// source value, the pass's uniforms and the pixel position.
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxPassFamilies.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// c * gain, alpha included. R64 = gain.
void KernelGain(CVxCPUShaderContext& ctx) {
    ctx.Call(TexRect, ctx.R(120), ctx.R(124), ctx.Unit(0));
    ctx.Call(Mul, ctx.R(120), ctx.R(120), ctx.R(64));
}

// The pattern shown for a texture that failed to load: red, and in every
// other 32-pixel cell a ramp repeating every 64 pixels. R32 = 1/32, R33 = 1/64.
void KernelBadTexture(CVxCPUShaderContext& ctx) {
    f32* cell = ctx.R(0);
    f32* ramp = ctx.R(1);
    ctx.Call(Mul, cell, ctx.R(124), ctx.R(32));
    ctx.Call(Floor, cell, cell);
    ctx.Call(Mul, cell, cell, ctx.R(108));  // 0.5
    ctx.Call(Fract, cell, cell);
    ctx.Call(Mul, cell, cell, ctx.R(98));  // 2: cell parity kx, ky
    ctx.Call(Sub1, ctx.C(2, 0), ctx.C(0, 0), ctx.C(0, 1));
    ctx.Call(Abs1, ctx.C(2, 0), ctx.C(2, 0));
    ctx.Call(Mul, ramp, ctx.R(124), ctx.R(33));
    ctx.Call(Fract, ramp, ramp);
    ctx.Call(Add1, ctx.C(2, 1), ctx.C(1, 0), ctx.C(1, 1));
    ctx.Call(Mul1, ctx.C(2, 2), ctx.C(2, 0), ctx.C(2, 1));
    ctx.Call(Mov, ctx.R(120), ctx.R(127));
    ctx.Call(Mov1, ctx.C(120, 1), ctx.C(2, 2));
    ctx.Call(Mov1, ctx.C(120, 2), ctx.C(2, 2));
}

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("Gain"), KernelGain},
    {VxPassKey("QUORAN.BadTexture"), KernelBadTexture},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsSimple() { return kKernels; }

VX_NAMESPACE_END

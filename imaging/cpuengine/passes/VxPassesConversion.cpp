// Conversion passes: a solid fill and the plain copy.
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxPassFamilies.h"

VX_NAMESPACE_BEGIN

namespace {

using namespace VxShaderOp;

// The copy pass is known only by its key.
constexpr u32 kCopyPassKey = 0x8A75367Fu;

// R64 = FillColor; no texture is read.
void KernelSolidFill(CVxCPUShaderContext& ctx) { ctx.Call(Mov, ctx.R(120), ctx.R(64)); }

void KernelCopy(CVxCPUShaderContext& ctx) { ctx.Call(TexRect, ctx.R(120), ctx.R(124), ctx.Unit(0)); }

const SVxShaderKernelEntry kKernels[] = {
    {VxPassKey("SolidFill"), KernelSolidFill},
    {kCopyPassKey, KernelCopy},
};

}  // namespace

std::span<const SVxShaderKernelEntry> VxPassKernelsConversion() { return kKernels; }

VX_NAMESPACE_END

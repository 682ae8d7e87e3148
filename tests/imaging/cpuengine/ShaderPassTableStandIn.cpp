// Stands in for the pass table until the library has its own: the four
// passes the runner tests use, with their loaders. Weak, so the library's
// definitions win where they are linked.
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPassTable.h"

VX_NAMESPACE_BEGIN

namespace {

void LoadGain(CVxCPUShaderContext& ctx) { ctx.SetUniformFromScript(ctx.R(64), "gain"); }
void LoadBadTexture(CVxCPUShaderContext& ctx) {
    CVxCPUShaderContext::SetUniform(ctx.R(32), 0.03125);
    CVxCPUShaderContext::SetUniform(ctx.R(33), 0.015625);
}
void LoadSolidFill(CVxCPUShaderContext& ctx) { ctx.SetUniformFromScript(ctx.R(64), "FillColor"); }
void LoadNothing(CVxCPUShaderContext&) {}

const SVxShaderPass kStandIn[] = {
    {VxPassKey("Gain"), "Gain", LoadGain, 4, 0, 0, {}},
    {VxPassKey("QUORAN.BadTexture"), "QUORAN.BadTexture", LoadBadTexture, 0, 0, 0, {}},
    {VxPassKey("SolidFill"), "SolidFill", LoadSolidFill, 0, 0, 0, {}},
    {0x8A75367Fu, "Copy_8A75367F", LoadNothing, 4, 0, 0, {}},
};

}  // namespace

__attribute__((weak)) const SVxShaderPass* VxShaderPasses(u32* count) {
    *count = sizeof(kStandIn) / sizeof(kStandIn[0]);
    return kStandIn;
}

__attribute__((weak)) const SVxShaderPass* VxFindShaderPass(u32 key, const CVxScriptParser*) {
    for (const SVxShaderPass& p : kStandIn)
        if (p.key == key) return &p;
    return nullptr;
}

VX_NAMESPACE_END

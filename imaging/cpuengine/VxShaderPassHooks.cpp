/*
 * Resolves a pass name to its table entry and kernel, letting overlays replace entries by key.
 * Overlays form a chain through one global pointer: construction puts an overlay on top and
 * destruction puts the previous one back, so they must be destroyed in reverse order of
 * construction. Where several hold a key, the newest wins.
 */
#include "imaging/cpuengine/detail/VxShaderPassHooks.h"

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

namespace {
CVxShaderPassOverlay* g_topOverlay = nullptr;
}

CVxShaderPassOverlay::CVxShaderPassOverlay(std::span<const SVxShaderPassOverride> passes) : m_passes(passes), m_previous(g_topOverlay) {
    g_topOverlay = this;
}

CVxShaderPassOverlay::~CVxShaderPassOverlay() { g_topOverlay = m_previous; }

const SVxShaderPassOverride* CVxShaderPassOverlay::Find(u32 key) {
    for (const CVxShaderPassOverlay* o = g_topOverlay; o; o = o->m_previous)
        for (const SVxShaderPassOverride& e : o->m_passes)
            if (e.pass.key == key) return &e;
    return nullptr;
}

bool VxResolveShaderPass(const CVxString& name, const CVxScriptParser* interp, SVxResolvedPass* out) {
    *out = SVxResolvedPass{};
    const u32 key = name.GetCRC32(true);
    if (const SVxShaderPassOverride* o = CVxShaderPassOverlay::Find(key)) {
        out->pass = &o->pass;
        out->kernel = o->kernel;
    } else {
        out->pass = VxFindShaderPass(key, interp);
        // Linearize resolves to a variant entry whose key names its kernel.
        out->kernel = out->pass ? VxFindShaderKernel(out->pass->key) : nullptr;
    }
    // An override with a null kernel fails here; its table entry is not tried.
    return out->pass && out->kernel;
}

VX_NAMESPACE_END

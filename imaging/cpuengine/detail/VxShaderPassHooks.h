#pragma once
// How the pass runner turns a pass name into its table entry and kernel, and
// the test hook in front of the table: a scoped overlay of passes that the
// lookup consults first.
#include <span>

#include "imaging/cpuengine/detail/VxShaderPassTable.h"

VX_NAMESPACE_BEGIN

class CVxString;

// A pass as the runner runs it: the table entry (loader, declared units) and
// its kernel.
struct SVxResolvedPass {
    const SVxShaderPass* pass = nullptr;
    VxShaderKernelFn kernel = nullptr;
};

// False for a name without an entry or without a kernel (the empty name's key
// 0xFFFFFFFF is never an entry). The overlay is consulted first.
bool VxResolveShaderPass(const CVxString& name, const CVxScriptParser* interp, SVxResolvedPass* out);

// An overlay entry: the pass and its kernel, so tests can run passes the
// table does not hold, or replace one.
struct SVxShaderPassOverride {
    SVxShaderPass pass;
    VxShaderKernelFn kernel;
};

// Test hook: while the scope lives, a key found in passes resolves to its
// entry there. Scopes nest (the innermost first). Not thread-safe: open and
// close it on the thread that runs the passes, with no other runs going on.
class CVxShaderPassOverlay {
public:
    explicit CVxShaderPassOverlay(std::span<const SVxShaderPassOverride> passes);
    ~CVxShaderPassOverlay();
    CVxShaderPassOverlay(const CVxShaderPassOverlay&) = delete;
    CVxShaderPassOverlay& operator=(const CVxShaderPassOverlay&) = delete;

    static const SVxShaderPassOverride* Find(u32 key);

private:
    std::span<const SVxShaderPassOverride> m_passes;
    CVxShaderPassOverlay* m_previous;
};

// The kernels of all families joined, sorted by key.
std::span<const SVxShaderKernelEntry> VxShaderKernelEntries();

VX_NAMESPACE_END

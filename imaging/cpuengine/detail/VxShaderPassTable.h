#pragma once
// The shader machine's pass table: each pass name key maps to the loader
// that fills its uniform registers, the kernel that computes eight pixels
// per call, and the texture units the kernel reads, so the runner can check
// a pass list against the bound textures before anything is written.
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxScriptParser;

typedef void (*VxShaderLoaderFn)(CVxCPUShaderContext& ctx);
typedef void (*VxShaderKernelFn)(CVxCPUShaderContext& ctx);

// One texture unit a kernel reads. channels is 1 or 4 (0: either); target is
// one of kVxTexture1D, 2D, 3D or Rectangle. Kernels that read a unit only in
// some stages say when, over bytes of the switch array (bit k = byte k): one
// of anyOf non-zero (anyOf 0: no such condition), every byte of allOf
// non-zero and every byte of noneOf zero.
struct SVxShaderUnitUse {
    u8 unit;
    u8 channels;
    u32 target;
    u16 anyOf = 0;
    u16 allOf = 0;
    u16 noneOf = 0;
};

// Whether a kernel reads the unit under these switches (null: all zero).
// Only the bytes the condition names are read.
inline bool VxShaderUnitRead(const SVxShaderUnitUse& use, const u8* switches) {
    const u32 named = static_cast<u32>(use.anyOf | use.allOf | use.noneOf);
    u32 on = 0;
    if (switches)
        for (u32 k = 0; k < 16; ++k)
            if ((named >> k) & 1u) on |= (switches[k] != 0 ? 1u : 0u) << k;
    if (use.anyOf != 0 && (on & use.anyOf) == 0) return false;
    return (on & use.allOf) == use.allOf && (on & use.noneOf) == 0;
}

// One pass of the table. name is the pass name, or for passes known only by
// key a readable label whose key is the pass key. unit0Channels says how
// many channels the kernel reads from the source on unit 0 (1 or 4), so a
// one-channel source is widened first when a pass needs four. reach is the
// largest row or column distance the kernel fetches on unit 0 (0 to 7); no
// kernel reads farther on another rectangle unit than on unit 0.
struct SVxShaderPass {
    u32 key;
    const char* name;
    VxShaderLoaderFn loader;
    u8 unit0Channels;
    u8 reach;
    u8 unitCount;
    SVxShaderUnitUse units[8];
};

// The two colour-managed variants of "Linearize", outside the 118: the
// lookup hands them out in its place, and their kernels are registered
// under these keys.
inline constexpr const char* kVxLinearizeToACEScctName = "Linearize.LinearToACEScct";
inline constexpr const char* kVxLinearizeToLinearName = "Linearize.ACEScctToLinear";

// The 118 table entries, sorted by key.
const SVxShaderPass* VxShaderPasses(u32* count);

// The table entry for a name key, or null. Linearize is resolved against the
// colour-management state and interp's "Gamma.x" (interp may be null) to one
// of its three variants; the ACES variants carry keys of their own, outside
// the 118, under which their kernels are registered.
const SVxShaderPass* VxFindShaderPass(u32 key, const CVxScriptParser* interp);

// The host debug entry "TintoraGradingInACESForCPU" ("1" or "true" in any
// case; false when missing), cached and read again only when the debug
// database's change count moves. Any thread.
bool VxGradingInACESForCPU();

// Kernels registered by the pass families; null for a key without one yet.
// Each family lists its kernels in its own array; the registry joins them.
struct SVxShaderKernelEntry {
    u32 key;
    VxShaderKernelFn kernel;
};
VxShaderKernelFn VxFindShaderKernel(u32 key);

// The pass name key: CRC-32 register (reflected 0xEDB88320, start 0xFFFFFFFF,
// no final inversion) of the ASCII upper-cased name; equal to
// CVxString::GetCRC32 with ignore case, usable in constant tables.
constexpr u32 VxPassKey(const char* name) {
    u32 crc = 0xFFFFFFFFu;
    for (; *name; ++name) {
        u32 c = static_cast<u8>(*name);
        if (c >= 'a' && c <= 'z') c -= 32;
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

VX_NAMESPACE_END

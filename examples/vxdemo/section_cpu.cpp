// The processor as the library sees it, and the block-kernel builds it picks.
#include <cstring>
#include <initializer_list>
#include <string>

#include "Demo.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/BlockKernels.h"

namespace {

// Pairs a kernel's address with its name. The untyped pointer lets one list hold kernels of
// different signatures.
struct SNamed {
    const void* fn;
    const char* name;
};

// Finds the name of a selected kernel by comparing addresses. A build that is not in the list
// gives a question mark, so a new kernel that a selector can return must be added to the lists
// below.
template <class Fn>
const char* NameOf(Fn fn, std::initializer_list<SNamed> names) {
    for (const SNamed& n : names) {
        if (n.fn == reinterpret_cast<const void*>(fn)) return n.name;
    }
    return "?";
}

// Address and text come from the same token, so the printed name cannot drift from the function.
#define VX_NAMED(f) \
    SNamed { reinterpret_cast<const void*>(&f), #f }

int CpuSection() {
    const CVxCPUInfo& cpu = CVxCPUInfo::Get();
    std::printf("vendor: %s\nbrand: %s\nfamily %u, model %u, %u logical processors\n", cpu.GetVendor(), cpu.GetBrand(), cpu.GetFamily(),
                cpu.GetModel(), cpu.GetProcessorCount());
    std::string usable;
    // The usable flags and the feature names share one index. The separator is added only once the
    // string has content, so there is no leading space.
    for (u32 k = 0; k < eVxFeatureCount; ++k) {
        if (cpu.GetUsable()[k]) usable += std::string(usable.empty() ? "" : " ") + CVxCPUInfo::GetFeatureName(k);
    }
    std::printf("usable features: %s\n", usable.c_str());
    std::printf(
        "tuning: SSSE3OrSSE4A=%d SSSE3WithoutSSE4=%d WithoutSSE4=%d XOPFMA4OrRDRANDWithoutAVX=%d "
        "Family21FMA4Core=%d\n",
        cpu.bSSSE3OrSSE4A, cpu.bSSSE3WithoutSSE4, cpu.bWithoutSSE4, cpu.bXOPFMA4OrRDRANDWithoutAVX, cpu.bFamily21FMA4Core);

    std::printf("block kernels:\n  copy: %s\n", NameOf(SelectCopyMemory(cpu), {VX_NAMED(VxCopyMemory_SSE), VX_NAMED(VxCopyMemory_AVX)}));
    std::printf("  2x replication: %s\n",
                NameOf(SelectReplicatePixels32x2(cpu),
                       {VX_NAMED(VxReplicatePixels32x2_SSE), VX_NAMED(VxReplicatePixels32x2_AVX), VX_NAMED(VxReplicatePixels32x2_AVX2)}));
    std::printf("  32-bit fill: %s\n", NameOf(SelectFillPixels32(cpu), {VX_NAMED(VxFillPixels32_SSE), VX_NAMED(VxFillPixels32_AVX)}));
    std::printf(
        "  48-byte pattern fill: VxFillPattern48\n  float row interpolation: VxLerpRowFloat_SSE / VxLerpRowFloatU_SSE\n"
        "  row mirrors: VxMirrorRow32/64/128 and their U twins\n");
    // One list serves the 16-bit and 32-bit selectors, aligned and unaligned. Its array lives as
    // long as this variable, so the list must not outlive the function.
    const auto swaps = {VX_NAMED(VxShuffleBytes_AVX2),   VX_NAMED(VxShuffleBytesU_AVX2), VX_NAMED(VxShuffleBytes_SSSE3),
                        VX_NAMED(VxShuffleBytesU_SSSE3), VX_NAMED(VxSwapBytes16_SSE2),   VX_NAMED(VxSwapBytes16U_SSE2),
                        VX_NAMED(VxSwapBytes32_SSE2),    VX_NAMED(VxSwapBytes32_Scalar)};
    std::printf("  byte swap 16-bit: %s (aligned), %s (unaligned)\n", NameOf(SelectSwapBytes16(cpu), swaps),
                NameOf(SelectSwapBytes16U(cpu), swaps));
    std::printf("  byte swap 32-bit: %s (aligned), %s (unaligned)\n", NameOf(SelectSwapBytes32(cpu), swaps),
                NameOf(SelectSwapBytes32U(cpu), swaps));

    // What an older processor would get: the same selection, another feature set.
    const CVxCPUInfo sse2 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2});
    std::printf("  an SSE2-only processor: copy %s, 32-bit swap %s\n",
                NameOf(SelectCopyMemory(sse2), {VX_NAMED(VxCopyMemory_SSE), VX_NAMED(VxCopyMemory_AVX)}),
                NameOf(SelectSwapBytes32(sse2), swaps));

    // A small check that the chosen builds do their work.
    u8 src[256], dst[256];
    // Each byte holds its own index, so a byte that lands in the wrong place can be recognised.
    for (int i = 0; i < 256; ++i) src[i] = static_cast<u8>(i);
    VxCopyMemory(dst, src, sizeof(src));
    // Source and destination are the same buffer here, so the swap has to work in place.
    VxSwapBytes32(dst, dst, sizeof(dst));
    // The first group 0, 1, 2, 3 must read 3, 2, 1, 0, and the last group 252 to 255 must end in
    // 252, which shows that the swap reached the end of the buffer. memcmp is needed because the
    // expected bytes include a zero.
    return (std::memcmp(dst, "\x03\x02\x01\x00", 4) == 0 && dst[255] == 252) ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("cpu", 10, CpuSection);

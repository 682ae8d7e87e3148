#pragma once
// The four byte-swap slots that every module swapping bytes owns. A module
// instantiates them with a tag of its own, so its slots resolve on their
// own first calls:
//
//   namespace { struct SwapTag {}; }
//   VxSwapBufferBytes<SwapTag>(dst, src, bytes, 2);
#include <cstdint>
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/kernels/BlockKernels.h"
#include "imaging/kernels/SimdDispatch.h"

VX_NAMESPACE_BEGIN

template <class ModuleTag>
struct TVxByteSwapSlots {
    using Slot = SimdDispatchSlot<VxByteSwapFn>;
    static constinit inline Slot swap16U{&Slot::Resolver<TVxByteSwapSlots::swap16U, &SelectSwapBytes16U>};
    static constinit inline Slot swap16{&Slot::Resolver<TVxByteSwapSlots::swap16, &SelectSwapBytes16>};
    static constinit inline Slot swap32U{&Slot::Resolver<TVxByteSwapSlots::swap32U, &SelectSwapBytes32U>};
    static constinit inline Slot swap32{&Slot::Resolver<TVxByteSwapSlots::swap32, &SelectSwapBytes32>};
};

// Reverses the bytes of every unitBytes-sized (2 or 4) word of bytes: the
// whole 64-byte blocks through the slots, the remaining words with plain
// code; trailing bytes short of a word are copied unchanged.
template <class ModuleTag>
void VxSwapBufferBytes(void* dst, const void* src, size_t bytes, unsigned unitBytes) {
    using Slots = TVxByteSwapSlots<ModuleTag>;
    const bool sixteen = unitBytes == 2;
    const size_t blocks = bytes / 64;
    if (blocks) {
        const std::uintptr_t where = reinterpret_cast<std::uintptr_t>(dst) | reinterpret_cast<std::uintptr_t>(src);
        auto& aligned = sixteen ? Slots::swap16 : Slots::swap32;
        auto& unaligned = sixteen ? Slots::swap16U : Slots::swap32U;
        // 16-byte alignment suffices unless the aligned slot runs, or would
        // resolve to, the AVX2 build: the usable set may have changed since
        // the slot resolved, and the AVX2 build faults on a 16-byte boundary.
        const bool avx2 = CVxCPUInfo::Get().HasB(eVxAVX2) || aligned.Current() == &VxShuffleBytes_AVX2;
        const bool useAligned = (where % 32 == 0) || (where % 16 == 0 && !avx2);
        (useAligned ? aligned : unaligned)(dst, src, blocks * 16, sixteen ? kVxSwapMask16 : kVxSwapMask32);
    }
    u8* d = static_cast<u8*>(dst);
    const u8* s = static_cast<const u8*>(src);
    size_t i = blocks * 64;
    for (; i + unitBytes <= bytes; i += unitBytes) {
        if (sixteen) {
            const u8 a = s[i], b = s[i + 1];
            d[i] = b;
            d[i + 1] = a;
        } else {
            const u8 a = s[i], b = s[i + 1], c = s[i + 2], e = s[i + 3];
            d[i] = e;
            d[i + 1] = c;
            d[i + 2] = b;
            d[i + 3] = a;
        }
    }
    if (d != s && i < bytes) std::memmove(d + i, s + i, bytes - i);
}

VX_NAMESPACE_END

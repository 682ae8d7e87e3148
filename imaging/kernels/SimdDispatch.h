#pragma once
// A process-wide kernel pointer that starts at its resolver and patches
// itself on the first call. Lock-free: racing first callers each select,
// store the same pointer and run the kernel.
//
//   static SimdDispatchSlot<VxByteSwapFn> s_swap16{
//       &SimdDispatchSlot<VxByteSwapFn>::Resolver<s_swap16, &SelectSwapBytes16>};
//   s_swap16(dst, src, words, mask);
//
// Not for use in instruction-set units (it is a template).
#include <atomic>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"

VX_NAMESPACE_BEGIN

template <class Fn>
class SimdDispatchSlot;

template <class R, class... A>
class SimdDispatchSlot<R (*)(A...)> {
public:
    using Fn = R (*)(A...);
    using Selector = Fn (*)(const CVxCPUInfo&);

    constexpr explicit SimdDispatchSlot(Fn resolver) noexcept : m_pKernel(resolver), m_pResolver(resolver) {}
    SimdDispatchSlot(const SimdDispatchSlot&) = delete;
    SimdDispatchSlot& operator=(const SimdDispatchSlot&) = delete;

    R operator()(A... a) const { return m_pKernel.load(std::memory_order_acquire)(a...); }

    // What a call would run now: the resolver until the first call.
    Fn Current() const { return m_pKernel.load(std::memory_order_acquire); }
    bool IsResolved() const { return Current() != m_pResolver; }

    // The resolver of a slot: selects from the usable sets current at the
    // first call, patches the slot and runs the kernel with the same arguments.
    template <SimdDispatchSlot& Slot, Selector Select>
    static R Resolver(A... a) {
        const Fn kernel = Select(CVxCPUInfo::Get());
        Slot.m_pKernel.store(kernel, std::memory_order_release);
        return kernel(a...);
    }

private:
    std::atomic<Fn> m_pKernel;
    const Fn m_pResolver;
};

VX_NAMESPACE_END

// Declares a slot named name of kernel type Fn, resolved by select.
#define VX_SIMD_DISPATCH_SLOT(name, Fn, select) \
    constinit SimdDispatchSlot<Fn> name { &SimdDispatchSlot<Fn>::template Resolver<name, select> }

#include "imaging/foundation/memory/VxAlignedAlloc.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace Tintora {

namespace {
std::atomic<u32> g_FailNext{0};

// Takes one injected failure if any is pending.
bool TakeInjectedFailure() noexcept {
    u32 pending = g_FailNext.load(std::memory_order_relaxed);
    while (pending != 0) {
        if (g_FailNext.compare_exchange_weak(pending, pending - 1, std::memory_order_relaxed)) return true;
    }
    return false;
}
}  // namespace

void* AlignedAlloc(size_t size) noexcept {
    if (TakeInjectedFailure()) return nullptr;
    // aligned_alloc wants a multiple of the alignment; refuse sizes whose
    // rounding would wrap rather than hand back a block that is too small.
    if (size > SIZE_MAX - (kVxAllocAlignment - 1)) return nullptr;
    size_t rounded = (size + kVxAllocAlignment - 1) & ~(kVxAllocAlignment - 1);
    if (rounded == 0) rounded = kVxAllocAlignment;
    return std::aligned_alloc(kVxAllocAlignment, rounded);
}

void AlignedFree(void* block) noexcept { std::free(block); }

void AlignedAllocFailNext(u32 count) noexcept { g_FailNext.store(count, std::memory_order_relaxed); }

}  // namespace Tintora

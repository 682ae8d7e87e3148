#include "imaging/foundation/memory/VxAlignedAlloc.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "imaging/foundation/VxExport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VX_ASAN 1
#endif
#ifdef VX_ASAN
#include <sanitizer/asan_interface.h>
#endif

VX_NAMESPACE_BEGIN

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

// Large blocks: whole 2 MiB pages from the kernel, so that a fresh frame
// faults a few huge pages instead of thousands of small ones, and freed
// blocks kept for the next frame of about their size.
constexpr size_t kHugePage = size_t(2) << 20;

struct SLarge {
    u8* block;
    size_t mapped;
};

struct SLargeBlocks {
    std::mutex mutex;
    std::vector<SLarge> live;
    std::vector<SLarge> cached;  // oldest first
    size_t cachedBytes = 0;
};

// Never destroyed: blocks may be freed by other statics' destructors.
SLargeBlocks& Blocks() {
    static SLargeBlocks* blocks = new SLargeBlocks;
    return *blocks;
}

std::atomic<size_t> g_CacheLimit{kVxLargeBlockCacheDefault};

// Whatever the checker must treat as not there: a cached block whole, the
// slack of a live one past its size.
void Hide(void* p, size_t bytes) {
#ifdef VX_ASAN
    ASAN_POISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}
void Show(void* p, size_t bytes) {
#ifdef VX_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#else
    (void)p;
    (void)bytes;
#endif
}

void Unmap(const SLarge& b) noexcept {
    Show(b.block, b.mapped);
    munmap(b.block, b.mapped);
}

// mapped bytes on a 2 MiB boundary, huge pages asked for; null on failure.
u8* Map(size_t mapped) noexcept {
    const size_t span = mapped + kHugePage;
    void* m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    u8* raw = static_cast<u8*>(m);
    u8* block = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(raw) + kHugePage - 1) & ~uintptr_t(kHugePage - 1));
    if (block > raw) munmap(raw, size_t(block - raw));
    const size_t tail = size_t(raw + span - (block + mapped));
    if (tail) munmap(block + mapped, tail);
    madvise(block, mapped, MADV_HUGEPAGE);
    return block;
}

// Oldest cached blocks out until the cache holds at most limit bytes; the
// caller unmaps them outside the lock.
void TrimLocked(SLargeBlocks& b, size_t limit, std::vector<SLarge>& out) {
    size_t n = 0;
    while (n < b.cached.size() && b.cachedBytes > limit) {
        b.cachedBytes -= b.cached[n].mapped;
        out.push_back(b.cached[n++]);
    }
    b.cached.erase(b.cached.begin(), b.cached.begin() + std::ptrdiff_t(n));
}

void* AllocateLarge(size_t size) noexcept {
    const size_t mapped = (size + kHugePage - 1) & ~(kHugePage - 1);
    SLargeBlocks& b = Blocks();
    try {
        std::lock_guard<std::mutex> lock(b.mutex);
        b.live.reserve(b.live.size() + 1);
        // The smallest cached block that fits without wasting a quarter.
        size_t best = b.cached.size();
        for (size_t i = 0; i < b.cached.size(); ++i) {
            const size_t m = b.cached[i].mapped;
            if (m >= mapped && m - mapped <= mapped / 4 && (best == b.cached.size() || m < b.cached[best].mapped)) best = i;
        }
        if (best < b.cached.size()) {
            const SLarge hit = b.cached[best];
            b.cached.erase(b.cached.begin() + std::ptrdiff_t(best));
            b.cachedBytes -= hit.mapped;
            b.live.push_back(hit);
            Show(hit.block, size);
            return hit.block;
        }
    } catch (...) {
        return nullptr;
    }
    u8* block = Map(mapped);
    if (!block) return nullptr;
    try {
        std::lock_guard<std::mutex> lock(b.mutex);
        b.live.push_back({block, mapped});
    } catch (...) {
        munmap(block, mapped);
        return nullptr;
    }
    Hide(block + size, mapped - size);
    return block;
}

// True when block was a large block (then it is cached or unmapped).
bool FreeLarge(void* block) noexcept {
    SLargeBlocks& b = Blocks();
    std::vector<SLarge> drop;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        auto it = std::find_if(b.live.begin(), b.live.end(), [&](const SLarge& l) { return l.block == block; });
        if (it == b.live.end()) return false;
        const SLarge freed = *it;
        b.live.erase(it);
        const size_t limit = g_CacheLimit.load(std::memory_order_relaxed);
        bool kept = false;
        if (freed.mapped <= limit) {
            try {
                drop.reserve(b.cached.size() + 1);
                b.cached.push_back(freed);
                b.cachedBytes += freed.mapped;
                Hide(freed.block, freed.mapped);
                kept = true;
                TrimLocked(b, limit, drop);
            } catch (...) {}
        }
        if (!kept) drop.push_back(freed);
    }
    for (const SLarge& d : drop) Unmap(d);
    return true;
}
}  // namespace

void* AlignedAlloc(size_t size) noexcept {
    if (TakeInjectedFailure()) return nullptr;
    if (size >= kVxLargeBlockBytes && size <= SIZE_MAX - kHugePage) return AllocateLarge(size);
    // aligned_alloc wants a multiple of the alignment; refuse sizes whose
    // rounding would wrap rather than hand back a block that is too small.
    if (size > SIZE_MAX - (kVxAllocAlignment - 1)) return nullptr;
    size_t rounded = (size + kVxAllocAlignment - 1) & ~(kVxAllocAlignment - 1);
    if (rounded == 0) rounded = kVxAllocAlignment;
    return std::aligned_alloc(kVxAllocAlignment, rounded);
}

void AlignedFree(void* block) noexcept {
    if (!block) return;
    // Only large blocks start on a huge-page boundary often enough to ask.
    if (reinterpret_cast<uintptr_t>(block) % kHugePage == 0 && FreeLarge(block)) return;
    std::free(block);
}

void SetLargeBlockCacheLimit(size_t bytes) noexcept {
    g_CacheLimit.store(bytes, std::memory_order_relaxed);
    SLargeBlocks& b = Blocks();
    std::vector<SLarge> drop;
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        try {
            drop.reserve(b.cached.size());
        } catch (...) {
            return;
        }
        TrimLocked(b, bytes, drop);
    }
    for (const SLarge& d : drop) Unmap(d);
}

size_t GetLargeBlockCacheLimit() noexcept { return g_CacheLimit.load(std::memory_order_relaxed); }

size_t GetLargeBlockCacheHeld() noexcept {
    SLargeBlocks& b = Blocks();
    std::lock_guard<std::mutex> lock(b.mutex);
    return b.cachedBytes;
}

void AlignedAllocFailNext(u32 count) noexcept { g_FailNext.store(count, std::memory_order_relaxed); }

}  // namespace Tintora

VX_NAMESPACE_END

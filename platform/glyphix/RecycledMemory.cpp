/*
 * Hands out malloc blocks with a header in front that records their capacity, and keeps up to
 * eight freed blocks for reuse. Allocation searches the kept blocks under the pool's mutex before
 * it falls back to malloc.
 */
#include "platform/glyphix/RecycledMemory.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

namespace moxcore::memory {
namespace {

struct SHeader {
    std::size_t capacity;
    std::size_t pad;
};

struct SPool {
    std::mutex mutex;
    static constexpr int kKept = 8;
    SHeader* kept[kKept] = {};
    std::atomic<bool> failNext{false};
    ~SPool() {
        for (SHeader*& h : kept) std::free(h);
    }
};

SPool& Pool() {
    static SPool p;
    return p;
}

}  // namespace

void* RecycledAllocate(std::size_t bytes) {
    SPool& p = Pool();
    if (p.failNext.exchange(false)) return nullptr;
    // The cap also keeps the header addition below from overflowing.
    if (bytes > (std::size_t(1) << 40)) return nullptr;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        // A kept block fits a request between half its capacity and all of it: 1000 bytes serve
        // 500 to 1000. Its recorded capacity stays the original one, whatever the request.
        for (SHeader*& h : p.kept)
            if (h && h->capacity >= bytes && h->capacity / 2 <= bytes) {
                SHeader* got = h;
                h = nullptr;
                return got + 1;
            }
    }
    SHeader* h = static_cast<SHeader*>(std::malloc(sizeof(SHeader) + (bytes ? bytes : 1)));
    if (!h) return nullptr;
    h->capacity = bytes;
    return h + 1;
}

void RecycledFree(void* block) {
    if (!block) return;
    SHeader* h = static_cast<SHeader*>(block) - 1;
    SPool& p = Pool();
    // Large blocks go back at once rather than sit in the pool.
    if (h->capacity <= (std::size_t(4) << 20)) {
        std::lock_guard<std::mutex> lock(p.mutex);
        for (SHeader*& slot : p.kept)
            if (!slot) {
                slot = h;
                return;
            }
    }
    std::free(h);
}

void FailNextRecycledAllocation() { Pool().failNext = true; }

}  // namespace moxcore::memory

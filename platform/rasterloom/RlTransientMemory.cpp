/*
 * Serves scratch blocks from the heap, while process-wide atomic counters let tests force failures
 * and check that blocks handed out and taken back balance.
 */
#include "platform/rasterloom/RlTransientMemory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<std::uint32_t> g_failures{0};
std::atomic<std::uint32_t> g_outstanding{0};
// Starts at 1 because a cookie of 0 stands for no block.
std::atomic<std::uint32_t> g_nextCookie{1};
std::atomic<std::uint64_t> g_copies{0};

}  // namespace

void* RL_AllocateTransientMemoryBlock(std::size_t bytes, RL_TransientMemoryBlock* block, std::uint32_t* cookie) {
    if (!block || !cookie) return nullptr;
    *block = RL_TransientMemoryBlock{};
    *cookie = 0;
    std::uint32_t f = g_failures.load();
    // Uses up one pending failure without passing below zero when threads compete; a failed
    // exchange reloads f.
    while (f > 0 && !g_failures.compare_exchange_weak(f, f - 1)) {}
    if (f > 0) return nullptr;
    const std::size_t rounded = (bytes + 15) / 16 * 16;
    // Rounding 17 gives 32, but near the top of size_t the sum wraps and comes out smaller than
    // bytes.
    if (rounded < bytes) return nullptr;
    void* p = std::aligned_alloc(16, rounded ? rounded : 16);
    if (!p) return nullptr;
    block->base = p;
    block->bytes = bytes;
    *cookie = g_nextCookie.fetch_add(1);
    g_outstanding.fetch_add(1);
    return p;
}

void RL_FreeTransientMemoryBlock(RL_TransientMemoryBlock* block, std::uint32_t cookie) {
    // Since base is cleared below, freeing the same record twice lowers the count once.
    if (!block || !block->base || cookie == 0) return;
    std::free(block->base);
    block->base = nullptr;
    block->bytes = 0;
    g_outstanding.fetch_sub(1);
}

void RL_CopyMemory(void* destination, const void* source, std::size_t bytes) {
    g_copies.fetch_add(1);
    if (bytes && destination != source) std::memmove(destination, source, bytes);
}

namespace rasterloom {
void FailNextAllocations(std::uint32_t count) { g_failures.store(count); }
std::uint32_t OutstandingBlocks() { return g_outstanding.load(); }
std::uint64_t CopyCallCount() { return g_copies.load(); }
}  // namespace rasterloom

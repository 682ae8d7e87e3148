#pragma once
// The host's recycled memory: blocks handed back are kept for the next
// request of a similar size, so drawing many short-lived bitmaps does not
// go to the system allocator each time.
#include <cstddef>

namespace moxcore::memory {

// Null when the block cannot be had.
void* RecycledAllocate(std::size_t bytes);
void RecycledFree(void* block);

// Test hook: the next allocation fails.
void FailNextRecycledAllocation();

}  // namespace moxcore::memory

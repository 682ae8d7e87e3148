#pragma once
// Stand-in for the host image renderer's transient memory: scratch blocks
// handed out with a record and a cookie, and a memory copy. Test hooks
// make the next allocations fail and count what is outstanding.
#include <cstddef>
#include <cstdint>

struct RL_TransientMemoryBlock {
    void* base = nullptr;
    std::size_t bytes = 0;
};

// The scratch pointer (16-byte aligned), or null when the block cannot be
// had; the record and cookie then stay empty.
void* RL_AllocateTransientMemoryBlock(std::size_t bytes, RL_TransientMemoryBlock* block, std::uint32_t* cookie);
void RL_FreeTransientMemoryBlock(RL_TransientMemoryBlock* block, std::uint32_t cookie);
void RL_CopyMemory(void* destination, const void* source, std::size_t bytes);

namespace rasterloom {
// The next count allocations fail (0 turns the failure off).
void FailNextAllocations(std::uint32_t count);
// Blocks handed out and not yet freed, and copies made since the start.
std::uint32_t OutstandingBlocks();
std::uint64_t CopyCallCount();
}  // namespace rasterloom

#pragma once
// A stand-in for the host's recycling allocator: blocks given back are kept
// per size class and handed out again, so objects made and dropped at frame
// rate do not go to the heap each time.
#include <cstddef>
#include <memory>

namespace moxcore::memory {

class MemoryRecycler {
public:
    // The process-wide recycler (thread-safe).
    static MemoryRecycler& Instance();
    void* Allocate(std::size_t bytes);
    void Free(void* block, std::size_t bytes);
    // Blocks kept for reuse (test hook).
    std::size_t KeptBlocks() const;

private:
    MemoryRecycler() = default;
};

// A standard allocator over the recycler, for allocate_shared.
template <class T>
struct RecyclingAllocator {
    using value_type = T;
    RecyclingAllocator() = default;
    template <class U>
    RecyclingAllocator(const RecyclingAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(MemoryRecycler::Instance().Allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { MemoryRecycler::Instance().Free(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const RecyclingAllocator<U>&) const {
        return true;
    }
};

}  // namespace moxcore::memory

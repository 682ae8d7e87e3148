#pragma once
// Fixed-size blocks for a contour's outline records and list nodes: taken
// from and given back to a free list, the memory kept until the pool goes,
// so a rebuilt outline allocates nothing once it has been built before.
#include <cstddef>
#include <new>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

/// A pool of fixed-size blocks; owned by its user (a contour), one thread
/// at a time. Blocks are raw memory: the user constructs and destroys what
/// it puts in them.
class CVxBlockPool {
public:
    explicit CVxBlockPool(size_t blockSize) : m_uBlock((blockSize + sizeof(void*) - 1) / sizeof(void*) * sizeof(void*)) {}
    ~CVxBlockPool() {
        while (m_pChunks) {
            SChunk* next = m_pChunks->pNext;
            ::operator delete(m_pChunks);
            m_pChunks = next;
        }
    }
    CVxBlockPool(const CVxBlockPool&) = delete;
    CVxBlockPool& operator=(const CVxBlockPool&) = delete;

    void* Take() {
        if (!m_pFree) Grow();
        void* b = m_pFree;
        m_pFree = *static_cast<void**>(b);
        return b;
    }
    void Give(void* block) {
        *static_cast<void**>(block) = m_pFree;
        m_pFree = block;
    }

private:
    struct SChunk {
        SChunk* pNext;
    };
    void Grow() {
        // Chunks double up to 4096 blocks.
        const size_t blocks = m_uNextBlocks;
        if (m_uNextBlocks < 4096) m_uNextBlocks *= 2;
        const size_t header = (sizeof(SChunk) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
        auto* chunk = static_cast<SChunk*>(::operator new(header + blocks * m_uBlock));
        chunk->pNext = m_pChunks;
        m_pChunks = chunk;
        char* first = reinterpret_cast<char*>(chunk) + header;
        for (size_t i = blocks; i-- > 0;) Give(first + i * m_uBlock);
    }

    size_t m_uBlock;
    size_t m_uNextBlocks = 64;
    SChunk* m_pChunks = nullptr;
    void* m_pFree = nullptr;
};

/// A list allocator that takes single blocks from a pool (of at least the
/// node's size) and anything else from the heap; null pool: the heap only.
template <class T>
class CVxPoolAllocator {
public:
    using value_type = T;
    explicit CVxPoolAllocator(CVxBlockPool* pool = nullptr) noexcept : m_pPool(pool) {}
    template <class U>
    CVxPoolAllocator(const CVxPoolAllocator<U>& other) noexcept : m_pPool(other.m_pPool) {}
    T* allocate(size_t n) {
        if (n == 1 && m_pPool) return static_cast<T*>(m_pPool->Take());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n == 1 && m_pPool)
            m_pPool->Give(p);
        else
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const CVxPoolAllocator<U>& o) const noexcept {
        return m_pPool == o.m_pPool;
    }

    CVxBlockPool* m_pPool;
};

}  // namespace Tintora

VX_NAMESPACE_END

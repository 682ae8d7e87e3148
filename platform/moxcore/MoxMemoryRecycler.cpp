/*
 * Keeps freed blocks in per-class lists and hands the latest one out again, under one lock shared
 * by all classes. Blocks carry no header, so Free finds the class from the byte count its caller
 * passes, which must match the one given to Allocate. Sizes outside the classes pass straight to
 * operator new and delete.
 */
#include "platform/moxcore/MoxMemoryRecycler.h"

#include <mutex>
#include <new>
#include <vector>

namespace moxcore::memory {

namespace {

// Size classes of 64 bytes up to 4 KiB; larger blocks go to the heap.
constexpr std::size_t kClass = 64, kClasses = 64, kKeepPerClass = 64;

struct SPools {
    std::mutex lock;
    std::vector<void*> free[kClasses];
};
SPools& Pools() {
    static SPools* p = new SPools;  // outlives every static user
    return *p;
}
// From 1 to 64 bytes give class 1, and 4032 give 63, the last one pooled; zero bytes give class 0,
// which goes to the heap.
std::size_t ClassOf(std::size_t bytes) { return (bytes + kClass - 1) / kClass; }

}  // namespace

MemoryRecycler& MemoryRecycler::Instance() {
    static MemoryRecycler r;
    return r;
}

void* MemoryRecycler::Allocate(std::size_t bytes) {
    const std::size_t c = ClassOf(bytes);
    if (c > 0 && c < kClasses) {
        SPools& p = Pools();
        std::lock_guard<std::mutex> g(p.lock);
        if (!p.free[c].empty()) {
            void* b = p.free[c].back();
            p.free[c].pop_back();
            return b;
        }
        // Rounded up to the full class so the block can later serve any size in it: 100 bytes fall
        // in class 2 and take 128.
        return ::operator new(c* kClass);
    }
    return ::operator new(bytes);
}

void MemoryRecycler::Free(void* block, std::size_t bytes) {
    if (!block) return;
    const std::size_t c = ClassOf(bytes);
    if (c > 0 && c < kClasses) {
        SPools& p = Pools();
        std::lock_guard<std::mutex> g(p.lock);
        if (p.free[c].size() < kKeepPerClass) {
            p.free[c].push_back(block);
            return;
        }
    }
    ::operator delete(block);
}

std::size_t MemoryRecycler::KeptBlocks() const {
    SPools& p = Pools();
    std::lock_guard<std::mutex> g(p.lock);
    std::size_t n = 0;
    for (const auto& f : p.free) n += f.size();
    return n;
}

}  // namespace moxcore::memory

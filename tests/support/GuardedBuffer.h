#pragma once
// Buffers that end (or begin) against an inaccessible page, so that a
// kernel reading or writing one byte outside its rows faults in the test
// instead of passing quietly.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace vxtest {

class GuardedBuffer {
public:
    enum class Guard { kAfter, kBefore };

    // size usable bytes; with kAfter, data()+size is the first protected byte,
    // with kBefore, data()-1 is the last protected byte.
    explicit GuardedBuffer(size_t size, Guard g = Guard::kAfter) : size_(size) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t body = (size + page - 1) / page * page;
        map_size_ = body + 2 * page;
        void* m = mmap(nullptr, map_size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<uint8_t*>(m);
        mprotect(base_, page, PROT_NONE);
        mprotect(base_ + page + body, page, PROT_NONE);
        data_ = (g == Guard::kAfter) ? base_ + page + body - size : base_ + page;
        std::memset(data_, 0, size);
    }
    ~GuardedBuffer() { munmap(base_, map_size_); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    template <class T>
    T* as() {
        return reinterpret_cast<T*>(data_);
    }

private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    size_t map_size_ = 0;
};

// Tails of a float RGBA kernel: every count from 1 to maxCount of src's
// pixels, 4 bytes off 16-byte alignment and ending at the guard page, gives
// the twin's bytes; no pixels touch nothing.
template <class Fn, class Twin>
void ExpectEveryPixelCountMatchesTwin(Fn&& fn, Twin&& twin, const std::vector<float>& src, std::uint64_t maxCount) {
    fn(nullptr, 0);
    for (std::uint64_t count = 1; count <= maxCount; ++count) {
        std::vector<float> want(src.begin(), src.begin() + 4 * count);
        twin(want.data(), count);
        GuardedBuffer buffer(16 * count + 4);
        float* px = reinterpret_cast<float*>(buffer.data() + 4);
        std::memcpy(px, src.data(), 16 * count);
        fn(px, count);
        EXPECT_EQ(std::memcmp(px, want.data(), 16 * count), 0) << count;
    }
}

}  // namespace vxtest

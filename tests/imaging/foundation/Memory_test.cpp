/*
 * Checks the aligned allocator, its cache of freed large blocks, the heap and shared buffers that
 * take memory from it, and reads from a file into such a buffer. The cache limit and the count
 * armed by AlignedAllocFailNext outlive a single call, so a test that changes the limit saves it
 * first and puts it back last, and armed failures are used up by the allocations that directly
 * follow. Threaded tests count errors in atomics on the workers and compare them after the joins.
 * The file tests share a fixture that writes known bytes before each test and removes them
 * afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "imaging/foundation/files/VxFile.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/memory/VxHeapBuffer.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"

using Tintora::AlignedAlloc;
using Tintora::AlignedAllocFailNext;
using Tintora::AlignedFree;
using Tintora::CVxHeapBuffer;
using Tintora::CVxSharedBuffer;
using Tintora::GetLargeBlockCacheHeld;
using Tintora::GetLargeBlockCacheLimit;
using Tintora::kVxLargeBlockBytes;
using Tintora::SetLargeBlockCacheLimit;

namespace {
bool Aligned64(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }
}  // namespace

TEST(AlignedAlloc, AlignmentSizesAndFailures) {
    // Size 0 is part of the contract: it yields a real, aligned pointer that is freed like the
    // others, but has no byte to write. The range ends at 4097, one byte more than 4096, so sizes
    // on both sides of that boundary are covered.
    for (size_t size = 0; size <= 4097; ++size) {
        u8* p = static_cast<u8*>(AlignedAlloc(size));
        ASSERT_NE(p, nullptr) << size;
        ASSERT_TRUE(Aligned64(p)) << size;
        if (size != 0) {
            p[0] = 1;
            p[size - 1] = 2;  // the whole size is usable (ASan checks the ends)
        }
        AlignedFree(p);
    }
    AlignedFree(nullptr);

    // Sizes whose rounding would wrap are refused, not truncated.
    EXPECT_EQ(AlignedAlloc(SIZE_MAX), nullptr);
    // Rounding up to a multiple of 64 starts by adding 63, and here that sum wraps round to 52. An
    // allocator that missed the wrap would hand out a tiny block for a huge request.
    EXPECT_EQ(AlignedAlloc(SIZE_MAX - 10), nullptr);

    // The argument is a count of allocations to fail, not a switch: the next two return null and
    // the third succeeds without any reset.
    Tintora::AlignedAllocFailNext(2);
    EXPECT_EQ(AlignedAlloc(16), nullptr);
    EXPECT_EQ(AlignedAlloc(16), nullptr);
    void* p = AlignedAlloc(16);
    EXPECT_NE(p, nullptr);
    AlignedFree(p);
}

// Large blocks: 2 MiB aligned, a freed one comes back for the next block of
// about its size, and the cache holds no more than its limit.
TEST(AlignedAlloc, LargeBlocksAndTheirCache) {
    const size_t before = GetLargeBlockCacheLimit();
    // The odd 12345 bytes keep the request off a block boundary, so the figures below show whether
    // the cache counts requested or rounded sizes.
    const size_t big = kVxLargeBlockBytes + 12345;
    SetLargeBlockCacheLimit(size_t(16) << 20);
    void* a = AlignedAlloc(big);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % (size_t(2) << 20), 0u);
    std::memset(a, 7, big);
    AlignedFree(a);
    // The held figure is the rounded block size, 6 MiB, not big itself. The comparison is exact,
    // so it also presumes that the cache held nothing before this free.
    EXPECT_EQ(GetLargeBlockCacheHeld(), size_t(6) << 20);
    // Taking off 1000 of the extra 12345 bytes leaves the request above kVxLargeBlockBytes, so it
    // still counts as large and can be served by the block just freed.
    void* b = AlignedAlloc(big - 1000);
    EXPECT_EQ(b, a);
    // Held counts idle blocks only: handing the block out again takes its 6 MiB off the figure.
    EXPECT_EQ(GetLargeBlockCacheHeld(), 0u);
    // Far larger than the cached block: a block of its own.
    void* c = AlignedAlloc(big * 2);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, b);
    AlignedFree(b);
    // Beyond the limit: not kept; the limit is never passed.
    void* huge = AlignedAlloc(size_t(20) << 20);
    ASSERT_NE(huge, nullptr);
    // A 20 MiB block is over the 16 MiB limit by itself. It must be returned without pushing out
    // the 6 MiB block that is already cached, which the exact sum below confirms.
    AlignedFree(huge);
    AlignedFree(c);
    EXPECT_LE(GetLargeBlockCacheHeld(), size_t(16) << 20);
    // 6 + 10 = 16 MiB, exactly the limit, so the limit is inclusive and a full cache is legal.
    EXPECT_EQ(GetLargeBlockCacheHeld(), (size_t(6) << 20) + (size_t(10) << 20));
    // Lowering the limit returns blocks; 0 turns the cache off.
    SetLargeBlockCacheLimit(size_t(8) << 20);
    // The 6 MiB block would fit under 8 MiB by itself, yet nothing is left. Dropping the longest
    // held block first gives that result: 16 - 6 = 10 is still too much, so the 10 MiB block goes
    // too.
    EXPECT_EQ(GetLargeBlockCacheHeld(), size_t(0));
    SetLargeBlockCacheLimit(0);
    void* d = AlignedAlloc(big);
    ASSERT_NE(d, nullptr);
    AlignedFree(d);
    EXPECT_EQ(GetLargeBlockCacheHeld(), 0u);
    // With the cache off the request cannot be met from a kept block, so the armed failure has to
    // show on the large path as well.
    AlignedAllocFailNext(1);
    EXPECT_EQ(AlignedAlloc(big), nullptr);
    SetLargeBlockCacheLimit(before);
}

// Buffers of mixed sizes made and freed on several threads: no block is
// handed out while another holder still writes it (each checks its own
// pattern), and the cache never holds more than its limit.
TEST(AlignedAllocThreaded, CachedBlocksAreNeverInUseTwice) {
    const size_t before = GetLargeBlockCacheLimit();
    const size_t limit = size_t(24) << 20;
    SetLargeBlockCacheLimit(limit);
    std::atomic<int> wrong{0}, over{0};
    std::vector<std::thread> threads;
    // The workers only count into atomics, and the expectations run on the main thread once all of
    // them have ended.
    for (u32 t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (u32 i = 0; i < 24; ++i) {
                // Mixes one to three times the large size with small additions, so cached blocks
                // are asked for by requests that match them only roughly. With t = 2 and i = 1 the
                // size is kVxLargeBlockBytes + 8192 + 100; with t = 0 and i = 4 it is exactly
                // twice kVxLargeBlockBytes.
                const u64 size = kVxLargeBlockBytes * (1 + (i + t) % 3) + (i % 2 ? 4096 * t : 0) + ((i + t) % 4 == 0 ? 0 : 100);
                // When i + t is a multiple of 5 the buffer gets 1000 bytes instead, so small
                // requests run in between the large ones.
                CVxSharedBuffer* buffer = new CVxSharedBuffer((i + t) % 5 == 0 ? 1000 : size);
                u8* p = buffer->GetData();
                const u64 n = buffer->GetCapacity();
                if (!p) {
                    ++wrong;
                    buffer->Release();
                    continue;
                }
                // Unique for each buffer of the run: i stays below 31, and the largest value, 5 *
                // 31 + 23 = 178, fits in a u8. A foreign mark therefore proves that two holders
                // had the same block.
                const u8 mark = u8(t * 31 + i);
                // One byte in every 4096 is enough to notice a shared block and keeps the loop
                // quick; the last byte is marked separately because the stride can miss it.
                for (u64 k = 0; k < n; k += 4096) p[k] = mark;
                p[n - 1] = mark;
                // Gives the other threads a chance to write between marking and checking, which is
                // when a block handed out twice would show.
                std::this_thread::yield();
                for (u64 k = 0; k < n; k += 4096) wrong += p[k] != mark;
                wrong += p[n - 1] != mark;
                if (GetLargeBlockCacheHeld() > limit) ++over;
                buffer->Release();
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(over.load(), 0);
    EXPECT_LE(GetLargeBlockCacheHeld(), limit);
    SetLargeBlockCacheLimit(before);
}

TEST(HeapBuffer, OwnedAndCallerMemory) {
    CVxHeapBuffer owned(1000);
    ASSERT_NE(owned.GetData(), nullptr);
    EXPECT_TRUE(Aligned64(owned.GetData()));
    EXPECT_EQ(owned.GetData(), owned.GetBase());
    EXPECT_EQ(owned.GetCapacity(), 1000u);
    EXPECT_TRUE(owned.IsOwned());
    EXPECT_TRUE(owned.IsKindOf<CVxHeapBuffer>());
    EXPECT_FALSE(owned.IsKindOf<CVxSharedBuffer>());

    // Unlike AlignedAlloc(0), which returns a pointer, a buffer of size 0 has no memory at all.
    CVxHeapBuffer none(0);
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_EQ(none.GetCapacity(), 0u);

    Tintora::AlignedAllocFailNext(1);
    CVxHeapBuffer failed(64);
    EXPECT_EQ(failed.GetData(), nullptr);
    EXPECT_EQ(failed.GetCapacity(), 0u);  // an empty buffer, not a dangling capacity

    alignas(64) u8 memory[256];
    // The third argument is the number of bytes in use, separate from the capacity: 100 of 256.
    CVxHeapBuffer wrapped(memory, sizeof(memory), 100);
    EXPECT_FALSE(wrapped.IsOwned());
    EXPECT_EQ(wrapped.GetSize(), 100u);
    EXPECT_FALSE(wrapped.Reserve(512, 0));  // caller memory never grows
    EXPECT_EQ(wrapped.GetData(), memory);
    // A refused Reserve on caller memory changes nothing; pointer and capacity are as before.
    EXPECT_EQ(wrapped.GetCapacity(), sizeof(memory));
}

TEST(HeapBuffer, AlignDataAndReserveKeepTheOffset) {
    alignas(64) u8 memory[300];
    CVxHeapBuffer wrapped(memory + 3, 297, 0);
    // memory is 64-byte aligned, so from memory + 3 the next multiple of 16 is memory + 16. That
    // skips 13 bytes, which come off the available space: 297 - 13 = 284.
    EXPECT_EQ(wrapped.AlignData(16), memory + 16);
    EXPECT_EQ(wrapped.GetAvailable(), 297u - 13u);
    // 100 is not a power of two, so a bit mask would give a wrong address; the expected value is
    // rounded up by division, starting from the base and not from the previous result.
    EXPECT_EQ(wrapped.AlignData(100), reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(memory + 3) + 99) / 100 * 100));
    // An alignment of 0 puts the start back at the base.
    EXPECT_EQ(wrapped.AlignData(0), memory + 3);

    CVxHeapBuffer owned(256);
    owned.m_pData = owned.m_pBase + 32;  // a frame buffer moves the start
    // Reserve may move the block, so the distance from base to data is what survives, not the data
    // pointer. Pointers taken earlier must be fetched again.
    ASSERT_TRUE(owned.Reserve(4096, 0));
    EXPECT_EQ(owned.GetCapacity(), 4096u);
    EXPECT_EQ(owned.GetData() - owned.GetBase(), 32);
    EXPECT_EQ(owned.GetAvailable(), 4096u - 32u);
    std::memset(owned.GetBase(), 0xAB, 4096);  // all of it is writable

    // The offset of 32 does not fit into 16 bytes, so the data start falls back to the base.
    ASSERT_TRUE(owned.Reserve(16, 0));  // the offset cannot lie past the end
    EXPECT_EQ(owned.GetData(), owned.GetBase());

    Tintora::AlignedAllocFailNext(1);
    // When its own memory cannot grow, the buffer ends up empty instead of keeping the old block,
    // so a caller must not go on using the old contents after a false return.
    EXPECT_FALSE(owned.Reserve(1 << 20, 0));
    EXPECT_EQ(owned.GetData(), nullptr);
    EXPECT_EQ(owned.GetCapacity(), 0u);
    EXPECT_EQ(owned.GetAvailable(), 0u);
    EXPECT_TRUE(owned.Reserve(64, 0));  // and it can be reserved again
}

TEST(SharedBuffer, ConstructorsAndClassChain) {
    // Shared buffers are made with new because the last Release deletes the object; it starts with
    // one share, held by its creator.
    CVxSharedBuffer* owned = new CVxSharedBuffer(128);
    EXPECT_EQ(owned->GetShareCount(), 1);
    EXPECT_TRUE(owned->IsOwned());
    EXPECT_TRUE(Aligned64(owned->GetData()));
    EXPECT_TRUE(owned->IsKindOf<CVxSharedBuffer>());
    EXPECT_TRUE(owned->IsKindOf<CVxHeapBuffer>());
    const CVxHeapBuffer* asHeap = owned;
    // Asked through a base pointer, the object still answers with its real class.
    EXPECT_TRUE(asHeap->IsKindOf(CVxSharedBuffer::GetClassTypeId()));
    EXPECT_EQ(owned->AddShare(), 2);
    EXPECT_EQ(owned->Release(), 1);
    EXPECT_EQ(owned->Release(), 0);  // deleted, owned memory freed (ASan checks)

    std::vector<u8> memory(64);
    CVxSharedBuffer* wrapped = new CVxSharedBuffer(memory.data(), memory.size(), 10);
    EXPECT_FALSE(wrapped->IsOwned());
    EXPECT_FALSE(wrapped->Reserve(1024, 0));
    EXPECT_EQ(wrapped->Release(), 0);  // the caller's memory stays
    memory[0] = 1;

    CVxSharedBuffer* empty = new CVxSharedBuffer(0);
    EXPECT_EQ(empty->GetData(), nullptr);
    empty->Release();
}

TEST(SharedBufferThreaded, ConcurrentSharesDeleteOnce) {
    CVxSharedBuffer* buffer = new CVxSharedBuffer(64);
    constexpr int kThreads = 8;
    constexpr int kRounds = 100000;
    std::atomic<int> zeros{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // The creator's share is held throughout, so the count stays at 1 or above and
                // none of the 800,000 releases may return 0.
                buffer->AddShare();
                if (buffer->Release() == 0) zeros.fetch_add(1);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(zeros.load(), 0);
    EXPECT_EQ(buffer->GetShareCount(), 1);
    EXPECT_EQ(buffer->Release(), 0);
}

class HeapBufferFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name is part of the file name, so tests of this fixture that run at the same
        // time do not overwrite each other's file.
        m_Path = ::testing::TempDir() + "vx_heapbuffer_" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bin";
        FILE* f = std::fopen(m_Path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // Byte i holds i & 0xFF, so a read from a wrong offset shows up: position 300 holds 44 and
        // position 999 holds 231.
        for (int i = 0; i < 1000; ++i) std::fputc(i & 0xFF, f);
        std::fclose(f);
    }
    void TearDown() override { std::remove(m_Path.c_str()); }

    bool Open(CVxFile& file, bool unbuffered) { return file.Open(m_Path.c_str(), CVxFile::kModeRead, CVxFile::kOpenExisting, unbuffered); }

    std::string m_Path;
};

TEST_F(HeapBufferFile, ReadsRangesWithZeroedExtraBytes) {
    for (bool unbuffered : {false, true}) {
        SCOPED_TRACE(unbuffered ? "unbuffered" : "buffered");
        CVxFile file;
        ASSERT_TRUE(Open(file, unbuffered));
        CVxHeapBuffer buffer(2048);
        std::memset(buffer.GetBase(), 0xCC, 2048);  // stale bytes must not show through
        // The limit of 1000 equals the file size and passes although 8 extra bytes are requested,
        // so the limit is inclusive and covers only the bytes read from the file.
        ASSERT_TRUE(buffer.ReadFromFile(file, 0, CVxHeapBuffer::kReadAll, 8, 1000));
        EXPECT_EQ(buffer.GetSize(), 1000u);
        for (int i = 0; i < 1000; ++i) ASSERT_EQ(buffer.GetData()[i], i & 0xFF) << i;
        for (int i = 1000; i < 1008; ++i) EXPECT_EQ(buffer.GetData()[i], 0) << i;

        // A range in the middle, into a buffer that must grow.
        CVxHeapBuffer small(16);
        // Offset 300 and length 100 need no alignment by the caller, in the unbuffered round
        // either.
        ASSERT_TRUE(small.ReadFromFile(file, 300, 100, 1, 1u << 20));
        EXPECT_EQ(small.GetSize(), 100u);
        EXPECT_GE(small.GetCapacity(), 101u);
        EXPECT_EQ(small.GetData()[0], 300 & 0xFF);
        EXPECT_EQ(small.GetData()[99], 399 & 0xFF);
        EXPECT_EQ(small.GetData()[100], 0);
    }
}

TEST_F(HeapBufferFile, RefusesOversizedAndShortRanges) {
    CVxFile file;
    ASSERT_TRUE(Open(file, false));
    struct SCase {
        const char* what;
        u64 offset, size, limit;
        u32 extra;
    };
    // The file has 1000 bytes, so 900 + 101 is one too many. In the wrap row, 2^64 - 2 plus 16
    // extra bytes would come out as 14, which would seem to fit the 16-byte buffer.
    const SCase cases[] = {
        {"over the limit", 0, CVxHeapBuffer::kReadAll, 999, 0},
        {"explicit size over the limit", 0, 500, 499, 0},
        {"past the end", 900, 101, 1u << 20, 0},
        {"offset past the end", 1001, 0, 1u << 20, 0},
        {"size that would wrap with the extra bytes", 0, ~u64(0) - 1, ~u64(0), 16},
        {"a size from a hostile header", 0, u64(1) << 40, ~u64(0), 0},
    };
    for (const SCase& c : cases) {
        CVxHeapBuffer buffer(16);
        EXPECT_FALSE(buffer.ReadFromFile(file, c.offset, c.size, c.extra, c.limit)) << c.what;
        EXPECT_EQ(buffer.GetCapacity(), 16u) << c.what << ": nothing allocated before the check";
    }

    alignas(64) u8 memory[64];
    CVxHeapBuffer wrapped(memory, sizeof(memory), 0);
    // 64 bytes plus 1 extra need 65, one more than the caller's array; 63 plus 1 fill it exactly.
    EXPECT_FALSE(wrapped.ReadFromFile(file, 0, 64, 1, 1u << 20));  // caller memory cannot grow
    EXPECT_TRUE(wrapped.ReadFromFile(file, 0, 63, 1, 1u << 20));
    EXPECT_EQ(memory[62], 62);
    EXPECT_EQ(memory[63], 0);

    CVxFile closed;
    CVxHeapBuffer buffer(16);
    EXPECT_FALSE(buffer.ReadFromFile(closed, 0, 1, 0, 16));
}

TEST_F(HeapBufferFile, AlignForFileThenRead) {
    CVxFile file;
    ASSERT_TRUE(Open(file, true));
    CVxHeapBuffer buffer(64);
    u8* start = buffer.AlignForFile(file);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % file.GetSectorSize(), 0u);
    EXPECT_EQ(start, buffer.GetData());
    // Kept as a number because the read has to grow the 64-byte buffer, after which start may
    // point into freed memory.
    const u64 offset = static_cast<u64>(start - buffer.GetBase());
    ASSERT_TRUE(buffer.ReadFromFile(file, 0, CVxHeapBuffer::kReadAll, 0, 1u << 20));
    EXPECT_EQ(static_cast<u64>(buffer.GetData() - buffer.GetBase()), offset);  // the data start is kept
    EXPECT_EQ(buffer.GetData()[999], 999 & 0xFF);
}

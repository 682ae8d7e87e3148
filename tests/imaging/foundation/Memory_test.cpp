#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "imaging/foundation/VxAlignedAlloc.h"
#include "imaging/foundation/VxHeapBuffer.h"
#include "imaging/foundation/VxSharedBuffer.h"

using Tintora::AlignedAlloc;
using Tintora::AlignedFree;
using Tintora::CVxHeapBuffer;
using Tintora::CVxSharedBuffer;

namespace
{
bool Aligned64(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % 64 == 0;
}
}  // namespace

TEST(AlignedAlloc, AlignmentSizesAndFailures)
{
    for (size_t size = 0; size <= 4097; ++size)
    {
        u8* p = static_cast<u8*>(AlignedAlloc(size));
        ASSERT_NE(p, nullptr) << size;
        ASSERT_TRUE(Aligned64(p)) << size;
        if (size != 0)
        {
            p[0] = 1;
            p[size - 1] = 2;  // the whole size is usable (ASan checks the ends)
        }
        AlignedFree(p);
    }
    AlignedFree(nullptr);

    // Sizes whose rounding would wrap are refused, not truncated.
    EXPECT_EQ(AlignedAlloc(SIZE_MAX), nullptr);
    EXPECT_EQ(AlignedAlloc(SIZE_MAX - 10), nullptr);

    Tintora::AlignedAllocFailNext(2);
    EXPECT_EQ(AlignedAlloc(16), nullptr);
    EXPECT_EQ(AlignedAlloc(16), nullptr);
    void* p = AlignedAlloc(16);
    EXPECT_NE(p, nullptr);
    AlignedFree(p);
}

TEST(HeapBuffer, OwnedAndCallerMemory)
{
    CVxHeapBuffer owned(1000);
    ASSERT_NE(owned.GetData(), nullptr);
    EXPECT_TRUE(Aligned64(owned.GetData()));
    EXPECT_EQ(owned.GetData(), owned.GetBase());
    EXPECT_EQ(owned.GetCapacity(), 1000u);
    EXPECT_TRUE(owned.IsOwned());
    EXPECT_TRUE(owned.IsKindOf<CVxHeapBuffer>());
    EXPECT_FALSE(owned.IsKindOf<CVxSharedBuffer>());

    CVxHeapBuffer none(0);
    EXPECT_EQ(none.GetData(), nullptr);
    EXPECT_EQ(none.GetCapacity(), 0u);

    Tintora::AlignedAllocFailNext(1);
    CVxHeapBuffer failed(64);
    EXPECT_EQ(failed.GetData(), nullptr);
    EXPECT_EQ(failed.GetCapacity(), 0u);  // an empty buffer, not a dangling capacity

    alignas(64) u8 memory[256];
    CVxHeapBuffer wrapped(memory, sizeof(memory), 100);
    EXPECT_FALSE(wrapped.IsOwned());
    EXPECT_EQ(wrapped.GetSize(), 100u);
    EXPECT_FALSE(wrapped.Reserve(512, 0));  // caller memory never grows
    EXPECT_EQ(wrapped.GetData(), memory);
    EXPECT_EQ(wrapped.GetCapacity(), sizeof(memory));
}

TEST(HeapBuffer, AlignDataAndReserveKeepTheOffset)
{
    alignas(64) u8 memory[300];
    CVxHeapBuffer wrapped(memory + 3, 297, 0);
    EXPECT_EQ(wrapped.AlignData(16), memory + 16);
    EXPECT_EQ(wrapped.GetAvailable(), 297u - 13u);
    EXPECT_EQ(wrapped.AlignData(100), reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(memory + 3) + 99) / 100 * 100));
    EXPECT_EQ(wrapped.AlignData(0), memory + 3);

    CVxHeapBuffer owned(256);
    owned.m_pData = owned.m_pBase + 32;  // a frame buffer moves the start
    ASSERT_TRUE(owned.Reserve(4096, 0));
    EXPECT_EQ(owned.GetCapacity(), 4096u);
    EXPECT_EQ(owned.GetData() - owned.GetBase(), 32);
    EXPECT_EQ(owned.GetAvailable(), 4096u - 32u);
    std::memset(owned.GetBase(), 0xAB, 4096);  // all of it is writable

    ASSERT_TRUE(owned.Reserve(16, 0));  // the offset cannot lie past the end
    EXPECT_EQ(owned.GetData(), owned.GetBase());

    Tintora::AlignedAllocFailNext(1);
    EXPECT_FALSE(owned.Reserve(1 << 20, 0));
    EXPECT_EQ(owned.GetData(), nullptr);
    EXPECT_EQ(owned.GetCapacity(), 0u);
    EXPECT_EQ(owned.GetAvailable(), 0u);
    EXPECT_TRUE(owned.Reserve(64, 0));  // and it can be reserved again
}

TEST(SharedBuffer, ConstructorsAndClassChain)
{
    CVxSharedBuffer* owned = new CVxSharedBuffer(128);
    EXPECT_EQ(owned->GetShareCount(), 1);
    EXPECT_TRUE(owned->IsOwned());
    EXPECT_TRUE(Aligned64(owned->GetData()));
    EXPECT_TRUE(owned->IsKindOf<CVxSharedBuffer>());
    EXPECT_TRUE(owned->IsKindOf<CVxHeapBuffer>());
    const CVxHeapBuffer* asHeap = owned;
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

TEST(SharedBufferThreaded, ConcurrentSharesDeleteOnce)
{
    CVxSharedBuffer* buffer = new CVxSharedBuffer(64);
    constexpr int kThreads = 8;
    constexpr int kRounds = 100000;
    std::atomic<int> zeros{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                buffer->AddShare();
                if (buffer->Release() == 0)
                    zeros.fetch_add(1);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(zeros.load(), 0);
    EXPECT_EQ(buffer->GetShareCount(), 1);
    EXPECT_EQ(buffer->Release(), 0);
}

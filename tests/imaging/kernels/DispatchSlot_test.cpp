/*
 * Checks the slots that pick a kernel build for the running processor on their first call and keep
 * that choice. Two toy kernels report through an out parameter which of them ran, and a shared
 * counter records each selection, so the tests can tell a first call from a later one. The same is
 * then checked for the real byte swap and copy slots, with threads racing some of the first calls.
 * A slot stays resolved once called, so tests that need an untouched one use their own variable or
 * tag type.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/BlockKernels.h"
#include "imaging/kernels/ByteSwapSlots.h"
#include "imaging/kernels/SimdDispatch.h"

namespace {

using TestFn = int (*)(int, int*);

// Two "builds" that differ visibly, and which one ran.
int KernelWide(int x, int* ran) {
    *ran = 2;
    return x * 3;
}
int KernelBase(int x, int* ran) {
    *ran = 1;
    return x * 3;
}

// Direct calls to SelectTest count too, and the total runs on across tests, so tests compare
// differences.
std::atomic<int> g_selections{0};

TestFn SelectTest(const CVxCPUInfo& cpu) {
    g_selections.fetch_add(1, std::memory_order_relaxed);
    return cpu.Has(eVxAVX2) ? &KernelWide : &KernelBase;
}

VX_SIMD_DISPATCH_SLOT(s_first, TestFn, &SelectTest);
VX_SIMD_DISPATCH_SLOT(s_afterDisable, TestFn, &SelectTest);
VX_SIMD_DISPATCH_SLOT(s_raced, TestFn, &SelectTest);

TEST(DispatchSlot, FirstCallDoesTheWorkAndPatchesTheSlot) {
    EXPECT_FALSE(s_first.IsResolved());
    const int before = g_selections.load();
    int ran = 0;
    EXPECT_EQ(s_first(7, &ran), 21);
    // This direct call adds the second of the two selections expected below.
    const TestFn chosen = SelectTest(CVxCPUInfo::Get());
    EXPECT_EQ(ran, chosen == &KernelWide ? 2 : 1);
    EXPECT_TRUE(s_first.IsResolved());
    EXPECT_EQ(s_first.Current(), chosen);
    int ranLater = 0;
    EXPECT_EQ(s_first(7, &ranLater), 21);
    EXPECT_EQ(ranLater, ran);
    EXPECT_EQ(g_selections.load() - before, 2);  // the resolver once, and our own question
}

TEST(DispatchSlot, LaterFeatureChangesLeaveAResolvedSlotAlone) {
    CVxCPUInfo& cpu = CVxCPUInfo::Get();
    int ran = 0;
    s_afterDisable(1, &ran);
    const TestFn resolved = s_afterDisable.Current();
    // CVxCPUInfo::Get() is shared by the process, so the feature is enabled again before the test
    // ends.
    cpu.DisableFeature(eVxAVX2);
    s_afterDisable(1, &ran);
    EXPECT_EQ(s_afterDisable.Current(), resolved);
    EXPECT_EQ(SelectTest(cpu), &KernelBase);  // a fresh selection would differ
    cpu.EnableFeature(eVxAVX2);
    EXPECT_EQ(cpu.Has(eVxAVX2), cpu.GetDetected()[eVxAVX2] && cpu.GetDetected()[eVxAVX]);
}

TEST(DispatchSlotThreaded, SixteenThreadsRaceTheFirstCall) {
    constexpr int kThreads = 16;
    // Holds the threads until all 16 have arrived, so their first calls can overlap.
    std::barrier start(kThreads);
    std::vector<int> results(kThreads), ran(kThreads);
    std::vector<std::thread> threads;
    const int before = g_selections.load();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            results[t] = s_raced(t, &ran[t]);
            int again = 0;
            s_raced(t, &again);
            EXPECT_EQ(again, ran[t]);
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[t], 3 * t);
        EXPECT_EQ(ran[t], ran[0]);
    }
    // Several threads may find the slot unresolved and each select, so any count from 1 to 16
    // passes; they must still agree on the kernel.
    const int resolutions = g_selections.load() - before;
    EXPECT_GE(resolutions, 1);
    EXPECT_LE(resolutions, kThreads);
    EXPECT_TRUE(s_raced.IsResolved());
}

struct ModuleA {};
struct ModuleB {};

TEST(DispatchSlot, EachModuleOwnsItsByteSwapSlots) {
    alignas(32) u8 buf[64] = {};
    // Element size 4 resolves swap32 alone; swap16 and the other tag's slots stay untouched.
    VxSwapBufferBytes<ModuleA>(buf, buf, sizeof(buf), 4);
    EXPECT_TRUE(TVxByteSwapSlots<ModuleA>::swap32.IsResolved());
    EXPECT_FALSE(TVxByteSwapSlots<ModuleA>::swap16.IsResolved());
    EXPECT_FALSE(TVxByteSwapSlots<ModuleB>::swap32.IsResolved());
    EXPECT_EQ(TVxByteSwapSlots<ModuleA>::swap32.Current(), SelectSwapBytes32(CVxCPUInfo::Get()));
}

TEST(DispatchSlotThreaded, ByteSwapSlotsRaced) {
    struct RaceTag {};
    constexpr int kThreads = 16;
    std::barrier start(kThreads);
    std::vector<std::thread> threads;
    std::vector<std::vector<u8>> bufs(kThreads, std::vector<u8>(256));
    for (int t = 0; t < kThreads; ++t) {
        for (size_t i = 0; i < 256; ++i) bufs[t][i] = static_cast<u8>(i + t);
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            // Starts one byte in, so the 2-byte elements lie at odd offsets.
            VxSwapBufferBytes<RaceTag>(bufs[t].data() + 1, bufs[t].data() + 1, 192, 2);
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) {
        // i ^ 1 is the other byte of the pair: with t = 0, bytes 1, 2 become 2, 1.
        for (size_t i = 0; i < 192; ++i) ASSERT_EQ(bufs[t][1 + i], static_cast<u8>(1 + (i ^ 1) + t)) << t << " " << i;
    }
}

// The call-site copy selects once and then runs the selected build.
TEST(DispatchSlot, CopyMemoryResolvesThroughItsSlot) {
    std::vector<u8> src(4099), dst(4099);
    for (size_t i = 0; i < src.size(); ++i) src[i] = u8(i * 7 + 1);
    for (size_t n : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(4099)}) {
        std::fill(dst.begin(), dst.end(), 0);
        VxCopyMemory(dst.data(), src.data(), n);
        EXPECT_TRUE(std::equal(src.begin(), src.begin() + n, dst.begin())) << n;
        // At n = 4099 there is no byte past the copy to check.
        if (n < dst.size()) {
            EXPECT_EQ(dst[n], 0) << n;
        }
    }
    ASSERT_TRUE(g_CopyMemorySlot.IsResolved());
    EXPECT_EQ(g_CopyMemorySlot.Current(), SelectCopyMemory(CVxCPUInfo::Get()));
}

}  // namespace

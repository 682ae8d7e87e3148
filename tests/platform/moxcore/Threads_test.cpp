/*
 * Pins down what callers may expect of executors. A sub-executor limits how many of its tasks run
 * at once and hands them to a parent, which may be a pool or another sub-executor. WaitForAll
 * returns when the batch is done, passes on an exception from a task, and lets the waiting thread
 * run queued work itself. That last point is what keeps nested batches from blocking a small pool,
 * so tests that could hang run inside RunWithDeadline.
 */
#include "platform/moxcore/MoxThreads.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/ThreadTestSupport.h"

namespace mt = moxcore::threads;

TEST(ExecutorThreaded, SubExecutorNeverRunsMoreThanItsLimit) {
    for (std::uint32_t limit : {1u, 2u, 4u}) {
        auto cpu = mt::CreateCPUBoundExecutor();
        auto sub = mt::CreateSubExecutor(cpu, limit);
        std::atomic<int> active{0}, peak{0}, ran{0};
        for (int i = 0; i < 48; ++i) {
            sub->Submit([&] {
                const int now = ++active;
                int seen = peak.load();
                // Raises peak to now without overwriting a higher value from another task. A
                // failed exchange reloads seen, and the loop ends once seen has reached now.
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
                // Holding the slot for a while makes tasks overlap, so that running too many at
                // once would show in peak.
                std::this_thread::sleep_for(std::chrono::microseconds(300));
                --active;
                ++ran;
            });
        }
        sub->WaitForAll();
        EXPECT_EQ(ran.load(), 48) << "limit " << limit;
        EXPECT_LE(peak.load(), static_cast<int>(limit)) << "limit " << limit;
        // The reported limit is capped by the pool: with 2 threads in the pool, a limit of 4 gives
        // 2.
        EXPECT_EQ(sub->GetMaxConcurrency(), std::min(limit, mt::GetCPUBoundPoolSize()));
    }
}

TEST(ExecutorThreaded, BandShapedBatchesFillEverySlot) {
    // What a band runner does: n tasks on a sub-executor of n, then wait.
    for (std::uint32_t n : {1u, 3u, 10u, 32u}) {
        auto cpu = mt::CreateCPUBoundExecutor();
        auto sub = mt::CreateSubExecutor(cpu, n);
        std::vector<int> rows(n, 0);
        // k is captured by value because the loop moves on before the task runs. Each task writes
        // its own element, so the vector needs no lock.
        for (std::uint32_t k = 0; k < n; ++k) sub->Submit([&rows, k] { rows[k] = static_cast<int>(k) + 1; });
        sub->WaitForAll();
        for (std::uint32_t k = 0; k < n; ++k) EXPECT_EQ(rows[k], static_cast<int>(k) + 1);
    }
}

TEST(ExecutorThreaded, NestedBatchesCompleteOnATwoThreadPool) {
    vxtest::RunWithDeadline([] {
        auto pool = mt::CreatePoolExecutor(2);
        std::atomic<int> inner{0};
        // More outer tasks than threads, each waiting for a batch of its own:
        // without help-first waits both workers would block for good.
        for (int o = 0; o < 6; ++o) {
            pool->Submit([&, pool] {
                auto sub = mt::CreateSubExecutor(pool, 2);
                for (int i = 0; i < 8; ++i) {
                    sub->Submit([&, sub] {
                        auto leaf = mt::CreateSubExecutor(sub, 1);
                        leaf->Submit([&] { ++inner; });
                        leaf->WaitForAll();
                    });
                }
                sub->WaitForAll();
            });
        }
        pool->WaitForAll();
        // 6 outer tasks times 8 inner ones, each with a single leaf, give 48.
        EXPECT_EQ(inner.load(), 48);
    });
}

TEST(ExecutorThreaded, WaiterRunsQueuedTasksItself) {
    vxtest::RunWithDeadline([] {
        auto pool = mt::CreatePoolExecutor(1);
        std::latch release(1);
        auto blocker = mt::CreateSubExecutor(pool, 1);
        blocker->Submit([&] { release.wait(); });  // occupies the only worker
        // Gives the worker time to pick up the blocker, so that it is already held when the next
        // task is submitted.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

        auto work = mt::CreateSubExecutor(pool, 1);
        std::thread::id ranOn;
        work->Submit([&] { ranOn = std::this_thread::get_id(); });
        work->WaitForAll();
        // The worker stays blocked until the latch is released below, so the task could finish
        // only on the waiting thread. Releasing before the wait would let the worker take it and
        // prove nothing.
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        release.count_down();
        blocker->WaitForAll();
    });
}

TEST(ExecutorThreaded, TaskExceptionReachesTheWaiterOnce) {
    auto sub = mt::CreateSubExecutor(mt::CreateCPUBoundExecutor(), 2);
    std::atomic<int> ran{0};
    sub->Submit([] { throw std::runtime_error("band failed"); });
    for (int i = 0; i < 4; ++i) sub->Submit([&] { ++ran; });
    EXPECT_THROW(sub->WaitForAll(), std::runtime_error);
    EXPECT_EQ(ran.load(), 4);  // the other tasks still ran
    // The first wait handed over the exception and cleared it, so the sub-executor can be waited
    // on again.
    EXPECT_NO_THROW(sub->WaitForAll());
}

TEST(ExecutorThreaded, ReleasedExecutorsStillRunTheirTasks) {
    vxtest::RunWithDeadline([] {
        std::latch done(16);
        {
            auto pool = mt::CreatePoolExecutor(2);
            auto sub = mt::CreateSubExecutor(pool, 2);
            // The handles to pool and sub are gone at the end of this block, perhaps before the
            // tasks have run. The latch is declared outside it because the tasks still refer to
            // it.
            for (int i = 0; i < 16; ++i) sub->Submit([&] { done.count_down(); });
        }
        done.wait();
    });
}

TEST(Executor, PoolSizeFollowsTheAffinityMask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    // The pool counts the CPUs this thread may run on, not those in the machine: pinned to 2 of
    // 16, it has 2 threads.
    EXPECT_EQ(mt::GetCPUBoundPoolSize(), static_cast<std::uint32_t>(CPU_COUNT(&set)));
    EXPECT_FALSE(mt::IsPoolThread());
}

TEST(ExecutorThreaded, CurrentThreadIdIsTheKernelId) {
    EXPECT_EQ(mt::GetCurrentThreadID(), static_cast<std::uint32_t>(gettid()));
    std::uint32_t other = 0;
    std::thread([&] { other = mt::GetCurrentThreadID(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mt::GetCurrentThreadID());
}

TEST(ExecutorThreaded, ManyCallersShareThePool) {
    vxtest::RunWithDeadline([] {
        std::atomic<int> leaves{0};
        std::vector<std::thread> callers;
        for (int c = 0; c < 6; ++c)
            callers.emplace_back([&] {
                for (int batch = 0; batch < 10; ++batch) {
                    auto cpu = mt::CreateCPUBoundExecutor();
                    auto sub = mt::CreateSubExecutor(cpu, 4);
                    for (int k = 0; k < 8; ++k)
                        sub->Submit([&, sub] {
                            // This task keeps one of the 4 slots of its parent while it waits for
                            // a batch submitted through that same parent. With several callers
                            // doing this at once, progress depends on waiting threads running
                            // queued tasks.
                            auto nested = mt::CreateSubExecutor(sub, 2);
                            for (int i = 0; i < 3; ++i) nested->Submit([&] { ++leaves; });
                            nested->WaitForAll();
                        });
                    sub->WaitForAll();
                }
            });
        // The callers and their tasks refer to leaves, so they must be joined before it is read.
        for (auto& t : callers) t.join();
        EXPECT_EQ(leaves.load(), 6 * 10 * 8 * 3);
    });
}

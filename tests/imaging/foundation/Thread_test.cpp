/*
 * Drives CVxThread through starting, a refused second start, timed and untimed waits, restarting,
 * an overridden Run() and a throwing body. Thread bodies write to objects the test owns, and the
 * tests read the results after waiting, so Wait() is what orders worker and test. The last test
 * has a worker register itself with the profiling manager and looks it up by id from the main
 * thread.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <latch>
#include <string>

#include "imaging/foundation/threads/detail/VxProfilingManager.h"
#include "imaging/foundation/threads/detail/VxThread.h"

namespace {

class CCountingThread : public CVxThread {
public:
    // Waits here because runs and the Run() override are gone once this destructor has finished,
    // while a worker might still be using them.
    ~CCountingThread() override { Wait(); }
    std::atomic<int> runs{0};

protected:
    void Run() override { ++runs; }
};

}  // namespace

TEST(ThreadThreaded, StartsOnceWhileRunningAndRestartsAfterwards) {
    std::atomic<int> runs{0};
    std::latch go(1);
    // The latch holds the first run open, so the refused Start() and the timed-out waits do not
    // depend on scheduling. It stays at zero afterwards, so the restarted body passes straight
    // through.
    CVxThread t([&] {
        ++runs;
        go.wait();
    });
    EXPECT_TRUE(t.Wait(0));  // never started: not running
    ASSERT_TRUE(t.Start());
    EXPECT_FALSE(t.Start());
    EXPECT_FALSE(t.Wait(0));
    EXPECT_FALSE(t.Wait(10));
    go.count_down();
    EXPECT_TRUE(t.Wait());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(t.Wait(0));  // ended
    EXPECT_FALSE(t.IsRunning());

    ASSERT_TRUE(t.Start());  // an ended thread may run again
    EXPECT_TRUE(t.Wait());
    EXPECT_EQ(runs.load(), 2);
}

TEST(ThreadThreaded, OverriddenRunAndThrowingBody) {
    CCountingThread counting;
    ASSERT_TRUE(counting.Start());
    EXPECT_TRUE(counting.Wait(5000));
    EXPECT_EQ(counting.runs.load(), 1);

    // The exception must stay inside the worker: the thread still has to count as ended and let
    // Wait() succeed.
    CVxThread throwing([] { throw 42; });
    ASSERT_TRUE(throwing.Start());
    EXPECT_TRUE(throwing.Wait(5000));
    EXPECT_FALSE(throwing.IsRunning());
}

TEST(ThreadThreaded, CurrentIdAndProfilerRegistration) {
    const u32 mainId = CVxThread::GetCurrentId();
    EXPECT_EQ(mainId, static_cast<u32>(gettid()));
    u32 workerId = 0;
    CVxThread t([&] {
        workerId = CVxThread::GetCurrentId();
        CVxProfilingManager::Instance().RegisterThread(std::to_string(workerId).c_str());
        CVxProfilingManager::Instance().MarkEvent("band");
    });
    ASSERT_TRUE(t.Start());
    ASSERT_TRUE(t.Wait());
    EXPECT_NE(workerId, mainId);
    EXPECT_TRUE(CVxProfilingManager::Instance().IsThreadRegistered(workerId));
    EXPECT_EQ(CVxProfilingManager::Instance().GetThreadName(workerId), std::to_string(workerId));
    EXPECT_EQ(&CVxProfilingManager::Instance(), &CVxProfilingManager::Instance());
}

// The row-band runner: plans and runs over the executor.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/foundation/threads/detail/VxThread.h"
#include "support/ThreadTestSupport.h"

namespace {

// ---------------------------------------------------------------- band planner

TEST(BandPlanner, CountsAndBounds) {
    // A first argument of 0 leaves the choice to the second; the result is then held to the row
    // count, to 32 and to at least 1. So 16 over 10 rows gives 10, 64 over 1000 rows gives 32, and
    // 0 still gives 1. A nonzero first argument wins over the second, but the row count still caps
    // it: 100 over one row gives 1.
    EXPECT_EQ(CVxRowBands::BandCountFor(0, 16, 10), 10u);
    EXPECT_EQ(CVxRowBands::BandCountFor(0, 64, 1000), 32u);
    EXPECT_EQ(CVxRowBands::BandCountFor(3, 64, 1000), 3u);
    EXPECT_EQ(CVxRowBands::BandCountFor(0, 0, 1000), 1u);
    EXPECT_EQ(CVxRowBands::BandCountFor(100, 1, 1), 1u);

    const CVxRowBands::SBandPlan ten = CVxRowBands::PlanBands(CVxRowBands::BandCountFor(0, 16, 10), 0, 10);
    ASSERT_EQ(ten.uCount, 10u);
    for (u32 k = 0; k < 10; ++k) {
        EXPECT_EQ(ten.uBegin[k], k);
        EXPECT_EQ(ten.uEnd[k], k + 1);
    }
    const CVxRowBands::SBandPlan big = CVxRowBands::PlanBands(CVxRowBands::BandCountFor(0, 64, 1000), 0, 1000);
    ASSERT_EQ(big.uCount, 32u);
    for (u32 k = 0; k < 32; ++k) {
        // The end of band k uses the same formula as the start of band k + 1, so bands can neither
        // overlap nor leave a gap. Integer division spreads the remainder: the bands start 0..31,
        // 31..62, 62..93, 93..125, so heights are 31 or 32 rows.
        EXPECT_EQ(big.uBegin[k], k * 1000 / 32);
        EXPECT_EQ(big.uEnd[k], (k + 1) * 1000 / 32);
    }
    // Three rows cannot feed four bands, so the plan shrinks to three bands of one row. Ends are
    // exclusive: the last band is row 12 and its end is 13.
    const CVxRowBands::SBandPlan sub = CVxRowBands::PlanBands(4, 10, 13);
    ASSERT_EQ(sub.uCount, 3u);
    EXPECT_EQ(sub.uBegin[0], 10u);
    EXPECT_EQ(sub.uEnd[2], 13u);
    // An empty range plans zero bands, although BandCountFor itself does not go below 1.
    EXPECT_EQ(CVxRowBands::PlanBands(4, 5, 5).uCount, 0u);
    EXPECT_EQ(CVxRowBands::PlanBands(1000, 0, 0xFFFFE).uCount, 32u);
    EXPECT_EQ(CVxRowBands::PlanBands(1000, 0, 0xFFFFE).uEnd[31], 0xFFFFEu);
}

// ---------------------------------------------------------------- band runner

TEST(BandRunnerThreaded, EveryBandOnceAndTheCallerTakesBands) {
    vxtest::RunWithDeadline([] {
        const CVxRowBands::SBandPlan plan = CVxRowBands::PlanBands(32, 0, 1000);
        std::atomic<u32> runs[32] = {};
        std::mutex m;
        std::set<u32> threads;
        const u32 caller = CVxThread::GetCurrentId();
        // The lambda captures locals by reference and the counters are read right after the call,
        // so RunBands must not return while a band is still running.
        ASSERT_TRUE(CVxRowBands::RunBands(plan, [&](u32 b, u32 e, u32 k) {
            EXPECT_EQ(b, plan.uBegin[k]);
            EXPECT_EQ(e, plan.uEnd[k]);
            runs[k].fetch_add(1);
            // The set is not thread-safe, hence the lock. The guard lives until the lambda ends,
            // so the sleep happens under it: 32 bands take at least 64 ms in total, which gives
            // other threads time to join in before the caller has taken everything.
            std::lock_guard<std::mutex> lock(m);
            threads.insert(CVxThread::GetCurrentId());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }));
        for (u32 k = 0; k < 32; ++k) EXPECT_EQ(runs[k].load(), 1u) << k;
        EXPECT_TRUE(threads.count(caller));  // the waiting thread ran bands itself
        EXPECT_GT(threads.size(), 1u);
    });
}

// Band 0 waits for band 1: a band queued behind a running one would never
// start.
TEST(BandRunnerThreaded, NoBandWaitsBehindAnother) {
    vxtest::RunWithDeadline(
        [] {
            std::atomic<bool> second{false};
            // Two rows in two bands give k = 0 and k = 1. Run in order on one thread, band 0 would
            // spin forever on a flag that only band 1 sets.
            ASSERT_TRUE(CVxRowBands::RunBands(CVxRowBands::PlanBands(2, 0, 2), [&](u32, u32, u32 k) {
                if (k == 1) {
                    second = true;
                    return;
                }
                while (!second) std::this_thread::yield();
            }));
        },
        std::chrono::seconds(20));
}

TEST(BandRunnerThreaded, AThrowingBandFailsTheRun) {
    vxtest::RunWithDeadline([] {
        // One band and eight bands both have to turn the exception into a false result instead of
        // letting it reach the caller.
        for (u32 bands : {1u, 8u}) {
            std::atomic<u32> ran{0};
            EXPECT_FALSE(CVxRowBands::RunBands(CVxRowBands::PlanBands(bands, 0, 64), [&](u32, u32, u32 k) {
                ran.fetch_add(1);
                if (k == 0) throw std::runtime_error("band");
            })) << bands;
            // Only a lower bound: the test leaves open how many other bands still run once band 0
            // has thrown.
            EXPECT_GE(ran.load(), 1u);
        }
        EXPECT_TRUE(CVxRowBands::RunBands(CVxRowBands::PlanBands(4, 0, 0), [](u32, u32, u32) { FAIL(); }));  // no rows, no bands
    });
}

TEST(BandPlanner, FramePlansFollowTheSettingAndTheMinimumHeight) {
    // The band count is a static setting that outlives the test. The old value is read when the
    // object is built, before the first SetBandCount, and put back on any exit from the scope.
    struct Restore {
        u32 v = CVxRowBands::GetBandCount();
        ~Restore() { CVxRowBands::SetBandCount(v); }
    } restore;
    CVxRowBands::SetBandCount(3);
    EXPECT_EQ(CVxRowBands::PlanFrame(2160).uCount, 3u);
    EXPECT_EQ(CVxRowBands::PlanFrame(2160, 7).uCount, 7u);  // an explicit count wins
    // 40 / 16 gives 2 bands, below the setting of 3. For 10 rows the division gives 0, which is
    // raised to 1.
    EXPECT_EQ(CVxRowBands::PlanFrame(40).uCount, 2u);       // 16-row minimum
    EXPECT_EQ(CVxRowBands::PlanFrame(10).uCount, 1u);
    EXPECT_EQ(CVxRowBands::PlanFrame(10, 5).uCount, 5u);  // tests may split small frames
    EXPECT_EQ(CVxRowBands::PlanFrame(0).uCount, 0u);
    CVxRowBands::SetBandCount(0);
    const CVxRowBands::SBandPlan all = CVxRowBands::PlanFrame(100000);
    // With the setting at 0 the count is not fixed by the test, so only its lower bound and the
    // full coverage of the rows are checked.
    EXPECT_GE(all.uCount, 1u);
    EXPECT_EQ(all.uEnd[all.uCount - 1], 100000u);
}

}  // namespace

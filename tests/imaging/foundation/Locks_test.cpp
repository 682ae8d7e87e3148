/*
 * Checks the recursive mutex and the read-write lock by what other threads can obtain. Ownership
 * belongs to a thread, so the helpers probe from a short-lived thread and join it before they use
 * its answer. A waiting writer is recognised by a new reader being refused, which lets tests reach
 * an exact state without guessing at delays. The three tests in which threads could block each
 * other for good run under a deadline.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "imaging/foundation/threads/VxMutex.h"
#include "imaging/foundation/threads/detail/VxReadWriteLock.h"
#include "support/ThreadTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;

// The caller may own the mutex, and a recursive Lock would then succeed at once, so a new thread
// has to try. That thread also unlocks, because an Unlock from any other thread has no effect. The
// join makes reading got free of a race.
bool TryLockElsewhere(CVxMutex& m, u32 timeoutMs = 0) {
    bool got = false;
    std::thread([&] {
        got = m.Lock(timeoutMs);
        if (got) m.Unlock();
    }).join();
    return got;
}

// A new thread holds no read level yet, so it is treated as a newcomer and not as a nested reader.
bool TryReadElsewhere(CVxReadWriteLock& l) {
    bool got = false;
    std::thread([&] {
        got = l.LockRead(0);
        if (got) l.UnlockRead();
    }).join();
    return got;
}

// Waits until a writer on another thread holds the gate: then a fresh
// reader is refused.
void AwaitWaitingWriter(CVxReadWriteLock& l) {
    // Call this only while nobody holds the write lock, since an active writer refuses readers
    // just as a waiting one does. The limit turns a writer that never arrives into a failure
    // instead of an endless loop.
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (TryReadElsewhere(l)) {
        ASSERT_LT(Clock::now(), until) << "the writer never started waiting";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

TEST(MutexThreaded, RecursiveForTheOwnerOnly) {
    CVxMutex m;
    ASSERT_TRUE(m.Lock());
    ASSERT_TRUE(m.Lock(0));
    EXPECT_FALSE(TryLockElsewhere(m));
    m.Unlock();
    EXPECT_FALSE(TryLockElsewhere(m));  // one level still held
    m.Unlock();
    EXPECT_TRUE(TryLockElsewhere(m));
}

TEST(MutexThreaded, TimedLockGivesUpAfterTheTimeout) {
    CVxMutex m;
    ASSERT_TRUE(m.Lock());
    // Taken before the thread starts, so the measured time can only be longer than the wait
    // itself. There is no upper bound, which a busy machine could exceed.
    const auto t0 = Clock::now();
    EXPECT_FALSE(TryLockElsewhere(m, 20));
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(20));
    m.Unlock();
    EXPECT_TRUE(TryLockElsewhere(m, 20));
}

TEST(MutexThreaded, UnlockByAnotherThreadIsIgnored) {
    CVxMutex m;
    ASSERT_TRUE(m.Lock());
    std::thread([&] { m.Unlock(); }).join();
    // Still refused, so the owner kept its lock despite the foreign Unlock.
    EXPECT_FALSE(TryLockElsewhere(m));
    m.Unlock();
}

TEST(MutexThreaded, AbandonedMutexCountsAsAcquired) {
    CVxMutex m;
    std::thread([&] { ASSERT_TRUE(m.Lock()); }).join();  // ends holding it
    // Succeeds although the earlier owner ended without unlocking. This Lock and the next add one
    // level each, so two Unlocks are needed before another thread gets in.
    ASSERT_TRUE(m.Lock(1000));
    EXPECT_TRUE(m.Lock(0));  // usable and recursive again
    m.Unlock();
    m.Unlock();
    EXPECT_TRUE(TryLockElsewhere(m));
}

TEST(MutexThreaded, GuardsSharedCounter) {
    CVxMutex m;
    // A plain long on purpose: if two threads were ever inside together, increments could get lost
    // and the sum would miss 4 * 20000.
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CVxMutexLock lock(m, i % 2 ? 50 : kVxInfinite);
                if (lock.IsLocked()) ++counter;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 80000);
}

// The count is that of the calling thread, not of the whole lock.
TEST(ReadWriteLockThreaded, PerThreadReadCounts) {
    CVxReadWriteLock l;
    EXPECT_EQ(l.GetReadCount(), 0u);
    ASSERT_TRUE(l.LockRead());
    ASSERT_TRUE(l.LockRead(0));
    EXPECT_EQ(l.GetReadCount(), 2u);
    EXPECT_TRUE(TryReadElsewhere(l));  // readers share
    l.UnlockRead();
    EXPECT_EQ(l.GetReadCount(), 1u);
    l.UnlockRead();
    EXPECT_EQ(l.GetReadCount(), 0u);
    // The count is unsigned, so going below 0 would show up as a huge number.
    l.UnlockRead();  // not held: ignored
    EXPECT_EQ(l.GetReadCount(), 0u);
}

TEST(ReadWriteLockThreaded, WriterExcludesReadersUntilTimeout) {
    CVxReadWriteLock l;
    ASSERT_TRUE(l.LockWrite());
    EXPECT_TRUE(l.IsWriter());
    ASSERT_TRUE(l.LockWrite(0));  // recursive for the writer
    // Starts as true so that the check fails unless the thread really stored a refusal.
    bool got = true;
    Clock::duration waited{};
    std::thread([&] {
        const auto t0 = Clock::now();
        got = l.LockRead(30);
        waited = Clock::now() - t0;
        if (got) l.UnlockRead();
    }).join();
    EXPECT_FALSE(got);
    EXPECT_GE(waited, std::chrono::milliseconds(30));
    ASSERT_TRUE(l.LockRead(0));  // the writer may read its own data
    l.UnlockRead();
    l.UnlockWrite();
    // Two write levels were taken, so readers stay out after the first UnlockWrite.
    EXPECT_FALSE(TryReadElsewhere(l));
    l.UnlockWrite();
    EXPECT_TRUE(TryReadElsewhere(l));
}

TEST(ReadWriteLockThreaded, NestedReadPassesAWaitingWriter) {
    vxtest::RunWithDeadline([] {
        CVxReadWriteLock l;
        ASSERT_TRUE(l.LockRead());
        std::atomic<bool> wrote{false};
        std::thread writer([&] {
            ASSERT_TRUE(l.LockWrite());
            wrote = true;
            l.UnlockWrite();
        });
        // Without this wait the nested read could run before the writer queues, and the test would
        // prove nothing.
        AwaitWaitingWriter(l);
        // The outer read of this thread holds the writer back; a nested read
        // that queued behind the writer would never return.
        ASSERT_TRUE(l.LockRead(kVxInfinite));
        EXPECT_FALSE(wrote.load());
        l.UnlockRead();
        l.UnlockRead();
        // The writer can finish only after both read levels are gone, so the join has to follow
        // both unlocks.
        writer.join();
        EXPECT_TRUE(wrote.load());
    });
}

TEST(ReadWriteLockThreaded, WriteUnderOwnReadWaitsOnlyForOthers) {
    vxtest::RunWithDeadline([] {
        CVxReadWriteLock l;
        ASSERT_TRUE(l.LockRead());
        // The thread's own read level does not block its write, and it is still counted after
        // UnlockWrite.
        ASSERT_TRUE(l.LockWrite(1000));  // no other reader: at once
        EXPECT_TRUE(l.IsWriter());
        EXPECT_FALSE(TryReadElsewhere(l));
        l.UnlockWrite();
        EXPECT_EQ(l.GetReadCount(), 1u);

        // With a plain writer already waiting for us, we still get to write
        // first instead of waiting for it.
        std::atomic<bool> wrote{false};
        std::thread writer([&] {
            ASSERT_TRUE(l.LockWrite());
            wrote = true;
            l.UnlockWrite();
        });
        AwaitWaitingWriter(l);
        // The queued writer waits for our read level to go. If we queued behind it, neither could
        // move, so our request has to pass it; the timeout would report a failure.
        ASSERT_TRUE(l.LockWrite(1000));
        EXPECT_FALSE(wrote.load());
        l.UnlockWrite();
        l.UnlockRead();
        writer.join();
        EXPECT_TRUE(wrote.load());
    });
}

TEST(ReadWriteLockThreaded, TwoReadersAskingToWriteDoNotDeadlock) {
    // Both threads read, then both ask to write. Phase 1 says that the other thread has its read
    // level; phase 2 says that this thread is already waiting to write. The second request must be
    // refused, because each would otherwise wait for the other to stop reading.
    vxtest::RunWithDeadline([] {
        CVxReadWriteLock l;
        std::atomic<int> phase{0};
        bool otherGot = true;
        ASSERT_TRUE(l.LockRead());
        std::thread other([&] {
            ASSERT_TRUE(l.LockRead());
            phase = 1;
            while (phase.load() != 2) std::this_thread::yield();
            otherGot = l.LockWrite();  // we wait to write: refused, not stuck
            if (otherGot) l.UnlockWrite();
            l.UnlockRead();
        });
        while (phase.load() != 1) std::this_thread::yield();
        // Needs a thread of its own, because this one is about to block in LockWrite and could not
        // report that it is waiting.
        std::thread probe([&] {
            AwaitWaitingWriter(l);  // we now wait to write
            phase = 2;
        });
        ASSERT_TRUE(l.LockWrite());  // waits until the other drops its read
        l.UnlockWrite();
        l.UnlockRead();
        probe.join();
        other.join();
        EXPECT_FALSE(otherGot);
    });
}

TEST(ReadWriteLockThreaded, ReadersAndWritersStayConsistent) {
    CVxReadWriteLock l;
    // Plain variables guarded by the lock alone. A reader that got in between the two increments
    // would see them differ.
    long a = 0, b = 0;  // a writer keeps them equal
    std::atomic<bool> broken{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 3000; ++i) {
                // Each thread writes in every fourth round, shifted by its number so that reads
                // and writes mix. 3000 divides by 4, so that makes 750 writes per thread and 4500
                // in total.
                if ((i + t) % 4 == 0) {
                    if (!l.LockWrite()) continue;
                    ++a;
                    ++b;
                    l.UnlockWrite();
                } else {
                    ASSERT_TRUE(l.LockRead());
                    if (a != b) broken = true;
                    // Takes a second read level while writers may be queued, which must not block.
                    if (i % 7 == 0 && l.LockRead(0)) l.UnlockRead();  // re-entrant
                    l.UnlockRead();
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_FALSE(broken.load());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, 6 * 3000 / 4);
}

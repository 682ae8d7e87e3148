/*
 * Checks that a distributor passes each kind of event to its listeners in the order of
 * registration, and that its locks allow listeners to call back into it. Recorders append their
 * name and the event to a shared log, and the tests compare that log with the exact expected
 * sequence. A recorder can also run a callback on a change, which is how tests add, remove, notify
 * again or throw in the middle of a notification. The distributors defined elsewhere are used once
 * during static initialisation and checked later in a test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "imaging/foundation/objects/VxRunTimeTypeInfo.h"
#include "imaging/foundation/objects/detail/VxTypedNotify.h"
#include "support/ThreadTestSupport.h"

namespace {

// Several recorders write to one log, so the order between listeners can be seen. The log is not
// owned and must outlive the recorder.
class CRecorder : public CVxTypedNotify {
public:
    CRecorder(std::vector<std::string>* log, std::string name) : m_pLog(log), m_Name(std::move(name)) {}
    void ObjectChanged(CVxRunTimeTypeInfo* o) override { Record("changed", o); }
    void ObjectNotified(CVxRunTimeTypeInfo* o) override { Record("notified", o); }
    void ObjectDeleted(CVxRunTimeTypeInfo* o) override { Record("deleted", o); }
    std::function<void(CVxRunTimeTypeInfo*)> onChanged;
    CVxRunTimeTypeInfo* lastObject = nullptr;

private:
    // Logs before running the callback, so an outer event stands ahead of those its callback sets
    // off. The callback runs for "changed" only; the other two kinds are just logged.
    void Record(const char* what, CVxRunTimeTypeInfo* o) {
        lastObject = o;
        m_pLog->push_back(m_Name + ":" + what);
        if (onChanged && std::string(what) == "changed") onChanged(o);
    }
    std::vector<std::string>* m_pLog;
    std::string m_Name;
};

class CObject : public CVxRunTimeTypeInfo {};

// Registered by a static initialiser of this unit, which may run before
// the unit that defines the distributors is initialised.
std::vector<std::string> g_EarlyLog;
// Within one unit, initialisation follows the order of definition: the log must come before the
// listener that points to it, and both before the lambda that sends the first event.
CRecorder g_EarlyListener(&g_EarlyLog, "early");
const bool g_bEarlyRegistered = [] {
    g_ShadingMaskNotifier.AddListener(&g_EarlyListener);
    g_ShadingMaskNotifier.ObjectChanged(nullptr);
    return true;
}();

}  // namespace

TEST(Notify, GlobalDistributorsWorkBeforeMain) {
    ASSERT_TRUE(g_bEarlyRegistered);
    ASSERT_FALSE(g_EarlyLog.empty());
    EXPECT_EQ(g_EarlyLog[0], "early:changed");
    // The listener is a global, so it is taken out here to keep later events on this distributor
    // out of its log. A second removal finds nothing and returns false.
    g_ShadingMaskNotifier.RemoveListener(&g_EarlyListener);
    EXPECT_FALSE(g_ShadingMaskNotifier.RemoveListener(&g_EarlyListener));

    const CVxTypedNotifyDistributor* all[] = {&g_LayerNotifier, &g_GradingNotifier, &g_GradingAnimationNotifier, &g_ShadingMaskNotifier};
    const CVxMutex* mutexes[] = {&g_LayerNotifyMutex, &g_GradingNotifyMutex, &g_GradingAnimationNotifyMutex, &g_ShadingMaskNotifyMutex};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i]->GetCompanionMutex(), mutexes[i]);
        // Compares each pair once, 1 + 2 + 3 = 6 pairs, so no two names may refer to the same
        // distributor.
        for (int j = 0; j < i; ++j) EXPECT_NE(all[i], all[j]);
    }
}

TEST(Notify, ForwardsEachKindInRegistrationOrder) {
    CVxMutex m;
    CVxTypedNotifyDistributor d(&m);
    std::vector<std::string> log;
    CRecorder a(&log, "a"), b(&log, "b"), c(&log, "c");
    ASSERT_TRUE(d.AddListener(&a));
    ASSERT_TRUE(d.AddListener(&b));
    ASSERT_TRUE(d.AddListener(&c));
    EXPECT_EQ(d.GetListenerCount(), 3u);
    CObject obj;
    d.ObjectChanged(&obj);
    // A null object is legal and is passed on like any other.
    d.ObjectNotified(nullptr);
    ASSERT_TRUE(d.RemoveListener(&b));
    EXPECT_FALSE(d.RemoveListener(&b));
    d.ObjectDeleted(&obj);
    const std::vector<std::string> want = {"a:changed",  "b:changed",  "c:changed", "a:notified",
                                           "b:notified", "c:notified", "a:deleted", "c:deleted"};
    EXPECT_EQ(log, want);
    // The null event had reset lastObject to null, so this address can only come from the deletion
    // event.
    EXPECT_EQ(c.lastObject, &obj);
}

TEST(Notify, ListenersMayRemoveAndAddDuringANotification) {
    vxtest::RunWithDeadline([] {
        CVxMutex m;
        CVxTypedNotifyDistributor d(&m);
        std::vector<std::string> log;
        CRecorder a(&log, "a"), b(&log, "b"), c(&log, "c"), late(&log, "late");
        d.AddListener(&a);
        d.AddListener(&b);
        d.AddListener(&c);
        // The callback changes the list while the distributor is walking through it, so the walk
        // has to survive the loss of both the current and the next listener. Three listeners minus
        // two plus one leaves 2.
        a.onChanged = [&](CVxRunTimeTypeInfo*) {
            EXPECT_TRUE(d.RemoveListener(&b));  // a later one: not called now
            EXPECT_TRUE(d.RemoveListener(&a));  // itself
            EXPECT_TRUE(d.AddListener(&late));  // first called next time
        };
        d.ObjectChanged(nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"a:changed", "c:changed"}));
        EXPECT_EQ(d.GetListenerCount(), 2u);
        log.clear();
        d.ObjectChanged(nullptr);
        EXPECT_EQ(log, (std::vector<std::string>{"c:changed", "late:changed"}));
    });
}

TEST(Notify, NestedNotificationFinishes) {
    vxtest::RunWithDeadline([] {
        CVxMutex m;
        CVxTypedNotifyDistributor d(&m);
        std::vector<std::string> log;
        CRecorder a(&log, "a"), b(&log, "b");
        d.AddListener(&a);
        d.AddListener(&b);
        int depth = 0;
        // Each call of a notifies again until depth is 3, so three notifications are open at once
        // on one thread and its locks must let it in again. The log reads a, a, a, b, b, b: six
        // entries.
        a.onChanged = [&](CVxRunTimeTypeInfo*) {
            if (++depth < 3) d.ObjectChanged(nullptr);
        };
        d.ObjectChanged(nullptr);
        EXPECT_EQ(depth, 3);
        EXPECT_EQ(log.size(), 6u);
    });
}

TEST(NotifyThreaded, NestedWorkUnderAWaitingRegistration) {
    // Without a companion mutex another thread's AddListener reaches the
    // write lock and waits for our notification's read lock.
    vxtest::RunWithDeadline([] {
        CVxTypedNotifyDistributor d;
        std::vector<std::string> log;
        CRecorder a(&log, "a"), b(&log, "b"), other(&log, "other");
        d.AddListener(&a);
        d.AddListener(&b);
        std::thread registrar;
        bool registered = false;
        int depth = 0;
        a.onChanged = [&](CVxRunTimeTypeInfo*) {
            // The nested ObjectChanged below reaches a again; without this return it would start a
            // second registrar.
            if (depth++ > 0) return;
            registrar = std::thread([&] { registered = d.AddListener(&other); });
            // Wait until the registrar holds the writer gate.
            for (;;) {
                bool free = false;
                // The probe needs a thread of its own, since this one already holds the read lock
                // and would be let in regardless. A timeout of 0 makes it fail at once instead of
                // queueing behind the writer.
                std::thread([&] {
                    free = d.GetLock().LockRead(0);
                    if (free) d.GetLock().UnlockRead();
                }).join();
                if (!free) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            d.ObjectChanged(nullptr);           // nested read passes the gate
            // The registrar waits for our read to end while we ask to write. If we had to queue
            // behind it, neither thread could go on.
            EXPECT_TRUE(d.RemoveListener(&b));  // write under our own read
        };
        d.ObjectChanged(nullptr);
        registrar.join();
        EXPECT_TRUE(registered);
        // The nested round calls a and b; b is then removed, so the outer round skips it. The new
        // listener joins only after the outer read ends and sees no event.
        EXPECT_EQ(log, (std::vector<std::string>{"a:changed", "a:changed", "b:changed"}));
        EXPECT_EQ(d.GetListenerCount(), 2u);
    });
}

TEST(NotifyThreaded, ThrowingListenerReleasesBothLocks) {
    CVxMutex m;
    CVxTypedNotifyDistributor d(&m);
    std::vector<std::string> log;
    CRecorder a(&log, "a");
    a.onChanged = [](CVxRunTimeTypeInfo*) { throw std::runtime_error("listener failed"); };
    d.AddListener(&a);
    EXPECT_THROW(d.ObjectChanged(nullptr), std::runtime_error);
    EXPECT_EQ(d.GetLock().GetReadCount(), 0u);
    bool mutexFree = false, writeFree = false;
    // Checked from another thread, because a lock left behind by this one might let its own holder
    // in again and hide the leak. The timeouts turn a leaked lock into a failure instead of a
    // hang.
    std::thread([&] {
        mutexFree = m.Lock(1000);
        if (mutexFree) m.Unlock();
        writeFree = d.GetLock().LockWrite(1000);
        if (writeFree) d.GetLock().UnlockWrite();
    }).join();
    EXPECT_TRUE(mutexFree);
    EXPECT_TRUE(writeFree);
}

/*
 * Checks that grading, layer and animation objects notify their listeners under the right mutex
 * and survive being shared between threads. The first test registers a probe on each of the three
 * global notifiers, walks a layer, a grading and an animation through their life, and counts the
 * callbacks. The second lets eight threads copy, restore, edit and release gradings built from one
 * template, then compares totals after the join. In both, listeners are registered before the
 * objects exist and removed after they are gone, so deletions are counted too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "TestShadingMask.h"
#include "imaging/foundation/objects/detail/VxTypedNotify.h"
#include "imaging/foundation/threads/VxMutex.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxKvColorTemplate.h"
#include "imaging/grading/model/VxLayerRules.h"

using namespace Tintora;

namespace {

// Callbacks arrive from several threads at once, so the counters are atomic. Relaxed order is
// enough because the totals are read after the joins.
struct SCountingListener : CVxTypedNotify {
    std::atomic<u32> changed{0}, deleted{0};
    void ObjectChanged(CVxRunTimeTypeInfo*) override { changed.fetch_add(1, std::memory_order_relaxed); }
    void ObjectDeleted(CVxRunTimeTypeInfo*) override { deleted.fetch_add(1, std::memory_order_relaxed); }
};

// While a listener runs, another thread cannot take the distributor's
// companion mutex.
struct SMutexProbe : CVxTypedNotify {
    explicit SMutexProbe(CVxMutex& m) : mutex(m) {}
    CVxMutex& mutex;
    int calls = 0, heldElsewhere = 0;
    // Tries the mutex from a second thread with a zero timeout, since a try by the notifying
    // thread itself might succeed on a lock it already holds. The join orders the write to got
    // before the read below it.
    void Probe() {
        ++calls;
        bool got = true;
        std::thread other([&] {
            got = mutex.Lock(0);
            if (got) mutex.Unlock();
        });
        other.join();
        heldElsewhere += got ? 0 : 1;
    }
    void ObjectChanged(CVxRunTimeTypeInfo*) override { Probe(); }
    void ObjectDeleted(CVxRunTimeTypeInfo*) override { Probe(); }
};

TEST(GradingThreaded, NotificationsHoldTheirCompanionMutex) {
    SMutexProbe layers(g_LayerNotifyMutex), gradings(g_GradingNotifyMutex), animations(g_GradingAnimationNotifyMutex);
    ASSERT_TRUE(g_LayerNotifier.AddListener(&layers));
    ASSERT_TRUE(g_GradingNotifier.AddListener(&gradings));
    ASSERT_TRUE(g_GradingAnimationNotifier.AddListener(&animations));
    {
        // Ownership moves inwards: the grading takes the layer and the animation takes the
        // grading. Leaving the block therefore deletes all three while the probes are still
        // registered.
        auto* layer = new CVxShaderParamStorage;
        CVxUndoData* snap = layer->GetUndoData();
        layer->RestoreUndoData(snap);
        snap->Release();
        auto* grading = new CVxGradingParamStorage;
        grading->AddLayer(layer);
        CVxGradingAnimation animation(grading);
        animation.SetKeyAtCurrentTime();
    }
    EXPECT_TRUE(g_LayerNotifier.RemoveListener(&layers));
    EXPECT_TRUE(g_GradingNotifier.RemoveListener(&gradings));
    EXPECT_TRUE(g_GradingAnimationNotifier.RemoveListener(&animations));
    EXPECT_GE(layers.calls, 2);      // restored, deleted
    EXPECT_GE(gradings.calls, 1);    // deleted
    EXPECT_EQ(animations.calls, 2);  // keys changed, deleted
    // Equal counts mean that no callback ran with its mutex free.
    EXPECT_EQ(layers.heldElsewhere, layers.calls);
    EXPECT_EQ(gradings.heldElsewhere, gradings.calls);
    EXPECT_EQ(animations.heldElsewhere, animations.calls);
}

// Threads share one template and its undo snapshots: copies read the
// shared data, writes detach, releases may drop the last share anywhere.
TEST(GradingThreaded, CopyEditAndReleaseFromEightThreads) {
    SCountingListener gradings, layers, animations;
    ASSERT_TRUE(g_GradingNotifier.AddListener(&gradings));
    ASSERT_TRUE(g_LayerNotifier.AddListener(&layers));
    ASSERT_TRUE(g_GradingAnimationNotifier.AddListener(&animations));

    Tintora::testmask::CTestMaskFactory masks;
    CVxGradingParamStorage* shared = CreateKvColorGrading(3);
    constexpr int kThreads = 8, kRounds = 40;
    std::atomic<u32> created{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads already run.
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRounds; ++r) {
                auto* copy = new CVxGradingParamStorage(*shared);
                CVxUndoData* snap = shared->GetUndoData();
                auto* restored = new CVxGradingParamStorage;
                restored->RestoreUndoData(snap);  // shares the template's data
                snap->Release();
                EXPECT_TRUE(IsGradingNoOp(*restored, true));
                // Writing the shared layers only reads them.
                CVxString xml;
                restored->WriteKeyframeXML(xml, 0);
                EXPECT_FALSE(restored->HasAnimatedMask());
                restored->SetLayerEnabled(3, false);  // detaches the whole grading
                // The value runs from 0.01 for thread 0 to 0.08 for thread 7, never the default 0,
                // so the grading stops being a no-op.
                restored->GetLayerForWrite(17)->SetDouble("Lift", 0.01 * (t + 1), "0");
                EXPECT_FALSE(IsGradingNoOp(*restored, true));
                // This edit goes through plain GetLayer, so it relies on the copy constructor
                // having given the copy its own layers; the no-op check on the template after the
                // joins would show a write that leaked.
                copy->GetLayer(17)->SetDouble("Lift", 0.5, "0");
                // Removal comes after the edit, because it moves the later layers down by one and
                // index 17 would then name another layer.
                copy->RemoveLayer(2);
                copy->NormaliseGroups();
                EXPECT_FALSE(IsGradingNoOp(*copy, true));
                CVxGradingAnimation animation(copy);  // takes the reference
                animation.SetTime(r);
                CVxGradingAnimation again(animation);
                again.SetKeyAtCurrentTime();
                restored->Release();
                created.fetch_add(2, std::memory_order_relaxed);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_TRUE(IsGradingNoOp(*shared, true));  // never written through
    shared->Release();

    EXPECT_GE(gradings.deleted.load(), created.load());
    EXPECT_GE(gradings.changed.load(), u32(kThreads * kRounds));
    EXPECT_GE(layers.deleted.load(), 27u);
    // Two animations per round give 2 * 8 * 40 = 640 deletions, and the single key set on the
    // second one gives 320 changes.
    EXPECT_EQ(animations.deleted.load(), u32(2 * kThreads * kRounds));
    EXPECT_EQ(animations.changed.load(), u32(kThreads * kRounds));
    EXPECT_TRUE(g_GradingNotifier.RemoveListener(&gradings));
    EXPECT_TRUE(g_LayerNotifier.RemoveListener(&layers));
    EXPECT_TRUE(g_GradingAnimationNotifier.RemoveListener(&animations));
}

}  // namespace

#include <gtest/gtest.h>

#include <cfloat>
#include <utility>
#include <vector>

#include "TestShadingMask.h"
#include "imaging/grading/model/VxFloatingWindow.h"
#include "imaging/grading/model/VxGradingAnimation.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxKeyframeEditorInterface.h"

using namespace Tintora;
using Tintora::testmask::CTestShadingMask;

namespace {

using KeyList = std::vector<std::pair<f64, u32>>;

// The keys as an editor lists them: the first, then each next one until the
// answer stops growing.
KeyList ListKeys(CVxKeyframeEditorInterface& e) {
    KeyList keys;
    u32 kind = 99;
    f64 t = e.GetFirstKeyTime(&kind);
    if (t == DBL_MAX) return keys;
    keys.push_back({t, kind});
    for (;;) {
        kind = 99;
        const f64 next = e.GetNextKeyTime(t, &kind);
        if (!(next > t)) {
            EXPECT_EQ(next, t - 1.0);
            EXPECT_EQ(kind, 99u);  // not written when there is none
            break;
        }
        keys.push_back({next, kind});
        t = next;
    }
    return keys;
}

// Keys at 0, 2.5 and 10 (the last closer than 1e-9 to a time the editor
// asks from is not found twice); kind 0 for a continuous key or a tweened
// keyframe, 1 otherwise.
TEST(KeyframeEditorInterface, EveryImplementerListsItsKeysTheSameWay) {
    CVxFloatingWindow window;
    window.SetCurrentTime(2.5);
    window.ToggleKeyAtCurrentTime();  // a key, not continuous
    window.SetCurrentTime(10.0);
    window.ToggleKeyAtCurrentTime();
    window.ToggleKeyAtCurrentTime();  // on the key: continuous now
    EXPECT_EQ(ListKeys(window), (KeyList{{0.0, 99u}, {2.5, 1u}, {10.0, 0u}}));

    CVxGradingAnimation animation;
    animation.SetTime(2.5);
    animation.SetKeyAtCurrentTime();  // tweened
    animation.SetKeyAtCurrentTime();  // on the key: tween off
    animation.SetTime(10.0);
    animation.SetKeyAtCurrentTime();
    EXPECT_EQ(ListKeys(animation), (KeyList{{0.0, 99u}, {2.5, 1u}, {10.0, 0u}}));

    CTestShadingMask mask(0);
    EXPECT_TRUE(ListKeys(mask).empty());  // no keys: DBL_MAX
    mask.m_Keys = {0.0, 2.5, 10.0};
    EXPECT_EQ(ListKeys(mask), (KeyList{{0.0, 0u}, {2.5, 0u}, {10.0, 0u}}));

    // Deleting and moving act on the key nearest the time, within 1e-9.
    for (CVxKeyframeEditorInterface* e :
         {static_cast<CVxKeyframeEditorInterface*>(&window), static_cast<CVxKeyframeEditorInterface*>(&animation)}) {
        e->DeleteKeyAt(2.5 + 1e-6);  // not close enough
        EXPECT_EQ(ListKeys(*e).size(), 3u);
        e->DeleteKeyAt(2.5 + 1e-10);
        e->MoveKeyAt(10.0, 4.0);
        const KeyList keys = ListKeys(*e);
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[1].first, 4.0);
        EXPECT_TRUE(e->IsAnimated());
    }
}

// What the interface itself does: keeps the editor link, returns no own
// snapshot, and notifies nothing.
TEST(KeyframeEditorInterface, TheBaseKeepsTheLinkAndNotifiesNothing) {
    struct SLink : CVxKeyframeEditorInterface::ILink {
        int calls = 0;
        void KeysChanged() override { ++calls; }
    } link;
    struct SKeys final : CVxKeyframeEditorInterface {
        CVxUndoData* GetUndoData() override { return nullptr; }
        void RestoreUndoData(CVxUndoData*) override {}
        bool IsAnimated() override { return false; }
        f64 GetFirstKeyTime(u32*) override { return DBL_MAX; }
        f64 GetNextKeyTime(f64 t, u32*) override { return t - 1.0; }
        void DeleteKeyAt(f64) override {}
        void MoveKeyAt(f64, f64) override {}
    } keys;
    EXPECT_EQ(keys.GetEditorLink(), nullptr);
    keys.SetEditorLink(&link);
    EXPECT_EQ(keys.GetEditorLink(), &link);
    keys.NotifyKeysChanged();
    EXPECT_EQ(link.calls, 0);
    EXPECT_EQ(keys.GetOwnUndoData(), nullptr);

    CVxFloatingWindow window;
    window.SetEditorLink(&link);
    EXPECT_EQ(window.GetEditorLink(), &link);
    EXPECT_EQ(window.GetOwnUndoData(), nullptr);
    window.NotifyKeysChanged();
    EXPECT_EQ(link.calls, 0);

    // The animation keeps the link in its shared data, so a copy made on
    // the first edit keeps it.
    CVxGradingAnimation animation;
    animation.SetEditorLink(&link);
    EXPECT_EQ(animation.GetOwnUndoData(), nullptr);
    CVxUndoData* snap = animation.GetUndoData();
    animation.SetKeyAtCurrentTime();
    EXPECT_EQ(animation.GetEditorLink(), &link);
    EXPECT_EQ(link.calls, 1);
    snap->Release();
}

}  // namespace

/*
 * Exercises a floating window made of eight corner curves, indices 0 to 3 for the left eye and 4
 * to 7 for the right. Key edits go through the window, which applies them to all eight curves and
 * tells the editor link, while SetCornerValue works on one corner at the current time. The later
 * tests follow the curves into pixel edges, through XML and back, and through undo snapshots.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

#include "imaging/grading/model/VxFloatingWindow.h"
#include "imaging/storage/VxXMLFile.h"

namespace {

// Counts the calls, so a test can tell one notification per edit from one per curve.
struct SLink : CVxKeyframeEditorInterface::ILink {
    int calls = 0;
    void KeysChanged() override { ++calls; }
};

TEST(FloatingWindow, DefaultIsNeitherAnimatedNorActive) {
    CVxFloatingWindow w;
    EXPECT_FALSE(w.IsAnimated());
    EXPECT_FALSE(w.IsActive());
    EXPECT_EQ(std::string(w.GetName().GetText()), "*fwindow" + std::to_string(w.GetUniqueId()));
    EXPECT_TRUE(w.IsOnKey());
    w.SetCornerValue(CVxFloatingWindow::kTopLeft, 5.0);
    EXPECT_TRUE(w.IsActive());
    EXPECT_FALSE(w.IsAnimated());
    EXPECT_EQ(w.GetCorner(0).GetKeyCount(), 1u);  // the key at 0 changed, none added

    // A copy takes over the corner values but gets its own id, and with it its own name.
    CVxFloatingWindow copy(w);
    EXPECT_NE(copy.GetUniqueId(), w.GetUniqueId());
    EXPECT_FALSE(copy.GetName() == w.GetName());
    EXPECT_TRUE(copy.IsActive());
}

TEST(FloatingWindow, KeysAreEditedOnAllCurvesAtOnce) {
    CVxFloatingWindow w;
    SLink link;
    w.SetEditorLink(&link);
    w.DeleteKeyAt(0.0);  // the only key stays
    EXPECT_EQ(w.GetCorner(0).GetKeyCount(), 1u);

    w.SetCurrentTime(10.0);
    EXPECT_FALSE(w.IsOnKey());
    w.ToggleKeyAtCurrentTime();
    EXPECT_TRUE(w.IsOnKey());
    // Eight curves gained a key, yet the link was called once in total; the refused delete and the
    // time change before it added no call.
    EXPECT_EQ(link.calls, 1);
    for (u32 c = 0; c < 8; ++c) EXPECT_EQ(w.GetCorner(c).GetKeyCount(), 2u) << c;
    EXPECT_TRUE(w.IsAnimated());
    EXPECT_TRUE(w.IsActive());

    // The 9 is a marker no key kind uses here, so the later check can prove that the argument was
    // left alone.
    u32 kind = 9;
    EXPECT_EQ(w.GetFirstKeyTime(&kind), 0.0);
    EXPECT_EQ(w.GetNextKeyTime(0.0, &kind), 10.0);
    EXPECT_EQ(kind, 1u);  // not continuous
    kind = 9;
    // With no later key the answer is 10 - 1 = 9, a time before the one asked about, which is how
    // a caller recognises the end.
    EXPECT_EQ(w.GetNextKeyTime(10.0, &kind), 9.0);  // past the end: t - 1
    EXPECT_EQ(kind, 9u);

    w.ToggleKeyAtCurrentTime();  // on a key: flips its flag
    EXPECT_EQ(w.GetNextKeyTime(0.0, &kind), 10.0);
    EXPECT_EQ(kind, 0u);

    w.MoveKeyAt(10.0, 20.0);
    for (u32 c = 0; c < 8; ++c) EXPECT_EQ(w.GetCorner(c).GetKeyRecord(1).time, 20.0) << c;
    w.SetCurrentTime(20.0);
    w.DeleteKeyAtCurrentTime();
    EXPECT_FALSE(w.IsAnimated());
    EXPECT_FALSE(w.IsOnKey());

    CVxFloatingWindow empty;
    // With no key to report, the first key time is the largest double, so it compares later than
    // any real time.
    empty.GetCorner(0).DeleteAllKeys();
    EXPECT_EQ(empty.GetFirstKeyTime(nullptr), DBL_MAX);
}

TEST(FloatingWindow, EdgesAndSlantFactors) {
    CVxFloatingWindow w;
    f64 edges[4], factors[2];
    // Edges come as left top, left bottom, right top, right bottom. They lie half a pixel outside
    // the pixel centres: -0.5 on the left and 1920 - 0.5 = 1919.5 on the right.
    w.Evaluate(1920, 1080, edges, factors, 0);
    EXPECT_EQ(edges[0], -0.5);
    EXPECT_EQ(edges[1], -0.5);
    EXPECT_EQ(edges[2], 1919.5);
    EXPECT_EQ(edges[3], 1919.5);
    EXPECT_EQ(factors[0], 1.0);
    EXPECT_EQ(factors[1], 1.0);

    w.SetCornerValue(CVxFloatingWindow::kBottomLeft, 10.0);
    w.Evaluate(100, 100, edges, factors, 0);
    EXPECT_EQ(edges[0], -0.5);
    EXPECT_EQ(edges[1], 9.5);
    // A factor is the length of the slanted edge over the picture height: 10 pixels sideways over
    // 100 lines gives sqrt(10100) / 100, about 1.00499. An upright edge gives exactly 1.
    EXPECT_NEAR(factors[0], std::sqrt(100.0 * 100.0 + 10.0 * 10.0) / 100.0, 1e-12);
    EXPECT_NEAR(factors[0], 1.00499, 1e-5);
    w.Evaluate(100, 100, edges, factors, 1);  // the right eye is untouched
    EXPECT_EQ(edges[1], -0.5);
}

TEST(FloatingWindow, XmlRoundTripAndAliases) {
    CVxFloatingWindow w;
    w.SetCornerValue(1, 3.0);
    w.SetCornerValue(6, 7.5);
    w.SetCurrentTime(5.0);
    w.SetCornerValue(0, 2.0);
    CVxString xml("<floatingwindow>\n");
    w.WriteXML(xml, 2);
    xml.Append("</floatingwindow>\n");
    EXPECT_GE(xml.Find("  <lefteye>\n    <topleft>\""), 0) << xml.GetText();

    CVxXMLFile r;
    ASSERT_TRUE(r.Open(xml, false));
    bool end = false;
    // FromXML expects the reader to stand on the enclosing element already, so its tag is consumed
    // first.
    r.NextTag(end);
    std::unique_ptr<CVxFloatingWindow> back(CVxFloatingWindow::FromXML(r, false));
    ASSERT_NE(back, nullptr);
    for (u32 c = 0; c < 8; ++c) EXPECT_EQ(back->GetCorner(c).ToString(), w.GetCorner(c).ToString()) << c;

    const char* aliases =
        "<w><righteye><left>\"0,0:4@0\"</left><right>\"0,0:6@0\"</right><other>\"1\"</other></righteye>"
        "<ignored><lefteye><left>\"0,0:9@0\"</left></lefteye></ignored></w>";
    // The short names left and right set the top corners 4 and 6. With the vertical flag they set
    // the bottom corners 5 and 7 as well, which makes both edges upright; without it those keep 0.
    for (bool vertical : {false, true}) {
        CVxXMLFile a;
        ASSERT_TRUE(a.Open(aliases, false));
        a.NextTag(end);
        std::unique_ptr<CVxFloatingWindow> v(CVxFloatingWindow::FromXML(a, vertical));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->GetCorner(4).Evaluate(0), 4.0);
        EXPECT_EQ(v->GetCorner(6).Evaluate(0), 6.0);
        EXPECT_EQ(v->GetCorner(5).Evaluate(0), vertical ? 4.0 : 0.0);
        EXPECT_EQ(v->GetCorner(7).Evaluate(0), vertical ? 6.0 : 0.0);
        EXPECT_EQ(v->GetCorner(0).Evaluate(0), 0.0);  // inside an unknown element: skipped
    }

    CVxXMLFile bad;
    // One malformed curve refuses the whole window, so a caller gets null and not a window with
    // some corners missing.
    ASSERT_TRUE(bad.Open("<w><lefteye><topleft>\"0,0:1:2@0\"</topleft></lefteye></w>", false));
    bad.NextTag(end);
    EXPECT_EQ(CVxFloatingWindow::FromXML(bad, false), nullptr);
}

TEST(FloatingWindow, UndoSnapshotsAndMemorySize) {
    CVxFloatingWindow w;
    u64 capacities = 0;
    for (u32 c = 0; c < 8; ++c) capacities += w.GetCorner(c).GetCapacity();
    // The size grows with the capacity of each curve and not with its key count, so reserved but
    // unused key slots are included.
    EXPECT_EQ(w.GetMemorySize(), 776 + 64 * capacities);

    CVxUndoData* snap = w.GetUndoData();
    w.SetCornerValue(0, 40.0);
    w.RestoreUndoData(snap);
    EXPECT_EQ(w.GetCorner(0).Evaluate(0), 0.0);
    // Restoring does not use up the snapshot; the caller still holds a reference and has to
    // release it.
    snap->Release();

    w.SetCurrentTime(3.0);
    w.ToggleKeyAtCurrentTime();
    w.SetCornerValue(2, 8.0);
    f64 held = -1;
    EXPECT_TRUE(w.GetHeldKeyTime(held));  // past the last key: held there
    EXPECT_EQ(held, 3.0);
    // Each curve is left with a single key at time 0. Corner 2 keeps the 8 it had at the current
    // time 3, so the picture there does not jump.
    w.RemoveAnimation();
    EXPECT_FALSE(w.IsAnimated());
    EXPECT_EQ(w.GetCorner(2).GetKeyRecord(0).time, 0.0);
    EXPECT_EQ(w.GetCorner(2).GetKeyRecord(0).value, 8.0);
}

}  // namespace

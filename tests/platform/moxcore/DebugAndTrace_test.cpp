/*
 * Exercises two process-wide settings stores: named text entries, and trace levels by category
 * with a default behind them. Each has a count that moves when its settings change, and the tests
 * compare it before and after a call. The settings outlive a test, so the trace tests clear the
 * category level they set before they end.
 */
#include <gtest/gtest.h>

#include "platform/moxcore/MoxDebugDatabase.h"
#include "platform/moxcore/MoxTrace.h"

namespace md = moxcore::debug;

TEST(DebugDatabase, EntriesDefaultsAndChangeCount) {
    auto& db = md::DebugDatabase::Instance();
    db.Clear();
    const auto c0 = db.GetChangeCount();
    EXPECT_FALSE(db.HasEntry("Test.Entry"));
    EXPECT_EQ(db.GetEntry("Test.Entry", "fallback"), "fallback");

    db.SetEntry("Test.Entry", "on");
    const auto c1 = db.GetChangeCount();
    EXPECT_GT(c1, c0);
    EXPECT_TRUE(db.HasEntry("Test.Entry"));
    EXPECT_EQ(db.GetEntry("Test.Entry", "fallback"), "on");

    db.SetEntry("Test.Entry", "on");  // same text: still a change
    EXPECT_GT(db.GetChangeCount(), c1);

    // Removing a name that is not there leaves the count as it was, while removing a present one
    // below raises it.
    const auto c2 = db.GetChangeCount();
    db.RemoveEntry("Test.Missing");
    EXPECT_EQ(db.GetChangeCount(), c2);
    db.RemoveEntry("Test.Entry");
    EXPECT_GT(db.GetChangeCount(), c2);
    EXPECT_FALSE(db.HasEntry("Test.Entry"));
}

TEST(Trace, EnabledFollowsLevelsAndChangesBumpTheCount) {
    md::SetDefaultTraceLevel(-1);
    md::ClearTraceLevel("QUORAN");
    EXPECT_FALSE(md::TraceEnabled("QUORAN", 7, true));

    auto count = md::TraceChangeCount();
    // A trace passes when its level is at most the category's, so 8 lets 7 and 8 through and stops
    // 10. KG.CUDAError has no level here and falls to the default of -1, which stops even level 1.
    md::SetTraceLevel("QUORAN", 8);
    EXPECT_NE(md::TraceChangeCount(), count);
    EXPECT_TRUE(md::TraceEnabled("QUORAN", 7, true));
    EXPECT_TRUE(md::TraceEnabled("QUORAN", 8, true));
    EXPECT_FALSE(md::TraceEnabled("QUORAN", 10, true));
    EXPECT_FALSE(md::TraceEnabled("KG.CUDAError", 1, true));

    count = md::TraceChangeCount();
    md::SetDefaultTraceLevel(3);
    EXPECT_NE(md::TraceChangeCount(), count);
    EXPECT_TRUE(md::TraceEnabled("KG.CUDAError", 3, true));
    EXPECT_FALSE(md::TraceEnabled("KG.CUDAError", 3, false));  // no level of its own
    EXPECT_FALSE(md::TraceEnabled("QUORAN", 10, true));        // its own level wins

    md::SetDefaultTraceLevel(-1);
    md::ClearTraceLevel("QUORAN");
}

TEST(Trace, CaptureSinkSeesOnlyEnabledTraces) {
    md::SetTraceLevel("QUORAN", 10);
    {
        md::TraceCapture capture;
        md::Trace(10, "QUORAN", "kernel invoked\r\n");
        // The default level is not set in this test. It has to be below 3 for this trace to be
        // dropped, and the test above leaves it at -1.
        md::Trace(3, "moxcore.StructuredLogging", "not enabled\r\n");
        const auto lines = capture.GetLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 10);
        EXPECT_EQ(lines[0].category, "QUORAN");
        EXPECT_EQ(lines[0].message, "kernel invoked\r\n");
    }
    md::ClearTraceLevel("QUORAN");
}

/*
 * Checks that failed assertions raised on the test's own thread and on a second, joined thread
 * land in one capture, and that the failing call returns false.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/moxcore/MoxAssert.h"

TEST(MoxAssert, CapturedFromEveryThreadAndNeverBreaking) {
    moxcore::debug::AssertCapture capture;
    EXPECT_FALSE(moxcore::debug::DoSimpleAssert("x != 0", "Src", 1, "Fn", "first"));
    std::thread([] { moxcore::debug::DoSimpleAssert("false", "Src", 2, "Fn", "second"); }).join();
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_EQ(capture.Records()[0].condition, "x != 0");
    EXPECT_TRUE(capture.Has("second"));
    EXPECT_FALSE(capture.Has("third"));
}

#include <gtest/gtest.h>

#include <thread>

#include "platform/moxcore/MoxAssert.h"

TEST(MoxAssert, CapturedFromEveryThreadAndNeverBreaking) {
    moxcore::debug::AssertCapture capture;
    moxcore::debug::DoSimpleAssert("Src", "Fn", "x != 0", "first");
    std::thread([] { moxcore::debug::DoSimpleAssert("Src", "Fn", "false", "second"); }).join();
    ASSERT_EQ(capture.Count(), 2u);
    EXPECT_EQ(capture.Records()[0].expression, "x != 0");
    EXPECT_TRUE(capture.Has("second"));
    EXPECT_FALSE(capture.Has("third"));
}

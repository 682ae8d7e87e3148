/*
 * Covers the support code around logging: JSON text for field values, stack traces, top-level
 * functions that turn exceptions into log messages, the assertion sink and typed interface
 * references. Log messages and assertions are observed by putting a capture or a sink in place
 * before the code under test runs. The interface tests use two small local types that differ in
 * their type name.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/moxcore/MoxAssert.h"
#include "platform/moxcore/MoxClassRef.h"
#include "platform/moxcore/MoxLogging.h"

TEST(Logging, JSONTextsOfFieldValues) {
    using moxcore::serialization::GetJSONUTF8String;
    EXPECT_EQ(GetJSONUTF8String(std::int64_t(-5)), "-5");
    // The smallest value has no positive counterpart in 64 bits, so a formatter that negates first
    // would overflow here.
    EXPECT_EQ(GetJSONUTF8String(std::int64_t(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(GetJSONUTF8String("NVIDIA"), "\"NVIDIA\"");
    EXPECT_EQ(GetJSONUTF8String(std::string("a\"b\\c\n\x01")), "\"a\\\"b\\\\c\\n\\u0001\"");
    EXPECT_EQ(GetJSONUTF8String(static_cast<const char*>(nullptr)), "\"\"");
    EXPECT_EQ(GetJSONUTF8String(true), "true");
}

TEST(Logging, StackTracesHoldAtMostTenFrames) {
    EXPECT_LE(moxcore::debug::GenerateStackTrace(50).size(), 10u);
    EXPECT_LE(moxcore::debug::GenerateStackTrace(3).size(), 3u);
    EXPECT_TRUE(moxcore::debug::GenerateStackTrace(0).empty());
}

TEST(Logging, TopLevelFunctionsLogWhatTheyThrow) {
    moxcore::logging::LogCapture capture;
    EXPECT_TRUE(moxcore::config::ExecuteTopLevelFunction([] {}));
    EXPECT_FALSE(moxcore::config::ExecuteTopLevelFunction([] { throw std::runtime_error("boom"); }));
    EXPECT_FALSE(moxcore::config::ExecuteTopLevelFunction([] { throw 7; }));
    // The function that returned normally logs nothing, so three calls leave two messages. The
    // thrown 7 is no std::exception and carries no text, hence the fixed wording.
    const auto m = capture.GetMessages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].message, "boom");
    EXPECT_EQ(m[0].level, 3);
    EXPECT_EQ(m[1].message, "unknown exception");
}

TEST(Logging, AssertionsAreCapturedAndNeverBreak) {
    std::vector<moxcore::debug::AssertReport> reports;
    auto previous = moxcore::debug::SetAssertSink([&](const moxcore::debug::AssertReport& r) { reports.push_back(r); });
    EXPECT_FALSE(moxcore::debug::DoSimpleAssert("x > 0", "File", 12, "F", "detail"));
    // The sink refers to the local vector, so the previous sink must be back before this test
    // returns.
    moxcore::debug::SetAssertSink(previous);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].condition, "x > 0");
    EXPECT_EQ(reports[0].line, 12);
    EXPECT_EQ(reports[0].message, "detail");
}

namespace {
struct SThing {
    static constexpr const char* kTypeName = "SThing";
    int value = 3;
    // Answers with the object for its own type name and with null for others, which is why the
    // cast to SOther below comes out empty.
    void* QueryInterfaceByName(const char* name) { return std::string(name) == kTypeName ? this : nullptr; }
};
struct SOther {
    static constexpr const char* kTypeName = "SOther";
};
}  // namespace

TEST(InterfaceRefs, TypedCastsAskByNameAndConsumeTheReference) {
    auto thing = std::make_shared<SThing>();
    moxcore::classref::InterfaceRef ref(thing);
    auto typed = moxcore::classref::InterfaceCast<SThing>(std::move(ref));
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed.pInterface->value, 3);
    EXPECT_TRUE(ref.IsEmpty());
    // The two owners are thing and typed. Had the cast copied the reference instead of moving it,
    // ref would make it three.
    EXPECT_EQ(thing.use_count(), 2);
    moxcore::classref::InterfaceRef again(thing);
    EXPECT_FALSE(moxcore::classref::InterfaceCast<SOther>(std::move(again)));
    EXPECT_FALSE(moxcore::classref::InterfaceCast<SThing>(moxcore::classref::InterfaceRef()));
    EXPECT_THROW(moxcore::config::DoThrowNullPtrException("SThing"), moxcore::config::NullPtrException);
}

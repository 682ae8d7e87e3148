/*
 * Checks a single named value that holds either a text or a number with a text made on demand, and
 * converts between that text and the typed forms. Typed reads take a fallback for texts that do
 * not parse, and the tests fix where each type uses it, where it saturates and where it keeps
 * partial results. Written forms are compared literally, since other readers of the text depend on
 * them. Copying is tested in its variants, which differ in whether name, default and weak flag
 * come along.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "imaging/storage/VxValue.h"
#include "support/LocaleTestSupport.h"

namespace {

TEST(Value, DoubleTextCacheIsFilledOnDemand)
{
    CVxValue v("x", 0.1);
    // Nothing is formatted until GetString asks for it, and asking must not turn the value into a
    // text: it stays a double and keeps its exact number.
    EXPECT_TRUE(v.GetStoredText().IsEmpty());
    EXPECT_STREQ(v.GetString().GetText(), "0.1");
    EXPECT_TRUE(v.IsDouble());
    EXPECT_EQ(v.GetDouble(7.0), 0.1);

    CVxValue exact("y", 0.123456789);
    EXPECT_EQ(exact.GetDouble(0), 0.123456789);
    EXPECT_STREQ(exact.GetString().GetText(), "0.12346");
    CVxValue three("z", 3.0);
    // The int read goes through the text, which for 3.0 is a plain 3 and parses.
    EXPECT_EQ(three.GetInt(-1), 3);
    CVxValue half("h", 2.5);
    EXPECT_EQ(half.GetInt(-1), -1);  // the int read sees the text 2.5
}

TEST(Value, DoubleTextIgnoresProcessLocale)
{
    // Makes the comma the decimal separator for the scope, so code relying on the C library's
    // locale would write 1,5 and misread 2.25.
    vxtest::ScopedCommaDecimalLocale locale(LC_NUMERIC);
    if (!locale.Active())
        GTEST_SKIP() << "no comma-decimal locale can be made here (localedef and the locales package)";
    CVxValue v("x", 1.5);
    EXPECT_STREQ(v.GetString().GetText(), "1.5");
    CVxValue t("t", "2.25");
    EXPECT_EQ(t.GetDouble(0), 2.25);
    CVxValue comma("c", "2,25");
    EXPECT_NE(comma.GetDouble(0), 2.25);  // the process's decimal comma means nothing here
}

// One text with the result of each typed read; the marker values stand for the caller's fallback
// being returned.
struct SReadCase
{
    const char* text;
    bool boolOk;
    bool boolValue;
    int byteValue;     // -1: fallback
    long long intValue;  // INT64_MIN: fallback
    long long uintValue; // -1: fallback
    u64 u64Value;
};

// Lies outside the 32-bit range, so it cannot be mistaken for a real int result.
const long long kFallback = INT64_MIN;

// The 64-bit read is the lenient one: 12a gives 12, and the empty text gives 0 where the int read
// falls back. The text -1 wraps for both unsigned types but is out of range for a byte.
const SReadCase kReads[] = {
    {"Yes", true, true, -1, kFallback, -1, 0},
    {"off", true, false, -1, kFallback, -1, 0},
    {"1", true, true, 1, 1, 1, 1},
    {"2", false, false, 2, 2, 2, 2},
    {"256", false, false, -1, 256, 256, 256},
    {"12a", false, false, -1, kFallback, -1, 12},
    {"", false, false, -1, kFallback, -1, 0},
    {"abc", false, false, -1, kFallback, -1, 0},
    {"-1", false, false, -1, -1, 4294967295LL, ~u64(0)},
    {" 42", false, false, 42, 42, 42, 42},
    // 32-bit strtol/strtoul results saturate, as files written elsewhere read.
    {"2147483648", false, false, -1, 2147483647, 2147483648LL, 2147483648ull},
    {"18446744073709551615", false, false, -1, 2147483647, 4294967295LL, ~u64(0)},
};

TEST(Value, TypedReadsOfTexts)
{
    for (const SReadCase& c : kReads) {
        SCOPED_TRACE(c.text);
        CVxValue v("v", c.text);
        // Reading with opposite fallbacks shows whether the text decided: equal results mean it
        // parsed, different ones mean the fallback came through.
        const bool b1 = v.GetBool(false), b2 = v.GetBool(true);
        EXPECT_EQ(b1 == b2, c.boolOk);
        if (c.boolOk) {
            EXPECT_EQ(b1, c.boolValue);
        }
        EXPECT_EQ(v.GetByte(77), c.byteValue < 0 ? 77 : c.byteValue);
        EXPECT_EQ(v.GetInt(-12345), c.intValue == kFallback ? -12345 : i32(c.intValue));
        EXPECT_EQ(v.GetUInt(99), c.uintValue < 0 ? 99u : u32(c.uintValue));
        EXPECT_EQ(v.GetUInt64(5), c.u64Value);
    }
}

TEST(Value, WrittenForms)
{
    CVxValue v("v");
    v.SetColor(10u | (20u << 8) | (30u << 16) | (255u << 24));
    EXPECT_STREQ(v.GetString().GetText(), "10,20,30");
    v.SetColor(10u | (20u << 8) | (30u << 16) | (128u << 24));
    EXPECT_STREQ(v.GetString().GetText(), "10,20,30,128");
    EXPECT_EQ(v.GetColor(0), 10u | (20u << 8) | (30u << 16) | (128u << 24));
    v.SetPoint(-3, 4);
    EXPECT_STREQ(v.GetString().GetText(), "-3,4");
    v.SetRect(1, 2, 3, 4);
    EXPECT_STREQ(v.GetString().GetText(), "1,2,3,4");
    CVxRect r;
    EXPECT_TRUE(v.GetRect(r, CVxRect()));
    EXPECT_EQ(r, CVxRect(1, 2, 3, 4));
    v.SetUInt64(~u64(0));
    EXPECT_EQ(v.GetUInt64(0), ~u64(0));
    v.SetBool(true);
    EXPECT_STREQ(v.GetString().GetText(), "1");
}

TEST(Value, PointKeepsComponentsReadBeforeAFailure)
{
    CVxValue v("p", "5,x");
    SVxPoint p;
    // False reports the failure, yet the output is set: x is the 5 that was read, y the fallback's
    // 8.
    EXPECT_FALSE(v.GetPoint(p, SVxPoint{7, 8}));
    EXPECT_EQ(p, (SVxPoint{5, 8}));
}

TEST(Value, BinaryRoundTripsInBothForms)
{
    const u8 bytes[] = {0, 255, 16};
    CVxValue v("b", bytes, 3);
    EXPECT_STREQ(v.GetString().GetText(), "00FF10");
    u8 out[5];
    EXPECT_EQ(v.GetBinarySize(), 3u);
    // The three stored bytes come first and the rest of the larger buffer gets the fill byte.
    EXPECT_TRUE(v.GetBinary(out, 5, 0xAA));
    const u8 expected[] = {0, 255, 16, 0xAA, 0xAA};
    EXPECT_EQ(std::memcmp(out, expected, 5), 0);
    EXPECT_FALSE(v.GetBinary(out, 2, 0x11));  // too small: fill bytes stay
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[1], 0x11);

    CVxString x;
    // Produces the other text encoding, which GetBinary must recognise from the text itself.
    x.EncodeBinary(bytes, 3, false);
    CVxValue vx("x", x);
    u8 back[3] = {};
    EXPECT_TRUE(vx.GetBinary(back, 3, 0));
    EXPECT_EQ(std::memcmp(back, bytes, 3), 0);

    CVxValue empty("e");
    // Zero bytes give an empty text, and reading it fails with the buffer filled, here with 0x5A.
    empty.SetBinary(bytes, 0);
    EXPECT_TRUE(empty.GetString().IsEmpty());
    u8 one = 0;
    EXPECT_FALSE(empty.GetBinary(&one, 1, 0x5A));
    EXPECT_EQ(one, 0x5A);
}

TEST(Value, TimeCodeReadUsesTheFallbackRate)
{
    CVxTimeCode at25(false, 0, 0, 1, 0, 25.0, false);
    CVxValue v("t", at25);
    CVxTimeCode out;
    // The text carries no rate the caller can rely on here; with the fallback's 25 frames per
    // second, one second reads as 25 frames.
    EXPECT_TRUE(v.GetTimeCode(out, CVxTimeCode(false, 0, 0, 0, 0, 25.0, false)));
    EXPECT_EQ(out.GetFrameCount(), 25);
    CVxValue bad("t", "not a timecode");
    CVxTimeCode fallback(false, 1, 2, 3, 4, 25.0, false);
    // An unreadable text returns false and copies the fallback's fields to the output.
    EXPECT_FALSE(bad.GetTimeCode(out, fallback));
    EXPECT_EQ(out.m_uHours, 1u);
    EXPECT_EQ(out.m_uFrames, 4u);
}

TEST(Value, CopiesAndSetValue)
{
    CVxValue d("d", 0.5);
    d.SetDefaultText("1");
    d.SetWeak(true);
    CVxValue copy("other", d);
    EXPECT_STREQ(copy.GetName().GetText(), "other");
    EXPECT_TRUE(copy.IsDouble());
    // The number was never read as text before, so making the copy is what filled this.
    EXPECT_STREQ(copy.GetStoredText().GetText(), "0.5");
    EXPECT_TRUE(copy.IsWeak());
    EXPECT_STREQ(copy.GetDefaultText().GetText(), "1");

    CVxValue target("t", "x");
    target.SetDefaultText("keep");
    // Takes over the number alone; name, default text and weak flag stay the target's own. The
    // assignment further down replaces all of them.
    target.SetValue(d);
    EXPECT_STREQ(target.GetName().GetText(), "t");
    EXPECT_STREQ(target.GetDefaultText().GetText(), "keep");
    EXPECT_FALSE(target.IsWeak());
    EXPECT_EQ(target.GetDouble(0), 0.5);

    target = d;
    EXPECT_STREQ(target.GetName().GetText(), "d");
    EXPECT_STREQ(target.GetDefaultText().GetText(), "1");
    EXPECT_TRUE(target.IsWeak());

    CVxString line;
    CVxValue("n", "v").Describe(line);
    EXPECT_STREQ(line.GetText(),
                 "Name=\"n\" Value=\"v\" IsDouble=0 dValue=0 | Default=\"\" IsDefaultDouble=0 dDefault=0");
}

}  // namespace

/*
 * Checks conversions between numbers and text in both directions, from simple integers to colours,
 * points and vectors. Failure cases start the output at a marker value, which shows whether a
 * refused text left it alone; the readers differ in this, and in whether they clamp, saturate or
 * refuse. The locale tests switch to a decimal comma and expect the point to be used all the same.
 * The last tests cover the low-level readers and the formatter, compared with the C library where
 * it has the same function.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/strings/detail/VxLocale.h"
#include "support/LocaleTestSupport.h"

TEST(StringNumberText, FixedPointForms) {
    struct Case {
        double v;
        u32 decimals;
        // Drops the zero before the point, but not behind a minus sign: 0.5 becomes .5 while -0.5
        // stays -0.5.
        bool drop0;
        // Removes zeros at the end, and the point with them if nothing follows it. Zero itself
        // still gives "0" when both flags are set, never an empty text.
        bool trim;
        const char* text;
    } cases[] = {
        {50.0, 15, false, true, "50"},    {1.0, 15, false, true, "1"},     {0.5, 15, false, true, "0.5"},
        {0.5, 3, true, true, ".5"},       {-0.5, 3, true, true, "-0.5"},   {-0.25, 15, false, true, "-0.25"},
        {0.0, 3, true, true, "0"},        {0.0, 3, false, false, "0.000"}, {0.0, 3, true, false, ".000"},
        {1.25, 1, false, false, "1.2"},  // printf rounding, ties to even
        {123.456, 0, false, true, "123"}, {100.0, 2, false, true, "100"},  {1e20, 2, false, true, "100000000000000000000"},
    };
    for (const Case& c : cases) {
        // 1.25 is exact in binary and lies halfway between 1.2 and 1.3, so rounding to the even
        // digit gives 1.2.
        EXPECT_EQ(CVxString::FromDouble(c.v, c.decimals, c.drop0, c.trim), c.text) << c.v;
        CVxString s("old");
        s.SetNumber(c.v, c.decimals, c.drop0, c.trim);
        EXPECT_EQ(s, c.text);
    }
    CVxString t("007.500");
    // Despite its name the call cleans both ends: 007.500 becomes 7.5. One zero stays before the
    // point, as in -0.1, and an empty text becomes "0".
    t.TrimTrailingZeros();
    EXPECT_EQ(t, "7.5");
    t.Assign("0.000");
    t.TrimTrailingZeros();
    EXPECT_EQ(t, "0");
    t.Assign("-00.10");
    t.TrimTrailingZeros();
    EXPECT_EQ(t, "-0.1");
    t.Assign("");
    t.TrimTrailingZeros();
    EXPECT_EQ(t, "0");
}

TEST(StringNumberText, IntegerForms) {
    EXPECT_EQ(CVxString::FromUInt32(u32(-1)), "4294967295");
    // Written as a subtraction because 2147483648 does not fit an int, so -2147483648 would be a
    // wider type.
    EXPECT_EQ(CVxString::FromInt32(-2147483647 - 1), "-2147483648");
    EXPECT_EQ(CVxString::FromUInt64(~u64(0)), "18446744073709551615");
    EXPECT_EQ(CVxString::FromInt64(-5), "-5");
    CVxString s;
    // u8 is a character type in C++, so this makes sure it is written as the number 200 and not as
    // one character.
    s.SetNumber(u8(200));
    EXPECT_EQ(s, "200");
    s.SetNumber(i32(-7));
    EXPECT_EQ(s, "-7");
    s.SetBool(true);
    EXPECT_EQ(s, "1");
    s.SetBool(false);
    EXPECT_EQ(s, "0");
    // Red is in the lowest byte and alpha in the highest. An alpha of 255 is left out of the text,
    // any other is written as a fourth number.
    s.SetColor(10u | (20u << 8) | (30u << 16) | (255u << 24));
    EXPECT_EQ(s, "10,20,30");
    s.SetColor(10u | (20u << 8) | (30u << 16) | (128u << 24));
    EXPECT_EQ(s, "10,20,30,128");
    s.SetPoint(-3, 4);
    EXPECT_EQ(s, "-3,4");
    s.SetRect(1, 2, 3, -4);
    EXPECT_EQ(s, "1,2,3,-4");
}

TEST(StringParse, ToBool) {
    struct Case {
        const char* text;
        bool ok;
        u8 value;
    } cases[] = {
        {"1", true, 1},   {"true", true, 1}, {"TRUE", true, 1}, {"On", true, 1},  {"yes", true, 1}, {"0", true, 0},     {"false", true, 0},
        {"OFF", true, 0}, {"no", true, 0},   {"", false, 7},    {" 1", false, 7}, {"2", false, 7},  {"yes ", false, 7}, {"truex", false, 7},
    };
    for (const Case& c : cases) {
        // 7 is neither of the two results, so it shows that a refused text does not write the
        // output. The whole text must match a word, hence " 1" and "yes " fail.
        u8 out = 7;
        EXPECT_EQ(CVxString(c.text).ToBool(out), c.ok) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
}

TEST(StringParse, ToNumberDouble) {
    struct Case {
        const char* text;
        // Both limits are included: "1" passes for 0 to 1 and "2" does not.
        double min, max;
        bool ok;
        double value;
    } cases[] = {
        {" 1.5", -DBL_MAX, DBL_MAX, true, 1.5},
        {"1.5 ", -DBL_MAX, DBL_MAX, false, 0},
        {"", -DBL_MAX, DBL_MAX, false, 0},
        {" ", -DBL_MAX, DBL_MAX, false, 0},
        {"1e999", -DBL_MAX, DBL_MAX, false, 0},
        {"-1e999", -DBL_MAX, DBL_MAX, false, 0},
        {"nan", -DBL_MAX, DBL_MAX, false, 0},
        {"inf", -DBL_MAX, DBL_MAX, false, 0},
        {"1,5", -DBL_MAX, DBL_MAX, false, 0},
        {"-2.5e-3", -1, 1, true, -2.5e-3},
        {"2", 0, 1, false, 0},
        {"1", 0, 1, true, 1},
        {"+0x10", 0, 100, true, 16},
    };
    for (const Case& c : cases) {
        double out = -77.0;
        // A space is accepted before the number but not after it. Overflow, infinity and nan are
        // refused even with the widest limits, and a hexadecimal "+0x10" reads as 16.
        EXPECT_EQ(CVxString(c.text).ToNumber(out, c.min, c.max), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : -77.0) << c.text;
    }
}

TEST(StringParse, ToNumberIntegers) {
    u32 u = 5;
    EXPECT_TRUE(CVxString("-1").ToNumber(u));
    EXPECT_EQ(u, 4294967295u);  // the 32-bit strtoul result
    EXPECT_TRUE(CVxString("99999999999").ToNumber(u));
    EXPECT_EQ(u, 4294967295u);  // overflow saturates as with a 32-bit long
    EXPECT_FALSE(CVxString("12 ").ToNumber(u));
    // The integer forms read decimal only: parsing stops at the x, and text left over makes the
    // call fail. The double form accepts hexadecimal.
    EXPECT_FALSE(CVxString("0x10").ToNumber(u));
    EXPECT_FALSE(CVxString("").ToNumber(u));
    EXPECT_FALSE(CVxString("11").ToNumber(u, 0, 10));
    // None of the four failed calls above touched the earlier value.
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(CVxString(" 10").ToNumber(u, 0, 10));
    EXPECT_EQ(u, 10u);

    u8 b = 1;
    EXPECT_TRUE(CVxString("255").ToNumber(b));
    EXPECT_EQ(b, 255);
    // A u8 refuses what does not fit instead of keeping the low byte, which would be 0 for 256 and
    // 255 for -1.
    EXPECT_FALSE(CVxString("256").ToNumber(b));
    EXPECT_FALSE(CVxString("-1").ToNumber(b));
    EXPECT_EQ(b, 255);

    i32 i = 3;
    EXPECT_TRUE(CVxString("-2147483648").ToNumber(i));
    EXPECT_EQ(i, -2147483647 - 1);
    // The number saturates at 2147483647, which lies within the default limits, so the call still
    // succeeds. Callers that must detect overflow cannot rely on the result alone.
    EXPECT_TRUE(CVxString("99999999999").ToNumber(i));
    EXPECT_EQ(i, 2147483647);
    EXPECT_FALSE(CVxString("-5").ToNumber(i, 0, 10));
    EXPECT_EQ(i, 2147483647);

    EXPECT_EQ(CVxString("123").ToUInt(), 123u);
    // ToUInt has no way to report failure: a bad text gives 0, the same as the text "0".
    EXPECT_EQ(CVxString("12x").ToUInt(), 0u);
    EXPECT_EQ(CVxString("").ToUInt(), 0u);
}

TEST(StringParse, ToNumberU64RoundTripsEveryValue) {
    // Values above INT64_MAX must read back as written.
    for (u64 v : {u64(0), u64(1), u64(0x7FFFFFFFFFFFFFFFull), u64(0x8000000000000000ull), u64(0xFFFFFFFFFFFFFFFEull), ~u64(0)}) {
        u64 out = 42;
        // The list has values on both sides of 2^63, where a detour through a signed 64-bit type
        // would go wrong.
        EXPECT_TRUE(CVxString::FromUInt64(v).ToNumber(out)) << v;
        EXPECT_EQ(out, v);
    }
    struct Case {
        const char* text;
        u64 value;
    } cases[] = {
        {"  +12abc", 12},                                        // leading number only
        {"", 0},                                                 // no digits give 0
        {"x1", 0},        {"99999999999999999999999", ~u64(0)},  // saturates at UINT64_MAX
        {"-1", ~u64(0)},                                         // strtoull negation
    };
    for (const Case& c : cases) {
        u64 out = 42;
        // The 64-bit form is more lenient than the others: text after the number, or no number at
        // all, still returns true. Callers cannot use the result to validate input.
        EXPECT_TRUE(CVxString(c.text).ToNumber(out)) << c.text;
        EXPECT_EQ(out, c.value) << c.text;
    }
    u64 out = 42;
    // The limits are still enforced here, and a value outside them is not stored.
    EXPECT_FALSE(CVxString("11").ToNumber(out, 0, 10));
    EXPECT_EQ(out, 42u);
}

TEST(StringParse, ToColor) {
    struct Case {
        const char* text;
        bool ok;
        u32 color;
    } cases[] = {
        {"10,20,30", true, 0xFF1E140Au},
        {" 10, 20, 30, 40\r\n", true, 0x281E140Au},
        {"0x10,0xff,0,0x80", true, 0x8000FF10u},
        {"1.0,0.5,0.0", true, 0xFF0080FFu},        // round(v * 255)
        {"2.0,-0.5,0.25,1e0", true, 0xFF4000FFu},  // clamped
        {"0x8000FF10", true, 0x8000FF10u},         // a plain number is the colour itself
        {"4278190335", true, 0xFF0000FFu},
        {"Red", true, 0xFF0000FFu},
        {"aqua", true, 0xFFFFFF00u},
        {"transparent", true, 0u},
        {"X", false, 0},
        {"256,0,0", false, 0},
        {"1,2", false, 0},
        {"1,2,3,4,5", false, 0},
        {"1,,3", false, 0},
        {"1,2,x", false, 0},
        {"0x,1,2", false, 0},
        {"nan,0,0", false, 0},
        {"chartreuse", false, 0},
        {"", false, 0},
        {"0x", false, 0},
    };
    for (const Case& c : cases) {
        u32 out = 0x12345678u;
        // Red is the lowest byte, so 10,20,30 gives 0x0A, 0x14 and 0x1E from the bottom up, with
        // alpha FF when it is missing. Parts with a point are fractions: 0.5 * 255 = 127.5 rounds
        // to 128, or 0x80, and 0.25 gives 64, or 0x40. Fractions outside 0 to 1 are clamped, but a
        // whole number such as 256 is refused.
        EXPECT_EQ(CVxString(c.text).ToColor(out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.color : 0x12345678u) << c.text;
    }
    // The 'X' binary form of four bytes, red first.
    const u8 bytes[4] = {1, 2, 3, 4};
    CVxString x;
    x.EncodeBinary(bytes, 4, false);
    u32 out = 0;
    EXPECT_TRUE(x.ToColor(out));
    // The first byte ends up lowest, so the bytes 1, 2, 3, 4 read as 0x04030201.
    EXPECT_EQ(out, 0x04030201u);
    // Every colour SetColor writes reads back.
    for (u32 c : {0xFF000000u, 0x00000000u, 0xFFFFFFFFu, 0x7F102030u}) {
        CVxString s;
        // The alpha rule has to agree on both sides: 0xFF000000 is written as 0,0,0 and gets its
        // 255 back on reading, while 0x00000000 is written with an explicit fourth 0.
        s.SetColor(c);
        EXPECT_TRUE(s.ToColor(out));
        EXPECT_EQ(out, c);
    }
}

TEST(StringParse, ToColorF) {
    struct Case {
        const char* text;
        bool ok;
        // The number of parts decides their meaning: one is grey, two are grey and alpha, three
        // are red, green and blue, four add alpha. No part is clamped in these cases.
        f32 rgba[4];
    } cases[] = {
        {"0.1,0.2,0.3,0.4", true, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"0.1, 0.2, 0.3", true, {0.1f, 0.2f, 0.3f, 1.0f}},  // missing alpha is 1
        {"0.5", true, {0.5f, 0.5f, 0.5f, 1.0f}},
        {"0.5,0.25", true, {0.5f, 0.5f, 0.5f, 0.25f}},
        {"1,2,3,4,5", false, {}},
        {"", false, {}},
        {"a,b,c", false, {}},
        {"1,,3", false, {}},
    };
    for (const Case& c : cases) {
        f32 out[4] = {-1, -1, -1, -1};
        EXPECT_EQ(CVxString(c.text).ToColorF(out), c.ok) << c.text;
        // On failure all four components keep their -1, so a text such as "1,,3" does not leave
        // its first part behind.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.ok ? c.rgba[i] : -1.0f) << c.text << " component " << i;
    }
}

TEST(StringParse, PointsRectsVectors) {
    i32 x = 9, y = 9;
    EXPECT_TRUE(CVxString("-3,4").ToPoint(x, y));
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 4);
    // Each part is stored as soon as it is read: a bad second part leaves
    // the first one written.
    EXPECT_FALSE(CVxString("5,x").ToPoint(x, y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 4);
    // x is still 5 after these three calls. A wrong number of parts is refused before anything is
    // stored, and in "1 ,2" the first part itself is bad because of the space behind it.
    EXPECT_FALSE(CVxString("1,2,3").ToPoint(x, y));
    EXPECT_FALSE(CVxString("1").ToPoint(x, y));
    EXPECT_FALSE(CVxString("1 ,2").ToPoint(x, y));
    EXPECT_EQ(x, 5);

    i32 l = 0, t = 0, r = 0, b = 0;
    EXPECT_TRUE(CVxString("1,2,3,4").ToRect(l, t, r, b));
    EXPECT_EQ(r, 3);
    // 7 and 8 are stored before the empty third part stops the call, so the rectangle is now a mix
    // of new and old values. Callers must not use it after a failure.
    EXPECT_FALSE(CVxString("7,8,,4").ToRect(l, t, r, b));
    EXPECT_EQ(l, 7);
    EXPECT_EQ(t, 8);
    EXPECT_EQ(r, 3);
    EXPECT_FALSE(CVxString("1,2,3").ToRect(l, t, r, b));

    double vx = 0, vy = 0, vz = 0;
    EXPECT_TRUE(CVxString("1.5,-2").ToVector2(vx, vy));
    EXPECT_EQ(vx, 1.5);
    EXPECT_EQ(vy, -2.0);
    // The first part is kept although the second overflows, as with ToPoint.
    EXPECT_FALSE(CVxString("3,1e999").ToVector2(vx, vy));
    EXPECT_EQ(vx, 3.0);
    EXPECT_EQ(vy, -2.0);
    EXPECT_TRUE(CVxString("1,2,3").ToVector3(vx, vy, vz));
    EXPECT_EQ(vz, 3.0);
    EXPECT_FALSE(CVxString("4,5,inf").ToVector3(vx, vy, vz));  // all or nothing
    EXPECT_FALSE(CVxString("4,5").ToVector3(vx, vy, vz));
    EXPECT_FALSE(CVxString("4,5,6,7").ToVector3(vx, vy, vz));
    // The failed texts start with 4, yet vx is still 1 from the last success. ToVector3 stores
    // nothing until all parts are good, unlike ToVector2.
    EXPECT_EQ(vx, 1.0);
}

TEST(StringLocale, ConversionsIgnoreTheProcessLocale) {
    vxtest::ScopedCommaDecimalLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no comma-decimal locale can be made here (localedef and the locales package)";
    char probe[16];
    // Proves that the C library now prints a comma. Without this the checks below could pass
    // although no other locale was in use.
    std::snprintf(probe, sizeof(probe), "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale is not active";

    EXPECT_EQ(CVxString::FromDouble(0.5, 3, false, true), "0.5");
    EXPECT_EQ(CVxString::FromDouble(-1234.5, 1, false, false), "-1234.5");
    double d = 0;
    EXPECT_TRUE(CVxString("0.25").ToNumber(d));
    EXPECT_EQ(d, 0.25);
    // The comma is refused even while the locale uses it; in the library's texts it separates
    // parts.
    EXPECT_FALSE(CVxString("0,25").ToNumber(d));
    EXPECT_FALSE(CVxString("1e999").ToNumber(d));
    double vx = 0, vy = 0;
    EXPECT_TRUE(CVxString("1.5,2.5").ToVector2(vx, vy));
    EXPECT_EQ(vy, 2.5);
    CVxString f;
    // With the locale's own formatting this would read 0,5,1,5 and could no longer be split into
    // two numbers.
    f.Format("%g,%g", 0.5, 1.5);
    EXPECT_EQ(f, "0.5,1.5");
    char buf[16];
    // The variant that writes to a plain buffer has to ignore the locale as well, and so does the
    // bare parser below.
    VxFormat(buf, sizeof(buf), "%.2f", 2.5);
    EXPECT_STREQ(buf, "2.50");
    EXPECT_EQ(VxStrToD("3.5", nullptr), 3.5);
    // Case mapping stays ASCII.
    CVxString u("i\xc3\xa9");
    u.MakeUpper();
    EXPECT_EQ(u, "I\xc3\xa9");
}

TEST(StringLocale, ThirtyTwoBitConversions) {
    struct Case {
        const char* text;
        int base;
        u32 value;
        // The number of characters the end pointer moves past. It is 0 if no digit was found, even
        // when a sign or space came first.
        long consumed;
    } cases[] = {
        {"-1", 10, 4294967295u, 2},
        {"4294967295", 10, 4294967295u, 10},
        {"4294967296", 10, 4294967295u, 10},
        {"-4294967295", 10, 1u, 11},
        {"  +7x", 10, 7u, 4},
        {"x", 10, 0u, 0},
        {"-", 10, 0u, 0},
        {"0x1F", 16, 31u, 4},
        {"0x", 16, 0u, 1},
        {"ff", 16, 255u, 2},
        {"017", 0, 15u, 3},
    };
    for (const Case& c : cases) {
        char* end = nullptr;
        // Overflow saturates but still consumes the digits: 4294967296 gives 4294967295 and moves
        // by 10. A minus sign wraps, so -4294967295 gives 2^32 - 4294967295 = 1. "0x" without
        // digits is read as its leading 0 alone, and base 0 takes 017 as octal, 8 + 7 = 15.
        EXPECT_EQ(VxStrToU32(c.text, &end, c.base), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
    // One step beyond either limit gives the limit itself.
    EXPECT_EQ(VxStrToI32("-2147483649", nullptr, 10), -2147483647 - 1);
    EXPECT_EQ(VxStrToI32("2147483648", nullptr, 10), 2147483647);
    EXPECT_EQ(VxStrToI32("-12", nullptr, 10), -12);
}

// The whole-token readers every parser of the library uses: all or nothing,
// strtod's values, and nothing read past the end given.
TEST(StringLocale, WholeTokenReaders) {
    struct NumberCase {
        const char* text;
        bool ok;
        f64 value;
    } numbers[] = {
        {"1.5", true, 1.5},
        {"+2", true, 2.0},
        {"-.25", true, -0.25},
        {"5.", true, 5.0},
        {"1e3", true, 1000.0},
        {"1e999", true, HUGE_VAL},
        {"-1e999", true, -HUGE_VAL},
        {"1e-999", true, 0.0},
        {"4.9e-324", true, 4.9e-324},
        {"inf", true, HUGE_VAL},
        {"", false, 0},
        {"+", false, 0},
        {"+-1", false, 0},
        {"1e", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"0x10", false, 0},
        {"1,5", false, 0},
        {"--1", false, 0},
    };
    for (const NumberCase& c : numbers) {
        f64 v = -7;
        // Stricter than ToNumber about form, with no spaces and no hexadecimal, but looser about
        // range: 1e999 and inf succeed with infinity, and 1e-999 with 0. Callers that need a
        // finite value have to check it themselves.
        EXPECT_EQ(VxReadNumber(c.text, c.text + std::strlen(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7.0) << c.text;
    }
    // A float is rounded once, from the text: read through a double this
    // one would round to a different float.
    const char* tie = "1.00000005960464477539062500000001";
    f32 f = 0;
    // The text lies just above the midpoint 1 + 2^-24 between 1 and the next float, 1 + 2^-23.
    // Read directly it rounds up. A double cannot hold the tiny excess and lands on the midpoint,
    // which then rounds to the even neighbour, 1.
    ASSERT_TRUE(VxReadNumber(tie, tie + std::strlen(tie), f));
    EXPECT_EQ(f, std::strtof(tie, nullptr));
    EXPECT_NE(f, f32(std::strtod(tie, nullptr)));
    const char* tiny = "1e-40";
    // 1e-40 is below the smallest normal float, about 1.18e-38, so it must come out as a subnormal
    // value and not as 0.
    ASSERT_TRUE(VxReadNumber(tiny, tiny + 5, f));
    EXPECT_EQ(f, std::strtof(tiny, nullptr));
    // The end given is the end: the digits after it are not part of the number.
    const char* longer = "12345";
    f64 d = 0;
    // The range ends after two characters, so only "12" is read. These readers need no ending
    // zero.
    ASSERT_TRUE(VxReadNumber(longer, longer + 2, d));
    EXPECT_EQ(d, 12.0);

    struct IntegerCase {
        const char* text;
        // Both limits are included. Values beyond them are refused, not saturated as in
        // VxStrToI32.
        i64 lo, hi;
        bool ok;
        i64 value;
    } integers[] = {
        {"0", 0, 10, true, 0},
        {"-0", 0, 10, true, 0},
        {"+7", 0, 10, true, 7},
        {"11", 0, 10, false, 0},
        {"-1", 0, 10, false, 0},
        {"-9223372036854775808", INT64_MIN, INT64_MAX, true, INT64_MIN},
        {"9223372036854775807", INT64_MIN, INT64_MAX, true, INT64_MAX},
        {"9223372036854775808", INT64_MIN, INT64_MAX, false, 0},
        {"99999999999999999999999", INT64_MIN, INT64_MAX, false, 0},
        {"1.0", 0, 10, false, 0},
        {"-", -5, 5, false, 0},
        {"", -5, 5, false, 0},
    };
    for (const IntegerCase& c : integers) {
        i64 v = -7;
        // The two extreme 64-bit values are accepted and the one just above the maximum is
        // refused, so the overflow check must come before the value wraps.
        EXPECT_EQ(VxReadInteger(c.text, c.text + std::strlen(c.text), c.lo, c.hi, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : -7) << c.text;
    }
    u64 u = 0;
    EXPECT_FALSE(VxReadUnsigned("1", nullptr, 9, u));  // no end, no number
    const char* max32 = "4294967295";
    EXPECT_TRUE(VxReadUnsigned(max32, max32 + 10, 0xFFFFFFFFu, u));
    EXPECT_EQ(u, 0xFFFFFFFFu);
    const char* over32 = "4294967296";
    // One above the limit fails, while the limit itself passed just before.
    EXPECT_FALSE(VxReadUnsigned(over32, over32 + 10, 0xFFFFFFFFu, u));
    const char* signedText = "+1";
    // The unsigned reader takes digits only. Even a plus sign is refused, although VxReadInteger
    // accepts "+7".
    EXPECT_FALSE(VxReadUnsigned(signedText, signedText + 2, 10, u));
    const char* huge = "18446744073709551615";
    // The largest 64-bit value has 20 digits. Its last digit must be added without being mistaken
    // for an overflow.
    EXPECT_TRUE(VxReadUnsigned(huge, huge + 20, ~u64(0), u));
    EXPECT_EQ(u, ~u64(0));
}

// "%.*f" as the C library writes it, ties to even included; too small a
// buffer writes nothing.
TEST(StringLocale, FixedFormatterMatchesTheCLibrary) {
    // 0.0078125 and 0.0234375 are exact in binary and tie at six decimals: they round to the even
    // digits 0.007812 and 0.023438. 2.5 and 3.5 do the same at none, giving 2 and 4. -0.0 and
    // -1e-9 keep their minus sign even when only zeros are printed.
    const f64 values[] = {0.0, -0.0, 0.0078125, 0.0234375, 2.5, 3.5, -1e-9, 1e300, 123456.789, HUGE_VAL, -HUGE_VAL, NAN};
    for (const f64 v : values)
        for (const u32 decimals : {0u, 6u, 15u}) {
            // 1e300 has 301 digits before the point; with the point and 15 decimals that makes 317
            // characters, so 400 is enough.
            char expected[400], got[400];
            std::snprintf(expected, sizeof expected, "%.*f", int(decimals), v);
            const u32 n = VxFormatFixed(got, sizeof got, v, decimals);
            // The returned count is the length of the text, so it alone decides how much of the
            // buffer is compared.
            EXPECT_EQ(std::string(got, n), expected) << v << " " << decimals;
        }
    char small[4];
    // "1234.5" needs six characters and only four bytes are given. The result 0 signals the
    // failure; the text is not cut short.
    EXPECT_EQ(VxFormatFixed(small, sizeof small, 1234.5, 1), 0u);
}

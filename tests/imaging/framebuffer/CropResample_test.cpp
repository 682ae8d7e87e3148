/*
 * Checks that crop and resample texts are parsed, resolved against a frame size and formatted back
 * without loss. ParseCrop and ParseResample turn a text into a definition and can hand back the
 * parser's verdict; CropOf goes one step further and resolves a rectangle for a given frame. The
 * tests compare rectangles, target sizes, conflict flags, error messages and positions with
 * literal tables. Definitions are built afresh inside the tests, so no state passes between them
 * and they can run in any order.
 */
#include "imaging/framebuffer/VxCropResample.h"

#include <gtest/gtest.h>

#include <string>

namespace {

SVxCropDefinition ParseCrop(const char* text, bool* ok = nullptr) {
    SVxCropDefinition d;
    // Parse removes what it has read from the text it is given, so it works on this copy and
    // leaves the caller's literal alone.
    CVxString t(text), msg;
    u32 pos = 99;
    const bool r = d.Parse(t, pos, msg);
    if (ok) *ok = r;
    return d;
}

CVxRect CropOf(const char* text, u32 w, u32 h, bool unclipped = false) {
    bool ok = false;
    const SVxCropDefinition d = ParseCrop(text, &ok);
    EXPECT_TRUE(ok) << text;
    CVxRect r;
    d.GetCropRect(w, h, r, unclipped);
    return r;
}

// Right and bottom values count inward from the far edges: r10 on 1920 gives 1910. Sizes without a
// position are centred: 50% of 1920 is 960, so left is (1920 - 960) / 2 = 480. A ratio takes the
// largest centred fit: 16:9 in 1920 x 800 is 1422.2 wide, and the edges round to 249 and 1671.
TEST(CropDefinition, ResolvesTheTypedTexts) {
    struct Case {
        const char* text;
        u32 w, h;
        CVxRect want;
    } cases[] = {
        {"l10 t20 r10 b20", 1920, 1080, {10, 20, 1910, 1060}},
        {"50% 50%", 1920, 1080, {480, 270, 1440, 810}},
        {"16:9", 1440, 1080, {0, 135, 1440, 945}},
        {"16:9", 1920, 800, {249, 0, 1671, 800}},
        {"16 : 9", 1920, 800, {249, 0, 1671, 800}},
        {"100 50", 1000, 1000, {450, 475, 550, 525}},
        {"r100 w200", 1000, 500, {700, 0, 900, 500}},
        {"l10 t10 w50% h50%", 200, 100, {10, 10, 110, 60}},
        {"l900 t900", 100, 100, {0, 0, 100, 100}},  // nothing left inside: the whole frame
        {"w100%", 640, 480, {0, 0, 640, 480}},
    };
    for (const Case& c : cases) EXPECT_EQ(CropOf(c.text, c.w, c.h), c.want) << c.text;
}

// The value 4294967296 is 2^32, which would turn into a harmless looking 0 if it were cut to 32
// bits. Clipped results must lie in the frame and never be empty; unclipped ones need only keep
// left at or below right.
TEST(CropDefinition, HugeTypedValuesStayInsideIntegerEdges) {
    // Doubles far beyond 32 bits must not be converted to integers unchecked.
    for (const char* text :
         {"l1e308", "w1e308", "l1e300 r1e300", "w1e30% h1e30%", "r1.7976931348623e308", "1e308 1e308", "l4294967296 t4294967296"}) {
        CVxRect r = CropOf(text, 1920, 1080);
        EXPECT_GE(r.left, 0) << text;
        EXPECT_LE(r.right, 1920) << text;
        EXPECT_LE(r.bottom, 1080) << text;
        EXPECT_FALSE(r.IsEmpty()) << text;
        r = CropOf(text, 1920, 1080, true);  // unclipped: clamped, never wrapped
        EXPECT_LE(r.left, r.right) << text;
    }
    EXPECT_EQ(CropOf("w1e308", 1920, 1080), CVxRect(0, 0, 1920, 1080));
}

TEST(CropDefinition, ValidityAndConflicts) {
    bool ok = false;
    SVxCropDefinition d = ParseCrop("w100 l10 r10", &ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(d.IsValid());
    bool conflicts[8] = {};
    d.GetConflicts(conflicts);
    // Three values for one axis are one too many: w, l and r together set flags 0, 2 and 4, while
    // the text itself still parses. Validity is therefore a separate question from the result of
    // Parse.
    EXPECT_TRUE(conflicts[0] && conflicts[2] && conflicts[4]);
    EXPECT_FALSE(conflicts[1] || conflicts[3] || conflicts[5] || conflicts[6] || conflicts[7]);

    EXPECT_TRUE(ParseCrop("16:9").IsValid());
    d = ParseCrop("16:");
    EXPECT_FALSE(d.IsValid());
    bool aspectConflicts[8] = {};
    d.GetConflicts(aspectConflicts);
    EXPECT_FALSE(aspectConflicts[6]);
    EXPECT_TRUE(aspectConflicts[7]);

    EXPECT_TRUE(SVxCropDefinition().IsIdentity());
    EXPECT_TRUE(ParseCrop("w100% h100%").IsIdentity());
    EXPECT_FALSE(ParseCrop("l1").IsIdentity());
    EXPECT_FALSE(ParseCrop("16:9").IsIdentity());
}

// The outer crop gives a 200 x 100 area at (100, 100). The inner percentages refer to that area,
// giving 100 x 50 at (10, 5), and adding the outer origin yields 110, 105, 210, 155.
TEST(CropDefinition, NextIsResolvedInsideTheResult) {
    SVxCropDefinition outer = ParseCrop("l100 t100 w200 h100");
    SVxCropDefinition inner = ParseCrop("l10 t5 w50% h50%");
    outer.next = &inner;
    CVxRect r;
    outer.GetCropRect(1000, 1000, r, false);
    EXPECT_EQ(r, CVxRect(110, 105, 210, 155));
}

// The position tells how far parsing had got, not where the bad token starts: x5 reports 2 and l10
// 20 reports 6. A literal that overflows a double, such as 1e999, counts as no number.
TEST(CropDefinition, ParseErrorsCarryMessageAndPosition) {
    struct Case {
        const char* text;
        const char* message;
        u32 position;
    } cases[] = {
        {"10 20 30 40 50", "Too many parameters in crop", 14},
        {"w-5", "Number expected in crop parameter", 3},
        {"x5", "Unknown specifier in crop command line: x", 2},
        {"l10 20", "Use specifier T L R B W H on number in crop parameter", 6},
        {"l", "Missing parameter in crop command line", 1},
        {"t%", "Missing parameter in crop command line", 2},
        {"1 : 2 3", "Aspect ratio crop needs T L R B W H specifiers or no more than two parameters", 9},
        {"nan", "Unknown specifier in crop command line: n", 3},
        {"%", "Unknown specifier in crop command line: %", 1},
        {"1e999", "Number expected in crop parameter", 5},
    };
    for (const Case& c : cases) {
        SVxCropDefinition d;
        CVxString text(c.text), msg;
        u32 pos = 0;
        EXPECT_FALSE(d.Parse(text, pos, msg)) << c.text;
        EXPECT_EQ(std::string(msg.GetText()), c.message) << c.text;
        EXPECT_EQ(pos, c.position) << c.text;
    }
    SVxCropDefinition d;
    CVxString empty("   "), msg;
    u32 pos = 7;
    EXPECT_FALSE(d.Parse(empty, pos, msg));
    // Blank text fails without a message, which lets a caller tell nothing to parse from a real
    // error.
    EXPECT_TRUE(msg.IsEmpty());
    EXPECT_EQ(SVxCropDefinition::ParseNew("x5", pos, msg), nullptr);
}

TEST(CropDefinition, StopsAtTheNextOptionAndLeavesIt) {
    SVxCropDefinition d;
    CVxString text("l10 t20 -resize W50%"), msg;
    u32 pos = 0;
    ASSERT_TRUE(d.Parse(text, pos, msg));
    EXPECT_EQ(std::string(text.GetText()), "-resize W50%");
    EXPECT_EQ(d.left, 10.0);
    EXPECT_EQ(d.top, 20.0);
}

// Equality is checked on the definitions, not on resolved rectangles, so a unit or specifier lost
// by Format would show even where the rectangle stays the same.
TEST(CropDefinition, FormatParsesBackToTheSameDefinition) {
    CVxString out;
    ParseCrop("16 : 9").Format(out);
    EXPECT_EQ(std::string(out.GetText()), "W16 : H9");
    for (const char* text :
         {"16 : 9", "l10 t20 r10 b20", "50% 50%", "w12.5% h33.25", "l0.001 b3 r1e6", "1 2 3 4", "2.35:1", "r10%", "h7"}) {
        const SVxCropDefinition a = ParseCrop(text);
        a.Format(out);
        bool ok = false;
        const SVxCropDefinition b = ParseCrop(out.GetText(), &ok);
        EXPECT_TRUE(ok) << text << " -> " << out.GetText();
        EXPECT_TRUE(a == b) << text << " -> " << out.GetText();
    }
}

// --- Resample

SVxResampleDefinition ParseResample(const char* text, bool* ok = nullptr) {
    SVxResampleDefinition d;
    CVxString t(text), msg;
    u32 pos = 0;
    const bool r = d.Parse(t, pos, msg);
    if (ok) *ok = r;
    return d;
}

// A zero side follows from the other by the source ratio: W960 gives 960 * 1080 / 1920 = 540. With
// fit, the box 1000 x 1000 limits the width first and the height 562.5 rounds to 563. A source of
// 0 x 0 has no ratio, so the derived height stays 0.
TEST(ResampleDefinition, TargetSizes) {
    struct Case {
        const char* text;
        u32 w, h, wantW, wantH;
    } cases[] = {
        {"W50%", 1920, 1080, 960, 1080}, {"W960 H0", 1920, 1080, 960, 540}, {"W1000 H1000 fit", 1920, 1080, 1000, 563},
        {"0 0", 1920, 1080, 1920, 1080}, {"640 480", 1920, 1080, 640, 480}, {"H540", 1920, 1080, 1920, 540},
        {"fit W50%", 100, 50, 50, 25},   {"W0 H270", 1920, 1080, 480, 270}, {"w1e308", 10, 10, 2147483647, 10},
        {"W100 H0", 0, 0, 100, 0},
    };
    for (const Case& c : cases) {
        bool ok = false;
        const SVxResampleDefinition d = ParseResample(c.text, &ok);
        EXPECT_TRUE(ok) << c.text;
        // Starting from 1 proves that the expected 0 height was written and not just left over.
        u32 w = 1, h = 1;
        d.GetTargetSize(c.w, c.h, w, h);
        EXPECT_EQ(w, c.wantW) << c.text;
        EXPECT_EQ(h, c.wantH) << c.text;
    }
    EXPECT_TRUE(SVxResampleDefinition().IsIdentity());
    EXPECT_TRUE(ParseResample("W100% h100%").IsIdentity());
    EXPECT_FALSE(ParseResample("W50%").IsIdentity());
}

TEST(ResampleDefinition, ParseErrors) {
    struct Case {
        const char* text;
        const char* message;
        u32 position;
    } cases[] = {
        {"100 W50", "Use specifier W H on number in scale parameter", 7},
        {"W", "Missing parameter in scale command line", 1},
        {"Wabc", "Number expected in scale parameters", 4},
        {"1 2 3", "Too many parameter in scale command line", 5},
        {"inf", "Number expected in scale parameters", 3},
    };
    for (const Case& c : cases) {
        SVxResampleDefinition d;
        CVxString text(c.text), msg;
        u32 pos = 0;
        EXPECT_FALSE(d.Parse(text, pos, msg)) << c.text;
        EXPECT_EQ(std::string(msg.GetText()), c.message) << c.text;
        EXPECT_EQ(pos, c.position) << c.text;
    }
    bool ok = true;
    ParseResample("fit", &ok);
    EXPECT_FALSE(ok);
}

TEST(ResampleDefinition, FormatParsesBack) {
    CVxString out;
    for (const char* text : {"W50%", "W960 H0", "W1000 H1000 fit", "0 0", "h12.5%", "fit w3"}) {
        const SVxResampleDefinition a = ParseResample(text);
        a.Format(out);
        bool ok = false;
        const SVxResampleDefinition b = ParseResample(out.GetText(), &ok);
        EXPECT_TRUE(ok) << text << " -> " << out.GetText();
        EXPECT_TRUE(a == b) << text << " -> " << out.GetText();
    }
    // The keyword fit moves to the front whatever its place in the input.
    ParseResample("W1000 H1000 fit").Format(out);
    EXPECT_EQ(std::string(out.GetText()), "fit W1000 H1000");
}

}  // namespace

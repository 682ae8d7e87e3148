/*
 * Expands brace patterns through the static CVxPropertyList::ExpandProperties and compares the
 * resulting text. Put fills a list, and Expand runs one pattern with a CPlain formatter that
 * changes nothing, so the expected strings show the expansion alone. Tests about the formatter
 * bring a class of their own. Passing true as the fifth argument turns on the file name rules, and
 * very long patterns probe the limit on references.
 */
#include <gtest/gtest.h>

#include <string>

#include "imaging/storage/VxPropertyList.h"

namespace {

class CPlain : public IVxPropertyFormatter {
public:
    void FormatProperty(const CVxString& name, CVxString& text) override {
        ++calls;
        lastName = name.GetText();
        (void)text;
    }
    int calls = 0;
    std::string lastName;
};

void Put(CVxPropertyList& list, const char* name, const char* text) { list.SetValue(new CVxValue(name, text)); }

// Each call uses a fresh formatter, so the number stored in calls covers this one pattern. The
// result is copied into a std::string because the CVxString dies on return.
std::string Expand(const char* pattern, const CVxPropertyList& list, double fps = 25.0, int* calls = nullptr) {
    CPlain f;
    CVxString text(pattern);
    EXPECT_TRUE(CVxPropertyList::ExpandProperties(f, text, list, fps));
    if (calls) *calls = f.calls;
    return text.GetText();
}

TEST(PropertyExpansion, Examples) {
    CVxPropertyList list;
    Put(list, "Src.FrameIndex", "42");
    Put(list, "Src.FrameNumber", "5");
    Put(list, "TimeLine.Position", "25");
    Put(list, "Shot", "A}1");
    struct SCase {
        const char* pattern;
        const char* expected;
    };
    // Time codes use the default 25 frames per second: index 42 is one second and 17 frames,
    // position 25 is one second, and 25 - 50 = -25 puts a minus before the whole code. A saturated
    // offset is 2147483647; adding 5 gives 2147483652, so the sum must be wider than 32 signed
    // bits.
    const SCase cases[] = {
        {"Frame {Src.FrameIndexPadded.5}", "Frame 00042"},
        {"{Src.FrameIndexPadded.12}", "42"},  // only the last digit counts
        {"{Src.FrameIndexPadded.x}", "42"},
        {"{Src.FrameNumber+10}", "15"},
        {"{Src.FrameNumber - 3}", "2"},
        {"{Src.FrameNumber+x}", ""},
        {"{Src.FrameNumber+2147483647}", "2147483652"},   // no 32-bit wrap
        {"{Src.FrameNumber+99999999999}", "2147483652"},  // 32-bit strtol saturates
        {"{TimeLine.TimeCode}", "00:00:01:00"},
        {"{TimeLine.TimeCode-50}", "-00:00:01:00"},
        {"{Src.TimeCodeFromFrameIndex}", "00:00:01:17"},
        {"{}", "!! Missing } !!"},
        {"abc{", "abc"},
        {"{Src.FrameIndex", "42"},
        {"a}b {Shot} c}", "a}b A}1 c}"},
        {"{ shot }x", "A}1x"},
        {"{Unknown}", ""},
        {"{TimeLine.FrameRate}", "25"},
        {"{Src.TimeCodeFrames}", ""},
        {"{{Shot}}", ""},  // the reference is "{Shot"
    };
    for (const SCase& c : cases) EXPECT_EQ(Expand(c.pattern, list), c.expected) << c.pattern;
}

TEST(PropertyExpansion, FormatterSeesNamesAndMayRewrite) {
    class CUpper : public IVxPropertyFormatter {
    public:
        void FormatProperty(const CVxString& name, CVxString& text) override {
            names += std::string(name.GetText()) + ";";
            text.MakeUpper();
        }
        std::string names;
    } f;
    CVxPropertyList list;
    Put(list, "Name", "abc");
    Put(list, "Src.FrameIndex", "7");
    // Index 7 is padded to 007, and 7 + 1 gives 8. The comparison stops after 12 characters, two
    // digits into the year, so the test does not depend on the current year.
    CVxString text("{Name}-{Src.FrameIndexPadded.3}-{Src.FrameIndex+1}-{General.RenderStartDateYear}");
    ASSERT_TRUE(CVxPropertyList::ExpandProperties(f, text, list, 24.0));
    EXPECT_EQ(std::string(text.GetText()).substr(0, 12), "ABC-007-8-20");
    // The formatter gets the name without the padding digit or the offset, and an empty name for
    // the date.
    EXPECT_EQ(f.names, "Name;Src.FrameIndexPadded.;Src.FrameIndex;;");
    // A reference with an unreadable offset calls nobody.
    int calls = -1;
    Expand("{Src.FrameIndex+q}", list, 25, &calls);
    EXPECT_EQ(calls, 0);
}

TEST(PropertyExpansion, AllListsSortedWithoutInternalNames) {
    CVxPropertyList list;
    Put(list, "zeta", "z");
    Put(list, "Alpha", "a");
    Put(list, "Internal.Hidden", "h");
    Put(list, "Src.FrameIndex", "25");
    // The time codes and the frame rate are listed though they were not put in: index 25 at 25
    // frames per second makes one second, and the absent frame number counts as zero.
    const std::string all = Expand("{__All}", list, 25.0);
    EXPECT_EQ(all,
              "Alpha: a\n"
              "Src.FrameIndex: 25\n"
              "Src.TimeCodeFromFrameIndex: 00:00:01:00\n"
              "Src.TimeCodeFromFrameNo: 00:00:00:00\n"
              "TimeLine.FrameRate: 25\n"
              "TimeLine.TimeCode: 00:00:00:00\n"
              "zeta: z\n");
}

TEST(PropertyExpansion, FileNamesCannotChangeFolder) {
    CVxPropertyList list;
    Put(list, "Clip", "../../etc/passwd");
    Put(list, "Win", "a\\..\\b");
    CPlain f;
    // Dots and slashes of these two values turn into underscores: the leading part of Clip gives
    // six, the middle of Win four. The slash and the dot written in the pattern itself stay.
    CVxString text("out/{Clip}_{Win}.dpx");
    ASSERT_TRUE(CVxPropertyList::ExpandProperties(f, text, list, 25.0, true));
    EXPECT_STREQ(text.GetText(), "out/______etc_passwd_a____b.dpx");

    // Dots from two values, or a value beside a literal dot, cannot form
    // "..": a value of dots only is replaced as well. Dots inside names stay.
    Put(list, "Dot", ".");
    Put(list, "Name", "take.2");
    CVxString joined("out/{Dot}{Dot}/x_.{Dot}/{Name}.{Dot}");
    ASSERT_TRUE(CVxPropertyList::ExpandProperties(f, joined, list, 25.0, true));
    EXPECT_STREQ(joined.GetText(), "out/__/x_._/take.2._");
    // A formatter cannot bring separators back.
    class CSlasher : public IVxPropertyFormatter {
    public:
        void FormatProperty(const CVxString&, CVxString& t) override { t = CVxString("../") + t; }
    } slasher;
    CVxString formatted("{Name}");
    ASSERT_TRUE(CVxPropertyList::ExpandProperties(slasher, formatted, list, 25.0, true));
    EXPECT_STREQ(formatted.GetText(), "___take.2");
    // Outside file names nothing is replaced.
    CVxString plain("{Clip}");
    ASSERT_TRUE(CVxPropertyList::ExpandProperties(f, plain, list, 25.0));
    EXPECT_STREQ(plain.GetText(), "../../etc/passwd");
}

TEST(PropertyExpansion, HostilePatternsAreBounded) {
    CVxPropertyList list;
    Put(list, "A", "x");
    std::string braces(200000, '{');
    braces += std::string(200000, '}');
    EXPECT_EQ(Expand(braces.c_str(), list), "");  // one reference made of "{"
    std::string many;
    for (int i = 0; i < 50000; ++i) many += "{A}";
    many += "{";
    const std::string expanded = Expand(many.c_str(), list);
    // 50000 references of one character each, plus the 15 characters of the message.
    EXPECT_EQ(expanded.size(), 50015u);
    EXPECT_TRUE(expanded == std::string(50000, 'x') + "!! Missing } !!");

    // Past the reference bound: false and the text unchanged.
    std::string tooMany;
    for (u32 i = 0; i <= CVxPropertyList::kMaxExpansionReferences; ++i) tooMany += "{A}";
    CPlain f;
    CVxString text(tooMany.c_str());
    EXPECT_FALSE(CVxPropertyList::ExpandProperties(f, text, list, 25.0));
    // A partial expansion would show in the length, as each reference shrinks from three
    // characters to one.
    EXPECT_EQ(text.GetLength(), tooMany.size());
}

TEST(PropertyExpansion, StripRemovesReferences) {
    struct SCase {
        const char* in;
        const char* out;
    };
    // Stripping needs no list. A reference goes with its braces while the spaces around it stay,
    // which leaves two spaces in the first row. An unclosed reference takes the rest of the text
    // with it.
    const SCase cases[] = {
        {"Shot {A} at {B}", "Shot  at "}, {"{}", "!! Missing } !!"}, {"abc{", "abc"}, {"a}b", "a}b"}, {"{open", ""},
    };
    for (const SCase& c : cases) {
        CVxString t(c.in);
        CVxPropertyList::StripPropertyNames(t);
        EXPECT_STREQ(t.GetText(), c.out) << c.in;
    }
}

}  // namespace

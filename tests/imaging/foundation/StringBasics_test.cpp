/*
 * Exercises the string class as a text container: storage and growth, raw buffer access,
 * formatting, UTF-16 input, cutting, searching and replacing. Many cases pass the string's own
 * text back in as the source, because the buffer may move or be overwritten during the call.
 * Others use lengths and positions past the end, which have to be clipped or refused without
 * touching the text. Lengths and positions count bytes, so a non-ASCII character takes more than
 * one.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "imaging/foundation/strings/VxString.h"

TEST(StringStorage, AssignAndAppendLengthRules) {
    CVxString s;
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_STREQ(s.GetText(), "");
    s.Assign("hello world", 5);
    EXPECT_EQ(s, "hello");
    s.Assign(nullptr);
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_STREQ(s.GetText(), "");
    s.Assign("abc");
    // The length is an upper limit, not a promise: of the five bytes only "de" is added, so the
    // length goes from 3 to 5.
    s.Append("de\0fg", 5);  // stops at the embedded zero
    EXPECT_EQ(s, "abcde");
    EXPECT_EQ(s.GetLength(), 5u);
    // A length of 0 and a null source both leave the text as it is, whereas Assign(nullptr) above
    // clears it.
    s.Append("xyz", 0);
    s.Append(nullptr);
    EXPECT_EQ(s, "abcde");
    s.Append('!');
    EXPECT_EQ(s + "?", "abcde!?");
    EXPECT_EQ(CVxString::GetEmpty().GetLength(), 0u);
}

TEST(StringStorage, GrowthAndSelfReferences) {
    CVxString g;
    g.Reserve(100);
    EXPECT_EQ(g.GetCapacity(), 100u);
    g.Assign(std::string(101, 'g').c_str());
    // The text needs 101, and 100 * 3 / 2 = 150 is more, so the capacity becomes 150 and not just
    // 101.
    EXPECT_EQ(g.GetCapacity(), 150u);  // one and a half times the old capacity

    CVxString s("x");
    EXPECT_GE(s.GetCapacity(), 32u);
    // Each round doubles the text, so ten rounds turn 1 character into 1024. The source pointer
    // must stay usable, or be found again, when the buffer is replaced.
    for (int i = 0; i < 10; ++i) s.Append(s);  // own text as the source while the buffer moves
    EXPECT_EQ(s.GetLength(), 1024u);
    EXPECT_EQ(s.Count('x'), 1024u);
    s.Assign("abcdef");
    // Source and target overlap in one buffer, two bytes apart. Clearing the string before reading
    // the source would lose the text.
    s.Assign(s.GetText() + 2);
    EXPECT_EQ(s, "cdef");
    // From "cdef", offset 1 and length 2 select "de", which is added behind the text it was taken
    // from.
    s.Append(s.GetText() + 1, 2);
    EXPECT_EQ(s, "cdefde");
    // Both arguments point into the buffer being replaced, so the result has to be complete before
    // the old text is overwritten.
    s.Format("%s-%s", s.GetText(), s.GetText());
    EXPECT_EQ(s, "cdefde-cdefde");

    CVxString moved(std::move(s));
    EXPECT_EQ(moved, "cdefde-cdefde");
    EXPECT_TRUE(s.IsEmpty());  // NOLINT: moved-from state is defined
    CVxString copy = moved;
    // A write to the copy must not show in the string it was copied from.
    copy.SetAt(0, 'C');
    EXPECT_EQ(moved[0], 'c');
    EXPECT_EQ(copy[0], 'C');
    // Reading by index past the end gives a zero character instead of memory outside the text.
    EXPECT_EQ(copy[1000], '\0');
}

TEST(StringStorage, GrowthPastTheLimitFailsCleanly) {
    // The u32 length must never wrap: asking for more than fits throws
    // before anything is allocated or written.
    CVxString s("keep");
    // With the ending zero added, a length of 0xFFFFFFFF would wrap to 0 in 32 bits and look like
    // a tiny request.
    EXPECT_THROW(s.Reserve(0xFFFFFFFFu), std::bad_alloc);
    EXPECT_THROW(s.GetBuffer(0xFFFFFFFFu), std::bad_alloc);
    EXPECT_THROW(CVxString::Repeat('a', 0xFFFFFFFFu), std::bad_alloc);
    EXPECT_EQ(s, "keep");
}

TEST(StringStorage, GetBufferKeepsTextAndReleaseRemeasures) {
    CVxString s("abc");
    char* p = s.GetBuffer(10);
    EXPECT_STREQ(p, "abc");
    p[3] = 'd';
    p[4] = 'e';
    p[5] = '\0';
    // GetBuffer(10) leaves room for ten characters and the ending zero, so index 10 may still be
    // written. ReleaseBuffer stops at the first zero, at index 5, and ignores this one.
    p[10] = '\0';
    s.ReleaseBuffer();
    EXPECT_EQ(s, "abcde");
    // The pointer is fetched again, since one from an earlier GetBuffer should not be used after
    // the release.
    p = s.GetBuffer(0);  // never shrinks below the text
    EXPECT_STREQ(p, "abcde");
    p[2] = '\0';
    s.ReleaseBuffer();
    EXPECT_EQ(s, "ab");
}

TEST(StringStorage, FormatIsNotLimited) {
    // The output is n + 5 characters long, so 505 to 507 give 510 to 512, and 1019 gives 1024. A
    // fixed buffer of such a size would cut the text or lose its ending zero.
    for (size_t n : {0u, 505u, 506u, 507u, 1019u, 5000u}) {
        const std::string big(n, 'q');
        CVxString s;
        s.Format("<%s|%d>", big.c_str(), 42);
        EXPECT_EQ(s, ("<" + big + "|42>").c_str()) << n;
    }
    // Number texts keep small buffers: property lists hold thousands.
    EXPECT_LE(CVxString::FromDouble(0.5, 6).GetCapacity(), 32u);
    EXPECT_EQ(CVxString::Repeat(' ', 3), "   ");
    EXPECT_TRUE(CVxString::Repeat(' ', 0).IsEmpty());
}

TEST(StringStorage, AssignUTF16) {
    struct Case {
        std::u16string in;
        // Counts UTF-16 units, not characters. U+1F600 takes two units, so a limit of 1 leaves
        // half a pair, which becomes the replacement character U+FFFD like any other lone half.
        u32 maxUnits;
        const char* out;
    } cases[] = {
        {u"abc", kVxToEnd, "abc"},
        {u"abc", 2, "ab"},
        {u"\u00e9\u20ac", kVxToEnd, "\xc3\xa9\xe2\x82\xac"},
        {u"\U0001F600", kVxToEnd, "\xf0\x9f\x98\x80"},
        {std::u16string(1, char16_t(0xD83D)) + u"x", kVxToEnd, "\xef\xbf\xbdx"},  // lone high
        {std::u16string(1, char16_t(0xDE00)), kVxToEnd, "\xef\xbf\xbd"},          // lone low
        {u"\U0001F600", 1, "\xef\xbf\xbd"},                                       // the pair cut by the unit limit
    };
    for (const Case& c : cases) {
        CVxString s("old");
        s.AssignUTF16(c.in.c_str(), c.maxUnits);
        EXPECT_EQ(s, c.out);
    }
    CVxString s("old");
    s.AssignUTF16(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(StringPieces, MidDeleteTrim) {
    const CVxString s("abcdef");
    EXPECT_EQ(s.Mid(2), "cdef");
    EXPECT_EQ(s.Mid(2, 2), "cd");
    EXPECT_EQ(s.Mid(4, 100), "ef");
    // A start equal to the length is valid and gives an empty text, and so does one far beyond it.
    EXPECT_TRUE(s.Mid(6).IsEmpty());
    EXPECT_TRUE(s.Mid(0xFFFFFFF0u, 5).IsEmpty());

    CVxString d(s);
    d.DeleteLeft(2);
    EXPECT_EQ(d, "cdef");
    d.DeleteRight(1);
    EXPECT_EQ(d, "cde");
    d.DeleteRight(99);
    EXPECT_TRUE(d.IsEmpty());
    d.Assign("xy");
    d.DeleteLeft(3);
    EXPECT_TRUE(d.IsEmpty());

    CVxString t("\r\n\t a b \t\n");
    // The argument is a set of characters, so their order does not matter. Only the ends are
    // trimmed: the space between a and b stays.
    t.Trim("\n\t \r");
    EXPECT_EQ(t, "a b");
    t.Assign(" \t ");
    t.Trim("\n\t \r");
    EXPECT_TRUE(t.IsEmpty());
}

TEST(StringPieces, CaseMappingIsAsciiOnly) {
    // The two bytes C3 A9 are one accented letter. Mapping bytes above 127 one by one could break
    // such a sequence, so they pass through unchanged.
    CVxString s("Mixed \xc3\xa9 Case 123");
    s.MakeUpper();
    EXPECT_EQ(s, "MIXED \xc3\xa9 CASE 123");
    s.MakeLower();
    EXPECT_EQ(s, "mixed \xc3\xa9 case 123");
}

TEST(StringSearch, FindReverseFindCount) {
    const CVxString s("a.b.c.Dd");
    EXPECT_EQ(s.Find('.'), 1);
    EXPECT_EQ(s.Find('.', 2), 3);
    EXPECT_EQ(s.Find('.', 6), -1);
    EXPECT_EQ(s.Find('.', 100), -1);
    EXPECT_EQ(s.ReverseFind('.'), 5);
    // The second argument is where the backward search begins, and that position counts: from 4
    // the next dot is at 3, and from 0 the 'a' at 0 is still found.
    EXPECT_EQ(s.ReverseFind('.', 4), 3);
    EXPECT_EQ(s.ReverseFind('a', 0), 0);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    EXPECT_EQ(CVxString().ReverseFind('a'), -1);
    EXPECT_EQ(s.Count('.'), 3u);
    // The bool of Find means case-sensitive, as for Replace and StartsWith.
    EXPECT_EQ(s.Find("dd", 0, true), -1);
    EXPECT_EQ(s.Find("dd", 0, false), 6);
    EXPECT_EQ(s.Find("b.c"), 2);
    EXPECT_EQ(s.Find("b.c", 3), -1);
    // An empty search text is found right at the start position.
    EXPECT_EQ(s.Find("", 3), 3);
    EXPECT_EQ(s.Find("toolongtoolong"), -1);
}

TEST(StringSearch, ReplaceEveryOccurrence) {
    CVxString s("Gpu-Pass.(v2)");
    EXPECT_TRUE(s.Replace("-", ""));
    EXPECT_TRUE(s.Replace(".", ""));
    EXPECT_TRUE(s.Replace("(", ""));
    EXPECT_TRUE(s.Replace(")", ""));
    EXPECT_EQ(s, "GpuPassv2");
    EXPECT_FALSE(s.Replace("-", ""));
    // An empty search text replaces nothing and reports false, unlike Find, which accepts it.
    EXPECT_FALSE(s.Replace("", "x"));
    EXPECT_FALSE(s.Replace("PASS", "x", true));
    EXPECT_TRUE(s.Replace("PASS", "<pass>", false));
    EXPECT_EQ(s, "Gpu<pass>v2");
    CVxString r("aaa");
    EXPECT_TRUE(r.Replace("a", "aa"));  // replacement text is not searched again
    EXPECT_EQ(r, "aaaaaa");
}

TEST(StringSearch, StartsEndsConsists) {
    const CVxString curve("0@0;1@1:0@0;1@1");
    EXPECT_TRUE(curve.EndsWith(":0@0;1@1", false));
    EXPECT_TRUE(CVxString("Hello").StartsWith("he", false));
    EXPECT_FALSE(CVxString("Hello").StartsWith("he", true));
    EXPECT_TRUE(CVxString("Hello").EndsWith("LLO", false));
    EXPECT_FALSE(CVxString("Hello").EndsWith("LLO", true));
    // The suffix is longer than the text, so the comparison must not begin before the start of the
    // text.
    EXPECT_FALSE(CVxString("lo").EndsWith("hello", true));
    // An empty prefix or suffix matches only an empty text.
    EXPECT_FALSE(CVxString("a").StartsWith("", true));
    EXPECT_FALSE(CVxString("a").EndsWith("", false));
    EXPECT_TRUE(CVxString().StartsWith("", true));
    EXPECT_TRUE(CVxString().EndsWith(nullptr, true));

    EXPECT_TRUE(CVxString().ConsistsOf("01"));
    EXPECT_TRUE(CVxString("0110").ConsistsOf("01"));
    EXPECT_FALSE(CVxString("0120").ConsistsOf("01"));
}

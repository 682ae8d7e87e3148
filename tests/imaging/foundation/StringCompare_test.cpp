/*
 * Checks how strings are ordered, matched against wildcard patterns and split into tokens. Most
 * cases sit in tables, with one loop below each that runs its rows. Comparisons are run in both
 * directions, so that the order is the same whichever side comes first. TakeToken changes the
 * string it is called on, so the token tests look at the remaining text as well as at the token.
 */
#include <gtest/gtest.h>

#include "imaging/foundation/strings/VxString.h"

namespace {
// Compare promises only a sign here, so results are reduced to -1, 0 or 1 before they are checked.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
}  // namespace

TEST(StringCompare, ModesAndNumbers) {
    struct Case {
        const char* a;
        const char* b;
        // 0 compares bytes, 1 ignores ASCII case, and 2 compares paths, which ignores case too.
        u32 mode;
        // Compares runs of digits by value, so f2 comes before f10 and f007 equals f7. In x1y20
        // against x1y3 the first numbers tie and 20 > 3 decides. The row with 24 and 25 digits
        // goes beyond 64 bits, so the value cannot simply be read into an integer.
        bool numbers;
        int expected;
    } cases[] = {
        {"abc", "abc", 0, false, 0},
        {"abc", "ABC", 0, false, 1},
        {"abc", "ABC", 1, false, 0},
        {"abc", "abd", 1, false, -1},
        {"ab", "abc", 0, false, -1},
        {"\xc3\xa9", "a", 0, false, 1},  // bytes compare unsigned
        // Paths: separators equal, trailing separator ignored, case ignored.
        {"C:\\A\\", "c:/a", 2, false, 0},
        {"/usr/Lib/", "/usr/lib", 2, false, 0},
        {"/usr/lib", "/usr/lib2", 2, false, -1},
        {"a\\b", "a/c", 2, false, -1},
        // Numbers by value when the texts around them are equal.
        {"f2", "f10", 0, false, 1},
        {"f2", "f10", 0, true, -1},
        {"F2", "f10", 1, true, -1},
        {"f007", "f7", 0, true, 0},
        {"x1y20", "x1y3", 0, true, 1},
        {"a99999999999999999999999", "a100000000000000000000000", 0, true, -1},
        {"b1", "a2", 0, true, 1},  // text first
        {"a1b", "ab", 0, true, 1},
        {"img10.dpx", "IMG9.DPX", 2, true, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sign(CVxString(c.a).Compare(CVxString(c.b), c.mode, c.numbers)), c.expected)
            << c.a << " vs " << c.b << " mode " << c.mode << " numbers " << c.numbers;
        // Swapping the sides must flip the sign, which sorting depends on. This call also passes
        // plain C text instead of a string object.
        EXPECT_EQ(Sign(CVxString(c.b).Compare(c.a, c.mode, c.numbers)), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(StringCompare, MatchesWildcards) {
    struct Case {
        const char* name;
        // A list separated by semicolons, or by commas with spaces; one match is enough. Empty
        // entries are skipped, so an empty list matches nothing.
        const char* patterns;
        bool expected;
    } cases[] = {
        {"x.vxtp", "*.VXTP", true},
        {"x.vxtp", "*.lut;*.vxtp", true},
        {"x.vxtp", "*.lut, *.cube", false},
        {"noext", "*.*", true},
        {"noext", "*", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"abc", "", false},
        {"", "*", true},
        {"", "?", false},
        {"aXbXc", "a*b*c", true},
        {"aXbXd", "a*b*c", false},
        {"mississippi", "*sip*", true},
        {"file.tar.gz", "*.gz", true},
        {"file.tar.gz", "*.tar", false},
        {"ABC", ";;abc;", true},
        {"*A", "*", true},
        {"a*b", "*", true},
        {"x*", "x*y", false},
    };
    // For "*sip*" in mississippi the tries at the earlier s letters fail and the star has to take
    // in more text until "sip" fits at index 6. A star in the name is an ordinary character: "x*"
    // does not match "x*y".
    for (const Case& c : cases) EXPECT_EQ(CVxString(c.name).MatchesWildcards(c.patterns), c.expected) << c.name << " ~ " << c.patterns;
}

TEST(StringTokens, TakeTokenSkipsSeparators) {
    CVxString s("|a||b|");
    CVxString token("junk");
    // Separators before the token are skipped, and the whole run behind it is removed too, so
    // "|a||b|" leaves "b|" and not "|b|".
    EXPECT_TRUE(s.TakeToken("|", token));
    EXPECT_EQ(token, "a");
    EXPECT_EQ(s, "b|");
    EXPECT_TRUE(s.TakeToken("|", token));
    EXPECT_EQ(token, "b");
    EXPECT_TRUE(s.IsEmpty());
    token.Assign("keep");
    EXPECT_FALSE(s.TakeToken("|", token));
    EXPECT_EQ(token, "keep");  // untouched on an empty string

    CVxString only("|||");
    EXPECT_FALSE(only.TakeToken("|", token));
    EXPECT_TRUE(only.IsEmpty());
    EXPECT_TRUE(token.IsEmpty());  // cleared: the string was not empty

    CVxString passes("a, b;;c");
    CVxString names;
    // The loop uses up the string. Both separators count, and the empty entry between the two
    // semicolons yields no token.
    while (passes.TakeToken(",;", token)) {
        token.Trim("\n\t \r");
        names.Append(token).Append('/');
    }
    EXPECT_EQ(names, "a/b/c/");
}

TEST(StringTokens, QuotesAndEscapes) {
    struct Case {
        const char* text;
        bool quotes;
        // A zero character switches escapes off. With a backslash, a\;b;c gives the token a;b and
        // leaves c, while in a\\;b the second backslash is the escaped one, so the semicolon still
        // separates.
        char escape;
        const char* token;
        const char* rest;
    } cases[] = {
        // Quotes protect separators and stay in the token.
        {"name=\"a;b\";x=1", true, '\0', "name=\"a;b\"", "x=1"},
        {"name=\"a;b\";x=1", false, '\0', "name=\"a", "b\";x=1"},
        {"\"open;to end", true, '\0', "\"open;to end", ""},
        // The escape character is dropped and the next character taken as is.
        {"a\\;b;c", false, '\\', "a;b", "c"},
        {"a\\\\;b", false, '\\', "a\\", "b"},
        // A final escape stays and nothing is read past the text.
        {"abc\\", false, '\\', "abc\\", ""},
        {"}}ref}}}tail", false, '\0', "ref", "tail"},
    };
    for (const Case& c : cases) {
        CVxString s(c.text), token;
        // The row that starts with a brace is split at braces, the others at semicolons.
        const char* seps = (c.text[0] == '}') ? "}" : ";";
        EXPECT_TRUE(s.TakeToken(seps, token, c.quotes, c.escape)) << c.text;
        EXPECT_EQ(token, c.token) << c.text;
        EXPECT_EQ(s, c.rest) << c.text;
    }
}

/*
 * Runs the pull reader CVxXMLFile over short documents and checks the tags, values, nesting, name
 * hashes and errors it reports. Trace flattens a whole run into one string, so a table row can
 * hold an input and its complete expected outcome, while the single tests look at reader state
 * between calls. Each reader is opened from text or a file, then NextTag is called repeatedly: it
 * tells start from end tags through its argument, throws CVxXMLParseError on bad input, and
 * signals the end of the document through IsEndOfFile. The last tests cover file opening and the
 * per-thread error that a failed read leaves behind.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <string>

#include "StorageTestSupport.h"
#include "imaging/foundation/VxError.h"
#include "imaging/foundation/strings/VxNameKey.h"
#include "imaging/storage/VxPropertyList.h"
#include "imaging/storage/VxXMLFile.h"

namespace {

enum ETraceMode {
    kReader,        // every tag of the document
    kNotOpen,       // NextTag on a reader that was never opened
    kPropertyList,  // the first tag holds a property list (CVxPropertyList::ReadXML)
};

// Every tag of the document as "name[value]" for a start tag and "/" for an
// end tag, or the error as "ERR message @line:column".
std::string Trace(const char* text, ETraceMode mode) {
    CVxXMLFile reader;
    if (mode != kNotOpen) {
        EXPECT_TRUE(reader.Open(text, false));
    }
    // Declared outside the try so that tags read before a parse error stay in the trace, as in
    // "a[] b[] / ERR ...".
    std::string out;
    try {
        if (mode == kPropertyList) {
            bool isEnd = false;
            reader.NextTag(isEnd);
            out += reader.GetTagName().GetText();
            // ReadXML takes over after the first start tag has been read. It hands a failure back
            // through the error pointer, and both the list and the error belong to the caller,
            // hence the two deletes below.
            CVxError* error = nullptr;
            CVxPropertyList* list = CVxPropertyList::ReadXML(reader, &error);
            if (list) {
                out += " " + std::to_string(list->GetCount()) + " properties";
                delete list;
            }
            if (error) {
                out += " ERR ";
                out += error->GetMessage().GetText();
                out += " @" + std::to_string(error->GetLine()) + ":" + std::to_string(error->GetColumn());
                delete error;
            }
            return out;
        }
        // The bound turns a reader that never reaches the end into a failed comparison instead of
        // a hang.
        for (int guard = 0; guard < 1000; ++guard) {
            bool isEnd = false;
            reader.NextTag(isEnd);
            // The end is known only after a NextTag call that finds no further tag, so this test
            // must come before anything is appended for that call.
            if (reader.IsEndOfFile()) break;
            if (!out.empty()) out += ' ';
            if (isEnd) {
                out += "/";
            } else {
                out += reader.GetTagName().GetText();
                out += "[";
                out += reader.GetValue().GetText();
                out += "]";
            }
        }
    } catch (const CVxXMLParseError& e) {
        if (!out.empty()) out += ' ';
        out += "ERR ";
        out += e.GetMessage().GetText();
        out += " @" + std::to_string(e.GetLine()) + ":" + std::to_string(e.GetColumn());
        // A parse error gives the reader's own position: what it consumed.
        if (mode != kNotOpen) {
            EXPECT_EQ(e.GetLine(), reader.GetLine());
            EXPECT_EQ(e.GetColumn(), reader.GetColumn());
        }
    }
    return out;
}

struct SCase {
    const char* input;
    const char* trace;
    ETraceMode mode = kReader;
};

// Lines count from 1 and columns from 0, so a column is the number of bytes consumed on its line:
// "<a>5\n" fails at 1:4, with the newline not counted. Names close case-insensitively, and "<a/>"
// is no empty element but a start tag named "a/". A comment ends at its first '>', so in "<!-- x >
// y -->" the reader stops at the y, column 9. CR LF or LF CR is one line break, while two equal
// characters are two; breaks inside quoted values count too.
const SCase kCases[] = {
    // values
    {"<a>5</a>", "a[5] /"},
    {"<a>  5  </a>", "a[5] /"},
    {"<a>\"  5  \"</a>", "a[  5  ] /"},
    {"<a></a>", "a[] /"},
    {"<a>\"x\ny\"</a>", "a[x\ny] /"},
    {"<a><b>1</b><c>\"2\"</c></a>", "a[] b[1] / c[2] / /"},
    {"<?xml version=\"1.0\" ?>\n<!-- c -->\n<a> <!-- between --> 7</a>", "a[7] /"},
    {"<a/>x</a/>", "a/[x] /"},
    {"<a></A>", "a[] /"},
    {"<>1</>", "[1] /"},
    // the nine messages: seven of the reader, two of property lists
    {"<a>5\n</a>", "ERR Unexpected newline in value. Use \" \" to enclose values with newlines. @1:4"},
    {"<a b=1>\"5\"</a>", "ERR Whitespace unexpected in < > brackets. @1:2"},
    {"<a\n>", "ERR Newline unexpected in < > brackets. @1:2"},
    {"</a>", "ERR Unexpected end tag at root level: </a> @1:4"},
    {"<a></B>", "a[] ERR Unexpected end tag at root level: </B> @1:7"},
    {"<a><b></b>", "a[] b[] / ERR Unexpected end of file while looking for </a> @1:10"},
    {"<a><b>", "a[] ERR Unexpected end of file while looking for '<' @1:6"},
    {"<a>\"open", "ERR Unexpected end of file while looking for '\"' @1:8"},
    {"<a", "ERR Unexpected end of file while looking for > @1:2"},
    {"x<a>", "ERR Expected < @1:0"},
    {"<!-- x > y -->", "ERR Expected < @1:9"},
    {"", "ERR XML file is not open. @0:0", kNotOpen},
    {"<properties>\n  <prop></prop>\n</properties>", "properties ERR Unknown tag in property list definition @2:8", kPropertyList},
    {"<properties>\n<property>\n  <nom>\"a\"</nom></property>\n</properties>", "properties ERR Unknown tag in property definition @3:10",
     kPropertyList},
    {"<properties><property><name>\"a\"</name><value>\"&lt;b&gt;\"</value></property></properties>", "properties 1 properties",
     kPropertyList},
    // line counting: CR LF, LF CR, CR CR and LF LF
    {"\n\n<a>\n5\n</a>", "ERR Unexpected newline in value. Use \" \" to enclose values with newlines. @4:1"},
    {"\r\n\r\n<a>\r\n5\r\n</a>", "ERR Unexpected newline in value. Use \" \" to enclose values with newlines. @4:1"},
    {"\n\r\n\r<a>5\n", "ERR Unexpected newline in value. Use \" \" to enclose values with newlines. @3:4"},
    {"\r\r<a>5\n", "ERR Unexpected newline in value. Use \" \" to enclose values with newlines. @3:4"},
    {"<a>\"\r\n\r\n\"</a>\r\n<b", "a[\r\n\r\n] / ERR Unexpected end of file while looking for > @4:2"},
};

class XMLReaderCases : public ::testing::TestWithParam<SCase> {};

// Table cases are numbered, not named, so the message prints the input to identify the failing
// row.
TEST_P(XMLReaderCases, TraceMatches) {
    EXPECT_EQ(Trace(GetParam().input, GetParam().mode), GetParam().trace) << "input: " << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(Table, XMLReaderCases, ::testing::ValuesIn(kCases));

TEST(XMLReader, NotOpenThrowsAtLineZero) {
    CVxXMLFile reader;
    bool isEnd = false;
    try {
        reader.NextTag(isEnd);
        FAIL() << "no exception";
    } catch (const CVxXMLParseError& e) {
        EXPECT_STREQ(e.GetMessage().GetText(), "XML file is not open.");
        EXPECT_EQ(e.GetLine(), 0u);
        EXPECT_EQ(e.GetColumn(), 0u);
        EXPECT_STREQ(e.GetText().GetText(), "XML file is not open.\nLine: 0 Column: 0");
    }
}

TEST(XMLReader, EndOfTextAndSkipElement) {
    CVxXMLFile reader;
    ASSERT_TRUE(reader.Open("<root><x><y>1</y><z><w>2</w></z></x><v>3</v></root>", false));
    bool isEnd = false;
    // Two calls enter root and then x. SkipElement then consumes everything up to and including
    // </x>, so the next call returns <v>.
    reader.NextTag(isEnd);
    reader.NextTag(isEnd);
    ASSERT_STREQ(reader.GetTagName().GetText(), "x");
    EXPECT_TRUE(reader.SkipElement());
    EXPECT_STREQ(reader.GetTagName().GetText(), "root");  // innermost after </x>
    reader.NextTag(isEnd);
    EXPECT_FALSE(isEnd);
    EXPECT_STREQ(reader.GetValue().GetText(), "3");
    reader.NextTag(isEnd);  // </v>
    reader.NextTag(isEnd);  // </root>
    EXPECT_TRUE(isEnd);
    // After the last end tag no element is open, so the innermost name is empty. The end of the
    // document is still not reported; that takes one more NextTag call.
    EXPECT_STREQ(reader.GetTagName().GetText(), "");
    EXPECT_FALSE(reader.IsEndOfFile());
    reader.NextTag(isEnd);
    EXPECT_TRUE(reader.IsEndOfFile());
    // At the end of the document isEnd is false, as for a start tag, so a reading loop must check
    // IsEndOfFile before it uses the tag.
    EXPECT_FALSE(isEnd);
    EXPECT_FALSE(reader.SkipElement());
}

TEST(XMLReader, TagHashIsTheNameKeyAndUpperCasesTheName) {
    CVxXMLFile reader;
    ASSERT_TRUE(reader.Open("<property><Name>a</Name><value>b</value><weak>1</weak></property>", false));
    bool isEnd = false;
    // Expected hashes of the four start tags, in document order.
    const u32 keys[] = {0xB23E7F6Du, 0x97496C4Du, 0x15DC657Bu, 0xF65CBE8Fu};
    reader.NextTag(isEnd);
    EXPECT_EQ(reader.GetTagHash(), keys[0]);
    // The document spells the name in lower case; asking for the hash has upper-cased the stored
    // name. Code that needs the original spelling must call GetTagName before GetTagHash.
    EXPECT_STREQ(reader.GetTagName().GetText(), "PROPERTY");
    for (int i = 1; i < 4; ++i) {
        // The first call in each round reads a start tag and the second its end tag.
        reader.NextTag(isEnd);
        EXPECT_EQ(reader.GetTagHash(), keys[i]) << i;
        reader.NextTag(isEnd);
    }
}

TEST(XMLReader, TagHashAgreesWithTheNameKeyForEveryLength) {
    // Names of every length up to 40, of letters of both cases, digits and
    // bytes above 127 (which are not upper-cased).
    const char alphabet[] = "abcxyzABCXYZ019_-.:@`{\x80\xE9\xFF/";
    // A fixed seed makes the same names on every run, so a failure can be repeated.
    u32 seed = 12345;
    for (u32 length = 0; length <= 40; ++length) {
        for (int round = 0; round < 20; ++round) {
            std::string name;
            for (u32 i = 0; i < length; ++i) {
                seed = seed * 1664525u + 1013904223u;
                // The index uses the upper half of the seed, and the -1 leaves out the terminating
                // zero of the alphabet.
                name += alphabet[(seed >> 16) % (sizeof(alphabet) - 1)];
            }
            // A leading slash would make this an end tag, which fails at root level.
            if (!name.empty() && name[0] == '/') name[0] = 'q';
            const std::string doc = "<" + name + ">\"v\"";
            CVxXMLFile reader;
            ASSERT_TRUE(reader.OpenText(doc.data(), doc.size()));
            bool isEnd = false;
            reader.NextTag(isEnd);
            // Compared before the first GetTagHash call, which changes the case of the stored
            // name.
            ASSERT_EQ(std::string(reader.GetTagName().GetText()), name);
            CVxString upper(name.c_str());
            upper.MakeUpper();
            // The key must come out the same from the upper-cased name with the flag false and
            // from the original spelling with the flag true.
            EXPECT_EQ(reader.GetTagHash(), VxNameKey(upper.GetText(), upper.GetLength(), false)) << name;
            EXPECT_EQ(reader.GetTagHash(), VxNameKey(name.c_str(), u32(name.size()), true)) << name;
            EXPECT_STREQ(reader.GetTagName().GetText(), upper.GetText());
        }
    }
}

TEST(XMLReader, ValueSurvivesFollowingTags) {
    CVxXMLFile reader;
    ASSERT_TRUE(reader.Open("<a>bare value</a>", false));
    bool isEnd = false;
    reader.NextTag(isEnd);
    reader.NextTag(isEnd);  // the value was not fetched before the end tag
    EXPECT_TRUE(isEnd);
    EXPECT_STREQ(reader.GetValue().GetText(), "bare value");
}

TEST(XMLReader, DeepNestingDoesNotRecurse) {
    const int depth = 1000000;
    std::string doc;
    // Each level takes 7 bytes, 3 for "<a>" and 4 for "</a>", so the text is 7,000,000 bytes long.
    doc.reserve(size_t(depth) * 7);
    for (int i = 0; i < depth; ++i) doc += "<a>";
    for (int i = 0; i < depth; ++i) doc += "</a>";
    CVxXMLFile reader;
    ASSERT_TRUE(reader.OpenText(doc.data(), doc.size()));
    bool isEnd = false;
    reader.NextTag(isEnd);
    // One call from inside the outermost element passes the other 999,999 levels and returns to
    // depth 0. A call per level could exhaust the stack here.
    EXPECT_TRUE(reader.SkipElement());
    EXPECT_EQ(reader.GetDepth(), 0u);
}

TEST(XMLReader, OpenFile) {
    StorageTempFolder dir;
    CVxXMLFile reader;
    EXPECT_FALSE(reader.Open(dir.Path("missing.xml").c_str(), true));
    WriteFileBytes(dir.Path("empty.xml"), "");
    EXPECT_FALSE(reader.Open(dir.Path("empty.xml").c_str(), true));
    EXPECT_FALSE(reader.Open(dir.Path("").c_str(), true));  // a folder

    // A zero byte ends the document.
    WriteFileBytes(dir.Path("nul.xml"), std::string("<a>1</a>\0<b", 11));
    // The length of 11 given above keeps the zero byte and the "<b" after it in the file: 8 bytes
    // of markup, 1 zero, 2 more.
    ASSERT_TRUE(reader.Open(dir.Path("nul.xml").c_str(), true));
    EXPECT_STREQ(reader.GetFileName().GetText(), dir.Path("nul.xml").c_str());
    bool isEnd = false;
    reader.NextTag(isEnd);
    reader.NextTag(isEnd);
    // This third call must find the end. Reading on into "<b" would throw for the missing '>'
    // instead.
    reader.NextTag(isEnd);
    EXPECT_TRUE(reader.IsEndOfFile());
}

TEST(XMLReader, HugeSizeIsRefusedBeforeAllocating) {
    StorageTempFolder dir;
    const std::string path = dir.Path("huge.xml");
    // A sparse file that claims more than 4 GB.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    // The low 32 bits of this size are just 16, so a size cut to 32 bits would pass for a tiny
    // file.
    ASSERT_EQ(ftruncate(fileno(f), (off_t(1) << 32) + 16), 0);
    std::fclose(f);
    CVxXMLFile reader;
    EXPECT_FALSE(reader.Open(path.c_str(), true));
    EXPECT_FALSE(reader.IsOpen());
}

// The reader's parse errors also become the thread's reason: the same
// message and line, the column counted from 1, and the text around the
// error on its line (40 bytes before it at most, 20 from it, UTF-8 kept
// whole, indentation dropped), so an error at the end of a line shows it.
TEST(XMLReader, ParseErrorsAreTheThreadsLastReadError) {
    struct SCase {
        std::string text;
        const char* message;
        u32 line, column;
        std::string offending;
    };
    std::string accents;
    for (int i = 0; i < 30; ++i) accents += "\xC3\xA9";
    // The error comes after 64 bytes: 3 for "<a>", 60 for the accents, 1 for y. Going back 40
    // bytes lands on byte 24, the second half of a two-byte character, so the text starts at byte
    // 25 and keeps 19 accents and the y.
    std::string accentsKept;
    for (int i = 0; i < 19; ++i) accentsKept += "\xC3\xA9";
    const char* newlineInValue = "Unexpected newline in value. Use \" \" to enclose values with newlines.";
    // Columns here count from 1. In the second row the error is at the first byte, so the text is
    // the 20 bytes from there: x and 19 of the 30 letters.
    const SCase cases[] = {
        {"x<a>", "Expected <", 1, 1, "x<a>"},
        {"x" + std::string(30, 'a'), "Expected <", 1, 1, "x" + std::string(19, 'a')},
        {"<a>\n<b>\n5\n</b>", newlineInValue, 3, 2, "5"},
        {"<a>\n" + std::string(60, 'v') + "\n", newlineInValue, 2, 61, std::string(40, 'v')},
        {"<a>" + accents + "y\n", newlineInValue, 1, 65, accentsKept + "y"},
        {"<a>\r\n</b>", "Unexpected end tag at root level: </b>", 2, 5, "</b>"},
        {"<a>\n  <b>\"1\"</b>", "Unexpected end of file while looking for </a>", 2, 13, "<b>\"1\"</b>"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        CVxXMLFile reader;
        ASSERT_TRUE(reader.Open(c.text.c_str(), false));
        // A successful Open clears the reason that the previous case left on this thread.
        EXPECT_EQ(CVxError::GetLastReadError(), nullptr);
        try {
            // Each document is malformed, so the loop should leave through the exception; reaching
            // the end normally is the failure.
            for (bool isEnd = false; !reader.IsEndOfFile();) reader.NextTag(isEnd);
            FAIL() << "no exception";
        } catch (const CVxXMLParseError& e) {
            const CVxError* why = CVxError::GetLastReadError();
            ASSERT_NE(why, nullptr);
            EXPECT_EQ(why->GetMessage(), e.GetMessage());
            EXPECT_STREQ(why->GetMessage().GetText(), c.message);
            EXPECT_EQ(why->GetLine(), c.line);
            EXPECT_EQ(e.GetLine(), c.line);
            EXPECT_EQ(why->GetColumn(), c.column);
            EXPECT_EQ(e.GetColumn() + 1, c.column);
            EXPECT_EQ(std::string(why->GetDetail().GetText()), c.offending);
        }
    }
    CVxXMLFile reader;
    // A file that can't be opened throws nothing: Open returns false and the reason is left for
    // the thread.
    EXPECT_FALSE(reader.Open("/nonexistent/none.xml", true));
    ASSERT_NE(CVxError::GetLastReadError(), nullptr);
    EXPECT_STREQ(CVxError::GetLastReadError()->GetMessage().GetText(), "File cannot be read.");
}

}  // namespace

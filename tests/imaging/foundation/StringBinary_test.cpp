/*
 * Covers conversions between strings and other data: binary to text, XML escaping and value lines,
 * path clean-up, and file loading. Encoders are checked by reading their output back, and decoders
 * also by what they leave alone when the input is malformed or the buffer too small. Marker bytes
 * and a guard page reveal writes beyond the decoded size. The file tests create their own
 * temporary files and remove them at the end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/strings/detail/VxXMLValueLine.h"
#include "support/GuardedBuffer.h"

TEST(StringBinary, RoundTripBothForms) {
    const u8 bytes[7] = {0x00, 0xFF, 0x12, 0x80, 0x7F, 0xA5, 0x01};
    // The lengths 0 to 7 reach each possible remainder of the three-byte groups in the 'X' form; 7
    // bytes are two full groups and one byte over.
    for (u32 n = 0; n <= 7; ++n) {
        for (bool hex : {true, false}) {
            CVxString text;
            text.EncodeBinary(bytes, n, hex);
            EXPECT_EQ(text.GetDecodedSize(), n) << n << (hex ? " hex" : " X");
            u8 out[8];
            std::memset(out, 0xEE, sizeof(out));
            // An empty result counts as failure, so decoding returns false for n = 0 even though
            // the text is well formed.
            EXPECT_EQ(text.DecodeBinary(out, sizeof(out)), n > 0) << n;
            EXPECT_EQ(std::memcmp(out, bytes, n), 0) << n << (hex ? " hex" : " X");
            // The buffer has eight bytes for at most seven of data, so out[n] exists for each n
            // and must still hold its marker.
            EXPECT_EQ(out[n], 0xEE) << "wrote past the decoded size";
        }
    }
}

TEST(StringBinary, EncodedForms) {
    const u8 bytes[4] = {0x01, 0xAB, 0xFF, 0x3C};
    CVxString s;
    s.EncodeBinary(bytes, 4, true);
    EXPECT_EQ(s, "01ABFF3C");
    // 'X', three bytes to four characters, low bits first.
    s.EncodeBinary(bytes, 3, false);  // 0xFFAB01
    // Cut into six-bit pieces from the low end, 0xFFAB01 gives 1, 44, 58 and 63, written as '-',
    // 'g', 'u' and 'z'.
    EXPECT_EQ(s, "X-guz");
    s.EncodeBinary(bytes, 1, false);
    // One byte needs two characters: the low six bits of 0x01 are 1, written '-', and the two
    // remaining bits are 0, written '+'.
    EXPECT_EQ(s, "X-+");
    s.EncodeBinary(bytes, 0, false);
    EXPECT_EQ(s, "X");
    EXPECT_EQ(CVxString("0a1B").GetDecodedSize(), 2u);  // lower-case hex reads too
}

TEST(StringBinary, MalformedTextsDecodeToNothing) {
    const char* bad[] = {
        "",     "ABC",                              // odd hex
        "0G",   "0 ",   "X",       "X1", "X12345",  // bad 'X' lengths
        "X12.", "X1+/", "X12\x80",                  // characters outside the alphabet
    };
    for (const char* text : bad) {
        // One character holds only six bits, less than a byte. So "X1" is refused, and so is
        // "X12345", which has one character left after a full group of four.
        const CVxString s(text);
        EXPECT_EQ(s.GetDecodedSize(), 0u) << text;
        u8 out[8];
        std::memset(out, 0xEE, sizeof(out));
        EXPECT_FALSE(s.DecodeBinary(out, sizeof(out))) << text;
        // The whole text must be checked before the first byte is stored, or a bad character near
        // the end would leave a half-written buffer.
        for (u8 b : out) EXPECT_EQ(b, 0xEE) << text;
    }
    // Too small a buffer: nothing written.
    CVxString s("0102030405");
    u8 out[4] = {9, 9, 9, 9};
    // Five bytes do not fit into four. The call fails as a whole instead of filling what there is.
    EXPECT_FALSE(s.DecodeBinary(out, 4));
    EXPECT_EQ(out[0], 9);
}

TEST(StringBinary, DecodeWritesOnlyItsBytes) {
    // The output ends at a guard page: a decode that writes one byte too
    // many faults.
    const u8 bytes[5] = {1, 2, 3, 4, 5};
    // Five bytes are one group of three and a rest of two, so a decoder that stored the rest as a
    // full group would run into the guard page.
    for (bool hex : {true, false}) {
        CVxString s;
        s.EncodeBinary(bytes, 5, hex);
        vxtest::GuardedBuffer guard(5);
        ASSERT_TRUE(s.DecodeBinary(guard.data(), 5));
        EXPECT_EQ(std::memcmp(guard.data(), bytes, 5), 0);
    }
}

TEST(StringXML, EscapeAndUnescape) {
    const CVxString raw("a<b>&\"c\"'");
    const CVxString escaped = raw.EscapeXML();
    // The apostrophe stays as it is; the value lines below enclose their text in double quotes.
    EXPECT_EQ(escaped, "a&lt;b&gt;&amp;&quot;c&quot;'");
    EXPECT_EQ(escaped.UnescapeXML(), raw);
    // One pass: an escaped entity stays an entity.
    EXPECT_EQ(CVxString("&amp;lt;").UnescapeXML(), "&lt;");
    // Unknown entities are kept letter for letter, and so is one cut off by the end of the text.
    EXPECT_EQ(CVxString("&unknown; &am").UnescapeXML(), "&unknown; &am");
}

TEST(StringXML, ValueLines) {
    // The number after the tag name is the count of leading spaces, and each line ends with a
    // newline.
    EXPECT_EQ(VxMakeXMLValueLine("Name", 2, "x"), "  <Name>\"x\"</Name>\n");
    EXPECT_EQ(VxMakeXMLValueLine("B", 0, true), "<B>\"1\"</B>\n");
    EXPECT_EQ(VxMakeXMLValueLine("B", 0, false), "<B>\"0\"</B>\n");
    EXPECT_EQ(VxMakeXMLValueLine("U", 1, u32(4294967295u)), " <U>\"4294967295\"</U>\n");
    // The final true drops the zero before the point, so 0.5 is written as .5.
    EXPECT_EQ(VxMakeXMLValueLine("D", 0, 0.5, 6, true), "<D>\".5\"</D>\n");
    EXPECT_EQ(VxMakeXMLValueLine("D", 0, 50.0, 15, false), "<D>\"50\"</D>\n");
    EXPECT_EQ(VxMakeXMLValueLine("P", 0, 0.5, 1e20), "<P>\"0.5,1e+20\"</P>\n");
    EXPECT_EQ(VxMakeXMLValueLine("S", 0, CVxString("s")), "<S>\"s\"</S>\n");
    // The plain variant writes the text as given.
    EXPECT_EQ(VxMakeXMLValueLine("T", 0, "a<b"), "<T>\"a<b\"</T>\n");
}

TEST(StringXML, EscapedValueLineReadsBack) {
    // A user name with the XML specials survives a write and a read.
    const char* name = "Look \"<&>\" one";
    const CVxString line = VxMakeXMLValueLineEscaped("Name", 0, name);
    EXPECT_EQ(line, "<Name>\"Look &quot;&lt;&amp;&gt;&quot; one\"</Name>\n");
    // The search starts at 1 to skip the bracket of the opening tag. The next '<' then has to be
    // that of the closing tag.
    EXPECT_EQ(line.Find('<', 1), line.Find("</Name>"));  // no stray markup inside
    // Quotes inside the name were escaped, so the first and last raw quotes are the delimiters.
    // The length close - open - 1 leaves both of them out.
    const i32 open = line.Find('"');
    const i32 close = line.ReverseFind('"');
    EXPECT_EQ(line.Mid(u32(open) + 1, u32(close - open - 1)).UnescapeXML(), name);
}

TEST(StringPath, NormalizePath) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a/b/./c/../d", "a/b/d"},
        {"a\\b\\.\\c\\..\\d", "a/b/d"},
        {"./a", "a"},
        {"/x/../../y", "/y"},
        {"../a/../../b", "../../b"},
        {"a/..", ""},
        {"a//b/", "a/b/"},
        {"C:\\dir\\..\\file.txt", "C:/file.txt"},
        {"\\\\server\\share\\.\\x", "//server/share/x"},
        {"/", "/"},
        {"C:", "C:"},
        {"C:/..", "C:/"},
        {"a/../r:x/./y", "r:x/y"},  // "r:x" is a name, not a drive
        {"", ""},
    };
    // A ".." removes the name before it. With nothing left to remove it is dropped below a root,
    // so "/x/../../y" gives "/y", but kept in a relative path: in "../a/../../b" the a is
    // cancelled and both outer steps remain, giving "../../b".
    for (const Case& c : cases) {
        CVxString s(c.in);
        s.NormalizePath();
        EXPECT_EQ(s, c.out) << c.in;
    }
}

namespace {
// Returns the path of a new file, or an empty string on failure. The caller has to remove the
// file.
std::string WriteTemp(const std::string& bytes) {
    // Has to be a writable array, because mkstemp puts the final name into the X characters.
    char path[] = "/tmp/vxstringXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return "";
    if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return "";
    close(fd);
    return path;
}
}  // namespace

TEST(StringFile, LoadFileFoldsLineEnds) {
    // The explicit length keeps the zero byte and the 'e' behind it, which a plain C string would
    // lose. Folding turns two CR LF pairs into one byte each and the lone CR into LF, so 12 bytes
    // become 10.
    const std::string path = WriteTemp(std::string("a\r\nb\rc\n\r\nd\0e", 12));
    ASSERT_FALSE(path.empty());
    CVxString s;
    ASSERT_TRUE(s.LoadFile(path.c_str(), false));
    EXPECT_EQ(s.GetLength(), 10u);
    EXPECT_EQ(std::string(s.GetText(), s.GetLength()), std::string("a\nb\nc\n\nd\0e", 10));
    // The true flag loads the bytes unchanged, so all 12 are there.
    ASSERT_TRUE(s.LoadFile(path.c_str(), true));
    EXPECT_EQ(s.GetLength(), 12u);
    std::remove(path.c_str());

    s.Assign("kept");
    // The file was removed just above. A failed load must leave the old text in place.
    EXPECT_FALSE(s.LoadFile(path.c_str(), false));
    EXPECT_FALSE(s.LoadFile("/tmp", false));  // a folder is no file
    EXPECT_FALSE(s.LoadFile(nullptr, false));
    EXPECT_EQ(s, "kept");

    // A file larger than a string can hold is refused before anything is
    // allocated (a sparse file: no disk space is used).
    const std::string huge = WriteTemp("x");
    ASSERT_FALSE(huge.empty());
    // 0x100000000 bytes is one more than a u32 can count. Where the file system refuses such a
    // size, the check is left out.
    if (truncate(huge.c_str(), off_t(0x100000000ll)) == 0) {
        EXPECT_FALSE(s.LoadFile(huge.c_str(), true));
        EXPECT_EQ(s, "kept");
    }
    std::remove(huge.c_str());

    const std::string empty = WriteTemp("");
    // An empty file is a success, not an error: the old text is replaced by an empty one.
    ASSERT_TRUE(s.LoadFile(empty.c_str(), false));
    EXPECT_TRUE(s.IsEmpty());
    std::remove(empty.c_str());
}

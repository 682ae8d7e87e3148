/*
 * Tests text conversion between UTF-8 and UTF-16, then the folder, file and stream wrappers built
 * on UTF-16 paths. The file tests work on real files in a temporary folder that the fixture makes
 * and removes for each test. Paths are built as UTF-8 and converted on the way in, so the file
 * tests lean on the conversion tested first.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/moxcore/MoxFileSupport.h"
#include "platform/moxcore/MoxString.h"

namespace fsup = moxcore::filesupport;
namespace mstr = moxcore::string;
namespace fs = std::filesystem;

// Malformed UTF-8 does not fail but turns into U+FFFD, so such text does not survive the round
// trip and needs its own expected value in back. The number of replacements depends on the fault:
// the overlong pair C0 80 gives two, the encoded surrogate ED A0 80 gives one.
TEST(MoxString, UTF8AndUTF16) {
    struct SCase {
        std::string utf8;
        std::u16string utf16;
        std::string back;  // what the UTF-16 text converts back to
    } cases[] = {
        {"abc", u"abc", "abc"},
        {"\xC3\xA9", u"\u00E9", "\xC3\xA9"},
        {"\xE2\x82\xAC", u"\u20AC", "\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         u"a\uFFFDb",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xC0\x80", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
        {"\xED\xA0\x80", u"\uFFFD", "\xEF\xBF\xBD"},                // a surrogate
        {"\xE2\x82", u"\uFFFD", "\xEF\xBF\xBD"},                    // cut short
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(mstr::StdToUTF16String(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(mstr::UTF16ToStdString(c.utf16), c.back) << c.utf8;
    }
    // A low surrogate with no high one before it stands for no character, so it also becomes
    // U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(mstr::UTF16ToStdString(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

class MoxFileSupportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the name must be a writable array.
        char name[] = "/tmp/vxmox-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_Root = name;
    }
    void TearDown() override {
        // The test root and the read failure switch are not part of the fixture and would carry
        // over into the next test. The error_code overload below keeps a failed removal from
        // throwing.
        fsup::SetRootForTesting(u"");
        fsup::SetFailReadsForTesting(false);
        std::error_code ec;
        fs::remove_all(m_Root, ec);
    }
    std::string m_Root;
};

TEST_F(MoxFileSupportTest, FoldersListSubfoldersAndFiles) {
    fs::create_directories(m_Root + "/Sub/Inner");
    fs::create_directories(m_Root + "/Other");
    std::ofstream(m_Root + "/a.vxtp") << "abc";
    std::ofstream(m_Root + "/noext") << "";
    // This link points at itself and cannot be resolved, so it must show up in neither list.
    // LinkedSub resolves to a folder and is listed among the subfolders.
    fs::create_symlink("loop", m_Root + "/loop");
    fs::create_symlink("Sub", m_Root + "/LinkedSub");

    const fsup::Dir root(mstr::StdToUTF16String(m_Root));
    ASSERT_TRUE(root.Exists());
    std::vector<std::u16string> subdirs, files;
    for (auto it = root.BeginSubdirs(); it != root.EndSubdirs(); ++it) subdirs.push_back(it->GetName());
    for (auto it = root.BeginFiles(); it != root.EndFiles(); ++it) files.push_back(it->GetName());
    // The file system gives no fixed order, so both lists are sorted before they are compared.
    std::sort(subdirs.begin(), subdirs.end());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(subdirs, (std::vector<std::u16string>{u"LinkedSub", u"Other", u"Sub"}));
    EXPECT_EQ(files, (std::vector<std::u16string>{u"a.vxtp", u"noext"}));

    const fsup::File a(mstr::StdToUTF16String(m_Root + "/a.vxtp"));
    EXPECT_EQ(a.GetExtension(), u".vxtp");
    EXPECT_EQ(fsup::File(u"x/noext").GetExtension(), u"");
    EXPECT_EQ(a.FullPathMultiByte(), m_Root + "/a.vxtp");
    EXPECT_EQ(a.GetSize(), 3u);
    EXPECT_FALSE(fsup::File(mstr::StdToUTF16String(m_Root + "/Sub")).Exists());
    EXPECT_EQ(fsup::File(mstr::StdToUTF16String(m_Root + "/Sub")).OpenRead(), nullptr);
    EXPECT_FALSE(fsup::File(mstr::StdToUTF16String(m_Root + "/loop")).Exists());
    EXPECT_FALSE(fsup::Dir(u"/nonexistent/folder").Exists());
    // A missing folder yields an empty range, even when begin and end come from two separate Dir
    // objects.
    EXPECT_EQ(fsup::Dir(u"/nonexistent/folder").BeginFiles(), fsup::Dir(u"/nonexistent/folder").EndFiles());
}

TEST_F(MoxFileSupportTest, StreamsReadWholeBlocksUnderTheTestRoot) {
    std::ofstream(m_Root + "/data.bin") << "0123456789";
    fsup::SetRootForTesting(mstr::StdToUTF16String(m_Root));
    const fsup::File f(u"data.bin");
    ASSERT_TRUE(f.Exists());
    auto stream = f.OpenRead();
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSize(), 10u);
    char buffer[16] = {};
    std::uint32_t read = 0;
    EXPECT_TRUE(stream->ReadBlock(2, buffer, 4, &read));
    EXPECT_EQ(std::string(buffer, read), "2345");
    // Offset 8 of 10 bytes leaves 2 for a request of 4. The call returns false yet still reports
    // those 2 bytes, so false does not mean that nothing was read.
    EXPECT_FALSE(stream->ReadBlock(8, buffer, 4, &read));  // past the end
    EXPECT_EQ(read, 2u);
    // The switch also acts on a stream that is already open.
    fsup::SetFailReadsForTesting(true);
    EXPECT_FALSE(stream->ReadBlock(0, buffer, 1, &read));
    EXPECT_EQ(read, 0u);
}

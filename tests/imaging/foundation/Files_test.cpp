// Files, folder search, folder trees and the process folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "imaging/foundation/files/VxFile.h"
#include "imaging/foundation/files/VxFileFind.h"
#include "imaging/foundation/files/VxPath.h"
#include "imaging/foundation/files/detail/VxPosixFile.h"

namespace {

// Gives each test a temporary folder of its own, so tests can reuse names such as "dir" without
// meeting each other's files.
class FilesTest : public testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the six X characters in place with the name
        // it chose.
        char folder[] = "/tmp/vxfiles_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_root = folder;
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    std::string Path(const std::string& name) const { return m_root + "/" + name; }
    void WriteFile(const std::string& name, const std::string& bytes) const {
        FILE* f = fopen(Path(name).c_str(), "wb");
        // ASSERT returns from the function it stands in, which must therefore return void. A
        // failure here ends this helper and not the calling test.
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    CVxString V(const std::string& name) const { return CVxString(Path(name).c_str()); }

    std::string m_root;
};

// Collects names in a set because the order of entries in a folder is not defined. FindNext has to
// succeed once before the getters describe an entry.
std::set<std::string> FindAll(const CVxString& pattern, std::set<std::string>* folders = nullptr) {
    std::set<std::string> names;
    CVxFileFind find(pattern, 0);
    while (find.FindNext()) {
        names.insert(find.GetFileName().GetText());
        if (folders && find.IsFolder()) folders->insert(find.GetFileName().GetText());
        // Joined without a slash, so GetFolder must end with its separator.
        EXPECT_EQ(find.GetFullPath(), find.GetFolder() + find.GetFileName());
    }
    EXPECT_FALSE(find.FindNext());  // stays finished
    return names;
}

}  // namespace

TEST_F(FilesTest, FileExistsTellsFilesFromFolders) {
    WriteFile("a.txt", "x");
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
    // The second argument says whether folders count as well. With false, a folder of that name is
    // reported as missing.
    EXPECT_TRUE(FileExists(V("a.txt"), false));
    EXPECT_TRUE(FileExists(V("a.txt"), true));
    EXPECT_FALSE(FileExists(V("dir"), false));  // fopen would have said yes
    EXPECT_TRUE(FileExists(V("dir"), true));
    EXPECT_FALSE(FileExists(V("missing"), true));
    EXPECT_FALSE(FileExists("", true));
    CVxString backslashed = V("a.txt");
    // A backslash is an ordinary character in a POSIX file name, so the path is found only if it
    // is converted to slashes.
    backslashed.Replace("/", "\\");
    EXPECT_TRUE(FileExists(backslashed, false));
    if (geteuid() != 0) {  // root reads everything
        WriteFile("locked", "x");
        chmod(Path("locked").c_str(), 0);
        // The file is present but cannot be read, and with folders excluded that counts as not
        // existing.
        EXPECT_FALSE(FileExists(V("locked"), false));
    }
}

TEST_F(FilesTest, PosixFileOpensReopensAndRefusesFolders) {
    CVxPosixFile file;
    ASSERT_TRUE(file.Open(V("t.txt"), "wt"));
    fputs("line\n", file.GetStream());
    // The line may still sit in the stream's buffer. Without closing the writer first, the read
    // below could find an empty file.
    ASSERT_TRUE(file.Open(V("t.txt"), "rb"));  // closes the writer first
    char buffer[16] = {};
    EXPECT_EQ(fread(buffer, 1, sizeof(buffer), file.GetStream()), 5u);
    EXPECT_STREQ(buffer, "line\n");
    file.Close();
    // A second Close must do nothing, as closing the same stream twice is undefined.
    file.Close();
    EXPECT_FALSE(file.IsOpen());

    ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
    EXPECT_FALSE(file.Open(V("dir"), "rb"));
    EXPECT_FALSE(file.Open(V("missing"), "rb"));
    EXPECT_FALSE(file.Open(V("t.txt"), nullptr));
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FilesTest, FileWriteSeekReadAndCachedSize) {
    CVxFile file;
    ASSERT_TRUE(file.Open(V("data.bin"), CVxFile::kModeReadWrite, CVxFile::kCreateAlways, false));
    // Asked before writing so that a size of 0 is cached; the check after the write would catch a
    // stale value.
    EXPECT_EQ(file.QuerySize(), 0u);
    CVxByteSink& sink = file;
    EXPECT_EQ(sink.Write("0123456789", 10), 10u);
    EXPECT_EQ(file.QuerySize(), 10u);  // a write forgets the cached size
    EXPECT_EQ(file.Seek(4), 4u);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "456");
    // Seek(4) and a read of 3 bytes leave the position at 7, and 2 more make 9. One byte of the
    // ten remains, so the next read returns 1.
    EXPECT_EQ(file.Seek(2, CVxFile::kSeekCurrent), 9u);
    EXPECT_EQ(file.Read(buffer, 16), 1u);  // short at the end
    EXPECT_EQ(file.Read(buffer, 16), 0u);
    EXPECT_EQ(file.Seek(0, CVxFile::kSeekEnd), 10u);
    // Neither an offset too large for a signed 64-bit value nor the unknown origin 7 is accepted;
    // both give kSeekFailed.
    EXPECT_EQ(file.Seek(~u64(0)), CVxFile::kSeekFailed);
    EXPECT_EQ(file.Seek(0, 7), CVxFile::kSeekFailed);
    u64 time = 0;
    EXPECT_TRUE(file.GetModificationTime(time));
    EXPECT_GT(time, 0u);
    file.Close();
    EXPECT_EQ(file.Read(buffer, 1), 0u);
    EXPECT_EQ(file.Write("x", 1), 0u);

    // Opening existing for reading: writes fail, the data is there.
    ASSERT_TRUE(file.Open(V("data.bin"), CVxFile::kModeRead, CVxFile::kOpenExisting, false));
    EXPECT_EQ(file.Write("x", 1), 0u);
    EXPECT_EQ(file.QuerySize(), 10u);
    // The object is still open for reading and is reused directly. The size of 10 cached for that
    // earlier opening must not survive.
    ASSERT_TRUE(file.Open(V("data.bin"), CVxFile::kModeReadWrite, CVxFile::kCreateAlways, false));
    EXPECT_EQ(file.QuerySize(), 0u);  // truncated
}

TEST_F(FilesTest, FileOpenFailures) {
    ASSERT_EQ(mkdir(Path("dir").c_str(), 0755), 0);
    CVxFile file;
    EXPECT_FALSE(file.Open(V("missing"), CVxFile::kModeRead, CVxFile::kOpenExisting, false));
    EXPECT_FALSE(file.Open(V("dir"), CVxFile::kModeRead, CVxFile::kOpenExisting, false));
    EXPECT_FALSE(file.Open(V("dir"), CVxFile::kModeRead, CVxFile::kOpenExisting, true));
    EXPECT_FALSE(file.Open(V("x"), 2, CVxFile::kCreateAlways, false));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.QuerySize(), 0u);
}

TEST_F(FilesTest, UnbufferedReadsGiveTheSameBytes) {
    // 12411 bytes, which is not a multiple of 512, so the last sector is partly filled.
    std::string bytes(3 * 4096 + 123, '\0');
    // 31 is odd, so the pattern repeats after 256 bytes and data read from a slightly wrong offset
    // does not match.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 + 7);
    WriteFile("direct.bin", bytes);

    CVxFile file;
    ASSERT_TRUE(file.Open(V("direct.bin"), CVxFile::kModeRead, CVxFile::kOpenExisting, true));
    const u32 sector = file.GetSectorSize();
    ASSERT_GE(sector, 512u);
    // A power of two has one bit set, so this test gives 0. The alignment passed to aligned_alloc
    // below relies on it.
    ASSERT_EQ(sector & (sector - 1), 0u);
    EXPECT_EQ(file.QuerySize(), bytes.size());

    // Aligned buffer and size: the direct path where the file system has one.
    const u32 aligned = u32((bytes.size() + sector - 1) / sector * sector);
    void* buffer = std::aligned_alloc(sector, aligned);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(file.Read(buffer, aligned), bytes.size());
    EXPECT_EQ(std::memcmp(buffer, bytes.data(), bytes.size()), 0);

    // Unaligned buffer, size and offset: falls back rather than failing.
    EXPECT_EQ(file.Seek(5), 5u);
    // One byte larger than the read, so that starting at index 1 gives an odd address with 1000
    // bytes of room.
    std::vector<char> odd(1001);
    EXPECT_EQ(file.Read(odd.data() + 1, 1000), 1000u);
    EXPECT_EQ(std::memcmp(odd.data() + 1, bytes.data() + 5, 1000), 0);
    // After the fallback the file reports itself as buffered.
    EXPECT_FALSE(file.IsUnbuffered());
    std::free(buffer);
}

TEST_F(FilesTest, DeleteFile) {
    WriteFile("gone.txt", "x");
    EXPECT_TRUE(DeleteFileWithRetry(V("gone.txt")));
    EXPECT_FALSE(FileExists(V("gone.txt"), true));
    EXPECT_FALSE(DeleteFileWithRetry(V("gone.txt")));
    EXPECT_FALSE(DeleteFileWithRetry(""));
}

TEST_F(FilesTest, CreateFolderTreeMakesEveryLevel) {
    EXPECT_TRUE(CreateFolderTree(V("a/b/c")));
    EXPECT_TRUE(FileExists(V("a/b/c"), true));
    // Folders that exist count as success, so callers need not check first. A trailing slash does
    // not ask for another level.
    EXPECT_TRUE(CreateFolderTree(V("a/b/c/")));  // already there
    EXPECT_TRUE(CreateFolderTree(V("a\\b\\d")));
    EXPECT_TRUE(FileExists(V("a/b/d"), true));
    WriteFile("file", "x");
    // A plain file cannot contain a folder, and in the next line it cannot stand in for the folder
    // itself.
    EXPECT_FALSE(CreateFolderTree(V("file/sub")));
    EXPECT_FALSE(CreateFolderTree(V("file")));
    EXPECT_FALSE(CreateFolderTree(""));
}

TEST_F(FilesTest, FindMatchesMasksIgnoringCase) {
    WriteFile("x.vxtp", "");
    WriteFile("Y.VXTP", "");
    WriteFile("y.txt", "");
    WriteFile("noext", "");
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    // A link to a folder is expected to be reported as a folder, so the search has to look at the
    // link's target.
    ASSERT_EQ(symlink(Path("sub").c_str(), Path("link").c_str()), 0);

    EXPECT_EQ(FindAll(V("*.VXTP")), (std::set<std::string>{"x.vxtp", "Y.VXTP"}));
    EXPECT_EQ(FindAll(V("?.txt")), (std::set<std::string>{"y.txt"}));
    EXPECT_EQ(FindAll(V("NOEXT")), (std::set<std::string>{"noext"}));
    std::set<std::string> folders;
    // "*.*" also matches names without a dot, such as "noext", and the entries "." and "..".
    EXPECT_EQ(FindAll(V("*.*"), &folders), (std::set<std::string>{".", "..", "x.vxtp", "Y.VXTP", "y.txt", "noext", "sub", "link"}));
    EXPECT_EQ(folders, (std::set<std::string>{".", "..", "sub", "link"}));

    CVxString backslashed = V("*.txt");
    backslashed.Replace("/", "\\");
    EXPECT_EQ(FindAll(backslashed), (std::set<std::string>{"y.txt"}));
    // A folder that does not exist gives an empty search rather than an error.
    EXPECT_TRUE(FindAll(V("missing/*")).empty());
    EXPECT_TRUE(FindAll(CVxString((m_root + "/").c_str())).empty());  // no mask

    CVxFileFind dots(V("*"));
    int dotEntries = 0;
    while (dots.FindNext()) dotEntries += dots.IsDotEntry();
    // The two are "." and ".."; code that descends into subfolders must skip them or it would
    // revisit the same folders.
    EXPECT_EQ(dotEntries, 2);
}

TEST(VxFileMask, Table) {
    // "*.*" is a special case, while "*." needs a real dot at the end. In the last row, forty
    // letters meet ten stars and a final b that is absent: a matcher that tried every split would
    // take far too long.
    const struct {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"a.txt", "*.txt", true}, {"A.TXT", "*.txt", true},
        {"a.txt", "*.*", true},   {"noext", "*.*", true},
        {"noext", "*.", false},   {"abc", "a?c", true},
        {"ac", "a?c", false},     {"", "*", true},
        {"", "?", false},         {"a.b.c", "*.c", true},
        {"abc", "*b*", true},     {"abc", "*d*", false},
        {"abc", "abc*", true},    {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*a*a*b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(VxMatchFileMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(VxProcessFolders, ApplicationAndCurrentFolder) {
    char exe[4096] = {};
    // readlink does not write a terminating zero. The cleared buffer and the size reduced by one
    // keep the path terminated.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
    const std::string expected = std::filesystem::path(exe).parent_path().string();
    EXPECT_EQ(std::string(GetApplicationFolder().GetText()), expected);
    // Equal addresses show that both calls return a reference to one lasting object, not a new
    // string.
    EXPECT_EQ(&GetApplicationFolder(), &GetApplicationFolder());  // cached

    char cwd[4096] = {};
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    EXPECT_EQ(std::string(GetCurrentFolder().GetText()), std::string(cwd));
}

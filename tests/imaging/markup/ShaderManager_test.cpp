// The template registry: which files a scan records under which name and
// flags, what a text load yields for plain, protected and hostile files,
// and lookups and unloads from many threads at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "imaging/foundation/files/VxFileFind.h"
#include "imaging/markup/VxShaderManager.h"
#include "imaging/storage/VxGlobalSettings.h"
#include "platform/moxcore/MoxFileSupport.h"
#include "platform/moxcore/MoxString.h"
#include "support/ThreadTestSupport.h"
#include "tests/imaging/markup/TemplateTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own under /tmp and removes it afterwards, so files of one
// test can't turn up in the scan of another.
class ShaderManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/vxtemplates-XXXXXX";
        const char* made = mkdtemp(name);
        ASSERT_NE(made, nullptr);
        m_Root = made;
    }
    void TearDown() override {
        // The switch outlives a test that stops while it is on, and reads in later tests would
        // then fail.
        moxcore::filesupport::SetFailReadsForTesting(false);
        // With an error code, remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(m_Root, ec);
    }
    // Creates missing parent folders and replaces an existing file. Bytes are written by length,
    // so zero bytes inside are kept, and the temporary stream closes at the end of its statement,
    // so the file is complete on return.
    std::string Write(const std::string& relative, const std::string& bytes) {
        const fs::path p = fs::path(m_Root) / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p.string();
    }
    CVxString Root() const { return m_Root.c_str(); }

    std::string m_Root;
};

TEST_F(ShaderManagerTest, ScanRecordsSubfolderFilesWithTheirFlags) {
    struct SFolder {
        const char* name;
        bool legacy;
        bool base;
    } folders[] = {{"Base", false, true},          {"base", false, true},   {"BASE", false, true},  {"Legacy", true, false},
                   {"Korvane Color", true, false}, {"Other", false, false}, {"Bases", false, false}};
    // File Ti goes into folder i, which ties each entry found below to one row of the table.
    // "Bases" checks that the whole folder name is compared, not its beginning.
    for (u32 i = 0; i < std::size(folders); ++i) Write(std::string(folders[i].name) + "/T" + std::to_string(i) + ".vxtp", "t");
    // A scan records files exactly one folder below the root. This one lies too high, the Deep
    // file too low, and Dir.vxtp is a folder despite its extension.
    Write("Root.vxtp", "r");
    Write("Other/Deep/Deep.vxtp", "d");
    Write("Other/Dir.vxtp/Inner.vxtp", "i");
    Write("Other/Q.VxTp", "q");

    CVxShaderManager m(Root());
    // One template for each folder of the table, plus Q.VxTp.
    EXPECT_EQ(m.GetTemplateCount(), std::size(folders) + 1);
    for (u32 i = 0; i < std::size(folders); ++i) {
        // Looks up "t0" for the file T0: lookups ignore case, while GetName keeps the spelling on
        // disk.
        const CVxString name = ("t" + std::to_string(i)).c_str();
        CVxShaderTemplate* t = m.FindTemplate(name);
        ASSERT_NE(t, nullptr) << folders[i].name;
        EXPECT_EQ(t->GetName(), ("T" + std::to_string(i)).c_str());
        EXPECT_EQ(t->GetFolder(), folders[i].name);
        EXPECT_EQ(t->IsLegacy(), folders[i].legacy) << folders[i].name;
        EXPECT_EQ(t->IsBase(), folders[i].base) << folders[i].name;
    }
    for (const char* missing : {"Root", "Deep", "Dir", "Inner"}) EXPECT_EQ(m.FindTemplate(missing), nullptr) << missing;
    EXPECT_NE(m.FindTemplate("q"), nullptr);  // masks ignore case
    EXPECT_EQ(m.FindTemplate("nothing"), nullptr);

    // A root that does not exist gives an empty registry rather than an error.
    CVxShaderManager none(Root() + "/missing");
    EXPECT_EQ(none.GetTemplateCount(), 0u);
    EXPECT_EQ(none.FindTemplate("T0"), nullptr);
}

TEST_F(ShaderManagerTest, TheFileFoundLaterWins) {
    // X and x are the same name to a lookup, so these two files compete for one entry, and with y
    // the count is 2.
    Write("One/X.vxtp", "one");
    Write("Two/x.vxtp", "two");
    Write("Three/y.vxtp", "three");
    // The scan meets the folders in the order the file system lists them.
    std::string last;
    // Lists the root here as well, to learn which of One and Two comes last on this file system;
    // the test must not assume an order.
    CVxFileFind find(Root() + "/*");
    while (find.FindNext())
        if (find.IsFolder() && !find.IsDotEntry() && (find.GetFileName() == "One" || find.GetFileName() == "Two"))
            last = find.GetFileName().GetText();

    CVxShaderManager m(Root());
    EXPECT_EQ(m.GetTemplateCount(), 2u);
    CVxShaderTemplate* t = m.FindTemplate("X");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetFolder(), last.c_str());
    EXPECT_EQ(t->GetText(), last == "One" ? "one" : "two");
}

TEST_F(ShaderManagerTest, ShaderFilesAndTheirStandIns) {
    // A .nfp file without its .afp partner still makes an entry, under the .afp path. No file
    // exists there, so its text is empty.
    Write("S/A.nfp", "n");
    Write("S/B.afp", "VXFP");
    // B has both files, which must share one entry: with A and C that makes 3, as the folder D.afp
    // does not count.
    Write("S/B.nfp", "n");
    Write("S/C.afp", "plain\0rest");
    fs::create_directories(fs::path(m_Root) / "S/D.afp");

    CVxShaderManager m(Root());
    EXPECT_EQ(m.GetShaderCount(), 3u);
    CVxShader* a = m.FindShader("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetPath(), (Root() + "/S/A.afp"));
    EXPECT_EQ(a->GetText(), "");
    CVxShader* b = m.FindShader("B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetPath(), (Root() + "/S/B.afp"));
    // The magic alone, with no body after it, is returned as plain text.
    EXPECT_EQ(b->GetText(), "VXFP");
    EXPECT_EQ(m.FindShader("D"), nullptr);
}

TEST_F(ShaderManagerTest, TextLoads) {
    const std::string body = ProtectBody("<slider name=gain>");
    struct SCase {
        const char* name;
        std::string bytes;
        // Null means that the expected text is worked out from the bytes, since the protected body
        // may hold a zero byte at a place not known here.
        const char* text;
    } cases[] = {
        {"Empty", "", ""},
        {"Magic", "VXTP", "VXTP"},
        {"Protected", "VXTP" + body, "<slider name=gain>"},
        {"Partial", "VXTP" + std::string(17, 'a'), ""},
        {"Short", "VXTP" + std::string(1, 'a'), ""},
        {"OtherMagic", "VXFP" + body, nullptr},  // plain: up to the first zero byte
        {"ZeroInside", std::string("ab\0cd", 5), "ab"},
        {"Plain", "<shader name=P>", "<shader name=P>"},
    };
    for (const SCase& c : cases) Write(std::string("T/") + c.name + ".vxtp", c.bytes);
    CVxShaderManager m(Root());
    for (const SCase& c : cases) {
        CVxShaderTemplate* t = m.FindTemplate(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        // Going through c_str() cuts the bytes at their first zero, which is where the text of a
        // plain file ends.
        const std::string expected = c.text ? c.text : std::string(c.bytes.c_str());
        EXPECT_EQ(std::string(t->GetText().GetText()), expected) << c.name;
    }

    // Shader files and the buffer form use the other magic.
    Write("T/F.afp", "VXFP" + body);
    // F.afp was written after the constructor had scanned, so it takes another scan to find it.
    m.ScanFolders();
    EXPECT_EQ(m.FindShader("F")->GetText(), "<slider name=gain>");
    CVxString text = "kept";
    // A file that can't be found leaves the caller's text as it was, unlike a broken body, which
    // empties it.
    CVxShaderManager::ReadProtectedFile(Root() + "/T/none.afp", text);
    EXPECT_EQ(text, "kept");
    CVxShaderManager::ReadProtectedFile(Root() + "/T/F.afp", text);
    EXPECT_EQ(text, "<slider name=gain>");
    // The bytes may be the text's own buffer.
    CVxString inPlace(("VXFP" + ProtectBody("abc")).data(), 4 + 16);
    // The length is 4 bytes of magic plus a 16-byte body. Source and destination are the same
    // string, so the bytes must be used before the result replaces them.
    CVxShaderManager::DecodeProtectedBuffer(inPlace, 20, reinterpret_cast<const u8*>(inPlace.GetText()));
    EXPECT_EQ(inPlace, "abc");
    // Three bytes after the magic are no complete body, so the "abc" from before gives way to an
    // empty text.
    CVxShaderManager::DecodeProtectedBuffer(inPlace, 7, reinterpret_cast<const u8*>("VXFPabc"));
    EXPECT_EQ(inPlace, "");
}

TEST_F(ShaderManagerTest, HostileFilesGiveEmptyTexts) {
    const std::string big = Write("H/Big.vxtp", "x");
    // One byte over the limit is enough to have the file refused, though it stays listed.
    fs::resize_file(big, CVxShaderManager::kMaxFileSize + 1);
    Write("H/Limit.vxtp", "ok");
    // A file of exactly the limit is still read. The bytes added are zeros, so its text ends after
    // "ok".
    fs::resize_file(fs::path(m_Root) / "H/Limit.vxtp", CVxShaderManager::kMaxFileSize);
    // Opening a pipe for reading would wait for a writer, and none ever comes.
    ASSERT_EQ(mkfifo((m_Root + "/H/Pipe.vxtp").c_str(), 0600), 0);
    // This link points to itself and the next one to nothing, so neither can be opened.
    fs::create_symlink("Loop.vxtp", fs::path(m_Root) / "H/Loop.vxtp");
    fs::create_symlink("Gone", fs::path(m_Root) / "H/Dangling.vxtp");
    // A link back to its own folder would trap a scan that followed it downwards without end.
    fs::create_symlink(".", fs::path(m_Root) / "H/Self");
    Write("H/Readable.vxtp", "fine");

    CVxShaderManager m(Root());
    ASSERT_NE(m.FindTemplate("Big"), nullptr);
    EXPECT_EQ(m.FindTemplate("Big")->GetText(), "");
    EXPECT_EQ(m.FindTemplate("Limit")->GetText(), "ok");
    EXPECT_EQ(m.FindTemplate("Pipe")->GetText(), "");  // never opened, so never blocks
    // The test leaves open whether a broken link is listed at all; if it is, its text has to be
    // empty.
    if (CVxShaderTemplate* loop = m.FindTemplate("Loop")) {
        EXPECT_EQ(loop->GetText(), "");
    }
    if (CVxShaderTemplate* dangling = m.FindTemplate("Dangling")) {
        EXPECT_EQ(dangling->GetText(), "");
    }

    // A read that fails leaves the text empty, and the next call tries again.
    CVxShaderTemplate* readable = m.FindTemplate("Readable");
    moxcore::filesupport::SetFailReadsForTesting(true);
    // The empty result must not be kept as the loaded text, or the read after the switch is off
    // would not return "fine".
    EXPECT_EQ(readable->GetText(), "");
    moxcore::filesupport::SetFailReadsForTesting(false);
    EXPECT_EQ(readable->GetText(), "fine");
}

TEST_F(ShaderManagerTest, UnloadedTextsAreReadAgain) {
    const std::string path = Write("U/A.vxtp", "first");
    Write("U/B.afp", "shader one");
    CVxShaderManager m(Root());
    // The entries are held as pointers across the unloads below, which drop texts but not the
    // entries themselves.
    CVxShaderTemplate* a = m.FindTemplate("A");
    CVxShader* b = m.FindShader("B");
    EXPECT_EQ(a->GetText(), "first");
    EXPECT_EQ(b->GetText(), "shader one");
    Write("U/A.vxtp", "second");
    Write("U/B.afp", "shader two");
    EXPECT_EQ(a->GetText(), "first");  // kept, the disk is not read again
    a->UnloadText();
    EXPECT_EQ(a->GetText(), "second");
    Write("U/A.vxtp", "third");
    // Drops the texts of templates and shaders alike; b has kept "shader one" until here, although
    // its file changed earlier.
    m.UnloadTexts();
    EXPECT_EQ(a->GetText(), "third");
    EXPECT_EQ(b->GetText(), "shader two");
}

TEST_F(ShaderManagerTest, HostFolderScanComparesExtensionsExactly) {
    Write("Base/N.nfp", "");
    Write("Base/N.afp", "");
    Write("Base/Only.nfp", "");
    Write("Base/T.vxtp", "t");
    // This scan takes .vxtp in lower case only, so U is left out, while the folder names "legacy"
    // and "Korvane color" still match in any case.
    Write("Base/U.VXTP", "u");
    Write("legacy/L.vxtp", "l");
    Write("Korvane color/K.vxtp", "k");
    Write("Other/O.vxtp", "o");
    Write("Top.vxtp", "top");
    // Links that lead back to their folder or to themselves must neither hang the scan nor add
    // entries.
    fs::create_symlink(".", fs::path(m_Root) / "Other/Self");
    fs::create_symlink("Loop", fs::path(m_Root) / "Other/Loop");

    // The manager's own root does not exist, so whatever it holds below comes from the host
    // folder.
    CVxShaderManager m(Root() + "/missing");
    moxcore::filesupport::Dir root(moxcore::string::StdToUTF16String(m_Root));
    m.ScanHostFolder(root);
    // T, L, K and O; the file at the top level is left out, as in the other scan.
    EXPECT_EQ(m.GetTemplateCount(), 4u);
    EXPECT_EQ(m.FindTemplate("U"), nullptr);
    EXPECT_EQ(m.FindTemplate("Top"), nullptr);
    EXPECT_TRUE(m.FindTemplate("T")->IsBase());
    EXPECT_TRUE(m.FindTemplate("L")->IsLegacy());
    EXPECT_TRUE(m.FindTemplate("K")->IsLegacy());
    EXPECT_FALSE(m.FindTemplate("O")->IsLegacy() || m.FindTemplate("O")->IsBase());
    EXPECT_EQ(m.FindTemplate("O")->GetText(), "o");
    // Whichever of N.nfp and N.afp came first, one entry with the .afp path.
    EXPECT_EQ(m.GetShaderCount(), 2u);
    EXPECT_EQ(m.FindShader("N")->GetPath(), (Root() + "/Base/N.afp"));
    EXPECT_EQ(m.FindShader("Only")->GetPath(), (Root() + "/Base/Only.afp"));

    // A later scan starts from empty.
    m.ScanFolders();
    // The missing root yields nothing, and the four templates of the host folder are gone.
    EXPECT_EQ(m.GetTemplateCount(), 0u);
}

// The engine folder when the host has one, else the library's own
// templates.
TEST_F(ShaderManagerTest, AnEmptyRootIsTheEngineFolderOrTheLibrarysOwn) {
    CVxShaderManager m("");
    const CVxString engine = Tintora::CVxGlobalSettings::Instance().GetApplicationFolder() + "Tintora/";
    // Which branch runs depends on the machine, so each checks only what holds for its own case.
    if (fs::is_directory(engine.GetText())) {
        EXPECT_EQ(m.GetRoot(), engine);
    } else {
        EXPECT_NE(m.GetRoot(), engine);
        EXPECT_NE(m.FindTemplate("QUORAN.Primary"), nullptr) << m.GetRoot().GetText();
    }
}

TEST_F(ShaderManagerTest, SharedInstanceKeepsItsFirstRoot) {
    Write("A/First.vxtp", "1");
    const std::string other = m_Root + "/elsewhere";
    fs::create_directories(other + "/B");
    std::ofstream(other + "/B/Second.vxtp") << "2";
    // The instance is shared by the whole process and keeps the root of its first call. An earlier
    // GetInstance elsewhere in this test program would make the root check below fail.
    CVxShaderManager& first = CVxShaderManager::GetInstance(Root());
    CVxShaderManager& second = CVxShaderManager::GetInstance(other.c_str());
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.GetRoot(), Root());
    EXPECT_NE(second.FindTemplate("First"), nullptr);
    EXPECT_EQ(second.FindTemplate("Second"), nullptr);
}

TEST_F(ShaderManagerTest, ThreadedLookupsLoadsAndUnloads) {
    // T5 lands in F1 and holds "text 5", so a thread can tell from the number alone what it should
    // read.
    for (int i = 0; i < 16; ++i) Write("F" + std::to_string(i % 4) + "/T" + std::to_string(i) + ".vxtp", "text " + std::to_string(i));
    CVxShaderManager m(Root());
    // Threads count their mismatches here, and the total is checked once after they have joined.
    std::atomic<int> wrong{0};
    vxtest::RunWithDeadline([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int round = 0; round < 200; ++round) {
                    // Spreads the threads over the files: thread 3 in round 10 takes (21 + 10) %
                    // 16 = 15. Each thread passes through all 16 files, and they often meet on the
                    // same one.
                    const int i = (t * 7 + round) % 16;
                    CVxShaderTemplate* e = m.FindTemplate(("t" + std::to_string(i)).c_str());
                    if (!e) {
                        ++wrong;
                        continue;
                    }
                    // The text is held in a local string, because another thread may unload the
                    // entry before the comparison.
                    const CVxString text = e->GetText();
                    if (text != ("text " + std::to_string(i)).c_str()) ++wrong;
                    // Thread t drops all texts in rounds t, t + 25 and so on, 8 times in 200
                    // rounds, while the others are loading.
                    if (round % 25 == t) m.UnloadTexts();
                    if (round % 10 == 0) e->UnloadText();
                }
            });
        for (std::thread& th : threads) th.join();
    });
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

/*
 * Checks how the settings object finds its folders and files, and how values in its store change
 * the getters, the CPU feature object and the protection key seed. Most tests build an SFixture,
 * whose roots lie in a temporary tree, write the files they need, call Make and then set values
 * through GetSettings. The key seed, the special-folder variable and the object behind Instance
 * are shared by the whole process. Tests that touch them point them at a temporary tree or put the
 * usual value back, so that later tests do not depend on them.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "StorageTestSupport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/crypto/detail/VxProtectionKey.h"
#include "imaging/foundation/files/VxPath.h"
#include "imaging/storage/VxGlobalSettings.h"

using Tintora::CVxGlobalSettings;

namespace {

// Passes the length along, so a zero byte inside the text would be compared and not end it.
std::string Text(const CVxString& s) { return std::string(s.GetText(), s.GetLength()); }

// Copies the texts, so the result stays usable after the list is gone.
std::vector<std::string> Texts(const CVxDeletingCompactArray<CVxString>& list) {
    std::vector<std::string> out;
    for (u32 i = 0; i < list.GetCount(); ++i) out.push_back(Text(*list.GetAt(i)));
    return out;
}

// A settings object over a temporary tree.
struct SFixture {
    // Declared first and so destroyed last: the settings object goes before the cpu object it
    // points to and before the folder that holds its files.
    StorageTempFolder dir;
    CVxGlobalSettings::SRoots roots;
    // A fixed feature set in place of the machine's own, so the tests give the same result on any
    // processor. The settings object gets its address and switches features off in it.
    CVxCPUInfo cpu = CVxCPUInfo::FromFeatures(
        {eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxSSE4A, eVxPOPCNT, eVxAES, eVxUAL, eVxRDRAND, eVxRDTSCP});
    // Empty until Make is called, which lets a test write its files before the settings object
    // exists.
    std::unique_ptr<CVxGlobalSettings> settings;

    // Each root set here has a subfolder of its own, so an expected path shows which root it came
    // from.
    SFixture() {
        roots.applicationFolder = dir.Path("app").c_str();
        roots.appDataFolder = dir.Path("home/.config").c_str();
        roots.documentsFolder = dir.Path("home/Documents").c_str();
        roots.desktopFolder = dir.Path("home/Desktop").c_str();
        roots.machineDataFolder = dir.Path("machine").c_str();
    }
    // Spells out the folders that the settings object appends to the application data root. It has
    // to agree with GetUserFolder, which is compared with User("").
    std::string User(const std::string& rel) const { return dir.Path("home/.config/Norvik/Tintora/9.0/" + rel); }
    std::string App(const std::string& rel) const { return dir.Path("app/" + rel); }
    // A second call would replace the object and leave references from the first one dangling.
    CVxGlobalSettings& Make() {
        settings = std::make_unique<CVxGlobalSettings>(roots, &cpu);
        return *settings;
    }
};

TEST(GlobalSettings, FolderListRule) {
    struct SCase {
        const char* user;
        const char* app;
        std::vector<std::string> expected;
    };
    // The user folder goes in first. The application text is split at semicolons, its parts are
    // trimmed, empty ones are dropped, and a slash is added unless a part already ends in a slash
    // or backslash. If no part is left, the text goes in unchanged, so the second and third rows
    // still give two entries.
    const SCase cases[] = {
        {"u/", "a; b/ ;;\tc\\", {"u/", "a/", "b/", "c\\"}},
        {"u/", "", {"u/", ""}},
        {"u/", " ; ", {"u/", " ; "}},
        {"u/", "one", {"u/", "one/"}},
    };
    for (const SCase& c : cases) {
        CVxDeletingCompactArray<CVxString> list;
        CVxGlobalSettings::AddFolders(list, c.user, c.app);
        EXPECT_EQ(Texts(list), c.expected) << c.app;
    }
}

TEST(GlobalSettings, FoldersAndFiles) {
    SFixture f;
    // Only the resample presets get a user file. The crop presets have none, so their path falls
    // back to the application folder, and it is returned although no file exists there either.
    WriteFileBytes(f.User("settings/Resample.fcps"), "x");
    CVxGlobalSettings& g = f.Make();
    EXPECT_EQ(Text(g.GetApplicationName()), "Norvik Tintora Plimsa 2015");
    EXPECT_EQ(Text(g.GetUserFolder()), f.User(""));
    EXPECT_EQ(Text(g.GetLogFolder()), f.User("logs/"));
    EXPECT_EQ(Text(g.GetSettingsFile()), f.User("settings/User_Settings.xml"));
    EXPECT_EQ(Text(g.GetSettings()->GetPath()), f.User("settings/User_Settings.xml"));
    EXPECT_EQ(Text(g.GetBrandFolder()), f.App("Tintora/"));
    EXPECT_EQ(Text(g.GetJobsFolder()), f.User("jobs/"));
    EXPECT_EQ(Text(g.GetPresetFile(CVxGlobalSettings::kResamplePresets)), f.User("settings/Resample.fcps"));
    EXPECT_EQ(Text(g.GetPresetFile(CVxGlobalSettings::kCropPresets)), f.App("settings/Crop.fcps"));
    EXPECT_EQ(Text(g.GetDefaultLookFile()), f.App("settings/Default.look"));
    // No project path has been set, so the desktop folder serves as the default.
    EXPECT_EQ(Text(g.GetProjectFolder()), f.dir.Path("home/Desktop/"));
    const std::vector<std::string> luts = Texts(g.GetLUTFolders());
    // Stops the test on a wrong count, since the lines below index up to 5. The machine's folders
    // come first, then the user's, and the application's own is last.
    ASSERT_EQ(luts.size(), 6u);
    EXPECT_EQ(luts[0], f.dir.Path("machine/Norvik/Common/LUTs/"));
    EXPECT_EQ(luts[2], f.dir.Path("home/.config/Norvik/Common/LUTs/"));
    EXPECT_EQ(luts[4], f.User("Tintora/LUTs/"));
    EXPECT_EQ(luts[5], f.App("Tintora/LUTs/"));
    EXPECT_EQ(Texts(g.GetScriptFolders()), (std::vector<std::string>{f.User("scripts/"), f.App("scripts/")}));
    // The store is bound to its file, not loaded.
    EXPECT_EQ(g.GetSettings()->GetCount(), 0u);
}

// Sets an environment variable while it lives, then puts back what was there.
class ScopedEnvironment {
public:
    // The old value is copied before setenv, which may invalidate the pointer from getenv. m_bHad
    // tells a variable that was unset from one that held an empty text.
    ScopedEnvironment(const char* name, const std::string& value) : m_Name(name) {
        const char* old = std::getenv(name);
        m_bHad = old != nullptr;
        if (old) m_Old = old;
        setenv(name, value.c_str(), 1);
    }
    // A variable that did not exist before is removed, not set to an empty text, because getenv
    // tells the two apart.
    ~ScopedEnvironment() {
        if (m_bHad)
            setenv(m_Name.c_str(), m_Old.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }
    // A copy would restore the variable a second time, at the end of its own life.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_Name;
    std::string m_Old;
    bool m_bHad = false;
};

// is_empty throws if the path does not exist, so this also fails a test whose folder has gone.
bool IsEmptyFolder(const std::string& path) { return std::filesystem::is_empty(path); }

TEST(GlobalSettings, ReadingCreatesNothingWritingCreatesItsFolder) {
    StorageTempFolder home;
    // Has to stand before FromPlatform, which reads the variable for its roots. Declared after
    // home, it is undone before the temporary folder goes away.
    ScopedEnvironment root(kVxSpecialFolderRootVariable, home.Root());
    CVxGlobalSettings g(CVxGlobalSettings::SRoots::FromPlatform(), nullptr);
    // rfind with position 0 tests for a prefix. The ASSERT ends the test before the save below
    // could write into a real user folder.
    ASSERT_EQ(Text(g.GetUserFolder()).rfind(home.Root(), 0), 0u) << Text(g.GetUserFolder());
    // Every kind of read: settings, the LUT index, burn-ins, scripts, presets.
    EXPECT_EQ(g.GetSettings()->GetUInt64("System.Script.StepLimit", 7), 7u);
    CVxString path;
    g.FindLUTFile(path, "none.cube", CVxString());
    EXPECT_FALSE(g.LookUpLUTFile("none.cube", path));
    EXPECT_TRUE(g.GetBurnInFiles().empty());
    g.FindScriptFile(path, "none.script");
    EXPECT_EQ(g.GetYUVCoefficients()[0], 0.299f);
    EXPECT_TRUE(IsEmptyFolder(home.Root()));

    // The first save makes the settings folder and file, and nothing else.
    const std::string user = Text(g.GetUserFolder());
    g.GetSettings()->SetUInt("ColorTransforms.YUV.Coefficients", 1);
    // Setting a value changes only the store in memory; the disk is untouched until Save.
    EXPECT_TRUE(IsEmptyFolder(home.Root()));
    ASSERT_TRUE(g.GetSettings()->Save(true));
    EXPECT_TRUE(std::filesystem::is_regular_file(Text(g.GetSettingsFile())));
    EXPECT_FALSE(std::filesystem::exists(user + "logs"));
    // The log folder comes before the first log line.
    EXPECT_TRUE(g.CreateLogFolder());
    EXPECT_TRUE(std::filesystem::is_directory(Text(g.GetLogFolder())));
}

TEST(GlobalSettings, YUVRowIsClamped) {
    SFixture f;
    CVxGlobalSettings& g = f.Make();
    EXPECT_FLOAT_EQ(g.GetYUVCoefficients()[0], 0.299f);
    // 7 lies past the end of the coefficient table, so the last row is used: 0.3, 0.59, 0.11. Row
    // 0 is also the one in use when nothing is set.
    g.GetSettings()->SetUInt("ColorTransforms.YUV.Coefficients", 7);
    const f32* k = g.GetYUVCoefficients();
    EXPECT_FLOAT_EQ(k[0], 0.3f);
    EXPECT_FLOAT_EQ(k[1], 0.59f);
    EXPECT_FLOAT_EQ(k[2], 0.11f);
    g.GetSettings()->SetUInt("ColorTransforms.YUV.Coefficients", 0);
    // The matrix is a new array that the caller owns, so it is held in the array form of
    // unique_ptr.
    std::unique_ptr<f64[]> m(g.GetYUVToRGBMatrix());
    // The coefficients are stored as f32. Widening the f32 literals repeats their rounding, which
    // plain f64 literals would miss by more than EXPECT_DOUBLE_EQ allows.
    const f64 kr = f64(0.299f), kb = f64(0.114f), kg = f64(0.587f);
    // Each row holds the factors for Y, U and V and then an offset. Red takes 2 * (1 - 0.299) =
    // 1.402 times V at index 2. Blue takes 1.772 times U at index 9, and its offset at 11 is minus
    // half of that, so U has its zero point at 0.5.
    EXPECT_DOUBLE_EQ(m[2], 2 * (1 - kr));
    EXPECT_DOUBLE_EQ(m[4], (1 - kr - kb) / kg);
    EXPECT_DOUBLE_EQ(m[7], (kb * (1 - kb) + kr * (1 - kr)) / kg);
    EXPECT_DOUBLE_EQ(m[9], 2 * (1 - kb));
    EXPECT_DOUBLE_EQ(m[11], -(1 - kb));
    // Y = 1, U = V = 0.5 is white.
    EXPECT_NEAR(m[4] + m[5] * 0.5 + m[6] * 0.5 + m[7], 1.0, 1e-6);  // f32 coefficients
}

TEST(GlobalSettings, LUTFilePrecedenceAndFallbacks) {
    SFixture f;
    const std::string first = f.dir.Path("first/");
    WriteFileBytes(first + "a.cube", "1");
    WriteFileBytes(first + "look.vtx", "1");
    WriteFileBytes(f.User("Tintora/LUTs/a.cube"), "2");
    WriteFileBytes(f.User("Tintora/LUTs/B.cube"), "2");
    WriteFileBytes(f.User("Tintora/LUTs/deeper/c.cube"), "2");
    WriteFileBytes(f.App("Tintora/LUTs/b.cube"), "3");
    // A link back up must not make the scan loop.
    ASSERT_EQ(symlink(f.User("Tintora").c_str(), f.User("Tintora/LUTs/deeper/loop").c_str()), 0);
    CVxGlobalSettings& g = f.Make();
    // The configured folder ranks before the built-in ones, so the a.cube in it wins over the one
    // in the user folder.
    g.GetSettings()->SetString("ColorTransforms.LUTPath1", first.c_str());

    CVxString out;
    g.FindLUTFile(out, "a.cube", "");
    EXPECT_EQ(Text(out), first + "a.cube");
    // No look.cube exists, so the file of the same name with the other extension is taken.
    g.FindLUTFile(out, "look.cube", "");
    EXPECT_EQ(Text(out), first + "look.vtx");
    // The match ignores case but the result keeps the spelling on disk. The user's B.cube comes
    // before the application's b.cube.
    g.FindLUTFile(out, "b.CUBE", "");
    EXPECT_EQ(Text(out), f.User("Tintora/LUTs/B.cube"));
    g.FindLUTFile(out, "c.cube", "");
    EXPECT_EQ(Text(out), f.User("Tintora/LUTs/deeper/c.cube"));
    // A relative name not found in the folders is joined to the base folder, without a check that
    // the file exists.
    g.FindLUTFile(out, "sub/x.cube", "/base");
    EXPECT_EQ(Text(out), "/base/sub/x.cube");
    // A relative name that climbs out with .. parts gives an empty path; the absolute name below
    // is taken as it stands and the base is ignored.
    g.FindLUTFile(out, "../../etc/passwd", "/base");
    EXPECT_EQ(Text(out), "");
    g.FindLUTFile(out, "/abs/y.cube", "/base");
    EXPECT_EQ(Text(out), "/abs/y.cube");

    EXPECT_TRUE(g.LookUpLUTFile("A.CUBE", out));
    EXPECT_FALSE(g.LookUpLUTFile("none.cube", out));
    const std::vector<CVxString> names = g.GetLUTFileNames();
    // Six files were written but four names remain, because a.cube and b.cube, compared without
    // case, each exist twice.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(Text(names[0]), "B.cube");  // byte order
    g.InvalidateLUTIndex();
    // Listing the names does not start a scan. The index stays empty until FindLUTFile builds it
    // again.
    EXPECT_TRUE(g.GetLUTFileNames().empty());
    g.FindLUTFile(out, "a.cube", "");  // scans again
    EXPECT_EQ(Text(out), first + "a.cube");
}

TEST(GlobalSettings, StereoNamingOrder) {
    CVxDeletingList<Tintora::SStereoNaming> list;
    // Lines with fewer than two words are dropped. The pairs come out with the longer endings
    // first, so a name ending in Left_L meets that pair before _L or L, which would match it too.
    CVxGlobalSettings::ParseStereoNaming(list, "_L _R\nLeft_L\tLeft_R\n\nonlyone\n  \t x\nL R\n");
    std::vector<std::string> pairs;
    for (auto* n = list.GetHead(); n; n = n->pNext) pairs.push_back(Text(n->pData->left) + "|" + Text(n->pData->right));
    EXPECT_EQ(pairs, (std::vector<std::string>{"Left_L|Left_R", "_L|_R", "L|R"}));

    SFixture f;
    // The file has CRLF line ends and lists the shorter pair first, so xa at the head shows that
    // reading a file applies the same order.
    WriteFileBytes(f.App("settings/StereoNaming.fcps"), "a b\r\nxa xb\r\n");
    CVxGlobalSettings& g = f.Make();
    ASSERT_EQ(g.GetStereoNaming().GetCount(), 2u);
    EXPECT_EQ(Text(g.GetStereoNaming().GetHead()->pData->left), "xa");
}

TEST(GlobalSettings, CPUFeaturesAreRestricted) {
    SFixture f;
    CVxGlobalSettings& g = f.Make();
    // The seven are off from the start; the rest stay.
    const EVxCPUFeature seven[] = {eVxSSE42, eVxSSE4A, eVxAES, eVxPOPCNT, eVxUAL, eVxRDTSCP, eVxRDRAND};
    for (EVxCPUFeature off : seven) EXPECT_FALSE(f.cpu.Has(off)) << off;
    EXPECT_TRUE(f.cpu.Has(eVxSSE41));
    // Writing the setting acts on the cpu object at once, with no further call. Features missing
    // from the list go off, in the answers of both Has and HasB.
    g.GetSettings()->SetString("System.CPU.Features", "SSE SSE2 SSE3 SSSE3 POPCNT");
    EXPECT_TRUE(f.cpu.Has(eVxSSSE3));
    EXPECT_TRUE(f.cpu.HasB(eVxSSSE3));
    EXPECT_FALSE(f.cpu.Has(eVxSSE41));
    EXPECT_FALSE(f.cpu.HasB(eVxSSE41));
    EXPECT_FALSE(f.cpu.Has(eVxPOPCNT));  // named, but always off
    // Four named features on; everything else, and the seven, off.
    g.GetSettings()->SetString("System.CPU.Features", "SSE SSE2 SSE3 SSSE3");
    for (EVxCPUFeature on : {eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3}) EXPECT_TRUE(f.cpu.Has(on) && f.cpu.HasB(on)) << on;
    EXPECT_FALSE(f.cpu.Has(eVxSSE41));
    for (EVxCPUFeature off : seven) EXPECT_FALSE(f.cpu.Has(off) || f.cpu.HasB(off)) << off;
}

TEST(GlobalSettings, ProtectionKeySeedIsASetting) {
    SFixture f;
    CVxGlobalSettings& g = f.Make();
    // Relies on the seed being at its default on entry, which is why the test sets it back at the
    // end.
    EXPECT_EQ(VxProtectionKeySeed(), kVxDefaultProtectionKeySeed);
    g.GetSettings()->SetUInt("System.Protection.KeySeed", 1234);
    EXPECT_EQ(VxProtectionKeySeed(), 1234u);
    // After a load the application re-applies it.
    CVxString doc("<values><System><Protection><KeySeed>\"99\"</KeySeed></Protection></System></values>");
    ASSERT_TRUE(g.GetSettings()->LoadFromText(doc.GetText(), doc.GetLength()));
    g.ApplyLoadedSettings();
    EXPECT_EQ(VxProtectionKeySeed(), 99u);
    // The seed outlives this settings object, so without this line later tests would run with 99.
    g.GetSettings()->SetUInt("System.Protection.KeySeed", kVxDefaultProtectionKeySeed);
    EXPECT_EQ(VxProtectionKeySeed(), kVxDefaultProtectionKeySeed);
}

TEST(GlobalSettings, ProjectPathComparesAsFilePaths) {
    SFixture f;
    CVxGlobalSettings& g = f.Make();
    // The default project folder written with backslashes and a trailing one. It counts as the
    // same path, so SetProjectPath returns false, yet the new spelling is stored.
    std::string same = f.dir.Path("home/Desktop");
    for (char& c : same)
        if (c == '/') c = '\\';
    same += "\\";
    EXPECT_FALSE(g.SetProjectPath(same.c_str()));
    EXPECT_EQ(Text(g.GetSettings()->GetString("Timeline.ProjectPath", "")), same);
    EXPECT_TRUE(g.SetProjectPath(f.dir.Path("projects/one").c_str()));
    EXPECT_EQ(Text(g.GetProjectFolder()), f.dir.Path("projects/one"));
    // A trailing slash does not make a different path, so no change is reported.
    EXPECT_FALSE(g.SetProjectPath(f.dir.Path("projects/one/").c_str()));
}

TEST(GlobalSettings, BurnInsAndScripts) {
    SFixture f;
    WriteFileBytes(f.User("settings/burn-in/a.burnin"), "x");
    WriteFileBytes(f.App("settings/burn-in/b.BURNIN"), "x");
    WriteFileBytes(f.App("settings/burn-in/c.txt"), "x");
    WriteFileBytes(f.App("scripts/run.js"), "x");
    CVxGlobalSettings& g = f.Make();
    // Both folders contribute, and the extension is matched without regard to case; c.txt is left
    // out.
    EXPECT_EQ(g.GetBurnInFiles().size(), 2u);
    CVxString out;
    // The user's scripts folder has no run.js, so the search goes on to the application's.
    g.FindScriptFile(out, "run.js");
    EXPECT_EQ(Text(out), f.App("scripts/run.js"));
    g.FindScriptFile(out, "../scripts/run.js");
    EXPECT_EQ(Text(out), "../scripts/run.js");  // not resolved above a folder
}

TEST(GlobalSettings, InstanceIsOneObject) {
    // Keep the process-wide object inside a temporary tree.
    StorageTempFolder dir;
    // Set before Instance is called, so that the object finds the temporary root if it is built
    // here.
    setenv("TINTORA_SPECIAL_FOLDER_ROOT", dir.Root().c_str(), 1);
    CVxGlobalSettings& a = CVxGlobalSettings::Instance();
    EXPECT_EQ(&a, &CVxGlobalSettings::Instance());
    // Nothing is stored under this name, so the caller's default of 3 comes back.
    EXPECT_EQ(a.GetSettings()->GetUInt("Application.OpenGLBlitter.DeBayerAlgorithm", 3), 3u);
    EXPECT_TRUE(a.GetSettings()->IsKindOf<CVxStorageValidated>());
}

}  // namespace

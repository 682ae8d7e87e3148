// Path texts and special folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "imaging/foundation/files/VxPath.h"

namespace {

// Builds a std::string from text and length, so it can be joined with + and gets printed when a
// test fails.
std::string S(const CVxString& s) { return std::string(s.GetText(), s.GetLength()); }

// Sets or clears environment variables for one test and puts them back.
class CEnvironment {
public:
    // The old state is saved before the change. A null value removes the variable, which is
    // different from setting it to an empty text.
    void Set(const char* name, const char* value) {
        Save(name);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~CEnvironment() {
        // Goes backwards so that a variable set twice ends with its first saved value. If A is 1
        // and is set to 2 and then 3, the saved values are 1 and 2; undoing restores 2, then 1.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second.first)
                setenv(it->first.c_str(), it->second.second.c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    void Save(const char* name) {
        const char* old = getenv(name);
        // The text is copied because a later setenv or unsetenv may invalidate the pointer from
        // getenv. The flag keeps a variable that was not set apart from one that was set but
        // empty.
        m_saved.emplace_back(name, std::make_pair(old != nullptr, std::string(old ? old : "")));
    }
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_saved;
};

}  // namespace

TEST(VxPath, SplitPathPartsAndRoundTrip) {
    // The extension starts at the last dot of the name, so c.tar.gz splits into c.tar and .gz. A
    // leading dot, as in .profile, and the name .. start no extension, while x. has the extension
    // "." alone. Dots in folders do not count. A drive must be a letter, so 1: stays in the folder
    // part, and folders come back with forward slashes.
    const struct {
        const char* path;
        const char* drive;
        const char* folder;
        const char* name;
        const char* ext;
    } cases[] = {
        {"C:\\LUTs\\film.cube", "C:", "/LUTs/", "film", ".cube"},
        {"/a/b/c.tar.gz", "", "/a/b/", "c.tar", ".gz"},
        {"name", "", "", "name", ""},
        {"dir/", "", "dir/", "", ""},
        {"/home/u/.profile", "", "/home/u/", ".profile", ""},
        {"a/..", "", "a/", "..", ""},
        {"x.", "", "", "x", "."},
        {"C:file.txt", "C:", "", "file", ".txt"},
        {"\\\\server\\share\\f.x", "", "//server/share/", "f", ".x"},
        {"a.b/c", "", "a.b/", "c", ""},
        {"1:/x", "", "1:/", "x", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        CVxString drive, folder, name, ext;
        SplitPath(c.path, &drive, &folder, &name, &ext);
        EXPECT_EQ(drive, c.drive);
        EXPECT_EQ(folder, c.folder);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(ext, c.ext);
        // Joining the four parts gives back the input with native separators, so splitting loses
        // nothing else.
        EXPECT_EQ(MakePath(drive, folder, name, ext), VxToNativePath(c.path));
        EXPECT_EQ(GetPathFolder(c.path), drive + folder);
        EXPECT_EQ(GetPathFileName(c.path), name + ext);
        CVxString only;
        SplitPath(c.path, nullptr, nullptr, &only, nullptr);  // outputs are optional
        EXPECT_EQ(only, c.name);
    }
}

TEST(VxPath, MakePathJoinsWithSlashes) {
    // MakePath adds what is lacking: the colon after C, the slash between folder and name, and the
    // dot before cube. Parts that already have them get no second one, and backslashes inside the
    // name are turned as well. Null is accepted for each part.
    const struct {
        const char* drive;
        const char* folder;
        const char* name;
        const char* ext;
        const char* out;
    } cases[] = {
        {"C", "\\LUTs", "film", "cube", "C:/LUTs/film.cube"},
        {"", "/home/u/.config", "Norvik\\Tintora\\9.0", "", "/home/u/.config/Norvik/Tintora/9.0"},
        {"", "", "f", ".txt", "f.txt"},
        {"", "a\\", "f", "", "a/f"},
        {"", "a/", "", "", "a/"},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakePath(c.drive, c.folder, c.name, c.ext), c.out);
        // Starts with old text to show that the result replaces it and is not appended.
        CVxString out("old");
        MakePath(out, c.drive, c.folder, c.name, c.ext);
        EXPECT_EQ(out, c.out);
    }
}

TEST(VxPath, LastComponent) {
    // Trailing separators of either kind are skipped, so /a/b/ gives b, whereas GetPathFileName
    // finds no name after a final slash.
    const struct {
        const char* path;
        const char* last;
    } cases[] = {
        {"/a/b/", "b"}, {"a\\b\\\\", "b"}, {"/a/b.txt", "b.txt"}, {"b", "b"}, {"/", ""}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetPathLastComponent(c.path), c.last) << c.path;
}

TEST(VxPath, IsAbsolutePathTable) {
    // A path with a . or .. part is refused even if it starts at the root, and so is /a/b..c,
    // where the two dots are only part of a name. C:x lacks the slash after the drive, and a
    // single leading backslash is not enough, though two are.
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {
        {"/a", true},   {"/", true}, {"\\\\srv\\x", true}, {"C:\\x", true},   {"c:/x", true},         {"C:x", false},     {"a/b", false},
        {"\\x", false}, {"", false}, {"/a/../b", false},   {"/a/./b", false}, {"C:\\a\\.\\b", false}, {"/a/b..c", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsAbsolutePath(c.path), c.absolute) << c.path;
}

TEST(VxPath, MakeAbsolutePathJoinsKeepsOrUsesDocuments) {
    CEnvironment env;
    // The ~ rows resolve to the documents folder, which this override pins to a known place
    // whatever the user's home is.
    env.Set(kVxSpecialFolderRootVariable, "/tmp/vxroot");
    // An absolute path is returned unchanged, even /abs/./x, although IsAbsolutePath refuses such
    // dot parts. Relative ones are joined to the base and tidied: x/../y becomes /base/y. Only ~
    // alone or before a slash means the documents folder; ~user is an ordinary name.
    const struct {
        const char* path;
        const char* base;
        const char* out;
    } cases[] = {
        {"/abs/./x", "/base", "/abs/./x"},  // absolute: kept as given
        {"C:\\x", "/base", "C:\\x"},
        {"~", "/base", "/tmp/vxroot/Documents"},
        {"~/looks/a.look", "/base", "/tmp/vxroot/Documents/looks/a.look"},
        {"~user", "/base", "/base/~user"},
        {"x/../y", "/base", "/base/y"},
        {"z", "/base/", "/base/z"},
        {"sub\\f.cube", "/base", "/base/sub/f.cube"},
        {"a/./b", "", "a/b"},
    };
    for (const auto& c : cases) {
        CVxString out;
        MakeAbsolutePath(out, c.path, c.base);
        EXPECT_EQ(out, c.out) << c.path;
    }
    CVxString same("rel");
    // The result must not be written before the input has been read, as both are the same string
    // here.
    MakeAbsolutePath(same, same, "/base");  // out may be the input
    EXPECT_EQ(same, "/base/rel");
}

TEST(VxPath, ResolveUnderFolderNeverLeavesTheBase) {
    // A .. is allowed as long as the path stays below the base: sub/../lut.cube goes down and back
    // up, while a/../../secret ends one level above. The name . is refused because it means the
    // base itself, and absolute, drive and ~ forms are refused outright.
    const struct {
        const char* name;
        bool ok;
        const char* out;
    } cases[] = {
        {"lut.cube", true, "/lib/luts/lut.cube"},
        {"sub/../lut.cube", true, "/lib/luts/lut.cube"},
        {"sub\\x.png", true, "/lib/luts/sub/x.png"},
        {"../secret", false, ""},
        {"a/../../secret", false, ""},
        {"..", false, ""},
        {".", false, ""},
        {"/etc/passwd", false, ""},
        {"\\\\srv\\x", false, ""},
        {"C:\\x", false, ""},
        {"~/x", false, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        CVxString out("untouched");
        EXPECT_EQ(ResolveUnderFolder(out, c.name, "/lib/luts/"), c.ok) << c.name;
        // On refusal the output keeps its old text, so callers have to check the return value
        // before they use it.
        EXPECT_EQ(out, c.ok ? c.out : "untouched") << c.name;
    }
}

TEST(VxPath, SpecialFoldersMoveWithTheOverride) {
    CEnvironment env;
    // The trailing slash must not lead to a double one in the results.
    env.Set(kVxSpecialFolderRootVariable, "/tmp/vxroot/");
    EXPECT_EQ(GetSpecialFolderPath(kVxFolderDesktop), "/tmp/vxroot/Desktop");
    EXPECT_EQ(GetSpecialFolderPath(kVxFolderDocuments), "/tmp/vxroot/Documents");
    EXPECT_EQ(GetSpecialFolderPath(kVxFolderAppData), "/tmp/vxroot/.config");
    EXPECT_EQ(GetSpecialFolderPath(kVxFolderLocalAppData), "/tmp/vxroot/.local/share");
    EXPECT_EQ(GetSpecialFolderPath(99), "");
}

TEST(VxPath, SpecialFoldersFollowXdg) {
    // A writable array, since mkdtemp replaces the six X characters in place.
    char home[] = "/tmp/vxhome_XXXXXX";
    ASSERT_NE(mkdtemp(home), nullptr);
    const std::string h = home;
    {
        CEnvironment env;
        // The override has to be gone, or it would decide the folders before HOME and the XDG
        // variables are looked at.
        env.Set(kVxSpecialFolderRootVariable, nullptr);
        env.Set("HOME", home);
        env.Set("XDG_CONFIG_HOME", nullptr);
        // A relative path in an XDG variable is ignored, so the default below HOME applies.
        env.Set("XDG_DATA_HOME", "relative/ignored");
        env.Set("XDG_DESKTOP_DIR", nullptr);
        env.Set("XDG_DOCUMENTS_DIR", nullptr);
        EXPECT_EQ(S(GetSpecialFolderPath(kVxFolderAppData)), h + "/.config");
        EXPECT_EQ(S(GetSpecialFolderPath(kVxFolderLocalAppData)), h + "/.local/share");
        EXPECT_EQ(S(GetSpecialFolderPath(kVxFolderDesktop)), h);  // no Desktop folder: home

        ASSERT_EQ(mkdir((h + "/Desktop").c_str(), 0755), 0);
        // The same query gave the home folder a moment ago, so the answer follows the disk and
        // must not be cached.
        EXPECT_EQ(S(GetSpecialFolderPath(kVxFolderDesktop)), h + "/Desktop");

        ASSERT_EQ(mkdir((h + "/.config").c_str(), 0755), 0);
        FILE* f = fopen((h + "/.config/user-dirs.dirs").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // In user-dirs.dirs, $HOME is expanded and the final slash of /srv/docs/ is dropped. The
        // entry also wins over the Desktop folder made above, although Schreibtisch was never
        // created.
        fputs("# written by a test\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", f);
        fclose(f);
        EXPECT_EQ(S(GetSpecialFolderPath(kVxFolderDesktop)), h + "/Schreibtisch");
        EXPECT_EQ(S(GetSpecialFolderPath(kVxFolderDocuments)), "/srv/docs");

        // Values from the environment are taken without creating the folder, and again lose a
        // final slash.
        env.Set("XDG_CONFIG_HOME", "/x/cfg/");
        env.Set("XDG_DESKTOP_DIR", "/x/desk");
        EXPECT_EQ(GetSpecialFolderPath(kVxFolderAppData), "/x/cfg");
        EXPECT_EQ(GetSpecialFolderPath(kVxFolderDesktop), "/x/desk");
    }
    std::filesystem::remove_all(home);
}

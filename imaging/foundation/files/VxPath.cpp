/*
 * Builds, splits and resolves path texts, and asks the system about files and folders. Most
 * functions first turn backslashes into slashes, so the later steps need to look for one separator
 * only. Special folders come from a chain of sources: the override variable, then XDG settings,
 * then the home folder. Absolute and relative names take separate routes: one function accepts
 * both and joins relative ones to a base, while another refuses rooted names and those that climb
 * out.
 */
#include "imaging/foundation/files/VxPath.h"

#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {

bool IsSep(char c) { return c == '/' || c == '\\'; }

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A drive alone does not make a path absolute: HasAbsoluteRoot also wants a separator, so "C:/x"
// qualifies and "C:x" does not.
bool HasDrive(const CVxString& p) { return p.GetLength() >= 2 && IsLetter(p[0]) && p[1] == ':'; }

// The leading form alone: "/", "\\\\" or "X:" and a separator.
bool HasAbsoluteRoot(const CVxString& p) {
    if (p.IsEmpty()) return false;
    if (p[0] == '/') return true;
    if (p[0] == '\\' && p[1] == '\\') return true;
    return HasDrive(p) && IsSep(p[2]);
}

// The first character is never removed, so "/" stays "/" while "a//" becomes "a".
void StripTrailingSeparators(CVxString& p) {
    while (p.GetLength() > 1 && IsSep(p[p.GetLength() - 1])) p.DeleteRight(1);
}

bool IsFolder(const CVxString& path) {
    struct stat info;
    return stat(path.GetText(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An absolute folder from the environment, or empty.
CVxString AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // A relative value is treated like an unset variable, so callers go on to their next source.
    if (!value || value[0] != '/') return CVxString();
    CVxString out(value);
    StripTrailingSeparators(out);
    return out;
}

// Tries HOME, then the user database, and finally "/", so the result is never empty. The strings
// in entry point into buffer, which must outlive their use.
CVxString HomeFolder() {
    CVxString home = AbsoluteFromEnvironment("HOME");
    if (!home.IsEmpty()) return home;
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir && found->pw_dir[0] == '/') {
        home.Assign(found->pw_dir);
        StripTrailingSeparators(home);
        return home;
    }
    return CVxString("/");
}

// A folder named in the user's XDG user-dirs file: NAME="$HOME/Folder" or
// NAME="/absolute". Empty when the file or the entry is missing.
CVxString UserDirsEntry(const char* name, const CVxString& home) {
    CVxString config = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    if (config.IsEmpty()) config = home + "/.config";
    const CVxString file = config + "/user-dirs.dirs";
    struct stat info;
    // The file holds a dozen short lines; anything large is not it.
    if (stat(file.GetText(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 65536) return CVxString();
    CVxString text;
    if (!text.LoadFile(file.GetText(), false)) return CVxString();
    const CVxString prefix = CVxString(name) + "=\"";
    CVxString line;
    while (text.TakeToken("\n", line)) {
        line.Trim(" \t\r");
        // The length test ensures that the final quote is not the opening one: a line that is just
        // NAME=" would otherwise pass and make the length passed to Mid below wrap around.
        if (!line.StartsWith(prefix.GetText(), true) || line.GetLength() < prefix.GetLength() + 1 || line[line.GetLength() - 1] != '"')
            continue;
        CVxString value = line.Mid(prefix.GetLength(), line.GetLength() - prefix.GetLength() - 1);
        // Only a whole "$HOME" is expanded. "$HOMEX/a" stays as it is and is refused below for not
        // starting with "/".
        if (value.StartsWith("$HOME", true) && (value.GetLength() == 5 || value[5] == '/')) {
            value.DeleteLeft(5);
            value = home + value;
        }
        // The first matching entry decides: an unusable value ends the search instead of trying
        // later lines.
        if (value.IsEmpty() || value[0] != '/') return CVxString();
        StripTrailingSeparators(value);
        return value;
    }
    return CVxString();
}

// Desktop and documents: the XDG setting, else the usual folder in the
// home folder when it exists, else the home folder itself.
CVxString UserFolder(const char* variable, const char* usual) {
    // The same name is used twice, as an environment variable here and as the key in the user-dirs
    // file below.
    CVxString folder = AbsoluteFromEnvironment(variable);
    if (!folder.IsEmpty()) return folder;
    const CVxString home = HomeFolder();
    folder = UserDirsEntry(variable, home);
    if (!folder.IsEmpty()) return folder;
    folder = home + "/" + usual;
    return IsFolder(folder) ? folder : home;
}

}  // namespace

CVxString VxToNativePath(const CVxString& path) {
    CVxString out(path);
    out.Replace("\\", "/");
    return out;
}

bool FileExists(const CVxString& path, bool folders) {
    if (path.IsEmpty()) return false;
    const CVxString native = VxToNativePath(path);
    struct stat info;
    if (stat(native.GetText(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) return folders;
    // Readability is checked for files only; a folder counts as soon as stat finds it.
    return access(native.GetText(), R_OK) == 0;
}

const CVxString& GetApplicationFolder() {
    // The initialiser runs once, so an empty result after a failure is also kept for the life of
    // the process.
    static const CVxString folder = [] {
        std::vector<char> buffer(4096);
        for (;;) {
            const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (n < 0) return CVxString();
            // readlink adds no terminator and cuts long targets silently, so a completely filled
            // buffer may hold a shortened path. It is doubled from 4096 up to 65536 before giving
            // up.
            if (size_t(n) < buffer.size()) {
                CVxString exe(buffer.data(), u32(n));
                const i32 slash = exe.ReverseFind('/');
                // A program directly under the root has its slash at 0 and gets "/", since Left(0)
                // would be empty.
                if (slash <= 0) return CVxString(slash == 0 ? "/" : "");
                return exe.Left(u32(slash));
            }
            if (buffer.size() >= 65536) return CVxString();
            buffer.resize(buffer.size() * 2);
        }
    }();
    return folder;
}

CVxString GetCurrentFolder() {
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        // ERANGE means that the buffer was too small; it doubles up to 1 MiB. Other errors, such
        // as a working folder that was deleted, give an empty result.
        if (errno != ERANGE || buffer.size() >= 1u << 20) return CVxString();
        buffer.resize(buffer.size() * 2);
    }
    CVxString out(buffer.data());
    StripTrailingSeparators(out);
    return out;
}

CVxString GetSpecialFolderPath(u32 folder) {
    CVxString root = AbsoluteFromEnvironment(kVxSpecialFolderRootVariable);
    // With the override set, each case returns here, so neither XDG variables nor HOME are
    // consulted, and the folder is not checked for existence.
    if (!root.IsEmpty()) {
        // Avoids a double slash: "/" plus "/Desktop" should give "/Desktop".
        if (root == "/") root.Clear();
        switch (folder) {
            case kVxFolderDesktop:
                return root + "/Desktop";
            case kVxFolderDocuments:
                return root + "/Documents";
            case kVxFolderAppData:
                return root + "/.config";
            case kVxFolderLocalAppData:
                return root + "/.local/share";
            default:
                return CVxString();
        }
    }
    switch (folder) {
        case kVxFolderDesktop:
            return UserFolder("XDG_DESKTOP_DIR", "Desktop");
        case kVxFolderDocuments:
            return UserFolder("XDG_DOCUMENTS_DIR", "Documents");
        case kVxFolderAppData: {
            const CVxString config = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
            return config.IsEmpty() ? HomeFolder() + "/.config" : config;
        }
        case kVxFolderLocalAppData: {
            const CVxString data = AbsoluteFromEnvironment("XDG_DATA_HOME");
            return data.IsEmpty() ? HomeFolder() + "/.local/share" : data;
        }
        default:
            return CVxString();
    }
}

void MakePath(CVxString& out, const CVxString& drive, const CVxString& folder, const CVxString& title, const CVxString& extension) {
    // Built in a local and assigned last, so out may be the same object as one of the inputs. "C",
    // "luts", "film" and "cube" give "C:luts/film.cube".
    CVxString path;
    path.Append(drive);
    if (drive.GetLength() == 1 && IsLetter(drive[0])) path.Append(':');
    if (!folder.IsEmpty()) {
        path.Append(folder);
        if (!IsSep(folder[folder.GetLength() - 1])) path.Append('/');
    }
    path.Append(title);
    if (!extension.IsEmpty()) {
        if (extension[0] != '.') path.Append('.');
        path.Append(extension);
    }
    out = VxToNativePath(path);
}

CVxString MakePath(const CVxString& drive, const CVxString& folder, const CVxString& name, const CVxString& extension) {
    CVxString out;
    MakePath(out, drive, folder, name, extension);
    return out;
}

void SplitPath(const CVxString& path, CVxString* drive, CVxString* folder, CVxString* name, CVxString* extension) {
    const CVxString p = VxToNativePath(path);
    const u32 n = p.GetLength();
    const u32 folderStart = HasDrive(p) ? 2 : 0;
    const i32 slash = p.ReverseFind('/');
    // For "C:/luts/film.cube" the last slash is at 7, so the name starts at 8 and the folder is
    // "/luts/". With no slash ReverseFind gives a negative value, and the signed comparison falls
    // back to folderStart.
    const u32 nameStart = slash >= i32(folderStart) ? u32(slash) + 1 : folderStart;
    // The extension starts at the last dot of the name, unless that dot
    // opens the name (".profile") or the name is dots only ("..").
    u32 extStart = n;
    for (u32 i = n; i > nameStart; --i) {
        if (p[i - 1] == '.') {
            extStart = i - 1;
            break;
        }
    }
    bool dotsOnly = true;
    for (u32 i = nameStart; i < n && dotsOnly; ++i) dotsOnly = p[i] == '.';
    // Setting extStart to n leaves the extension empty. Without the dots-only test ".." would
    // split into "." and ".".
    if (extStart == nameStart || dotsOnly) extStart = n;
    if (drive) *drive = p.Left(folderStart);
    if (folder) *folder = p.Mid(folderStart, nameStart - folderStart);
    if (name) *name = p.Mid(nameStart, extStart - nameStart);
    if (extension) *extension = p.Mid(extStart);
}

CVxString GetPathFolder(const CVxString& path) {
    CVxString drive, folder;
    SplitPath(path, &drive, &folder, nullptr, nullptr);
    return drive + folder;
}

CVxString GetPathFileName(const CVxString& path) {
    CVxString name, extension;
    SplitPath(path, nullptr, nullptr, &name, &extension);
    return name + extension;
}

CVxString GetPathLastComponent(const CVxString& path) {
    // Unlike StripTrailingSeparators, the loop below may remove everything, so "/" gives an empty
    // text.
    CVxString p = VxToNativePath(path);
    while (!p.IsEmpty() && p[p.GetLength() - 1] == '/') p.DeleteRight(1);
    const i32 slash = p.ReverseFind('/');
    return slash < 0 ? p : p.Mid(u32(slash) + 1);
}

bool CreateFolderTree(const CVxString& path) {
    CVxString native = VxToNativePath(path);
    StripTrailingSeparators(native);
    if (native.IsEmpty()) return false;
    const char* p = native.GetText();
    const u32 n = native.GetLength();
    // The embedded zero would cut the path short at the system call.
    if (std::strlen(p) != n) return false;
    // Each prefix that ends at a separator or at the end is made in turn: "a/b" makes "a" at i = 1
    // and "a/b" at i = 3. Starting at 1 skips the leading "/".
    for (u32 i = 1; i <= n; ++i) {
        if (i < n && p[i] != '/') continue;
        if (p[i - 1] == '/') continue;  // "//" in the middle
        const CVxString prefix = native.Left(i);
        // EEXIST is also reported when a plain file has that name, so the final IsFolder check is
        // needed.
        if (mkdir(prefix.GetText(), 0777) != 0 && errno != EEXIST) return false;
    }
    return IsFolder(native);
}

bool IsAbsolutePath(const CVxString& path) {
    // Matches two dots anywhere, even inside a name, so "/a..b" gives false too.
    if (path.Find("..") >= 0) return false;
    const u32 n = path.GetLength();
    for (u32 i = 0; i + 2 < n; ++i) {
        if (IsSep(path[i]) && path[i + 1] == '.' && IsSep(path[i + 2])) return false;
    }
    return HasAbsoluteRoot(path);
}

void MakeAbsolutePath(CVxString& out, const CVxString& path, const CVxString& base) {
    // An absolute path is returned exactly as given, without normalising or converting separators.
    if (HasAbsoluteRoot(path)) {
        out = path;
        return;
    }
    CVxString joined;
    if (path[0] == '~' && (path.GetLength() == 1 || IsSep(path[1]))) {
        // Mid(1) keeps the separator after "~", so "~/luts" becomes the documents folder plus
        // "/luts". "~name" is not expanded and counts as relative.
        joined = GetSpecialFolderPath(kVxFolderDocuments) + path.Mid(1);
    } else if (base.IsEmpty()) {
        joined = path;
    } else {
        joined = base + "/" + path;
    }
    joined.NormalizePath();
    out = joined;
}

bool ResolveUnderFolder(CVxString& out, const CVxString& name, const CVxString& base) {
    CVxString relative = VxToNativePath(name);
    if (relative.IsEmpty() || relative[0] == '/' || relative[0] == '~' || HasDrive(relative)) return false;
    relative.NormalizePath();
    // Tested after normalising, since "a/../../x" shows its climb only once reduced to "../x". The
    // slash in "../" lets a name like "..data" through.
    if (relative.IsEmpty() || relative == "." || relative == ".." || relative.StartsWith("../", true)) return false;
    if (base.IsEmpty()) {
        out = relative;
        return true;
    }
    CVxString folder = VxToNativePath(base);
    StripTrailingSeparators(folder);
    // A root base already ends in a slash, so no second one is added.
    out = folder == "/" ? folder + relative : folder + "/" + relative;
    return true;
}

VX_NAMESPACE_END

#pragma once
// Path texts, folders and file-system queries.
//
// "/" is the separator of every path made here; "\\" is accepted as one on
// input (paths from documents written on other systems), and the
// file-system calls below convert it before they reach the system. A path
// is absolute when it begins with "/", "\\\\" or a drive letter with ":"
// and a separator. Every function here may be called from any thread and
// returns values the caller owns (GetApplicationFolder excepted).
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

// Special folder numbers understood by GetSpecialFolderPath.
enum : u32 {
    kVxFolderDesktop = 0,        // XDG desktop folder, else $HOME
    kVxFolderDocuments = 5,      // XDG documents folder, else $HOME
    kVxFolderAppData = 26,       // $XDG_CONFIG_HOME, else ~/.config
    kVxFolderLocalAppData = 28,  // $XDG_DATA_HOME, else ~/.local/share
};

// Setting this environment variable to a folder moves every special folder
// under it (Desktop, Documents, .config, .local/share), so tests never touch
// the real home folder.
inline constexpr const char* kVxSpecialFolderRootVariable = "TINTORA_SPECIAL_FOLDER_ROOT";

/// The path with every "\\" turned into "/", as a value.
VX_API CVxString VxToNativePath(const CVxString& path);

/// A readable file that is not a folder; with folders set, a folder too.
/// False for anything else, an empty path included.
VX_API bool FileExists(const CVxString& path, bool folders);

/// Folder of the running executable, without a trailing separator; found
/// once (thread-safe) and owned by the library for the life of the process.
VX_API const CVxString& GetApplicationFolder();
/// The working folder, without a trailing separator; empty when unknown.
VX_API CVxString GetCurrentFolder();
/// The folder for a special folder number, without a trailing separator;
/// empty for numbers not listed above.
VX_API CVxString GetSpecialFolderPath(u32 folder);

/// drive + folder (a separator added when missing) + name + extension (a
/// dot added when missing). A one-letter drive gets its ":".
VX_API CVxString MakePath(const CVxString& drive, const CVxString& folder, const CVxString& name, const CVxString& extension);
/// The same, into out.
VX_API void MakePath(CVxString& out, const CVxString& drive, const CVxString& folder, const CVxString& title, const CVxString& extension);

/// Splits into drive ("C:" or empty), folder (with its trailing separator),
/// name without extension, and extension (with its dot). Any output may be
/// null. MakePath of the parts gives the path back, with "/" separators.
VX_API void SplitPath(const CVxString& path, CVxString* drive, CVxString* folder, CVxString* name, CVxString* extension);
/// Drive and folder, with the trailing separator.
VX_API CVxString GetPathFolder(const CVxString& path);
/// Name and extension.
VX_API CVxString GetPathFileName(const CVxString& path);
/// The last component once trailing separators are removed ("a/b/" gives
/// "b").
VX_API CVxString GetPathLastComponent(const CVxString& path);

/// Creates every missing folder of the path; true when the folder exists
/// afterwards, false when a part could not be made (what was made stays).
VX_API bool CreateFolderTree(const CVxString& path);

/// False when the path holds ".." or a "." segment (normalise it first);
/// true for a leading "/", "\\\\" or drive letter, ":" and separator.
VX_API bool IsAbsolutePath(const CVxString& path);

/// An absolute path is kept; "~" (alone or before a separator) stands for
/// the documents folder; any other path is joined to the base folder and
/// normalised (an empty base leaves it relative).
VX_API void MakeAbsolutePath(CVxString& out, const CVxString& path, const CVxString& base);

/// For names read from documents: a relative name joined under the base
/// folder that cannot leave it. False (out untouched) for absolute names,
/// drive names, "~", names that climb above the base with "..", and empty
/// names.
VX_API bool ResolveUnderFolder(CVxString& out, const CVxString& name, const CVxString& base);

VX_NAMESPACE_END

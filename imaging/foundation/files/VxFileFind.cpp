/*
 * Walks one folder with readdir and stops at each entry whose name matches the mask. The
 * constructor only splits the pattern; the folder is opened by the first FindNext, which then
 * fills the name and folder flag that the accessors return. Reaching the end closes the handle and
 * clears both, and the started flag stays set, so an object makes one pass only.
 */
#include "imaging/foundation/files/VxFileFind.h"

#include <sys/stat.h>

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/files/VxPath.h"

VX_NAMESPACE_BEGIN

bool VxMatchFileMask(const CVxString& name, const CVxString& mask) {
    // As an ordinary wildcard "*.*" would need a dot and miss "README", hence the special case.
    return mask == "*.*" || VxMatchWildcard(mask.GetText(), mask.GetLength(), name.GetText(), name.GetLength());
}

CVxFileFind::CVxFileFind(const CVxString& pattern, u32 /*flags*/) {
    const CVxString native = VxToNativePath(pattern);
    const i32 slash = native.ReverseFind('/');
    if (slash < 0) {
        m_Mask = native;
    } else {
        m_Folder = native.Left(u32(slash) + 1);
        m_Mask = native.Mid(u32(slash) + 1);
    }
}

CVxFileFind::~CVxFileFind() { Close(); }

void CVxFileFind::Close() {
    if (m_pDir) {
        closedir(m_pDir);
        m_pDir = nullptr;
    }
    m_Name.Clear();
    m_bFolder = false;
}

bool CVxFileFind::FindNext() {
    if (!m_bStarted) {
        m_bStarted = true;
        const CVxString folder = m_Folder.IsEmpty() ? CVxString(".") : m_Folder;
        if (m_Mask.IsEmpty() || std::strlen(folder.GetText()) != folder.GetLength()) return false;
        m_pDir = opendir(folder.GetText());
    }
    if (!m_pDir) return false;
    while (const dirent* entry = readdir(m_pDir)) {
        const CVxString name(entry->d_name);
        if (!VxMatchFileMask(name, m_Mask)) continue;
        // Set before the type check, because GetFullPath below builds its path from m_Name.
        m_Name = name;
        if (entry->d_type == DT_DIR) {
            m_bFolder = true;
        } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // Links count as what they point to.
            struct stat info;
            const CVxString full = GetFullPath();
            m_bFolder = stat(full.IsEmpty() ? "." : full.GetText(), &info) == 0 && S_ISDIR(info.st_mode);
        } else {
            m_bFolder = false;
        }
        return true;
    }
    Close();
    return false;
}

VX_NAMESPACE_END

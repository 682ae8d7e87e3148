#pragma once
// Enumerates the entries of one folder that match a mask: the pattern is a
// folder and a mask ("luts/*.cube"). Masks use '*' and '?', ignore letter
// case, and "*.*" matches every name, with or without an extension. The
// "." and ".." entries are reported too (IsDotEntry tells them).
#include <dirent.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

/// Lists the entries of one folder that match a mask. Owns its directory
/// handle, closed by Close or the destructor. One thread at a time per object;
/// separate objects may run on separate threads.
class VX_API CVxFileFind {
public:
    // flags: none are defined; pass 0.
    explicit CVxFileFind(const CVxString& pattern, u32 flags = 0);
    ~CVxFileFind();
    CVxFileFind(const CVxFileFind&) = delete;
    CVxFileFind& operator=(const CVxFileFind&) = delete;

    // Moves to the next matching entry (the first call starts the search);
    // false when there are no more.
    bool FindNext();

    bool IsFolder() const { return m_bFolder; }
    bool IsDotEntry() const { return m_Name == "." || m_Name == ".."; }
    const CVxString& GetFileName() const { return m_Name; }
    // The pattern's folder (with its trailing "/", or empty) and the name.
    CVxString GetFullPath() const { return m_Folder + m_Name; }
    const CVxString& GetFolder() const { return m_Folder; }

    void Close();

private:
    CVxString m_Folder;
    CVxString m_Mask;
    DIR* m_pDir = nullptr;
    bool m_bStarted = false;
    bool m_bFolder = false;
    CVxString m_Name;
};

/// Whether a file name matches one mask ('*', '?', letter case ignored,
/// "*.*" matching every name). Any thread.
VX_API bool VxMatchFileMask(const CVxString& name, const CVxString& mask);

VX_NAMESPACE_END

#pragma once
// A stdio stream holder and file deletion, for the library's readers.
#include <cstdio>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

// A C stream, closed by the destructor. Folders are refused: a stream over
// a folder opens on Linux but reports nonsense sizes to readers.
class CVxPosixFile {
public:
    CVxPosixFile() = default;
    ~CVxPosixFile() { Close(); }
    CVxPosixFile(const CVxPosixFile&) = delete;
    CVxPosixFile& operator=(const CVxPosixFile&) = delete;

    // Closes any open stream, then opens the path with a stdio mode ("rb",
    // "wt"; the text flag 't' means nothing here and is dropped).
    bool Open(const CVxString& path, const char* mode);
    // Closes an open stream once.
    void Close();

    bool IsOpen() const { return m_pFile != nullptr; }
    FILE* GetStream() const { return m_pFile; }

private:
    FILE* m_pFile = nullptr;
};

// Deletes the file. A busy file never blocks unlink on Linux, so there is
// nothing to retry.
bool DeleteFileWithRetry(const CVxString& path);

VX_NAMESPACE_END

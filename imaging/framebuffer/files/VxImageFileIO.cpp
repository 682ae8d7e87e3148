/*
 * Supplies the fallbacks of the image file interface and its one full algorithm, the file write
 * that replaces its target. Recognising, reading and writing refuse here, so a format takes part
 * only through what it overrides. WriteFile asks CanWrite first, sends the frame through the
 * virtual Write into a temporary file, and renames that over the target.
 */
#include "imaging/framebuffer/files/VxImageFileIO.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/files/VxFile.h"
#include "imaging/foundation/files/detail/VxPosixFile.h"

VX_NAMESPACE_BEGIN

CVxImageFileIO::~CVxImageFileIO() = default;

bool CVxImageFileIO::IsMyFormat(const Tintora::CVxHeapBuffer&) const { return false; }

Tintora::CVxComplexFrameBuffer* CVxImageFileIO::Read(Tintora::CVxHeapBuffer&, const void*, const SRenderQuality&, bool) const {
    return nullptr;
}

bool CVxImageFileIO::CanWrite(const CVxString&, const CVxFrameBuffer&, CVxStorage*) const { return false; }

bool CVxImageFileIO::CanWriteWithOptions(const CVxString& path, const CVxFrameBuffer& frame, CVxStorage* options) const {
    return CanWrite(path, frame, options);
}

bool CVxImageFileIO::WriteFile(const CVxString& path, const CVxFrameBuffer& frame, CVxStorage* options) const {
    if (!CanWrite(path, frame, options)) return false;
    // A name of our own beside the target, so the rename stays on one file
    // system and no other writer's temporary is touched.
    static std::atomic<u32> s_uCounter{0};
    CVxString temporary;
    // With path a.bmp, process 812 and the counter at 3 this gives a.bmp.812-3.part: the process
    // number separates processes, the atomic counter separates threads.
    temporary.Format("%s.%u-%u.part", path.GetText(), u32(getpid()), s_uCounter.fetch_add(1));
    bool ok;
    {
        CVxFile file;
        if (!file.Open(temporary, CVxFile::kModeReadWrite, CVxFile::kCreateAlways, false)) return false;
        ok = Write(file, frame, options);
        file.Close();
    }
    // The file is closed by now. The deletion below serves a failed write and a failed rename
    // alike.
    if (ok) ok = std::rename(temporary.GetText(), path.GetText()) == 0;
    if (!ok) DeleteFileWithRetry(temporary);
    return ok;
}

CVxString CVxImageFileIO::GetOptionsMarkup() const { return CVxString(); }

bool CVxImageFileIO::Write(CVxByteSink&, const CVxFrameBuffer&, CVxStorage*) const { return false; }

VX_NAMESPACE_END

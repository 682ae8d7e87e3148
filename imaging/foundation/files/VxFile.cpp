/*
 * Opens, reads, writes and deletes files through two owning handles, one over a stdio stream and
 * one over a POSIX descriptor. Both opens first close what was held, refuse empty paths, convert
 * separators, and store the new handle only after fstat has ruled out a folder. Descriptor
 * transfers loop over short and interrupted calls, and change from direct to buffered I/O when the
 * system answers EINVAL. The file size is cached, so writing has to invalidate it.
 */
#include "imaging/foundation/files/VxFile.h"
#include "imaging/foundation/files/detail/VxPosixFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/files/VxPath.h"

VX_NAMESPACE_BEGIN

namespace {

// System calls stop at the first zero: a text of 'a', zero, 'b' has length 3 but strlen 1, and
// would name the file "a".
bool HasEmbeddedZero(const CVxString& path) { return std::strlen(path.GetText()) != path.GetLength(); }

}  // namespace

bool CVxPosixFile::Open(const CVxString& path, const char* mode) {
    Close();
    if (!mode || path.IsEmpty() || HasEmbeddedZero(path)) return false;
    char stdioMode[8];
    u32 n = 0;
    // The n + 1 keeps room for the terminator, so at most 7 characters are taken; "wt" becomes
    // "w".
    for (const char* m = mode; *m && n + 1 < sizeof(stdioMode); ++m) {
        if (*m != 't') stdioMode[n++] = *m;
    }
    stdioMode[n] = '\0';
    const CVxString native = VxToNativePath(path);
    FILE* file = std::fopen(native.GetText(), stdioMode);
    if (!file) return false;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return false;
    }
    m_pFile = file;
    return true;
}

void CVxPosixFile::Close() {
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}

bool CVxFile::Open(const CVxString& path, u32 mode, u32 disposition, bool unbuffered) {
    Close();
    if (mode > kModeReadWrite || disposition > kCreateAlways || path.IsEmpty() || HasEmbeddedZero(path)) return false;
    const CVxString native = VxToNativePath(path);
    int flags = O_CLOEXEC;
    // Creating ignores the mode: the file is opened read-write even with kModeRead.
    if (disposition == kCreateAlways)
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    else
        flags |= mode == kModeReadWrite ? O_RDWR : O_RDONLY;
    int fd = -1;
    bool direct = false;
    if (unbuffered) {
        fd = ::open(native.GetText(), flags | O_DIRECT, 0666);
        direct = fd >= 0;
    }
    if (fd < 0) fd = ::open(native.GetText(), flags, 0666);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return false;
    }
    m_iFd = fd;
    m_bDirect = direct;
    m_bSizeKnown = false;
    m_Path = native;
    // The preferred block size is a multiple of the logical sector size, so
    // it is a safe alignment for direct I/O.
    const u64 block = u64(info.st_blksize);
    // The mask test accepts powers of two: 4096 & 4095 is 0, so 4096 is kept, while 131072 is over
    // the limit and gives 4096 instead.
    m_uSectorSize = (block >= 512 && block <= 65536 && (block & (block - 1)) == 0) ? u32(block) : 4096;
    return true;
}

void CVxFile::Close() {
    if (m_iFd >= 0) {
        ::close(m_iFd);
        m_iFd = -1;
    }
    m_bDirect = false;
    m_bSizeKnown = false;
    m_Path.Clear();
}

bool CVxFile::DropDirect() {
    // False when direct I/O is already off, so the EINVAL branches of Read and Write can retry
    // once per open but never loop forever.
    if (!m_bDirect) return false;
    const int flags = fcntl(m_iFd, F_GETFL);
    if (flags < 0 || fcntl(m_iFd, F_SETFL, flags & ~O_DIRECT) != 0) return false;
    m_bDirect = false;
    return true;
}

u32 CVxFile::Read(void* buffer, u32 size) {
    if (m_iFd < 0 || !buffer) return 0;
    u8* out = static_cast<u8*>(buffer);
    u32 done = 0;
    while (done < size) {
        const ssize_t got = ::read(m_iFd, out + done, size - done);
        if (got > 0) {
            done += u32(got);
            continue;
        }
        if (got == 0) break;
        if (errno == EINTR) continue;
        // Direct reads refuse unaligned buffers, sizes and offsets.
        if (errno == EINVAL && DropDirect()) continue;
        break;
    }
    return done;
}

u64 CVxFile::Write(const void* data, u64 n) {
    if (m_iFd < 0 || (!data && n)) return 0;
    m_bSizeKnown = false;
    const u8* in = static_cast<const u8*>(data);
    u64 done = 0;
    while (done < n) {
        // Linux moves a little under 2 GiB at most in one call, so large writes go in 1 GiB
        // pieces: 2.5 GiB takes 1, 1 and 0.5.
        const u64 chunk = n - done < (u64(1) << 30) ? n - done : (u64(1) << 30);
        const ssize_t put = ::write(m_iFd, in + done, size_t(chunk));
        if (put > 0) {
            done += u64(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno == EINVAL && DropDirect()) continue;
        break;
    }
    return done;
}

u64 CVxFile::Seek(u64 offset, u32 origin) {
    // A larger offset would turn negative as off_t. Offsets are unsigned, so the current and end
    // origins only move forward.
    if (m_iFd < 0 || origin > kSeekEnd || offset > u64(INT64_MAX)) return kSeekFailed;
    const int whence = origin == kSeekBegin ? SEEK_SET : origin == kSeekCurrent ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(m_iFd, off_t(offset), whence);
    return at < 0 ? kSeekFailed : u64(at);
}

u64 CVxFile::QuerySize() {
    if (m_iFd < 0) return 0;
    if (!m_bSizeKnown) {
        struct stat info;
        // A failed query returns 0 without setting the flag, so the next call asks again.
        if (fstat(m_iFd, &info) != 0) return 0;
        m_uSize = u64(info.st_size);
        m_bSizeKnown = true;
    }
    return m_uSize;
}

bool CVxFile::GetModificationTime(u64& nanoseconds) const {
    struct stat info;
    // Times before 1970 cannot be held in the unsigned result. On false, nanoseconds is left
    // untouched.
    if (m_iFd < 0 || fstat(m_iFd, &info) != 0 || info.st_mtim.tv_sec < 0) return false;
    nanoseconds = u64(info.st_mtim.tv_sec) * 1000000000u + u64(info.st_mtim.tv_nsec);
    return true;
}

bool DeleteFileWithRetry(const CVxString& path) {
    if (path.IsEmpty() || HasEmbeddedZero(path)) return false;
    return ::unlink(VxToNativePath(path).GetText()) == 0;
}

VX_NAMESPACE_END

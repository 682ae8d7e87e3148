#pragma once
// The library's own file handle.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxByteSink.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

/// The library's file handle, for direct (sector-aligned, unbuffered) and
/// plain reads and for writing; also a byte sink. Owns its descriptor,
/// closed by Close or the destructor. One thread at a time per object.
/// False from Open means nothing is open (a folder is refused).
class VX_API CVxFile : public CVxByteSink {
public:
    enum : u32 { kModeRead = 0, kModeReadWrite = 1 };
    enum : u32 { kOpenExisting = 0, kCreateAlways = 1 };
    enum : u32 { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };
    static constexpr u64 kSeekFailed = ~u64(0);

    CVxFile() = default;
    ~CVxFile() override { Close(); }
    CVxFile(const CVxFile&) = delete;
    CVxFile& operator=(const CVxFile&) = delete;

    // mode 0 read, 1 read-write; disposition 0 open an existing file, 1
    // create or truncate (read-write). Unbuffered asks for direct I/O and
    // falls back to buffered I/O where the file system refuses it; then
    // reads and offsets should be multiples of GetSectorSize(). Folders are
    // refused.
    bool Open(const CVxString& path, u32 mode, u32 disposition, bool unbuffered);
    void Close();
    bool IsOpen() const { return m_iFd >= 0; }

    // Reads up to size bytes (fewer only at the end of the file or on an
    // error); returns the count.
    u32 Read(void* buffer, u32 size);
    u64 Write(const void* data, u64 n) override;
    // The new position from the start, or kSeekFailed.
    u64 Seek(u64 offset, u32 origin = kSeekBegin);
    // The file size, taken once and kept until the next write.
    u64 QuerySize();
    // Last modification, in nanoseconds since 1970; false when unknown.
    bool GetModificationTime(u64& nanoseconds) const;

    // Alignment for direct reads: buffer addresses, sizes and offsets.
    u32 GetSectorSize() const { return m_uSectorSize; }
    // True while direct I/O is actually in use.
    bool IsUnbuffered() const { return m_bDirect; }
    const CVxString& GetPath() const { return m_Path; }

private:
    bool DropDirect();

    int m_iFd = -1;
    bool m_bDirect = false;
    bool m_bSizeKnown = false;
    u64 m_uSize = 0;
    u32 m_uSectorSize = 4096;
    CVxString m_Path;
};

VX_NAMESPACE_END

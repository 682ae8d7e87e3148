#pragma once
// The library's resource archive ("VXRF" version 100): fonts, small images
// and opaque data entries in one read-only file. Opening reads only the
// directory; each font or image is read when first asked for and kept
// until the archive goes.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxIndex.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/foundation/threads/VxMutex.h"

VX_NAMESPACE_BEGIN

class CVxFont;
class CVxSimpleFrameBuffer;

/// A resource archive. Fonts and images it hands out belong to it and live
/// as long as it does. Lazy loads take the archive's lock, so one archive
/// may serve several threads. A file that is missing or not an archive
/// gives an archive without entries; entries whose data lies outside the
/// file stay listed but never load. The constructor leaves the reason for a
/// refused or cut-short file as the thread's last read error.
class VX_API CVxResourceFile {
public:
    enum : u32 { kFonts = 0, kImages = 1, kData = 2 };
    static constexpr u32 kVersion = 100;
    static constexpr u32 kEntryBytes = 40;

    struct SResource {
        u32 tag;
        char name[32];
        u32 offset;  // where the entry's data starts (data entries: 4 bytes on)
        u64 length;
        bool usable;  // the data lies within the file
        void* object;
    };

    explicit CVxResourceFile(const CVxString& path);
    ~CVxResourceFile();
    CVxResourceFile(const CVxResourceFile&) = delete;
    CVxResourceFile& operator=(const CVxResourceFile&) = delete;

    /// Makes the archive at path the process-wide one. The same path keeps
    /// the current one (true); another path opens anew, and the previous
    /// archive stays alive until process exit so that fonts and images
    /// handed out from it remain valid. True when the archive has entries.
    static bool Open(const CVxString& path);
    /// The process-wide archive, or null before a successful Open.
    static CVxResourceFile* GetProcessArchive();

    /// The entry of the name in one of the three indexes, or null.
    const SResource* FindEntry(u32 index, const CVxString& name) const;
    /// The font of the name, else "DejaVuSans", else null; loaded once.
    CVxFont* GetFont(const CVxString& name);
    /// The image of the name or null; an image "name@2X" is attached as
    /// its double-resolution companion.
    CVxSimpleFrameBuffer* GetImage(const CVxString& name);
    /// The image of the name, else "_notfound", else null.
    CVxSimpleFrameBuffer* GetImageOrNotFound(const CVxString& name);
    /// Length of a data entry; 0 when there is none.
    u64 GetDataSize(const CVxString& name) const;
    /// The first size bytes of a data entry; false when it is missing,
    /// shorter or cannot be read.
    bool ReadData(const CVxString& name, void* buffer, u32 size) const;
    u32 GetEntryCount() const;
    const CVxString& GetPath() const { return m_Path; }

private:
    CVxSimpleFrameBuffer* LoadImage(SResource& entry, const CVxString& name);

    CVxString m_Path;
    CVxIndex<SResource> m_Fonts;
    CVxIndex<SResource> m_Images;
    CVxIndex<SResource> m_Data;
    mutable CVxMutex m_Mutex;
};

VX_NAMESPACE_END

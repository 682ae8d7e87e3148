// The resource archive: the directory is read on opening, entries on first
// use. Every size and offset from the file is checked against the file's
// real size before anything is allocated.
#include "imaging/markup/text/VxResourceFile.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/files/VxFile.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/markup/text/VxFont.h"
#include "imaging/storage/VxValue.h"
#include "platform/glyphix/Vem.h"

VX_NAMESPACE_BEGIN

namespace {

u32 ReadU32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

constexpr u32 Tag(const char* t) { return u32(u8(t[0])) | u32(u8(t[1])) << 8 | u32(u8(t[2])) << 16 | u32(u8(t[3])) << 24; }

struct SProcessArchive {
    CVxMutex mutex;
    CVxResourceFile* current = nullptr;
    // Archives replaced by another path: what they handed out stays valid.
    std::vector<std::unique_ptr<CVxResourceFile>> retired;
    ~SProcessArchive() { delete current; }
};

SProcessArchive& Process() {
    static SProcessArchive p;
    return p;
}

bool ReadAt(CVxFile& file, u64 offset, void* buffer, u32 size) { return file.Seek(offset) == offset && file.Read(buffer, size) == size; }

}  // namespace

CVxResourceFile::CVxResourceFile(const CVxString& path) : m_Path(path) {
    CVxError::ClearLastReadError();
    CVxFile file;
    if (!file.Open(path, CVxFile::kModeRead, CVxFile::kOpenExisting, false)) {
        CVxError::SetLastReadError("Resource archive not found", path, 0, 0, "");
        return;
    }
    const u64 fileSize = file.QuerySize();
    u8 header[12];
    if (fileSize == CVxFile::kSeekFailed || fileSize < 12 || !ReadAt(file, 0, header, 12) || std::memcmp(header, "VXRF", 4) != 0) {
        CVxError::SetLastReadError("Not a resource archive", path, 0, 0, "");
        return;
    }
    if (ReadU32(header + 4) != kVersion) {
        CVxError::SetLastReadError("Unsupported resource archive version", path, 0, 0, CVxString::FromDouble(ReadU32(header + 4), 0));
        return;
    }
    // Only the entries that the file really holds are read.
    if (u64(ReadU32(header + 8)) * kEntryBytes > fileSize - 12)
        CVxError::SetLastReadError("Resource archive directory cut short", path, 0, 0, "");
    const u64 count = std::min<u64>(ReadU32(header + 8), (fileSize - 12) / kEntryBytes);
    if (count == 0) return;
    std::vector<u8> directory(size_t(count * kEntryBytes));
    if (!ReadAt(file, 12, directory.data(), u32(directory.size()))) return;
    const u64 directoryEnd = 12 + count * kEntryBytes;
    SResource* previous = nullptr;
    bool lastKept = false;
    for (u64 i = 0; i < count; ++i) {
        const u8* e = directory.data() + i * kEntryBytes;
        const u32 offset = ReadU32(e + 36);
        if (previous) {
            // An entry ends where the next one starts; one that would end
            // before it starts has no usable data.
            if (u64(offset) >= previous->offset && u64(offset) <= fileSize)
                previous->length = u64(offset) - previous->offset;
            else
                previous->usable = false;
        }
        lastKept = false;
        if (!std::memchr(e + 4, 0, 32)) continue;  // a name without its end is no name
        const u32 tag = ReadU32(e);
        const u32 which = (tag == Tag("FONT")) ? kFonts : (tag == Tag("JPEG") || tag == Tag("SBMP")) ? kImages : kData;
        CVxIndex<SResource>& index = which == kFonts ? m_Fonts : which == kImages ? m_Images : m_Data;
        const CVxString name(reinterpret_cast<const char*>(e + 4));
        if (index.Find(name)) continue;
        SResource* r = new SResource{};
        r->tag = tag;
        std::memcpy(r->name, e + 4, 32);
        const u64 start = u64(offset) + (which == kData ? 4 : 0);
        r->offset = u32(std::min<u64>(start, 0xFFFFFFFFu));
        r->usable = start >= directoryEnd && start <= fileSize && start <= 0xFFFFFFFFu;
        r->length = 0;
        if (!index.Set(name, r)) {
            delete r;
            continue;
        }
        previous = r;
        lastKept = true;
    }
    if (previous && lastKept) previous->length = fileSize >= previous->offset ? fileSize - previous->offset : 0;
}

CVxResourceFile::~CVxResourceFile() {
    for (u32 i = 0; i < m_Images.GetCount(); ++i) {
        SResource* r = m_Images.GetValue(i);
        delete static_cast<CVxSimpleFrameBuffer*>(r->object);
        delete r;
    }
    for (u32 i = 0; i < m_Fonts.GetCount(); ++i) {
        SResource* r = m_Fonts.GetValue(i);
        delete static_cast<CVxFont*>(r->object);
        delete r;
    }
    for (u32 i = 0; i < m_Data.GetCount(); ++i) delete m_Data.GetValue(i);
}

bool CVxResourceFile::Open(const CVxString& path) {
    SProcessArchive& p = Process();
    CVxMutexLock lock(p.mutex);
    if (p.current && p.current->m_Path.Compare(path, 2) == 0) return true;
    if (p.current) p.retired.emplace_back(p.current);
    p.current = new (std::nothrow) CVxResourceFile(path);
    return p.current && p.current->GetEntryCount() > 0;
}

CVxResourceFile* CVxResourceFile::GetProcessArchive() {
    SProcessArchive& p = Process();
    CVxMutexLock lock(p.mutex);
    return p.current;
}

u32 CVxResourceFile::GetEntryCount() const { return m_Fonts.GetCount() + m_Images.GetCount() + m_Data.GetCount(); }

const CVxResourceFile::SResource* CVxResourceFile::FindEntry(u32 index, const CVxString& name) const {
    const CVxIndex<SResource>& i = index == kFonts ? m_Fonts : index == kImages ? m_Images : m_Data;
    return index > kData ? nullptr : i.Find(name);
}

CVxFont* CVxResourceFile::GetFont(const CVxString& name) {
    CVxMutexLock lock(m_Mutex);
    SResource* r = m_Fonts.Find(name);
    if (!r) r = m_Fonts.Find("DejaVuSans");
    if (!r) return nullptr;
    if (r->object) return static_cast<CVxFont*>(r->object);
    if (!r->usable || r->length == 0 || r->length > 0xFFFFFFFFu) return nullptr;
    CVxFile file;
    if (!file.Open(m_Path, CVxFile::kModeRead, CVxFile::kOpenExisting, false)) return nullptr;
    // The file may have changed since the directory was read.
    const u64 fileSize = file.QuerySize();
    if (fileSize == CVxFile::kSeekFailed || r->offset + r->length > fileSize) return nullptr;
    u8* bytes = static_cast<u8*>(std::malloc(size_t(r->length)));
    if (!bytes) return nullptr;
    if (!ReadAt(file, r->offset, bytes, u32(r->length))) {
        std::free(bytes);
        return nullptr;
    }
    try {
        r->object = CVxGlyphix::poFromBuffer(bytes, u32(r->length));
    } catch (const VEM::TMBException&) {
        r->object = nullptr;
    }
    return static_cast<CVxFont*>(r->object);
}

CVxSimpleFrameBuffer* CVxResourceFile::GetImage(const CVxString& name) {
    CVxMutexLock lock(m_Mutex);
    SResource* r = m_Images.Find(name);
    return r ? LoadImage(*r, name) : nullptr;
}

CVxSimpleFrameBuffer* CVxResourceFile::GetImageOrNotFound(const CVxString& name) {
    if (CVxSimpleFrameBuffer* image = GetImage(name)) return image;
    return GetImage("_notfound");
}

CVxSimpleFrameBuffer* CVxResourceFile::LoadImage(SResource& r, const CVxString& name) {
    if (r.object) return static_cast<CVxSimpleFrameBuffer*>(r.object);
    if (!r.usable || r.length < 12) return nullptr;
    CVxFile file;
    if (!file.Open(m_Path, CVxFile::kModeRead, CVxFile::kOpenExisting, false)) return nullptr;
    const u64 fileSize = file.QuerySize();
    if (fileSize == CVxFile::kSeekFailed || r.offset + r.length > fileSize) return nullptr;
    u8 header[12];
    if (!ReadAt(file, r.offset, header, 12)) return nullptr;
    const u64 width = ReadU32(header), height = ReadU32(header + 4), bpp = ReadU32(header + 8);
    if (width == 0 || height == 0 || width > CVxSimpleFrameBuffer::kMaxDimension || height > CVxSimpleFrameBuffer::kMaxDimension)
        return nullptr;
    if (bpp != 3 && bpp != 4) return nullptr;
    const u64 storedRow = bpp == 4 ? width * 4 : (3 * width + 3) & ~u64(3);
    const u64 stored = storedRow * height;
    if (stored > r.length - 12) return nullptr;
    const bool doubled = name.EndsWith("@2X", false);
    std::unique_ptr<CVxSimpleFrameBuffer> image(new (std::nothrow) CVxSimpleFrameBuffer(doubled));
    if (!image || !image->Allocate(u32(width), u32(height), 4, true, 0, nullptr)) return nullptr;
    u8* data = image->GetWritableData();
    if (!data || u64(image->GetLineStride()) * height < stored) return nullptr;
    if (stored > 0xFFFFFFFFu || !ReadAt(file, r.offset + 12, data, u32(stored))) return nullptr;
    if (bpp == 3) {
        // Stored rows bottom first, like the buffer's own: spread each in
        // place from the last row and pixel back, never overwriting a byte
        // still to be read.
        const u64 stride = image->GetLineStride();
        for (u64 row = height; row-- > 0;) {
            const u8* src = data + row * storedRow;
            u8* dst = data + row * stride;
            for (u64 x = width; x-- > 0;) {
                const u8 b0 = src[x * 3], b1 = src[x * 3 + 1], b2 = src[x * 3 + 2];
                dst[x * 4] = b0;
                dst[x * 4 + 1] = b1;
                dst[x * 4 + 2] = b2;
                dst[x * 4 + 3] = 255;
            }
        }
    }
    image->SetChannelOrderValue(0);
    image->SetRGBOrder();
    image->GetProperties().SetValue(new CVxValue("Internal.FromResources", true));
    if (!doubled) {
        CVxString twice = name + "@2X";
        if (SResource* big = m_Images.Find(twice)) image->SetDoubleResolutionCompanion(LoadImage(*big, twice));
    }
    r.object = image.release();
    return static_cast<CVxSimpleFrameBuffer*>(r.object);
}

u64 CVxResourceFile::GetDataSize(const CVxString& name) const {
    const SResource* r = m_Data.Find(name);
    return r && r->usable ? r->length : 0;
}

bool CVxResourceFile::ReadData(const CVxString& name, void* buffer, u32 size) const {
    const SResource* r = m_Data.Find(name);
    if (!r || !r->usable || r->length < size || (size && !buffer)) return false;
    CVxFile file;
    if (!file.Open(m_Path, CVxFile::kModeRead, CVxFile::kOpenExisting, false)) return false;
    return size == 0 || ReadAt(file, r->offset, buffer, size);
}

VX_NAMESPACE_END

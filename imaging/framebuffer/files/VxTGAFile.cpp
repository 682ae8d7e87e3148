/*
 * Reads a Targa file by checking its 18-byte header against what can be read and against the
 * file's real size, and only then allocating the frame and filling it row by row. Every refusal
 * goes through one helper that records the reason and gives false. The order matters: the size
 * check comes before the allocation, so a short file with a huge promised picture costs no memory.
 */
#include <sys/stat.h>

#include <cstdio>

#include "imaging/foundation/VxError.h"
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/files/VxFile.h"
#include "imaging/foundation/files/detail/VxPosixFile.h"
#include "imaging/framebuffer/VxFrameBuffer.h"
#include "imaging/framebuffer/files/VxImageFileIO.h"

VX_NAMESPACE_BEGIN

namespace {

// A refusal: the thread's last read error names the file and says why.
bool Refuse(const CVxString& path, const char* message, const char* field = nullptr, i64 value = 0) {
    CVxString detail;
    // For a 16-bit file the detail reads "bits 16"; without a field it stays empty.
    if (field) {
        detail = field;
        detail += " ";
        detail += CVxString::FromInt64(value);
    }
    CVxError::SetLastReadError(CVxString(message), path, 0, 0, detail);
    return false;
}

}  // namespace

// The rows are read straight from the file into the frame: the loop is the
// read itself, with nothing to split into bands.
bool VxReadTGAFile(CVxFrameBuffer& frame, const CVxString& path) {
    CVxError::ClearLastReadError();
    CVxPosixFile file;
    if (!file.Open(path, "rb")) return Refuse(path, "the file cannot be opened");
    FILE* f = file.GetStream();
    struct stat st;
    // The size check below relies on st_size, which tells the length of the contents only for a
    // regular file.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return Refuse(path, "not a regular file");
    u8 h[18];
    if (std::fread(h, 1, sizeof(h), f) != sizeof(h)) return Refuse(path, "header shorter than 18 bytes");
    const u32 idLength = h[0], mapType = h[1], imageType = h[2];
    // Two-byte fields have the low byte first: a width stored as 0x80, 0x02 is 0x0280, or 640.
    const u32 mapLength = u32(h[5] | h[6] << 8), mapBits = h[7];
    const u32 width = u32(h[12] | h[13] << 8), height = u32(h[14] | h[15] << 8);
    const u32 bits = h[16], descriptor = h[17];
    if (imageType != 2) return Refuse(path, "only uncompressed true-colour images are read", "image type", imageType);
    if (bits != 24 && bits != 32) return Refuse(path, "only 24 and 32 bits per pixel are read", "bits", bits);
    if (descriptor & 0x10) return Refuse(path, "right-to-left rows are not read", "descriptor", descriptor);
    // The header's sizes against what the file holds, before allocating.
    const u64 skip = idLength + (mapType == 1 ? u64(mapLength) * ((mapBits + 7) / 8) : 0);
    const u64 rowBytes = u64(width) * (bits / 8);
    // The sum is taken in 64 bits because 65535 rows of 65535 four-byte pixels exceed 32 bits.
    if (u64(st.st_size) < sizeof(h) + skip + rowBytes * height)
        return Refuse(path, "the file is shorter than its header promises", "bytes", i64(st.st_size));
    if (!frame.Allocate(width, height, bits / 8, false, 0, nullptr) || frame.GetWidth() != width || frame.GetHeight() != height ||
        frame.GetBytesPerPixel() != bits / 8)
        return Refuse(path, "the frame cannot be allocated");
    if (skip && std::fseek(f, long(skip), SEEK_CUR) != 0) return Refuse(path, "the file cannot be read");
    u8* const* rows = frame.GetWritableRowTable();
    if (!rows && height) return Refuse(path, "the frame cannot be allocated");
    const bool topDown = (descriptor & 0x20) != 0;
    for (u32 r = 0; r < height; ++r) {
        // Without the 0x20 bit the file starts with the bottom row: at height 3, file rows 0, 1, 2
        // go to frame rows 2, 1, 0.
        u8* row = rows[topDown ? r : height - 1 - r];
        if (std::fread(row, 1, size_t(rowBytes), f) != rowBytes) return Refuse(path, "the file cannot be read", "row", r);
    }
    frame.SetChannelOrderValue(0);
    return true;
}

VX_NAMESPACE_END

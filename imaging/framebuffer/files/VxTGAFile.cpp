#include <sys/stat.h>

#include <cstdio>

#include "imaging/foundation/files/VxFile.h"
#include "imaging/foundation/files/detail/VxPosixFile.h"
#include "imaging/framebuffer/VxFrameBuffer.h"
#include "imaging/framebuffer/files/VxImageFileIO.h"

bool VxReadTGAFile(CVxFrameBuffer& frame, const CVxString& path) {
    CVxPosixFile file;
    if (!file.Open(path, "rb")) return false;
    FILE* f = file.GetStream();
    u8 h[18];
    if (std::fread(h, 1, sizeof(h), f) != sizeof(h)) return false;
    const u32 idLength = h[0], mapType = h[1], imageType = h[2];
    const u32 mapLength = u32(h[5] | h[6] << 8), mapBits = h[7];
    const u32 width = u32(h[12] | h[13] << 8), height = u32(h[14] | h[15] << 8);
    const u32 bits = h[16], descriptor = h[17];
    if (imageType != 2 || (bits != 24 && bits != 32) || (descriptor & 0x10)) return false;
    // The header's sizes against what the file holds, before allocating.
    const u64 skip = idLength + (mapType == 1 ? u64(mapLength) * ((mapBits + 7) / 8) : 0);
    const u64 rowBytes = u64(width) * (bits / 8);
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (u64(st.st_size) < sizeof(h) + skip + rowBytes * height) return false;
    if (!frame.Allocate(width, height, bits / 8, false, 0, nullptr)) return false;
    if (frame.GetWidth() != width || frame.GetHeight() != height || frame.GetBytesPerPixel() != bits / 8) return false;
    if (skip && std::fseek(f, long(skip), SEEK_CUR) != 0) return false;
    u8* const* rows = frame.GetWritableRowTable();
    if (!rows && height) return false;
    const bool topDown = (descriptor & 0x20) != 0;
    for (u32 r = 0; r < height; ++r) {
        u8* row = rows[topDown ? r : height - 1 - r];
        if (std::fread(row, 1, size_t(rowBytes), f) != rowBytes) return false;
    }
    frame.SetChannelOrderValue(0);
    return true;
}

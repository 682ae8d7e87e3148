// Resource archive bytes: any file opens to an archive whose every entry
// loads or refuses cleanly, within its file.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/markup/text/VxFont.h"
#include "imaging/markup/text/VxResourceFile.h"

// Writes the input to a temporary file, opens that as an archive and asks for fixed names as
// entries, images, raw data and a font. Sizes the archive reports are held against the input size,
// so a directory entry claiming more than the file holds fails a check. The archive's block closes
// before the file is removed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // The process id keeps fuzzers running in parallel from overwriting each other's file.
    const std::string path = "/tmp/vxfuzz-archive-" + std::to_string(getpid()) + ".vxrf";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    {
        CVxResourceFile archive(path.c_str());
        for (u32 kind = 0; kind < 3; ++kind) {
            // Every name the directory kept, through every reader.
            for (const char* name : {"DejaVuSans", "_notfound", "a", "logo", "logo@2X", "x"}) {
                const CVxResourceFile::SResource* e = archive.FindEntry(kind, name);
                if (e) vxfuzz::Check(e->length <= size);
            }
        }
        for (const char* name : {"a", "logo", "logo@2X", "_notfound", "x"}) {
            // The product is taken in 64 bits so it cannot wrap; a 100-byte input allows 264 bytes
            // of rows.
            if (CVxSimpleFrameBuffer* image = archive.GetImageOrNotFound(name))
                vxfuzz::Check(u64(image->GetLineStride()) * image->GetHeight() <= u64(size) * 2 + 64);
            u8 buffer[64];
            const u64 n = archive.GetDataSize(name);
            vxfuzz::Check(n <= size);
            (void)archive.ReadData(name, buffer, u32(n < 64 ? n : 64));
        }
        if (CVxFont* font = archive.GetFont("a")) (void)font->ptTextExtent("Ag", 12.0f);
    }
    std::remove(path.c_str());
    return 0;
}

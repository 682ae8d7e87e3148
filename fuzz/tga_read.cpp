// Targa files: any bytes in a file give false or a frame of the header's
// size, and never an allocation the file cannot fill; every refusal leaves
// its reason.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/foundation/VxError.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/files/VxImageFileIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    static const std::string path = "/tmp/vx_fuzz_tga_" + std::to_string(getpid()) + ".tga";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    Tintora::CVxComplexFrameBuffer frame;
    const bool read = VxReadTGAFile(frame, CVxString(path.c_str()));
    if (read) {
        const u64 need = 18 + u64(frame.GetWidth()) * frame.GetHeight() * frame.GetBytesPerPixel();
        if (need > size) std::abort();
    }
    // A refusal says why; a success leaves no reason.
    if (read == (CVxError::GetLastReadError() != nullptr)) std::abort();
    std::remove(path.c_str());
    return 0;
}

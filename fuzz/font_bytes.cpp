// Font bytes: raw input, or a real font with a window of it overwritten by
// the input, makes a font or refuses; a font measures and draws into a
// canvas between guard pages without touching them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/markup/text/VxFont.h"
#include "platform/glyphix/Vem.h"

namespace {

const std::vector<uint8_t>& RealFont() {
    // Read once and kept for all later inputs. A font file that cannot be opened leaves this
    // empty, and the caller then skips the input.
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(VX_FUZZ_DEJAVU_DIR "/DejaVuSans.ttf", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// A 32 x 32 canvas of 4 bytes per pixel (one page) with inaccessible pages
// on both sides.
struct SGuardedCanvas {
    static constexpr u32 kW = 32, kH = 32;
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    uint8_t* base;
    CVxSimpleFrameBuffer canvas;
    SGuardedCanvas() {
        base = static_cast<uint8_t*>(mmap(nullptr, page * 3, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base, page, PROT_NONE);
        mprotect(base + 2 * page, page, PROT_NONE);
        canvas.Allocate(kW, kH, 4, true, 0, nullptr);
        // The canvas takes 4096 bytes and ends right at the upper guard page, so the first byte
        // past it faults. With 4096-byte pages it also starts right after the lower one.
        uint8_t* start = base + 2 * page - size_t(kW) * kH * 4;
        u8** rows = const_cast<u8**>(canvas.GetWritableRowTable());
        // Rows are stored bottom-up: row 31 is at the start and row 0 is 3968 bytes further on.
        for (u32 y = 0; y < kH; ++y) rows[y] = start + (kH - 1 - y) * kW * 4;
    }
    ~SGuardedCanvas() {
        // The canvas member is destroyed after this body, when the pages are gone, so it is
        // allocated afresh first instead of keeping rows that point into them.
        canvas.Allocate(kW, kH, 4, true, 0, nullptr);
        munmap(base, page * 3);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 20)) return 0;
    vxfuzz::SReader r{data, size};
    const u8 mode = r.Take<u8>();
    std::vector<uint8_t> bytes;
    if (mode & 1) {
        bytes = RealFont();
        if (bytes.empty()) return 0;
        const u32 at = r.Take<u32>() % u32(bytes.size());
        // The window is cut at the font's end: at offset 990 of 1000 bytes, 10 bytes are replaced
        // however many are left.
        const size_t n = std::min(r.n, bytes.size() - at);
        std::memcpy(bytes.data() + at, r.p, n);
    } else {
        bytes.assign(r.p, r.p + r.n);
    }
    // A heap block of exactly the font's length lets ASan report a read one byte past its end.
    u8* owned = static_cast<u8*>(std::malloc(bytes.size()));
    if (!owned) return 0;
    std::memcpy(owned, bytes.data(), bytes.size());
    CVxFont* font = nullptr;
    try {
        font = CVxGlyphix::poFromBuffer(owned, u32(bytes.size()));
    } catch (const VEM::TMBException&) {
        return 0;
    }
    if (!font) return 0;
    // Sizes run from 4 to 67: mode 10 gives 6.
    const f32 size2 = 4.0f + f32(mode >> 2);
    (void)font->ptTextExtent("Hello, \xC3\x89t\xC3\xA9 fi", size2);
    SGuardedCanvas g;
    // The rectangle is far larger than the canvas and the text starts left of it, so drawing must
    // also clip to the canvas itself.
    for (u32 v : {2u, 3u, 4u, 5u})
        font->DrawTextToCanvas(g.canvas, "Ag\xC3\x89y", SVxPoint{-2, 12}, CVxRect(-50, -50, 100, 100), size2, 0xFFFFFFFFu, mode % 3, v,
                               nullptr);
    delete font;
    return 0;
}

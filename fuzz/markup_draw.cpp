// Mark-up drawn: any text parses and draws into a 64 x 64 canvas between
// guard pages, once as it is and once doubled, without touching them; and
// any program names a first input that is one of its steps.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "imaging/framebuffer/VxSimpleFrameBuffer.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "imaging/markup/VxTextRenderer.h"
#include "imaging/markup/text/VxResourceFile.h"

namespace {

struct SGuardedCanvas {
    static constexpr u32 kW = 64, kH = 64;
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t body;
    uint8_t* base;
    CVxSimpleFrameBuffer canvas;
    explicit SGuardedCanvas(bool doubled) : canvas(doubled) {
        body = (size_t(kW) * kH * 4 + page - 1) / page * page;
        base = static_cast<uint8_t*>(mmap(nullptr, body + 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base, page, PROT_NONE);
        mprotect(base + page + body, page, PROT_NONE);
        canvas.Allocate(kW, kH, 4, true, 0, nullptr);
        // The image ends against the upper guard page.
        uint8_t* start = base + page + body - size_t(kW) * kH * 4;
        u8** rows = const_cast<u8**>(canvas.GetWritableRowTable());
        for (u32 y = 0; y < kH; ++y) rows[y] = start + size_t(kH - 1 - y) * kW * 4;
    }
    ~SGuardedCanvas() {
        canvas.Allocate(kW, kH, 4, true, 0, nullptr);
        munmap(base, body + 2 * page);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    static const bool opened = CVxResourceFile::Open(VX_FUZZ_RESOURCE_FILE);
    (void)opened;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        // Programs: the answer is empty or a piece of the program without
        // "|", and a "*" answer is a "*rgb" step.
        const CVxString program(text.data(), u32(text.size()));
        const CVxString first = FirstProgramInput(program);
        const std::string answer(first.GetText(), first.GetLength());
        vxfuzz::Check(answer.find('|') == std::string::npos && text.find(answer) != std::string::npos);
        if (!answer.empty() && answer[0] == '*') vxfuzz::Check(first.StartsWith("*rgb", false));
        return 0;
    }
    if (size > 32768) return 0;
    CVxTextRenderer r;
    (void)r.Parse(CVxString(text.data(), u32(text.size())));
    for (bool doubled : {false, true}) {
        SGuardedCanvas g(doubled);
        r.Draw(g.canvas, CVxRect(0, 0, 64, 64), nullptr, nullptr, 1, (data[0] >> 1) & 1);
        r.Draw(g.canvas, CVxRect(-7, 3, 40, 90), nullptr, nullptr, 0, 0);
    }
    return 0;
}

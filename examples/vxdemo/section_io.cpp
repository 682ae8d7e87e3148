// Caller memory in and out of a fast frame buffer: a 4096x2160 frame of
// packed 10-bit samples (four in five bytes, most significant bit first)
// read into a 10-bit plane, and a 10-bit RGB frame written as 32-bit words
// and read back, each timed and checked.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Demo.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

int IoSection() {
    const u32 w = 4096, h = 2160;

    // Packed 10-bit: sample i of a row is (i * 7) & 1023.
    const u64 row = CVxFastFrameBuffer::SourceRowBytes(14, w, 2, 2);
    std::vector<u8> packed(row * h);
    for (u32 y = 0; y < h; ++y)
        for (u32 g = 0; g < w / 4; ++g) {
            u64 v = 0;
            for (u32 k = 0; k < 4; ++k) v = v << 10 | (((4 * g + k) * 7 + y) & 1023);
            for (int b = 0; b < 5; ++b) packed[y * row + 5 * g + b] = u8(v >> (32 - 8 * b));
        }
    CVxFastFrameBuffer plane(w, h, true, kVxSampleU10, 15, 33, false, false);
    if (!plane.AllocatePlanes()) return 1;
    CVxFastFrameBuffer::CSourceMemory src;
    src.uFormat = 14;
    src.pPointer = packed.data();
    src.uStride = u32(row);
    // The first call also faults the new planes in; the second is the rate.
    auto t0 = Clock::now();
    if (!plane.ReadFromMemory(src)) return 1;
    const double firstMs = Milliseconds(t0);
    t0 = Clock::now();
    if (!plane.ReadFromMemory(src)) return 1;
    const double readMs = Milliseconds(t0);
    u32 wrong = 0;
    for (u32 y = 0; y < h; ++y) {
        const u16* s = reinterpret_cast<const u16*>(plane.PlaneData(0) + u64(y) * plane.m_uStride);
        for (u32 x = 0; x < w; ++x) wrong += s[x] != ((x * 7 + y) & 1023);
    }
    std::printf("packed 10-bit import: %.1f MB in %.2f ms (%.2f GB/s; first call %.2f ms), %u wrong samples\n", packed.size() / 1e6, readMs,
                packed.size() / readMs / 1e6, firstMs, wrong);

    // 10-bit RGB out as words (bits 31..22 red, 21..12 green, 11..2 blue) and back.
    CVxFastFrameBuffer rgb(w, h, false, kVxSampleU10, 1, 1, false, false);
    if (!rgb.AllocatePlanes()) return 1;
    for (u32 y = 0; y < h; ++y) {
        u16* p = reinterpret_cast<u16*>(rgb.PlaneData(0) + u64(y) * rgb.m_uStride);
        for (u32 x = 0; x < w; ++x) {
            const u16 px[4] = {u16(x & 1023), u16(y & 1023), u16((x + y) & 1023), 1023};
            std::memcpy(p + 4 * x, px, 8);
        }
    }
    std::vector<u32> words(u64(w) * h);
    CVxFastFrameBuffer::CTargetMemory dst;
    dst.uFormat = 3;
    dst.pPointer = words.data();
    dst.uStride = w * 4;
    if (!rgb.WriteToMemory(dst)) return 1;
    t0 = Clock::now();
    if (!rgb.WriteToMemory(dst)) return 1;
    const double writeMs = Milliseconds(t0);
    CVxFastFrameBuffer back(w, h, false, kVxSampleU10, 1, 1, false, false);
    if (!back.AllocatePlanes()) return 1;
    CVxFastFrameBuffer::CSourceMemory in;
    in.uFormat = 31;
    in.pPointer = words.data();
    in.uStride = w * 4;
    if (!back.ReadFromMemory(in)) return 1;
    t0 = Clock::now();
    if (!back.ReadFromMemory(in)) return 1;
    const double backMs = Milliseconds(t0);
    bool same = true;
    for (u32 y = 0; y < h && same; ++y)
        same = std::memcmp(rgb.PlaneData(0) + u64(y) * rgb.m_uStride, back.PlaneData(0) + u64(y) * back.m_uStride, rgb.m_uRowBytes) == 0;
    std::printf("10-bit word export: %.1f MB in %.2f ms (%.2f GB/s); read back in %.2f ms: %s\n", words.size() * 4 / 1e6, writeMs,
                words.size() * 4 / writeMs / 1e6, backMs, same ? "identical" : "DIFFERENT");
    return wrong == 0 && same ? 0 : 1;
}

}  // namespace

VX_DEMO_SECTION("io", 45, IoSection);

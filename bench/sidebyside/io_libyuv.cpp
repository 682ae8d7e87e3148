// Memory import and export beside libyuv's nearest conversions, one thread,
// 4096x2160:
// - 10-bit word import (format 31: R, G, B in one little-endian word at
//   bits 22, 12 and 2) against AR30ToARGB (A2 R10 G10 B10 words to 8-bit
//   B, G, R, A), each given the same pixels in its own word layout; libyuv's
//   8-bit samples must equal our 10-bit samples without their two low bits;
// - 10-bit word export (format 3) against ARGBToAR30 from the same pixels
//   (ours 10-bit, libyuv's 8-bit, whose 10-bit widening v << 2 | v >> 6 we
//   store in our buffer); both words must decode to the same samples;
// - packed 10-bit (format 13, four samples in five bytes) and packed 12-bit
//   (format 10, two samples in three bytes) imports against libyuv's plane
//   widening Convert8To16Plane over a plane of the same pixel count: there
//   is no packed unpacker in libyuv, so this is the nearest form, not the
//   same result, and libyuv is checked exactly against its own formula.
// The copy limit is a memcpy of the caller memory's bytes.
#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

#include <cstring>
#include <memory>
#include <vector>

#include "RoadFrame.h"
#include "SideBySide.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/kernels/Pack.h"

namespace {

using namespace vxside;
using FFB = CVxFastFrameBuffer;
constexpr u32 kW = 4096, kH = 2160;

u32 Ten(size_t i, u32 c) { return u32((i * (7 + 2 * c) + (i >> 12) * 5 + c * 100) & 1023); }

void BM_ImportTenBitWordsLibyuv(benchmark::State& state) {
    const size_t n = size_t(kW) * kH;
    std::vector<u32> ours(n), ar30(n);
    for (size_t i = 0; i < n; ++i) {
        const u32 r = Ten(i, 0), g = Ten(i, 1), b = Ten(i, 2);
        ours[i] = r << 22 | g << 12 | b << 2;
        ar30[i] = 3u << 30 | r << 20 | g << 10 | b;
    }
    std::vector<u8> argb(n * 4), scratch(n * 4);
    FFB fb(kW, kH, false, kVxSampleU10, 1, 1, false, false);
    fb.AllocatePlanes();
    FFB::CSourceMemory m;
    m.uFormat = 31;
    m.pPointer = ours.data();
    m.uStride = kW * 4;
    const auto mine = [&] { fb.ReadFromMemory(m); };
    const auto theirs = [&] {
        libyuv::AR30ToARGB(reinterpret_cast<const u8*>(ar30.data()), int(kW) * 4, argb.data(), int(kW) * 4, int(kW), int(kH));
    };
    SRow row{"import 10-bit words (format 31)", "4096x2160 RGB 10-bit words -> RGBA u16", 1, "libyuv AR30ToARGB (to 8-bit)",
             "same pixels: libyuv's 8-bit = our 10-bit >> 2"};
    RunJob(
        state, row,
        [&] {
            if (!fb.ReadFromMemory(m)) {
                state.SkipWithError("ReadFromMemory refused");
                return false;
            }
            theirs();
            std::vector<u8> model(n * 4);
            for (u32 y = 0; y < kH; ++y) {
                const u16* px = reinterpret_cast<const u16*>(fb.PlaneData(0) + size_t(y) * fb.m_uStride);
                for (u32 x = 0; x < kW; ++x) {
                    const size_t i = size_t(y) * kW + x;
                    model[4 * i + 0] = u8(px[4 * x + 2] >> 2);
                    model[4 * i + 1] = u8(px[4 * x + 1] >> 2);
                    model[4 * i + 2] = u8(px[4 * x + 0] >> 2);
                    model[4 * i + 3] = argb[4 * i + 3];
                }
            }
            return Agreed(state, Compare(model.data(), argb.data(), model.size(), 0.0), 0.0, "B, G, R samples");
        },
        mine, theirs, [&] { std::memcpy(scratch.data(), ours.data(), n * 4); });
}

// Our words hold R, G, B from bit 22 down in steps of 10 (2 spare low bits);
// AR30 holds them from bit 20 down with 2 spare high bits.
bool SameTenBitSamples(benchmark::State& state, const u32* ours, const u32* ar30, size_t n) {
    std::vector<u16> a(n * 3), b(n * 3);
    for (size_t i = 0; i < n; ++i) {
        a[3 * i] = u16(ours[i] >> 22 & 1023), a[3 * i + 1] = u16(ours[i] >> 12 & 1023), a[3 * i + 2] = u16(ours[i] >> 2 & 1023);
        b[3 * i] = u16(ar30[i] >> 20 & 1023), b[3 * i + 1] = u16(ar30[i] >> 10 & 1023), b[3 * i + 2] = u16(ar30[i] & 1023);
    }
    return Agreed(state, Compare(a.data(), b.data(), a.size(), 0.0), 0.0, "R, G, B samples");
}

void BM_ExportTenBitWordsLibyuv(benchmark::State& state) {
    const size_t n = size_t(kW) * kH;
    std::vector<u8> argb(n * 4), scratch(n * 4);
    std::vector<u32> ours(n), ar30(n);
    FFB fb(kW, kH, false, kVxSampleU10, 1, 1, false, false);
    fb.AllocatePlanes();
    for (u32 y = 0; y < kH; ++y) {
        u16* px = reinterpret_cast<u16*>(fb.PlaneData(0) + size_t(y) * fb.m_uStride);
        for (u32 x = 0; x < kW; ++x) {
            const size_t i = size_t(y) * kW + x;
            for (u32 c = 0; c < 3; ++c) {
                const u32 v8 = Ten(i, c) >> 2;
                argb[4 * i + 2 - c] = u8(v8);
                px[4 * x + c] = u16(v8 << 2 | v8 >> 6);
            }
            argb[4 * i + 3] = 255;
            px[4 * x + 3] = 1023;
        }
    }
    FFB::CTargetMemory t;
    t.uFormat = 3;
    t.pPointer = ours.data();
    t.uStride = kW * 4;
    const auto mine = [&] { fb.WriteToMemory(t); };
    const auto theirs = [&] {
        libyuv::ARGBToAR30(argb.data(), int(kW) * 4, reinterpret_cast<u8*>(ar30.data()), int(kW) * 4, int(kW), int(kH));
    };
    SRow row{"export 10-bit words (format 3)", "4096x2160 RGBA 10-bit -> RGB 10-bit words", 1, "libyuv ARGBToAR30 (from 8-bit)",
             "same pixels: both words decode to equal samples"};
    RunJob(
        state, row,
        [&] {
            if (!fb.WriteToMemory(t)) {
                state.SkipWithError("WriteToMemory refused");
                return false;
            }
            theirs();
            return SameTenBitSamples(state, ours.data(), ar30.data(), n);
        },
        mine, theirs, [&] { std::memcpy(scratch.data(), ours.data(), n * 4); });
}

// The kernel part of the export: the 10-bit word packing this processor
// selects, row by row from 16-bit RGBA rows into an existing frame, beside
// ARGBToAR30 from the same pixels at 8 bits. The source rows come from the
// library's allocator, as the buffer's rows do (64-byte starts, huge pages
// where the system has them).
void BM_PackTenBitWordsKernelLibyuv(benchmark::State& state) {
    const size_t n = size_t(kW) * kH;
    std::vector<u8> argb(n * 4), scratch(n * 4);
    const std::unique_ptr<u16, void (*)(void*)> rgbaBlock(static_cast<u16*>(Tintora::AlignedAlloc(n * 8)), Tintora::AlignedFree);
    if (!rgbaBlock) {
        state.SkipWithError("allocation failed");
        return;
    }
    u16* const rgba = rgbaBlock.get();
    std::vector<u32> ours(n), ar30(n);
    for (size_t i = 0; i < n; ++i) {
        for (u32 c = 0; c < 3; ++c) {
            const u32 v8 = Ten(i, c) >> 2;
            argb[4 * i + 2 - c] = u8(v8);
            rgba[4 * i + c] = u16(v8 << 2 | v8 >> 6);
        }
        argb[4 * i + 3] = 255;
        rgba[4 * i + 3] = 1023;
    }
    const PFVxOpKernel kernel = SelectPackRGB10(CVxCPUInfo::Get());
    const auto mine = [&] {
        for (u32 y = 0; y < kH; ++y) kernel(ours.data() + size_t(y) * kW, rgba + size_t(y) * kW * 4, kW / 2, nullptr);
    };
    const auto theirs = [&] {
        libyuv::ARGBToAR30(argb.data(), int(kW) * 4, reinterpret_cast<u8*>(ar30.data()), int(kW) * 4, int(kW), int(kH));
    };
    SRow row{kernel == VxPackRGB10_AVX2 ? "VxPackRGB10_AVX2 rows" : "VxPackRGB10_SSE2 rows", "4096x2160 RGBA 10-bit -> RGB 10-bit words", 1,
             "libyuv ARGBToAR30 (from 8-bit)", "same pixels: both words decode to equal samples"};
    RunJob(
        state, row,
        [&] {
            mine();
            theirs();
            return SameTenBitSamples(state, ours.data(), ar30.data(), n);
        },
        mine, theirs, [&] { std::memcpy(scratch.data(), ours.data(), n * 4); });
}

// args: memory format (13: packed 10-bit, 10: packed 12-bit)
void BM_ImportPackedLibyuv(benchmark::State& state) {
    const u32 format = u32(state.range(0));
    const u32 type = format == 10 ? kVxSampleU12 : kVxSampleU10;
    FFB fb(kW, kH, true, type, 15, 33, false, false);
    fb.AllocatePlanes();
    const u64 rowBytes = FFB::SourceRowBytes(format, kW, 2, fb.m_uBytesPerPixel);
    std::vector<u8> mem(rowBytes * kH), scratch(mem.size()), plane(size_t(kW) * kH);
    for (size_t i = 0; i < mem.size(); ++i) mem[i] = u8(i * 29 + (i >> 11));
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = u8(i * 13 + (i >> 12));
    std::vector<u16> wide(plane.size());
    FFB::CSourceMemory m;
    m.uFormat = format;
    m.pPointer = mem.data();
    m.uStride = u32(rowBytes);
    const auto mine = [&] { fb.ReadFromMemory(m); };
    const auto theirs = [&] { libyuv::Convert8To16Plane(plane.data(), int(kW), wide.data(), int(kW), 1024, int(kW), int(kH)); };
    SRow row{format == 10 ? "import packed 12-bit (format 10)" : "import packed 10-bit (format 13)",
             format == 10 ? "4096x2160 one channel, 1.5 bytes a sample -> u16" : "4096x2160 one channel, 1.25 bytes a sample -> u16", 1,
             "libyuv Convert8To16Plane (nearest form, not the same result)", "libyuv exact against its own formula"};
    RunJob(
        state, row,
        [&] {
            if (!fb.ReadFromMemory(m)) {
                state.SkipWithError("ReadFromMemory refused");
                return false;
            }
            theirs();
            std::vector<u16> model(plane.size());
            for (size_t i = 0; i < plane.size(); ++i) model[i] = u16((u32(plane[i]) * 1024 * 0x0101u) >> 16);
            return Agreed(state, Compare(model.data(), wide.data(), model.size(), 0.0), 0.0, "libyuv against (v * 1024 * 257) >> 16");
        },
        mine, theirs, [&] { std::memcpy(scratch.data(), mem.data(), mem.size()); });
}

BENCHMARK(BM_ImportTenBitWordsLibyuv)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportTenBitWordsLibyuv)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackTenBitWordsKernelLibyuv)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportPackedLibyuv)->ArgName("format")->Arg(13)->Arg(10)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

#pragma once
// The conversion road's test frame, shared by its side-by-side jobs: a
// 4096x2160 developed frame of 16-bit RGBA (ramps in every channel, opaque
// alpha), the decoder matrix, a 65,536-entry table of x^(1/2.4), black and
// white code values, and the same normalisation written out for the other
// libraries: out = table(k M x + o) with x the sample over 65535.
#include <cmath>
#include <cstring>
#include <vector>

#include "BenchFrames.h"
#include "BenchSupport.h"
#include "SideBySide.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "importer/VxImporterConversion.h"

namespace vxside {

inline constexpr u32 kRoadWidth = 4096, kRoadHeight = 2160;

struct SAlignedBytes {
    explicit SAlignedBytes(size_t n) : p(static_cast<u8*>(Tintora::AlignedAlloc(n))), size(n) { std::memset(p, 0, n); }
    ~SAlignedBytes() { Tintora::AlignedFree(p); }
    SAlignedBytes(const SAlignedBytes&) = delete;
    SAlignedBytes& operator=(const SAlignedBytes&) = delete;
    u8* p;
    size_t size;
};

struct SRoadFrame {
    SRoadFrame()
        : source(size_t(kRoadWidth) * kRoadHeight * 8),
          ours(size_t(kRoadWidth) * kRoadHeight * 4),
          theirs(size_t(kRoadWidth) * kRoadHeight * 4),
          copyFrom(6 * size_t(kRoadWidth) * kRoadHeight),
          copyTo(6 * size_t(kRoadWidth) * kRoadHeight) {
        vxbench::FillDevelopedFrame(reinterpret_cast<u16*>(source.p), kRoadWidth, kRoadHeight);
        table.resize(65536);
        for (u32 i = 0; i < 65536; ++i) table[i] = f32(std::pow(i / 65535.0, 1.0 / 2.4));
        SDevelopedFrameConversion c = Conversion(1);
        DevelopedFrameGainOffset(c, k, o);
    }
    SDevelopedFrameConversion Conversion(u32 bands, bool onePass = true) {
        SDevelopedFrameConversion c;
        c.pSource = source.p;
        c.uSourceStride = kRoadWidth * 8;
        c.uWidth = kRoadWidth;
        c.uHeight = kRoadHeight;
        c.pMatrix = matrix;
        c.pLookupTable = table.data();
        c.fBlack = 4096.0f;
        c.fWhite = 64000.0f;
        c.pOutput = ours.p;
        c.uOutputStride = kRoadWidth * 4;
        c.format = moxmediatypes::kPixelFormat_BGRA_4444_8u;
        c.uBands = bands;
        c.bOnePass = onePass;
        return c;
    }
    // The matrix applied to samples over 65535, row by row, and its offset.
    f32 Matrix(u32 row, u32 col) const { return k * matrix[3 * row + col]; }

    // A plain copy that reads and writes as many bytes as the road (8 in,
    // 4 out per pixel), in the same bands.
    void Copy(u32 bands) {
        const size_t rowBytes = 6 * size_t(kRoadWidth);
        vxbench::InBands(bands, kRoadHeight,
                         [&](u32 b, u32 e) { std::memcpy(copyTo.p + b * rowBytes, copyFrom.p + b * rowBytes, (e - b) * rowBytes); });
    }

    SAlignedBytes source, ours, theirs, copyFrom, copyTo;
    std::vector<f32> table;
    f32 matrix[9] = {1.2f, -0.15f, -0.05f, -0.1f, 1.15f, -0.05f, 0.0f, -0.2f, 1.2f};
    f32 k = 0.0f, o = 0.0f;
};

inline SRoadFrame& RoadFrame() {
    static SRoadFrame r;
    return r;
}

// Runs a road job: the conversion and `theirs` once, `agree` compares
// their outputs; then the conversion, theirs and the copy limit are timed.
inline void RunRoadJob(benchmark::State& state, SRoadFrame& r, const SRow& row, const SDevelopedFrameConversion& c,
                       const std::function<void()>& theirs, const std::function<bool()>& agree) {
    RunJob(
        state, row,
        [&] {
            if (!ConvertDevelopedFrame(c)) {
                state.SkipWithError("conversion refused");
                return false;
            }
            theirs();
            return agree();
        },
        [&] { ConvertDevelopedFrame(c); }, theirs, [&] { r.Copy(c.uBands); });
}

// The road's result beside another within 2 codes of 8 bits.
inline bool RoadAgreed(benchmark::State& state, SRoadFrame& r) {
    return Agreed(state, Compare(r.ours.p, r.theirs.p, r.ours.size, 2.0), 2.0, "BGRA u8");
}

inline const char* kRoadFrameText = "4096x2160 RGBA u16 -> BGRA u8, 3x3 matrix, 65536-entry table";

// Every road job runs on one thread and on all, as one pass and in separate
// steps, each once (the job times its own alternating rounds).
inline void RoadJobArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"threads", "onepass"})
        ->Args({1, 1})
        ->Args({0, 1})
        ->Args({1, 0})
        ->Args({0, 0})
        ->Iterations(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace vxside

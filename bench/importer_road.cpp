// The importer road on a 4096x2160 frame: 16-bit RGBA in, decoder matrix and
// a 65,536-entry float lookup table, into 8-bit and 16-bit (15-bit) BGRA, at
// 1, 2, 4, 8 and all bands; GB/s of frame bytes (read + written), each
// timed alternately with a plain memcpy that reads and writes as many bytes
// in total, split into the same bands by the same band runner ("ratio" =
// copy time / road time; "x_copy" its inverse).
// BM_ImporterRoad runs the conversion as the importer does (the one-pass
// row kernel where this processor has a build of it); the second set forces
// the seven separate steps, and the third runs those steps with the lookup
// on the scalar table kernel instead of the gather build, to show which is
// faster here. Goals: at most 2.5x the copy on one thread (x_copy); at
// least 6x scaling on 8 bands (the one-band median over the 8-band one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/foundation/memory/VxAlignedAlloc.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/DevelopedRow.h"
#include "importer/VxImporterConversion.h"

#include "BenchFrames.h"
#include "BenchSupport.h"

namespace {

using FFB = CVxFastFrameBuffer;
using Clock = std::chrono::steady_clock;
constexpr u32 kW = 4096, kH = 2160;

struct SAligned {
    explicit SAligned(size_t n) : p(static_cast<u8*>(Tintora::AlignedAlloc(n))), size(n) {}
    ~SAligned() { Tintora::AlignedFree(p); }
    u8* p;
    size_t size;
};

struct SRoad {
    SRoad() : source(size_t(kW) * kH * 8), out8(size_t(kW) * kH * 4), out16(size_t(kW) * kH * 8), copyA(source.size), copyB(source.size) {
        vxbench::FillDevelopedFrame(reinterpret_cast<u16*>(source.p), kW, kH);
        lut.resize(65536);
        for (u32 i = 0; i < 65536; ++i) lut[i] = f32(std::pow(i / 65535.0, 1.0 / 2.4));
        std::memset(out8.p, 0, out8.size);
        std::memset(out16.p, 0, out16.size);
        std::memset(copyA.p, 1, copyA.size);
        std::memset(copyB.p, 0, copyB.size);
    }
    SDevelopedFrameConversion Conversion(bool sixteen, u32 bands) const {
        SDevelopedFrameConversion c;
        c.pSource = source.p;
        c.uSourceStride = kW * 8;
        c.uWidth = kW;
        c.uHeight = kH;
        c.pMatrix = matrix;
        c.pLookupTable = lut.data();
        c.fLow = 0.0f;
        c.fHigh = 1.0f;
        c.fBlack = 4096.0f;
        c.fWhite = 64000.0f;
        c.pOutput = sixteen ? out16.p : out8.p;
        c.uOutputStride = kW * (sixteen ? 8 : 4);
        c.format = sixteen ? moxmediatypes::kPixelFormat_BGRA_4444_15u : moxmediatypes::kPixelFormat_BGRA_4444_8u;
        c.uBands = bands;
        return c;
    }
    SAligned source, out8, out16, copyA, copyB;
    std::vector<f32> lut;
    f32 matrix[9] = {1.2f, -0.15f, -0.05f, -0.1f, 1.15f, -0.05f, 0.0f, -0.2f, 1.2f};
};

SRoad& Road() {
    static SRoad r;
    return r;
}

// memcpy of bytes/2 per frame: it reads and writes `bytes` in total.
void BandedCopy(u32 bands, double bytes) {
    SRoad& r = Road();
    const u64 rowBytes = u64(bytes / 2 / kH);
    vxbench::InBands(bands, kH, [&](u32 b, u32 e) { std::memcpy(r.copyB.p + b * rowBytes, r.copyA.p + b * rowBytes, (e - b) * rowBytes); });
}

template <class F>
void RunAgainstCopy(benchmark::State& state, u32 bands, double bytes, F&& road) {
    vxbench::TimeAlternately(
        state, [&] { BandedCopy(bands, bytes); }, road);
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
    state.counters["bands"] = bands;
    const double ratio = state.counters["ratio"];
    state.counters["x_copy"] = ratio > 0 ? 1.0 / ratio : 0.0;
}

// args: bands (0 = all), 0 = 8-bit / 1 = 16-bit output, variant (0: as the
// importer runs it, 2: the separate steps forced).
void BM_ImporterRoad(benchmark::State& state) {
    SRoad& r = Road();
    const u32 bands = state.range(0) ? u32(state.range(0)) : vxbench::AllBands();
    const bool sixteen = state.range(1) != 0;
    SDevelopedFrameConversion c = r.Conversion(sixteen, bands);
    c.bOnePass = state.range(2) == 0;
    if (state.range(2) == 0)
        state.SetLabel(SelectDevelopedRow(CVxCPUInfo::Get()) ? "one pass" : "separate steps (no one-pass build)");
    else
        state.SetLabel("separate steps");
    RunAgainstCopy(state, bands, double(kW) * kH * (8 + (sixteen ? 8 : 4)), [&] {
        if (!ConvertDevelopedFrame(c)) state.SkipWithError("conversion refused");
    });
}

// The same road recorded by hand with the lookup step on the scalar
// three-channel table kernel (variant 1).
void BM_ImporterRoadScalarLookup(benchmark::State& state) {
    SRoad& r = Road();
    const u32 bands = state.range(0) ? u32(state.range(0)) : vxbench::AllBands();
    const bool sixteen = state.range(1) != 0;
    const u32 outType = sixteen ? kVxSampleU15 : kVxSampleU8;
    Tintora::CVxSharedBuffer srcMem(r.source.p, r.source.size, r.source.size);
    Tintora::CVxSharedBuffer outMem(sixteen ? r.out16.p : r.out8.p, sixteen ? r.out16.size : r.out8.size, 0);
    FFB src(kW, kH, false, kVxSampleU16, 1, 1, false, false), out(kW, kH, false, outType, 1, 1, false, false);
    if (!src.AttachPlanes(&srcMem, nullptr, nullptr, nullptr) || !out.AttachPlanes(&outMem, nullptr, nullptr, nullptr)) {
        state.SkipWithError("attach failed");
        return;
    }
    const SDevelopedFrameConversion c = r.Conversion(sixteen, bands);
    f32 k, o;
    DevelopedFrameGainOffset(c, k, o);
    CVxMatrix3x4 m;
    for (u32 i = 0; i < 3; ++i) {
        for (u32 j = 0; j < 3; ++j) m.m[i][j] = k * r.matrix[3 * i + j];
        m.m[i][3] = o;
    }
    std::unique_ptr<FFB> road(src.Clone(2));
    road->SetRecordMode(true, nullptr);
    road->ConvertSampleType(kVxSampleF32);
    road->ApplyMatrix(m, true);
    road->ApplyLookupTable(r.lut.data(), true);
    road->ConvertSampleType(outType);
    road->FillChannels(8, 0, 0, 0, 1.0f);
    road->SetChannelOrder(6);
    for (auto* n = road->m_pRecorded->GetHead(); n; n = n->pNext)
        if (n->pData->m_uInputUnits == 4 && n->pData->m_uOutputUnits == 8 && n->pData->m_Flags[FFB::COpRecipe::kUnalignedSource] == 0 &&
            (n->pData->m_pKernel == VxLookupU16ToU32_AVX2 || n->pData->m_pKernel == VxLookupU16ToU32_AVX512))
            n->pData->m_pKernel = VxLookupU16ToU32x3;
    RunAgainstCopy(state, bands, double(kW) * kH * (8 + (sixteen ? 8 : 4)), [&] {
        if (!src.RunRecipe(&out, road->m_pRecorded, bands, nullptr)) state.SkipWithError("run failed");
    });
    src.ReleasePlanes();
    out.ReleasePlanes();
}

void Args(benchmark::internal::Benchmark* b, int variant) {
    for (int sixteen : {0, 1})
        for (int bands : {1, 2, 4, 8, 0}) b->Args({bands, sixteen, variant});
    vxbench::Alternated(b->ArgNames({"bands", "16bit", "v"}));
}

BENCHMARK(BM_ImporterRoad)->Apply([](benchmark::internal::Benchmark* b) { Args(b, 0); });
BENCHMARK(BM_ImporterRoad)->Name("BM_ImporterRoadSeparateSteps")->Apply([](benchmark::internal::Benchmark* b) { Args(b, 2); });
BENCHMARK(BM_ImporterRoadScalarLookup)->Apply([](benchmark::internal::Benchmark* b) { Args(b, 1); });

}  // namespace

VX_BENCH_MAIN();

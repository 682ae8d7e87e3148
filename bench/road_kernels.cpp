// Kernel throughput on the conversion road: every build of the sample-type,
// matrix, lookup, gain/offset, fill and power families, in GB/s (bytes read
// plus bytes written), at one 4096-pixel row (the recipe's scratch-row
// size, cache-resident) and at a 2048x1024 frame (beyond the caches).
// Each run reports "vs_scalar", the scalar twin's time over the build's on
// the same data (above 1 = faster). Builds this processor cannot run are
// reported as errors. The lookups run on smooth (gradient) indexes, as on
// the road, and on scattered ones.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ColorMatrix.h"
#include "imaging/kernels/SampleConvert.h"
#include "imaging/kernels/SignedPower.h"

namespace {

enum class Data { kU8, kU16Smooth, kU16Scattered, kHalf, kFloat };
enum class Shape { kRow, kPlanar3, kPlanar2, kNoSource };

struct alignas(64) Params {
    u8 bytes[256] = {};
    void Floats(int slot, f32 v) {
        for (int i = 0; i < 4; ++i) std::memcpy(bytes + 16 * slot + 4 * i, &v, 4);
    }
    void U16(int slot, u16 v) {
        for (int i = 0; i < 8; ++i) std::memcpy(bytes + 16 * slot + 2 * i, &v, 2);
    }
    void U64(int slot, u64 v) { std::memcpy(bytes + 16 * slot, &v, 8); }
};

// Shared tables for the lookup kernels (contents do not matter for speed).
struct Tables {
    std::vector<u32> t32 = std::vector<u32>(65536);
    std::vector<u16> t16 = std::vector<u16>(65536);
    std::vector<u8> t8 = std::vector<u8>(65536);
    Tables() {
        for (u32 i = 0; i < 65536; ++i) {
            const f32 f = f32(i) / 65535.0f;
            std::memcpy(&t32[i], &f, 4);
            t16[i] = u16(i ^ 0x1234);
            t8[i] = u8(i >> 8);
        }
    }
};
const Tables& SharedTables() {
    static const Tables t;
    return t;
}

enum class Setup {
    kNone,
    kScaleU8,
    kScaleU16,
    kToU8,
    kToU16,
    kExpand,
    kShift,
    kMatrix,
    kPlanar,
    kLut,
    kLutX3,
    kTable32,
    kTable16,
    kTable8,
    kGain,
    kFill,
    kPow
};

void Prepare(Setup s, PFVxOpKernel fn, Params& p) {
    switch (s) {
        case Setup::kNone:
            break;
        case Setup::kScaleU8:
            p.Floats(0, f32(1.0 / 255.0));
            break;
        case Setup::kScaleU16:
            p.Floats(0, f32(1.0 / 65535.0));
            break;
        case Setup::kToU8:
            p.Floats(0, 255.0f);
            p.Floats(1, 1.0f);
            break;
        case Setup::kToU16:
            p.Floats(0, 32767.0f);
            p.Floats(1, 1.0f);
            break;
        case Setup::kExpand:
            p.U16(0, 255);
            p.U64(1, 8);
            p.U16(2, 1);
            break;
        case Setup::kShift:
            p.U64(0, 1);
            break;
        case Setup::kMatrix: {
            const f32 w[4][4] = {{0.8f, 0.1f, 0.1f, 0.01f}, {0.05f, 0.9f, 0.05f, 0}, {0, 0.2f, 0.8f, -0.01f}, {0, 0, 0, 0}};
            VxLayOutMatrixParams(VxMatrixLayoutOf(fn), w, 3, p.bytes);
            break;
        }
        case Setup::kPlanar: {
            const f32 e[12] = {0.8f, 0.1f, 0.1f, 0.01f, 0.05f, 0.9f, 0.05f, 0, 0, 0.2f, 0.8f, -0.01f};
            VxLayOutPlanarMatrixParams(VxPlanarMatrixIsWide(fn),
                                       fn == VxMatrixPlanar2_Ref || fn == VxMatrixPlanar2_SSE2 || fn == VxMatrixPlanar2_AVX ||
                                           fn == VxMatrixPlanar2_FMA || fn == VxMatrixPlanar2_AVX512,
                                       e, p.bytes);
            break;
        }
        case Setup::kLut:
            VxLayOutLookupParams(SharedTables().t32.data(), false, p.bytes);
            break;
        case Setup::kLutX3:
            VxLayOutLookupParams(SharedTables().t32.data(), true, p.bytes);
            break;
        case Setup::kTable32:
            p.U64(0, reinterpret_cast<uintptr_t>(SharedTables().t32.data()));
            break;
        case Setup::kTable16:
            p.U64(0, reinterpret_cast<uintptr_t>(SharedTables().t16.data()));
            break;
        case Setup::kTable8:
            p.U64(0, reinterpret_cast<uintptr_t>(SharedTables().t8.data()));
            break;
        case Setup::kGain: {
            const f32 g[4] = {1.5f, 1.2f, 0.9f, 1.0f}, o[4] = {-0.1f, 0.0f, 0.05f, 0.0f};
            std::memcpy(p.bytes, g, 16);
            std::memcpy(p.bytes + 16, o, 16);
            break;
        }
        case Setup::kFill: {
            const f32 pattern[4] = {0, 0, 0, 1.0f};
            const u32 mask[4] = {~0u, ~0u, ~0u, 0};
            std::memcpy(p.bytes, pattern, 16);
            std::memcpy(p.bytes + 16, mask, 16);
            break;
        }
        case Setup::kPow: {
            const f32 e[4] = {1 / 2.2f, 1 / 2.2f, 1 / 2.2f, 1.0f};
            std::memcpy(p.bytes, e, 16);
            break;
        }
    }
}

struct Family {
    const char* name;
    PFVxOpKernel twin;
    Data data;
    u32 inBytesPerSample, outBytesPerSample;
    Setup setup;
    Shape shape;
    struct BuildEntry {
        const char* name;
        PFVxOpKernel fn;
        std::vector<EVxCPUFeature> needs;
    };
    std::vector<BuildEntry> builds;
};

#define B(fn, ...)               \
    {                            \
#fn, fn, { __VA_ARGS__ } \
    }

const std::vector<Family>& Families() {
    static const std::vector<Family> f = {
        {"U8ToF32",
         VxConvertU8ToF32_Ref,
         Data::kU8,
         1,
         4,
         Setup::kScaleU8,
         Shape::kRow,
         {B(VxConvertU8ToF32_SSE2, eVxSSE2), B(VxConvertU8ToF32_SSE41, eVxSSE41), B(VxConvertU8ToF32_AVX, eVxAVX),
          B(VxConvertU8ToF32_AVX2, eVxAVX2), B(VxConvertU8ToF32_AVX512, eVxAVX512F)}},
        {"U16ToF32",
         VxConvertU16ToF32_Ref,
         Data::kU16Smooth,
         2,
         4,
         Setup::kScaleU16,
         Shape::kRow,
         {B(VxConvertU16ToF32_SSE2, eVxSSE2), B(VxConvertU16ToF32_AVX, eVxAVX), B(VxConvertU16ToF32_AVX2, eVxAVX2),
          B(VxConvertU16ToF32_AVX512, eVxAVX512F)}},
        {"F32ToU8",
         VxConvertF32ToU8_Ref,
         Data::kFloat,
         4,
         1,
         Setup::kToU8,
         Shape::kRow,
         {B(VxConvertF32ToU8_SSE2, eVxSSE2), B(VxConvertF32ToU8_AVX, eVxAVX), B(VxConvertF32ToU8_AVX2, eVxAVX2),
          B(VxConvertF32ToU8_AVX512, eVxAVX512BW)}},
        {"F32ToU16",
         VxConvertF32ToU16_Ref,
         Data::kFloat,
         4,
         2,
         Setup::kToU16,
         Shape::kRow,
         {B(VxConvertF32ToU16_SSE2, eVxSSE2), B(VxConvertF32ToU16_SSSE3, eVxSSSE3), B(VxConvertF32ToU16_SSE41, eVxSSE41),
          B(VxConvertF32ToU16_AVX, eVxAVX), B(VxConvertF32ToU16_AVX2, eVxAVX2), B(VxConvertF32ToU16_AVX512, eVxAVX512BW)}},
        {"U8ToU16",
         VxConvertU8ToU16_Ref,
         Data::kU8,
         1,
         2,
         Setup::kExpand,
         Shape::kRow,
         {B(VxConvertU8ToU16_SSE2, eVxSSE2), B(VxConvertU8ToU16_AVX2, eVxAVX2), B(VxConvertU8ToU16_AVX512, eVxAVX512BW)}},
        {"WidenU16",
         VxWidenU16_Ref,
         Data::kU16Smooth,
         2,
         2,
         Setup::kExpand,
         Shape::kRow,
         {B(VxWidenU16_SSE2, eVxSSE2), B(VxWidenU16_AVX2, eVxAVX2), B(VxWidenU16_AVX512, eVxAVX512BW)}},
        {"NarrowU16",
         VxNarrowU16_Ref,
         Data::kU16Smooth,
         2,
         2,
         Setup::kShift,
         Shape::kRow,
         {B(VxNarrowU16_SSE2, eVxSSE2), B(VxNarrowU16_AVX2, eVxAVX2), B(VxNarrowU16_AVX512, eVxAVX512BW)}},
        {"U16ToU8",
         VxConvertU16ToU8_Ref,
         Data::kU16Smooth,
         2,
         1,
         Setup::kShift,
         Shape::kRow,
         {B(VxConvertU16ToU8_SSE2, eVxSSE2), B(VxConvertU16ToU8_AVX2, eVxAVX2), B(VxConvertU16ToU8_AVX512, eVxAVX512BW)}},
        {"F32ToF16",
         VxConvertF32ToF16_Ref,
         Data::kFloat,
         4,
         2,
         Setup::kNone,
         Shape::kRow,
         {B(VxConvertF32ToF16_SSE2, eVxSSE2), B(VxConvertF32ToF16_SSE41, eVxSSE41), B(VxConvertF32ToF16_F16C, eVxF16C),
          B(VxConvertF32ToF16_AVX512, eVxAVX512F)}},
        {"F16ToF32",
         VxConvertF16ToF32_Ref,
         Data::kHalf,
         2,
         4,
         Setup::kTable32,
         Shape::kRow,
         {B(VxLookupU16ToU32), B(VxConvertF16ToF32_F16C, eVxF16C), B(VxConvertF16ToF32_AVX512, eVxAVX512F)}},
        {"F16ToU8",
         VxConvertF16ToU8_Ref,
         Data::kHalf,
         2,
         1,
         Setup::kTable8,
         Shape::kRow,
         {B(VxLookupU16ToU8), B(VxConvertF16ToU8_F16C, eVxF16C), B(VxConvertF16ToU8_AVX2, eVxAVX2, eVxF16C),
          B(VxConvertF16ToU8_AVX512, eVxAVX512BW)}},
        {"F16ToU16",
         VxConvertF16ToU16_Ref,
         Data::kHalf,
         2,
         2,
         Setup::kTable16,
         Shape::kRow,
         {B(VxLookupU16ToU16), B(VxConvertF16ToU16_F16C, eVxF16C), B(VxConvertF16ToU16_AVX2, eVxAVX2, eVxF16C),
          B(VxConvertF16ToU16_AVX512, eVxAVX512BW)}},
        {"U8ToF16",
         VxConvertU8ToF16_Ref,
         Data::kU8,
         1,
         2,
         Setup::kTable16,
         Shape::kRow,
         {B(VxLookupU8ToU16), B(VxConvertU8ToF16_F16C, eVxF16C), B(VxConvertU8ToF16_AVX2, eVxAVX2, eVxF16C),
          B(VxConvertU8ToF16_AVX512, eVxAVX512F)}},
        {"U16ToF16",
         VxConvertU16ToF16_Ref,
         Data::kU16Smooth,
         2,
         2,
         Setup::kTable16,
         Shape::kRow,
         {B(VxLookupU16ToU16), B(VxConvertU16ToF16_F16C, eVxF16C), B(VxConvertU16ToF16_AVX2, eVxAVX2, eVxF16C),
          B(VxConvertU16ToF16_AVX512, eVxAVX512F)}},
        {"MatrixRGBA",
         VxMatrixRGBA_Ref,
         Data::kFloat,
         4,
         4,
         Setup::kMatrix,
         Shape::kRow,
         {B(VxMatrixRGBA_SSE2, eVxSSE2), B(VxMatrixRGBA_SSE3, eVxSSE3), B(VxMatrixRGBA_SSE41, eVxSSE41), B(VxMatrixRGBA_AVX, eVxAVX),
          B(VxMatrixRGBA_AVX512, eVxAVX512F, eVxAVX512DQ)}},
        {"MatrixPlanar",
         VxMatrixPlanar_Ref,
         Data::kFloat,
         4,
         4,
         Setup::kPlanar,
         Shape::kPlanar3,
         {B(VxMatrixPlanar_SSE2, eVxSSE2), B(VxMatrixPlanar_AVX, eVxAVX), B(VxMatrixPlanar_FMA, eVxFMA),
          B(VxMatrixPlanar_AVX512, eVxAVX512F)}},
        {"MatrixPlanar2",
         VxMatrixPlanar2_Ref,
         Data::kFloat,
         4,
         4,
         Setup::kPlanar,
         Shape::kPlanar2,
         {B(VxMatrixPlanar2_SSE2, eVxSSE2), B(VxMatrixPlanar2_AVX, eVxAVX), B(VxMatrixPlanar2_FMA, eVxFMA),
          B(VxMatrixPlanar2_AVX512, eVxAVX512F)}},
        // The scalar table build is the twin of the gather builds: the figure
        // that decides whether gathers pay on this processor.
        {"LookupU32Smooth",
         VxLookupU16ToU32,
         Data::kU16Smooth,
         2,
         4,
         Setup::kLut,
         Shape::kRow,
         {B(VxLookupU16ToU32_AVX2, eVxAVX2), B(VxLookupU16ToU32_AVX512, eVxAVX512F, eVxAVX512DQ)}},
        {"LookupU32Scattered",
         VxLookupU16ToU32,
         Data::kU16Scattered,
         2,
         4,
         Setup::kLut,
         Shape::kRow,
         {B(VxLookupU16ToU32_AVX2, eVxAVX2), B(VxLookupU16ToU32_AVX512, eVxAVX512F, eVxAVX512DQ)}},
        {"LookupU32x3Smooth",
         VxLookupU16ToU32x3,
         Data::kU16Smooth,
         2,
         4,
         Setup::kLutX3,
         Shape::kRow,
         {B(VxLookupU16ToU32_AVX2, eVxAVX2), B(VxLookupU16ToU32_AVX512, eVxAVX512F, eVxAVX512DQ)}},
        {"GainOffset",
         VxGainOffsetF32_Ref,
         Data::kFloat,
         4,
         4,
         Setup::kGain,
         Shape::kRow,
         {B(VxGainOffsetF32_SSE2, eVxSSE2), B(VxGainOffsetF32_AVX, eVxAVX), B(VxGainOffsetF32_FMA, eVxFMA),
          B(VxGainOffsetF32_AVX512, eVxAVX512F)}},
        {"FillMasked",
         VxFillMasked_Ref,
         Data::kFloat,
         4,
         4,
         Setup::kFill,
         Shape::kRow,
         {B(VxFillMasked_SSE2, eVxSSE2), B(VxFillMasked_AVX, eVxAVX), B(VxFillMasked_AVX512, eVxAVX512F)}},
        {"Fill",
         VxFill_Ref,
         Data::kFloat,
         4,
         4,
         Setup::kFill,
         Shape::kNoSource,
         {B(VxFill_SSE2, eVxSSE2), B(VxFill_AVX, eVxAVX), B(VxFill_AVX512, eVxAVX512F)}},
        {"PowF32",
         VxPowF32_Ref,
         Data::kFloat,
         4,
         4,
         Setup::kPow,
         Shape::kRow,
         {B(VxPowF32_SSE2, eVxSSE2), B(VxPowF32_AVX, eVxAVX), B(VxPowF32_AVX2, eVxAVX2, eVxFMA),
          B(VxPowF32_AVX512, eVxAVX512F, eVxAVX512DQ)}},
    };
    return f;
}

// Samples per plane: one 4096-pixel row of four channels, or 2048x1024.
constexpr size_t kRowSamples = 4096 * 4;
constexpr size_t kFrameSamples = size_t(2048) * 1024 * 4;

struct Block {
    explicit Block(size_t n) : size((n + 127) / 128 * 128), p(static_cast<u8*>(std::aligned_alloc(128, size))) { std::memset(p, 0, size); }
    ~Block() { std::free(p); }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    size_t size;
    u8* p;
};

void FillData(Data d, u8* p, size_t samples) {
    u32 x = 0x9E3779B9u;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (size_t i = 0; i < samples; ++i) {
        switch (d) {
            case Data::kU8:
                p[i] = u8(next());
                break;
            case Data::kU16Smooth: {
                const u16 v = u16((i / 4 * 7 + (next() & 63)) & 0xFFFF);
                std::memcpy(p + 2 * i, &v, 2);
                break;
            }
            case Data::kU16Scattered: {
                const u16 v = u16(next());
                std::memcpy(p + 2 * i, &v, 2);
                break;
            }
            case Data::kHalf: {
                const u16 v = u16(0x3000 + (next() & 0x0FFF));  // 0.125 .. 1.0
                std::memcpy(p + 2 * i, &v, 2);
                break;
            }
            case Data::kFloat: {
                const f32 v = f32(next() & 0xFFFF) / 60000.0f - 0.02f;
                std::memcpy(p + 4 * i, &v, 4);
                break;
            }
        }
    }
}

// Inputs and outputs of one family at one size, with a call that runs a
// kernel over them.
struct Workload {
    Workload(const Family& f, size_t samples) : family(f), samples(samples), count(u32(samples * f.inBytesPerSample / 16)) {
        const u32 planes = f.shape == Shape::kPlanar3 || f.shape == Shape::kPlanar2 ? 3 : 1;
        for (u32 k = 0; k < planes; ++k) {
            in.emplace_back(new Block(samples * f.inBytesPerSample));
            out.emplace_back(new Block(samples * f.outBytesPerSample));
            FillData(f.data, in.back()->p, samples);
            inPtrs[k] = in.back()->p;
            outPtrs[k] = out.back()->p;
        }
    }
    ~Workload() {
        for (Block* b : in) delete b;
        for (Block* b : out) delete b;
    }
    void Run(PFVxOpKernel fn, const Params& p) {
        switch (family.shape) {
            case Shape::kRow:
                fn(out[0]->p, in[0]->p, count, p.bytes);
                break;
            case Shape::kNoSource:
                fn(out[0]->p, nullptr, count, p.bytes);
                break;
            case Shape::kPlanar3:
            case Shape::kPlanar2:
                fn(outPtrs, inPtrs, count, p.bytes);
                break;
        }
    }
    // Bytes read plus written per call.
    double Bytes() const {
        const double inB = double(samples) * family.inBytesPerSample, outB = double(samples) * family.outBytesPerSample;
        switch (family.shape) {
            case Shape::kRow:
                return inB + outB;
            case Shape::kNoSource:
                return outB;
            case Shape::kPlanar3:
                return 3 * (inB + outB);
            case Shape::kPlanar2:
                return 3 * inB + 2 * outB;
        }
        return 0;
    }
    const Family& family;
    size_t samples;
    u32 count;
    std::vector<Block*> in, out;
    void* inPtrs[3] = {};
    void* outPtrs[3] = {};
};

template <class F>
double SecondsPerCall(F&& fn, double minSeconds) {
    fn();  // warm the caches and the table pages
    size_t reps = 0;
    const auto t0 = std::chrono::steady_clock::now();
    double elapsed = 0;
    do {
        fn();
        benchmark::ClobberMemory();
        ++reps;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    } while (elapsed < minSeconds || reps < 3);
    return elapsed / double(reps);
}

// The twin's time per call, measured once per family and size.
double TwinSeconds(const Family& f, Workload& w) {
    static std::map<std::string, double> cache;
    const std::string key = std::string(f.name) + "/" + std::to_string(w.samples);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    Params p;
    Prepare(f.setup, f.twin, p);
    const double s = SecondsPerCall([&] { w.Run(f.twin, p); }, 0.2);
    cache[key] = s;
    return s;
}

void RunBuild(benchmark::State& state, const Family* f, const Family::BuildEntry* b, size_t samples) {
    for (EVxCPUFeature need : b->needs) {
        if (!CVxCPUInfo::Get().PrerequisitesDetected(need)) {
            state.SkipWithError("processor lacks the build's instruction set");
            return;
        }
    }
    Workload w(*f, samples);
    Params p;
    Prepare(f->setup, b->fn, p);
    w.Run(b->fn, p);
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        w.Run(b->fn, p);
        benchmark::ClobberMemory();
    }
    const double perCall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(state.iterations());
    state.SetBytesProcessed(int64_t(double(state.iterations()) * w.Bytes()));
    state.counters["vs_scalar"] = TwinSeconds(*f, w) / perCall;
}

void RunTwin(benchmark::State& state, const Family* f, size_t samples) {
    Workload w(*f, samples);
    Params p;
    Prepare(f->setup, f->twin, p);
    for (auto _ : state) {
        w.Run(f->twin, p);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(double(state.iterations()) * w.Bytes()));
}

}  // namespace

int main(int argc, char** argv) {
    for (const Family& f : Families()) {
        for (size_t samples : {kRowSamples, kFrameSamples}) {
            const std::string size = samples == kRowSamples ? "/row" : "/frame";
            benchmark::RegisterBenchmark((std::string(f.name) + "/scalar" + size).c_str(), RunTwin, &f, samples);
            for (const Family::BuildEntry& b : f.builds)
                benchmark::RegisterBenchmark((std::string(f.name) + "/" + b.name + size).c_str(), RunBuild, &f, &b, samples);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

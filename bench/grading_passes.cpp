// The grading passes on a 4096x2160 float RGBA frame, one thread, every
// switch on, lookup rows from the lookup functions (Exposure2 at +1 stop,
// an S-shaped tone curve, wheels lifting the shadows, fade, split toning,
// a hue/lightness/saturation range): each against a plain copy of the
// frame; the key and layer of a secondary against "KvColor.Wheels"; the
// four-pass key chain against "Convolve".
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "imaging/script/VxScriptParser.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;
using T = CVxShaderLookupTable;

namespace {

constexpr u32 kWidth = 4096, kHeight = 2160;

// A lookup table of the given functions (kind, swizzle, variable count).
struct STable {
    std::unique_ptr<CVxShaderLookupTable> table;
    // Adds the functions in order, each with its variable names, then fills the rows once. The
    // numbering restarts at v0 for each function: "BC" with 12 gives BCv0 to BCv11, and a function
    // with 2 in the same table gets BCv0 and BCv1 again. A count of 0 gives an empty list.
    STable(u32 unit, std::initializer_list<std::tuple<u32, const char*, u32>> functions, CVxScriptParser& interp,
           Tintora::CVxMetaDataStorage& layer, const char* name) {
        table = std::make_unique<CVxShaderLookupTable>(unit);
        for (const auto& [kind, swizzle, vars] : functions) {
            std::string names;
            for (u32 n = 0; n < vars; ++n) names += (n ? "," : "") + std::string(name) + "v" + std::to_string(n);
            table->AddFunction(kind, swizzle, names.c_str());
        }
        table->Update(&interp, &layer, name, nullptr);
    }
    bool Bind(CVxCPUShaderContext& ctx) const {
        return ctx.BindTexture(table->GetUnit(), 1024, table->GetRowCapacity(), 1, kVxTexture2D, 4, table->GetRows(), 0);
    }
};

// The frames, variables and tables that the runs share. The constructor sets the script variables
// and the layer's curve first, because each table is computed from them as it is built.
struct SFrames {
    std::unique_ptr<CVxComplexFrameBuffer> src, dst;
    CVxScriptParser interp;
    Tintora::CVxMetaDataStorage layer;
    std::vector<std::unique_ptr<STable>> tables;
    u8 switches[16];
    SFrames() {
        const F format(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0);
        src.reset(CVxComplexFrameBuffer::Create(kWidth, kHeight, format));
        dst.reset(CVxComplexFrameBuffer::Create(kWidth, kHeight, format));
        f32* p = reinterpret_cast<f32*>(src->GetWritableData());
        const size_t n = size_t(src->GetLineStride()) / 4 * kHeight;
        // Values climb from -0.1 to 1.1 in steps of 0.001, so the passes also meet input below 0
        // and above 1. The period of 1201 is odd, so every channel goes through all the values.
        for (size_t i = 0; i < n; ++i) p[i] = f32(i % 1201) / 1000.0f - 0.1f;
        // Touches the destination's pages now, so that the first write in a run does not pay for
        // mapping them.
        std::memset(dst->GetWritableData(), 0, size_t(dst->GetLineStride()) * kHeight);
        std::memset(switches, 1, sizeof(switches));
        // Sets one variable per component: "Wv0" with 0.1, 0.05, 0, 0 becomes Wv0.x = 0.1, Wv0.y =
        // 0.05, Wv0.z = 0 and Wv0.w = 0.
        auto set = [&](const char* name, double x, double y, double z, double w) {
            const double v[4] = {x, y, z, w};
            for (int k = 0; k < 4; ++k) interp.SetVariable((std::string(name) + "." + "xyzw"[k]).c_str(), nullptr, v[k]);
        };
        for (const char* n : {"tempTint", "WheelsMinGain", "WheelsMaxGain", "specOffset", "center", "outsideA", "gain", "saturation",
                              "postSaturation", "gamma", "Slope", "Blacks", "Whites"})
            set(n, 1.02, 1.0, 0.97, 1.0);
        // The Rec. 709 luma weights; they add up to 1, so a grey keeps its value.
        for (const char* n : {"lumaCoeff", "luminance"}) set(n, 0.2126, 0.7152, 0.0722, 0);
        set("Saturation", 1.3, 0, 0, 0);
        set("Vibrance", 0.5, 0, 0, 0);
        set("ExposureMin", 2.0, 0.0, 1.2, 0.0);
        set("ExposureMax", 1.0, 0.0, 1.0, 0.0);
        set("prePostScale", 0.8, 1.25, 0, 0);
        set("HDRExp", 2.0, 0, 0, 0);
        set("Specular", 0.7, 0.7, 0.7, 0.7);
        set("contrastMinMax", 1.0, 1.0, 0, 0);
        set("maxDiff5", 0.02, 0.05, 0, 0);
        set("maxDiff3", 0.02, 0.05, 0, 0);
        set("strength", 0.5, 0.5, 0.5, 0.5);
        set("weights", 0.8, 0.5, 0.25, 0.1);
        set("side", 0.1, 0.1, 0.1, 0.1);
        set("corner", 0.05, 0.05, 0.05, 0.05);
        set("invSum", 1 / 1.1, 1 / 1.1, 1 / 1.1, 1 / 4.3);
        // Exposure2 at +1 stop; wheels lifting the shadows; a skin-hue range.
        set("BCv0", 1.0, 0, 0, 0);
        set("BCv1", 1.0, 0, 0, 0);
        set("BCv2", 1.0, 0, 0, 0);
        set("Wv0", 0.1, 0.05, 0.0, 0);
        // kToneCurves is given no variables, so its curve has to come from the layer and must be
        // there before the table is built. The points pull 0.25 down to 0.18 and push 0.75 up to
        // 0.82.
        layer.SetString("ToneCurvesLuma", "linear,value:0@0;0.18@0.25;0.82@0.75;1@1", "");
        // The order of these six entries is the index that SPass::table holds, so a new table
        // belongs at the end. The first five sit on unit 2 and take each other's place there.
        tables.push_back(std::make_unique<STable>(2,
                                                  std::initializer_list<std::tuple<u32, const char*, u32>>{
                                                      {T::kExposure2, "1r,1a", 12}, {T::kContrast, "1g", 2}, {T::kSoftKnee, "1b", 2}},
                                                  interp, layer, "BC"));
        tables.push_back(std::make_unique<STable>(
            2, std::initializer_list<std::tuple<u32, const char*, u32>>{{T::kFade, "3r,3g", 4}, {T::kSplitToning, "1r,1g,1b", 7}}, interp,
            layer, "LA"));
        tables.push_back(std::make_unique<STable>(
            2, std::initializer_list<std::tuple<u32, const char*, u32>>{{T::kToneCurves, "1r,1g,1b,1a", 0}}, interp, layer, "ToneCurves"));
        tables.push_back(std::make_unique<STable>(2, std::initializer_list<std::tuple<u32, const char*, u32>>{{T::kWheels, "1r,1g,1b", 7}},
                                                  interp, layer, "W"));
        tables.push_back(std::make_unique<STable>(
            2, std::initializer_list<std::tuple<u32, const char*, u32>>{{T::kHLSRange, "0r,0g,0b", 4}}, interp, layer, "K"));
        // On unit 3, so binding it leaves the table on unit 2 in place. It has the same prefix as
        // entry 3, so the wheels of both use the variables Wv0 to Wv6.
        tables.push_back(std::make_unique<STable>(3,
                                                  std::initializer_list<std::tuple<u32, const char*, u32>>{
                                                      {T::kWheels, "1r,1g,1b", 7}, {T::kContrast, "1a", 2}, {T::kSoftKnee, "3r", 2}},
                                                  interp, layer, "W"));
    }
    size_t Bytes() const { return size_t(src->GetLineStride()) * kHeight; }
};

struct SPass {
    const char* label;
    std::vector<const char*> names;
    u32 table;  // index into SFrames::tables, or 99 for none
};
// The benchmarks pick entries by number: 0 to 7 are timed against a copy, 4 and 8 serve as
// baselines, and 5, 6 and 7 are the subjects of the secondary benchmark. Reordering the list means
// changing those numbers too.
const SPass kPasses[] = {
    {"KvColor.BasicCorrection3", {"KvColor.BasicCorrection3"}, 0},
    {"KvColor.BasicCorrection", {"KvColor.BasicCorrection"}, 0},
    {"KvColor.LookAdjustments", {"KvColor.LookAdjustments"}, 1},
    {"KvColor.ToneCurves", {"KvColor.ToneCurves"}, 2},
    {"KvColor.Wheels", {"KvColor.Wheels"}, 3},
    {"KvColor.SecondaryKey", {"KvColor.SecondaryKey"}, 4},
    {"KvColor.SecondaryLayer", {"KvColor.SecondaryLayer"}, 5},
    {"SecondaryPass1-4", {"SecondaryPass1", "SecondaryPass2", "SecondaryPass3", "SecondaryPass4"}, 4},
    {"Convolve", {"Convolve"}, 99},
};

// Binds the pass's table anew each time, because an earlier run may have left another one on the
// same unit, then runs all the names in one call from src to dst. False means that the bind or the
// passes failed. Timed runs include the bind and the building of names.
bool Run(CVxCPUShaderContext& ctx, SFrames& f, const SPass& p) {
    if (p.table != 99 && !f.tables[p.table]->Bind(ctx)) return false;
    std::vector<CVxString> names;
    for (const char* n : p.names) names.emplace_back(n);
    return ctx.RunPasses(f.dst.get(), f.src.get(), names.data(), u32(names.size()), &f.interp, 1, 1.0f, nullptr, 0, 0, f.switches, 0);
}

// args: pass index; against a copy of the frame.
void BM_GradingPass(benchmark::State& state) {
    // Built on the first call and kept, so later arguments start without filling the frames and
    // tables again.
    static SFrames f;
    CVxCPUShaderContext ctx;
    const SPass& p = kPasses[state.range(0)];
    // An untimed trial: the timed lambda drops Run's result, so a pass that fails has to be caught
    // here.
    if (!Run(ctx, f, p)) {
        state.SkipWithError("the pass did not run");
        return;
    }
    const size_t bytes = f.Bytes();
    const u8* s = f.src->GetData();
    u8* d = f.dst->GetWritableData();
    // The copy writes into the same dst as the passes. It is the baseline, so a pass that takes
    // four times as long as the copy shows a ratio of 0.25.
    vxbench::TimeAlternately(
        state, [&] { std::memcpy(d, s, bytes); }, [&] { Run(ctx, f, p); });
    state.SetLabel(std::string(p.label) + " vs memcpy of the frame, 1 thread, every switch on");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_GradingPass)->DenseRange(0, 7)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

// A secondary's key then its layer against "KvColor.Wheels" (goal: at most
// 3x); the four-pass chain against "Convolve" (goal: at most 4x), or
// against a copy of the frame while "Convolve" has no kernel yet.
void BM_SecondaryAgainstBaseline(benchmark::State& state) {
    static SFrames f;
    CVxCPUShaderContext ctx;
    const bool chain = state.range(0) == 1;
    const bool convolve = VxFindShaderKernel(VxPassKey("Convolve")) != nullptr;
    const SPass& base = kPasses[chain ? 8 : 4];
    // The trial is left out only for the chain without a "Convolve" kernel, as the baseline is
    // then a memcpy and base is never run.
    if ((!chain || convolve) && !Run(ctx, f, base)) {
        state.SkipWithError("the baseline pass did not run");
        return;
    }
    if (!Run(ctx, f, kPasses[chain ? 7 : 5])) {
        state.SkipWithError("a pass did not run");
        return;
    }
    const size_t bytes = f.Bytes();
    const u8* s = f.src->GetData();
    u8* d = f.dst->GetWritableData();
    vxbench::TimeAlternately(
        state,
        [&] {
            if (chain && !convolve)
                std::memcpy(d, s, bytes);
            else
                Run(ctx, f, base);
        },
        [&] {
            if (chain) {
                Run(ctx, f, kPasses[7]);
            } else {
                // Key and layer are two separate runs, both from src to dst, so the layer
                // overwrites the key's output: what is measured is the sum of their costs, not a
                // composite.
                Run(ctx, f, kPasses[5]);
                Run(ctx, f, kPasses[6]);
            }
        });
    state.SetLabel(
        chain ? (convolve ? "SecondaryPass1-4 vs Convolve, 1 thread" : "SecondaryPass1-4 vs memcpy (Convolve has no kernel yet), 1 thread")
              : "SecondaryKey + SecondaryLayer vs KvColor.Wheels, 1 thread");
}
BENCHMARK(BM_SecondaryAgainstBaseline)->Arg(0)->Arg(1)->Apply([](benchmark::internal::Benchmark* b) { vxbench::Alternated(b); });

}  // namespace

VX_BENCH_MAIN();

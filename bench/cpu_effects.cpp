// Effects on the CPU engine: compiling a ten-layer grading, first while
// its templates are parsed (bound: 10 ms) and then from the cached
// templates (bound: 1 ms), and baking a 33^3 lattice through a five-layer
// grading (bound: 20 ms). "bound_share" is the measured time over the bound.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxCompDataProvider.h"

using namespace VX_NAMESPACE;
using namespace VX_NAMESPACE::Tintora;
using F = SVxFrameBufferFormat;

namespace {

CVxShaderParamStorage* Layer(const char* effect, std::initializer_list<std::pair<const char*, f64>> values) {
    auto* l = new CVxShaderParamStorage();
    l->SetEffectName(effect);
    for (const auto& [n, v] : values) l->SetDouble(n, v, "");
    return l;
}

struct SFixture {
    CVx3DLUT cube;
    CVxGradingParamStorage* grading = new CVxGradingParamStorage();
    explicit SFixture(u32 repeats) {
        cube.Allocate(33, true);
        for (u32 b = 0; b < 33; ++b)
            for (u32 g = 0; g < 33; ++g)
                for (u32 r = 0; r < 33; ++r) {
                    f32* e = cube.GetEntry(r, g, b);
                    e[0] = f32(std::pow(r / 32.0, 1.1)), e[1] = g / 32.0f, e[2] = f32(std::sqrt(b / 32.0)), e[3] = 1;
                }
        cube.SetTitle("bench33");
        grading->SetName("*gradingeffects");
        for (u32 k = 0; k < repeats; ++k) {
            grading->AddLayer(Layer("ASC-Combined", {{"slope.X", 1.03}, {"offset.Y", -0.01}, {"power.Z", 0.9}, {"saturation", 0.9}}));
            grading->AddLayer(Layer("QUORAN.Primary", {{"gammaLow.X", 0.9}, {"gammaLow.Y", 0.9}, {"gammaLow.Z", 0.9}}));
            CVxShaderParamStorage* tc = Layer("KvColor.ToneCurves", {});
            tc->SetString("ToneCurvesRed", "0:0@0;0.25@0.3;0.75@0.8;1@1", "");
            grading->AddLayer(tc);
            grading->AddLayer(Layer("QUORAN.ColorSpace", {{"matrixR.r", 0.9}, {"matrixR.g", 0.05}, {"matrixR.b", 0.05}}));
            CVxShaderParamStorage* lut = Layer("QUORAN.LUT.Adaptive", {});
            lut->SetString("LUT", "bench33", "");
            grading->AddLayer(lut);
        }
    }
    ~SFixture() { grading->Release(); }
};

// One render of a 16 x 8 frame on a fresh engine: the compile is all of it
// but a few hundred pixels.
double CompileOnce(SFixture& f) {
    const F format(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 0, 0, 0);
    std::unique_ptr<CVxComplexFrameBuffer> in(CVxComplexFrameBuffer::Create(16, 8, format));
    std::unique_ptr<CVxComplexFrameBuffer> out(CVxComplexFrameBuffer::Create(16, 8, format));
    CVxCPUCompositingEngine engine;
    CVxSimpleCompDataProvider provider;
    provider.SetFrameBuffer("in", in.get(), nullptr);
    provider.SetGrading("*gradingeffects", f.grading);
    provider.SetLUT("bench33", &f.cube);
    CVxString program("in|*gradingeffects");
    const u32 size[2] = {16, 8};
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = engine.bRender(program, &provider, size, size, nullptr, out.get(), nullptr, nullptr, false, 0, false, 1.0, 2);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return ok && engine.GetOperatorCount() > 0 ? s : -1.0;
}

// Times every iteration with timed() (seconds, negative when the work
// failed) and reports the mean over boundSeconds as "bound_share".
template <class FTimed>
void RunAgainstBound(benchmark::State& state, double boundSeconds, const char* failure, FTimed timed) {
    double total = 0;
    for (auto _ : state) {
        const double s = timed();
        if (s < 0) {
            state.SkipWithError(failure);
            return;
        }
        state.SetIterationTime(s);
        total += s;
    }
    state.counters["bound_share"] = total / double(state.iterations()) / boundSeconds;
}

// Runs first in the process, so the templates are parsed inside it.
void BM_FirstCompileTenLayers(benchmark::State& state) {
    SFixture f(2);
    RunAgainstBound(state, 10e-3, "the grading did not compile", [&] { return CompileOnce(f); });
}
BENCHMARK(BM_FirstCompileTenLayers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CachedCompileTenLayers(benchmark::State& state) {
    SFixture f(2);
    CompileOnce(f);
    RunAgainstBound(state, 1e-3, "the grading did not compile", [&] { return CompileOnce(f); });
}
BENCHMARK(BM_CachedCompileTenLayers)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Bake33FiveLayers(benchmark::State& state) {
    SFixture f(1);
    CVxCPUCompositingEngine engine;
    std::vector<CVx3DLUT*> luts{&f.cube};
    std::vector<f32> table(33 * 33 * 33 * 3);
    RunAgainstBound(state, 20e-3, "the bake failed", [&] {
        const auto t0 = std::chrono::steady_clock::now();
        const f32* out = VxRenderGradingOnCPU(&engine, f.grading, true, 33, table.data(), 0, CVxString(), &luts);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return out ? s : -1.0;
    });
}
BENCHMARK(BM_Bake33FiveLayers)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

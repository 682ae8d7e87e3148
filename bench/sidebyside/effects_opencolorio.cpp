// A five-layer grading through the CPU engine's bRender beside the same
// chain in OpenColorIO's CPU processor: CDL ("ASC-Combined"), a gamma
// ("QUORAN.Primary", one range), per-channel tone curves ("KvColor.ToneCurves",
// its 1024-entry table as their Lut1D), a matrix ("QUORAN.ColorSpace") and a
// 33^3 cube ("QUORAN.LUT.Adaptive"), on a 4096x2160 float RGBA frame. The
// engine renders on its calling thread, so the threaded rows run one engine
// per thread, one frame each; OpenColorIO's processor runs in row bands.
#include <OpenColorIO/OpenColorIO.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SideBySide.h"
#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/detail/VxCPUEffectLayer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "imaging/markup/VxShaderLookupTable.h"

namespace OCIO = OCIO_NAMESPACE;
using namespace VX_NAMESPACE;
using namespace VX_NAMESPACE::Tintora;
using F = SVxFrameBufferFormat;
using namespace vxside;

namespace {

// CubeEntry divides by 32, which is kCube - 1; changing the cube size means changing that divisor
// too.
constexpr u32 kWidth = 4096, kHeight = 2160, kCube = 33;
constexpr f64 kSlope[3] = {1.03, 0.95, 1.0}, kOffset[3] = {0.02, -0.01, 0.0}, kPower[3] = {1.1, 1.0, 0.9}, kSat = 0.9;
constexpr f64 kGamma = 0.9;
// The tone-curve table is steep near white and both sides shape its index
// with their own power function: one table step there is about 2.5e-3.
constexpr double kTolerance = 4e-3;
// Each row sums to 1, so equal r, g and b pass through unchanged. A row holds the weights of one
// output channel, and both sides are filled in that order.
constexpr f64 kMatrix[3][3] = {{0.9, 0.05, 0.05}, {0.03, 0.94, 0.03}, {0.02, 0.08, 0.9}};

// Returns a new object that the caller has to place: SChain passes each one to AddLayer and does
// not delete it itself.
CVxShaderParamStorage* Layer(const char* effect, std::initializer_list<std::pair<const char*, f64>> values) {
    auto* l = new CVxShaderParamStorage();
    l->SetEffectName(effect);
    for (const auto& [n, v] : values) l->SetDouble(n, v, "");
    return l;
}

// The cube: a gentle channel mix and curve, the same grid for both sides.
void CubeEntry(u32 r, u32 g, u32 b, f32 out[3]) {
    // Grid indices 0..32 become 0..1. Entry (0, 0, 0) gives (0.03, 0.02, 0) and entry (32, 32, 32)
    // gives (0.98, 0.97, 0.905), so the cube's output stays within 0..1.
    const f64 x = r / 32.0, y = g / 32.0, z = b / 32.0;
    out[0] = f32(0.9 * std::pow(x, 1.1) + 0.05 * y + 0.03);
    out[1] = f32(0.85 * y + 0.1 * x * z + 0.02);
    out[2] = f32(0.95 * std::sqrt(z) * 0.9 + 0.05 * x);
}

// Holds the grading data both sides are built from. The engines' providers are given pointers to
// the cube and the grading, so a chain must be declared before its engines and outlive them. The
// tone table stays empty until ReadToneTable fills it from an engine that has rendered.
struct SChain {
    CVx3DLUT cube;
    CVxGradingParamStorage* grading = new CVxGradingParamStorage();
    std::vector<f32> tone;  // 1024 x rgb of the tone curves' table

    SChain() {
        cube.Allocate(kCube, true);
        for (u32 b = 0; b < kCube; ++b)
            for (u32 g = 0; g < kCube; ++g)
                for (u32 r = 0; r < kCube; ++r) {
                    // An entry is four floats; CubeEntry writes the first three and the fourth is
                    // set here.
                    f32* e = cube.GetEntry(r, g, b);
                    CubeEntry(r, g, b, e);
                    e[3] = 1;
                }
        // This name ties three places together: the cube's title, the LUT parameter of the last
        // layer and the provider's SetLUT. The grading's name is likewise repeated in SetGrading,
        // in the render program and in FindOperator.
        cube.SetTitle("bench33");
        grading->SetName("*gradingbench");
        // The order of the AddLayer calls is the order of the transforms in OtherChain. The steps
        // do not commute, so a layer moved here has to be moved there as well.
        grading->AddLayer(Layer("ASC-Combined", {{"slope.X", kSlope[0]},
                                                 {"slope.Y", kSlope[1]},
                                                 {"slope.Z", kSlope[2]},
                                                 {"offset.X", kOffset[0]},
                                                 {"offset.Y", kOffset[1]},
                                                 {"offset.Z", kOffset[2]},
                                                 {"power.X", kPower[0]},
                                                 {"power.Y", kPower[1]},
                                                 {"power.Z", kPower[2]},
                                                 {"saturation", kSat}}));
        // All three ranges get the same gamma, so the layer can be matched by a single exponent on
        // the other side.
        grading->AddLayer(Layer("QUORAN.Primary", {{"gammaLow.X", kGamma},
                                                   {"gammaLow.Y", kGamma},
                                                   {"gammaLow.Z", kGamma},
                                                   {"gammaMid.X", kGamma},
                                                   {"gammaMid.Y", kGamma},
                                                   {"gammaMid.Z", kGamma},
                                                   {"gammaHigh.X", kGamma},
                                                   {"gammaHigh.Y", kGamma},
                                                   {"gammaHigh.Z", kGamma}}));
        // The curves are strings, so the layer starts with no numeric values. Each channel has a
        // different curve, which makes a mix-up of channels visible in the comparison.
        CVxShaderParamStorage* tc = Layer("KvColor.ToneCurves", {});
        tc->SetString("ToneCurvesRed", "0:0@0;0.25@0.3;0.75@0.8;1@1", "");
        tc->SetString("ToneCurvesGreen", "0:0@0;0.5@0.45;1@1", "");
        tc->SetString("ToneCurvesBlue", "0:0@0;0.5@0.55;1@1", "");
        grading->AddLayer(tc);
        grading->AddLayer(Layer("QUORAN.ColorSpace", {{"matrixR.r", kMatrix[0][0]},
                                                      {"matrixR.g", kMatrix[0][1]},
                                                      {"matrixR.b", kMatrix[0][2]},
                                                      {"matrixG.r", kMatrix[1][0]},
                                                      {"matrixG.g", kMatrix[1][1]},
                                                      {"matrixG.b", kMatrix[1][2]},
                                                      {"matrixB.r", kMatrix[2][0]},
                                                      {"matrixB.g", kMatrix[2][1]},
                                                      {"matrixB.b", kMatrix[2][2]}}));
        CVxShaderParamStorage* lut = Layer("QUORAN.LUT.Adaptive", {});
        lut->SetString("LUT", "bench33", "");
        grading->AddLayer(lut);
    }
    ~SChain() { grading->Release(); }
};

// One engine with its own provider and output frame, so that several can render at the same time
// without writing to one another's frame. Input, grading and cube are shared between them by
// pointer.
struct SEngine {
    CVxCPUCompositingEngine engine;
    CVxSimpleCompDataProvider provider;
    std::unique_ptr<CVxComplexFrameBuffer> output;
    SEngine(SChain& chain, CVxComplexFrameBuffer* input) {
        // Size and format follow the input, which lets the check compare the result with the other
        // side float by float.
        output.reset(CVxComplexFrameBuffer::Create(input->GetWidth(), input->GetHeight(), input->GetFormat()));
        provider.SetFrameBuffer("in", input, nullptr);
        provider.SetGrading("*gradingbench", chain.grading);
        provider.SetLUT("bench33", &chain.cube);
    }
    // The program names the input frame and the grading exactly as the constructor registered them
    // with the provider.
    bool Render() {
        CVxString program("in|*gradingbench");
        const u32 size[2] = {output->GetWidth(), output->GetHeight()};
        return engine.bRender(program, &provider, size, size, nullptr, output.get(), nullptr, nullptr, false, 0, false, 1.0, 2);
    }
};

// Builds the same five steps as one processor. The tone table must already hold its 1024 x 3
// values, so this runs after ReadToneTable.
OCIO::ConstCPUProcessorRcPtr OtherChain(const SChain& chain) {
    auto group = OCIO::GroupTransform::Create();
    auto cdl = OCIO::CDLTransform::Create();
    cdl->setSlope(kSlope);
    cdl->setOffset(kOffset);
    cdl->setPower(kPower);
    cdl->setSat(kSat);
    // Without clamping, values are not cut to 0..1 inside the CDL. The input of 0.05 to 0.95 stays
    // in range anyway: red reaches at most 1.03 * 0.95 + 0.02 = 0.9985, and green goes down to
    // 0.95 * 0.05 - 0.01 = 0.0375, so no power gets a negative base.
    cdl->setStyle(OCIO::CDL_NO_CLAMP);
    group->appendTransform(cdl);
    // With exposure 0, pivot 1 and gamma 1, the linear style reduces to a plain power with the
    // contrast as exponent: 0.5 becomes 0.5^0.9, about 0.536.
    auto ec = OCIO::ExposureContrastTransform::Create();
    ec->setStyle(OCIO::EXPOSURE_CONTRAST_LINEAR);
    ec->setExposure(0.0);
    ec->setContrast(kGamma);
    ec->setGamma(1.0);
    ec->setPivot(1.0);
    group->appendTransform(ec);
    // The engine's curve table is indexed by a^(1/2.4).
    auto shaper = OCIO::ExponentTransform::Create();
    // The 1D table below is sampled evenly over 0..1, so the index curve has to be applied as a
    // step before it. A value of 0.5 becomes about 0.749, which is position 766.4 of 0..1023 and
    // is interpolated between entries 766 and 767. Alpha has exponent 1 and is unchanged.
    const double e[4] = {1 / 2.4, 1 / 2.4, 1 / 2.4, 1};
    shaper->setValue(e);
    shaper->setDirection(OCIO::TRANSFORM_DIR_FORWARD);
    group->appendTransform(shaper);
    // The false asks for an ordinary table over 0..1 rather than one indexed by half-float codes.
    auto lut1 = OCIO::Lut1DTransform::Create(1024, false);
    for (u32 i = 0; i < 1024; ++i) lut1->setValue(i, chain.tone[i * 3], chain.tone[i * 3 + 1], chain.tone[i * 3 + 2]);
    lut1->setInterpolation(OCIO::INTERP_LINEAR);
    group->appendTransform(lut1);
    auto matrix = OCIO::MatrixTransform::Create();
    // Row by row, the 3x3 widened to 4x4; the last row and column pass alpha through.
    const double m[16] = {kMatrix[0][0],
                          kMatrix[0][1],
                          kMatrix[0][2],
                          0,
                          kMatrix[1][0],
                          kMatrix[1][1],
                          kMatrix[1][2],
                          0,
                          kMatrix[2][0],
                          kMatrix[2][1],
                          kMatrix[2][2],
                          0,
                          0,
                          0,
                          0,
                          1};
    matrix->setMatrix(m);
    group->appendTransform(matrix);
    auto lut3 = OCIO::Lut3DTransform::Create(kCube);
    for (u32 b = 0; b < kCube; ++b)
        for (u32 g = 0; g < kCube; ++g)
            for (u32 r = 0; r < kCube; ++r) {
                // Read back from the engine's own cube rather than computed again, so both sides
                // interpolate between identical grid values.
                const f32* e = chain.cube.GetEntry(r, g, b);
                lut3->setValue(r, g, b, e[0], e[1], e[2]);
            }
    // For a 3D table this means trilinear interpolation, between the eight surrounding grid
    // points.
    lut3->setInterpolation(OCIO::INTERP_LINEAR);
    group->appendTransform(lut3);
    // A raw config is enough because the group describes every step itself and names no colour
    // space. Float in and out keeps the processor from quantising to integer codes.
    return OCIO::Config::CreateRaw()->getProcessor(group)->getOptimizedCPUProcessor(OCIO::BIT_DEPTH_F32, OCIO::BIT_DEPTH_F32,
                                                                                    OCIO::OPTIMIZATION_DEFAULT);
}

std::unique_ptr<CVxComplexFrameBuffer> Input() {
    const F format(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 0, 0, 0);
    std::unique_ptr<CVxComplexFrameBuffer> in(CVxComplexFrameBuffer::Create(kWidth, kHeight, format));
    f32* p = reinterpret_cast<f32*>(in->GetWritableData());
    // A fixed seed gives the same frame on every run. The generator wraps modulo 2^32 by unsigned
    // arithmetic; its upper 24 bits are used, since the low bits of such a generator repeat
    // quickly, and 24 bits fit an f32 exactly. The samples run from 0.05 to 0.95.
    u32 s = 12345;
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i, p += 4) {
        for (int c = 0; c < 3; ++c) {
            s = s * 1664525u + 1013904223u;
            p[c] = 0.05f + 0.9f * f32(s >> 8) / f32(1 << 24);
        }
        p[3] = 1.0f;
    }
    return in;
}

// The tone curves' table as the engine compiled it (row 0, rgb).
bool ReadToneTable(SEngine& e, SChain& chain) {
    // The operator is looked up by the grading's name, and the caller renders once beforehand so
    // that there is a compiled table to read.
    auto* op = e.engine.FindOperator("*gradingbench");
    if (!op) return false;
    for (u32 i = 0; i < op->GetLayerCount(); ++i) {
        auto* l = op->GetLayer(i);
        if (l->GetEffectName().Compare("KvColor.ToneCurves", 1) != 0) continue;
        const CVxShaderLookupTable* t = l->FindTableOfUnit(2);
        if (!t || !t->GetRows()) return false;
        // The table has four floats per entry and the copy keeps three: entry 1023 moves from
        // offset 4092 to offset 3069.
        chain.tone.resize(1024 * 3);
        for (u32 k = 0; k < 1024; ++k)
            for (u32 c = 0; c < 3; ++c) chain.tone[k * 3 + c] = t->GetRows()[k * 4 + c];
        return true;
    }
    return false;
}

void BM_FiveLayers(benchmark::State& state) {
    const unsigned threads = unsigned(state.range(0));
    SChain chain;
    std::unique_ptr<CVxComplexFrameBuffer> input = Input();
    std::vector<std::unique_ptr<SEngine>> engines;
    for (unsigned t = 0; t < threads; ++t) engines.push_back(std::make_unique<SEngine>(chain, input.get()));
    // The order matters: the first render compiles the curves, ReadToneTable copies them into the
    // chain, and OtherChain then builds its 1D table from that copy. One engine suffices, as all
    // are set up with the same grading.
    if (!engines[0]->Render() || !ReadToneTable(*engines[0], chain)) {
        state.SkipWithError("the engine did not render the grading");
        return;
    }
    const auto cpu = OtherChain(chain);
    const size_t floats = size_t(kWidth) * kHeight * 4;
    // Allocated without initial values; the check below has the processor write the whole frame
    // before anything is compared.
    std::unique_ptr<f32[]> theirs(new f32[floats]);
    const f32* src = reinterpret_cast<const f32*>(input->GetData());
    std::unique_ptr<f32[]> copyOut(new f32[floats]);

    const auto ours = [&] {
        // A single engine runs on the calling thread, which keeps thread creation out of the
        // one-thread row.
        if (threads == 1) {
            engines[0]->Render();
            return;
        }
        std::vector<std::thread> pool;
        // The index is captured by value, because the loop goes on changing t while the threads
        // start. Thread t uses engine t alone.
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back([&, t] { engines[t]->Render(); });
        for (auto& p : pool) p.join();
    };
    const auto other = [&] {
        if (threads == 1) {
            OCIO::PackedImageDesc in(const_cast<f32*>(src), kWidth, kHeight, 4);
            OCIO::PackedImageDesc out(theirs.get(), kWidth, kHeight, 4);
            cpu->apply(in, out);
            return;
        }
        // Row bands over the same number of threads.
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                // The end of one band is computed like the start of the next, so the bands meet
                // without gap or overlap even where the height does not divide evenly. Eight
                // threads get 270 rows each and fifteen get 144. All bands share one processor and
                // write separate rows.
                const u32 y0 = kHeight * t / threads, y1 = kHeight * (t + 1) / threads;
                OCIO::PackedImageDesc in(const_cast<f32*>(src) + size_t(y0) * kWidth * 4, kWidth, y1 - y0, 4);
                OCIO::PackedImageDesc out(theirs.get() + size_t(y0) * kWidth * 4, kWidth, y1 - y0, 4);
                cpu->apply(in, out);
            });
        for (auto& p : pool) p.join();
    };
    SRow row{"five-layer grading (CDL, gamma, tone curves, matrix, 33^3 cube)", "4096x2160 RGBA f32", threads,
             "OpenColorIO " + std::string(OCIO::GetVersion()) + " CPU processor" + (threads > 1 ? ", row bands" : ""),
             "rgb within 4e-3 (one table step of the tone curves near white), every engine's frame"};
    RunJob(
        state, row,
        [&] {
            ours();
            other();
            SAgreement worst;
            for (const auto& e : engines) {
                // The last two arguments select the channel: every fourth float, starting at 0, 1
                // and 2. Alpha is left out.
                const SAgreement g = Compare(reinterpret_cast<const f32*>(e->output->GetData()), theirs.get(), floats, kTolerance, 4, 0);
                const SAgreement g1 = Compare(reinterpret_cast<const f32*>(e->output->GetData()), theirs.get(), floats, kTolerance, 4, 1);
                const SAgreement g2 = Compare(reinterpret_cast<const f32*>(e->output->GetData()), theirs.get(), floats, kTolerance, 4, 2);
                // Merges the channels of all engines into one result: the counts add up, and the
                // largest difference is kept together with its index.
                for (const SAgreement* x : {&g, &g1, &g2}) {
                    worst.uCompared += x->uCompared;
                    if (x->dMaxDiff > worst.dMaxDiff) worst.dMaxDiff = x->dMaxDiff, worst.uWorstIndex = x->uWorstIndex;
                }
            }
            // Decided from the merged maximum, so one sample beyond the tolerance in any engine's
            // frame fails the whole check.
            worst.bAgree = worst.dMaxDiff <= kTolerance;
            return Agreed(state, worst, kTolerance, "graded frames");
        },
        ours, other, [&] { std::memcpy(copyOut.get(), src, floats * 4); });
    // One pass of ours grades a frame per engine, while a pass of the other side grades a single
    // frame shared by its bands. Dividing by the thread count brings both to time per frame: 800
    // ms with 8 engines counts as 100 ms. The other side's figure needs no division.
    state.counters["ours_ms_per_grading"] = state.counters["ours_ms"] / threads;
    state.counters["other_ms_per_frame"] = state.counters["other_ms"];
}
// The argument is the number of engines and also the number of bands. Real time is used because
// the work runs on threads whose CPU time the calling thread does not show.
BENCHMARK(BM_FiveLayers)->Arg(1)->Arg(8)->Arg(15)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

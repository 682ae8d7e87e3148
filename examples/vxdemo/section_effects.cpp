// Effects on the CPU engine: a five-layer grading of the library's own
// templates renders a frame through RenderCompositionToFrameBuffer, the
// frame is written, the grading is baked into a 33^3 cube and exported,
// and each layer's share of the render time is printed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Demo.h"
#include "DemoFixtures.h"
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

constexpr u32 kW = 960, kH = 540;

// Builds a layer from an effect name and its number parameters. The caller owns the returned
// object.
CVxShaderParamStorage* Layer(const char* effect, std::initializer_list<std::pair<const char*, f64>> values) {
    auto* l = new CVxShaderParamStorage();
    l->SetEffectName(effect);
    for (const auto& [n, v] : values) l->SetDouble(n, v, "");
    return l;
}

// The five layers in the order they are applied. The pointers are plain and owned by the caller;
// EffectsSection copies them into its gradings and deletes the originals at the end.
std::vector<CVxShaderParamStorage*> FiveLayers() {
    CVxShaderParamStorage* tone = Layer("KvColor.ToneCurves", {});
    tone->SetString("ToneCurvesRed", "0:0@0;0.25@0.3;0.75@0.8;1@1", "");
    tone->SetString("ToneCurvesBlue", "0:0@0;0.5@0.45;1@1", "");
    CVxShaderParamStorage* lut = Layer("QUORAN.LUT.Adaptive", {});
    // This is the name under which the cube is offered to the provider, so the two strings have to
    // change together.
    lut->SetString("LUT", "demo33", "");
    return {Layer("ASC-Combined", {{"slope.X", 1.03}, {"slope.Z", 0.95}, {"offset.Y", 0.01}, {"power.X", 1.1}, {"saturation", 0.9}}),
            Layer("QUORAN.Primary", {{"gammaLow.X", 0.9}, {"gammaLow.Y", 0.9}, {"gammaLow.Z", 0.9}}), tone,
            Layer("QUORAN.ColorSpace", {{"matrixR.r", 0.9}, {"matrixR.g", 0.05}, {"matrixR.b", 0.05}}), lut};
}

// Returns the milliseconds of one render, or -1 if no frame came back. With out set the caller
// takes over the frame, which may be null; otherwise it is freed here. The time is taken before
// that, so freeing does not count.
double RenderMs(CVxCPUCompositingEngine& engine, CVxSimpleCompDataProvider& provider, const char* program, CVxFrameBuffer** out) {
    CVxString p(program);
    const auto t0 = std::chrono::steady_clock::now();
    CVxFrameBuffer* frame = RenderCompositionToFrameBuffer(engine, p, provider, true, 0, nullptr, nullptr, false, false);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (out)
        *out = frame;
    else
        delete frame;
    return frame ? ms : -1.0;
}

int EffectsSection() {
    const F format(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 0, 0, 0);
    std::unique_ptr<CVxComplexFrameBuffer> input(CVxComplexFrameBuffer::Create(kW, kH, format));
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x) {
            // Red ramps across and green ramps down, both reaching exactly 1 at the last pixel
            // because of the - 1. Blue waves between 0.1 and 0.9.
            const f32 p[4] = {x / f32(kW - 1), y / f32(kH - 1), 0.5f + 0.4f * std::sin(x * 0.02f), 1.0f};
            input->SetPixel(x, y, p);
        }
    CVx3DLUT cube;
    // Red is compressed and lifted, green gets a slight power curve, and blue is scaled with some
    // red mixed in. The middle node (16, 16, 16) holds about 0.5, 0.467 and 0.475.
    vxdemo::FillCube(cube, 33, [](u32 r, u32 g, u32 b, f32* e) {
        e[0] = f32(0.92 * r / 32.0 + 0.04), e[1] = f32(std::pow(g / 32.0, 1.1)), e[2] = f32(0.85 * b / 32.0 + 0.1 * r / 32.0);
    });
    cube.SetTitle("demo33");

    auto* grading = new CVxGradingParamStorage();
    grading->SetName("*gradingdemo");
    std::vector<CVxShaderParamStorage*> layers = FiveLayers();
    // The grading gets copies, which leaves the originals free for the single-layer runs below.
    for (CVxShaderParamStorage* l : layers) grading->AddLayer(new CVxShaderParamStorage(*l));

    CVxCPUCompositingEngine engine;
    CVxSimpleCompDataProvider provider;
    // The program text finds its inputs by these names: "in" is the frame and "*gradingdemo" the
    // grading. The engine and provider work with pointers to input and cube, which therefore stay
    // alive to the end of the function.
    provider.SetFrameBuffer("in", input.get(), nullptr);
    provider.SetGrading("*gradingdemo", grading);
    provider.SetLUT("demo33", &cube);

    CVxFrameBuffer* frame = nullptr;
    const double first = RenderMs(engine, provider, "in|*gradingdemo", &frame);
    // Takes ownership of the frame. The pointer from the cast below is just a view of the same
    // object, and is null if there is no frame or it is of another type.
    std::unique_ptr<CVxFrameBuffer> graded(frame);
    auto* complex = dynamic_cast<CVxComplexFrameBuffer*>(graded.get());
    if (first < 0 || !complex) {
        std::printf("the grading did not render (error %u)\n", engine.GetRenderError());
        grading->Release();
        return 1;
    }
    // The same engine runs the same program again, so the difference from the first time is work
    // that is done once. No frame is kept.
    const double again = RenderMs(engine, provider, "in|*gradingdemo", nullptr);
    std::printf("five layers on %ux%u: first render %.2f ms (compiles the layers), then %.2f ms\n", kW, kH, first, again);

    const std::string bmp = std::string(vxdemo::OutputFolder()) + "/effects_graded.bmp";
    std::vector<u8> row(size_t(kW) * 4);
    // Each call fills the same row buffer and returns its address, so a row is valid until the
    // next one is requested.
    const bool wrote = vxdemo::WriteBmp32(bmp.c_str(), kW, kH, [&](unsigned y) -> const void* {
        std::vector<f32> px(size_t(kW) * 4);
        complex->ReadRowFloat4(y, 0, kW, px.data());
        for (u32 x = 0; x < kW; ++x)
            for (u32 c = 0; c < 3; ++c) row[x * 4 + c] = u8(std::lround(std::clamp(px[x * 4 + 2 - c], 0.0f, 1.0f) * 255.0f));
        for (u32 x = 0; x < kW; ++x) row[x * 4 + 3] = 255;
        return row.data();
    });
    std::printf("graded frame %s %s\n", wrote ? "written to" : "NOT written to", bmp.c_str());

    // Each layer alone, so its own cost shows.
    for (u32 k = 0; k < layers.size(); ++k) {
        auto* single = new CVxGradingParamStorage();
        single->SetName("*gradingone");
        single->AddLayer(new CVxShaderParamStorage(*layers[k]));
        // A new engine for each layer, so that nothing prepared for an earlier layer shortens its
        // time.
        CVxCPUCompositingEngine one;
        CVxSimpleCompDataProvider p;
        p.SetFrameBuffer("in", input.get(), nullptr);
        p.SetGrading("*gradingone", single);
        p.SetLUT("demo33", &cube);
        // An untimed first render takes the one-off compile cost; the second, on the same engine,
        // is the figure printed.
        RenderMs(one, p, "in|*gradingone", nullptr);
        const double ms = RenderMs(one, p, "in|*gradingone", nullptr);
        std::printf("  layer %u %-20s %.2f ms\n", k + 1, layers[k]->GetEffectName().GetText(), ms);
        single->Release();
    }

    // The bake does not go through the provider, so the table that the LUT layer needs is passed
    // in this list.
    std::vector<CVx3DLUT*> luts{&cube};
    const auto t0 = std::chrono::steady_clock::now();
    // No buffer is supplied, so the result is a table allocated by the callee. It is returned
    // through FreeTable below, not with delete.
    f32* table = VxRenderGradingOnCPU(&engine, grading, true, 33, nullptr, 0, CVxString(), &luts);
    const double bakeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!table) {
        std::printf("the bake failed\n");
        grading->Release();
        return 1;
    }
    const std::string cubePath = std::string(vxdemo::OutputFolder()) + "/effects_graded.cube";
    if (FILE* f = std::fopen(cubePath.c_str(), "w")) {
        std::fprintf(f, "TITLE \"five-layer grading\"\nLUT_3D_SIZE 33\n");
        // Writes 33 * 33 * 33 = 35937 lines of three numbers in the table's own order.
        for (u32 i = 0; i < 33 * 33 * 33; ++i) std::fprintf(f, "%.6f %.6f %.6f\n", table[i * 3], table[i * 3 + 1], table[i * 3 + 2]);
        std::fclose(f);
        // Node (16, 16, 16) has the index 16 + 33 * 16 + 1089 * 16 = 17968, the centre of the
        // table, and stands for an input of 16 / 32 = 0.5 on each axis.
        std::printf("baked 33^3 in %.2f ms, exported to %s; mid grey -> %.4f %.4f %.4f\n", bakeMs, cubePath.c_str(),
                    table[(16 + 33 * 16 + 1089 * 16) * 3], table[(16 + 33 * 16 + 1089 * 16) * 3 + 1],
                    table[(16 + 33 * 16 + 1089 * 16) * 3 + 2]);
    }
    VxGetCPURenderServices().FreeTable(table);
    for (CVxShaderParamStorage* l : layers) delete l;
    grading->Release();
    return 0;
}

}  // namespace

VX_DEMO_SECTION("effects", 57, EffectsSection);

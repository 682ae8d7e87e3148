// Effect layers on the CPU engine: random templates from the effect grammar
// with random parameters compile into a layer, which renders a 16 x 8
// image with and without a mask; true or false, never outside a buffer.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "EffectGrammar.h"
#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/detail/VxCPUEffectLayer.h"
#include "imaging/cpuengine/detail/VxEffectTemplateCache.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxCompDataProvider.h"

using namespace VX_NAMESPACE;
using namespace VX_NAMESPACE::Tintora;
using F = SVxFrameBufferFormat;

namespace {

struct SFiles {
    std::string cube, curve;
    SFiles() {
        char dir[] = "/tmp/vx_fuzz_fx_XXXXXX";
        if (!mkdtemp(dir)) return;
        cube = std::string(dir) + "/cube.cube";
        curve = std::string(dir) + "/curve.cube";
        std::ofstream c(cube);
        c << "LUT_3D_SIZE 2\n";
        for (int i = 0; i < 8; ++i) c << (i & 1) << " " << ((i >> 1) & 1) << " " << (i >> 2) << "\n";
        std::ofstream d(curve);
        d << "LUT_1D_SIZE 3\n0 0 0\n0.5 0.5 0.5\n1 1 1\n";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SFiles files;
    if (size > 4096) return 0;
    vxfuzz::SReader reader{data, size};
    const vxfuzz::SEffectCase c = vxfuzz::MakeEffectCase(reader, files.cube, files.curve);

    CVxCPUCompositingEngine engine;
    CVxSimpleCompDataProvider provider;
    CVx3DLUT provided;
    provided.Allocate(2, (size & 1) != 0);
    provider.SetLUT("provided", &provided);
    const F format(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 0, 0, 0);
    std::unique_ptr<CVxComplexFrameBuffer> image(CVxComplexFrameBuffer::Create(16, 8, format));
    std::unique_ptr<CVxComplexFrameBuffer> target(CVxComplexFrameBuffer::Create(16, 8, format));
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 16; ++x) {
            const f32 p[4] = {x / 15.0f, y / 7.0f, 0.5f, 1.0f};
            image->SetPixel(x, y, p);
        }
    provider.SetFrameBuffer("in", image.get(), nullptr);

    auto* grading = new CVxGradingParamStorage();
    grading->SetName("*gradingfuzz");
    auto* layer = new CVxShaderParamStorage();
    layer->SetEffectName("FuzzEffect");
    for (const auto& [n, v] : c.values) layer->SetString(n.c_str(), v.c_str(), "");
    layer->SetOpacity(c.opacity);
    layer->SetMaskMode(c.maskMode);
    layer->SetVectorMask(c.vectorMask);
    grading->AddLayer(layer);
    provider.SetGrading("*gradingfuzz", grading);

    // Built as the cache would, but kept out of it: every input is a new template.
    std::unique_ptr<SVxCachedTemplate> record = VxBuildEffectTemplateRecordFromText("FuzzEffect", c.text.c_str(), CVxString(), 2);
    {
        // The layer reads the provider through a render's state: a render
        // of the plain input sets it.
        CVxString program("in");
        const u32 sz[2] = {16, 8};
        engine.bRender(program, &provider, sz, sz, nullptr, target.get(), nullptr, nullptr, false, 0, false, 1.0, 2);
    }
    try {
        CVxCPUCompositingEngine::COperator::CLayer compiled(&engine, grading, 0, c.pixelSize, record.get());
        std::unique_ptr<f32[]> mask(new f32[16 * 8]);
        for (int i = 0; i < 16 * 8; ++i) mask[i] = f32(i % 3) * 0.5f;
        if (compiled.GetPassCount() > 0) {
            (void)compiled.RenderLayer(target.get(), image.get(), nullptr);
            (void)compiled.RenderLayer(target.get(), image.get(), mask.get());
            (void)compiled.RenderLayer(target.get(), target.get(), mask.get());
        }
    } catch (IVxCompositingEngine::ERenderError) {}
    grading->Release();
    return 0;
}

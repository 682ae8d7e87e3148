#pragma once
// Effect tests: one template root per process holding the fixture templates
// and the library's own, a grading of one or more layers, and a render of
// a small frame through it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/detail/VxCPUEffectLayer.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "imaging/markup/VxShaderManager.h"

namespace fxtest {

using namespace VX_NAMESPACE;
using namespace VX_NAMESPACE::Tintora;
using Engine = CVxCPUCompositingEngine;
using Layer = CVxCPUCompositingEngine::COperator::CLayer;

// Copies of the template folders, so the registry sees plain folders; gone
// at process exit.
class CTemplateRoot {
public:
    CTemplateRoot() {
        namespace fs = std::filesystem;
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "vx_fx_XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        m_Root = pattern;
        for (const char* source : {VX_TEST_FIXTURE_TEMPLATES, VX_TEST_LIBRARY_TEMPLATES}) {
            if (!fs::is_directory(source, ec)) continue;
            for (const auto& group : fs::directory_iterator(source, ec))
                if (group.is_directory())
                    fs::copy(group.path(), fs::path(m_Root) / group.path().filename(), fs::copy_options::recursive, ec);
        }
        CVxShaderManager::GetInstance(CVxString(m_Root.c_str()));
    }
    ~CTemplateRoot() {
        std::error_code ec;
        if (!m_Root.empty()) std::filesystem::remove_all(m_Root, ec);
    }
    const std::string& Path() const { return m_Root; }

private:
    std::string m_Root;
};

inline const CTemplateRoot& TemplateRoot() {
    static CTemplateRoot root;
    return root;
}

// A LUT file in the template root: a 2^3 cube whose red output is red
// times redScale (1: identity), or a 1D identity of 4 entries.
inline std::string WriteLutFile(const char* name, bool is3D, double redScale = 1.0) {
    const std::string path = TemplateRoot().Path() + "/" + name;
    std::ofstream f(path);
    if (is3D) {
        f << "LUT_3D_SIZE 2\n";
        for (int b = 0; b < 2; ++b)
            for (int g = 0; g < 2; ++g)
                for (int r = 0; r < 2; ++r) f << r * redScale << " " << g << " " << b << "\n";
    } else {
        f << "LUT_1D_SIZE 4\n";
        for (int i = 0; i < 4; ++i) f << i / 3.0 << " " << i / 3.0 << " " << i / 3.0 << "\n";
    }
    return path;
}

inline SVxFrameBufferFormat Float4(u32 w) {
    SVxFrameBufferFormat f(SVxFrameBufferFormat::kTypeRGBA, SVxFrameBufferFormat::kPrecision32Float, SVxFrameBufferFormat::kOrderRGB, 0, 0,
                           0, 0);
    f.SetAlignedLineStride(w);
    return f;
}

// Pixel (x, y) = ((x + 1) / 32, (y + 1) / 16, k, 1).
inline std::unique_ptr<CVxComplexFrameBuffer> Frame(u32 w, u32 h, f32 k = 0.5f) {
    std::unique_ptr<CVxComplexFrameBuffer> f(CVxComplexFrameBuffer::Create(w, h, Float4(w)));
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const f32 p[4] = {(x + 1) / 32.0f, (y + 1) / 16.0f, k, 1.0f};
            f->SetPixel(x, y, p);
        }
    return f;
}

inline std::array<f32, 4> Px(const CVxComplexFrameBuffer& f, u32 x, u32 y) {
    std::array<f32, 4> p{};
    f.GetPixel(x, y, p.data());
    return p;
}

// A new layer of the effect with parameter texts ("name", "value" pairs).
inline CVxShaderParamStorage* MakeLayer(const char* effect, std::initializer_list<std::pair<const char*, const char*>> values = {}) {
    auto* layer = new CVxShaderParamStorage();
    layer->SetEffectName(effect);
    for (const auto& [name, value] : values) layer->SetString(name, value, "");
    return layer;
}

// An engine, a provider with a 16 x 8 frame "in" and the grading "*gradingfx".
struct Rig {
    Engine engine;
    CVxSimpleCompDataProvider provider;
    CVxGradingParamStorage* grading = new CVxGradingParamStorage();
    std::unique_ptr<CVxComplexFrameBuffer> input;
    std::unique_ptr<CVxComplexFrameBuffer> output;
    u32 size[2];

    explicit Rig(u32 w = 16, u32 h = 8) : input(Frame(w, h)), output(Frame(w, h, 0.0f)), size{w, h} {
        TemplateRoot();
        grading->SetName("*gradingfx");
        provider.SetFrameBuffer("in", input.get(), nullptr);
        provider.SetGrading("*gradingfx", grading);
    }
    ~Rig() { grading->Release(); }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    void Add(CVxShaderParamStorage* layer) { grading->AddLayer(layer); }
    bool Render(f64 pixelSize = 1.0, u32 version = 2) {
        CVxString program("in|*gradingfx");
        return engine.bRender(program, &provider, size, size, nullptr, output.get(), nullptr, nullptr, false, 0, false, pixelSize, version);
    }
    Engine::COperator* Operator() const { return engine.FindOperator("*gradingfx"); }
    Layer* CompiledLayer(u32 i) const { return Operator() ? Operator()->GetLayer(i) : nullptr; }
};

}  // namespace fxtest

#pragma once
// A device engine on the CPU device: frames, a provider, gradings made of
// fixture effects, and one template root for the whole test program (the
// registry is process-wide) holding the fixture templates and, when they
// exist, the library's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/cpuengine/VxCPUShaderMachine.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "imaging/markup/VxShaderManager.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/picton/PnGPUVideoFrame.h"

namespace vxtest {

using namespace VX_NAMESPACE;
using namespace VX_NAMESPACE::Tintora;

// The registry's root, made once: a temporary folder with a link to each
// template folder.
inline const std::string& EngineTemplateRoot() {
    static const std::string root = [] {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/vx_engine_templates_XXXXXX";
        const char* made = mkdtemp(pattern);
        std::string r = made ? made : "/tmp";
        const fs::path here = fs::path(VX_TEST_SOURCE_DIR);
        std::error_code ec;
        fs::create_directory_symlink(here / "tests/imaging/gpuengine/templates/00_EngineFixtures", fs::path(r) / "00_EngineFixtures", ec);
        if (fs::is_directory(here / "templates", ec))
            for (const auto& e : fs::directory_iterator(here / "templates", ec))
                if (e.is_directory()) fs::create_directory_symlink(e.path(), fs::path(r) / e.path().filename(), ec);
        CVxShaderManager::GetInstance(CVxString(r.c_str()));
        return r;
    }();
    return root;
}

inline void InstallEngine() {
    EngineTemplateRoot();
    VxInstallCPUShaderMachine();
    VxInstallDeviceEngine();
}

// A frame of the CPU device, pixel (x, y) = (x / 16, y / 16, k, 1).
inline SB::VideoFrameRef MakeEngineFrame(const KG::DeviceRef& device, i32 w, i32 h, f32 k = 0.5f,
                                         moxmediatypes::PixelFormat format = moxmediatypes::kPixelFormat_DeviceFloatA) {
    SB::VideoFrameRef f;
    EXPECT_EQ(PN::CreateGPUVideoFrame(device, w, h, format, f), PN::kSuccess);
    if (!f || format.code != moxmediatypes::kPixelFormat_DeviceFloatA.code) return f;
    auto* pix = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(f);
    auto* mem = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(f);
    for (i32 y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<f32*>(mem->GetDeviceAddress() + u64(y) * pix->GetRowBytes());
        for (i32 x = 0; x < w; ++x) {
            row[4 * x + 0] = x / 16.0f;
            row[4 * x + 1] = y / 16.0f;
            row[4 * x + 2] = k;
            row[4 * x + 3] = 1.0f;
        }
    }
    return f;
}

inline const f32* Pixel(const SB::VideoFrameRef& f, u32 x, u32 y) {
    auto* pix = SB::QueryInterface<PN::IVideoFrame2DPixelMemoryAccess>(f);
    auto* mem = SB::QueryInterface<PN::IGPUVideoFrameMemoryAccess>(f);
    return reinterpret_cast<const f32*>(mem->GetDeviceAddress() + u64(y) * pix->GetRowBytes()) + 4 * x;
}

// One layer of effect with a parameter away from its default.
inline CVxShaderParamStorage* MakeLayer(const char* effect, const char* parameter = "Amount", f64 value = 0.75) {
    auto* l = new CVxShaderParamStorage;
    l->SetEffectName(effect);
    if (parameter) l->SetDouble(parameter, value, "0");
    return l;
}

struct SGrading {
    CVxGradingParamStorage* grading = new CVxGradingParamStorage();
    ~SGrading() { grading->Release(); }
    SGrading& Add(CVxShaderParamStorage* layer) {
        grading->AddLayer(layer);
        return *this;
    }
};

struct SEngineRig {
    KG::DeviceRef device = std::make_shared<KG::Device>();
    CVxKGCompositingEngine engine;
    CVxSimpleCompDataProvider provider;
    SB::VideoFrameRef input;
    SB::VideoFrameRef output;

    // install false: the caller installed, and may have put stubs over
    // the kernels since, which another install would replace.
    explicit SEngineRig(i32 w = 8, i32 h = 4, bool install = true) {
        if (install) InstallEngine();
        input = MakeEngineFrame(device, w, h);
        output = input;
        provider.SetVideoFrame("frame", &input);
    }
    bool Run(const char* script, f64 scale = 1.0, i32 sequence = 0x7FFFFFFF) {
        return engine.bRender(CVxString(script), &provider, &output, sequence, scale, 0);
    }
    void AddGrading(const char* name, SGrading& g) {
        g.grading->SetName(name);
        provider.SetGrading(name, g.grading);
    }
};

}  // namespace vxtest

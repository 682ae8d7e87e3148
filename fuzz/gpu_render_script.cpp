// Device render scripts: any text, raw or built from the steps' grammar,
// against two frames, a LUT and two gradings, at hostile scales and with
// no provider, renders or fails; the device is released after every render
// and the calibration cache stays within its bound.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "imaging/gpuengine/VxDeviceEngine.h"
#include "imaging/gpuengine/VxKGCompositingEngine.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "imaging/markup/VxCompDataProvider.h"
#include "platform/moxcore/MoxAssert.h"
#include "platform/moxcore/MoxLogging.h"
#include "platform/picton/PnGPUVideoFrame.h"

namespace {

using vxfuzz::Check;
using namespace VX_NAMESPACE;
using namespace VX_NAMESPACE::Tintora;

struct SWorld {
    KG::DeviceRef device = std::make_shared<KG::Device>();
    SB::VideoFrameRef a, b, empty;
    CVx3DLUT lut;
    CVxGradingParamStorage* graded = new CVxGradingParamStorage();
    CVxGradingParamStorage* plain = new CVxGradingParamStorage();
    CVxSimpleCompDataProvider provider;

    SWorld() {
        VxInstallDeviceEngine();
        // Reports are expected; keep them off stderr.
        moxcore::debug::SetAssertSink([](const moxcore::debug::AssertReport&) {});
        moxcore::logging::SetLogSink([](const moxcore::logging::LogMessage&) {});
        PN::CreateGPUVideoFrame(device, 8, 4, moxmediatypes::kPixelFormat_DeviceFloatA, a);
        PN::CreateGPUVideoFrame(device, 8, 4, moxmediatypes::kPixelFormat_DeviceHalfA, b);
        lut.Allocate(4, true);
        auto* layer = new CVxShaderParamStorage;
        layer->SetEffectName("NoSuchFuzzEffect");
        layer->SetDouble("Amount", 0.5, "0");
        graded->AddLayer(layer);
        provider.SetVideoFrame("frame", &a);
        provider.SetVideoFrame("half", &b);
        provider.SetLUT("L", &lut);
        provider.SetGrading("*gradingA", graded);
        provider.SetGrading("*gradingB", plain);
    }
    ~SWorld() {
        provider.SetGrading("*gradingA", nullptr);
        provider.SetGrading("*gradingB", nullptr);
        graded->Release();
        plain->Release();
    }
};

const char* const kSteps[] = {
    "frame",       "half",      "L",         "?",           "*push",     "*pop",     "*gradingA",  "*gradingB",
    "*gradingB!",  "*lut",      "*fade 0.5", "*fade nan",   "*fade inf", "*fade -0", "*fade 0x10", "*fade 1e-400",
    "*fade 1e400", "*lut!",     "*mask x",   "*noop",       "",          "||",       "../x.cube",  "../../etc/passwd",
    "/etc/passwd", "/dev/zero", "/tmp",      "missing.cube"};

const f64 kScales[] = {1.0, 0.5, 2.0, 0.0, -1.0, std::numeric_limits<f64>::quiet_NaN(), std::numeric_limits<f64>::infinity()};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    static SWorld world;
    static CVxKGCompositingEngine engine;
    std::string script;
    vxfuzz::SReader r{data, size};
    const u8 mode = r.Take<u8>();
    const f64 scale = kScales[r.Take<u8>() % (sizeof kScales / sizeof *kScales)];
    if (mode & 1) {
        // Grammar: each byte picks a step; a long run repeats the input.
        const u32 repeat = (mode & 2) ? 1000 : 1;
        for (u32 k = 0; k < repeat; ++k)
            for (size_t i = 0; i < r.n; ++i) {
                if (!script.empty()) script += '|';
                script += kSteps[r.p[i] % (sizeof kSteps / sizeof *kSteps)];
            }
    } else {
        script.assign(reinterpret_cast<const char*>(r.p), r.n);
    }
    SB::VideoFrameRef frame = (mode & 4) ? world.b : world.a;
    if (mode & 8) frame = world.empty;
    CVxString text(script.c_str(), u32(script.size()));
    IVxCompDataProvider* provider = (mode & 16) ? nullptr : &world.provider;
    engine.bRender(text, provider, &frame, (mode & 32) ? 3 : 0x7FFFFFFF, scale, mode);
    Check(engine.m_pDevice == nullptr);
    Check(engine.m_CalibrationList.size() <= CVxKGCompositingEngine::kMaxCalibrationLUTs);
    // A relative name never resolves above the folders it is looked up in.
    for (const auto& c : engine.m_CalibrationList) Check(c.key.find("/../") == std::string::npos);
    return 0;
}

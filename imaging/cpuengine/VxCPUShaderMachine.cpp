/*
 * Connects the CPU shader context to the two interfaces through which other libraries ask for
 * shader work. The pass runner hands each list of passes to a context made for that call, and can
 * also write the LogC parameters into a script interpreter as named variables. The render services
 * forward the colour-curves pass to the engine class and answer other requests with null, false or
 * nothing. VxInstallCPUShaderMachine registers one static object of each kind; neither has data
 * members, so calls share no state through them.
 */
#include "imaging/cpuengine/VxCPUShaderMachine.h"

#include <memory>

#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/cpuengine/detail/VxCPUShaderContext.h"
#include "imaging/framebuffer/detail/VxPassRunner.h"
#include "imaging/grading/curves/VxAlexaLogCParams.h"
#include "imaging/grading/document/VxRenderServices.h"
#include "imaging/script/VxScriptParser.h"

VX_NAMESPACE_BEGIN

namespace {

// Each call builds its own context (about 27 KB, so on the heap), so
// buffers on different threads do not share one.
class CVxCPUPassRunner final : public IVxPassRunner {
public:
    // The context ends with the call, so textures and uniforms set for one list cannot reach the
    // next.
    bool RunPasses(Tintora::CVxComplexFrameBuffer* destination, Tintora::CVxComplexFrameBuffer* source, const CVxString* names, u32 count,
                   CVxScriptParser* interpreter) override {
        auto ctx = std::make_unique<CVxCPUShaderContext>();
        return ctx->RunPasses(destination, source, names, count, interpreter, 1, 1.0f, nullptr, 0, 0, nullptr, 0);
    }
    bool RunPasses(CVxFastFrameBuffer* destination, CVxFastFrameBuffer* source, const CVxString* names, u32 count,
                   CVxScriptParser* interpreter) override {
        auto ctx = std::make_unique<CVxCPUShaderContext>();
        // This overload runs through a free function that borrows the context; the unique_ptr
        // still frees it on return.
        return RunCPUShaderOnFastFrameBuffers(ctx.get(), destination, source, names, count, interpreter, 1, 1.0f, nullptr, 0, 0, nullptr,
                                              0);
    }
    // Writes one variable per component, in the name.x form that SetUniformFromScript looks up.
    // With alpha that is 14 values times four components, 56 variables, and kelvin and preGain
    // play no part. Without alpha it is 42 variables, then nine for the matrix and three for the
    // prescale.
    void SetAlexaLogCUniforms(CVxScriptParser& interp, f64 exposureIndex, u32 kelvin, bool withAlpha, bool preGain) override {
        SVxAlexaLogCParams p;
        ComputeAlexaLogCParameters(p, exposureIndex);
        // Paired with kNames by index: a value added or moved here needs the same change there, or
        // variables get each other's numbers.
        const f64 values[14] = {p.cutPointParam,  p.blackSignalParam, p.blackOffset, p.linSlope,      p.linOffset,
                                p.encodingGain,   p.encodingOffset,   p.maxValue,    p.graySignalRcp, p.maxValueM08,
                                p.negMaxValueM08, p.maxValueM08Rcp,   p.maxValueGT1, p.dSqr};
        static const char* const kNames[14] = {"cutPointParam",  "blackSignalParam", "blackOffset", "linSlope",      "linOffset",
                                               "encodingGain",   "encodingOffset",   "maxValue",    "graySignalRcp", "maxValueM08",
                                               "negMaxValueM08", "maxValueM08Rcp",   "maxValueGT1", "dSqr"};
        // The joined name is a temporary that lasts until the end of the statement.
        auto set = [&](const char* name, const char* component, f64 v) {
            interp.SetVariable((CVxString(name) + component).GetText(), nullptr, v);
        };
        for (int i = 0; i < 14; ++i) {
            for (const char* c : {".x", ".y", ".z"}) set(kNames[i], c, values[i]);
            // Without alpha the w components are not touched, so they keep what the interpreter
            // already has for them.
            if (withAlpha) set(kNames[i], ".w", values[i]);
        }
        if (withAlpha) return;
        // Fills the matrix inside p, so it has to run before the loops below read it.
        GetAlexaWhiteBalanceMatrix(p, kelvin);
        static const char* const kRows[3] = {"wgMatrixR0", "wgMatrixR1", "wgMatrixR2"};
        static const char* const kXYZ[3] = {".x", ".y", ".z"};
        // The matrix is stored row by row: wgMatrixR1.z is element 3 * 1 + 2 = 5.
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k) set(kRows[r], kXYZ[k], p.wgMatrix[3 * r + k]);
        for (const char* c : kXYZ) set("invPrescale", c, preGain ? 0.05 : 1.0);
    }
};

// The library's render services: the colour-curves pass; engines and
// renders come with the engine itself and fail until then.
class CVxCPURenderServices final : public Tintora::IVxRenderServices {
public:
    using Engine = Tintora::CVxCPUCompositingEngine;
    using Device = Tintora::CVxKGCompositingEngine;
    // Both kinds of engine are refused with null, which is why the DeleteEngine overloads have
    // nothing to free.
    Engine* CreateCPUEngine(const Tintora::SVxColorManagementSettings&) override { return nullptr; }
    Device* CreateDeviceEngine(const Tintora::SVxColorManagementSettings&) override { return nullptr; }
    void DeleteEngine(Engine*) override {}
    void DeleteEngine(Device*) override {}
    void GetColorManagementSettings(Engine*, Tintora::SVxColorManagementSettings&) override {}
    Tintora::IVxRenderProvider* CreateProvider() override { return nullptr; }
    // Reports failure without touching the message string or the output buffer.
    bool bRender(Engine*, CVxString&, Tintora::IVxRenderProvider*, const u32*, const u32*, const i32*, CVxFrameBuffer*, void*, void*, bool,
                 u8, bool, f64, u32) override {
        return false;
    }
    bool bRender(Device*, CVxString&, Tintora::IVxRenderProvider*, void*, u32, f64, u32) override { return false; }
    // Hands out no table, so FreeTable can be empty.
    f32* RenderGradingOnCPU(Engine*, Tintora::CVxGradingParamStorage*, bool, u32, f32*, u32, const CVxString&, void*) override {
        return nullptr;
    }
    void FreeTable(f32*) override {}
    void SetTemplateFolder(const CVxString&) override {}
    bool RunColorCurvesPass(Tintora::CVxComplexFrameBuffer* destination, CVxFrameBuffer* source, const CVxShaderLookupTable* table0,
                            const CVxShaderLookupTable* table1, const Tintora::CVxShaderParamStorage* layer,
                            CVxScriptParser* interpreter) override {
        // A static function of the engine class, so this works although no engine can be created
        // through these services.
        return Engine::RunColorCurvesPass(destination, source, table0, table1, layer, interpreter);
    }
};

}  // namespace

// Function-local statics are built once even when threads race here, and they stay valid until the
// program ends, as the registered pointers require. The runner is set on each call, replacing
// whatever was there.
void VxInstallCPUShaderMachine() {
    static CVxCPUPassRunner runner;
    static CVxCPURenderServices services;
    VxSetPassRunner(&runner);
    // Services someone registered already (a fuller set) stay.
    if (!Tintora::GetRenderServices()) Tintora::SetRenderServices(&services);
}

VX_NAMESPACE_END

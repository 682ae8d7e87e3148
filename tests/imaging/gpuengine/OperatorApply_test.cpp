// Operator application on the device: no-op gradings and their probes,
// groups, gamma folding, MinPixelSize, frames that must not be written,
// the fade and LUT built-ins and the probe read-back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "DispatchTestSupport.h"
#include "EngineTestSupport.h"
#include "imaging/gpuengine/detail/VxKernelArgs.h"
#include "imaging/gpuengine/detail/VxOperatorApply.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/masks/VxShadingMask.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/strandbase/SbGPUAcceleration.h"

using namespace vxtest;
using Engine = CVxKGCompositingEngine;

namespace {

// The LUT kernels, recording the module and the parameter block.
struct SLUTLaunch {
    std::string module;
    std::vector<f32> params;
};
// One list shared by the five stubs. It outlives a render, so a test clears it before each launch
// it wants to count.
std::vector<SLUTLaunch>& LUTLaunches() {
    static std::vector<SLUTLaunch> l;
    return l;
}
// The index is the template argument of LUTStub and the slot in CLUTStubs. Indices 3 and 4 are the
// kernels that take two extra textures, and both LUTStub and Signature rely on that order.
const char* const kModules[] = {"COMPOP_LUT1D", "COMPOP_LUT3D", "COMPOP_LUT3D_TetrahedralInterpolation", "COMPOP_LUT1D3D",
                                "COMPOP_LUT1D3D_TetrahedralInterpolation"};

template <int I>
void LUTStub(const KG::LaunchContext& c, u32 rowBegin, u32) {
    // A launch may reach the kernel in several bands of rows. Only the band that starts at row 0
    // records, so a launch is logged once.
    if (rowBegin != 0) return;
    SLUTLaunch l{kModules[I], {}};
    // The parameter block follows the output (after the extra textures).
    const u32 at = I >= 3 ? 3 : 2;
    const auto& m = c.args[at].memory;
    // Copied out as floats, since the argument memory belongs to the launch. Without data the list
    // stays empty, and the test's check for 12 values then fails.
    if (m.data) l.params.assign(reinterpret_cast<const f32*>(m.data), reinterpret_cast<const f32*>(m.data) + m.bytes / 4);
    LUTLaunches().push_back(l);
}

// Puts the LUT stubs in for its life, then the kernels it found back.
class CLUTStubs {
public:
    CLUTStubs() {
        const KG::KernelFunction stubs[] = {&LUTStub<0>, &LUTStub<1>, &LUTStub<2>, &LUTStub<3>, &LUTStub<4>};
        for (u32 i = 0; i < 5; ++i) {
            const std::string entry = std::string("ShaderKernel_") + kModules[i];
            // Swap answers with the kernel it replaced, so null means that none was registered
            // under this name. The engine's kernels must therefore be installed before this object
            // is made.
            EXPECT_NE(m_Swaps.Swap(kModules[i], entry.c_str(), Signature(i), stubs[i]), nullptr) << entry;
        }
    }

private:
    static KG::KernelSignature Signature(u32 i) {
        using namespace VX_NAMESPACE::Tintora;
        // The signature has to match the argument index LUTStub reads: one more texture moves the
        // parameter block from 2 to 3.
        return i >= 3 ? KernelSignatureOf<TwoTextureArgs>() : KernelSignatureOf<ExtraTextureArgs>();
    }
    CKernelSwaps m_Swaps;
};

// Pass kernels replaced by recording stubs, on a device of its own.
struct SInstalled {
    // Wrapped in a type so that the installation can be a member and run before the members
    // declared after it.
    SInstalled() { InstallEngine(); }
};

// Members are built in the order they are declared: kernels, then stubs, then the engine rig.
// Moving installed below stubs would let the real kernels replace the stubs.
struct SApplyRig {
    // Installed before the stubs go in, so the stubs stay.
    SInstalled installed;
    CPassStubs stubs;
    SEngineRig r{8, 4, false};
    explicit SApplyRig(const SVxColorManagementSettings& settings = {}) {
        // A context ID of its own keeps this device apart from those of earlier tests.
        r.device->SetContextID(FreshContext());
        // Launches are both run and recorded: the stubs fill CStubLog, while the device keeps the
        // records that Rasterisations counts.
        r.device->SetLaunchMode(KG::LaunchMode::RecordAndRun);
        (void)settings;
        // Empties the shared log, so launches left by an earlier test are not counted here.
        CStubLog::Get().Take();
    }
    // Takes the entries out of the log, so a second call without a render in between returns
    // nothing.
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        for (const auto& l : CStubLog::Get().Take()) out.push_back(l.entry);
        return out;
    }
};

// Lists the effect names in layer order, so one comparison covers which layers are left and how
// they are ordered.
std::vector<std::string> Effects(const Engine::COperator& op) {
    std::vector<std::string> out;
    for (const auto& l : op.m_Layers) out.push_back(l->m_EffectName.GetText());
    return out;
}

CVxShaderParamStorage* GroupEnd(f32 opacity, bool visible = true) {
    auto* l = MakeLayer("__GroupEnd", nullptr);
    l->SetOpacity(opacity);
    l->SetVisible(visible);
    return l;
}

TEST(DeviceOperatorApply, WithoutGPUAccelerationTheCallerFallsBack) {
    SApplyRig a;
    SGrading g;
    g.Add(MakeLayer("FixtureGain"));
    a.r.AddGrading("*G", g);
    // The availability is a global switch, so it is turned back on directly after the one render
    // that needs it off.
    SB::SetGPUAccelerationAvailable(false);
    EXPECT_FALSE(a.r.Run("frame|*G"));
    SB::SetGPUAccelerationAvailable(true);
    // A refused render leaves the output as it was, which in this rig is the input frame.
    EXPECT_EQ(a.r.output, a.r.input);
    // The same engine and grading work once acceleration is back, so the refusal left nothing
    // behind.
    EXPECT_TRUE(a.r.Run("frame|*G"));
    EXPECT_NE(a.r.output, a.r.input);
}

TEST(DeviceOperatorApply, NoopGradingAnswersItsProbesOnTheTopFrame) {
    SApplyRig a;
    SGrading g;
    g.Add(MakeLayer("noop"));
    a.r.AddGrading("*G", g);
    // Marks this grading as the one whose result the queued probes are read from.
    a.r.engine.m_pProbeGrading = g.grading;
    a.r.engine.QueueVecColorID(0.0, 0.0, "corner");
    // x = 1.5 lies outside the frame. The probe is dropped without an answer, which the last
    // TakeVecColorID confirms.
    a.r.engine.QueueVecColorID(1.5, 0.5, "outside");
    ASSERT_TRUE(a.r.Run("frame|*G"));
    EXPECT_EQ(a.r.output, a.r.input);
    // The noop layer is removed at compile time, yet the probes are still answered, from the
    // untouched input.
    EXPECT_TRUE(a.r.engine.FindOperator("*G")->m_Layers.empty());
    EXPECT_TRUE(a.Entries().empty());
    f32 c[4];
    CVxString id;
    // (0, 0) is column 0 of the last row (y counts upwards).
    ASSERT_TRUE(a.r.engine.TakeVecColorID(c, id));
    EXPECT_STREQ(id.GetText(), "corner");
    const f32* expected = Pixel(a.r.input, 0, 3);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(c[k], expected[k]) << k;
    EXPECT_FALSE(a.r.engine.TakeVecColorID(c, id));
}

TEST(DeviceOperatorApply, GroupsTable) {
    struct SRow {
        const char* name;
        // A function rather than a list, so each row builds its layers when it runs and hands them
        // straight to its grading.
        std::vector<CVxShaderParamStorage*> (*layers)();
        std::vector<std::string> effects;
    } rows[] = {
        {"transparent group goes",
         [] {
             return std::vector{MakeLayer("FixtureGain"), MakeLayer("__GroupBegin", nullptr), MakeLayer("FixtureGain"), GroupEnd(0.0005f)};
         },
         {"FixtureGain"}},
        {"hidden group goes",
         [] {
             return std::vector{MakeLayer("__GroupBegin", nullptr), MakeLayer("FixtureGain"), GroupEnd(0.5f, false)};
         },
         {}},
        {"opaque group renders straight",
         [] {
             return std::vector{MakeLayer("__GroupBegin", nullptr), MakeLayer("FixtureGain"), GroupEnd(0.9995f)};
         },
         {"FixtureGain"}},
        {"half group blends",
         [] {
             return std::vector{MakeLayer("__GroupBegin", nullptr), MakeLayer("FixtureGain"), GroupEnd(0.5f)};
         },
         {"__GroupBegin", "FixtureGain", "__GroupEnd"}},
        {"empty group leaves nothing",
         [] {
             return std::vector{MakeLayer("__GroupBegin", nullptr), GroupEnd(0.5f)};
         },
         {}},
        {"end without begin",
         [] {
             return std::vector{GroupEnd(0.5f), MakeLayer("FixtureGain")};
         },
         {"FixtureGain"}},
    };
    for (const SRow& row : rows) {
        SApplyRig a;
        SGrading g;
        for (auto* l : row.layers()) g.Add(l);
        Engine::COperator op(&a.r.engine, g.grading, 1, CVxString());
        // Compiling alone settles which layers survive, so nothing is rendered. An opacity of
        // 0.0005 drops the whole group, 0.9995 drops just its two markers, and 0.5 keeps all three
        // layers.
        a.r.engine.CompileOperator(&op, &a.r.provider, 1.0);
        EXPECT_EQ(Effects(op), row.effects) << row.name;
    }
}

TEST(DeviceOperatorApply, HalfGroupFadesOntoItsBackdrop) {
    SApplyRig a;
    SGrading g;
    g.Add(MakeLayer("__GroupBegin", nullptr)).Add(MakeLayer("FixtureGain")).Add(GroupEnd(0.5f));
    a.r.AddGrading("*G", g);
    ASSERT_TRUE(a.r.Run("frame|*G"));
    // Without this flag the loop would pass even if no fade had been launched.
    bool faded = false;
    for (const auto& l : CStubLog::Get().Take())
        if (l.entry == "ShaderKernel_COMPOP_FADE") {
            ASSERT_GE(l.args.size(), 3u);
            ASSERT_FALSE(l.args[2].floats.empty());
            // The first float of argument 2 is the fade amount, here the opacity of the group's
            // end layer.
            EXPECT_EQ(l.args[2].floats[0], 0.5f);
            faded = true;
        }
    EXPECT_TRUE(faded);
}

TEST(DeviceOperatorApply, GammaFolding) {
    struct SLayer {
        const char* effect;
        // 0 means that the layer gets no Gamma variable at all.
        f64 gamma;
    };
    struct SRow {
        const char* name;
        bool aware;
        std::vector<SLayer> layers;
        std::vector<std::string> effects;
        // The gammas expected in GammaPre and GammaPost; 0 stands for not set.
        f64 pre, post;  // of the first layer left
    } rows[] = {
        {"before and after", false, {{"Linearize", 2.2}, {"BasicCorrection3", 0}, {"Linearize", 0.5}}, {"BasicCorrection3"}, 2.2, 0.5},
        {"highlight recovery first", false, {{"HighlightRecovery", 2.0}, {"Sharpness", 0}}, {"Sharpness"}, 2.0, 0.0},
        // No grading layer takes the gamma: the linearize layer stays a pass.
        {"nothing takes it", false, {{"Linearize", 2.2}, {"LUT", 0}}, {"Linearize", "LUT"}, 0.0, 0.0},
        {"another kind",
         false,
         {{"Linearize", 2.2}, {"FixtureGain", 0}, {"Linearize", 0.5}},
         {"Linearize", "FixtureGain", "Linearize"},
         0.0,
         0.0},
        // Colour-space-aware kernels take no gammas.
        {"aware",
         true,
         {{"Linearize", 2.2}, {"BasicCorrection3", 0}, {"Linearize", 0.5}},
         {"Linearize", "BasicCorrection3", "Linearize"},
         0.0,
         0.0},
    };
    for (const SRow& row : rows) {
        SEngineRig r;
        r.engine.SetColorSpaceAware(row.aware);
        // The operator has no grading: its layers are put together by hand, so the folding is
        // tested apart from the compiler.
        Engine::COperator op(&r.engine, nullptr, 1, CVxString());
        for (const SLayer& l : row.layers) {
            auto layer = std::make_unique<Engine::COperator::CLayer>(&r.engine);
            layer->m_EffectName = l.effect;
            layer->m_pVariables = std::make_unique<CVxScriptParser>();
            if (l.gamma != 0.0) layer->m_pVariables->SetVariable("Gamma", nullptr, l.gamma);
            op.m_Layers.push_back(std::move(layer));
        }
        // In the first row 2.2 moves into GammaPre and 0.5 into GammaPost of the BasicCorrection3
        // between them, and both Linearize layers go. Three passes become one.
        r.engine.FoldLinearizeLayers(&op);
        EXPECT_EQ(Effects(op), row.effects) << row.name;
        // Each row leaves at least one layer, so front() is valid here.
        CVxScriptParser* s = op.m_Layers.front()->m_pVariables.get();
        // The default of 0.0 makes an unset variable read as the table's 0. Exact comparison is
        // fine, because the gamma is handed over and not computed.
        EXPECT_EQ(s->GetVariableValue("GammaPre", 0.0), row.pre) << row.name;
        EXPECT_EQ(s->GetVariableValue("GammaPost", 0.0), row.post) << row.name;
    }
}

TEST(DeviceOperatorApply, NewColourSpaceModeCompilesAgain) {
    SEngineRig r;
    SGrading g;
    g.Add(MakeLayer("FixtureGain"));
    r.AddGrading("*G", g);
    ASSERT_TRUE(r.Run("frame|*G"));
    EXPECT_EQ(r.engine.FindOperator("*G")->m_Layers.size(), 1u);
    // Setting the mode it already has keeps the compiled layers.
    r.engine.SetColorSpaceAware(false);
    EXPECT_EQ(r.engine.FindOperator("*G")->m_Layers.size(), 1u);
    r.engine.SetColorSpaceAware(true);
    // A real change of mode drops them at once. They come back with the next render and not with
    // the switch back to false.
    EXPECT_TRUE(r.engine.FindOperator("*G")->m_Layers.empty());
    r.engine.SetColorSpaceAware(false);
    ASSERT_TRUE(r.Run("frame|*G"));
    EXPECT_EQ(r.engine.FindOperator("*G")->m_Layers.size(), 1u);
}

TEST(DeviceOperatorApply, MinPixelSize) {
    struct SRow {
        f64 scale;
        bool renders;
    } rows[] = {{1.0, false}, {2.0, true}, {2.0 - 1e-10, true}, {4.0, true}};
    // The layer is skipped at scale 1 and rendered from scale 2. 2 - 1e-10 still renders, so the
    // limit allows for rounding in the scale.
    for (const SRow& row : rows) {
        SApplyRig a;
        SGrading g;
        g.Add(MakeLayer("FixtureMinSize"));
        a.r.AddGrading("*G", g);
        // Skipping the layer is not a failure: the run succeeds in every row.
        ASSERT_TRUE(a.r.Run("frame|*G", row.scale)) << row.scale;
        const auto entries = a.Entries();
        EXPECT_EQ(!entries.empty(), row.renders) << row.scale;
        // Nothing rendered: the result is the borrowed input itself.
        EXPECT_EQ(a.r.output == a.r.input, !row.renders) << row.scale;
    }
    // Unrendered and borrowed: the next grading renders into a new frame.
    SApplyRig a;
    SGrading small, gain;
    small.Add(MakeLayer("FixtureMinSize"));
    gain.Add(MakeLayer("FixtureGain"));
    a.r.AddGrading("*S", small);
    a.r.AddGrading("*G", gain);
    auto* frame = dynamic_cast<PN::GPUVideoFrame*>(a.r.input.get());
    ASSERT_NE(frame, nullptr);
    // The input is protected, so an attempt by *G to render in place over it would be caught.
    frame->SetWriteProtected(true);
    // *S leaves the provider's frame on top of the stack. *G must still see it as borrowed and
    // take a new frame.
    EXPECT_TRUE(a.r.Run("frame|*S|*G", 1.0));
    EXPECT_NE(a.r.output, a.r.input);
    frame->SetWriteProtected(false);
}

TEST(DeviceOperatorApply, BorrowedAndSharedFramesAreNeverWritten) {
    SApplyRig a;
    SGrading g;
    g.Add(MakeLayer("FixtureGain")).Add(MakeLayer("FixtureGain", "Amount", 0.5));
    a.r.AddGrading("*G", g);
    // Writing the provider's frame would fail the launch.
    auto* input = dynamic_cast<PN::GPUVideoFrame*>(a.r.input.get());
    input->SetWriteProtected(true);
    const u64 created = a.r.engine.m_uFramesCreated;
    ASSERT_TRUE(a.r.Run("frame|*G"));
    EXPECT_NE(a.r.output, a.r.input);
    // Two layers, yet only one more frame counted by the engine: the second layer does not ask for
    // another.
    EXPECT_EQ(a.r.engine.m_uFramesCreated, created + 1);
    EXPECT_TRUE(a.r.device->GetProtectionRecords().empty());

    // An engine-owned operand that two instances share is not written
    // either.
    SB::VideoFrameRef owned = MakeEngineFrame(a.r.device, 8, 4);
    // Protected as well, so writing to it while it is shared would leave a protection record.
    dynamic_cast<PN::GPUVideoFrame*>(owned.get())->SetWriteProtected(true);
    Engine::COperandList stack;
    // bApplyOperator is called directly here. bRender leaves m_pDevice null afterwards, so the
    // test sets it by hand and resets it at the end.
    a.r.engine.m_pDevice = a.r.device;
    auto* operand = new Engine::COperand(&a.r.engine, new SB::VideoFrameRef(owned), nullptr, false);
    stack.push_back(std::make_unique<Engine::COperandInstance>(operand));
    // Copying the instance shares its operand, so both entries now refer to the same frame.
    stack.push_back(std::make_unique<Engine::COperandInstance>(*stack.back()));
    Engine::COperator op(&a.r.engine, g.grading, 1, CVxString());
    EXPECT_TRUE(a.r.engine.bApplyOperator(&op, &a.r.provider, 0.0, 1.0, stack));
    // The top entry was given a new frame, while the lower one keeps the shared frame unchanged.
    EXPECT_NE(*stack.back()->m_pOperand->m_pFrame, owned);
    EXPECT_TRUE(a.r.device->GetProtectionRecords().empty());
    // Exclusive and owned: rendered in place, no new frame.
    stack.pop_front();
    const u64 before = a.r.engine.m_uFramesCreated;
    EXPECT_TRUE(a.r.engine.bApplyOperator(&op, &a.r.provider, 0.0, 1.0, stack));
    EXPECT_EQ(a.r.engine.m_uFramesCreated, before);
    a.r.engine.m_pDevice.reset();
}

u32 Rasterisations(const KG::DeviceRef& device) {
    u32 n = 0;
    // The entry is turned into a std::string so that the text is compared, and the bool adds 0 or
    // 1 to the count.
    for (const auto& l : device->GetLaunchRecords()) n += std::string(l.entry) == "RasterizationKernel";
    return n;
}

TEST(DeviceOperatorApply, MaskPreparedOnceUntilASecondaryKeyTakesTheScratch) {
    auto masked = [](CVxShadingMask* m, const char* effect = "FixtureGain") {
        auto* l = MakeLayer(effect);
        l->SetShadingMask(m);
        // The mask and the vector mask setting go together: each masked layer needs the raster, so
        // it is a candidate for reuse.
        l->SetVectorMask(1);
        return l;
    };
    struct SRow {
        const char* name;
        bool secondary;
        u32 rasterisations;
    } rows[] = {{"two masked layers share one raster", false, 1}, {"a secondary key in between", true, 2}};
    for (const SRow& row : rows) {
        SApplyRig a;
        CVxShadingMask* mask = new CVxShadingMask(4);
        SGrading g;
        g.Add(masked(mask));
        // This layer uses the scratch that holds the raster, so the masked layer after it has to
        // rasterise again: 2 instead of 1.
        if (row.secondary) g.Add(MakeLayer("SecondaryLayer"));
        g.Add(masked(mask));
        // Gives up the test's own reference. The mask is used again by the render below, so the
        // layers must hold theirs by now.
        mask->Release();
        a.r.AddGrading("*G", g);
        // Leaves just the launches of the coming run to be counted.
        a.r.device->ClearLaunchRecords();
        ASSERT_TRUE(a.r.Run("frame|*G")) << row.name;
        EXPECT_EQ(Rasterisations(a.r.device), row.rasterisations) << row.name;
    }
}

// The amounts of the fades a render launched.
std::vector<f32> Fades(const std::vector<SSeenLaunch>& launches) {
    std::vector<f32> out;
    // Launches without a float in argument 2 are passed over, so the result has one amount per
    // fade, in launch order.
    for (const auto& l : launches)
        if (l.entry == "ShaderKernel_COMPOP_FADE" && l.args.size() > 2 && !l.args[2].floats.empty()) out.push_back(l.args[2].floats[0]);
    return out;
}

TEST(DeviceRenderScriptRuns, PushPopFadeAndArguments) {
    struct SRow {
        const char* script;
        u32 gainRuns;
        // An empty list means that no fade kernel ran at all, which is different from a fade by 0.
        std::vector<f32> fades;
    } rows[] = {
        {"frame|*push|*A|*pop|*B|*fade 0.5", 2, {0.5f}},
        {"frame|frame|*fade 0.5", 0, {0.5f}},
        {"frame|*A|frame|*fade! 0.25", 1, {0.25f}},
        // Out of the double range: the argument is 0.
        {"frame|frame|*fade 1e400", 0, {0.0f}},
        {"frame|frame|*fade nan", 0, {0.0f}},
        // Equal queued work on one operand: nothing runs.
        {"frame|*A|*push|*pop|*fade 0.5", 1, {}},
        {"frame|*noop|*push|*pop|*fade 0.5", 0, {}},
    };
    // In the first script *push keeps a second reference to the frame, *A works on the top one,
    // *pop brings the kept one up for *B, and *fade mixes the two: 2 gains and 1 fade. With *A
    // before *push both sides are the same result, so the gain runs once and the fade is left out.
    for (const SRow& row : rows) {
        SApplyRig a;
        SGrading ga, gb, noop;
        ga.Add(MakeLayer("FixtureGain"));
        // Another amount than *A, so that the two sides of the fade differ.
        gb.Add(MakeLayer("FixtureGain", "Amount", 0.5));
        a.r.AddGrading("*A", ga);
        a.r.AddGrading("*B", gb);
        a.r.AddGrading("*noop", noop);
        ASSERT_TRUE(a.r.Run(row.script)) << row.script;
        const auto launches = CStubLog::Get().Take();
        u32 gains = 0;
        for (const auto& l : launches) gains += l.entry == "ShaderKernel_QUORANGainOffset";
        EXPECT_EQ(gains, row.gainRuns) << row.script;
        EXPECT_EQ(Fades(launches), row.fades) << row.script;
        EXPECT_NE(a.r.output, nullptr);
        // The engine lets go of the device at the end of a render, so tests that call its inner
        // methods set m_pDevice themselves.
        EXPECT_EQ(a.r.engine.m_pDevice, nullptr);
    }
}

TEST(DeviceRenderScriptRuns, WarmFrameCompilesLoadsAndUploadsNothing) {
    SApplyRig a;
    SGrading g;
    g.Add(MakeLayer("FixtureGain")).Add(MakeLayer("Sharpness", "Sharpness", 20.0));
    a.r.AddGrading("*G", g);
    ASSERT_TRUE(a.r.Run("frame|*G"));
    // The counters are read after the first render, which pays for compiling, loading and
    // uploading. The second may add to none of them.
    const u32 compilations = a.r.engine.m_uCompilations, frames = a.r.engine.m_uFramesCreated;
    const u64 loads = a.r.device->GetCallCount(KG::Op::LoadKernel), copies = a.r.device->GetCallCount(KG::Op::CopyHostToDevice);
    const u64 made = PN::GetCallCount(PN::Op::CreateGPUVideoFrame);
    // The caller let go of the first result: the warm frame makes nothing,
    // the dispatcher's ping-pong frames included.
    a.r.output = a.r.input;
    ASSERT_TRUE(a.r.Run("frame|*G"));
    EXPECT_EQ(PN::GetCallCount(PN::Op::CreateGPUVideoFrame), made);
    EXPECT_EQ(a.r.engine.m_uCompilations, compilations);
    EXPECT_EQ(a.r.device->GetCallCount(KG::Op::LoadKernel), loads);
    EXPECT_EQ(a.r.device->GetCallCount(KG::Op::CopyHostToDevice), copies);
    EXPECT_EQ(a.r.engine.m_uFramesCreated, frames);
    // A result the caller still holds is never taken for the next one.
    SB::VideoFrameRef held = a.r.output;
    a.r.output = a.r.input;
    ASSERT_TRUE(a.r.Run("frame|*G"));
    EXPECT_NE(a.r.output, held);
    EXPECT_NE(a.r.output, a.r.input);
}

TEST(DeviceOperatorApply, BuiltInsNeedTheirInputs) {
    SApplyRig a;
    a.r.engine.m_pDevice = a.r.device;
    Engine::COperandList stack;
    stack.push_back(std::make_unique<Engine::COperandInstance>(new Engine::COperand(&a.r.engine, &a.r.input, nullptr, true)));
    // A fade needs two operands and the stack has one, so it is refused.
    EXPECT_FALSE(a.r.engine.bApplyOperator(a.r.engine.FindOperator("*fade"), &a.r.provider, 0.5, 1.0, stack));
    // A top operand without a LUT texture has no LUT memory.
    stack.push_back(std::make_unique<Engine::COperandInstance>(new Engine::COperand(&a.r.engine, &a.r.input, nullptr, true)));
    EXPECT_FALSE(a.r.engine.bApplyOperator(a.r.engine.FindOperator("*lut"), &a.r.provider, 0.0, 1.0, stack));
    // The failed *lut has taken nothing off the stack.
    EXPECT_EQ(stack.size(), 2u);
    // Neither a grading nor the name of a built-in, so there is nothing to apply and the call
    // fails.
    Engine::COperator other(&a.r.engine, nullptr, 1, CVxString("*other"));
    EXPECT_FALSE(a.r.engine.bApplyOperator(&other, &a.r.provider, 0.0, 1.0, stack));
    a.r.engine.m_pDevice.reset();
}

TEST(DeviceOperatorApply, LUTKernelsByKindAndInterpolation) {
    // Goes before the stubs, which expect to find the engine's kernels in place.
    InstallEngine();
    CLUTStubs stubs;
    CVx3DLUT curve, cube, combined;
    ASSERT_TRUE(curve.Allocate(16, false));
    ASSERT_TRUE(cube.Allocate(5, true));
    ASSERT_TRUE(combined.Allocate(5, true));
    auto sub = std::make_shared<CVx3DLUT>();
    ASSERT_TRUE(sub->Allocate(8, false));
    // A cube with a curve as its sub table is what selects the COMPOP_LUT1D3D kernels; the cube
    // alone selects COMPOP_LUT3D.
    combined.SetSubTable(sub);
    struct SRow {
        u32 flags;
        const char* lut;
        const char* module;
        // The value expected in the last four parameters: the cube's edge, 5, for the tetrahedral
        // kernels and 0 for the others. A curve ignores the tetrahedral flag.
        f32 n;
    } rows[] = {
        {0, "curve", "COMPOP_LUT1D", 0},      {kTetrahedralLUTFlag, "curve", "COMPOP_LUT1D", 0},
        {0, "cube", "COMPOP_LUT3D", 0},       {kTetrahedralLUTFlag, "cube", "COMPOP_LUT3D_TetrahedralInterpolation", 5},
        {0, "combined", "COMPOP_LUT1D3D", 0}, {kTetrahedralLUTFlag, "combined", "COMPOP_LUT1D3D_TetrahedralInterpolation", 5},
    };
    for (const SRow& row : rows) {
        SVxColorManagementSettings settings;
        settings.flags = row.flags;
        auto device = std::make_shared<KG::Device>();
        device->SetContextID(FreshContext());
        // The flags are handed over on construction, so each row needs an engine of its own.
        CVxKGCompositingEngine engine(settings);
        CVxSimpleCompDataProvider provider;
        // The output starts out as the input, so the check for a different frame at the end shows
        // that a result was delivered.
        SB::VideoFrameRef input = MakeEngineFrame(device, 8, 4), output = input;
        provider.SetVideoFrame("frame", &input);
        provider.SetLUT("curve", &curve);
        provider.SetLUT("cube", &cube);
        provider.SetLUT("combined", &combined);
        LUTLaunches().clear();
        // For the cube this reads "frame|cube|*lut": the table is pushed as the top operand and
        // *lut applies it to the frame below.
        const std::string script = std::string("frame|") + row.lut + "|*lut";
        ASSERT_TRUE(engine.bRender(CVxString(script.c_str()), &provider, &output, 0x7FFFFFFF, 1.0, 0)) << row.module;
        ASSERT_EQ(LUTLaunches().size(), 1u) << row.module;
        EXPECT_EQ(LUTLaunches()[0].module, row.module);
        ASSERT_EQ(LUTLaunches()[0].params.size(), 12u);
        // Parameters 8 to 11 all repeat the same number, so a block that is shifted or filled in
        // part is noticed.
        for (int k = 8; k < 12; ++k) EXPECT_EQ(LUTLaunches()[0].params[k], row.n) << row.module;
        EXPECT_EQ(LUTLaunches()[0].params[3], 1.0f);
        EXPECT_NE(output, input);
        provider.SetLUT("curve", nullptr);
        provider.SetLUT("cube", nullptr);
        provider.SetLUT("combined", nullptr);
    }
}

TEST(DeviceOperatorApply, ProbesReadBackFloatAndHalfFrames) {
    SApplyRig a;
    a.r.engine.m_pDevice = a.r.device;
    a.r.engine.QueueVecColorID(1.0, 1.0, "top right");
    // x = -0.1 is left of the frame, so this probe gets no answer and "middle" follows "top right"
    // directly.
    a.r.engine.QueueVecColorID(-0.1, 0.5, "left of it");
    a.r.engine.QueueVecColorID(0.5, 0.5, "middle");
    // Called without a render, which is why the device was set by hand above.
    a.r.engine.AnswerVecColorIDs(a.r.input);
    f32 c[4];
    CVxString id;
    ASSERT_TRUE(a.r.engine.TakeVecColorID(c, id));
    EXPECT_STREQ(id.GetText(), "top right");
    // x = 1 is still inside: 1 * 8 would be column 8, but the answer comes from the last column,
    // 7. y = 1 is the top row, 0.
    EXPECT_EQ(c[0], Pixel(a.r.input, 7, 0)[0]);
    EXPECT_EQ(c[1], Pixel(a.r.input, 7, 0)[1]);
    ASSERT_TRUE(a.r.engine.TakeVecColorID(c, id));
    EXPECT_STREQ(id.GetText(), "middle");
    // (0.5, 0.5) on the 8 by 4 frame falls on column 4 and row 2.
    EXPECT_EQ(c[0], Pixel(a.r.input, 4, 2)[0]);
    EXPECT_EQ(c[1], Pixel(a.r.input, 4, 2)[1]);
    // Two answers for three probes: the one outside leaves no empty entry in the queue.
    EXPECT_FALSE(a.r.engine.TakeVecColorID(c, id));
    a.r.engine.m_pDevice.reset();
}

}  // namespace

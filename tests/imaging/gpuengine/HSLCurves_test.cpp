// The HSL curves launch: its target frame, the two curve textures and their
// geometry, the curve flags, the colour-space-aware path and its failures,
// and the HSL effect's device render through the render services.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LayerTestSupport.h"
#include "imaging/cpuengine/VxCPUCompositingEngine.h"
#include "imaging/grading/document/VxRenderServices.h"
#include "imaging/markup/VxHSL.h"
#include "platform/picton/PnVideoFrame.h"

namespace {

using namespace vxtest;
using namespace Tintora;

// Adds two lookup tables of three rows each to the layer rig, so that a test can call the curves
// launch directly. The defaults are API 3 and vendor 3; the transposition test passes others.
struct SCurvesRig : SLayerRig {
    const CVxShaderLookupTable* a;
    const CVxShaderLookupTable* b;
    explicit SCurvesRig(i32 api = 3, u32 vendor = 3) : SLayerRig(api, vendor) {
        a = AddTable(2, 3);
        b = AddTable(3, 3);
    }
    // Writes the two stored strings that belong to a curve: Enable("SatSat", text) sets
    // SatSatEnabled to "1" and SatSatCurve to the text.
    void Enable(const char* curve, const char* text) {
        stored->SetString((std::string(curve) + "Enabled").c_str(), "1", CVxString());
        stored->SetString((std::string(curve) + "Curve").c_str(), text, CVxString());
    }
    // Frames, tables and layer are open here so that failure tests can pass null or the same frame
    // twice. The output is a reference because the launch may put a new frame in it.
    bool Invoke(SB::VideoFrameRef& out, SB::VideoFrameRef& in, const CVxShaderLookupTable* ta, const CVxShaderLookupTable* tb,
                const CVxShaderParamStorage* layer) {
        return InvokeHSLCurvesKernel(out, in, ta, tb, layer, &Vars(), device, false, params, &engine.m_ColorParamsId,
                                     engine.m_bColorSpaceAware);
    }
    bool Invoke() { return Invoke(output, input, a, b, stored); }
};

// The target rule has two halves. With distinct frames the output frame is written in place and
// nothing is created; with one frame on both sides exactly one new frame is made.
TEST(HSLCurves, ASharedFrameGetsANewTargetAndDistinctFramesDoNot) {
    SCurvesRig rig;
    // The call counter belongs to no single rig, so the test notes its value first and compares
    // against that.
    const u64 made = PN::GetCallCount(PN::Op::CreateGPUVideoFrame);
    SB::VideoFrameRef out = rig.output;
    ASSERT_TRUE(rig.Invoke());
    EXPECT_EQ(rig.output, out);
    EXPECT_EQ(PN::GetCallCount(PN::Op::CreateGPUVideoFrame), made);
    auto seen = rig.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].entry, "ShaderKernel_ColorCurves");
    EXPECT_EQ(seen[0].args[0].data, FramePixels(rig.output));
    EXPECT_EQ(seen[0].args[0].access, 2u);
    EXPECT_EQ(seen[0].args[1].data, FramePixels(rig.input));
    EXPECT_EQ(seen[0].args[1].access, 1u);

    // One frame on both sides: the input is only read, the result lands in
    // a new frame of its size that the output reference takes.
    static_cast<PN::GPUVideoFrame*>(rig.input.get())->SetWriteProtected(true);
    // A second reference to the input frame. The launch may replace this one while rig.input goes
    // on naming the original, which is what makes the comparison below possible.
    SB::VideoFrameRef same = rig.input;
    ASSERT_TRUE(rig.Invoke(same, rig.input, rig.a, rig.b, rig.stored));
    EXPECT_NE(same, rig.input);
    EXPECT_EQ(PN::GetCallCount(PN::Op::CreateGPUVideoFrame), made + 1);
    EXPECT_EQ(same->GetBounds().width, 8);
    EXPECT_EQ(same->GetBounds().height, 4);
    EXPECT_EQ(same->GetPixelFormat(), rig.input->GetPixelFormat());
    seen = rig.Seen();
    // One launch, although two have been made by now: Seen yields those since it was last called.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].args[0].data, FramePixels(same));
    // The input was write-protected before the launch, so a write to it would have left a record
    // here.
    EXPECT_TRUE(rig.device->GetProtectionRecords().empty());
}

// Only table A changes shape, and only for vendor 2 on API 1. Table B keeps 1024 by 3 for both
// vendors, which shows that the swap is not applied to every table.
TEST(HSLCurves, TableAIsTransposedOnIntelOpenCLCopyAndDeclarationAlike) {
    for (u32 vendor : {2u, 3u}) {
        SCOPED_TRACE(vendor);
        SCurvesRig rig(1, vendor);
        ASSERT_TRUE(rig.Invoke());
        const auto seen = rig.Seen();
        ASSERT_EQ(seen.size(), 1u);
        const SSeenArgument& ta = seen[0].args[2];
        const SSeenArgument& tb = seen[0].args[3];
        const bool intel = vendor == 2;
        EXPECT_EQ(ta.width, intel ? 3u : 1024u);
        EXPECT_EQ(ta.height, intel ? 1024u : 3u);
        // A texel is four floats, 16 bytes, so a row of 3 texels takes 48 bytes and a row of 1024
        // takes 16,384.
        EXPECT_EQ(ta.pitch, intel ? 48u : 16384u);
        EXPECT_EQ(tb.width, 1024u);
        EXPECT_EQ(tb.height, 3u);
        EXPECT_EQ(tb.pitch, 16384u);
        // Entry e of row r is where the declared geometry puts it.
        const f32* texels = reinterpret_cast<const f32*>(ta.data);
        // The source table holds 4096 floats a row. Entry 7 of row 2 is at float 2 * 4096 + 28 =
        // 8220 there and in the plain layout, but at 7 * 12 + 8 = 92 in the transposed one. The
        // entries tried are the first, an inner one and the last.
        for (u32 r = 0; r < 3; ++r)
            for (u32 e : {0u, 7u, 1023u})
                ASSERT_EQ(std::memcmp(texels + (intel ? e * 12 + r * 4 : r * 4096 + e * 4), rig.a->GetRows() + r * 4096 + e * 4, 16), 0);
    }
}

// Enabling a curve is not enough to set its flag; its shape counts too, and differently for each
// curve. The same flat curve at 1 gives no flag for HueLum but 8 for LumSat, and HueSat flat at 0
// gives none either.
TEST(HSLCurves, CurveFlagsAndUniformsReachTheKernel) {
    struct SCase {
        const char* curve;  // null: none enabled
        const char* text;
        u32 flags;
    } const cases[] = {
        {nullptr, "", 0},
        {"HueSat", "cubic,value:0@0;0@1", 0},
        {"HueLum", "cubic,value:1@0;1@1", 0},
        {"LumSat", "cubic,value:1@0;1@1", 8},
        {"SatSat", "cubic,value:0@0;0.5@1", 16},
        {"HueHue", "cubic,value:0.2@0;0@1", 2},
    };
    for (const auto& c : cases) {
        SCurvesRig rig;
        if (c.curve) rig.Enable(c.curve, c.text);
        rig.SetVar("luminance.x", 0.25);
        rig.SetVar("rangeScaleOffset.x", 2.0);
        ASSERT_TRUE(rig.Invoke());
        const auto seen = rig.Seen();
        ASSERT_EQ(seen.size(), 1u);
        // The flags are the kernel's last argument, so the check holds whatever comes before them.
        EXPECT_EQ(seen[0].args.back().U32(), c.flags) << (c.curve ? c.curve : "none");
        ASSERT_GE(seen[0].args[4].floats.size(), 8u);
        // The uniforms lie in groups of four floats: luminance.x is float 0 and rangeScaleOffset.x
        // is float 4, the start of the second group.
        EXPECT_EQ(seen[0].args[4].floats[0], 0.25f);
        EXPECT_EQ(seen[0].args[4].floats[4], 2.0f);
        EXPECT_EQ(seen[0].args[5].U32(), 8u);  // pitch in pixels
    }
}

TEST(HSLCurves, TheColourSpaceAwarePathChecksItsParametersFirst) {
    SCurvesRig rig;
    rig.engine.SetColorSpaceAware(true);
    rig.SetVar("lumaCoeff.y", 0.7);
    ASSERT_TRUE(rig.Invoke());
    moxcore::debug::SetTraceLevel("QUORAN", 8);
    auto seen = rig.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].entry, "ShaderKernel_ColorCurves_CSAware");
    // This entry finds the uniforms at argument 5, where the plain one has them at 4.
    EXPECT_EQ(seen[0].args[5].floats[1], 0.7f);

    // The same rig has just rendered with success, so the failure below comes from the status
    // alone.
    rig.params->status = KG::ColorConvertParams::kStatusInvalid;
    SB::VideoFrameRef out = rig.output;
    moxcore::debug::TraceCapture traces;
    EXPECT_FALSE(rig.Invoke());
    EXPECT_EQ(rig.output, out);
    const auto lines = traces.GetLines();
    ASSERT_EQ(lines.size(), 2u);
    // The order of the two lines shows where the check sits: after the launch function has
    // announced itself, and before anything reaches the device, as the empty launch list confirms.
    EXPECT_EQ(lines[0].message, "ColorCurves kernel invoked\r\n");
    EXPECT_EQ(lines[1].message, "InvokeHSLCurvesKernel:: Invalid color converter parameters\r\n");
    EXPECT_EQ(lines[1].level, 7);
    EXPECT_TRUE(rig.Seen().empty());
    moxcore::debug::ClearTraceLevel("QUORAN");
}

// Most cases pass the input as the output too. A success would put a new frame in that reference,
// so finding the old one there proves that nothing was handed over.
TEST(HSLCurves, FailuresLeaveTheOutputAsItWas) {
    SCurvesRig rig;
    const u64 made = PN::GetCallCount(PN::Op::CreateGPUVideoFrame);
    SB::VideoFrameRef same = rig.input;
    // Missing tables or stored parameters fail before any frame is made.
    EXPECT_FALSE(rig.Invoke(same, rig.input, nullptr, rig.b, rig.stored));
    EXPECT_FALSE(rig.Invoke(same, rig.input, rig.a, nullptr, rig.stored));
    EXPECT_FALSE(rig.Invoke(same, rig.input, rig.a, rig.b, nullptr));
    // A table that exists but was given no rows is refused just like a null one.
    CVxShaderLookupTable empty(2);
    EXPECT_FALSE(rig.Invoke(same, rig.input, &empty, rig.b, rig.stored));
    EXPECT_EQ(PN::GetCallCount(PN::Op::CreateGPUVideoFrame), made);
    EXPECT_EQ(same, rig.input);
    // A launch that fails, and a frame that cannot be made.
    rig.device->InjectFault(KG::Op::Launch, 1, KG::kErrorKernelFailed);
    // The new target has been made by the time the launch fails, yet the caller's reference is not
    // moved to it.
    EXPECT_FALSE(rig.Invoke(same, rig.input, rig.a, rig.b, rig.stored));
    EXPECT_EQ(same, rig.input);
    rig.device->InjectFault(KG::Op::AllocateDevice, 1, KG::kErrorOutOfMemory);
    // Here the device allocation fails, so there is no target to launch into and the reference
    // again stays.
    EXPECT_FALSE(rig.Invoke(same, rig.input, rig.a, rig.b, rig.stored));
    EXPECT_EQ(same, rig.input);
    // A frame without device memory.
    SB::VideoFrameRef host = std::make_shared<PN::HostMemoryVideoFrame>(8, 4, moxmediatypes::kPixelFormat_DeviceFloatA, 16, 128);
    EXPECT_FALSE(rig.Invoke(rig.output, host, rig.a, rig.b, rig.stored));
}

// The layer lists two passes, but a single launch is seen, and it is the curves kernel: the first
// pass decides the route for the whole layer.
TEST(HSLCurves, ALayerWhoseFirstPassIsColorCurvesRunsTheKernelNotTheDispatcher) {
    SCurvesRig rig;
    rig.Enable("SatSat", "cubic,value:0@0;0.5@1");
    rig.SetPasses({"colorcurves", "Gain"});
    ASSERT_TRUE(rig.Render());
    const auto seen = rig.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].entry, "ShaderKernel_ColorCurves");
    EXPECT_EQ(seen[0].args.back().U32(), 16u);
    // The layer index past the grading: no stored parameters, so it fails.
    rig.layer->m_uLayerIndex = 5;
    EXPECT_FALSE(rig.Render());
}

// Render services that only let the default device entry run.
struct SServicesScope {
    // This initializer runs before the constructor's body, so it catches the services in force
    // before they are replaced. The destructor puts them back, also when an ASSERT leaves the test
    // early.
    IVxRenderServices* previous = GetRenderServices();
    explicit SServicesScope(IVxRenderServices* services) { SetRenderServices(services); }
    ~SServicesScope() { SetRenderServices(previous); }
};

TEST(HSLCurves, TheEffectRendersOnTheDeviceThroughTheServices) {
    SLayerRig rig;
    CVxHSL hsl;
    hsl.GetLayer().SetString("SatSatEnabled", "1", CVxString());
    hsl.GetLayer().SetString("SatSatCurve", "cubic,value:0@0;0.5@1", CVxString());
    // Called after the strings are set and before the first render; the flag 16 checked below
    // shows that the curve took effect.
    hsl.Update();
    SB::VideoFrameRef frame = rig.input;

    // Not a device frame: the reference stays.
    SB::VideoFrameRef host = std::make_shared<PN::HostMemoryVideoFrame>(8, 4, moxmediatypes::kPixelFormat_DeviceFloatA, 16, 128);
    SB::VideoFrameRef before = host;
    {
        SServicesScope scope(&VxGetCPURenderServices());
        EXPECT_EQ(hsl.RenderOnDevice(host, 0, nullptr), CVxHSL::kPassFailed);
        EXPECT_EQ(host, before);
        ASSERT_EQ(hsl.RenderOnDevice(frame, 0, nullptr), CVxHSL::kOK);
    }
    // The effect reads and writes through one reference, so success leaves a new frame in it. The
    // launch checked below reads the rig's input and writes that frame.
    EXPECT_NE(frame, rig.input);
    EXPECT_EQ(frame->GetBounds().width, 8);
    const auto seen = rig.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].args[0].data, FramePixels(frame));
    EXPECT_EQ(seen[0].args[1].data, FramePixels(rig.input));
    EXPECT_EQ(seen[0].args.back().U32(), 16u);

    // Without the device launch installed the default entry fails.
    SetDeviceHSLCurvesKernel(nullptr);
    SB::VideoFrameRef again = rig.input;
    {
        SServicesScope scope(&VxGetCPURenderServices());
        EXPECT_EQ(hsl.RenderOnDevice(again, 0, nullptr), CVxHSL::kNoBuffer);
    }
    EXPECT_EQ(again, rig.input);
    // Puts the device launch back, both for later tests and so that the last check fails for one
    // reason only: there are no render services.
    VxInstallDeviceEngine();
    SServicesScope none(nullptr);
    EXPECT_EQ(hsl.RenderOnDevice(again, 0, nullptr), CVxHSL::kNoBuffer);
}

}  // namespace

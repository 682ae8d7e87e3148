// The dispatcher's frames, its final pass, its failures and its kernel
// caches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DispatchTestSupport.h"
#include "imaging/gpuengine/detail/VxPassLaunch.h"
#include "platform/kestrel/KgTexture.h"
#include "platform/moxcore/MoxClassRef.h"
#include "platform/picton/PnVideoFrame.h"

using namespace Tintora;
using vxtest::SCall;
using vxtest::SDispatchRig;

namespace {

// Runs lists of passes through an SDispatchRig and checks which frames they read and wrote by
// comparing launch arguments with the frames' pixel addresses. The output is passed by reference
// and may be rebound to a temporary, so tests keep the caller's frame aside first. Frame and copy
// counters run on between tests and are read as differences. Kernel caches are shared between
// rigs, and tests of loading move to a fresh context when they need a kernel to load again.
u64 FramesMade() { return PN::GetCallCount(PN::Op::CreateGPUVideoFrame); }

// A call takes its mask as cached device memory, so the frame is wrapped in it. The mask kernels
// then receive this frame's own pixels.
std::shared_ptr<PN::CachedDeviceMemory> MaskOf(const SB::VideoFrameRef& frame) {
    return std::make_shared<PN::CachedDeviceMemory>(moxcore::classref::InterfaceRef(frame));
}

// The cast is unchecked: the frame must be a PN::GPUVideoFrame.
void WriteProtect(const SB::VideoFrameRef& frame) { static_cast<PN::GPUVideoFrame*>(frame.get())->SetWriteProtected(true); }

TEST(PassDispatchFrames, DistinctFramesOnePassRenderIntoTheCallersFrame) {
    SDispatchRig rig;
    const SB::VideoFrameRef caller = rig.output;
    const u64 made = FramesMade();
    ASSERT_TRUE(rig.Run({"Gain"}));
    EXPECT_EQ(FramesMade(), made);
    EXPECT_EQ(rig.output, caller);
    const auto seen = rig.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].args[0].data, vxtest::FramePixels(caller));
}

// The first pass writes the caller's frame; the second reads that and writes a temporary, which
// the output then names. The caller's old frame is left holding the intermediate picture. fxBloomV
// also reads the layer's input, which therefore has to survive the first pass unchanged.
TEST(PassDispatchFrames, TwoPassesPingPongAndRebindTheOutputToTheTemporary) {
    SDispatchRig rig;
    const SB::VideoFrameRef caller = rig.output;
    ASSERT_TRUE(rig.Run({"fxBloomH", "fxBloomV"}));
    const auto seen = rig.Seen();
    ASSERT_EQ(seen.size(), 2u);
    const u8* callers = vxtest::FramePixels(caller);
    EXPECT_EQ(seen[0].args[0].data, callers);
    EXPECT_EQ(seen[0].args[2].data, vxtest::FramePixels(rig.input));
    // fxBloomV: extra texture, out, params, in.
    EXPECT_EQ(seen[1].args[3].data, callers);
    EXPECT_EQ(seen[1].args[0].data, vxtest::FramePixels(rig.input));
    ASSERT_NE(rig.output, caller);
    EXPECT_EQ(seen[1].args[1].data, vxtest::FramePixels(rig.output));
}

// When input and output are one frame, results go to new frames and the reference is rebound. The
// write protection turns a stray write to the shared frame into a protection record.
TEST(PassDispatchFrames, TheSameFrameAsInputAndOutputIsNeverWritten) {
    for (const std::vector<std::string>& passes : {std::vector<std::string>{"Gain"}, {"Gain", "KvColor.Wheels", "Gain"}}) {
        SDispatchRig rig;
        WriteProtect(rig.input);
        SB::VideoFrameRef frame = rig.input;
        const u64 made = FramesMade();
        ASSERT_TRUE(rig.Run(passes, frame, frame, SCall()));
        // A single pass needs one new frame. Three passes need only two, since the third can write
        // again to the frame that the second has finished reading.
        EXPECT_EQ(FramesMade() - made, passes.size() > 1 ? 2u : 1u);
        EXPECT_NE(frame, rig.input);
        EXPECT_TRUE(rig.device->GetProtectionRecords().empty());
        EXPECT_EQ(rig.Seen().size(), passes.size());
    }
}

// Names are looked up as the passes are reached, not beforehand: two kernels launch before the
// third name fails. The output reference stays with the caller's frame although passes have
// already run.
TEST(PassDispatchFrames, AnUnknownPassFailsWithoutRebindingAfterThePassesThatRan) {
    SDispatchRig rig;
    const SB::VideoFrameRef caller = rig.output;
    EXPECT_FALSE(rig.Run({"Gain", "fxInversion", "GaussianBlurRange"}));
    EXPECT_EQ(rig.output, caller);
    EXPECT_EQ(rig.Seen().size(), 2u);
    // An empty name (a layer's bad-texture second pass) is unknown too.
    EXPECT_FALSE(rig.Run({"QUORAN.BadTexture", ""}));
    EXPECT_EQ(rig.output, caller);
}

TEST(PassDispatchFrames, NoPassesCopyTheInputIntoADistinctOutput) {
    SDispatchRig rig;
    auto* in = const_cast<u8*>(vxtest::FramePixels(rig.input));
    // Gives neighbouring bytes different values, so a shifted or partial copy would show.
    for (u32 i = 0; i < 8 * 4 * 16; ++i) in[i] = u8(i * 7);
    const SB::VideoFrameRef caller = rig.output;
    SCall faded;
    // Without passes there is nothing to fade, so an opacity of 0.5 must still give an exact copy.
    faded.opacity = 0.5f;
    ASSERT_TRUE(rig.Run({}, faded));
    EXPECT_EQ(rig.output, caller);
    EXPECT_EQ(std::memcmp(vxtest::FramePixels(caller), in, 8 * 4 * 16), 0);
    EXPECT_TRUE(rig.Seen().empty());
    // The same frame stays as it is.
    SB::VideoFrameRef frame = rig.input;
    // Input and output are now the same frame, so not even a copy may be made.
    const u64 copies = PN::GetCallCount(PN::Op::CopyFrame);
    ASSERT_TRUE(rig.Run({}, frame, frame, faded));
    EXPECT_EQ(frame, rig.input);
    EXPECT_EQ(PN::GetCallCount(PN::Op::CopyFrame), copies);
}

TEST(PassDispatchFrames, FramesThatCannotBeRenderedFailBeforeAnyLaunch) {
    SDispatchRig rig;
    struct SCase {
        const char* what;
        SB::VideoFrameRef output, input;
    };
    auto zeroBytes = std::make_shared<PN::HostMemoryVideoFrame>(8, 4, moxmediatypes::kPixelFormat_Any, 16, 128);
    // Sets the rig's device on the frame, so that its format is what makes it unusable.
    zeroBytes->device = rig.device.get();
    const SCase cases[] = {
        {"wider output", vxtest::MakeFrame(rig.device, 9, 4), rig.input},
        {"shorter output", vxtest::MakeFrame(rig.device, 8, 3), rig.input},
        {"half-float output", vxtest::MakeFrame(rig.device, 8, 4, moxmediatypes::kPixelFormat_DeviceHalfA), rig.input},
        {"input of no byte size", rig.output, zeroBytes},
        {"input of no byte size, in place", zeroBytes, zeroBytes},
        {"no input", rig.output, nullptr},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Run may rebind its output, so each case works on its own references and then checks that
        // they were left alone.
        SB::VideoFrameRef out = c.output, in = c.input;
        const u64 made = FramesMade();
        EXPECT_FALSE(rig.Run({"Gain"}, out, in, SCall()));
        // The empty pass list goes through the same checks, so an unsuitable pair is not copied
        // either.
        EXPECT_FALSE(rig.Run({}, out, in, SCall()));
        EXPECT_EQ(out, c.output);
        EXPECT_EQ(FramesMade(), made);
    }
    EXPECT_TRUE(rig.Records().empty());
    SB::VideoFrameRef out = rig.output;
    // A null list of pass names with a count of 1 has to be refused, not read.
    EXPECT_FALSE(rig.engine.bInvokeKernels(out, rig.input, nullptr, 1, &rig.script, 1.0f, nullptr, 0, 0, 0, nullptr, nullptr));
    // Comes last because the engine has no device from here on.
    rig.engine.m_pDevice.reset();
    EXPECT_FALSE(rig.Run({"Gain"}));
    EXPECT_TRUE(rig.Records().empty());
}

// A required texture may be lacking as a null pointer or as a reference with nothing bound; both
// have to fail. The upload counter shows that the pass stops before its uniform block is sent.
TEST(PassDispatchFrames, APassWithoutTheCallersTextureFailsBeforeItsRecord) {
    SDispatchRig rig;
    void* memory = rig.device->GetDeviceMemoryAllocator()->Allocate(256, 0, 0);
    KG::TextureRef texture, empty;
    ASSERT_EQ(KG::BindTexture(rig.device, KG::DeviceAddress(memory), 0, 16, 1, moxmediatypes::kPixelFormat_DeviceFloatA, texture),
              KG::kSuccess);
    struct SCase {
        const char* pass;
        const KG::TextureRef *extra1, *extra2;
    };
    // Each row lacks at least one texture its pass needs. "Wheels" has only the second, which does
    // not stand in for the first, and COMPOP_LUT1D3D needs both.
    const SCase cases[] = {
        {"QUORAN.Primary", nullptr, nullptr},      {"QUORAN.Primary", &empty, &texture},  {"Wheels", nullptr, &texture},
        {"SecondaryPass2", nullptr, nullptr},      {"COMPOP_LUT1D3D", &texture, nullptr}, {"COMPOP_LUT1D3D", &texture, &empty},
        {"fxTechnicolor(3strip)", &empty, nullptr}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.pass);
        SCall call;
        call.extra1 = c.extra1;
        call.extra2 = c.extra2;
        const u64 uploads = rig.device->GetCallCount(KG::Op::CopyHostToDevice);
        EXPECT_FALSE(rig.Run({c.pass}, call));
        EXPECT_EQ(rig.device->GetCallCount(KG::Op::CopyHostToDevice), uploads);
    }
    EXPECT_TRUE(rig.Records().empty());
    SCall call;
    // One texture may fill both places. This run shows that the failures above came from the
    // missing textures alone.
    call.extra1 = call.extra2 = &texture;
    EXPECT_TRUE(rig.Run({"COMPOP_LUT1D3D"}, call));
}

struct SFinalCase {
    f32 opacity;
    // The mask mode picks a mask kernel only when a mask is given as well.
    u32 maskMode, alphaMode;
    bool mask;
    const char* entry;  // null: no final pass
};

// With both modes 0, an opacity within 0.0005 of 1 needs no final pass, while 0.99 and 1.01 do. A
// mask counts only with a nonzero mask mode: mode 1 gives the Normal kernels, 2 and 7 the Inverted
// ones, and alpha modes 1 and 2 add a suffix. Without a usable mask, a nonzero alpha mode selects
// a Blend kernel. Otherwise COMPOP_FADE runs, even at full opacity if the mask mode is set.
TEST(PassDispatchFinal, OpacityMaskAndAlphaModesChooseTheFinalPass) {
    const SFinalCase cases[] = {
        {0.9995f, 0, 0, false, nullptr},
        {1.0005f, 0, 0, false, nullptr},
        {1.0f, 0, 0, true, nullptr},
        {0.99f, 0, 0, false, "ShaderKernel_COMPOP_FADE"},
        {1.01f, 0, 0, false, "ShaderKernel_COMPOP_FADE"},
        {1.0f, 1, 0, false, "ShaderKernel_COMPOP_FADE"},
        {0.5f, 0, 0, true, "ShaderKernel_COMPOP_FADE"},
        {1.0f, 1, 5, true, "Mask_Blend_Normal"},
        {1.0f, 1, 1, true, "Mask_Blend_Normal_ANormal"},
        {1.0f, 1, 2, true, "Mask_Blend_Normal_AInverted"},
        {1.0f, 2, 2, true, "Mask_Blend_Inverted_AInverted"},
        {0.3f, 7, 1, true, "Mask_Blend_Inverted_ANormal"},
        {1.0f, 2, 0, true, "Mask_Blend_Inverted"},
        {1.0f, 0, 3, false, "Blend_Inverted"},
        {0.5f, 0, 1, false, "Blend_Normal"},
        {1.0f, 1, 1, false, "Blend_Normal"},
    };
    for (const SFinalCase& c : cases) {
        SCOPED_TRACE(std::string(c.entry ? c.entry : "none") + " at " + std::to_string(c.opacity));
        SDispatchRig rig;
        const SB::VideoFrameRef caller = rig.output;
        const SB::VideoFrameRef maskFrame = vxtest::MakeFrame(rig.device);
        SCall call;
        call.opacity = c.opacity;
        call.maskMode = c.maskMode;
        call.alphaMode = c.alphaMode;
        if (c.mask) call.mask = MaskOf(maskFrame);
        ASSERT_TRUE(rig.Run({"Gain"}, call));
        const auto seen = rig.Seen();
        if (!c.entry) {
            EXPECT_EQ(seen.size(), 1u);
            EXPECT_EQ(rig.output, caller);
            continue;
        }
        ASSERT_EQ(seen.size(), 2u);
        const auto& last = seen[1];
        EXPECT_EQ(last.entry, c.entry);
        // The pass wrote the caller's frame; the final pass mixes it with
        // the input into the temporary, which the output now names.
        ASSERT_NE(rig.output, caller);
        const u8 *result = vxtest::FramePixels(caller), *input = vxtest::FramePixels(rig.input), *target = vxtest::FramePixels(rig.output);
        if (last.module == "COMPOP_FADE") {
            EXPECT_EQ(last.args[0].data, result);
            EXPECT_EQ(last.args[1].data, target);
            // The opacity goes into the first three components and the fourth stays 1.
            const std::vector<f32> block = {c.opacity, c.opacity, c.opacity, 1.0f};
            EXPECT_EQ(std::vector<f32>(last.args[2].floats.begin(), last.args[2].floats.begin() + 4), block);
            EXPECT_EQ(last.args[3].data, input);
        } else {
            EXPECT_EQ(last.module, "ShadingMask");
            // These kernels take the target first, while the fade takes the pass's result first.
            EXPECT_EQ(last.args[0].data, target);
            EXPECT_EQ(last.args[0].access, 2u);
            EXPECT_EQ(last.args[1].data, result);
            EXPECT_EQ(last.args[2].data, input);
            // True only when the name starts with "Mask_"; the other Blend kernels have no mask to
            // check.
            const bool masked = std::string(c.entry).rfind("Mask_", 0) == 0;
            if (masked) {
                EXPECT_EQ(last.args[3].data, vxtest::FramePixels(maskFrame));
            }
            // Read from the end, so one check serves the records with and without a mask.
            EXPECT_EQ(last.args.back().F32(), c.opacity);
        }
    }
}

TEST(PassDispatchFinal, AFailingFinalPassFailsTheCall) {
    SDispatchRig rig;
    const SB::VideoFrameRef caller = rig.output;
    SCall call;
    call.opacity = 0.5f;
    // Launch 1 is Gain and launch 2 the fade. Gain has already written the caller's frame by then,
    // yet the output must not be rebound.
    rig.device->InjectFault(KG::Op::Launch, 2, KG::kErrorKernelFailed);
    EXPECT_FALSE(rig.Run({"Gain"}, call));
    EXPECT_EQ(rig.output, caller);
    // A fade whose "texture1_RECT" cannot be bound (the first binding is the pass's own).
    rig.device->InjectFault(KG::Op::BindTexture, 3, KG::kErrorInvalidValue);
    EXPECT_FALSE(rig.Run({"Gain"}, call));
    EXPECT_EQ(rig.output, caller);
}

u64 Loads(const SDispatchRig& rig) { return rig.device->GetCallCount(KG::Op::LoadKernel); }

// A cached kernel belongs to a context. A failed load is remembered in the same way, so it is not
// tried again until the context changes.
TEST(PassDispatchCaches, AKernelLoadsOncePerContextAndAFailedLoadWaitsForANewOne) {
    SDispatchRig rig;
    ASSERT_TRUE(rig.Run({"fxEmboss"}));
    ASSERT_TRUE(rig.Run({"fxEmboss", "fxEmboss"}));
    EXPECT_EQ(Loads(rig), 1u);
    EXPECT_EQ(rig.Seen().size(), 3u);

    rig.device->SetContextID(vxtest::FreshContext());
    rig.device->InjectFault(KG::Op::LoadKernel, 1, KG::kErrorInvalidKernel);
    EXPECT_FALSE(rig.Run({"fxEmboss"}));
    EXPECT_FALSE(rig.Run({"fxEmboss"}));
    // One load from the first context and one failed attempt. The second failing run asked the
    // device for nothing.
    EXPECT_EQ(Loads(rig), 2u);
    EXPECT_TRUE(rig.Seen().empty());
    rig.device->SetContextID(vxtest::FreshContext());
    EXPECT_TRUE(rig.Run({"fxEmboss"}));
    EXPECT_EQ(Loads(rig), 3u);
}

// Both devices report the same context, so only the device index can keep their entries apart.
// When the first moves to a new context it loads again, and the second keeps its kernel.
TEST(PassDispatchCaches, DeviceIndexesKeepEntriesOfTheirOwn) {
    SDispatchRig a, b;
    b.device->SetIndex(1);
    b.device->SetContextID(a.device->GetContextID());
    ASSERT_TRUE(a.Run({"fxOutline"}));
    ASSERT_TRUE(b.Run({"fxOutline"}));
    EXPECT_EQ(Loads(a), 1u);
    EXPECT_EQ(Loads(b), 1u);
    a.device->SetContextID(vxtest::FreshContext());
    ASSERT_TRUE(a.Run({"fxOutline"}));
    ASSERT_TRUE(b.Run({"fxOutline"}));
    EXPECT_EQ(Loads(a), 2u);
    EXPECT_EQ(Loads(b), 1u);
}

// The plain and the aware kernel are cached side by side. If they shared one entry, each switch
// would replace it and the four runs would load four times.
TEST(PassDispatchCaches, TogglingTheColourSpaceModeLoadsEachKernelOfAPairOnce) {
    SDispatchRig rig;
    for (bool aware : {false, true, false, true}) {
        rig.engine.SetColorSpaceAware(aware);
        ASSERT_TRUE(rig.Run({"ConvolveH"}));
    }
    EXPECT_EQ(Loads(rig), 2u);
    const auto seen = rig.Seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].entry, "ShaderKernel_ConvolveH");
    EXPECT_EQ(seen[3].entry, "ShaderKernel_ConvolveH_CSAware");
}

TEST(PassDispatchCaches, ASecondFrameOfAnUnchangedLayerLoadsAndUploadsNothing) {
    SDispatchRig rig;
    rig.Set("gain", 1.5, 1.5, 1.5, 1);
    rig.Set("embossLevel", 0.2, 0.3, 0.4, 0);
    SCall call;
    call.opacity = 0.5f;
    ASSERT_TRUE(rig.Run({"Gain", "fxEmboss"}, call));
    const u64 loads = Loads(rig), uploads = rig.device->GetCallCount(KG::Op::CopyHostToDevice);
    // A new output frame stands for the next picture; neither the kernels nor the uniform blocks
    // may depend on it.
    rig.output = vxtest::MakeFrame(rig.device);
    ASSERT_TRUE(rig.Run({"Gain", "fxEmboss"}, call));
    EXPECT_EQ(Loads(rig), loads);
    EXPECT_EQ(rig.device->GetCallCount(KG::Op::CopyHostToDevice), uploads);
    // Each run launches two passes and the fade, and there were two runs.
    EXPECT_EQ(rig.Seen().size(), 6u);
}

// Two engines on two threads, on the same device slot with contexts of
// their own: the shared kernel caches change hands under their locks.
TEST(PassDispatchCaches, TwoEnginesThreadedShareTheKernelCaches) {
    SDispatchRig a, b;
    for (SDispatchRig* rig : {&a, &b}) {
        rig->device->SetLaunchMode(KG::LaunchMode::Record);
        // Only the second engine is colour-space-aware, so the threads use both kernels of a pair
        // at the same time.
        rig->engine.SetColorSpaceAware(rig == &b);
    }
    const std::vector<std::string> passes = {"Gain", "ConvolveV", "KvColor.Wheels", "fxBloomV"};
    bool ok[2] = {true, true};
    auto work = [&](SDispatchRig& rig, bool& good) {
        SCall call;
        call.opacity = 0.75f;
        for (u32 i = 0; i < 200; ++i) {
            // Happens at 0, 50, 100 and 150, so kernels are dropped and loaded again while the
            // other thread is using the same slot.
            if (i % 50 == 0) rig.device->SetContextID(vxtest::FreshContext());
            // Local references take the rebinding, so each round starts from the rig's own frames.
            SB::VideoFrameRef out = rig.output, in = rig.input;
            // Run stands before the "&&", so one failure does not stop the later rounds from
            // running.
            good = rig.Run(passes, out, in, call) && good;
        }
    };
    std::thread t1(work, std::ref(a), std::ref(ok[0])), t2(work, std::ref(b), std::ref(ok[1]));
    t1.join();
    t2.join();
    EXPECT_TRUE(ok[0]);
    EXPECT_TRUE(ok[1]);
    // Each of the 200 rounds records four passes and the fade that an opacity of 0.75 calls for.
    EXPECT_EQ(a.Records().size(), 200u * 5u);
    EXPECT_EQ(b.Records().size(), 200u * 5u);
}

}  // namespace

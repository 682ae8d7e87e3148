// The engine's mask input: which masks are rasterised, when the scratch
// memory is reused, the raster transform and the parametric key.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ShadingMaskDeviceTestSupport.h"
#include "imaging/gpuengine/detail/VxShadingMaskInput.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxMetaDataStorage.h"
#include "platform/strandbase/SbGPUAcceleration.h"

namespace {

using namespace Tintora;
using namespace Tintora::rastertest;

// Turns a mask into the address of rasterised device memory and checks the outcomes: 0 with the
// flag cleared means no mask, 0 with it set means a failure, and any other value is the raster.
// The rig keeps one scratch memory across its Prepare calls, which lets a parametric mask be
// reused when its key is unchanged, so the launch count tells a new raster from a reuse. The later
// tests check the scale and offset taken from the sequence, the key itself, and the path from an
// operator's layer to its mask.
struct SInputRig {
    std::shared_ptr<KG::Device> device = std::make_shared<KG::Device>();
    std::shared_ptr<PN::CachedDeviceMemory> scratch = std::make_shared<PN::CachedDeviceMemory>();
    std::shared_ptr<PN::HostMemoryVideoFrame> frame;
    SShadingMaskTarget target;

    // The frame's rows are 16 * w bytes, 1024 for a width of 64. The sequence starts as large as
    // the frame; tests of the mapping overwrite the target before calling Prepare.
    SInputRig(i32 w, i32 h)
        : frame(std::make_shared<PN::HostMemoryVideoFrame>(w, h, moxmediatypes::kPixelFormat_DeviceFloatA, 16, 16 * w)) {
        VxInstallDeviceEngine();
        device->SetAPI(3);
        device->SetContextID(vxtest::FreshContext());
        target.device = device;
        target.sequenceWidth = w;
        target.sequenceHeight = h;
    }
    u64 Prepare(IVxShadingMask* mask, bool& used) { return PrepareShadingMaskOn(target, mask, scratch, frame, used); }
    // Counts attempts, so a launch that an injected fault made fail is included.
    u64 Launches() const { return device->GetCallCount(KG::Op::Launch); }
};

TEST(ShadingMaskInput, NoMaskOrAnEmptyOneClearsTheFlag) {
    SInputRig rig(64, 48);
    auto empty = NewMask(0);
    for (IVxShadingMask* mask : {static_cast<IVxShadingMask*>(nullptr), static_cast<IVxShadingMask*>(empty.get())}) {
        // Starts true so that clearing it can be seen.
        bool used = true;
        EXPECT_EQ(rig.Prepare(mask, used), 0u);
        EXPECT_FALSE(used);
    }
    // A preset still to be built is not empty.
    auto preset = NewMask(2);
    bool used = false;
    EXPECT_NE(rig.Prepare(preset.get(), used), 0u);
    EXPECT_TRUE(used);
    EXPECT_EQ(rig.Launches(), 1u);
}

TEST(ShadingMaskInput, WithoutGPUAccelerationNothingIsTouched) {
    SInputRig rig(64, 48);
    auto mask = NewMask(4);
    // This switch is shared by the whole process and must be set back before the test ends. The
    // checks in between are EXPECTs, which do not return early, so the restoring line is reached.
    SB::SetGPUAccelerationAvailable(false);
    // Trying both starting values shows that the flag is not written at all.
    for (bool before : {true, false}) {
        bool used = before;
        EXPECT_EQ(rig.Prepare(mask.get(), used), 0u);
        EXPECT_EQ(used, before);
    }
    SB::SetGPUAccelerationAvailable(true);
    EXPECT_EQ(rig.Launches(), 0u);
}

TEST(ShadingMaskInput, ParametricMaskIsRasterisedOnceAContourMaskEveryTime) {
    SInputRig rig(64, 48);
    auto parametric = NewMask(4);
    bool used = false;
    const u64 first = rig.Prepare(parametric.get(), used);
    ASSERT_NE(first, 0u);
    // The same address and an unchanged launch count together show that the raster was reused.
    EXPECT_EQ(rig.Prepare(parametric.get(), used), first);
    EXPECT_EQ(rig.Launches(), 1u);
    // Another feather is other content.
    parametric->m_dFeather = 30;
    EXPECT_NE(rig.Prepare(parametric.get(), used), 0u);
    EXPECT_EQ(rig.Launches(), 2u);

    auto drawn = NewMask(0);
    Rectangle(First(*drawn), 10, 10, 40, 30, 4);
    for (u32 i = 0; i < 2; ++i) EXPECT_NE(rig.Prepare(drawn.get(), used), 0u);
    EXPECT_EQ(rig.Launches(), 4u);
}

TEST(ShadingMaskInput, FailedRasterFailsAndIsNotTakenForTheContentLater) {
    SInputRig rig(64, 48);
    auto parametric = NewMask(4);
    rig.device->InjectFault(KG::Op::Launch, 1, -55);
    bool used = false;
    EXPECT_EQ(rig.Prepare(parametric.get(), used), 0u);
    EXPECT_TRUE(used);  // the application fails
    // The key must not be kept for a raster that failed, or this call would return memory without
    // valid content. The second launch proves that it tried again.
    EXPECT_NE(rig.Prepare(parametric.get(), used), 0u);
    EXPECT_EQ(rig.Launches(), 2u);
    // No scratch memory to be had: a failure too.
    rig.device->InjectFault(KG::Op::AllocateDevice, 1, -1);
    // The new roundness changes the key. Without it the previous raster would be reused and the
    // injected allocation fault never met.
    parametric->m_dRoundness = 20;
    EXPECT_EQ(rig.Prepare(parametric.get(), used), 0u);
    EXPECT_TRUE(used);
}

TEST(ShadingMaskInput, ContourMasksMapByTheSequenceAndAZeroReferenceByIdentity) {
    const i32 w = 80, h = 60;
    SInputRig rig(w, h);
    // The frame shows the left half of a sequence twice its width.
    rig.target.sequenceWidth = 2 * w;
    rig.target.sequenceHeight = 2 * h;
    rig.target.offsetX = 0;
    rig.target.offsetY = 0;
    auto mapped = NewMask(0);
    // The scale is the sequence size over this reference size: 160 / 80 and 120 / 60, both 2.
    mapped->m_dWidth = w;
    mapped->m_dHeight = h;
    Rectangle(First(*mapped), 10, 10, 20, 20, 0);
    bool used = false;
    const f32* out = reinterpret_cast<const f32*>(rig.Prepare(mapped.get(), used));
    ASSERT_NE(out, nullptr);
    // Drawn at twice the size: 20 to 40 pixels.
    EXPECT_EQ(out[30 * w + 30], 1.0f);
    EXPECT_EQ(out[38 * w + 38], 1.0f);
    // An unscaled square from 10 to 20 would contain (15, 15), so this point tells the two
    // mappings apart.
    EXPECT_EQ(out[15 * w + 15], 0.0f);
    EXPECT_EQ(out[42 * w + 42], 0.0f);

    auto unset = NewMask(0);  // reference 0 x 0: the identity, then the frame size
    Rectangle(First(*unset), 10, 10, 20, 20, 0);
    out = reinterpret_cast<const f32*>(rig.Prepare(unset.get(), used));
    ASSERT_NE(out, nullptr);
    // The two points swap their values: the square is now at 10 to 20, although the sequence is
    // still twice the frame.
    EXPECT_EQ(out[15 * w + 15], 1.0f);
    EXPECT_EQ(out[30 * w + 30], 0.0f);
    // The reference becomes the frame's width of 80, not the sequence's 160.
    EXPECT_EQ(unset->m_dWidth, f64(w));
}

TEST(ShadingMaskInput, KeyIsTheMixersHashOfTheParametersAndSize) {
    auto mask = NewMask(4);
    mask->m_dMidpoint = 40;
    mask->m_dRoundness = 12.5;
    mask->m_dFeather = 70;
    moxcore::utility::HashValueMixerState state;
    const i32 w = 1920, h = 1080;
    // 18 is the length of the text without its terminator. Order and width both count in the hash:
    // three 8-byte doubles (midpoint, roundness, feather), then two 4-byte integers.
    moxcore::utility::UpdateHashState(state, "TintoraShadingMask", 18);
    for (f64 v : {40.0, 12.5, 70.0}) moxcore::utility::UpdateHashState(state, &v, 8);
    moxcore::utility::UpdateHashState(state, &w, 4);
    moxcore::utility::UpdateHashState(state, &h, 4);
    moxcore::utility::Guid key;
    EXPECT_EQ(&MakeShadingMaskKey(key, mask.get(), w, h), &key);
    EXPECT_EQ(key, moxcore::utility::GetHashResult(state));
    moxcore::utility::Guid other;
    // Width and height are hashed in order, so swapping them must give another key.
    EXPECT_NE(MakeShadingMaskKey(other, mask.get(), h, w), key);
    auto drawn = NewMask(0);
    // A contour mask has no key, in line with its being rasterised every time.
    EXPECT_TRUE(MakeShadingMaskKey(other, drawn.get(), w, h).IsNull());
}

TEST(ShadingMaskInput, TheEngineRastersTheMaskOfTheOperatorsGradingLayer) {
    const i32 w = 80, h = 60;
    SInputRig rig(w, h);
    CVxKGCompositingEngine engine;
    engine.m_pDevice = rig.device;
    engine.m_dSequenceWidth = 2 * w;
    engine.m_dSequenceHeight = 2 * h;
    engine.m_dOffsetX = 5;
    engine.m_dOffsetY = 0;
    CVxGradingParamStorage grading;
    grading.AddLayer(new CVxShaderParamStorage);
    grading.AddLayer(new CVxShaderParamStorage);
    auto* mask = new CVxShadingMask(0);
    mask->m_dWidth = w;
    mask->m_dHeight = h;
    Rectangle(First(*mask), 10, 10, 20, 20, 0);
    grading.GetLayer(1)->SetShadingMask(mask);
    // Drops the test's own reference; the layer keeps the mask alive for the calls below.
    mask->Release();
    CVxKGCompositingEngine::COperator op(&engine, &grading, 1, "*grading1");
    CVxKGCompositingEngine::COperator::CLayer layer(&engine);
    layer.m_uLayerIndex = 1;
    bool used = false;
    const f32* out = reinterpret_cast<const f32*>(PrepareShadingMask(&op, &layer, rig.scratch, rig.frame, used));
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(used);
    // Scale 2, offset -2 x 5: the square from 10 to 30 pixels across, 20 to 40 down.
    EXPECT_EQ(out[30 * w + 12], 1.0f);
    EXPECT_EQ(out[30 * w + 8], 0.0f);
    EXPECT_EQ(out[30 * w + 32], 0.0f);
    // The layer without a mask renders unmasked.
    layer.m_uLayerIndex = 0;
    // Set again so that clearing shows. The scratch memory still holds the other layer's raster,
    // which must not be returned.
    used = true;
    EXPECT_EQ(PrepareShadingMask(&op, &layer, rig.scratch, rig.frame, used), 0u);
    EXPECT_FALSE(used);
}

}  // namespace

// The adaptive LUT layer: the pass its table's kind and the interpolation
// choose, the textures and variables it sets, and the round trip through
// the look colour space.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LayerTestSupport.h"
#include "platform/picton/PnVideoFrame.h"
#include "platform/strandbase/SbColorSpaceCatalogue.h"

namespace {

using namespace vxtest;
using namespace Tintora;
using moxmediatypes::color::ColorSpace;

// A layer rig with two passes and two 8x4 float frames on its device. It starts without a table,
// so a test that expects rendering has to call SetTable first. The pass selection test gives 0 for
// the api and inspects the CUDA bindings.
struct SLUTRig : SLayerRig {
    explicit SLUTRig(i32 api = 3) : SLayerRig(api) {
        SetPasses({"quoran.lut.adaptive", "Gain"});
        // Frames the host converter takes between colour spaces.
        input = MakeFrame(device, 8, 4, moxmediatypes::kPixelFormat_BGRA_4444_32f);
        output = MakeFrame(device, 8, 4, moxmediatypes::kPixelFormat_BGRA_4444_32f);
    }
    // A table in unit 1: a cube of n (with a 1-D shaper of m when m) or a
    // 1-D table of n.
    CVxKGTexture* SetTable(u32 n, bool cube, u32 m = 0) {
        // The domain goes on whichever table is looked up first: the shaper if there is one,
        // otherwise the table itself. Neither domain is 0 to 1, so the resulting scale and offset
        // can be told from an identity mapping. The returned pointer is the texture stored in the
        // layer, not a second one.
        CVx3DLUT lut;
        EXPECT_TRUE(lut.Allocate(n, cube));
        if (m) {
            auto shaper = std::make_shared<CVx3DLUT>();
            EXPECT_TRUE(shaper->Allocate(m, false));
            shaper->SetDomain(-0.5f, 1.5f);
            lut.SetSubTable(shaper);
        } else {
            lut.SetDomain(0.0f, 2.0f);
        }
        layer->m_Textures[0] = new CVxKGTexture(lut, device);
        return layer->m_Textures[0];
    }
    // Gives -1 for a variable that was never set, which tests use to prove its absence.
    f64 Var(const char* name) { return Vars().GetVariableValue(name, -1.0); }
};

// Prints the bytes in the order ToBytes gives them, without swapping any group. The text takes 36
// characters and a terminator, so 40 are enough.
std::string GuidText(const SB::ColorSpaceUtils::KvSDKColorSpaceID& id) {
    u8 b[16];
    id.ToBytes(b);
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4],
                  b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

TEST(AdaptiveLUT, WithoutATableNothingIsRendered) {
    SLUTRig rig;
    auto* out = reinterpret_cast<f32*>(SB::QueryInterface<PN::IHardwareResidentBufferAccessVideoFrame>(rig.output)->GetBufferHandle());
    // A marker in the second pixel; if any pass wrote the output, it would most likely be lost.
    out[5] = 42.0f;
    SB::VideoFrameRef before = rig.output;
    // A missing table counts as success, not as a failed render: the output frame, its contents
    // and the kernel log all stay as they were.
    ASSERT_TRUE(rig.Render());
    EXPECT_EQ(rig.output, before);
    EXPECT_EQ(out[5], 42.0f);
    EXPECT_TRUE(rig.Seen().empty());
}

TEST(AdaptiveLUT, TheTableKindAndInterpolationChooseThePassAndTextures) {
    // A shaper adds a second texture, and the shaper is then the first of the two. Tetrahedral
    // interpolation applies to cubes only, so the last row asks for it with a 1-D table and still
    // expects the plain pass.
    const struct {
        bool cube;
        u32 shaper;
        bool tetra;
        const char* pass;
        const char* first;   // texture name of extra 1
        const char* second;  // of extra 2, or null
    } cases[] = {
        {true, 9, true, "COMPOP_LUT1D3D_TetrahedralInterpolation", "texture1_2D", "texture2_3D"},
        {true, 9, false, "COMPOP_LUT1D3D", "texture1_2D", "texture2_3D"},
        {true, 0, true, "COMPOP_LUT3D_TetrahedralInterpolation", "texture1_3D", nullptr},
        {true, 0, false, "COMPOP_LUT3D", "texture1_3D", nullptr},
        {false, 0, true, "COMPOP_LUT1D", "texture1_2D", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pass);
        SLUTRig rig(0);
        rig.engine.m_Settings.lutInterpolation = c.tetra ? 1 : 0;
        // The sizes 5, 17 and 9 for cube, 1-D table and shaper are all different, so a width alone
        // identifies the texture that was handed over.
        CVxKGTexture* t = rig.SetTable(c.cube ? 5 : 17, c.cube, c.shaper);
        // The CUDA bindings name their module and texture.
        std::vector<std::pair<cuda::CUmodule, std::string>> bound;
        // The driver table takes plain function pointers, so the replacement cannot capture
        // anything and reaches its log and the real driver through statics. Statics outlive a
        // round, which is why both are assigned anew each time.
        static std::vector<std::pair<cuda::CUmodule, std::string>>* log;
        static cuda::DriverTable base;
        log = &bound;
        base = rig.device->GetCUDADriver();
        // Only the texture lookup is replaced, and it forwards to the original entry, so the
        // render behaves as usual while being logged.
        cuda::DriverTable table = base;
        table.cuModuleGetTexRef = [](cuda::CUtexref* r, cuda::CUmodule m, const char* name) {
            log->emplace_back(m, name);
            return base.cuModuleGetTexRef(r, m, name);
        };
        rig.device->SetCUDADriver(&table);
        SDispatcherStandIn d(rig.device);
        ASSERT_TRUE(RenderLayer(rig.Inputs(), rig.output, rig.input, rig.scratch, d.Fn()));
        // The replacement writes to a vector local to this round, so it is taken off before that
        // vector goes away.
        rig.device->SetCUDADriver(nullptr);
        ASSERT_EQ(d.calls.size(), 1u);
        const SHandOverRecord& h = d.calls[0];
        EXPECT_EQ(h.passes, std::vector<std::string>{c.pass});
        EXPECT_EQ(h.flags, 0u);
        // One binding for each texture, in the order extra 1, extra 2; the checks by index below
        // rely on that order.
        ASSERT_EQ(bound.size(), c.second ? 2u : 1u);
        EXPECT_EQ(bound[0].second, c.first);
        // A texture name only has meaning within a module, so the lookup must use the module of
        // the chosen pass.
        EXPECT_EQ(bound[0].first, rig.device->FindModule(c.pass));
        ASSERT_NE(h.extra1, nullptr);
        if (c.shaper) {
            EXPECT_EQ(h.extra1->width, 9u);
            // A 1-D table is stored as a 2-D texture one row high.
            EXPECT_EQ(h.extra1->height, 1u);
            EXPECT_EQ(bound[1].second, c.second);
            ASSERT_NE(h.extra2, nullptr);
            EXPECT_EQ(h.extra2->width, 5u);
            EXPECT_EQ(h.extra2->depth, 5u);
        } else {
            EXPECT_EQ(h.extra2, nullptr);
            EXPECT_EQ(h.extra1->width, c.cube ? 5u : 17u);
            // Depth 0 marks a texture that is not a volume.
            EXPECT_EQ(h.extra1->depth, c.cube ? 5u : 0u);
        }
        // The shaper's mapping when there is one, else the table's.
        const CVx3DLUT& s = c.shaper ? *t->GetSubTable() : *t;
        EXPECT_EQ(rig.Var("__scale1.x"), f64(s.GetTextureScale()[0]));
        EXPECT_EQ(rig.Var("__offset1.z"), f64(s.GetTextureOffset()[2]));
        // The fourth component gets the neutral mapping, scale 1 and offset 0.
        EXPECT_EQ(rig.Var("__scale1.w"), 1.0);
        EXPECT_EQ(rig.Var("__offset1.w"), 0.0);
        // Guards the comparisons above: with a scale of 1 they could pass even if the table's
        // mapping were ignored.
        EXPECT_NE(s.GetTextureScale()[0], 1.0f);
        // The tetrahedral passes need the edge length of the cube, so 5 is expected even when a
        // shaper of 9 is present. In the other cases the variable must not be set, which reads as
        // -1.
        EXPECT_EQ(rig.Var("__textureSize.y"), c.tetra && c.cube ? 5.0 : -1.0);
        if (c.tetra && c.cube) {
            EXPECT_EQ(rig.Var("__textureSize.w"), 0.0);
        }
    }
}

// One stored look setting with its expected outcome. The frame space is Rec. 709 in each round, so
// a lookSpace of kRec709 is the case where nothing has to be converted.
struct SLookCase {
    bool aware;
    const char* look;  // null: no stored value; "" : the GUID of lookSpace
    u32 lookSpace;
    const char* trace;  // expected level-8 trace, null for none
    bool converts;
};

TEST(AdaptiveLUT, TheLookColourSpaceIsConvertedIntoAndBackOnlyWhenItDiffers) {
    // Being silent and being skipped are different outcomes: an engine that is not colour space
    // aware, or a missing value, gives no trace, while a value that is present but unusable is
    // still traced as Unknown.
    const SLookCase cases[] = {
        {true, "", ColorSpace::kACEScct, "LookColorSpace: ACEScct, ConversionRequired: Yes\r\n", true},
        {true, "", ColorSpace::kRec709, "LookColorSpace: Rec. 709, ConversionRequired: Skip\r\n", false},
        {false, "", ColorSpace::kACEScct, nullptr, false},
        {true, nullptr, 0, nullptr, false},
        {true, "00000000-0000-0000-0000-000000000000", 0, nullptr, false},
        // A text that is no id, or an id the host does not know, names no
        // space to convert into.
        {true, "not a colour space", 0, "LookColorSpace: Unknown, ConversionRequired: Skip\r\n", false},
    };
    moxcore::debug::SetTraceLevel("QUORAN", 8);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.look ? c.look : "(none)");
        SLUTRig rig;
        rig.engine.SetColorSpaceAware(c.aware);
        rig.engine.m_FrameColorSpace.id = ColorSpace::kRec709;
        rig.SetTable(5, true);
        if (c.look) {
            const std::string text = *c.look ? c.look : GuidText(SB::ColorSpaceUtils::GetSDKColorSpaceID(c.lookSpace));
            rig.stored->SetString("LookColorSpace", text.c_str(), CVxString());
        }
        // The copy counter is global and runs on across rounds, so only the difference from this
        // baseline counts.
        const u64 copies = PN::GetCallCount(PN::Op::CopyFrame);
        SDispatcherStandIn d(rig.device);
        moxcore::debug::TraceCapture traces;
        ASSERT_TRUE(RenderLayer(rig.Inputs(), rig.output, rig.input, rig.scratch, d.Fn()));
        std::vector<std::string> looks;
        // Searching backwards from position 0 can only match at the start, so this keeps just the
        // messages that begin with the prefix.
        for (const auto& l : traces.GetLines())
            if (l.message.rfind("LookColorSpace", 0) == 0) looks.push_back(l.message);
        EXPECT_EQ(looks, c.trace ? std::vector<std::string>{c.trace} : std::vector<std::string>{});
        ASSERT_EQ(d.calls.size(), 1u);
        // A conversion costs two frame copies, one into the look space and one back; otherwise
        // there must be none.
        EXPECT_EQ(PN::GetCallCount(PN::Op::CopyFrame), copies + (c.converts ? 2 : 0));
        if (c.converts) {
            // The passes ran on the look frame, in and out.
            EXPECT_NE(d.calls[0].input, rig.input.get());
            EXPECT_NE(d.calls[0].input, rig.output.get());
            EXPECT_EQ(d.made.size(), 1u);
        } else {
            // Without a conversion the caller's frames go straight to the passes, with no
            // intermediate frame.
            EXPECT_EQ(d.calls[0].input, rig.input.get());
            EXPECT_EQ(d.calls[0].output, rig.output.get());
        }
    }
    // The level was set for the whole channel, so it is cleared to keep later tests from
    // inheriting it.
    moxcore::debug::ClearTraceLevel("QUORAN");
}

TEST(AdaptiveLUT, TheLookRoundTripThroughTheDispatcherLeavesTheInputAlone) {
    SLUTRig rig;
    rig.engine.SetColorSpaceAware(true);
    rig.engine.m_FrameColorSpace.id = ColorSpace::kRec709;
    rig.SetTable(5, true);
    rig.stored->SetString("LookColorSpace", GuidText(SB::ColorSpaceUtils::GetSDKColorSpaceID(ColorSpace::kACEScct)).c_str(), CVxString());
    // With the input protected, a write to it would leave a protection record, which is checked
    // after the render.
    static_cast<PN::GPUVideoFrame*>(rig.input.get())->SetWriteProtected(true);
    SB::VideoFrameRef out = rig.output;
    ASSERT_TRUE(rig.Render());
    // The result has to land in the caller's own output frame; replacing the reference by another
    // frame would fail here.
    EXPECT_EQ(rig.output, out);
    EXPECT_TRUE(rig.device->GetProtectionRecords().empty());
    const auto seen = rig.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].entry, "ShaderKernel_COMPOP_LUT3D");
    // No kernel argument may point at the pixels of either outer frame, which shows that the
    // kernel worked on the intermediate look frame only.
    for (const auto& a : seen[0].args) {
        EXPECT_NE(a.data, FramePixels(rig.input));
        EXPECT_NE(a.data, FramePixels(rig.output));
    }
}

TEST(AdaptiveLUT, ALookFrameThatCannotBeMadeFails) {
    // The message expected for kind 0 is emitted at level 7, so the channel has to be opened that
    // far.
    moxcore::debug::SetTraceLevel("QUORAN", 7);
    // Three ways to fail before any pass runs: an input without a completion interface, a failing
    // device allocation and a failing memory load.
    for (int kind : {0, 1, 2}) {
        SLUTRig rig;
        rig.engine.SetColorSpaceAware(true);
        rig.engine.m_FrameColorSpace.id = ColorSpace::kRec709;
        rig.SetTable(5, true);
        rig.stored->SetString("LookColorSpace", GuidText(SB::ColorSpaceUtils::GetSDKColorSpaceID(ColorSpace::kACEScct)).c_str(),
                              CVxString());
        // A second reference, so that kind 0 can substitute another input while the rig keeps its
        // own frame.
        SB::VideoFrameRef input = rig.input;
        if (kind == 0) {
            // No completion interface: the frame's device cannot be had.
            auto host = std::make_shared<PN::HostMemoryVideoFrame>(8, 4, moxmediatypes::kPixelFormat_DeviceFloatA, 16, 128);
            host->offerCompletion = false;
            input = host;
        } else if (kind == 1) {
            rig.device->InjectFault(KG::Op::AllocateDevice, 2, KG::kErrorOutOfMemory);
        } else {
            // Nor can a table copy.
            rig.device->InjectFault(KG::Op::LoadDeviceMemory, 1, KG::kErrorOutOfMemory);
        }
        moxcore::debug::TraceCapture traces;
        SDispatcherStandIn d(rig.device);
        EXPECT_FALSE(RenderLayer(rig.Inputs(), rig.output, input, rig.scratch, d.Fn())) << kind;
        // The failure must come before the hand-over, so the dispatcher never sees a call with a
        // half-prepared input.
        EXPECT_TRUE(d.calls.empty());
        if (kind == 0) {
            bool traced = false;
            // Other lines may be captured too, so one exact match of level and text is enough.
            for (const auto& l : traces.GetLines())
                traced |= l.level == 7 && l.message == "CLayer::bRender completion event or resident device has problem.\r\n";
            EXPECT_TRUE(traced);
        }
    }
    moxcore::debug::ClearTraceLevel("QUORAN");
}

}  // namespace

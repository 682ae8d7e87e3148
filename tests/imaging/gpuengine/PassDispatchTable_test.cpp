// Every pass of the table, one at a time, with a distinct value in every
// uniform component: what its launch received.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DispatchTestSupport.h"
#include "imaging/gpuengine/detail/VxDeviceParams.h"
#include "platform/kestrel/KgTexture.h"

using namespace Tintora;
using vxtest::SDispatchRig;
using vxtest::SSeenLaunch;

namespace {

// Argument positions of each record kind, from the kinds' field lists
// (-1: the kind has no such field).
struct SLayout {
    // The lookup key; LayoutOf returns the first row with this kind.
    PassRecordKind kind;
    // Indexes into the arguments of a seen launch. Height has no field because it directly follows
    // width.
    int out, in, params, extra, second, colour, flags, width;
};
// A kind used by the pass table needs a row here. ToneCurvesArgs and GammaImageArgs have no params
// position because their values travel inside the record: width is at 5, height at 6 and the value
// at 7, where the main test reads it. GammaImageArgs also takes its input before its output,
// unlike the other image kinds.
const SLayout kLayouts[] = {
    // kind                                out in params extra second colour flags width
    {PassRecordKind::TextureArgs, 0, 2, 1, -1, -1, -1, -1, 5},
    {PassRecordKind::TextureFlagsArgs, 0, 2, 1, -1, -1, -1, 7, 5},
    {PassRecordKind::ColorTextureFlagsArgs, 1, 3, 2, -1, -1, 0, 8, 6},
    {PassRecordKind::ExtraTextureArgs, 1, 3, 2, 0, -1, -1, -1, 6},
    {PassRecordKind::ExtraTextureFlagsArgs, 1, 3, 2, 0, -1, -1, 8, 6},
    {PassRecordKind::TwoTextureArgs, 2, 4, 3, 0, 1, -1, -1, 7},
    // Image kinds: out is the written image, in the read one.
    {PassRecordKind::ImageArgs, 0, 1, 3, 2, -1, -1, 8, 6},
    {PassRecordKind::ColorImageArgs, 0, 1, 4, 2, -1, 3, 9, 7},
    {PassRecordKind::ToneCurvesArgs, 0, 1, -1, 2, -1, -1, 8, 5},
    {PassRecordKind::CurvesArgs, 0, 1, 4, 2, 3, -1, 9, 7},
    {PassRecordKind::ColorCurvesArgs, 0, 1, 5, 2, 3, 4, 10, 8},
    {PassRecordKind::GammaImageArgs, 1, 0, -1, -1, -1, 2, -1, 5},
    {PassRecordKind::ColorConvertImageArgs, 0, 1, -1, -1, -1, 2, -1, 5},
};

// An unlisted kind is recorded as a failure under its name. The first row is returned only so that
// the reference stays valid, and later checks against it may fail too.
const SLayout& LayoutOf(PassRecordKind kind) {
    for (const SLayout& l : kLayouts)
        if (l.kind == kind) return l;
    ADD_FAILURE() << PassRecordKindName(kind);
    return kLayouts[0];
}

// Sets every component of every uniform to a value of its own.
std::vector<f32> SetDistinct(SDispatchRig& rig, const SPassUniforms& uniforms, f64 base) {
    // Filled in the order of the uniform names, four floats each, which is the layout the uploaded
    // block must have.
    std::vector<f32> expected;
    for (u32 u = 0; u < uniforms.Count(); ++u) {
        f64 v[4];
        for (u32 c = 0; c < 4; ++c) {
            // With base 100 the first uniform gets 100.5 to 103.5 and the second starts at 104.5.
            // Halves of this size are exact in f32, so the comparison needs no tolerance. Up to 25
            // uniforms stay below the next base, as the last value is then 199.5.
            v[c] = base + u * 4 + c + 0.5;
            expected.push_back(f32(v[c]));
        }
        rig.Set(uniforms.names[u], v[0], v[1], v[2], v[3]);
    }
    return expected;
}

struct STextures {
    // The addresses behind the two textures, kept so that a launch argument can be compared with
    // them.
    void* memory[2];
    KG::TextureRef t[2];
    // Uses EXPECT because the ASSERT macros return from the function, which does not compile in a
    // constructor.
    explicit STextures(const KG::DeviceRef& device) {
        for (u32 i = 0; i < 2; ++i) {
            memory[i] = device->GetDeviceMemoryAllocator()->Allocate(16 * 16, 0, 0);
            EXPECT_EQ(KG::BindTexture(device, KG::DeviceAddress(memory[i]), 0, 16, 1, moxmediatypes::kPixelFormat_DeviceFloatA, t[i]),
                      KG::kSuccess);
        }
    }
};

// Checks one launch against its table row. A failing ASSERT leaves only this function, so the
// caller goes on to its own checks.
void ExpectLaunch(const SDispatchRig& rig, const SDevicePass& pass, bool aware, const SSeenLaunch& seen, const std::vector<f32>& block,
                  const STextures& textures) {
    const SDevicePassRow& row = *pass.row;
    const PassRecordKind kind = aware ? row.csKind : row.kind;
    const SLayout& l = LayoutOf(kind);
    const bool linearizeAware = aware && row.family == PassFamily::Linearize;
    EXPECT_EQ(seen.module, row.module);
    EXPECT_EQ(seen.entry, aware ? pass.csEntry : pass.entry);
    // Has to be fatal: the layout positions below index the arguments directly and would run past
    // a shorter list.
    ASSERT_EQ(seen.args.size(), PassKernelSignature(kind).count);
    const u8* input = vxtest::FramePixels(const_cast<SDispatchRig&>(rig).input);
    const u8* output = vxtest::FramePixels(const_cast<SDispatchRig&>(rig).output);
    EXPECT_EQ(seen.args[l.out].data, output);
    // "texture0_RECT" is the input, or the input image for the image passes.
    EXPECT_EQ(seen.args[l.in].data, input);
    // Access 1 marks the image that is read and 2 the one that is written. The pitch counts
    // pixels: 8 for a frame 8 wide, not its 128 bytes.
    if (IsImageArgPass(row.key)) {
        EXPECT_EQ(seen.args[l.in].kind, KG::ElementKind::Image);
        EXPECT_EQ(seen.args[l.in].access, 1u);
        EXPECT_EQ(seen.args[l.out].access, 2u);
        EXPECT_EQ(seen.args[l.in].pitch, 8u);
    }
    EXPECT_EQ(seen.args[l.width].U32(), 8u);
    EXPECT_EQ(seen.args[l.width + 1].U32(), 4u);
    if (l.flags >= 0) {
        EXPECT_EQ(seen.args[l.flags].U32(), 0x5Au);
    }
    // A plain record can have a colour field too, as GammaImageArgs does; it must then be null.
    if (l.colour >= 0) {
        EXPECT_EQ(seen.args[l.colour].data != nullptr, aware);
    }
    // Compares a texture argument with the memory its source stands for. A position of -1 is
    // skipped, and a source that is neither the input nor a caller's texture must arrive as null.
    auto expectTexture = [&](int at, PassTexture source) {
        if (at < 0) return;
        const u8* want = source == PassTexture::InputFrame ? input
                         : source == PassTexture::Extra1   ? static_cast<const u8*>(textures.memory[0])
                         : source == PassTexture::Extra2   ? static_cast<const u8*>(textures.memory[1])
                                                           : nullptr;
        EXPECT_EQ(seen.args[at].data, want);
    };
    expectTexture(l.extra, row.extra);
    expectTexture(l.second, row.second);
    if (l.params >= 0) {
        // A pass without uniforms gets a null block pointer, not an empty block.
        if (block.empty()) {
            EXPECT_EQ(seen.args[l.params].data, nullptr);
        } else {
            // The seen block may be longer than the uniforms, so only its leading floats are
            // compared.
            ASSERT_GE(seen.args[l.params].floats.size(), block.size());
            EXPECT_EQ(std::vector<f32>(seen.args[l.params].floats.begin(), seen.args[l.params].floats.begin() + block.size()), block);
        }
    }
    (void)linearizeAware;
}

// One rig serves the whole table, so values set for one pass are still in the script when the next
// one runs. Raising the base by 100 for each run keeps a leftover value from matching by chance.
TEST(PassDispatchTable, EveryPassLaunchesItsKernelWithItsBlockRecordAndTextures) {
    SDispatchRig rig;
    STextures textures(rig.device);
    SDispatchRig::SCall call;
    call.flags = 0x5A;
    call.extra1 = &textures.t[0];
    call.extra2 = &textures.t[1];
    // Depends only on the device and the 8 by 4 frame, so one grid holds for all the passes.
    const KernelDims block = KernelBlockSize(*rig.device), grid = KernelGridSize(block, 8, 4);
    f64 base = 0;
    for (const SDevicePass& pass : DevicePasses()) {
        SCOPED_TRACE(pass.row->name);
        for (bool aware : {false, true}) {
            if (aware && !pass.HasColorSpaceAwareKernel()) continue;
            SCOPED_TRACE(aware ? "colour-space-aware" : "plain");
            rig.engine.SetColorSpaceAware(aware);
            // The base is raised before it is passed on, so the first run uses 100. The two modes
            // have uniform lists of their own, and each run sets the one its kernel reads.
            std::vector<f32> expected = SetDistinct(rig, aware ? pass.csUniforms : pass.uniforms, base += 100);
            // Read by value by the plain tone curves and linearisation.
            if (pass.row->family == PassFamily::ToneCurves) rig.Set("prePostScale", 0.125, 0.25, 0.375, 0.5);
            // Only the first component is Gamma; the sevens would show a read of the wrong one.
            if (pass.row->family == PassFamily::Linearize) rig.Set("Gamma", 2.25, 7, 7, 7);
            // The counter runs on across passes, so the bindings of one run are taken as a
            // difference.
            const u64 binds = rig.device->GetCallCount(KG::Op::BindTexture);
            ASSERT_TRUE(rig.Run({pass.row->name}, call));
            const auto seen = rig.Seen();
            ASSERT_EQ(seen.size(), 1u);
            ExpectLaunch(rig, pass, aware, seen[0], expected, textures);
            // texture0_RECT for all but the image passes, texture1_RECT for the layer-input rows.
            const u64 wantBinds = (IsImageArgPass(pass.row->key) ? 0 : 1) + (pass.row->extra == PassTexture::InputFrame ? 1 : 0);
            EXPECT_EQ(rig.device->GetCallCount(KG::Op::BindTexture) - binds, wantBinds);
            const auto records = rig.Records();
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].grid[0], grid.x);
            EXPECT_EQ(records[0].grid[1], grid.y);
            EXPECT_EQ(records[0].block[0], block.x);
            EXPECT_EQ(records[0].block[1], block.y);
            // Only the plain record holds these four floats by value.
            if (!aware && pass.row->family == PassFamily::ToneCurves) {
                const f32 want[4] = {0.125f, 0.25f, 0.375f, 0.5f};
                EXPECT_EQ(std::memcmp(seen[0].args[7].value, want, 16), 0);
            }
            if (!aware && pass.row->family == PassFamily::Linearize) {
                EXPECT_EQ(seen[0].args[7].F32(), 2.25f);
            }
        }
    }
}

// Looks at both texture slots, since a pass may take the layer's input in either. Comparing sets
// ignores the table's order but catches a pass added or dropped on either side.
TEST(PassDispatchTable, LayerInputIsTheSecondTextureOfTheEightTwoInputPasses) {
    std::set<std::string> rows;
    for (const SDevicePass& p : DevicePasses())
        if (p.row->extra == PassTexture::InputFrame || p.row->second == PassTexture::InputFrame) rows.insert(p.row->name);
    const std::set<std::string> stated = {"GaussianBlur(Range)",  "fxDay2NiteV", "fxDegrainPass2", "fxAntiAliasComposerH",
                                          "fxAntiAliasComposerV", "fxBloomV",    "SecondaryPass2", "SecondaryPass4"};
    EXPECT_EQ(rows, stated);
}

// The name lookup ignores case, and a variable the script lacks becomes four zeros instead of
// shortening the block.
TEST(PassDispatchTable, AMissingUniformIsZeroAndANameInAnyCaseRunsThePass) {
    SDispatchRig rig;
    rig.Set("w1", 1, 2, 3, 4);  // fxAntiAliasComposerH's invSum is left unset
    ASSERT_TRUE(rig.Run({"FXANTIALIASCOMPOSERH"}));
    const auto seen = rig.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].entry, "ShaderKernel_fxAntiAliasComposerH");
    // Eight floats: w1 as set, then the zeros of invSum.
    const std::vector<f32> want = {1, 2, 3, 4, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<f32>(seen[0].args[2].floats.begin(), seen[0].args[2].floats.begin() + 8), want);
    // The texture bound for the list's spelling still is the input.
    EXPECT_EQ(seen[0].args[3].data, vxtest::FramePixels(rig.input));
}

}  // namespace

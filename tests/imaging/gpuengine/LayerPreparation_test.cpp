// A layer's preparation: which row its first pass name picks, the table it
// binds (module, texture, geometry), how many passes run, the feature-flag
// words with their edges and traces, and the hostile layers.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "LayerTestSupport.h"
#include "platform/cuda/CudaDriver.h"

namespace {

using namespace vxtest;
using namespace Tintora;

// The texture references a CUDA device bound, by module and name.
struct STexRefLog {
    // The list is static because the driver calls Record through a plain function pointer, which
    // carries no object to store into. Two logs alive at once would therefore share it.
    static std::vector<std::pair<cuda::CUmodule, std::string>>& Calls() {
        static std::vector<std::pair<cuda::CUmodule, std::string>> calls;
        return calls;
    }
    // Holds a copy of the device's driver table taken before the replacement. Record forwards
    // through this copy; going through the replaced table would make it call itself.
    static cuda::DriverTable& Base() {
        static cuda::DriverTable base;
        return base;
    }
    // Logs the module and name first, then passes the call on with its arguments and result
    // unchanged, so the code under test still gets its texture reference.
    static cuda::CUresult Record(cuda::CUtexref* t, cuda::CUmodule m, const char* name) {
        Calls().emplace_back(m, name);
        return Base().cuModuleGetTexRef(t, m, name);
    }
    cuda::DriverTable table;
    // The order matters: the original table is copied into Base before the device is given the
    // patched one. Only cuModuleGetTexRef differs between them. The device receives the address of
    // the table member, not of a local, and the list is emptied last so that a test row sees its
    // own calls alone.
    explicit STexRefLog(const KG::DeviceRef& device) {
        Base() = device->GetCUDADriver();
        table = Base();
        table.cuModuleGetTexRef = &Record;
        device->SetCUDADriver(&table);
        Calls().clear();
    }
};

TEST(LayerPreparation, EachRowBindsRunsAndFlags) {
    // One value per word, so each row shows which word it computed.
    struct SRow {
        // Some names are spelt in mixed case on purpose, such as "quoran.STEREOcolormatch" or
        // "kvcolor.wheels": the row must be found whatever the case.
        const char* first;
        const char* module;  // of the unit-2 binding; null for none
        // True when the three passes set below must all be handed over, false when the first one
        // alone is.
        bool allPasses;
        // The same variables are set for all rows, so a difference here comes from the row's own
        // word. HDR and GammaPre.x give 0x81 in BasicCorrection but 0x101 in BasicCorrection3, and
        // 0x40 in LookAdjustments, whose word takes nothing from HDR.
        u32 flags;
    } const rows[] = {
        {"SecondaryPass1", "SecondaryPass2", true, 0},
        {"quoran.primary", "QUORANPrimary", false, 0x1},
        {"QUORAN.SimplePrimary", nullptr, false, 0x1},
        {"QUORAN.AutoColorMatch", nullptr, false, 0x1},
        {"quoran.STEREOcolormatch", nullptr, false, 0x1},
        {"KvColor.BasicCorrection", "KvColorBasicCorrection", false, 0x81},
        {"KVCOLOR.BASICCORRECTION2", "KvColorBasicCorrection2", false, 0x81},
        {"KvColor.BasicCorrection3", "KvColorBasicCorrection3", false, 0x101},
        {"KvColor.LookAdjustments", "KvColorLookAdjustments", false, 0x40},
        {"Convolve", nullptr, true, 0x1},
        {"convolveh", nullptr, true, 0x1},
        {"ConvolveV", nullptr, true, 0},
        {"KvColor.ToneCurves", "KvColorToneCurves", false, 0x1},
        {"kvcolor.wheels", "KvColorWheels", false, 0x1},
        {"primaryrgbcurves", "PrimaryRGBCurves", false, 0},
        {"Wheels", "Wheels", false, 0},
        {"Linearize", nullptr, true, 0},
        {"Gain", nullptr, true, 0},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.first);
        SLayerRig rig(0);
        // Installed once the rig has its device and before RenderLayer runs, so a binding made
        // during preparation passes through Record.
        STexRefLog texRefs(rig.device);
        // Two tables with different row counts: the height of 5 checked below proves that the
        // unit-2 table was chosen and not simply the first in the list.
        rig.AddTable(1, 2);
        rig.AddTable(2, 5);
        rig.SetPasses({row.first, "Gain", "Gain"});
        for (auto [n, v] : {std::pair{"HDR", 1.0}, {"GammaPre.x", 2.0}, {"Gamma.x", 2.2}, {"gamma.x", 1.5}, {"gainLow.x", 1.1}})
            rig.SetVar(n, v);
        SDispatcherStandIn dispatcher{rig.device};
        ASSERT_TRUE(RenderLayer(rig.Inputs(), rig.output, rig.input, rig.scratch, dispatcher.Fn()));
        // An ASSERT, since calls[0] is read next and an empty list would be indexed out of range.
        ASSERT_EQ(dispatcher.calls.size(), 1u);
        const SHandOverRecord& h = dispatcher.calls[0];
        EXPECT_EQ(h.passes.size(), row.allPasses ? 3u : 1u);
        // Compared without regard to case, so the check does not depend on how the handed-over
        // name is capitalised.
        EXPECT_STRCASEEQ(h.passes[0].c_str(), row.first);
        EXPECT_EQ(h.flags, row.flags);
        EXPECT_EQ(h.output, rig.output.get());
        EXPECT_EQ(h.input, rig.input.get());
        EXPECT_EQ(h.variables, &rig.Vars());
        EXPECT_TRUE(h.scratch);
        EXPECT_EQ(h.extra2, nullptr);
        // The layer still holds both tables here, so a row without a module must leave them alone:
        // no extra texture and no texture-reference call.
        if (!row.module) {
            EXPECT_EQ(h.extra1, nullptr);
            EXPECT_TRUE(texRefs.Calls().empty());
            continue;
        }
        ASSERT_NE(h.extra1, nullptr);
        EXPECT_EQ(h.extra1->width, 1024u);
        EXPECT_EQ(h.extra1->height, 5u);
        ASSERT_EQ(texRefs.Calls().size(), 1u);
        EXPECT_EQ(texRefs.Calls()[0].second, "texture2_2D");
        EXPECT_EQ(texRefs.Calls()[0].first, rig.device->FindModule(row.module));
        // Without this check, a module that could not be found would give null on both sides of
        // the comparison above and pass.
        EXPECT_NE(texRefs.Calls()[0].first, nullptr);
    }
}

// Runs the four combinations. With awareness on, Linearize is handed over alone, and a gamma of
// 2.2 sets flag 1 while 1.0 leaves it 0. With awareness off, Gain follows it and the flag stays 0
// even at 2.2.
TEST(LayerPreparation, LinearizeTakesItsFlagOnlyWhenColourSpaceAware) {
    for (bool aware : {false, true}) {
        for (f64 gamma : {1.0, 2.2}) {
            SLayerRig rig;
            // Must come before Inputs(), which copies the engine's setting at the moment it is
            // called.
            rig.engine.SetColorSpaceAware(aware);
            rig.SetPasses({"LINEARIZE", "Gain"});
            rig.SetVar("Gamma.x", gamma);
            SDispatcherStandIn dispatcher{rig.device};
            ASSERT_TRUE(RenderLayer(rig.Inputs(), rig.output, rig.input, rig.scratch, dispatcher.Fn()));
            ASSERT_EQ(dispatcher.calls.size(), 1u);
            EXPECT_EQ(dispatcher.calls[0].passes.size(), aware ? 1u : 2u);
            EXPECT_EQ(dispatcher.calls[0].flags, aware && gamma > 1.0 ? 1u : 0u);
        }
    }
}

// The words' edges, each from neutral values plus the listed ones.
TEST(LayerPreparation, FlagWordsCountOnlyRealChanges) {
    using K = ELayerPreparation;
    struct SCase {
        const char* what;
        K kind;
        // Kept as an ordered list, not a map, because a name may occur twice and the later value
        // has to win.
        std::vector<std::pair<const char*, f64>> values;
        bool aware;
        u32 flags;
    };
    const std::vector<std::pair<const char*, f64>> neutralLMH = {
        {"gainLow.x", 1},       {"gainLow.y", 1},           {"gainLow.z", 1},           {"gainMid.x", 1},          {"gainMid.y", 1},
        {"gainMid.z", 1},       {"gainHigh.x", 1},          {"gainHigh.y", 1},          {"gainHigh.z", 1},         {"gammaLow.x", 1},
        {"gammaLow.y", 1},      {"gammaLow.z", 1},          {"gammaMid.x", 1},          {"gammaMid.y", 1},         {"gammaMid.z", 1},
        {"gammaHigh.x", 1},     {"gammaHigh.y", 1},         {"gammaHigh.z", 1},         {"saturationLMH.x", 1},    {"saturationLMH.y", 1},
        {"saturationLMH.z", 1}, {"postSaturationLMH.x", 1}, {"postSaturationLMH.y", 1}, {"postSaturationLMH.z", 1}};
    // Appends the changes after the neutral values. As the loop below sets variables in order,
    // gainMid.y is first 1 and then 1.2, which leaves that single value off neutral.
    auto with = [&](std::vector<std::pair<const char*, f64>> extra) {
        auto v = neutralLMH;
        v.insert(v.end(), extra.begin(), extra.end());
        return v;
    };
    // The cases sit on both sides of a limit. Contrast at 1e-9 still counts as zero, while 1.1e-9
    // sets 0x8. Gains of 1.1 in all three ranges give 0x10 in place of the per-range 0x1. Specular
    // needs a nonzero HDR, and -1 will do, whereas a NaN HDR sets nothing for the wheels. A
    // Linearize gamma of 1.00000001 rounds to exactly 1 as a 32-bit float, so no flag results.
    const SCase cases[] = {
        {"Primary neutral", K::Primary, neutralLMH, false, 0},
        {"Primary gainMid", K::Primary, with({{"gainMid.y", 1.2}}), false, 0x1},
        {"Primary gainLow = Mid = High", K::Primary, with({{"gainLow.x", 1.1}, {"gainMid.x", 1.1}, {"gainHigh.x", 1.1}}), false, 0x10},
        {"Primary range with gammas", K::Primary, with({{"gainMid.y", 1.2}, {"gammaHigh.z", 0.8}, {"postSaturationLMH.y", 0.5}}), false,
         0x1 | 0x8 | 0x100},
        {"Primary gammaLow alone", K::Primary, with({{"gammaLow.x", 0.9}, {"gammaMid.x", 0.9}, {"gammaHigh.x", 0.9}}), false, 0x30},
        {"Contrast 1e-9", K::BasicCorrection, {{"Contrast", 1e-9}}, false, 0},
        {"Contrast 1.1e-9", K::BasicCorrection, {{"Contrast", 1.1e-9}}, false, 0x8},
        {"Saturation 1.0000000005", K::BasicCorrection, {{"Saturation", 1.0000000005}}, false, 0},
        {"Saturation up and down", K::BasicCorrection3, {{"Saturation", 1.5}}, false, 0x10},
        {"Saturation down", K::LookAdjustments, {{"Saturation", 0.5}}, false, 0x20},
        {"the highlight term without HDR", K::BasicCorrection, {{"Specular", 2}}, false, 0},
        {"the highlight term with HDR", K::BasicCorrection, {{"Specular", 2}, {"HDR", -1}}, false, 0x41},
        {"Blacks: tone, or its own bit", K::BasicCorrection, {{"Blacks", 0.9}}, false, 0x8},
        {"Blacks in the third word", K::BasicCorrection3, {{"Blacks", 0.9}, {"GammaPost.z", 1}}, true, 0x80 | 0x200 | 0x400},
        {"Exposure", K::BasicCorrection2, {{"Power", 1.1}, {"tempTint.y", 0.9}}, false, 0x6},
        {"Fade -0.5", K::LookAdjustments, {{"Fade", -0.5}}, false, 0},
        {"Fade 0.5", K::LookAdjustments, {{"Fade", 0.5}}, false, 0x2},
        {"Vibrance -0.5", K::LookAdjustments, {{"Vibrance", -0.5}}, false, 0x8},
        {"Vibrance 0.5", K::LookAdjustments, {{"Vibrance", 0.5}}, false, 0x4},
        {"Split toning per component",
         K::LookAdjustments,
         {{"ShadowTint.x", 1}, {"ShadowTint.y", 1}, {"HighlightTint.z", 0.5}},
         false,
         0x1},
        {"Convolve GammaPost", K::Convolve, {{"GammaPost.y", 2.2}}, false, 0x2},
        {"SimplePrimary saturations", K::SimplePrimary, {{"presaturation.x", 0.5}, {"postsaturation.x", 2}}, false, 0x6},
        {"ColorMatch offsets", K::ColorMatch, {{"offsetMid.z", 0.1}}, false, 0x1},
        {"Wheels NaN HDR", K::KvWheels, {{"HDR", std::numeric_limits<f64>::quiet_NaN()}}, false, 0},
        {"Linearize in single precision", K::Linearize, {{"Gamma.x", 1.00000001}}, true, 0},
    };
    for (const SCase& c : cases) {
        // A new parser per case, so no value carries over from the one before.
        CVxScriptParser v;
        for (auto [n, x] : c.values) ASSERT_TRUE(v.SetVariable(n, nullptr, x)) << n;
        EXPECT_EQ(LayerFeatureFlags(c.kind, v, nullptr, c.aware), c.flags) << c.what;
    }
}

TEST(LayerPreparation, ToneCurvesCountCurvesThatAreNotTheIdentity) {
    struct SCase {
        const char* name;
        const char* text;  // null: no value
        u32 flags;
    } const cases[] = {
        {"ToneCurvesLuma", "cubic,value:0@0;0.4@0.5;1@1", 0x2},
        {"ToneCurvesLuma", "cubic,value:0@0;1@1", 0},
        {"ToneCurvesLuma", "CUBIC,VALUE:0@0;1@1", 0},
        {"ToneCurvesLuma", "", 0},
        {"ToneCurvesLuma", nullptr, 0},
        {"ToneCurvesGreen", "linear:0@0;0.5@1", 0x4},
        {"ToneCurvesBlue", "linear:0.1@0;1@1", 0x4},
    };
    for (const auto& c : cases) {
        CVxShaderParamStorage stored;
        // With null text nothing is stored, but the storage itself is still passed, which tests a
        // missing curve apart from missing storage.
        if (c.text) stored.SetString(c.name, c.text, CVxString());
        CVxScriptParser v;
        EXPECT_EQ(ToneCurvesFlags(v, &stored), c.flags) << c.name << " " << (c.text ? c.text : "(none)");
    }
    // With no storage at all the curves add nothing, and the HDR bit is still taken from the
    // variables.
    CVxScriptParser v;
    ASSERT_TRUE(v.SetVariable("HDR", nullptr, 1.0));
    EXPECT_EQ(ToneCurvesFlags(v, nullptr), 0x1u);
}

TEST(LayerPreparation, TracesWriteTheWordsExactly) {
    // The lines are written at level 10, as checked below, so the category has to be opened that
    // far for the capture to receive them.
    moxcore::debug::SetTraceLevel("QUORAN", 10);
    struct SCase {
        ELayerPreparation kind;
        // The same bit can mean different things by kind. In BasicCorrection 0x80 is bLinearize
        // and 0x100 bDelinearize. BasicCorrection3 puts bBlacksWhites at 0x80, which moves those
        // two to 0x100 and 0x200, with bExposureUsesHDR at 0x400.
        u32 flags;
        // The full text, including the uneven spacing ("bHDR1" but "bTempTint 0") and the line
        // ends. Empty for a kind that traces nothing: BasicCorrection2 stays silent even with
        // 0x1FF.
        std::vector<std::string> lines;
    } const cases[] = {
        {ELayerPreparation::BasicCorrection,
         0x1 | 0x4 | 0x20 | 0x100,
         {"BasicCorrection bHDR1, bTempTint 0, bExposure 1, bTone 0\r\n", "bSaturationPlus 0, bSaturationMinus 1, bSpecular 0\r\n",
          "bLinearize 0, bDelinearize 1\r\n"}},
        {ELayerPreparation::BasicCorrection3,
         0x80 | 0x100 | 0x400 | 0x40,
         {"BasicCorrection3 bHDR0, bTempTint 0, bExposure 0, bTone 0\r\n", "bSaturationPlus 0, bSaturationMinus 0, bSpecular 1\r\n",
          "bLinearize 1, bDelinearize 0, bBlacksWhites 1, bExposureUsesHDR1\r\n"}},
        {ELayerPreparation::LookAdjustments,
         0x1 | 0x8 | 0x10 | 0x80,
         {"LookAdjustments bSplitToning1, bFade 0, bVibrancePlus 0, bVibranceMinus 1\r\n", "bSaturationPlus 1, bSaturationMinus 0\r\n",
          "bLinearize 0, bDelinearize 1\r\n"}},
        {ELayerPreparation::Convolve, 0x2, {"Convolve/ConvolveH (CSA) bLinearize 0, bDelinearize 1\r\n"}},
        {ELayerPreparation::BasicCorrection2, 0x1FF, {}},
        {ELayerPreparation::Primary, 0x1, {}},
    };
    for (const auto& c : cases) {
        // Created per case, so the line count below covers this call's output alone.
        moxcore::debug::TraceCapture traces;
        TraceLayerFeatureFlags(c.kind, c.flags);
        const auto lines = traces.GetLines();
        ASSERT_EQ(lines.size(), c.lines.size()) << int(c.kind);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].message, c.lines[i]);
            EXPECT_EQ(lines[i].level, 10);
            EXPECT_EQ(lines[i].category, "QUORAN");
        }
    }
    moxcore::debug::ClearTraceLevel("QUORAN");
}

TEST(LayerPreparation, IntelOpenCLTransposesTheMarkedTablesAndTheirCopies) {
    struct SCase {
        u32 vendor;
        const char* first;
        bool transposed;
    } const cases[] = {
        {2, "KvColor.BasicCorrection", true}, {2, "KvColor.ToneCurves", true},       {2, "KvColor.BasicCorrection2", false},
        {2, "QUORAN.Primary", false},         {3, "KvColor.BasicCorrection", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " vendor " + std::to_string(c.vendor));
        SLayerRig rig(1, c.vendor);
        // The layer owns the table; this pointer is kept to compare the source rows with the bound
        // texels, and stays good while the rig lives.
        const CVxShaderLookupTable* table = rig.AddTable(2, 5);
        rig.SetPasses({c.first});
        SDispatcherStandIn dispatcher{rig.device};
        ASSERT_TRUE(RenderLayer(rig.Inputs(), rig.output, rig.input, rig.scratch, dispatcher.Fn()));
        ASSERT_EQ(dispatcher.calls.size(), 1u);
        const KG::TextureRef& t = dispatcher.calls[0].extra1;
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, c.transposed ? 5u : 1024u);
        EXPECT_EQ(t->height, c.transposed ? 1024u : 5u);
        // A texel is four floats, 16 bytes. Five rows turned on their side make 5 * 16 = 80 bytes
        // per line, against 1024 * 16 = 16384 as stored.
        EXPECT_EQ(t->rowBytes, c.transposed ? 80u : 16384u);
        // The texels are the table's: entry e of row r where the geometry says.
        const f32* texels = reinterpret_cast<const f32*>(t->memory);
        const f32* rows = table->GetRows();
        for (u32 r = 0; r < 5; ++r)
            for (u32 e : {0u, 1u, 511u, 1023u}) {
                // Offsets count floats, not bytes. For r = 2 and e = 511, the transposed texel
                // starts at 511 * 20 + 8 = 10228, while the same entry in the table starts at 2 *
                // 4096 + 2044 = 10236.
                const u32 at = c.transposed ? e * 20 + r * 4 : r * 4096 + e * 4;
                ASSERT_EQ(std::memcmp(texels + at, rows + r * 4096 + e * 4, 16), 0) << r << " " << e;
            }
    }
}

TEST(LayerPreparation, WhatCannotBePreparedFailsBeforeTheDispatcher) {
    struct SCase {
        const char* what;
        const char* first;
        // Ignored by the Technicolor case, which takes its table from the layer's textures: three
        // rows here do not make up for the empty texture slot.
        u32 tableRows;  // 0: no table
        bool emptyTable;
    } const cases[] = {
        {"no unit-2 table", "KvColor.Wheels", 0, false},
        {"a table of 0 rows", "KvColor.BasicCorrection3", 0, true},
        {"the colour-space pass", "QUORAN.ColorSpace", 3, false},
        {"no texture for the 3-D table", "fxTechnicolor(3strip)", 3, false},
    };
    for (const auto& c : cases) {
        SLayerRig rig;
        if (c.tableRows) rig.AddTable(2, c.tableRows);
        // Added by hand with no function, so the layer does have a unit-2 table, but one without
        // rows. That is a different failure from having no table.
        if (c.emptyTable) rig.layer->m_LookupTables.emplace_back(CVxString("empty"), std::make_unique<CVxShaderLookupTable>(2));
        rig.SetPasses({c.first});
        SDispatcherStandIn dispatcher{rig.device};
        EXPECT_FALSE(RenderLayer(rig.Inputs(), rig.output, rig.input, rig.scratch, dispatcher.Fn())) << c.what;
        // A false result alone could also come from the dispatcher; the empty list shows that
        // preparation stopped before reaching it.
        EXPECT_TRUE(dispatcher.calls.empty()) << c.what;
    }
}

TEST(LayerPreparation, HostileLayersNeitherCrashNorReadPastTheirRecord) {
    SLayerRig rig;
    rig.AddTable(2, 2);
    // A count past the five names, no variables, a layer index past the
    // grading: the names held, flags from defaults.
    rig.SetPasses({"KvColor.BasicCorrection", "Gain", "Gain", "Gain", "Gain"});
    Tintora::SLayerInputs in = rig.Inputs();
    // The effect shows in the convolve run below, where all passes are handed over and the list
    // must stop at 5.
    in.passCount = 1000;
    in.variables = nullptr;
    in.stored = nullptr;
    SDispatcherStandIn dispatcher{rig.device};
    ASSERT_TRUE(RenderLayer(in, rig.output, rig.input, rig.scratch, dispatcher.Fn()));
    ASSERT_EQ(dispatcher.calls.size(), 1u);
    EXPECT_EQ(dispatcher.calls[0].flags, 0u);
    // The inputs are not rebuilt, so this change is seen through passNames, which refers to the
    // layer's own array. A convolve name hands over all passes, where BasicCorrection hands over
    // one.
    rig.layer->m_PassNames[0] = "convolve";
    // Cleared between runs so that calls[0] is the run just made.
    dispatcher.calls.clear();
    ASSERT_TRUE(RenderLayer(in, rig.output, rig.input, rig.scratch, dispatcher.Fn()));
    EXPECT_EQ(dispatcher.calls[0].passes.size(), 5u);
    // No passes at all: the dispatcher gets the empty list.
    in.passCount = 0;
    dispatcher.calls.clear();
    ASSERT_TRUE(RenderLayer(in, rig.output, rig.input, rig.scratch, dispatcher.Fn()));
    EXPECT_TRUE(dispatcher.calls[0].passes.empty());
    // The dispatcher's false comes back unchanged.
    in.passCount = 1;
    dispatcher.result = false;
    EXPECT_FALSE(RenderLayer(in, rig.output, rig.input, rig.scratch, dispatcher.Fn()));
}

TEST(LayerPreparation, TechnicolorBindsItsTableAsACube) {
    for (bool cube : {true, false}) {
        SLayerRig rig;
        CVx3DLUT lut;
        // The second argument chooses the shape: a cube of 5 entries a side, or a 1-D table of 9.
        // The different sizes keep the two results from being confused.
        ASSERT_TRUE(lut.Allocate(cube ? 5 : 9, cube));
        // Slot 1 is where the Technicolor pass finds its table; no lookup table is added in this
        // test.
        rig.layer->m_Textures[1] = new CVxKGTexture(lut, rig.device);
        rig.SetPasses({"FXTECHNICOLOR(3STRIP)", "Gain"});
        SDispatcherStandIn dispatcher{rig.device};
        ASSERT_TRUE(RenderLayer(rig.Inputs(), rig.output, rig.input, rig.scratch, dispatcher.Fn()));
        ASSERT_EQ(dispatcher.calls.size(), 1u);
        EXPECT_EQ(dispatcher.calls[0].passes.size(), 1u);
        const KG::TextureRef& t = dispatcher.calls[0].extra1;
        ASSERT_NE(t, nullptr);
        // A 1-D table is bound as long as it is, never as a cube of its length.
        EXPECT_EQ(t->width, cube ? 5u : 9u);
        EXPECT_EQ(t->height, cube ? 5u : 1u);
        // A 1-D table has depth 0, not 1, though its height is 1.
        EXPECT_EQ(t->depth, cube ? 5u : 0u);
    }
}

// Through the engine's dispatcher: the pass kernel gets the transposed
// table and the flags word.
TEST(LayerPreparation, TheDispatcherHandsTheTableAndFlagsToTheKernel) {
    SLayerRig rig(1, 2);
    rig.AddTable(2, 5);
    rig.SetPasses({"KvColor.BasicCorrection3", "Gain"});
    rig.SetVar("Contrast", 0.5);
    rig.engine.SetColorSpaceAware(true);
    // Goes through the layer's bRender and the real dispatcher, so what is checked is the argument
    // list that the recording kernel stub received.
    ASSERT_TRUE(rig.Render());
    const auto seen = rig.Seen();
    ASSERT_EQ(seen.size(), 1u);
    // The _CSAware entry follows from the engine's awareness set above.
    EXPECT_EQ(seen[0].entry, "ShaderKernel_KvColorBasicCorrection3_CSAware");
    bool table = false;
    // The table is recognised by its height of 1024 entries, since other textures may stand in the
    // same argument list. The flag guards against a loop that matches nothing and so checks
    // nothing.
    for (const auto& a : seen[0].args)
        if (a.kind == KG::ElementKind::Texture && a.height == 1024) {
            table = true;
            EXPECT_EQ(a.width, 5u);
            EXPECT_EQ(a.pitch, 80u);
        }
    EXPECT_TRUE(table);
    ASSERT_EQ(seen[0].args.back().kind, KG::ElementKind::Value);
    // Contrast at 0.5 gives 0x8, and colour-space awareness adds 0x400. The word is expected as
    // the last argument.
    EXPECT_EQ(seen[0].args.back().U32(), 0x8u | 0x400u);
}

}  // namespace

// The pass table: its 118 keys, the labels of passes known only by key, the
// lookup by name key, the colour-managed choice of "Linearize" and the
// texture units each kernel declares.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imaging/cpuengine/detail/VxShaderPassTable.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/script/VxScriptParser.h"
#include "platform/moxcore/MoxDebugDatabase.h"
#include "platform/strandbase/SbColorSpaceUtils.h"

namespace {

// Passes the system names.
const char* const kNamed[] = {
    "AlexaLogC.RGB",
    "AlexaLogC.RGBA",
    "Linearize",
    "ASC-Combined",
    "BleachBypass",
    "ColorMatch",
    "ColorMatch2",
    "ColorSpace",
    "Contrast",
    "FloatingWindow",
    "Gain",
    "Gamma",
    "HDRLayer",
    "offset",
    "QUORAN.BadTexture",
    "QUORAN.GainOffset",
    "QUORAN.AutoColorMatch",
    "QUORAN.Primary",
    "QUORAN.SimplePrimary",
    "QUORAN.StereoColorMatch",
    "HLS",
    "Grading",
    "Grading2",
    "Grading3",
    "QUORAN.ColorSpace",
    "QUORAN.LUT.1D",
    "QUORAN.LUT.1D3D",
    "QUORAN.LUT.3D",
    "ColorCurves",
    "DeBayerNONE",
    "HQDeBayerBR",
    "HQDeBayerCG",
    "HQDeBayerGC",
    "HQDeBayerRB",
    "LQDeBayerBGGR",
    "LQDeBayerGBRG",
    "LQDeBayerGRBG",
    "LQDeBayerRGGB",
    "ArtifactRemoverPass1",
    "ArtifactRemoverPass2",
    "Convolve",
    "ConvolveH",
    "ConvolveV",
    "GaussianBlur(Range)",
    "KvColor.BasicCorrection",
    "KvColor.BasicCorrection2",
    "KvColor.BasicCorrection3",
    "KvColor.LookAdjustments",
    "KvColor.ToneCurves",
    "KvColor.Wheels",
    "PrimaryRGBCurves",
    "Wheels",
    "KvColor.SecondaryKey",
    "KvColor.SecondaryLayer",
    "SecondaryPass1",
    "SecondaryPass2",
    "SecondaryPass3",
    "SecondaryPass4",
    "fxCopperplate",
    "fxCrayonDrawing",
    "fxDithering",
    "fxEmboss",
    "fxInversion",
    "fxNight",
    "fxOutline",
    "fxPaletteCut",
    "fxSepiaTone",
    "fxSobelOperator",
    "fxTechnicolor(3strip)",
    "fxTechnicolor(2strip)",
    "fxTinting",
    "fxAntiAliasComposerH",
    "fxAntiAliasComposerV",
    "fxAntiAliasH",
    "fxAntiAliasV",
    "fxBloomH",
    "fxBloomV",
    "fxDay2NiteH",
    "fxDay2NiteV",
    "fxDegrainPass1",
    "fxDegrainPass2",
    "fxKuwaharaFilter(5x5)",
    "fxKuwaharaFilter(7x7)",
    "fxMedianFilter(3x3)H",
    "fxMedianFilter(3x3)V",
    "fxMedianFilter(5x5)H",
    "fxMedianFilter(5x5)V",
    "fxMedianFilter(7x7)H",
    "fxMedianFilter(7x7)V",
    "fxKeyer",
    "fxLegalizeNTSC",
    "fxLegalizePAL",
    "RAWGain",
    "Rec709toPQ",
    "SolidFill",
    "SQDeBayerBGGR",
    "SQDeBayerGBRG",
    "SQDeBayerGRBG",
    "SQDeBayerRGGB",
};

// Passes known only by key; the table gives them labels of its own.
const u32 kKeyOnly[] = {
    0x0E8D0B34, 0xDCCB1720, 0x9868AAB8, 0x80D0DCE8, 0x97428AF8, 0x4B375C28, 0x4EADE21E, 0x4D7073FB, 0x85BA82F9, 0x6B32EC72,
    0x89DFFDDB, 0xC49E118F, 0x821974D8, 0x5C14DDF6, 0x68BF4148, 0x92B07C2B, 0xA7DDC4A2, 0x830B5D7C, 0x8A75367F,
};

// Pairs each key with a pointer into the array VxShaderPasses returns. Nothing is copied or
// sorted, so table order survives, which the ordering check below depends on, and the pointers can
// be compared with what VxFindShaderPass returns.
std::vector<std::pair<u32, const SVxShaderPass*>> Entries() {
    u32 count = 0;
    const SVxShaderPass* p = VxShaderPasses(&count);
    std::vector<std::pair<u32, const SVxShaderPass*>> out;
    for (u32 i = 0; i < count; ++i) out.emplace_back(p[i].key, p + i);
    return out;
}

// Turns a name into the key a lookup takes. The true argument folds case, as the spelling checks
// below show. The interpreter matters for "Linearize", whose result can depend on a script
// variable; leaving it out passes null.
const SVxShaderPass* Find(const char* name, const CVxScriptParser* interp = nullptr) {
    return VxFindShaderPass(CVxString(name).GetCRC32(true), interp);
}

// Compares the table with the lists above in both directions: 99 names plus 19 bare keys make the
// 118 expected. A pass added to the table must also be added to one of those lists and to both
// counts.
TEST(ShaderPassTable, HoldsEveryPassOnceUnderItsKey) {
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 118u);
    std::set<u32> want;
    // Names are hashed with case folded, so two list entries that differ only in case would
    // collapse into one key and show up in the size check below.
    for (const char* n : kNamed) want.insert(CVxString(n).GetCRC32(true));
    for (u32 k : kKeyOnly) want.insert(k);
    ASSERT_EQ(want.size(), 118u) << "the expected list itself repeats a key";
    std::set<u32> got;
    for (size_t i = 0; i < entries.size(); ++i) {
        const SVxShaderPass& p = *entries[i].second;
        // The comparison is strict, so one pass over neighbours catches a wrong order and a
        // repeated key alike. The first entry has no predecessor and is skipped.
        if (i > 0) EXPECT_LT(entries[i - 1].first, p.key) << "not sorted, or a key twice: " << p.name;
        // Every label's key, by the library's own CRC and by the constant one.
        EXPECT_EQ(CVxString(p.name).GetCRC32(true), p.key) << p.name;
        EXPECT_EQ(VxPassKey(p.name), p.key) << p.name;
        EXPECT_NE(p.loader, nullptr) << p.name;
        got.insert(p.key);
    }
    // The count and the order could both hold with one pass swapped for another; only comparing
    // the sets shows a missing or foreign key.
    EXPECT_EQ(got, want);
}

// Covers only the key-only passes, since names such as "GaussianBlur(Range)" or "QUORAN.LUT.1D"
// contain characters refused here. A label cannot be reworded freely either: the test above wants
// its hash to equal the pass's key.
TEST(ShaderPassTable, LabelsAreReadableNamesWithoutSeparators) {
    for (u32 key : kKeyOnly) {
        const SVxShaderPass* p = VxFindShaderPass(key, nullptr);
        // Has to stop the test rather than just record a failure, because the name is read through
        // this pointer next.
        ASSERT_NE(p, nullptr) << std::hex << key;
        const std::string label = p->name;
        EXPECT_GE(label.size(), 8u) << label;
        for (char c : label) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            EXPECT_TRUE(ok) << "'" << c << "' in " << label;
        }
    }
}

TEST(ShaderPassTable, LookupByNameKey) {
    const SVxShaderPass* blur = Find("GaussianBlur(Range)");
    ASSERT_NE(blur, nullptr);
    EXPECT_STREQ(blur->name, "GaussianBlur(Range)");
    // Compares pointers, so each spelling must reach the very same table entry and not merely one
    // with an equal name.
    for (const char* spelling : {"gaussianblur(range)", "GAUSSIANBLUR(RANGE)", "gAuSsIaNbLuR(rAnGe)"})
        EXPECT_EQ(Find(spelling), blur) << spelling;
    EXPECT_EQ(Find("fxsepiatone"), Find("fxSepiaTone"));
    // Two failed lookups would compare equal as well, so the check above means something only once
    // this one holds.
    ASSERT_NE(Find("fxSepiaTone"), nullptr);

    // The gain-offset pass is reached by its name, no longer by its old key.
    const SVxShaderPass* gainOffset = Find("QUORAN.GainOffset");
    ASSERT_NE(gainOffset, nullptr);
    EXPECT_EQ(gainOffset->key, 0xF34D63B1u);
    EXPECT_EQ(VxFindShaderPass(0xD1C8021Du, nullptr), nullptr);

    EXPECT_EQ(CVxString("").GetCRC32(true), 0xFFFFFFFFu);
    EXPECT_EQ(Find(""), nullptr);
    // Names are matched whole: the trailing space in "QUORAN.Primary " goes into the hash and
    // gives a key the table lacks.
    for (const char* unknown : {"NoSuchPass", "QUORAN.Primary ", "Linearize.LinearToACEScct", "Linearize.ACEScctToLinear"})
        EXPECT_EQ(Find(unknown), nullptr) << unknown;

    // "Linearize" is left out because its lookup may return a variant instead of the table entry,
    // depending on process-wide settings. Every other key must lead back to its own entry.
    for (const auto& [key, pass] : Entries())
        if (key != VxPassKey("Linearize")) EXPECT_EQ(VxFindShaderPass(key, nullptr), pass) << pass->name;
}

// Colour management and the debug entry as a test sets them; restored after.
struct ColourManagement {
    // Both settings are global to the process. A null entry actively removes the debug entry, so a
    // case that wants none does not inherit one set earlier.
    ColourManagement(bool on, const char* entry) {
        SB::ColorSpaceUtils::SetNewColorManagementEnabled(on);
        auto& db = moxcore::debug::DebugDatabase::Instance();
        if (entry)
            db.SetEntry("TintoraGradingInACESForCPU", entry);
        else
            db.RemoveEntry("TintoraGradingInACESForCPU");
    }
    // Goes back to fixed defaults, management off and no entry, not to whatever was set before
    // construction. Instances should therefore not be nested.
    ~ColourManagement() {
        SB::ColorSpaceUtils::SetNewColorManagementEnabled(false);
        moxcore::debug::DebugDatabase::Instance().RemoveEntry("TintoraGradingInACESForCPU");
    }
};

// Builds a fresh interpreter holding just Gamma.x, owned by the caller, who must keep it alive
// during the lookup. A failed assignment reports the interpreter's own message and still returns
// the object, as a fatal assertion cannot be used in a function that returns a value.
std::unique_ptr<CVxScriptParser> Gamma(f64 x) {
    auto s = std::make_unique<CVxScriptParser>();
    char err[256] = {};
    EXPECT_TRUE(s->SetVariable("Gamma.x", err, x)) << err;
    return s;
}

// The plain pass is expected unless management is on and the entry reads true in any letter case.
// Then Gamma.x decides: above 1 gives the to-linear variant, 1 or below the to-ACEScct one, as
// does a lookup without an interpreter. So 2.2 goes to linear, 1.0 and 0.45 to ACEScct, and
// 1.0000001 pins the boundary as strictly greater than 1.
TEST(ShaderPassTable, LinearizeFollowsColourManagement) {
    const std::string plain = "Linearize", toLinear = kVxLinearizeToLinearName, toLog = kVxLinearizeToACEScctName;
    struct Case {
        bool colourManaged;
        const char* entry;  // null: no entry
        bool withInterpreter;
        f64 gamma;
        const std::string& want;
    } cases[] = {
        {false, "true", true, 2.2, plain},         {true, nullptr, true, 2.2, plain}, {true, "false", true, 2.2, plain},
        {true, "true", true, 2.2, toLinear},       {true, "true", true, 1.0, toLog},  {true, "true", true, 0.45, toLog},
        {true, "true", true, 1.0000001, toLinear}, {true, "true", false, 0.0, toLog}, {true, "TRUE", true, 2.4, toLinear},
    };
    for (const Case& c : cases) {
        // Must be set before the lookup, and is undone at the end of each round so no case sees
        // the settings of the one before.
        ColourManagement cm(c.colourManaged, c.entry);
        auto script = Gamma(c.gamma);
        const SVxShaderPass* p = Find("Linearize", c.withInterpreter ? script.get() : nullptr);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->name, c.want) << "colour managed " << c.colourManaged << ", entry " << (c.entry ? c.entry : "none") << ", Gamma.x "
                                   << c.gamma;
        // A variant carries the hash of its own name, not the key of "Linearize" that was asked
        // for.
        EXPECT_EQ(p->key, CVxString(p->name).GetCRC32(true));
    }
    // The variants carry keys of their own outside the table.
    EXPECT_NE(VxPassKey(kVxLinearizeToLinearName), VxPassKey(kVxLinearizeToACEScctName));
    // The variants can be reached only by asking for "Linearize"; looking up their own keys finds
    // nothing.
    for (const char* n : {kVxLinearizeToLinearName, kVxLinearizeToACEScctName}) EXPECT_EQ(VxFindShaderPass(VxPassKey(n), nullptr), nullptr);
}

// Watches the database's read counter to show that the value is cached between lookups. The first
// lookup has to come before the counter is sampled, since it may itself need a read.
TEST(ShaderPassTable, DebugEntryIsReadAgainOnlyAfterTheChangeCountMoves) {
    auto& db = moxcore::debug::DebugDatabase::Instance();
    ColourManagement cm(true, "true");
    auto script = Gamma(2.2);
    EXPECT_STREQ(Find("Linearize", script.get())->name, kVxLinearizeToLinearName);
    const auto reads = db.ReadCount();
    for (int i = 0; i < 3; ++i) EXPECT_STREQ(Find("Linearize", script.get())->name, kVxLinearizeToLinearName);
    EXPECT_EQ(db.ReadCount(), reads) << "read again without a change";

    // Changing an unrelated entry is enough to force a new read, because the cache follows a
    // change count for the whole database. The answer itself must stay the same.
    db.SetEntry("SomethingElse", "1");
    EXPECT_STREQ(Find("Linearize", script.get())->name, kVxLinearizeToLinearName);
    EXPECT_GT(db.ReadCount(), reads);
    // Now the watched entry changes while management stays on, so a stale cached value would still
    // return the to-linear variant.
    db.SetEntry("TintoraGradingInACESForCPU", "false");
    EXPECT_STREQ(Find("Linearize", script.get())->name, "Linearize");
    // The guard object removes only its own entry, so this one has to be cleared here.
    db.RemoveEntry("SomethingElse");
}

// (unit, target) pairs a pass reads with these switch bytes on.
std::set<std::pair<u32, u32>> UnitsRead(const char* pass, std::initializer_list<u32> on) {
    // Switches are bytes indexed by number, so the numbers passed in must stay below 16; those not
    // listed remain 0.
    u8 switches[16] = {};
    for (u32 k : on) switches[k] = 1;
    const SVxShaderPass* p = Find(pass);
    EXPECT_NE(p, nullptr) << pass;
    std::set<std::pair<u32, u32>> out;
    // The check above does not end the function, so a missing pass must leave here before its
    // units are read.
    if (!p) return out;
    for (u32 i = 0; i < p->unitCount; ++i)
        if (VxShaderUnitRead(p->units[i], switches)) out.insert({p->units[i].unit, p->units[i].target});
    return out;
}

// First checks ranges for every pass, then the units particular passes read under given switches,
// and last the channel count and reach declared for unit 0.
TEST(ShaderPassTable, DeclaredTextureUnits) {
    for (const auto& [key, p] : Entries()) {
        EXPECT_TRUE(p->unit0Channels == 1 || p->unit0Channels == 4) << p->name;
        EXPECT_LE(p->reach, 7) << p->name;
        EXPECT_LE(p->unitCount, 8) << p->name;
        for (u32 i = 0; i < p->unitCount; ++i) {
            const SVxShaderUnitUse& u = p->units[i];
            // Unit 0 is described by the pass's own unit0Channels and reach, so the list holds
            // only units 1 to 7.
            EXPECT_TRUE(u.unit >= 1 && u.unit <= 7) << p->name;
            EXPECT_TRUE(u.channels == 1 || u.channels == 4) << p->name;
            EXPECT_TRUE(u.target == kVxTexture1D || u.target == kVxTexture2D || u.target == kVxTexture3D || u.target == kVxTextureRectangle)
                << p->name;
            // Rectangle units are images of the run, read in every stage.
            if (u.target == kVxTextureRectangle) EXPECT_EQ(u.anyOf | u.allOf | u.noneOf, 0) << p->name;
        }
    }

    using S = std::set<std::pair<u32, u32>>;
    constexpr u32 k1D = kVxTexture1D, k2D = kVxTexture2D, k3D = kVxTexture3D, kRect = kVxTextureRectangle;
    // The QUORAN.ColorSpace rows show how switches combine. Switch 4 alone reads unit 6 as 1D;
    // adding 5 makes that same unit 3D; adding 6 as well gives 1D on unit 6 and 3D on unit 7.
    // Switches 0, 2 and 3 do the same for units 3 and 4. Without 0 or 4 the others read nothing.
    struct Case {
        const char* pass;
        std::initializer_list<u32> on;
        S want;
    } cases[] = {
        {"QUORAN.Primary", {}, {}},
        {"QUORAN.Primary", {0}, {{2, k2D}}},
        {"QUORAN.Primary", {4, 5, 6}, {}},
        {"QUORAN.ColorSpace", {}, {}},
        {"QUORAN.ColorSpace", {4}, {{6, k1D}}},
        {"QUORAN.ColorSpace", {4, 6}, {{6, k1D}}},
        {"QUORAN.ColorSpace", {4, 5}, {{6, k3D}}},
        {"QUORAN.ColorSpace", {4, 5, 6}, {{6, k1D}, {7, k3D}}},
        {"QUORAN.ColorSpace", {0}, {{3, k1D}}},
        {"QUORAN.ColorSpace", {0, 2}, {{3, k3D}}},
        {"QUORAN.ColorSpace", {0, 2, 3}, {{3, k1D}, {4, k3D}}},
        {"QUORAN.ColorSpace", {0, 2, 3, 4, 5, 6}, {{3, k1D}, {4, k3D}, {6, k1D}, {7, k3D}}},
        {"QUORAN.ColorSpace", {1, 2, 3, 5, 6, 7}, {}},
        {"QUORAN.LUT.1D", {}, {{1, k1D}}},
        {"QUORAN.LUT.3D", {}, {{1, k3D}}},
        {"QUORAN.LUT.1D3D", {}, {{1, k1D}, {2, k3D}}},
        {"ColorCurves", {}, {}},
        {"ColorCurves", {1}, {{2, k2D}}},
        {"ColorCurves", {4}, {{3, k2D}}},
        {"KvColor.BasicCorrection2", {}, {}},
        {"KvColor.BasicCorrection2", {3}, {{2, k2D}}},
        {"KvColor.SecondaryLayer", {0}, {{3, k2D}}},
        {"KvColor.Wheels", {}, {{2, k2D}}},
        {"fxTechnicolor(3strip)", {}, {{2, k3D}}},
        {"SecondaryPass2", {}, {{1, kRect}, {2, k2D}}},
        {"GaussianBlur(Range)", {}, {{1, kRect}}},
        {"fxBloomV", {}, {{1, kRect}}},
        {"fxBloomH", {}, {}},
        {"Gain", {}, {}},
    };
    for (const Case& c : cases) {
        std::string on;
        for (u32 k : c.on) on += std::to_string(k) + " ";
        EXPECT_EQ(UnitsRead(c.pass, c.on), c.want) << c.pass << " with switches " << on;
    }

    struct Source {
        const char* pass;
        u8 channels;
        u8 reach;
    } sources[] = {
        {"SQDeBayerRGGB", 1, 2}, {"HQDeBayerCG", 1, 2}, {"HQDeBayerBR", 4, 1},
        {"RAWGain", 1, 0},       {"DeBayerNONE", 1, 0}, {"fxBloomH", 4, 7},
        {"ConvolveV", 4, 4},     {"Gain", 4, 0},        {"fxKuwaharaFilter(7x7)", 4, 3},
    };
    // Reach is expected to fit the filter window where the name gives one: 7x7 extends 3 texels
    // either side of the centre, while Gain reads just its own texel and has reach 0.
    for (const Source& s : sources) {
        const SVxShaderPass* p = Find(s.pass);
        ASSERT_NE(p, nullptr) << s.pass;
        EXPECT_EQ(p->unit0Channels, s.channels) << s.pass;
        EXPECT_EQ(p->reach, s.reach) << s.pass;
    }
    // No switch array reads as all zero.
    EXPECT_FALSE(VxShaderUnitRead(Find("QUORAN.Primary")->units[0], nullptr));
    // This unit is read with all switches off, so a null array must give the same answer; the unit
    // checked just before needs switch 0 and must not be read.
    EXPECT_TRUE(VxShaderUnitRead(Find("KvColor.Wheels")->units[0], nullptr));
}

}  // namespace

/*
 * Checks the table that maps a pass name to its key, module, kernel entries, uniform lists and
 * kernel caches, and then the cache type itself. A name is hashed without regard to case, the key
 * finds the pass, and the pass leads to a row with the module spelling and to one cache for each
 * kernel it has. The table tests compare these links with stated lists and with rules applied to
 * the rows. The last test drives a cache of its own against devices that count their kernel loads,
 * so the process-wide caches play no part in it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <utility>

#include "imaging/foundation/strings/VxString.h"
#include "imaging/gpuengine/detail/VxDevicePassTable.h"
#include "platform/kestrel/KgDevice.h"
#include "platform/kestrel/KgKernel.h"

using namespace Tintora;

namespace {

// Keys as the pass descriptions state them.
const std::pair<const char*, u32> kStatedKeys[] = {
    {"Linearize", 0x611d5721},
    {"ColorCurves", 0xc754a340},
    {"SecondaryPass1", 0x1b39aaf2},
    {"SecondaryPass2", 0x8230fb48},
    {"SecondaryPass3", 0xf537cbde},
    {"SecondaryPass4", 0x6b535e7d},
    {"COMPOP_LUT1D", 0x0c48b184},
    {"COMPOP_LUT3D", 0x3e7ed306},
    {"COMPOP_LUT3D_TetrahedralInterpolation", 0xf6be3757},
    {"COMPOP_LUT1D3D", 0x665332a4},
    {"COMPOP_LUT1D3D_TetrahedralInterpolation", 0x2cc3b198},
    {"ASC-Combined", 0x2c80fbcc},
    {"BleachBypass", 0x4b9e5e36},
    {"ColorMatch", 0xaec96c9a},
    {"ColorMatch2", 0xd8a3e2b6},
    {"ColorSpace", 0xfde068a5},
    {"Convolve", 0x5d2dc27d},
    {"ConvolveH", 0x56eee9e1},
    {"ConvolveV", 0xace1d482},
    {"Gain", 0x19ff3f4b},
    {"SolidFill", 0x4689409f},
    {"HDRLayer", 0x440a15ef},
    {"fxInversion", 0x5355cc27},
    {"fxDithering", 0x8965858c},
    {"fxPaletteCut", 0xaea58f11},
    {"fxLegalizeNTSC", 0x1fd5365d},
    {"fxLegalizePAL", 0xa3b0560b},
    {"fxSepiaTone", 0x1310ac4f},
    {"fxNight", 0x8539d062},
    {"fxDay2NiteH", 0x0693c4a8},
    {"fxDay2NiteV", 0xfc9cf9cb},
    {"fxTinting", 0x97d59185},
    {"fxTechnicolor(2strip)", 0x9f16597c},
    {"fxTechnicolor(3strip)", 0x396152c8},
    {"fxCrayonDrawing", 0x50c176ed},
    {"fxOutline", 0xd7eb0a2e},
    {"fxEmboss", 0xb3cc1f99},
    {"fxCopperplate", 0xc7665b5e},
    {"fxSobelOperator", 0x986e8d7f},
    {"fxKeyer", 0x4d7ab5a8},
    {"fxKuwaharaFilter(5x5)", 0xc42be267},
    {"fxKuwaharaFilter(7x7)", 0x5c14486e},
    {"fxMedianFilter(3x3)H", 0x3e3061ef},
    {"fxMedianFilter(3x3)V", 0xc43f5c8c},
    {"fxMedianFilter(5x5)H", 0xb5fde8fd},
    {"fxMedianFilter(5x5)V", 0x4ff2d59e},
    {"fxMedianFilter(7x7)H", 0xccb96ff3},
    {"fxMedianFilter(7x7)V", 0x36b65290},
    {"fxAntiAliasH", 0xd90c3588},
    {"fxAntiAliasComposerH", 0x57d84d90},
    {"fxAntiAliasV", 0x230308eb},
    {"fxAntiAliasComposerV", 0xadd770f3},
    {"fxBloomH", 0x3fe7287f},
    {"fxBloomV", 0xc5e8151c},
    {"fxDegrainPass1", 0xc4f1657a},
    {"fxDegrainPass2", 0x5df834c0},
    {"GaussianBlur(Range)", 0xdd35dec0},
    {"PrimaryRGBCurves", 0x855732f9},
    {"Wheels", 0x430092f8},
    {"Rec709toPQ", 0xce726a02},
};

TEST(DevicePassTable, KeysAreTheStatedNameKeysAndTheLibrarysOwn) {
    for (const auto& [name, key] : kStatedKeys) {
        SCOPED_TRACE(name);
        EXPECT_EQ(NameKey(name), key);
        // The look-up goes by number here, so a wrong key in the table shows up even where hashing
        // the name works. The pointer is asserted because the next line reads through it.
        const SDevicePass* pass = FindDevicePass(key);
        ASSERT_NE(pass, nullptr);
        EXPECT_STREQ(pass->row->name, name);
    }
    // The compile-time key is the string class's case-free key for every row.
    for (const SDevicePassRow& row : DevicePassRows()) {
        EXPECT_EQ(row.key, CVxString(row.name).GetCRC32(true)) << row.name;
    }
}

TEST(DevicePassTable, AnyLetterCaseSelectsAPassButTheModuleSpellingDoesNot) {
    for (const SDevicePassRow& row : DevicePassRows()) {
        std::string upper(row.name), lower(row.name);
        // The cast to u8 matters: std::toupper and std::tolower are undefined for a negative char
        // other than EOF.
        for (char& c : upper) c = char(std::toupper(u8(c)));
        for (char& c : lower) c = char(std::tolower(u8(c)));
        EXPECT_EQ(FindDevicePass(upper), FindDevicePass(row.name)) << row.name;
        EXPECT_EQ(FindDevicePass(lower), FindDevicePass(row.name)) << row.name;
    }
    // These two are module names, with the punctuation already dropped. Look-up ignores case but
    // not punctuation, so "GaussianBlur(Range)" is found and this spelling is not.
    EXPECT_EQ(FindDevicePass("GaussianBlurRange"), nullptr);
    EXPECT_EQ(FindDevicePass("QUORANGainOffset"), nullptr);
    EXPECT_EQ(FindDevicePass(""), nullptr);
    // ColorSpace is a pass, but a prefix is part of the name and is not stripped before the
    // look-up.
    EXPECT_EQ(FindDevicePass("QUORAN.ColorSpace"), nullptr);
}

TEST(DevicePassTable, ModulesAndEntriesFollowTheNamingRule) {
    const std::pair<const char*, const char*> modules[] = {{"QUORAN.GainOffset", "QUORANGainOffset"},
                                                           {"GaussianBlur(Range)", "GaussianBlurRange"},
                                                           {"ASC-Combined", "ASCCombined"},
                                                           {"fxKuwaharaFilter(5x5)", "fxKuwaharaFilter5x5"}};
    for (const auto& [name, module] : modules) {
        // Dots, hyphens and brackets drop out while letters and digits keep their order and case,
        // so "fxKuwaharaFilter(5x5)" becomes "fxKuwaharaFilter5x5".
        EXPECT_EQ(PassModuleName(name), module);
        EXPECT_STREQ(FindDevicePass(name)->row->module, module);
    }
    std::set<std::pair<std::string, std::string>> entries;
    std::set<const KernelCacheTable*> caches;
    for (const SPassKernelEntry& e : DevicePassKernelEntries()) {
        // insert reports false for a pair already in the set, so a kernel listed twice fails at
        // the second listing and is named in the message.
        EXPECT_TRUE(entries.insert({e.module, e.entry}).second) << e.entry;
        EXPECT_GT(PassKernelSignature(e.kind).count, 0u) << e.entry;
    }
    for (const SDevicePass& p : DevicePasses()) {
        EXPECT_EQ(PassModuleName(p.row->name), p.row->module);
        EXPECT_EQ(p.entry, std::string("ShaderKernel_") + p.row->module);
        // A cache holds one kernel for an API and index, so two kernels sharing a cache could be
        // handed each other's handle. The same set collects the plain, colour-space-aware, final
        // and Delinearize caches, which also catches sharing between those groups.
        EXPECT_TRUE(caches.insert(p.cache).second) << p.row->name;
        if (p.HasColorSpaceAwareKernel()) {
            EXPECT_EQ(p.csEntry, p.entry + "_CSAware");
            EXPECT_TRUE(caches.insert(p.csCache).second) << p.row->name;
        }
    }
    for (const SFinalKernel& f : FinalPassKernels()) {
        EXPECT_TRUE(caches.insert(f.cache).second) << f.entry;
    }
    EXPECT_TRUE(caches.insert(DelinearizeKernel().cache).second);
    // 73 plain kernels, 11 colour-space-aware, Delinearize, 8 blends and the fade.
    EXPECT_EQ(entries.size(), 73u + 11u + 1u + 9u);
    // The entry list and the caches are gathered by different routes, so equal sizes (94 each)
    // show that neither has a kernel the other lacks a place for.
    EXPECT_EQ(caches.size(), entries.size());
}

TEST(DevicePassTable, ColourSpaceAwareAndImagePassesAreTheElevenAndTheEight) {
    std::set<std::string> aware, image;
    for (const SDevicePass& p : DevicePasses()) {
        if (p.HasColorSpaceAwareKernel()) aware.insert(p.row->name);
        if (IsImageArgPass(p.row->key)) image.insert(p.row->name);
    }
    const std::set<std::string> eight = {"KvColor.BasicCorrection",
                                         "KvColor.BasicCorrection3",
                                         "KvColor.LookAdjustments",
                                         "KvColor.SecondaryLayer",
                                         "KvColor.ToneCurves",
                                         "KvColor.Wheels",
                                         "ColorCurves",
                                         "Linearize"};
    EXPECT_EQ(image, eight);
    // The aware set is the image set plus three convolutions: an image pass here is also
    // colour-space-aware, but Convolve and its H and V forms are aware without taking images.
    std::set<std::string> eleven = eight;
    eleven.insert({"Convolve", "ConvolveH", "ConvolveV"});
    EXPECT_EQ(aware, eleven);
}

TEST(DevicePassTable, UniformListsSplitIntoComponentNames) {
    const SDevicePass* bloom = FindDevicePass("fxBloomV");
    // Asserted rather than expected, since front and back need a list that is not empty.
    ASSERT_EQ(bloom->uniforms.Count(), 11u);
    EXPECT_EQ(bloom->uniforms.components.front(), "w1.x");
    EXPECT_EQ(bloom->uniforms.components.back(), "blend.w");
    EXPECT_EQ(FindDevicePass("Wheels")->uniforms.Count(), 0u);
    const SDevicePass* tone = FindDevicePass("KvColor.ToneCurves");
    // The plain and the aware kernel have separate uniform lists: this pass has no uniforms for
    // the first and two for the second.
    EXPECT_EQ(tone->uniforms.Count(), 0u);
    ASSERT_EQ(tone->csUniforms.Count(), 2u);
    EXPECT_EQ(tone->csUniforms.names[0], "zeroInLinearSpace");
    EXPECT_EQ(FindDevicePass("KvColor.SecondaryLayer")->csUniforms.Count(), 13u);
    EXPECT_EQ(FindDevicePass("GaussianBlur(Range)")->uniforms.Count(), 12u);
}

// A kernel cache against the device's load counter.
TEST(KernelCacheTable, LoadsOncePerContextAndKeepsAFailedLoad) {
    // The kernel is loaded and compared by handle but never launched, so it needs no function. The
    // static registers it once even if the test is repeated in one process.
    static const KG::KernelHandle stub =
        KG::RegisterKernel("CacheTestModule", "ShaderKernel_CacheTestModule", KG::KernelSignature(), nullptr);
    ASSERT_NE(stub, nullptr);
    KernelCacheTable cache;
    auto device = std::make_shared<KG::Device>();
    device->SetAPI(1);
    device->SetIndex(2);
    device->SetContextID(7);
    auto loads = [&] { return device->GetCallCount(KG::Op::LoadKernel); };

    EXPECT_EQ(cache.Get(device, "CacheTestModule", "ShaderKernel_CacheTestModule"), stub);
    EXPECT_EQ(cache.Get(device, "CacheTestModule", "ShaderKernel_CacheTestModule"), stub);
    // Two calls in context 7 cost one load; the second is answered from the entry kept for API 1,
    // index 2.
    EXPECT_EQ(loads(), 1u);
    EXPECT_EQ(cache.Peek(1, 2).contextID, 7u);

    // A second device index has an entry of its own.
    auto other = std::make_shared<KG::Device>();
    other->SetAPI(1);
    other->SetIndex(3);
    other->SetContextID(7);
    // The fault makes this device's first load fail. The null result is kept for the context, so
    // the second Get returns null again and the load count stays at 1.
    other->InjectFault(KG::Op::LoadKernel, 1, KG::kErrorInvalidKernel);
    EXPECT_EQ(cache.Get(other, "CacheTestModule", "ShaderKernel_CacheTestModule"), nullptr);
    EXPECT_EQ(cache.Get(other, "CacheTestModule", "ShaderKernel_CacheTestModule"), nullptr);
    EXPECT_EQ(other->GetCallCount(KG::Op::LoadKernel), 1u);
    EXPECT_EQ(cache.Peek(1, 2).kernel, stub);

    // A new context retries the load.
    other->SetContextID(8);
    // The entry was stored under context 7, so context 8 does not match it and the load is tried
    // again, this time with success.
    EXPECT_EQ(cache.Get(other, "CacheTestModule", "ShaderKernel_CacheTestModule"), stub);
    EXPECT_EQ(other->GetCallCount(KG::Op::LoadKernel), 2u);
    // The reload for index 3 must leave the entry for index 2 in its old context.
    EXPECT_EQ(cache.Peek(1, 2).contextID, 7u);

    // A device outside the table's slots touches nothing.
    auto outside = std::make_shared<KG::Device>();
    // APIs 0 to 4 have slots, so 5 is the first without one; Get has to give up before it asks the
    // device for a load.
    outside->SetAPI(5);
    EXPECT_EQ(cache.Get(outside, "CacheTestModule", "ShaderKernel_CacheTestModule"), nullptr);
    EXPECT_EQ(outside->GetCallCount(KG::Op::LoadKernel), 0u);
}

}  // namespace

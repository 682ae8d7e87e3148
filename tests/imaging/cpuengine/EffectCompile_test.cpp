// Compiling grading layers: the shared template cache and its one record
// builder, pass lists, script variables, textures and the errors.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

#include "EffectTestSupport.h"
#include "imaging/cpuengine/detail/VxEffectTemplateCache.h"
#include "imaging/grading/luts/Vx3DLUT.h"
#include "imaging/grading/textures/VxCPUTexture.h"

using namespace fxtest;

namespace {

// Find runs under the mutex because the template cache is shared by all engines and threads. The
// pointer it returns is only compared with null while the lock is held, so nothing from the cache
// leaves the function.
bool IsCached(const char* effect) {
    CVxMutexLock lock(GetSharedTemplateCacheMutex());
    return GetSharedTemplateCache().Find(effect) != nullptr;
}

}  // namespace

TEST(EffectCompile, TwoLayersOfOneEffectParseItOnceAndShareTheRecord) {
    Rig rig;
    rig.Add(MakeLayer("FxTwoGain", {{"gain.r", "2"}}));
    rig.Add(MakeLayer("FxTwoGain", {{"gain.r", "3"}}));
    // The parse counter runs on across tests, so only its growth over this render means anything.
    // It is read before Render because the layers compile there.
    const u64 before = VxEffectTemplateParseCount();
    ASSERT_TRUE(rig.Render());
    EXPECT_EQ(VxEffectTemplateParseCount() - before, 1u);
    ASSERT_NE(rig.CompiledLayer(1), nullptr);
    // Each layer has its own interpreter with its own values.
    EXPECT_EQ(rig.CompiledLayer(0)->GetInterpreter()->GetVariableValue("gain.x", 0), 2.0);
    EXPECT_EQ(rig.CompiledLayer(1)->GetInterpreter()->GetVariableValue("gain.x", 0), 3.0);
    // Gains multiply through the chain: the first layer applies 2 in each of its two passes and
    // the second applies 3 twice, so red grows by 2 * 2 * 3 * 3 = 36. A layer reading the other's
    // values would give 16 or 81 instead.
    EXPECT_NEAR(Px(*rig.output, 3, 2)[0], Px(*rig.input, 3, 2)[0] * 36.0f, 1e-5f);  // two layers of two passes
}

TEST(EffectCompile, EightThreadsCompilingOneEffectLeaveOneRecordThreaded) {
    // Each thread writes only its own slot and the vector is never resized while they run, so the
    // slots need no lock. They are read after the joins.
    std::vector<const SVxCachedTemplate*> seen(8, nullptr);
    std::atomic<int> go{0};
    std::vector<std::thread> threads;
    // Called on the main thread before any worker starts, so its work is finished before the first
    // template lookup.
    TemplateRoot();
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            while (go.load() == 0) std::this_thread::yield();
            seen[i] = VxFindOrBuildEffectTemplate("FxPassList", 2);
        });
    // The workers spin until this store, which makes their lookups overlap instead of running one
    // after another as the threads are created.
    go = 1;
    for (auto& t : threads) t.join();
    ASSERT_NE(seen[0], nullptr);
    // Comparing addresses, not contents, is what proves a single record: two equal records built
    // in a race would still differ here.
    for (const auto* r : seen) EXPECT_EQ(r, seen[0]);
}

TEST(EffectCompile, ARecordInsertedByAnotherEngineGivesTheSameLayerVariables) {
    // The device engine builds its records with the same function: compile
    // the CPU layer over a record inserted that way, and over one the CPU
    // inserted itself, and compare the script's results.
    TemplateRoot();
    // Puts the record in the shared cache before any layer exists, so the compile inside Render
    // below finds it ready.
    ASSERT_NE(VxFindOrBuildEffectTemplate("FxScript", 2), nullptr);
    Rig a;
    a.Add(MakeLayer("FxScript", {{"s", "1.5"}}));
    ASSERT_TRUE(a.Render(3.0));
    const CVxScriptParser* p = a.CompiledLayer(0)->GetInterpreter();
    // The script doubles the layer's s, so 1.5 gives 3.0. That equals the pixel size passed to
    // Render, but the two values are read from separate variables.
    EXPECT_EQ(p->GetVariableValue("doubled", 0), 3.0);
    EXPECT_EQ(p->GetVariableValue("ps", 0), 3.0);
    EXPECT_EQ(p->GetVariableValue("av", 0), 2.0);
    // The builder hands back a record owned by the caller, whereas VxFindOrBuildEffectTemplate
    // returns a bare pointer that callers do not free.
    std::unique_ptr<SVxCachedTemplate> fresh = VxBuildEffectTemplateRecord("FxScript", 2);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->passes.Compare("Gain"), 0);
    EXPECT_EQ(fresh->minPixelSize, 2.0);
    // The default of -1 tells a missing variable from a stored one. The version is the builder's
    // second argument.
    EXPECT_EQ(fresh->interpreter.GetVariableValue("__AlgorithmVersion", -1), 2.0);
    // A new record holds pixel size 1, while the layer rendered at 3.0 read 3.0 above: the size
    // comes with each render, not with the shared record.
    EXPECT_EQ(fresh->interpreter.GetVariableValue("__PixelSize", -1), 1.0);
}

TEST(EffectCompile, PixelSizeAlgorithmVersionAndTextureParametersInTheScript) {
    Rig rig;
    CVx3DLUT lut;
    ASSERT_TRUE(lut.Allocate(4, false));
    // The LUT is registered under the same text the layer gives for Tex. As the name is also a
    // number, a Tex wrongly passed on to the script would read as 3 and not as the default -1.
    rig.provider.SetLUT("3", &lut);
    rig.Add(MakeLayer("FxScript", {{"s", "1"}}));
    rig.Add(MakeLayer("FxTexParam", {{"gain.r", "2"}, {"Tex", "3"}}));
    ASSERT_TRUE(rig.Render(2.5, 7));
    Layer* s = rig.CompiledLayer(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetInterpreter()->GetVariableValue("ps", 0), 2.5);
    EXPECT_EQ(s->GetInterpreter()->GetVariableValue("av", 0), 7.0);
    // The minimum is the template's own value, the same 2.0 the record carries, and is not
    // affected by the 2.5 given to Render.
    EXPECT_EQ(s->GetMinPixelSize(), 2.0);
    Layer* l = rig.CompiledLayer(1);
    ASSERT_NE(l, nullptr);
    // "Tex" names a file: its text "3" never reaches the script.
    EXPECT_EQ(l->GetInterpreter()->FindVariable("Tex"), nullptr);
    EXPECT_EQ(l->GetInterpreter()->GetVariableValue("Tex", -1), -1.0);
    // The provider's LUT of the name wins and stays out of the engine's cache.
    ASSERT_NE(l->GetTexture(1), nullptr);
    // Size 4 is what Allocate was given above, which identifies the bound texture as the
    // provider's LUT.
    EXPECT_EQ(l->GetTexture(1)->GetSize(), 4u);
    EXPECT_EQ(rig.engine.GetTextureCache().GetCount(), 0u);
}

TEST(EffectCompile, TheColorSpaceEffectInAnyCaseUsesTheBuiltInText) {
    for (const char* name : {"QUORAN.ColorSpace", "quoran.colorspace", "QUORAN.COLORSPACE"}) {
        Rig rig;
        rig.Add(MakeLayer(name, {{"Exposure.r", "2"}}));
        ASSERT_TRUE(rig.Render()) << name;
        Layer* l = rig.CompiledLayer(0);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->GetPassCount(), 1u);
        // All three spellings must end in this one pass name, so the layer's own spelling does not
        // carry through to the pass.
        EXPECT_EQ(l->GetPassName(0).Compare("QUORAN.ColorSpace"), 0) << l->GetPassName(0).GetText();
        EXPECT_NEAR(Px(*rig.output, 5, 3)[0], Px(*rig.input, 5, 3)[0] * 2.0f, 1e-5f);
    }
}

TEST(EffectCompile, PassListsAreCutAtCommasAndSemicolonsIntoAtMostFiveNames) {
    Rig rig;
    rig.Add(MakeLayer("FxPassList", {{"k", "1"}}));
    // The passes do not exist: the render fails after compiling.
    EXPECT_FALSE(rig.Render());
    // The compiled layer stays readable after a failed render, which lets the pass list be checked
    // although none of the passes can run.
    Layer* l = rig.CompiledLayer(0);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->GetPassCount(), 5u);
    const char* expected[] = {"A", "B", "C", "D", "E"};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(l->GetPassName(i).Compare(expected[i]), 0) << i;
    EXPECT_EQ(rig.engine.GetRenderError(), IVxCompositingEngine::kQueuedOperatorFailed);
}

TEST(EffectCompile, ConditionalPassTextsAreResolvedAndAnEmptyOneLeavesTheImage) {
    {
        // Each case gets a new Rig because added layers stay in the chain and would be rendered
        // together.
        Rig rig;
        rig.Add(MakeLayer("FxConditional", {{"gain.r", "2"}, {"Detail", "1"}}));
        ASSERT_TRUE(rig.Render());
        ASSERT_EQ(rig.CompiledLayer(0)->GetPassCount(), 1u);
        EXPECT_EQ(rig.CompiledLayer(0)->GetPassName(0).Compare("Gain"), 0);
    }
    {
        Rig rig;
        rig.Add(MakeLayer("FxConditional", {{"gain.r", "2"}}));
        ASSERT_TRUE(rig.Render());
        // Without Detail the same template resolves to two passes, so the pass list depends on the
        // layer's values and not on the template alone.
        EXPECT_EQ(rig.CompiledLayer(0)->GetPassCount(), 2u);
    }
    Rig rig;
    rig.Add(MakeLayer("FxNoPass", {{"gain.r", "2"}}));
    ASSERT_TRUE(rig.Render());
    EXPECT_EQ(rig.CompiledLayer(0)->GetPassCount(), 0u);
    EXPECT_EQ(rig.engine.GetPassCounter(), 0u);
    // Exact equality, with no tolerance: with zero passes the render still succeeds and the output
    // must be a plain copy of the input.
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 0; x < 16; ++x) ASSERT_EQ(Px(*rig.output, x, y), Px(*rig.input, x, y));
}

TEST(EffectCompile, TexturesStarOrEmptyAreUnboundAndUnitsOutsideOneToFifteenIgnored) {
    for (const char* file : {"*", ""}) {
        Rig rig;
        // High names a file that does not exist. Had its unit been accepted, the texture warning
        // below would be 1, as it is for any file that fails to load.
        rig.Add(MakeLayer("FxTexture", {{"gain.r", "2"}, {"Tex", file}, {"High", "/no/such/file.cube"}}));
        ASSERT_TRUE(rig.Render()) << file;
        EXPECT_EQ(rig.CompiledLayer(0)->GetTexture(1), nullptr);
        // Unit 16 has no slot: its missing file is not even looked at.
        EXPECT_EQ(rig.engine.GetTextureWarning(), 0u);
    }
}

TEST(EffectCompile, AMissingTextureShowsThePatternInOnePassAndFailsTwoPasses) {
    struct Case {
        const char* effect;
        const char* file;
        bool renders;
    } cases[] = {
        {"FxTexture", "/no/such/file.cube", true},
        {"FxTextureTwoPass", "/no/such/file.cube", false},
        // Names that climb out of the folders, devices and folders never load.
        {"FxTexture", "../../x.cube", true},
        {"FxTexture", "/dev/zero", true},
        {"FxTexture", "/tmp", true},
    };
    // A failed load swaps the whole pass list for the single pattern pass, even where the effect
    // had two passes. The renders column then says whether the render as a whole still succeeds.
    for (const Case& c : cases) {
        Rig rig;
        rig.Add(MakeLayer(c.effect, {{"gain.r", "2"}, {"Tex", c.file}}));
        EXPECT_EQ(rig.Render(), c.renders) << c.effect << " " << c.file;
        Layer* l = rig.CompiledLayer(0);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(rig.engine.GetTextureWarning(), 1u);
        EXPECT_EQ(l->GetPassName(0).Compare("QUORAN.BadTexture"), 0);
        EXPECT_TRUE(l->GetPassName(1).IsEmpty());
        // The output is compared only when the render succeeded, since a failed one promises
        // nothing about the picture.
        if (c.renders) EXPECT_NE(Px(*rig.output, 4, 4), Px(*rig.input, 4, 4));
    }
}

TEST(EffectCompile, FileTexturesAreSharedThroughTheCacheByPathAndTarget) {
    const std::string cube = WriteLutFile("shared3d.cube", true);
    const std::string curve = WriteLutFile("shared1d.cube", false);
    Rig rig;
    rig.Add(MakeLayer("FxTexture", {{"gain.r", "2"}, {"Tex", cube.c_str()}}));
    // The gain differs from the first layer's, so the layers are distinct and only the file path
    // is common to both.
    rig.Add(MakeLayer("FxTexture", {{"gain.r", "3"}, {"Tex", cube.c_str()}}));
    ASSERT_TRUE(rig.Render());
    Layer* a = rig.CompiledLayer(0);
    Layer* b = rig.CompiledLayer(1);
    ASSERT_NE(a->GetTexture(1), nullptr);
    // The same address in both layers means that the second took the cached texture and did not
    // read the file again.
    EXPECT_EQ(a->GetTexture(1), b->GetTexture(1));  // target 0 found under "/3D"
    EXPECT_TRUE(a->GetTexture(1)->Is3D());
    // Target 0 also finds a 1D table under "/1D".
    ASSERT_TRUE(a->LoadTexture(2, 0, curve.c_str()));
    ASSERT_TRUE(b->LoadTexture(2, 0, curve.c_str()));
    EXPECT_EQ(a->GetTexture(2), b->GetTexture(2));
    // A 2D request beside the cached cube loads the file on its own (a cube
    // read as a 2D table does not load, and the slot stays empty).
    EXPECT_FALSE(b->LoadTexture(3, 0x0DE1, cube.c_str()));
    EXPECT_EQ(b->GetTexture(3), nullptr);
    // Cache keys are the path plus a suffix for the kind of table. The failed 2D request must add
    // no "/2D" entry and must leave the cube's "/3D" entry in place.
    EXPECT_EQ(rig.engine.GetTextureCache().Find((cube + "/2D").c_str()), nullptr);
    EXPECT_NE(rig.engine.GetTextureCache().Find((cube + "/3D").c_str()), nullptr);
}

TEST(EffectCompile, AnUnknownEffectRaisesThirteenAndKeepsNoRecord) {
    Rig rig;
    rig.Add(MakeLayer("FxDoesNotExist", {{"k", "1"}}));
    EXPECT_FALSE(rig.Render());
    // A missing template has its own error code, distinct from the one for an effect that compiles
    // but whose passes cannot run.
    EXPECT_EQ(rig.engine.GetRenderError(), IVxCompositingEngine::kNoTemplate);
    // The failed name must not stay behind in the shared cache, where later lookups from any
    // engine would find it.
    EXPECT_FALSE(IsCached("FxDoesNotExist"));
}

TEST(EffectCompile, AFailingQueuedGradingRaisesTwelve) {
    Rig rig;
    rig.Add(MakeLayer("FxBadPass", {{"k", "1"}}));
    EXPECT_FALSE(rig.Render());
    EXPECT_EQ(rig.engine.GetRenderError(), IVxCompositingEngine::kQueuedOperatorFailed);
}

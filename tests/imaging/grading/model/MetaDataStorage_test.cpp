/*
 * Exercises the copy-on-write store for named values and the shader layer built on it. Copies and
 * undo snapshots of a CVxMetaDataStorage share one data object until a write gives the writer its
 * own; the tests follow this through share counts and data addresses. CVxShaderParamStorage adds
 * an effect, flags, a shading mask, canonical component names and notices to g_LayerNotifier, and
 * its copy constructor duplicates the data instead of sharing it. A snapshot holds a reference, so
 * each test that takes one has to release it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "TestShadingMask.h"
#include "imaging/foundation/objects/detail/VxTypedNotify.h"
#include "imaging/grading/model/VxMetaDataStorage.h"

using namespace Tintora;
using Tintora::testmask::AsTest;
using Tintora::testmask::CTestMaskFactory;

namespace {

TEST(MetaDataStorage, CopySharesUntilAWriteDetaches) {
    CVxMetaDataStorage a;
    a.SetDouble("Gain", 1.5, "1");
    CVxMetaDataStorage b(a);
    EXPECT_EQ(&a.GetData(), &b.GetData());
    EXPECT_EQ(a.GetShareCount(), 2u);
    ASSERT_NE(b.FindValue("gain"), nullptr);  // names ignore case
    EXPECT_EQ(b.FindValue("gain")->GetDouble(0), 1.5);

    // The writer leaves the shared data and continues on its own, so the count drops from 2 to 1
    // and the other store keeps 1.5.
    b.SetDouble("Gain", 2.0, "1");
    EXPECT_NE(&a.GetData(), &b.GetData());
    EXPECT_EQ(a.GetShareCount(), 1u);
    EXPECT_EQ(b.GetShareCount(), 1u);
    EXPECT_EQ(a.FindValue("Gain")->GetDouble(0), 1.5);
    EXPECT_EQ(b.FindValue("Gain")->GetDouble(0), 2.0);

    // A write to the original detaches it in the same way.
    CVxMetaDataStorage c(a);
    // The pattern * matches every name, so this empties the store, while the copy keeps its one
    // value.
    a.RemoveValue("*");
    EXPECT_EQ(a.GetValueCount(), 0u);
    EXPECT_EQ(c.GetValueCount(), 1u);
    EXPECT_EQ(c.GetShareCount(), 1u);
}

TEST(MetaDataStorage, DefaultTextGivesTheDefaultNumberOnlyWhenItReadsWhole) {
    // The whole text must convert to a finite number. A leading blank is accepted, but a trailing
    // x, a leading N, an empty text, inf and 1e400, which is beyond the range of a double, give no
    // default number.
    struct SCase {
        const char* text;
        bool isDouble;
        double value;
    } cases[] = {{"1", true, 1.0}, {" 0.25", true, 0.25}, {"N180.0", false, 0}, {"", false, 0},
                 {"1x", false, 0}, {"inf", false, 0},     {"1e400", false, 0}};
    for (const SCase& c : cases) {
        CVxMetaDataStorage s;
        s.SetDouble("v", 3.0, c.text);
        const CVxValue* v = s.FindValue("v");
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->IsDefaultDouble(), c.isDouble) << c.text;
        // The default number is read only when IsDefaultDouble says there is one. The text itself
        // is kept unchanged in either case.
        if (c.isDouble) {
            EXPECT_EQ(v->GetDefaultDouble(), c.value) << c.text;
        }
        EXPECT_STREQ(v->GetDefaultText().GetText(), c.text);
    }
}

TEST(MetaDataStorage, ReadingAMissingValueCreatesItWithTheCallersValue) {
    CVxMetaDataStorage s;
    // The variable works both ways: for a missing value it supplies the number to store, and for
    // an existing one it is overwritten with the stored number, as the 1.25 below shows.
    f64 d = 0.75;
    s.GetDouble("Contrast", d, "1");
    EXPECT_EQ(d, 0.75);
    ASSERT_NE(s.FindValue("Contrast"), nullptr);
    EXPECT_EQ(s.FindValue("Contrast")->GetDouble(0), 0.75);
    EXPECT_STREQ(s.FindValue("Contrast")->GetDefaultText().GetText(), "1");

    s.SetDouble("Contrast", 1.25, "1");
    s.GetDouble("Contrast", d, "9");  // existing: read, default text untouched
    EXPECT_EQ(d, 1.25);
    EXPECT_STREQ(s.FindValue("Contrast")->GetDefaultText().GetText(), "1");

    CVxString text("abc");
    s.GetString("Name", text, "");
    EXPECT_STREQ(s.FindValue("Name")->GetString().GetText(), "abc");
    // A value stored as a number can be read as text: 0.5 replaces the abc that the variable still
    // holds.
    s.SetDouble("Num", 0.5, "");
    s.GetString("Num", text, "");
    EXPECT_STREQ(text.GetText(), "0.5");
}

TEST(MetaDataStorage, FindForWriteCopiesFromTheDefaultsStore) {
    CVxMetaDataStorage defaults;
    defaults.SetDouble("Gamma", 1.0, "N1.0");
    CVxMetaDataStorage s;
    // Shares the still empty data of s, so the last check can tell whether the write detached.
    CVxMetaDataStorage shared(s);
    // Null comes back both when the defaults store lacks the name and, on the next line, when no
    // defaults store is given.
    EXPECT_EQ(s.FindValueForWrite("Missing", &defaults), nullptr);
    EXPECT_EQ(s.FindValueForWrite("Gamma"), nullptr);
    // The new entry takes the spelling of the request, gamma, while its number and default text
    // come from the Gamma entry in defaults.
    CVxValue* v = s.FindValueForWrite("gamma", &defaults);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->GetName().GetText(), "gamma");
    EXPECT_STREQ(v->GetStoredText().GetText(), "1");
    EXPECT_EQ(v->GetDouble(0), 1.0);
    EXPECT_STREQ(v->GetDefaultText().GetText(), "N1.0");
    EXPECT_EQ(shared.GetValueCount(), 0u);  // the write detached
}

TEST(MetaDataStorage, RemoveValueTakesAWildcardList) {
    CVxShaderParamStorage layer;
    for (const char* n : {"__KvColor", "__Basic", "postSaturationLMH.x", "Gain", "GainLow"}) layer.SetDouble(n, 1, "");
    // Matches the two names that begin with two underscores and leaves the other three.
    layer.RemoveValue("__*");
    EXPECT_EQ(layer.FindValue("__KvColor"), nullptr);
    EXPECT_EQ(layer.FindValue("__Basic"), nullptr);
    EXPECT_NE(layer.FindValue("postSaturationLMH.X"), nullptr);
    // Patterns are separated by semicolons, ignore case and must cover the whole name, so gain
    // removes Gain but not GainLow. A pattern without a match does no harm.
    layer.RemoveValue("gain;nothing");
    EXPECT_EQ(layer.FindValue("Gain"), nullptr);
    EXPECT_NE(layer.FindValue("GainLow"), nullptr);
}

TEST(MetaDataStorage, UndoSnapshotIsAShareAndForeignSnapshotsAreIgnored) {
    CVxMetaDataStorage s;
    s.SetDouble("a", 1, "");
    CVxUndoData* snap = s.GetUndoData();
    EXPECT_EQ(s.GetShareCount(), 2u);
    s.SetDouble("a", 2, "");  // detaches from the snapshot
    EXPECT_EQ(snap->GetShareCount(), 1u);
    // Restoring does not copy: the store drops its own data and shares that of the snapshot again,
    // so the count returns to 2. The caller still owns its reference and has to release it.
    s.RestoreUndoData(snap);
    EXPECT_EQ(s.FindValue("a")->GetDouble(0), 1.0);
    EXPECT_EQ(snap->GetShareCount(), 2u);
    snap->Release();

    // A snapshot type that no store creates. RestoreUndoData has to check the type before using
    // the data, and must neither adopt such a snapshot nor keep a reference to it.
    class CForeign : public CVxUndoData {
        u64 GetMemorySize() const override { return 0; }
    };
    auto* foreign = new CForeign;
    const CVxMetaDataStorage::CData* before = &s.GetData();
    s.RestoreUndoData(foreign);
    s.RestoreUndoData(nullptr);
    EXPECT_EQ(&s.GetData(), before);
    EXPECT_EQ(foreign->GetShareCount(), 1u);
    foreign->Release();
}

TEST(MetaDataStorage, MemorySizeIsDividedAmongSharers) {
    CVxShaderParamStorage layer;
    layer.SetEffectName("Primary");
    layer.SetString("Gain", "1.5", "");
    // Measured before the snapshot exists, so nothing is divided yet.
    const u64 alone = layer.GetShaderData().GetMemorySize();
    CVxUndoData* snap = layer.GetUndoData();
    const u64 names = layer.GetEffectName().GetCapacity() + layer.GetCustomName().GetCapacity();
    // The two name buffers count in full for each sharer and the rest is split between them. If
    // the data took 100 bytes alone, 20 of them for names, each of two sharers would report (100 -
    // 20) / 2 + 20 = 60.
    EXPECT_EQ(snap->GetMemorySize(), (alone - names) / 2 + names);
    snap->Release();
}

TEST(ShaderParamStorage, ComponentSuffixesAreCanonical) {
    // A single letter after a dot is mapped to X, Y, Z or W: r and h give X, g and L give Y, s and
    // B give Z, a gives W. Unknown letters stay as they are, and so do names with nothing before
    // the dot, with no dot, or with more than one letter after it.
    struct SCase {
        const char* in;
        const char* out;
    } cases[] = {{"postSaturationLMH.x", "postSaturationLMH.X"},
                 {"p.R", "p.X"},
                 {"p.r", "p.X"},
                 {"p.H", "p.X"},
                 {"p.h", "p.X"},
                 {"p.a", "p.W"},
                 {"p.w", "p.W"},
                 {"p.A", "p.W"},
                 {"p.g", "p.Y"},
                 {"p.L", "p.Y"},
                 {"p.s", "p.Z"},
                 {"p.B", "p.Z"},
                 {"p.X", "p.X"},
                 {"p.W", "p.W"},
                 {"p.q", "p.q"},
                 {".r", ".r"},
                 {"pr", "pr"},
                 {"p.rr", "p.rr"},
                 {"", ""}};
    for (const SCase& c : cases) EXPECT_STREQ(CVxShaderParamStorage::CanonicalParameterName(c.in).GetText(), c.out) << c.in;

    CVxShaderParamStorage layer;
    // Stored under the canonical .X name. Lookups convert their name in the same way, which is why
    // all the aliases below find this one value.
    layer.SetDouble("postSaturationLMH.r", 0.5, "1");
    for (const char* alias : {"postSaturationLMH.x", "postSaturationLMH.R", "postSaturationLMH.h", "postSaturationLMH.H"}) {
        ASSERT_NE(layer.FindValue(alias), nullptr) << alias;
        EXPECT_EQ(layer.FindValue(alias)->GetDouble(0), 0.5);
    }
    EXPECT_STREQ(layer.GetValueAt(0)->GetName().GetText(), "postSaturationLMH.X");
    // Another alias of the same component must overwrite the value. Without the conversion the
    // layer would hold two entries for X.
    layer.SetDouble("postSaturationLMH.h", 0.25, "1");
    EXPECT_EQ(layer.GetValueCount(), 1u);

    // The conversion belongs to shader layers. The plain store takes names as given, apart from
    // case.
    CVxMetaDataStorage plain;
    plain.SetDouble("postSaturationLMH.r", 0.5, "");
    EXPECT_EQ(plain.FindValue("postSaturationLMH.X"), nullptr);
    EXPECT_NE(plain.FindValue("postSaturationLMH.r"), nullptr);
}

TEST(ShaderParamStorage, CopyOwnsItsDataAndACopyOfTheMask) {
    CTestMaskFactory factory;
    CVxShaderParamStorage layer;
    layer.SetEffectName("Vignette");
    layer.SetDouble("Gain", 2, "1");
    // The first call makes the mask through the factory. GetOwnShadingMask, used below, just
    // reports what the layer holds.
    IVxShadingMask* mask = layer.GetShadingMask();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(layer.GetShadingMask(), mask);  // made once
    EXPECT_TRUE(mask->GetName().StartsWith("*mask"));
    AsTest(mask)->m_Body = "shape";

    // Unlike a metadata copy, this one has its own data from the start. The mask is copied too: it
    // keeps the body but gets a different name, so editing one layer's mask leaves the other
    // alone.
    CVxShaderParamStorage copy(layer);
    EXPECT_NE(&copy.GetData(), &layer.GetData());
    EXPECT_EQ(layer.GetShareCount(), 1u);
    ASSERT_NE(copy.GetOwnShadingMask(), nullptr);
    EXPECT_NE(copy.GetOwnShadingMask(), mask);
    EXPECT_STREQ(AsTest(copy.GetOwnShadingMask())->m_Body.GetText(), "shape");
    EXPECT_NE(copy.GetOwnShadingMask()->GetName(), mask->GetName());
    EXPECT_STREQ(copy.GetEffectName().GetText(), "Vignette");
    EXPECT_EQ(copy.FindValue("Gain")->GetDouble(0), 2.0);
    EXPECT_FALSE(copy.IsSame(layer));  // different masks
}

TEST(ShaderParamStorage, WithoutAMaskFactoryALayerHasNoMask) {
    // No factory is set up in this test, so there is nothing to make a mask with and the answer is
    // null.
    CVxShaderParamStorage layer;
    EXPECT_EQ(layer.GetShadingMask(), nullptr);
}

TEST(ShaderParamStorage, SetLinkedReleasesTheOwnMask) {
    CTestMaskFactory factory;
    CVxShaderParamStorage layer;
    IVxShadingMask* mask = factory.poCreate(2);
    layer.SetShadingMask(mask);
    // One reference is the test's own from poCreate, the other was added by SetShadingMask.
    // Linking gives up just the layer's, so the mask survives until the test releases it.
    EXPECT_EQ(mask->GetShareCount(), 2u);
    layer.SetLinked(true);
    EXPECT_EQ(layer.GetOwnShadingMask(), nullptr);
    EXPECT_EQ(mask->GetShareCount(), 1u);
    mask->Release();
}

// Setting the mask a layer already holds must not drop its last reference
// on the way.
TEST(ShaderParamStorage, SettingTheSameMaskAgainKeepsIt) {
    CTestMaskFactory factory;
    CVxShaderParamStorage layer;
    // A borrowed pointer: the layer holds the only reference, so the mask lives no longer than the
    // layer keeps it.
    IVxShadingMask* mask = layer.GetShadingMask();
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->GetShareCount(), 1u);
    layer.SetShadingMask(mask);
    ASSERT_EQ(layer.GetOwnShadingMask(), mask);
    EXPECT_EQ(mask->GetShareCount(), 1u);
    // Reads through the pointer to show that the mask object is still alive and unchanged.
    EXPECT_EQ(mask->GetKind(), 0u);

    // The same once the layer's data is shared with a snapshot.
    CVxUndoData* snap = layer.GetUndoData();
    // This write gives the layer data of its own. Both data objects then refer to the same mask,
    // and releasing the snapshot takes one reference away again.
    layer.SetShadingMask(mask);
    EXPECT_EQ(layer.GetOwnShadingMask(), mask);
    EXPECT_EQ(mask->GetShareCount(), 2u);  // the layer's and the snapshot's
    snap->Release();
    EXPECT_EQ(mask->GetShareCount(), 1u);
    layer.SetShadingMask(nullptr);
    EXPECT_EQ(layer.GetOwnShadingMask(), nullptr);
}

// Enabled changes what renders, so it detaches like any stored field; the
// selection mark is transient and written into the shared data as it is.
TEST(ShaderParamStorage, EnabledDetachesAndTheMarkDoesNot) {
    CVxShaderParamStorage layer;
    CVxUndoData* snap = layer.GetUndoData();
    layer.SetEnabled(false);
    EXPECT_EQ(snap->GetShareCount(), 1u);
    // The snapshot keeps the old state, which is what an undo needs to turn the layer back on.
    EXPECT_EQ(static_cast<CVxShaderParamStorage::CShaderData*>(snap)->m_bEnabled, 1);
    EXPECT_FALSE(layer.IsEnabled());
    snap->Release();

    snap = layer.GetUndoData();
    layer.SetMarked(true);
    // The snapshot still shares the layer's data and sees the new mark, so restoring it would not
    // bring back the earlier unmarked state.
    EXPECT_EQ(snap->GetShareCount(), 2u);
    EXPECT_EQ(static_cast<CVxShaderParamStorage::CShaderData*>(snap)->m_bMarked, 1);
    snap->Release();
}

// Records the objects it is told about. With removeSelf it takes itself off the list from inside
// the callback, so the notifier has to cope with its list changing while it calls listeners.
struct SListener : CVxTypedNotify {
    std::vector<CVxRunTimeTypeInfo*> changed, deleted;
    bool removeSelf = false;
    void ObjectChanged(CVxRunTimeTypeInfo* o) override {
        changed.push_back(o);
        if (removeSelf) g_LayerNotifier.RemoveListener(this);
    }
    void ObjectDeleted(CVxRunTimeTypeInfo* o) override { deleted.push_back(o); }
};

TEST(ShaderParamStorage, RestoreAndDestructionNotifyTheLayerListeners) {
    SListener listener;
    listener.removeSelf = true;
    ASSERT_TRUE(g_LayerNotifier.AddListener(&listener));
    auto* layer = new CVxShaderParamStorage;
    // Listeners receive the base class pointer, so the layer's address is converted once for the
    // comparison.
    CVxRunTimeTypeInfo* id = layer;
    CVxUndoData* snap = layer->GetUndoData();
    layer->SetEffectName("Primary");
    layer->RestoreUndoData(snap);
    EXPECT_TRUE(layer->GetEffectName().IsEmpty());
    ASSERT_EQ(listener.changed.size(), 1u);
    EXPECT_EQ(listener.changed[0], id);
    layer->RestoreUndoData(snap);  // removed itself: not called again
    EXPECT_EQ(listener.changed.size(), 1u);
    snap->Release();

    SListener watcher;
    ASSERT_TRUE(g_LayerNotifier.AddListener(&watcher));
    delete layer;
    EXPECT_EQ(watcher.deleted.size(), 1u);
    // The global notifier outlives this local listener, so it has to be taken off the list before
    // the test ends.
    EXPECT_TRUE(g_LayerNotifier.RemoveListener(&watcher));

    // A metadata snapshot is not a layer's.
    CVxShaderParamStorage other;
    CVxMetaDataStorage plain;
    CVxUndoData* plainSnap = plain.GetUndoData();
    const auto* before = &other.GetData();
    other.RestoreUndoData(plainSnap);
    EXPECT_EQ(&other.GetData(), before);
    plainSnap->Release();
}

TEST(ShaderParamStorage, ParameterTextRoundTripsBlanksAndQuotes) {
    CVxShaderParamStorage empty;
    EXPECT_TRUE(empty.ToParameterText().IsEmpty());
    // Text without a single pair gives null rather than an empty store. Otherwise the caller owns
    // the returned store and deletes it.
    EXPECT_EQ(CVxShaderParamStorage::FromParameterText(empty.ToParameterText()), nullptr);
    EXPECT_EQ(CVxShaderParamStorage::FromParameterText(";;no pairs;"), nullptr);

    CVxShaderParamStorage layer;
    layer.SetString("a name", "say \"hi\"; twice", "");
    layer.SetDouble("Gain", 1.5, "1");
    layer.SetString("empty", "", "");
    const CVxString text = layer.ToParameterText();
    // A blank in a name is written as $$_ and a quote in a value as $$'. The semicolon needs no
    // escape, because it stands inside the quotes.
    EXPECT_GE(text.Find("a$$_name=\"say $$'hi$$'; twice\";"), 0) << text.GetText();
    CVxMetaDataStorage* back = CVxShaderParamStorage::FromParameterText(text);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetValueCount(), 3u);
    ASSERT_NE(back->FindValue("a name"), nullptr);
    EXPECT_STREQ(back->FindValue("a name")->GetString().GetText(), "say \"hi\"; twice");
    EXPECT_STREQ(back->FindValue("Gain")->GetString().GetText(), "1.5");
    EXPECT_STREQ(back->FindValue("empty")->GetString().GetText(), "");
    delete back;

    // Blanks around names, the equals sign and the quoted value are dropped, while those inside
    // the quotes are kept. Quotes and the final semicolon are optional.
    back = CVxShaderParamStorage::FromParameterText(" \n x = \" 1 \" ;y=2");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->FindValue("x")->GetString().GetText(), " 1 ");
    EXPECT_STREQ(back->FindValue("y")->GetString().GetText(), "2");
    delete back;
}

TEST(ShaderParamStorage, IsSameComparesWhatRenders) {
    CTestMaskFactory factory;
    // Builds a new layer on each call, so the two layers compared below start equal but share no
    // data.
    auto base = [] {
        CVxShaderParamStorage l;
        l.SetEffectName("Primary");
        l.SetDouble("Gain", 1.0, "1");
        l.SetString("Mode", "soft", "");
        return l;
    };
    // A number may differ by 1e-10 but not by 1e-8, and an opacity by about 5e-7. The text 1
    // equals the number 1. Effect names ignore case, whereas text values do not: soft and Soft
    // differ. In the last row merely asking for the mask creates one, which is enough to make the
    // layers differ.
    struct SCase {
        const char* what;
        void (*edit)(CVxShaderParamStorage&);
        bool same;
    } cases[] = {
        {"nothing", [](CVxShaderParamStorage&) {}, true},
        {"effect case", [](CVxShaderParamStorage& l) { l.SetEffectName("PRIMARY"); }, true},
        {"custom name", [](CVxShaderParamStorage& l) { l.SetCustomName("mine"); }, true},
        {"mark", [](CVxShaderParamStorage& l) { l.SetMarked(true); }, true},
        {"mask enabled", [](CVxShaderParamStorage& l) { l.SetMaskEnabled(true); }, true},
        {"tiny number", [](CVxShaderParamStorage& l) { l.SetDouble("Gain", 1.0 + 1e-10, "1"); }, true},
        {"tiny opacity", [](CVxShaderParamStorage& l) { l.SetOpacity(1.0f - 5e-7f); }, true},
        {"number", [](CVxShaderParamStorage& l) { l.SetDouble("Gain", 1.0 + 1e-8, "1"); }, false},
        {"number as text", [](CVxShaderParamStorage& l) { l.SetString("Gain", "1", "1"); }, true},
        {"text", [](CVxShaderParamStorage& l) { l.SetString("Mode", "Soft", ""); }, false},
        {"effect", [](CVxShaderParamStorage& l) { l.SetEffectName("Wheels"); }, false},
        {"value count", [](CVxShaderParamStorage& l) { l.SetDouble("Other", 0, ""); }, false},
        {"visible", [](CVxShaderParamStorage& l) { l.SetVisible(false); }, false},
        {"locked visible", [](CVxShaderParamStorage& l) { l.SetLockedVisible(true); }, false},
        {"enabled", [](CVxShaderParamStorage& l) { l.SetEnabled(false); }, false},
        {"opacity", [](CVxShaderParamStorage& l) { l.SetOpacity(0.5f); }, false},
        {"mask mode", [](CVxShaderParamStorage& l) { l.SetMaskMode(1); }, false},
        {"vector mask", [](CVxShaderParamStorage& l) { l.SetVectorMask(1); }, false},
        {"linked", [](CVxShaderParamStorage& l) { l.SetLinked(true); }, false},
        {"mask", [](CVxShaderParamStorage& l) { l.GetShadingMask(); }, false},
    };
    for (const SCase& c : cases) {
        CVxShaderParamStorage a = base(), b = base();
        c.edit(b);
        // Asked in both directions, since the answer must not depend on which layer is the
        // argument.
        EXPECT_EQ(a.IsSame(b), c.same) << c.what;
        EXPECT_EQ(b.IsSame(a), c.same) << c.what;
    }
}

}  // namespace

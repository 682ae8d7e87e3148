/*
 * Builds the 27-layer stack of CreateKvColorGrading and checks that its groups balance, that it
 * changes nothing until a correction is edited, and that the version argument picks the effect of
 * layer 4. The tests reach layers by fixed index, so inserting or moving a template layer shifts
 * these expectations.
 */
#include <gtest/gtest.h>

#include <memory>

#include "TestShadingMask.h"
#include "imaging/grading/model/VxGradingParamStorage.h"
#include "imaging/grading/model/VxKvColorTemplate.h"
#include "imaging/grading/model/VxLayerRules.h"

using namespace Tintora;
using Tintora::testmask::CTestMaskFactory;

namespace {

// The caller receives a reference with the new grading, and gives it back through Release rather
// than delete.
struct SReleaser {
    void operator()(CVxGradingParamStorage* g) const { g->Release(); }
};
using GradingPtr = std::unique_ptr<CVxGradingParamStorage, SReleaser>;

TEST(KvColorTemplate, ABalancedStackThatChangesNothing) {
    // Must live through the whole test: without a mask factory GetShadingMask returns null, and
    // the vignette checks need a mask.
    CTestMaskFactory factory;
    GradingPtr g(CreateKvColorGrading(0));
    ASSERT_EQ(g->GetLayerCount(), 27u);
    u32 begins = 0, ends = 0;
    for (u32 i = 0; i < 27; ++i) {
        begins += CVxGradingParamStorage::IsGroupBegin(*g->GetLayer(i));
        ends += CVxGradingParamStorage::IsGroupEnd(*g->GetLayer(i));
    }
    EXPECT_EQ(begins, 8u);
    EXPECT_EQ(ends, 8u);
    EXPECT_TRUE(g->HasKvColorGroup());
    // The end is exclusive: the closing layer of the group is index 26.
    EXPECT_EQ(g->GetKvColorGroupEnd(), 27u);
    EXPECT_TRUE(IsGradingNoOp(*g, true));
    EXPECT_EQ(g->GetSelectedLayer(), 0u);
    EXPECT_STREQ(g->GetLayer(26)->GetCustomName().GetText(), "Korvane Color");
    EXPECT_STREQ(g->GetLayer(3)->GetCustomName().GetText(), "Gamma 2.4 to Linear");
    EXPECT_EQ(g->GetLayer(3)->FindValue("Gamma")->GetDouble(0), 2.4);
    EXPECT_EQ(g->GetLayer(8)->FindValue("__Intensity")->GetDouble(0), 100.0);

    // Both linearising layers bracket nothing effective.
    EXPECT_TRUE(IsNoOp(*g->GetLayer(3), false));
    EXPECT_TRUE(IsNoOp(*g->GetLayer(24), false));

    CVxShaderParamStorage* vignette = g->GetLayer(23);
    EXPECT_STREQ(vignette->GetEffectName().GetText(), "Vignette");
    ASSERT_NE(vignette->GetShadingMask(), nullptr);
    EXPECT_EQ(vignette->GetShadingMask()->GetKind(), 4u);
    EXPECT_TRUE(g->UsesVectorMask());
}

TEST(KvColorTemplate, VersionsChooseTheBasicCorrection) {
    // Versions 0 and 1 share one effect, and 7 still gets the effect of version 3.
    struct SCase {
        u32 version;
        const char* effect;
    } cases[] = {{0, "BasicCorrection"}, {1, "BasicCorrection"}, {2, "BasicCorrection2"}, {3, "BasicCorrection3"}, {7, "BasicCorrection3"}};
    for (const SCase& c : cases) {
        GradingPtr g(CreateKvColorGrading(c.version));
        EXPECT_STREQ(g->GetLayer(4)->GetEffectName().GetText(), c.effect) << c.version;
    }
    GradingPtr a(CreateKvColorGrading(0)), b(CreateKvColorGrading(1));
    for (u32 i = 0; i < 27; ++i) EXPECT_TRUE(a->GetLayer(i)->IsSame(*b->GetLayer(i))) << i;
}

TEST(KvColorTemplate, OneChangedCorrectionMakesItEffective) {
    GradingPtr g(CreateKvColorGrading(2));
    // Lift 0.1 against the default text 0 is a change, and layer 17 lies between the linearising
    // layers 3 and 24.
    g->GetLayer(17)->SetDouble("Lift", 0.1, "0");  // Wheels
    EXPECT_FALSE(IsGradingNoOp(*g, true));
    EXPECT_FALSE(IsNoOp(*g->GetLayer(3), false));  // the pair now brackets a change
}

}  // namespace

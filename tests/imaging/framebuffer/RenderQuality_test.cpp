/*
 * Checks how render quality settings are parsed from text, written back, clamped, and turned into
 * an effective sample type or a percentage resample. Tables of cases build an SRenderQuality from
 * a string or through its constructor, then compare its fields, its written form or a derived
 * value. Written supplies the text for these comparisons, so a fault in ToString also shows up in
 * the constructor test. The last test covers two free functions that take plain numbers and need
 * no settings object.
 */
#include "imaging/framebuffer/VxRenderQuality.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

std::string Written(const SRenderQuality& q) {
    CVxString out;
    q.ToString(out);
    return out.GetText();
}

TEST(RenderQuality, TextFormReadsAndWritesBack) {
    struct Case {
        const char* text;
        u32 level, policy, quality;
        bool dirty;
        const char* written;
    } cases[] = {
        {"2", 2, 0, 1, false, "2"},
        {" 3 , MAX16F best dirty ", 3, 2, 3, true, "3,max16f,best,dirty"},
        {"-2", 2, 0, 1, false, "2"},
        {"0,8", 0, 1, 1, false, "0,8"},
        {"1,32F,Draft", 1, 3, 0, false, "1,32f,draft"},
        {"1, trans ,better", 1, 4, 2, false, "1,trans,better"},
        {"1,whatever", 1, 0, 1, false, "1"},
        {"\t1,max16f[W50% H50%],best,DIRTY\r\n", 1, 2, 3, true, "1,max16f[W50% H50%],best,dirty"},
        {"0[fit W1920]", 0, 0, 1, false, "0[fit W1920]"},
    };
    for (const Case& c : cases) {
        // FromString hands over a heap object, or null for refused text, so it gets an owner
        // before the assertion that may leave the test early.
        std::unique_ptr<SRenderQuality> q(SRenderQuality::FromString(c.text));
        ASSERT_TRUE(q) << c.text;
        EXPECT_EQ(q->resolutionLevel, c.level) << c.text;
        EXPECT_EQ(q->sampleTypePolicy, c.policy) << c.text;
        EXPECT_EQ(q->quality, c.quality) << c.text;
        EXPECT_EQ(q->dirty != 0, c.dirty) << c.text;
        EXPECT_EQ(Written(*q), c.written) << c.text;
        // The written text must parse and write back unchanged: " 3 , MAX16F best dirty " becomes
        // "3,max16f,best,dirty" and then stays that.
        std::unique_ptr<SRenderQuality> again(SRenderQuality::FromString(Written(*q).c_str()));
        ASSERT_TRUE(again) << c.written;
        EXPECT_EQ(Written(*again), c.written);
        EXPECT_TRUE(again->resample == q->resample);
    }
}

TEST(RenderQuality, TextsWithoutALevelAreRefused) {
    for (const char* text :
         {"4", "draft", "", "   ", "-4", "1.5", "+1", "12", "x", "best dirty", ",8", "[W50%]", "1 2", "nan", "0x1", "dirty dirty"}) {
        EXPECT_EQ(SRenderQuality::FromString(text), nullptr) << text;
    }
}

TEST(RenderQuality, ConstructorClampsTheLevelAndParsesTheResample) {
    const SRenderQuality q(7, SRenderQuality::kPolicyMax16f, "W50% H25%", SRenderQuality::kQualityBest, true);
    EXPECT_EQ(q.resolutionLevel, 0u);
    EXPECT_EQ(q.resample.width, 50.0);
    EXPECT_EQ(q.resample.height, 25.0);
    const SRenderQuality host;
    EXPECT_EQ(Written(host), "0");
    const SRenderQuality bad(1, 0, "W", 1, false);  // parse error ignored
    EXPECT_FALSE(bad.resample.IsSet());
    SRenderQuality odd(1, 9, "", 7, false);  // no words for these
    EXPECT_EQ(Written(odd), "1");
}

TEST(RenderQuality, EffectiveSampleType) {
    struct Case {
        u32 level, policy;
        const char* resample;
        u32 quality;
        i32 requested, want;
    } cases[] = {
        {0, 1, "", 1, 4, 1},     {0, 3, "", 1, 1, 2},     {0, 2, "", 1, 2, 3},     {0, 2, "", 1, 4, 4},      {0, 2, "", 1, 1, 1},
        {1, 2, "W50%", 1, 4, 1}, {1, 2, "W50%", 1, 2, 1}, {0, 2, "W50%", 1, 4, 4}, {1, 2, "W100%", 1, 4, 4}, {0, 0, "", 0, 4, 1},
        {0, 0, "", 0, 2, 2},     {0, 0, "", 1, 4, 4},     {0, 4, "", 3, 5, 4},     {0, 4, "", 0, 3, 3},      {0, 0, "", 1, -1, -1},
    };
    for (const Case& c : cases) {
        const SRenderQuality q(c.level, c.policy, c.resample, c.quality, false);
        // The resample matters here only together with a level: policy 2 turns a request of 4 into
        // 1 at level 1 with W50%, but leaves 4 at level 0 with W50% and at level 1 with W100%.
        EXPECT_EQ(q.GetEffectiveLevel(c.requested), c.want)
            << "level " << c.level << " policy " << c.policy << " " << c.resample << " request " << c.requested;
    }
}

TEST(RenderQuality, ResolutionLevelBecomesAPercentResample) {
    SRenderQuality q(3, 0, "W10", 1, false);
    q.ApplyResolutionLevel();
    // Level 3 means three halvings, 100 / 8 = 12.5 percent, and replaces the W10 given to the
    // constructor.
    EXPECT_EQ(q.resample.width, 12.5);
    EXPECT_EQ(q.resample.height, 12.5);
    EXPECT_TRUE(q.resample.widthPercent && q.resample.heightPercent);
    SRenderQuality full(0, 0, "W10", 1, false);
    full.ApplyResolutionLevel();
    // Level 0 is full size, so the earlier W10 is dropped rather than kept.
    EXPECT_FALSE(full.resample.IsSet());
}

TEST(RenderQuality, LookupTableSizesAndIndexRemap) {
    const u32 sizes[] = {256, 1024, 1024, 65536, 65536, 0, 0, 0};
    for (u32 p = 0; p < 8; ++p) EXPECT_EQ(GetLookupTableSize(p), sizes[p]) << p;
    EXPECT_EQ(RemapIndex(0), 0u);
    EXPECT_EQ(RemapIndex(6), 6u);
    EXPECT_EQ(RemapIndex(7), 11u);
    EXPECT_EQ(RemapIndex(0xFFFFFFFFu), 0xFFFFFFFFu);
}

}  // namespace

// The CPU rasteriser on small fixtures: the row writer against the sweep as
// written, the falloff's closed forms, how contours combine, the parity
// rules, recording, the band index and the sample positions, faults and
// hostile input, and eight threads at once.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RasterTestSupport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "support/GuardedBuffer.h"

namespace Tintora {
namespace {

using namespace rastertest;

constexpr f64 kNaN = std::numeric_limits<f64>::quiet_NaN();
constexpr f64 kInf = std::numeric_limits<f64>::infinity();

// ---- fixtures ----

struct Fixture {
    // Printed with a failure, since one test loops over the whole table.
    const char* name;
    // Fills a newly made mask. Calling it twice gives two equal masks, which is how two paths are
    // compared without sharing span state.
    void (*build)(CVxShadingMask&);
};

// The last argument is the distance from the inner to the outer edge, so the outer left side lies
// at 4.25. Fractional coordinates keep the edges off the whole-numbered sample positions.
void FeatheredRectangle(CVxShadingMask& m) { Rectangle(First(m), 10.25, 8.5, 50.75, 30.5, 6.0); }
// A distance of 0 puts the outer edge on the inner one and leaves no band.
void AttachedRectangle(CVxShadingMask& m) { Rectangle(First(m), 10.25, 8.5, 50.75, 30.5, 0.0); }
void FeatheredCircle(CVxShadingMask& m) {
    const f64 k = 0.2761423749153968, r = 14.0, R = 22.0, cx = 32.3, cy = 24.1;
    CContour& c = First(m);
    // Points run right, top, left, bottom, with y growing downwards.
    Ring(c, {{cx + r, cy}, {cx, cy - r}, {cx - r, cy}, {cx, cy + r}}, {{cx + R, cy}, {cx, cy - R}, {cx - R, cy}, {cx, cy + R}}, true);
    const CVx2Vector tin[4][2] = {
        {{0, k * r}, {0, -k * r}}, {{k * r, 0}, {-k * r, 0}}, {{0, -k * r}, {0, k * r}}, {{-k * r, 0}, {k * r, 0}}};
    for (u32 i = 0; i < 4; ++i) {
        CPointPair* p = PointAt(*c.m_pEditSet, i);
        p->m_vInnerPrevTangent = tin[i][0];
        p->m_vInnerNextTangent = tin[i][1];
        // Scaling the tangents by R / r, as the points are, makes the outer curve the inner one
        // enlarged about the same centre.
        p->m_vOuterPrevTangent = tin[i][0] * (R / r);
        p->m_vOuterNextTangent = tin[i][1] * (R / r);
        // Each point gets its own falloff, exponents 0 to 0.75 and weights 0.2 to 0.8, so both
        // values change along the band and not only across it.
        p->m_dFalloffExponent = 0.25 * i;
        p->m_dFalloffWeight = 0.2 + 0.2 * i;
    }
}
void StarFixture(CVxShadingMask& m) { Star(First(m), 32.0, 24.0, 7, 8.0, 20.0, 3.5); }
// The two diagonals cross at (30, 25), so the outline runs one way round in one half and the other
// way in the other.
void FigureEight(CVxShadingMask& m) { Ring(First(m), {{10, 10}, {50, 40}, {50, 10}, {10, 40}}, {{7, 8}, {53, 43}, {53, 7}, {7, 43}}); }
// Outer points pulled across the inner edge and sides crossed: bands of
// every class.
void TwistedBands(CVxShadingMask& m) {
    Ring(First(m), {{12, 10}, {30, 6}, {52, 12}, {56, 30}, {40, 42}, {14, 38}, {8, 24}},
         {{20, 14}, {34, 0}, {44, 20}, {64, 26}, {44, 48}, {4, 44}, {16, 24}});
}
void PositiveOverPositive(CVxShadingMask& m) {
    Rectangle(First(m), 4.5, 4.5, 60.5, 44.5, 0.0);
    Rectangle(AddContour(m), 20.25, 14.25, 40.75, 30.75, 5.0);
}
void HoleInPositive(CVxShadingMask& m) {
    Rectangle(First(m), 4.5, 4.5, 60.5, 44.5, 0.0);
    CContour& hole = AddContour(m);
    Rectangle(hole, 20.25, 14.25, 40.75, 30.75, 5.0);
    // Same geometry as the positive pair; only this flag differs, so differences in the result
    // come from the sign.
    hole.m_bPositive = false;
}
void NegativeAlone(CVxShadingMask& m) {
    Rectangle(First(m), 20.25, 14.25, 40.75, 30.75, 5.0);
    First(m).m_bPositive = false;
}
// No points are added here: a preset type gets its contours when the raster is prepared.
void ParametricEllipse(CVxShadingMask& m) { m.m_nType = 4; }
void ParametricRoundedRectangle(CVxShadingMask& m) {
    m.m_nType = 4;
    m.m_dRoundness = -100;
    m.m_dFeather = 20;
}
void ParametricCapsule(CVxShadingMask& m) {
    m.m_nType = 4;
    m.m_dRoundness = -10;
    m.m_dMidpoint = 70;
}
void FeatheredEllipsePreset(CVxShadingMask& m) { m.m_nType = 3; }

// Three tests walk this table. A new entry must leave some nonzero coverage on the 64 by 48
// raster, record at least one span, and stay within 0 to 1 for the hostile ranges.
const Fixture kFixtures[] = {
    {"feathered rectangle", FeatheredRectangle},
    {"attached rectangle", AttachedRectangle},
    {"feathered circle", FeatheredCircle},
    {"star", StarFixture},
    {"figure-eight", FigureEight},
    {"twisted bands", TwistedBands},
    {"positive over positive", PositiveOverPositive},
    {"hole in positive", HoleInPositive},
    {"negative alone", NegativeAlone},
    {"parametric ellipse", ParametricEllipse},
    {"parametric rounded rectangle", ParametricRoundedRectangle},
    {"parametric capsule", ParametricCapsule},
    {"feathered ellipse preset", FeatheredEllipsePreset},
};

constexpr u32 kW = 64, kH = 48;

MaskPtr Build(const Fixture& f) {
    MaskPtr m = NewMask();
    f.build(*m);
    return m;
}

// ---- the row writer against the sweep as written ----

TEST(MaskRasterRowWriter, AgreesBitForBitWithLiteralSweepOnEveryFixture) {
    const VxMaskCoverageFn builds[] = {nullptr, VxMaskCoverage_Ref};  // as selected, and the twin forced
    for (const Fixture& f : kFixtures)
        for (VxMaskCoverageFn build : builds)
            for (f64 x1 : {f64(kW), 80.5, 20.0}) {
                // Over the same 64 samples the three x1 values give steps of 1, about 1.258 and
                // 0.3125. The last one sees only x below 20, where a fixture may have nothing, so
                // the check for any coverage lets it pass empty.
                MaskPtr fast = Build(f), slow = Build(f);
                const i32 rect[4] = {0, 0, i32(kW), i32(kH)};
                fast->PrepareRaster(rect, false);
                slow->PrepareRaster(rect, false);
                // Kernels are set contour by contour, and only after PrepareRaster, because the
                // presets have no contours to set before it.
                if (build)
                    for (u32 i = 0; i < fast->GetData()->GetCount(); ++i) {
                        VxMaskSetCoverageKernel(*fast->GetData()->GetAt(i), build);
                        VxMaskSetCoverageKernel(*slow->GetData()->GetAt(i), build);
                    }
                std::vector<f32> got(kW * kH, 0.0f);
                for (u32 r = 0; r < kH; ++r) fast->RasterizeCPU(r, 0.0, x1, kW, r, got.data(), false);
                std::vector<f32> want(kW * kH, 0.0f);
                for (u32 r = 0; r < kH; ++r)
                    for (u32 i = 0; i < slow->GetData()->GetCount(); ++i) {
                        CContour& c = *slow->GetData()->GetAt(i);
                        // The final true makes this call build the row's spans without writing
                        // pixels; LiteralSweep then does the writing from those spans. Contours go
                        // in array order because later ones overwrite earlier ones.
                        c.RasterizeRow(r, 0.0, x1, kW, r, want.data(), true);
                        if (c.m_nSpanCount) LiteralSweep(c, 0.0, x1, kW, want.data() + r * kW);
                    }
                bool any = false;
                for (f32 v : got) any |= v != 0.0f;
                EXPECT_TRUE(any || x1 == 20.0) << f.name;
                // Bytes are compared instead of values, so -0.0 against 0.0 counts as a
                // difference.
                for (u32 i = 0; i < kW * kH; ++i)
                    ASSERT_EQ(std::memcmp(&got[i], &want[i], 4), 0)
                        << f.name << ", x1 " << x1 << ", pixel " << i % kW << " row " << i / kW << ": " << got[i] << " vs " << want[i];
            }
}

// With no vector build allowed the rows take the twin, and the band's
// values are the falloff formula in single precision with powf, bit for bit.
TEST(MaskRasterRowWriter, AllowedFeaturesWithoutVectorsGiveTheTwinsNumbers) {
    // The CPU info is one object for the whole process. The allowed features are saved by name and
    // put back after the raster, or every later test would run without the vector builds.
    CVxCPUInfo& cpu = CVxCPUInfo::Get();
    std::string saved;
    for (u32 k = 0; k < eVxFeatureCount; ++k)
        if (cpu.Has(EVxCPUFeature(k))) saved += std::string(CVxCPUInfo::GetFeatureName(k)) + " ";
    cpu.SetAllowedFeatures("MMX SSE");
    MaskPtr m = NewMask();
    Rectangle(First(*m), 100, 20, 180, 80, 64);
    const std::vector<f32> rows = Raster(*m, 200, 100);
    // Read before the features are restored, so it tells which kernel the rows above really used.
    const VxMaskCoverageFn used = VxMaskCoverageKernel(First(*m));
    cpu.SetAllowedFeatures(saved.c_str());
    EXPECT_EQ(used, VxMaskCoverage_Ref);
    // These columns lie strictly between the outer left edge at 36 and the inner one at 100. At x
    // = 68 both distances are 32, so t = 0.5, e = 1, w = 0.5 and p = 3; a and b are 0.125, lo is
    // 0, hi is 1, and the result is 0.5 * 0.75 + 0.125 = 0.5.
    for (u32 x = 37; x < 100; ++x) {
        const f32 xf = f32(x), dl = std::fabs(xf - 36.0f), dr = std::fabs(xf - 100.0f);
        const f32 r = 1.0f / (dl + dr);
        const f32 t = (0.0f * dr + 1.0f * dl) * r, e = (1.0f * dr + 1.0f * dl) * r, w = (0.5f * dr + 0.5f * dl) * r;
        const f32 p = 2.0f * e + 1.0f, a = powf(t, p), b = powf(1.0f - t, p);
        const f32 lo = std::min(std::max(2.0f * w - 1.0f, 0.0f), 1.0f), hi = std::min(std::max(2.0f * w, 0.0f), 1.0f);
        // The grouping matters: the comparison is exact, and regrouping single-precision sums can
        // change the last bit.
        const f32 want = (lo + (hi - lo) * t) * ((1.0f - b) - a) + a;
        EXPECT_EQ(rows[50 * 200 + x], want) << x;
    }
}

// The band index gives the same spans in the same order as visiting every
// band, and so the same recording.
TEST(MaskRasterRowWriter, BandIndexGivesTheSpansOfEveryBandLoop) {
    for (const Fixture& f : kFixtures) {
        MaskPtr indexed = Build(f), all = Build(f);
        const i32 rect[4] = {0, 0, i32(kW), i32(kH)};
        indexed->PrepareRaster(rect, true);
        all->PrepareRaster(rect, true);
        for (u32 i = 0; i < all->GetData()->GetCount(); ++i) VxMaskVisitAllBands(*all->GetData()->GetAt(i), true);
        for (u32 r = 0; r < kH; ++r) {
            // The rows are sampled a quarter below the whole numbers. The pixel pointer may be
            // null because recording writes no coverage.
            indexed->RasterizeCPU(r + 0.25, 0.0, kW, kW, r, nullptr, true);
            all->RasterizeCPU(r + 0.25, 0.0, kW, kW, r, nullptr, true);
        }
        // Must stop the test on a mismatch, since the comparison of the caches below uses one
        // count as the length of both.
        ASSERT_EQ(indexed->m_nSpanCount, all->m_nSpanCount) << f.name;
        EXPECT_GT(all->m_nSpanCount, 0u) << f.name;
        // The table has one more entry than there are rows: a leading 0, then the end of each
        // row's spans.
        EXPECT_EQ(std::memcmp(indexed->m_pRowSpanEnd, all->m_pRowSpanEnd, 4 * (kH + 1)), 0) << f.name;
        EXPECT_EQ(std::memcmp(indexed->m_pSpanCache, all->m_pSpanCache, sizeof(SSpan) * all->m_nSpanCount), 0) << f.name;
    }
}

// ---- coverage ----

TEST(MaskRasterCoverage, OneInsideUntouchedOutsideNoFeatherWhenAttached) {
    MaskPtr m = NewMask();
    AttachedRectangle(*m);
    const i32 rect[4] = {0, 0, i32(kW), i32(kH)};
    m->PrepareRaster(rect, false);
    // The filler 7 tells a pixel that was never written from one written as 0.
    std::vector<f32> rows(kW * kH, 7.0f);
    for (u32 r = 0; r < kH; ++r) m->RasterizeCPU(r, 0.0, kW, kW, r, rows.data(), false);
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x) {
            // No sample falls on an edge: the inside is x 11 to 50 and y 9 to 30.
            const bool inside = x > 10.25 && x < 50.75 && y > 8.5 && y < 30.5;
            EXPECT_EQ(rows[y * kW + x], inside ? 1.0f : 7.0f) << x << " " << y;
        }
}

// Across the left side of a detached rectangle the row runs from the outer
// edge (t = 0) to the inner edge (t = 1).
TEST(MaskRasterCoverage, BandFollowsClosedForms) {
    struct Case {
        f64 exponent, weight;
        f64 (*form)(f64);
    };
    // The exponent e gives the power p = 2e + 1, and the weight mixes two curves: weight 0 leaves
    // t^p, weight 1 leaves 1 - (1 - t)^p, and 0.5 blends from the first to the second as t grows.
    // With e = 1 and weight 0.5 that is t * (3t - 3t^2) + t^3 = 3t^2 - 2t^3, the first form.
    const Case cases[] = {
        {1.0, 0.5, [](f64 t) { return 3 * t * t - 2 * t * t * t; }},
        {0.0, 0.5, [](f64 t) { return t; }},
        {0.5, 0.0, [](f64 t) { return t * t; }},
        {0.5, 1.0, [](f64 t) { return 1 - (1 - t) * (1 - t); }},
        {0.0, 0.0, [](f64 t) { return t; }},
        {1.0, 1.0, [](f64 t) { return 1 - (1 - t) * (1 - t) * (1 - t); }},
    };
    for (const Case& c : cases) {
        MaskPtr m = NewMask();
        Rectangle(First(*m), 100, 20, 180, 80, 64);  // outer left edge at 36
        Falloff(First(*m), c.exponent, c.weight);
        const std::vector<f32> rows = Raster(*m, 200, 100);
        for (u32 x = 37; x < 100; ++x) {
            // The forms are worked out in double precision and the rows in single, hence a
            // tolerance where the test of the twin's numbers has none.
            const f64 t = (x - 36.0) / 64.0;
            EXPECT_NEAR(rows[50 * 200 + x], c.form(t), 1e-5) << c.exponent << " " << c.weight << " x " << x;
        }
        EXPECT_EQ(rows[50 * 200 + 30], 0.0f);
        EXPECT_EQ(rows[50 * 200 + 120], 1.0f);
    }
}

TEST(MaskRasterCoverage, ContoursOverwriteInArrayOrder) {
    const u32 y = 22;  // through all three rectangles' interiors
    auto at = [&](const std::vector<f32>& rows, u32 x) { return rows[y * kW + x]; };
    MaskPtr single = NewMask();
    Rectangle(First(*single), 20.25, 14.25, 40.75, 30.75, 5.0);
    // The second rectangle by itself is the yardstick for the combined masks. Its left band runs
    // from 15.25 to 20.25, so x = 17 has t = 0.35 and a value near 0.28.
    const std::vector<f32> band = Raster(*single, kW, kH);

    MaskPtr over = NewMask();
    PositiveOverPositive(*over);
    const std::vector<f32> o = Raster(*over, kW, kH);
    EXPECT_EQ(at(o, 10), 1.0f);          // the first contour alone
    // A later contour replaces what is there. Taking the larger value would leave 1 here instead
    // of about 0.28.
    EXPECT_EQ(at(o, 17), at(band, 17));  // lowered to the second's band
    EXPECT_LT(at(o, 17), 1.0f);
    EXPECT_EQ(at(o, 30), 1.0f);

    MaskPtr hole = NewMask();
    HoleInPositive(*hole);
    const std::vector<f32> h = Raster(*hole, kW, kH);
    EXPECT_EQ(at(h, 10), 1.0f);
    EXPECT_EQ(at(h, 30), 0.0f);                       // inside the hole
    EXPECT_FLOAT_EQ(at(h, 17), 1.0f - at(band, 17));  // rising back across its band
    // Coverage falls on the way into the hole, from about 0.94 at x = 16 to about 0.16 at x = 19.
    EXPECT_LT(at(h, 19), at(h, 16));

    MaskPtr alone = NewMask();
    NegativeAlone(*alone);
    const std::vector<f32> a = Raster(*alone, kW, kH);
    EXPECT_EQ(at(a, 30), 0.0f);
    // A negative contour writes 1 minus its band even with nothing beneath it, so a faint ring of
    // about 0.72 at this x surrounds the empty middle.
    EXPECT_FLOAT_EQ(at(a, 17), 1.0f - at(band, 17));
    EXPECT_EQ(at(a, 5), 0.0f);  // untouched zero
}

// ---- parity ----

TEST(MaskRasterParity, RowThroughAVertexKeepsParity) {
    MaskPtr m = NewMask();
    Ring(First(*m), {{30, 15}, {20, 5}, {10, 15}, {20, 25}});  // a diamond
    const i32 rect[4] = {0, 0, 40, 30};
    m->PrepareRaster(rect, false);
    // The rows at 5 and 25 touch a single vertex; the one at 15 passes through two. Where two
    // edges meet, a crossing counted once too often or too seldom would flip everything to its
    // right.
    for (f64 y : {5.0, 15.0, 25.0}) {
        std::vector<f32> row(40, 7.0f);
        m->RasterizeCPU(y, 0.0, 40.0, 40, 0, row.data(), false);
        for (u32 x = 0; x < 40; ++x) {
            // Half the diamond's width on this row: 10 at y = 15, and 0 at y = 5, where only x =
            // 20 is skipped and every other pixel must keep the filler.
            const f64 half = 10.0 - std::fabs(y - 15.0);
            const bool inside = x > 20 - half && x < 20 + half;
            if (x == 20 - half || x == 20 + half) continue;  // on the outline
            EXPECT_EQ(row[x], inside ? 1.0f : 7.0f) << "y " << y << " x " << x;
        }
    }
}

TEST(MaskRasterParity, EqualEndSpanWithInnerEndFlipsOnce) {
    MaskPtr m = NewMask();
    AttachedRectangle(*m);
    const i32 rect[4] = {0, 0, i32(kW), i32(kH)};
    m->PrepareRaster(rect, false);
    CContour& c = First(*m);
    c.RasterizeRow(20.0, 0.0, kW, kW, 0, nullptr, true);
    // One span for the left side at 10.25 and one for the right side at 50.75.
    ASSERT_EQ(c.m_nSpanCount, 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(c.m_pSpans[i].m_Left.m_fX, c.m_pSpans[i].m_Right.m_fX);
        // Just one of the two coinciding ends may be the inner edge. With two the parity would
        // flip twice, and with none not at all; either way the inside would be lost.
        EXPECT_EQ(c.m_pSpans[i].m_Left.m_nInnerEdge + c.m_pSpans[i].m_Right.m_nInnerEdge, 1u);
    }
}

// A span left of x0 with an inner end still flips what lies to its right;
// one without (the feather above the rectangle) is dropped.
TEST(MaskRasterParity, SpanLeftOfRangeInsertedOnlyWithInnerEnd) {
    MaskPtr m = NewMask();
    // With a feather of 4 the outer rectangle is x 1 to 19 and y 6 to 34, so the row at y = 8
    // meets only feather and has no inner end at the left side.
    Rectangle(First(*m), 5.0, 10.0, 15.0, 30.0, 4.0);
    const i32 rect[4] = {0, 0, 40, 40};
    m->PrepareRaster(rect, false);
    CContour& c = First(*m);
    // Thirty samples from 10 to 40 keep the step at 1 while moving the start of the row past the
    // rectangle's left side.
    c.RasterizeRow(8.0, 10.0, 40.0, 30, 0, nullptr, true);  // in the upper feather
    for (u32 i = 0; i < c.m_nSpanCount; ++i) EXPECT_GE(c.m_pSpans[i].m_Right.m_fX, 10.0f) << i;
    MaskPtr full = NewMask();
    Rectangle(First(*full), 5.0, 10.0, 15.0, 30.0, 4.0);
    full->PrepareRaster(rect, false);
    First(*full).RasterizeRow(8.0, 0.0, 40.0, 40, 0, nullptr, true);
    EXPECT_GT(First(*full).m_nSpanCount, c.m_nSpanCount);  // the left ones went

    std::vector<f32> row(30, 7.0f);
    // At y = 20 the left band, x 1 to 5, lies wholly before the range. Its span is kept for the
    // inner end; without it the row would start as outside and pixels 0 to 4 would stay at 7.
    m->RasterizeCPU(20.0, 10.0, 40.0, 30, 0, row.data(), false);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(row[i], 1.0f) << i;  // x 10..14, inside
    // Pixel 7 is x = 17, in the right band from 15 to 19; pixel 29 is x = 39, beyond the mask.
    EXPECT_LT(row[7], 1.0f);
    EXPECT_EQ(row[29], 7.0f);
}

// ---- recording ----

TEST(MaskRasterRecording, RowTableCountsSpansAndNothingIsWritten) {
    MaskPtr m = NewMask();
    PositiveOverPositive(*m);
    const i32 rect[4] = {0, 0, i32(kW), i32(kH)};
    m->PrepareRaster(rect, true);
    EXPECT_EQ(m->m_nRecordedWidth, kW);
    EXPECT_EQ(m->m_nRecordedHeight, kH);
    std::vector<f32> rows(kW * kH, 7.0f);
    u32 total = 0;
    for (u32 r = 0; r < kH; ++r) {
        // Row 0 alone gets 1.5 and 60.5. The checks below then show that the recorded range is the
        // first row's and that later rows do not replace it.
        m->RasterizeCPU(r, r == 0 ? 1.5 : 3.0, r == 0 ? 60.5 : 50.0, kW, r, rows.data(), true);
        total += First(*m).m_nSpanCount + m->GetData()->GetAt(1)->m_nSpanCount;
        // Entry r + 1 is the running total over both contours, so row r owns the cache entries
        // from m_pRowSpanEnd[r] up to, but not including, m_pRowSpanEnd[r + 1].
        EXPECT_EQ(m->m_pRowSpanEnd[r + 1], total) << r;
    }
    EXPECT_EQ(m->m_pRowSpanEnd[0], 0u);
    EXPECT_EQ(m->m_nSpanCount, total);
    EXPECT_GT(total, 2 * kH);  // the cache grew past its first 2h spans
    EXPECT_EQ(m->m_dRecordedX0, 1.5);
    EXPECT_EQ(m->m_dRecordedX1, 60.5);
    for (f32 v : rows) ASSERT_EQ(v, 7.0f);
}

TEST(MaskRasterRecording, AppendSpansGrowsAndCopies) {
    MaskPtr m = NewMask();
    StarFixture(*m);
    const i32 rect[4] = {0, 0, i32(kW), i32(kH)};
    m->PrepareRaster(rect, false);
    CContour& c = First(*m);
    c.RasterizeRow(24.0, 0.0, kW, kW, 0, nullptr, true);
    ASSERT_GE(c.m_nSpanCount, 2u);
    SSpan* spans = nullptr;
    // A null array with zero count and capacity is a valid start; the first append allocates it.
    u32 count = 0, capacity = 0;
    EXPECT_EQ(c.AppendSpans(spans, count, capacity), c.m_nSpanCount);
    EXPECT_EQ(c.AppendSpans(spans, count, capacity), c.m_nSpanCount);
    EXPECT_EQ(count, 2 * c.m_nSpanCount);
    // Growth leaves room to spare, so not every append reallocates: a row of 10 spans ends with 20
    // entries used out of 1010.
    EXPECT_EQ(capacity, c.m_nSpanCount + 1000);
    // The second batch must land behind the first, not on top of it.
    EXPECT_EQ(std::memcmp(spans + c.m_nSpanCount, c.m_pSpans, sizeof(SSpan) * c.m_nSpanCount), 0);
    // The array belongs to the caller and comes from the C heap, so it is released with free, not
    // delete.
    std::free(spans);
}

// ---- the sample positions ----

TEST(MaskRasterPositions, TableIsTheSerialChainBitForBit) {
    MaskPtr m = NewMask();
    CContour& c = First(*m);
    // The table must repeat the rounding of adding the step again and again; x0 + i * step would
    // differ. In the last case the step is about 0.0017, while neighbouring f32 values near 1e6
    // are 0.0625 apart, so each sum rounds back and all 300 positions stay at 1e6.
    for (auto [x0, x1, width] : {std::tuple{0.1, 4096.7, 4096u}, std::tuple{-3.0, 5.0, 7u}, std::tuple{1e6, 1e6 + 0.5, 300u}}) {
        const f32* table = VxMaskSamplePositions(c, x0, x1, width, width);
        f32 x = f32(x0);
        const f32 step = f32((x1 - x0) / width);
        for (u32 i = 0; i < width; ++i, x = x + step) ASSERT_EQ(std::memcmp(&table[i], &x, 4), 0) << i;
    }
}

// ---- faults and hostile input ----

void ExpectFiniteUnit(const std::vector<f32>& rows, const char* what) {
    // Both comparisons are false for NaN, so this rejects NaN as well as values out of range.
    for (size_t i = 0; i < rows.size(); ++i) ASSERT_TRUE(rows[i] >= 0.0f && rows[i] <= 1.0f) << what << " at " << i << ": " << rows[i];
}

TEST(MaskRasterFaults, NonFiniteCrossingsMakeNoSpan) {
    // 1e300 is finite as f64 but lies beyond the range of f32, so it has to be caught after
    // narrowing too.
    for (f64 bad : {kNaN, kInf, -kInf, 1e300}) {
        MaskPtr m = NewMask();
        Ring(First(*m), {{50, 40}, {50, 5}, {bad, 20}, {5, 40}}, {{54, 44}, {54, 1}, {bad, bad}, {1, 44}});
        const std::vector<f32> rows = Raster(*m, kW, kH);
        ExpectFiniteUnit(rows, "non-finite point");
        CContour& c = First(*m);
        for (u32 r = 0; r < kH; ++r) {
            // Raster has prepared the mask already; the rows are run again one at a time to look
            // at the spans themselves.
            c.RasterizeRow(r, 0.0, kW, kW, 0, nullptr, true);
            for (u32 i = 0; i < c.m_nSpanCount; ++i)
                ASSERT_TRUE(std::isfinite(c.m_pSpans[i].m_Left.m_fX) && std::isfinite(c.m_pSpans[i].m_Right.m_fX)) << bad << " row " << r;
        }
    }
}

TEST(MaskRasterFaults, RectangleWithoutAreaPreparesNothing) {
    // The rectangles are left, top, right, bottom: empty, reversed across, reversed down, and two
    // whose extent from INT_MIN to INT_MAX does not fit in 32 bits.
    const i32 rects[][4] = {{0, 0, 0, 0}, {10, 10, 5, 20}, {0, 0, 30, -1}, {INT_MIN, 0, INT_MAX, 10}, {0, INT_MAX, 10, INT_MIN}};
    for (const auto& r : rects) {
        MaskPtr m = NewMask(2);
        const i32 good[4] = {0, 0, 40, 20};
        m->PrepareRaster(good, true);
        const u32* table = m->m_pRowSpanEnd;
        MaskPtr fresh = NewMask(2);
        // Two masks are needed: a new one shows that nothing gets set up, and one with a recording
        // shows that nothing already there is lost.
        fresh->PrepareRaster(r, true);
        EXPECT_EQ(fresh->m_dWidth, 0.0);
        EXPECT_EQ(fresh->m_nType, 2u);  // preset still pending
        EXPECT_EQ(fresh->m_pRowSpanEnd, nullptr);
        m->PrepareRaster(r, true);
        EXPECT_EQ(m->m_pRowSpanEnd, table);  // recording unchanged
        EXPECT_EQ(m->m_nRecordedHeight, 20u);
    }
}

TEST(MaskRasterFaults, RecordingWithoutTableOrBeyondItRecordsNothing) {
    MaskPtr m = NewMask();
    FeatheredRectangle(*m);
    const i32 rect[4] = {0, 0, i32(kW), i32(kH)};
    m->PrepareRaster(rect, false);
    std::vector<f32> rows(kW * kH, 7.0f);
    // The mask was prepared without recording, so there is no row table. The request is dropped
    // and does not fall back to writing pixels.
    m->RasterizeCPU(20.0, 0.0, kW, kW, 3, rows.data(), true);  // no table
    EXPECT_EQ(m->m_nSpanCount, 0u);
    const i32 small[4] = {0, 0, i32(kW), 4};
    m->PrepareRaster(small, true);
    // The table covers rows 0 to 3, so 4 is the first one outside. UINT_MAX matters because r + 1
    // wraps to 0 there and would pass a check made on the sum.
    for (u32 r : {4u, 5u, 1000000u, UINT_MAX}) m->RasterizeCPU(20.0, 0.0, kW, kW, r, rows.data(), true);
    EXPECT_EQ(m->m_nSpanCount, 0u);
    for (f32 v : rows) ASSERT_EQ(v, 7.0f);
}

// Rows into buffers that end at a guard page, with hostile ranges: nothing
// is written outside the row, nothing is NaN.
TEST(MaskRasterHostile, RangesStayInsideTheRow) {
    struct Range {
        f64 y, x0, x1;
        u32 width;
    };
    // Reversed and empty ranges, a width of 0, values near the top of f32, and NaN or infinity in
    // each of y, x0 and x1.
    const Range ranges[] = {{20, 0, 64, 64},    {20, 64, 0, 64},   {20, 0, 0, 64},       {20, -1e30, 1e30, 33}, {kNaN, 0, 64, 64},
                            {20, kNaN, 64, 64}, {20, 0, kNaN, 64}, {20, -kInf, 64, 64},  {20, 0, kInf, 64},     {kInf, 0, 64, 64},
                            {20, 0, 64, 0},     {20, 30, 31, 1},   {20, 1e38, 3e38, 17}, {20, -40, 500, 5},     {-kInf, 0, 64, 8}};
    for (const Fixture& f : kFixtures)
        for (const Range& r : ranges) {
            MaskPtr m = Build(f);
            const i32 rect[4] = {0, 0, i32(kW), i32(kH)};
            m->PrepareRaster(rect, false);
            // Each buffer has one f32 more than the row, so that a width of 0 still has storage.
            // The row is placed against the guard: at the end of the first buffer, at the start of
            // the second.
            vxtest::GuardedBuffer after(4 * size_t(r.width) + 4), before(4 * size_t(r.width) + 4, vxtest::GuardedBuffer::Guard::kBefore);
            for (vxtest::GuardedBuffer* b : {&after, &before}) {
                f32* row = reinterpret_cast<f32*>(b == &after ? b->data() + 4 : b->data());
                // Zero is within the allowed range, so pixels the mask does not touch pass the
                // check below.
                std::fill(row, row + r.width, 0.0f);
                m->RasterizeCPU(r.y, r.x0, r.x1, r.width, 0, row, false);
                for (u32 i = 0; i < r.width; ++i) ASSERT_TRUE(row[i] >= 0.0f && row[i] <= 1.0f) << f.name << " " << r.x0 << " " << r.x1;
            }
        }
}

TEST(MaskRasterHostile, ParametersThatAreNotNumbersGiveFiniteCoverage) {
    const f64 odd[] = {kNaN, kInf, -kInf, 1e308, -1e308};
    for (f64 v : odd)
        for (u32 which = 0; which < 3; ++which) {
            // Type 4 is the preset shaped by these parameters; one is spoiled at a time and the
            // other two keep their defaults.
            MaskPtr m = NewMask(4);
            (which == 0 ? m->m_dMidpoint : which == 1 ? m->m_dRoundness : m->m_dFeather) = v;
            ExpectFiniteUnit(Raster(*m, kW, kH), "parameter");
        }
    for (f64 v : odd) {
        MaskPtr m = NewMask(3);
        m->m_dWidth = v;
        // An ordinary height, so that the width is the only odd value.
        m->m_dHeight = 40;
        ExpectFiniteUnit(Raster(*m, kW, kH), "reference size");
    }
    for (f64 v : odd) {  // falloff values out of range
        MaskPtr m = NewMask();
        FeatheredRectangle(*m);
        // The exponent and weight get opposite signs, so each infinity and each huge value reaches
        // both fields, positive and negative, over the loop.
        Falloff(First(*m), v, -v);
        ExpectFiniteUnit(Raster(*m, kW, kH), "falloff");
    }
}

TEST(MaskRasterHostile, MillionPointContourAndLargeRasters) {
    MaskPtr m = NewMask();
    std::vector<CVx2Vector> in, out;
    const u32 n = 1000000;
    for (u32 i = 0; i < n; ++i) {
        // The negative angle runs from the right over the top to the left, the same direction as
        // the circle fixture.
        const f64 a = -2 * M_PI * i / n;
        in.push_back({8000 + 6000 * std::cos(a), 8000 + 6000 * std::sin(a)});
        out.push_back({8000 + 6100 * std::cos(a), 8000 + 6100 * std::sin(a)});
    }
    Ring(First(*m), in, out);
    const u32 w = 16384;
    const i32 rect[4] = {0, 0, i32(w), i32(w)};
    m->PrepareRaster(rect, true);
    EXPECT_EQ(m->m_nRecordedHeight, w);
    // Sixteen rows out of 16384 keep the run short. They also leave gaps between recorded rows,
    // which must not upset the recording.
    for (u32 r = 0; r < w; r += 1024) m->RasterizeCPU(r, 0.0, w, w, r, nullptr, true);
    std::vector<f32> row(w, 0.0f);
    // The row through the centre goes into a one-row buffer, hence row index 0. The inner edge
    // crosses it at x = 2000 and the outer at 1900, so 1950 is the middle of the band.
    m->RasterizeCPU(8000.0, 0.0, w, w, 0, row.data(), false);
    EXPECT_EQ(row[8000], 1.0f);
    EXPECT_EQ(row[100], 0.0f);
    EXPECT_GT(row[1950], 0.0f);
    EXPECT_LT(row[1950], 1.0f);
}

// Eight masks rasterised at once, one per thread, give one mask's bytes.
TEST(MaskRasterThreaded, EightThreadsEachWithItsMask) {
    MaskPtr ref = NewMask();
    FeatheredCircle(*ref);
    const std::vector<f32> want = Raster(*ref, kW, kH);
    std::vector<std::vector<f32>> got(8);
    std::vector<std::thread> threads;
    for (u32 t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (u32 k = 0; k < 4; ++k) {
                // The first round takes the parametric preset, so contours are also being built on
                // several threads; its rows are only computed, and the three circle rounds are the
                // ones kept.
                MaskPtr m = NewMask(k == 0 ? 4 : 0);
                if (k != 0) FeatheredCircle(*m);
                std::vector<f32> rows = Raster(*m, kW, kH);
                // Each thread writes its own slot of a vector sized beforehand, so no lock is
                // needed; the slots are read only after every join.
                if (k != 0) got[t] = rows;
            }
        });
    for (std::thread& th : threads) th.join();
    for (u32 t = 0; t < 8; ++t) EXPECT_EQ(got[t], want) << t;
}

}  // namespace
}  // namespace Tintora

// Every build of the span coverage against the scalar twin, on position
// tables and coverage rows that end at guard pages (widths 1 to 67 and
// 4096, off alignment), with degenerate spans and odd values; the edge
// values of the falloff; what each processor gets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/MaskCoverage.h"
#include "support/FeatureSets.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::KernelBuild;

const KernelBuild<VxMaskCoverageFn> kBuilds[] = {
    {"SSE2", VxMaskCoverage_SSE2, {eVxSSE2}},
    {"AVX2", VxMaskCoverage_AVX2, {eVxAVX2, eVxFMA}},
};

constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
constexpr f32 kInf = std::numeric_limits<f32>::infinity();
constexpr f64 kBound = 1.0 / (1 << 20);

// Spans as (x, ramp, exponent, weight) pairs: ordinary bands both ways,
// equal ends, ends closer than 0.001, flat ramps and odd values.
struct Span {
    f32 left[4], right[4];
};
const Span kSpans[] = {
    {{10.0f, 0.0f, 1.0f, 0.5f}, {40.0f, 1.0f, 1.0f, 0.5f}},   {{3.0f, 1.0f, 0.0f, 0.5f}, {60.5f, 0.0f, 0.0f, 0.5f}},
    {{-5.0f, 0.0f, 0.25f, 0.0f}, {30.0f, 1.0f, 0.75f, 1.0f}}, {{0.0f, 0.2f, 0.5f, 0.9f}, {2000.0f, 0.8f, 0.1f, 0.1f}},
    {{20.0f, 0.0f, 1.0f, 0.5f}, {20.0f, 1.0f, 1.0f, 0.5f}},   {{20.0f, 0.0f, 1.0f, 0.5f}, {20.0004f, 1.0f, 1.0f, 0.5f}},
    {{7.0f, 1.0f, 1.0f, 0.5f}, {9.0f, 1.0f, 1.0f, 0.5f}},     {{1.0f, -0.5f, 2.0f, -1.0f}, {50.0f, 1.5f, -3.0f, 7.0f}},
    {{1.0f, kNaN, kNaN, kNaN}, {50.0f, kInf, -kInf, kNaN}},   {{-kInf, 0.0f, 1.0f, 0.5f}, {kInf, 1.0f, 1.0f, 0.5f}},
    {{kNaN, 0.0f, 1.0f, 0.5f}, {40.0f, 1.0f, 1.0f, 0.5f}},
};

// Positions mostly rising by 0.75 from -8, with odd values every so often.
std::vector<f32> Positions(u32 n, u32 seed) {
    std::vector<f32> v(n);
    const std::vector<f32> edge = vxtest::EdgeFloats();
    u32 x = seed * 2654435761u + 1u;
    for (u32 i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        v[i] = (x >> 28) == 0 ? edge[(x >> 8) % edge.size()] : -8.0f + 0.75f * f32(i);
    }
    return v;
}

std::vector<f32> Coverage(u32 n, u32 seed) {
    std::vector<f32> v(n);
    u32 x = seed * 40503u + 7u;
    for (u32 i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        v[i] = (x >> 29) == 0 ? kNaN : f32((x >> 8) % 1001) / 1000.0f * ((x >> 28) == 1 ? 0.0f : 1.0f);
    }
    return v;
}

bool Near(f32 got, f32 want) {
    if (std::isnan(got) || std::isnan(want)) return std::isnan(got) && std::isnan(want);
    return std::fabs(f64(got) - f64(want)) <= kBound;
}

class MaskCoverageBuilds : public testing::TestWithParam<KernelBuild<VxMaskCoverageFn>> {};

TEST_P(MaskCoverageBuilds, WithinBoundOfTwinOnGuardPages) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const VxMaskCoverageFn fn = GetParam().fn;
    std::vector<u32> widths;
    for (u32 w = 1; w <= 67; ++w) widths.push_back(w);
    widths.push_back(4096);
    for (u32 width : widths)
        for (u32 offset : {0u, 4u, 12u})
            for (const Span& s : kSpans) {
                GuardedBuffer posMem(4 * width + offset), covMem(4 * width + offset);
                auto* pos = reinterpret_cast<f32*>(posMem.data() + offset);
                auto* cov = reinterpret_cast<f32*>(covMem.data() + offset);
                const std::vector<f32> p = Positions(width, width + offset), c = Coverage(width, width * 3 + offset);
                std::memcpy(pos, p.data(), 4 * width);
                std::memcpy(cov, c.data(), 4 * width);
                std::vector<f32> want = c;
                VxMaskCoverage_Ref(want.data(), p.data(), width, s.left, s.right);
                fn(cov, pos, width, s.left, s.right);
                for (u32 i = 0; i < width; ++i)
                    ASSERT_TRUE(Near(cov[i], want[i])) << "width " << width << " offset " << offset << " span " << (&s - kSpans) << " at "
                                                       << i << ": x " << p[i] << " got " << cov[i] << " twin " << want[i];
                ASSERT_EQ(std::memcmp(pos, p.data(), 4 * width), 0);  // positions only read
            }
}

// Ends within 0.001 of each other take the mean, so a span with both ends
// at one point and one set of values gives the falloff of those values.
TEST_P(MaskCoverageBuilds, FalloffEdgeValuesWithinBound) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const f32 edges[] = {0.0f, 1.0f, 1e-7f, 0.5f, 1.0f - 1e-7f};
    for (f32 t : edges)
        for (f32 e : edges)
            for (f32 w : edges) {
                const f32 end[4] = {5.0f, t, e, w};
                const f32 x[3] = {5.0f, 5.0f, 5.0f};
                f32 cov[3] = {0.0f, 0.0f, 0.0f};
                GetParam().fn(cov, x, 3, end, end);
                const f32 want = VxMaskFalloff_Ref(t, e, w);
                for (f32 v : cov) EXPECT_NEAR(f64(v) > 0.0 ? v : 0.0, want > 0.0f ? want : 0.0f, kBound) << t << " " << e << " " << w;
                // Exact at the ends of the ramp.
                if (t == 0.0f) EXPECT_EQ(cov[0], 0.0f);
                if (t == 1.0f) EXPECT_EQ(cov[0], 1.0f);
            }
}

// Each position computes alike wherever it lies in a run (the rasteriser's
// row writer relies on it: one position at a time gives the run's bits).
TEST_P(MaskCoverageBuilds, PositionResultDoesNotDependOnItsLane) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const u32 n = 29;
    const std::vector<f32> p = Positions(n, 5);
    for (const Span& s : kSpans) {
        std::vector<f32> run(n, 0.0f);
        GetParam().fn(run.data(), p.data(), n, s.left, s.right);
        for (u32 i = 0; i < n; ++i) {
            f32 one = 0.0f;
            GetParam().fn(&one, &p[i], 1, s.left, s.right);
            EXPECT_TRUE(vxtest::SameFloat(one, run[i])) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, MaskCoverageBuilds, testing::ValuesIn(kBuilds), vxtest::KernelBuildName<VxMaskCoverageFn>);

// The twin's closed forms: weight 0.5, exponent 1 is 3t^2 - 2t^3; exponent
// 0 is linear; weight 0 is t^p, weight 1 is 1 - (1 - t)^p.
TEST(MaskCoverageTwin, ClosedForms) {
    for (f32 t = 0.0f; t <= 1.0f; t += 0.0625f) {
        EXPECT_NEAR(VxMaskFalloff_Ref(t, 1.0f, 0.5f), 3 * t * t - 2 * t * t * t, 1e-6);
        EXPECT_NEAR(VxMaskFalloff_Ref(t, 0.0f, 0.5f), t, 1e-6);
        EXPECT_NEAR(VxMaskFalloff_Ref(t, 0.5f, 0.0f), std::pow(t, 2.0f), 1e-6);
        EXPECT_NEAR(VxMaskFalloff_Ref(t, 0.5f, 1.0f), 1.0f - std::pow(1.0f - t, 2.0f), 1e-6);
    }
    // Out of range and NaN values are clamped, never NaN.
    EXPECT_EQ(VxMaskFalloff_Ref(kNaN, kNaN, kNaN), VxMaskFalloff_Ref(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(VxMaskFalloff_Ref(-3.0f, 9.0f, -1.0f), 0.0f);
}

TEST(MaskCoverageSelection, ChoosesByFeatures) {
    using vxtest::MakeSet;
    EXPECT_EQ(SelectMaskCoverage(MakeSet(vxtest::kSSE2)), VxMaskCoverage_SSE2);
    EXPECT_EQ(SelectMaskCoverage(MakeSet(vxtest::kAVX)), VxMaskCoverage_SSE2);
    EXPECT_EQ(SelectMaskCoverage(MakeSet(vxtest::kAVX2)), VxMaskCoverage_AVX2);
    EXPECT_EQ(SelectMaskCoverage(MakeSet(vxtest::kAVX512)), VxMaskCoverage_AVX2);  // no AVX-512 build
    EXPECT_EQ(SelectMaskCoverage(CVxCPUInfo::FromFeatures({})), VxMaskCoverage_Ref);
    // AVX2 without FMA stays with SSE2.
    EXPECT_EQ(
        SelectMaskCoverage(CVxCPUInfo::FromFeatures({eVxMMX, eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxAVX2})),
        VxMaskCoverage_SSE2);
}

}  // namespace

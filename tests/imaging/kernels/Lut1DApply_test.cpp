// Every build of the 1D and shaper kernels against their scalar twins, bit
// for bit: odd inputs (NaN, infinities, signed zeros, denormals), the exact
// lattice points and their neighbours, the domain's ends, per-channel
// domains (one reversed), every count up to a few steps, pixels and tables
// against guard pages; then the twin's own clamping and the selection order.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LutTestTables.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/Lut1DApply.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::SCubeTable;

using vxtest::GuardedBuffer;
using Build1D = vxtest::KernelBuild<PFVxLut1DKernel>;
using BuildShaper = vxtest::KernelBuild<PFVxLutShaperKernel>;

const Build1D k1DBuilds[] = {
    {"VxLut1DLinear_SSE2", VxLut1DLinear_SSE2, {eVxSSE2}},
    {"VxLut1DLinear_AVX2", VxLut1DLinear_AVX2, {eVxAVX2}},
};
const BuildShaper kShaperBuilds[] = {
    {"VxLutShaperTrilinear_SSE2", VxLutShaperTrilinear_SSE2, {eVxSSE2}},
    {"VxLutShaperTrilinear_AVX2", VxLutShaperTrilinear_AVX2, {eVxAVX2}},
};

// Domain [lo, hi] on red and blue, reversed on green.
void SetDomain(f32 (&min)[3], f32 (&scale)[3], u32 n, f32 lo, f32 hi) {
    const f32 s = f32(n - 1) / (hi - lo);
    min[0] = min[2] = lo;
    min[1] = hi;
    scale[0] = scale[2] = s;
    scale[1] = -s;
}

// Odd floats spread over a table's entries, every seventh value.
void Spoil(f32* e, size_t floats) {
    const std::vector<f32> odd = vxtest::EdgeFloats();
    for (size_t k = 0; k < floats; k += 7) e[k] = odd[k % odd.size()];
}

// A 1D table of n curved entries giving outLo..outHi, exactly sized, ending
// at a guard page.
struct SCurveTable {
    GuardedBuffer entries;
    SVxLut1DParams params{};
    SCurveTable(u32 n, f32 lo, f32 hi, f32 outLo = 0.0f, f32 outHi = 1.0f) : entries(size_t(n) * 16) {
        f32* e = entries.as<f32>();
        for (u32 i = 0; i < n; ++i) {
            const f32 x = f32(i) / f32(n - 1);
            e[4 * i] = outLo + (outHi - outLo) * std::sqrt(x);
            e[4 * i + 1] = outLo + (outHi - outLo) * x * x;
            e[4 * i + 2] = outLo + (outHi - outLo) * (0.5f - 0.5f * std::cos(3.14159265f * x));
            e[4 * i + 3] = -x;
        }
        params.data = e;
        params.size = n;
        SetDomain(params.min, params.scale, n, lo, hi);
    }
};

// Pixels mixing odd floats, the lattice points of n entries over [lo, hi]
// (at most 600 of them) and their neighbours, the domain's ends and random
// values.
std::vector<f32> Pixels(u32 n, f32 lo, f32 hi) {
    std::vector<f32> v = vxtest::EdgeFloats();
    const u32 step = n > 600 ? n / 600 : 1;
    for (u32 i = 0; i < n; i += step) {
        const f32 x = lo + (hi - lo) * f32(i) / f32(n - 1);
        v.insert(v.end(), {x, std::nextafter(x, -INFINITY), std::nextafter(x, INFINITY)});
    }
    v.insert(v.end(), {lo, hi, std::nextafter(lo, -INFINITY), std::nextafter(hi, INFINITY), 2 * hi, lo - 1});
    std::vector<f32> px;
    std::mt19937 rng(5);
    std::uniform_int_distribution<size_t> pick(0, v.size() - 1);
    std::uniform_real_distribution<f32> u(lo - 0.1f * (hi - lo), hi + 0.1f * (hi - lo));
    for (size_t k = 0; k < 3 * v.size(); ++k) px.insert(px.end(), {v[k % v.size()], v[pick(rng)], v[pick(rng)], v[pick(rng)]});
    for (int i = 0; i < 3001; ++i) px.insert(px.end(), {u(rng), u(rng), u(rng), v[pick(rng)]});
    return px;
}

// Bit equality; with odd entries any two NaNs match, as two NaN entries
// meeting may give either one's payload.
::testing::AssertionResult SameBits(const f32* got, const f32* want, const std::vector<f32>& src, bool anyNaN) {
    for (size_t at = 0; at < src.size(); ++at) {
        if (anyNaN && vxtest::SameFloat(got[at], want[at])) continue;
        if (std::bit_cast<u32>(got[at]) != std::bit_cast<u32>(want[at])) {
            const size_t p = at & ~size_t(3);
            return ::testing::AssertionFailure() << "pixel " << at / 4 << " (" << src[p] << ", " << src[p + 1] << ", " << src[p + 2]
                                                 << ") channel " << at % 4 << ": " << got[at] << " vs " << want[at];
        }
    }
    return ::testing::AssertionSuccess();
}

// Runs fn over src against both guard pages and compares with want.
template <class Fn>
::testing::AssertionResult RunGuarded(Fn&& fn, const std::vector<f32>& src, const std::vector<f32>& want, bool anyNaN) {
    for (auto guard : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
        GuardedBuffer px(4 * src.size(), guard);
        std::memcpy(px.data(), src.data(), 4 * src.size());
        fn(px.as<f32>(), u64(src.size() / 4));
        const ::testing::AssertionResult r = SameBits(px.as<f32>(), want.data(), src, anyNaN);
        if (!r) return r;
    }
    return ::testing::AssertionSuccess();
}

class Lut1DBuilds : public testing::TestWithParam<Build1D> {};

TEST_P(Lut1DBuilds, MatchesScalarTwinToTheBit) {
    const Build1D& build = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(build);
    struct {
        u32 n;
        f32 lo, hi;
        bool oddEntries;  // NaN, infinities and huge values in the table
    } shapes[] = {{2, 0.0f, 1.0f, false},     {3, 0.0f, 1.0f, false},    {17, -0.5f, 2.0f, false}, {4096, 0.0f, 1.0f, false},
                  {65536, 0.0f, 1.0f, false}, {1000, 0.1f, 0.9f, false}, {5, 0.0f, 1.0f, true}};
    for (const auto& s : shapes) {
        SCurveTable table(s.n, s.lo, s.hi);
        if (s.oddEntries) Spoil(table.entries.as<f32>(), size_t(s.n) * 4);
        const std::vector<f32> src = Pixels(s.n, s.lo, s.hi);
        std::vector<f32> want = src;
        VxLut1DLinear_Ref(want.data(), want.size() / 4, table.params);
        EXPECT_TRUE(RunGuarded([&](f32* px, u64 count) { build.fn(px, count, table.params); }, src, want, s.oddEntries)) << "N " << s.n;
    }
}

// Tails: every count up to a few steps, the pixels 4 bytes off 16-byte
// alignment and ending at the guard page; no pixels touch nothing.
TEST_P(Lut1DBuilds, EveryCountStaysInItsPixels) {
    const Build1D& build = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(build);
    const SCurveTable table(5, 0.0f, 1.0f);
    const std::vector<f32> src = Pixels(5, 0.0f, 1.0f);
    vxtest::ExpectEveryPixelCountMatchesTwin([&](f32* px, u64 count) { build.fn(px, count, table.params); },
                                             [&](f32* px, u64 count) { VxLut1DLinear_Ref(px, count, table.params); }, src, 12);
}

INSTANTIATE_TEST_SUITE_P(All, Lut1DBuilds, testing::ValuesIn(k1DBuilds), vxtest::KernelBuildName<PFVxLut1DKernel>);

class LutShaperBuilds : public testing::TestWithParam<BuildShaper> {};

// The shaper maps [-0.25, 4] onto a little more than the cube's [0, 1], so
// the cube's clamping is reached from both sides.
TEST_P(LutShaperBuilds, MatchesScalarTwinToTheBit) {
    const BuildShaper& build = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(build);
    struct {
        u32 shaperSize, cubeSize;
        bool oddShaper, oddCube;
    } shapes[] = {{2, 2, false, false},     {4096, 33, false, false}, {1024, 17, false, false}, {3, 65, false, false},
                  {65536, 5, false, false}, {7, 5, true, false},      {7, 5, false, true}};
    for (const auto& s : shapes) {
        SCurveTable shaper(s.shaperSize, -0.25f, 4.0f, -0.05f, 1.05f);
        SCubeTable cube(s.cubeSize);
        if (s.oddShaper) Spoil(shaper.entries.as<f32>(), size_t(s.shaperSize) * 4);
        if (s.oddCube) Spoil(cube.entries.as<f32>(), size_t(s.cubeSize) * s.cubeSize * s.cubeSize * 4);
        const SVxLutShaperParams params{shaper.params, cube.params};
        const std::vector<f32> src = Pixels(s.shaperSize, -0.25f, 4.0f);
        std::vector<f32> want = src;
        VxLutShaperTrilinear_Ref(want.data(), want.size() / 4, params);
        EXPECT_TRUE(RunGuarded([&](f32* px, u64 count) { build.fn(px, count, params); }, src, want, s.oddShaper || s.oddCube))
            << "shaper " << s.shaperSize << ", cube " << s.cubeSize;
    }
}

TEST_P(LutShaperBuilds, EveryCountStaysInItsPixels) {
    const BuildShaper& build = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(build);
    const SCurveTable shaper(9, -0.25f, 4.0f);
    const SCubeTable cube(5);
    const SVxLutShaperParams params{shaper.params, cube.params};
    const std::vector<f32> src = Pixels(9, -0.25f, 4.0f);
    vxtest::ExpectEveryPixelCountMatchesTwin([&](f32* px, u64 count) { build.fn(px, count, params); },
                                             [&](f32* px, u64 count) { VxLutShaperTrilinear_Ref(px, count, params); }, src, 12);
}

INSTANTIATE_TEST_SUITE_P(All, LutShaperBuilds, testing::ValuesIn(kShaperBuilds), vxtest::KernelBuildName<PFVxLutShaperKernel>);

// The twin's own results on three entries over [0, 1] (green reversed):
// lattice points give their entry, midpoints the mean, values below the
// domain the first entry, values above it the last, NaN the first entry
// even where the domain is reversed; alpha stays.
TEST(Lut1DTwin, ClampsInterpolatesAndKeepsAlpha) {
    const SCurveTable table(3, 0.0f, 1.0f);
    const f32* e = table.params.data;
    auto at = [&](int c, f32 i) {  // entry i (or between) of channel c
        const int k = int(i);
        return i == f32(k) ? e[4 * k + c] : 0.5f * (e[4 * k + c] + e[4 * k + 4 + c]);
    };
    struct {
        f32 in[4];
        f32 index[3];  // expected entry per channel
    } cases[] = {
        {{0.5f, 0.5f, 1.0f, 7.0f}, {1, 1, 2}},
        {{NAN, NAN, -INFINITY, -0.0f}, {0, 0, 0}},
        {{INFINITY, -1.0f, 2.0f, NAN}, {2, 2, 2}},
        {{-0.0f, 1e-45f, 0.25f, 1.0f}, {0, 2, 0.5f}},
        {{0.75f, 0.75f, 3e38f, -INFINITY}, {1.5f, 0.5f, 2}},
    };
    for (const auto& c : cases) {
        f32 px[4];
        std::memcpy(px, c.in, 16);
        VxLut1DLinear_Ref(px, 1, table.params);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(px[k], at(k, c.index[k]), 1e-6f) << c.in[0] << " " << c.in[1] << " " << c.in[2] << " channel " << k;
        EXPECT_EQ(std::memcmp(px + 3, c.in + 3, 4), 0);
    }
}

TEST(Lut1DSelection, FollowsTheOrder) {
    const CVxCPUInfo sse2 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2});
    const CVxCPUInfo avx = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX});
    const CVxCPUInfo avx2 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxAVX2});
    EXPECT_EQ(SelectLut1DLinear(sse2), VxLut1DLinear_SSE2);
    EXPECT_EQ(SelectLut1DLinear(avx), VxLut1DLinear_SSE2);
    EXPECT_EQ(SelectLut1DLinear(avx2), VxLut1DLinear_AVX2);
    EXPECT_EQ(SelectLutShaperTrilinear(sse2), VxLutShaperTrilinear_SSE2);
    EXPECT_EQ(SelectLutShaperTrilinear(avx), VxLutShaperTrilinear_SSE2);
    EXPECT_EQ(SelectLutShaperTrilinear(avx2), VxLutShaperTrilinear_AVX2);
}

}  // namespace

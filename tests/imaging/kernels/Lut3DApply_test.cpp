// Every build of the trilinear cube kernel against its scalar twin, bit for
// bit: odd inputs (NaN, infinities, signed zeros, denormals), the exact
// lattice points and the domain's ends, every count up to a few steps, the
// pixels and the table against guard pages; then the selection order.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "LutTestTables.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/Lut3DApply.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::SCubeTable;

using vxtest::GuardedBuffer;
using Build = vxtest::KernelBuild<PFVxLut3DKernel>;

const Build kBuilds[] = {
    {"VxLut3DTrilinear_SSE2", VxLut3DTrilinear_SSE2, {eVxSSE2}},
    {"VxLut3DTrilinear_AVX2", VxLut3DTrilinear_AVX2, {eVxAVX2}},
};

// Pixels whose channels mix odd floats, lattice points and their
// neighbours, the domain's ends and random values, for a domain [lo, hi].
std::vector<f32> Pixels(u32 n, f32 lo, f32 hi) {
    std::vector<f32> v = vxtest::EdgeFloats();
    for (u32 i = 0; i < n; ++i) {
        const f32 x = lo + (hi - lo) * f32(i) / f32(n - 1);
        v.insert(v.end(), {x, std::nextafter(x, -INFINITY), std::nextafter(x, INFINITY)});
    }
    v.insert(v.end(), {lo, hi, std::nextafter(lo, -INFINITY), std::nextafter(hi, INFINITY), 2 * hi, lo - 1});
    std::vector<f32> px;
    std::mt19937 rng(11);
    std::uniform_int_distribution<size_t> pick(0, v.size() - 1);
    std::uniform_real_distribution<f32> u(lo - 0.1f * (hi - lo), hi + 0.1f * (hi - lo));
    for (f32 a : v)
        for (f32 b : v) px.insert(px.end(), {a, b, v[pick(rng)], v[pick(rng)]});
    for (int i = 0; i < 3000; ++i) px.insert(px.end(), {u(rng), u(rng), u(rng), v[pick(rng)]});
    return px;
}

// Bit equality; with odd entries in the table any two NaNs match, as two
// NaN entries meeting may give either one's payload.
bool SameBits(const f32* a, const f32* b, size_t n, size_t& at, bool anyNaN = false) {
    for (at = 0; at < n; ++at) {
        if (anyNaN && vxtest::SameFloat(a[at], b[at])) continue;
        if (std::bit_cast<u32>(a[at]) != std::bit_cast<u32>(b[at])) return false;
    }
    return true;
}

class Lut3DBuilds : public testing::TestWithParam<Build> {};

TEST_P(Lut3DBuilds, MatchesScalarTwinToTheBit) {
    const Build& build = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(build);
    struct {
        u32 n;
        f32 lo, hi;
        bool oddEntries;  // NaN, infinities and huge values in the table
    } shapes[] = {{2, 0.0f, 1.0f, false},  {3, 0.0f, 1.0f, false},  {17, -0.5f, 2.0f, false},
                  {33, 0.0f, 1.0f, false}, {65, 0.1f, 0.9f, false}, {5, 0.0f, 1.0f, true}};
    for (const auto& s : shapes) {
        SCubeTable table(s.n, s.lo, s.hi);
        if (s.oddEntries) {
            const std::vector<f32> odd = vxtest::EdgeFloats();
            f32* e = table.entries.as<f32>();
            for (size_t k = 0; k < size_t(s.n) * s.n * s.n * 4; k += 7) e[k] = odd[k % odd.size()];
        }
        const std::vector<f32> src = Pixels(s.n, s.lo, s.hi);
        const u64 count = src.size() / 4;
        std::vector<f32> want = src;
        VxLut3DTrilinear_Ref(want.data(), count, table.params);
        for (auto guard : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
            GuardedBuffer px(4 * src.size(), guard);
            std::memcpy(px.data(), src.data(), 4 * src.size());
            build.fn(px.as<f32>(), count, table.params);
            size_t at;
            ASSERT_TRUE(SameBits(px.as<f32>(), want.data(), src.size(), at, s.oddEntries))
                << "N " << s.n << ", pixel " << at / 4 << " (" << src[at & ~size_t(3)] << ", " << src[(at & ~size_t(3)) + 1] << ", "
                << src[(at & ~size_t(3)) + 2] << ") channel " << at % 4 << ": " << px.as<f32>()[at] << " vs " << want[at];
        }
    }
}

// Tails: every count up to three steps, the pixels 4 bytes off 16-byte
// alignment and ending at the guard page; no pixels touch nothing.
TEST_P(Lut3DBuilds, EveryCountStaysInItsPixels) {
    const Build& build = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(build);
    const SCubeTable table(5, 0.0f, 1.0f);
    const std::vector<f32> src = Pixels(5, 0.0f, 1.0f);
    vxtest::ExpectEveryPixelCountMatchesTwin([&](f32* px, u64 count) { build.fn(px, count, table.params); },
                                             [&](f32* px, u64 count) { VxLut3DTrilinear_Ref(px, count, table.params); }, src, 12);
}

INSTANTIATE_TEST_SUITE_P(All, Lut3DBuilds, testing::ValuesIn(kBuilds), vxtest::KernelBuildName<PFVxLut3DKernel>);

// The twin's own results: lattice points give their entry, NaN and values
// below the domain the first entry, values above it the last; alpha stays.
TEST(Lut3DTwin, ClampsAndKeepsAlpha) {
    const SCubeTable table(3, 0.0f, 1.0f);
    const f32* e = table.params.data;
    auto entry = [&](u32 r, u32 g, u32 b) { return e + 4 * ((b * 3 + g) * 3 + r); };
    struct {
        f32 in[4];
        const f32* out;
    } cases[] = {
        {{0.5f, 1.0f, 0.0f, 7.0f}, entry(1, 2, 0)},       {{NAN, -1.0f, -INFINITY, -0.0f}, entry(0, 0, 0)},
        {{INFINITY, 2.0f, 1.0f, NAN}, entry(2, 2, 2)},    {{-0.0f, 1e-45f, 0.5f, 1.0f}, entry(0, 0, 1)},
        {{1.0f, 0.5f, 3e38f, -INFINITY}, entry(2, 1, 2)},
    };
    for (const auto& c : cases) {
        f32 px[4];
        std::memcpy(px, c.in, 16);
        VxLut3DTrilinear_Ref(px, 1, table.params);
        // A fraction of 1 gives (b - a) + a, within a rounding of b.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[k], c.out[k], 1e-6f) << c.in[0] << " " << c.in[1] << " " << c.in[2];
        EXPECT_EQ(std::memcmp(px + 3, c.in + 3, 4), 0);
    }
}

TEST(Lut3DSelection, FollowsTheOrder) {
    const CVxCPUInfo sse2 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2});
    const CVxCPUInfo avx = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX});
    const CVxCPUInfo avx2 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxAVX2});
    EXPECT_EQ(SelectLut3DTrilinear(sse2), VxLut3DTrilinear_SSE2);
    EXPECT_EQ(SelectLut3DTrilinear(avx), VxLut3DTrilinear_SSE2);
    EXPECT_EQ(SelectLut3DTrilinear(avx2), VxLut3DTrilinear_AVX2);
}

}  // namespace

// Every build of the float row mixes against the scalar twin on rows that
// end at guard pages (every count 1 to 40, aligned and not, in place),
// with NaN, infinities, -0 and denormals among colours, alphas, mask values
// and amounts; the worked cases of the mix; what each processor gets; the
// alpha fill.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/MixRowsFloat.h"
#include "support/FeatureSets.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::KernelBuild;

// One scalar twin serves all the builds: the modes and the rounding stored here are handed to it,
// so they must describe what the build really computes.
struct MixBuild {
    KernelBuild<VxMixRowsFloatFn> build;
    // Mode 0 leaves the factor out, 1 multiplies by it and 2 multiplies by one minus it. The alpha
    // is that of the source pixel.
    u32 alphaMode, maskMode;
    // True for builds that multiply and add with a single rounding. The twin has to round the same
    // way for the results to agree.
    bool fused;
};
void PrintTo(const MixBuild& b, std::ostream* os) { *os << b.build.name; }
std::string Name(const testing::TestParamInfo<MixBuild>& i) { return i.param.build.name; }

// Makes the test name and the function name from the same two tokens: A0M1 and SSE2 give
// "A0M1_SSE2" and VxMixRowsFloatA0M1_SSE2. The numbers a and m are passed separately and must
// agree with the digits in am. The trailing arguments are the processor features the build needs.
#define VX_MIX_BUILD(am, a, m, isa, fused, ...) \
    MixBuild { {#am "_" #isa, VxMixRowsFloat##am##_##isa, {__VA_ARGS__}}, a, m, fused }
// The five mode pairs that use at most one of alpha and mask. They are kept apart from the pairs
// using both because the AVX set exists only for these.
#define VX_MIX_BUILDS_OF(isa, fused, ...)                                                                     \
    VX_MIX_BUILD(A0M0, 0, 0, isa, fused, __VA_ARGS__), VX_MIX_BUILD(A0M1, 0, 1, isa, fused, __VA_ARGS__),     \
        VX_MIX_BUILD(A0M2, 0, 2, isa, fused, __VA_ARGS__), VX_MIX_BUILD(A1M0, 1, 0, isa, fused, __VA_ARGS__), \
        VX_MIX_BUILD(A2M0, 2, 0, isa, fused, __VA_ARGS__)
// The four mode pairs in which alpha and mask both scale the amount.
#define VX_MIX_BUILDS_BOTH(isa, fused, ...)                                                               \
    VX_MIX_BUILD(A1M1, 1, 1, isa, fused, __VA_ARGS__), VX_MIX_BUILD(A1M2, 1, 2, isa, fused, __VA_ARGS__), \
        VX_MIX_BUILD(A2M1, 2, 1, isa, fused, __VA_ARGS__), VX_MIX_BUILD(A2M2, 2, 2, isa, fused, __VA_ARGS__)

// The FMA builds ask for AVX and FMA but not for AVX2, so they also run here on a processor that
// has FMA alone.
const MixBuild kBuilds[] = {
    VX_MIX_BUILDS_OF(SSE2, false, eVxSSE2),        VX_MIX_BUILDS_BOTH(SSE2, false, eVxSSE2), VX_MIX_BUILDS_OF(SSE41, false, eVxSSE41),
    VX_MIX_BUILDS_BOTH(SSE41, false, eVxSSE41),    VX_MIX_BUILDS_OF(AVX, false, eVxAVX),     VX_MIX_BUILDS_OF(FMA, true, eVxAVX, eVxFMA),
    VX_MIX_BUILDS_BOTH(FMA, true, eVxAVX, eVxFMA),
};

constexpr f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
constexpr f32 kInf = std::numeric_limits<f32>::infinity();

// Deterministic values in [-2, 2], about one in six replaced by an edge
// value (NaN, infinities, signed zeros, denormals, range ends).
std::vector<f32> Values(size_t n, u32 seed) {
    const std::vector<f32> edge = vxtest::EdgeFloats();
    std::vector<f32> v(n);
    // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same row on every run and a
    // failure can be repeated.
    u32 x = seed * 2654435761u + 12345u;
    for (f32& f : v) {
        x = x * 1664525u + 1013904223u;
        // The top three bits decide: when all are zero, one state in eight, the value comes from
        // the edge list. Otherwise bits 8 and up give 0 to 40000, scaled to the range: 0 becomes
        // -2, 20000 becomes 0 and 40000 becomes 2.
        f = (x >> 29) == 0 ? edge[(x >> 8) % edge.size()] : f32((x >> 8) % 40001) / 10000.0f - 2.0f;
    }
    return v;
}

// Three rows of count pixels, each ending at a guard page, offset bytes off
// 16-byte alignment (the mask's end at its own page).
struct Rows {
    // The colour buffers are offset bytes longer than the row and the row starts offset bytes in,
    // so its last pixel still ends with the buffer. With count 3 and offset 4 that is 52 bytes, of
    // which the last 48 are pixels. Offsets must be multiples of 4 to keep whole floats.
    Rows(u32 count, u32 offset)
        : outMem(16 * count + offset),
          srcMem(16 * count + offset),
          maskMem(4 * count),
          n(count),
          out(reinterpret_cast<f32*>(outMem.data() + offset)),
          src(reinterpret_cast<f32*>(srcMem.data() + offset)),
          mask(maskMem.as<f32>()) {}
    // Consecutive seeds give the three rows different contents. A pixel is four floats (16 bytes)
    // in the colour rows and one float in the mask.
    void Fill(u32 seed) {
        const std::vector<f32> o = Values(4 * n, seed), s = Values(4 * n, seed + 1), m = Values(n, seed + 2);
        std::memcpy(out, o.data(), 16 * n);
        std::memcpy(src, s.data(), 16 * n);
        std::memcpy(mask, m.data(), 4 * n);
    }
    // The buffers must stay declared ahead of the pointers: members are initialised in declaration
    // order, and the pointers are computed from the buffers.
    GuardedBuffer outMem, srcMem, maskMem;
    u32 n;
    f32 *out, *src, *mask;
};

// "" when every float matches (any two NaNs do), else the first difference.
std::string FirstDifference(const f32* got, const f32* want, u32 floats) {
    for (u32 i = 0; i < floats; ++i)
        if (!vxtest::SameFloat(got[i], want[i])) {
            char text[128];
            // Nine significant digits identify a float exactly, and the bits beside them show
            // which NaN it was. Float index 6 is reported as pixel 1, channel 2.
            std::snprintf(text, sizeof text, "pixel %u channel %u: got %.9g (%08x), twin %.9g (%08x)", i / 4, i % 4, double(got[i]),
                          std::bit_cast<u32>(got[i]), double(want[i]), std::bit_cast<u32>(want[i]));
            return text;
        }
    return "";
}

class MixRowsFloatBuilds : public testing::TestWithParam<MixBuild> {};

TEST_P(MixRowsFloatBuilds, MatchesTwinAtEveryCountOnGuardPages) {
    const MixBuild& b = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(b.build);
    // Amounts outside 0 to 1 are included because the mix does not stay between the two colours
    // there, and build and twin must still agree.
    const f32 amounts[] = {0.5f, 0.0f, 1.0f, -0.25f, 1.75f, -0.0f, kNaN, kInf};
    for (u32 count = 1; count <= 40; ++count)
        for (u32 offset : {0u, 4u, 8u})
            for (f32 k : amounts) {
                Rows r(count, offset);
                // The seed leaves out k, so all the amounts of one count and offset work on the
                // same rows.
                r.Fill(count * 31 + offset);
                // The build overwrites r.out, so the twin's starting row is copied first.
                std::vector<f32> want(r.out, r.out + 4 * count);
                // Without a mask mode the mask pointer is null, so neither version may read
                // through it.
                const f32* mask = b.maskMode ? r.mask : nullptr;
                VxMixRowsFloat_Ref(b.alphaMode, b.maskMode, b.fused, want.data(), r.src, mask, count, &k);
                b.build.fn(r.out, r.src, mask, count, &k);
                const std::string diff = FirstDifference(r.out, want.data(), 4 * count);
                ASSERT_EQ(diff, "") << "count " << count << " offset " << offset << " k " << k;
            }
}

TEST_P(MixRowsFloatBuilds, InPlaceMatchesTwin) {
    const MixBuild& b = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(b.build);
    for (u32 count : {1u, 7u, 8u, 13u, 33u}) {
        Rows r(count, 0);
        r.Fill(count);
        std::vector<f32> want(r.out, r.out + 4 * count);
        const f32 k = 0.375f;
        // The twin also gets one row as both source and output, so both sides face the same
        // overlap. A build that stored a pixel before it had read all it needs of it would differ
        // here.
        VxMixRowsFloat_Ref(b.alphaMode, b.maskMode, b.fused, want.data(), want.data(), r.mask, count, &k);
        b.build.fn(r.out, r.out, r.mask, count, &k);
        EXPECT_EQ(FirstDifference(r.out, want.data(), 4 * count), "") << count;
    }
}

// A count that is not a whole number of steps mixes exactly its pixels:
// the rest of a padded row, and the mask past count, stay unread and unwritten.
TEST_P(MixRowsFloatBuilds, LeavesPixelsPastTheCount) {
    const MixBuild& b = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(b.build);
    for (u32 count : {0u, 5u, 11u}) {
        // Rounds the count up to whole blocks of 8 and adds one more block: 0 gives 8, 5 gives 16
        // and 11 gives 24. A step that ran too far therefore lands in memory the test owns and can
        // compare.
        const u32 padded = (count + 7) / 8 * 8 + 8;
        std::vector<f32> out = Values(4 * padded, 7), src = Values(4 * padded, 8), mask = Values(padded, 9);
        for (u32 i = count; i < padded; ++i) mask[i] = kNaN;  // would turn mixed pixels to NaN
        std::vector<f32> want = out;
        const f32 k = 0.5f;
        VxMixRowsFloat_Ref(b.alphaMode, b.maskMode, b.fused, want.data(), src.data(), mask.data(), count, &k);
        b.build.fn(out.data(), src.data(), mask.data(), count, &k);
        // The whole padded row is compared by bits, so pixels past the count must keep their exact
        // contents. FirstDifference accepts any two NaNs, so its text is empty when only NaN bits
        // differ.
        EXPECT_EQ(std::memcmp(out.data(), want.data(), 16 * padded), 0) << FirstDifference(out.data(), want.data(), 4 * padded);
    }
    const f32 k = 1.0f;
    b.build.fn(nullptr, nullptr, nullptr, 0, &k);  // count 0 touches no row
}

// The fused builds round once where the others round twice: on colours in
// [0.5, 1] and factors in [0, 1] that stays within one unit in the last place.
std::vector<MixBuild> FusedBuilds() {
    std::vector<MixBuild> v;
    // Filtering kBuilds keeps this suite in step with the table: a new fused build joins it
    // without another entry.
    for (const MixBuild& b : kBuilds)
        if (b.fused) v.push_back(b);
    return v;
}
class MixRowsFloatFusedBuilds : public testing::TestWithParam<MixBuild> {};

TEST_P(MixRowsFloatFusedBuilds, WithinOneUlpOfUnfusedTwin) {
    const MixBuild& b = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(b.build);
    const u32 count = 40;
    Rows r(count, 0);
    for (u32 i = 0; i < 4 * count; ++i) {
        // The remainder is 0 to 999, so colours run from 0.5 to 0.9995. The mask below reaches
        // both 0 and 1, as 0 / 99 and 99 / 99.
        r.out[i] = 0.5f + f32((i * 7919u) % 1000) / 2000.0f;
        r.src[i] = 0.5f + f32((i * 104729u) % 1000) / 2000.0f;
    }
    for (u32 i = 0; i < count; ++i) r.mask[i] = f32((i * 37u) % 100) / 99.0f;
    std::vector<f32> want(r.out, r.out + 4 * count);
    const f32 k = 0.7f;
    // The twin is told false on purpose: the fused build is measured against two roundings here.
    VxMixRowsFloat_Ref(b.alphaMode, b.maskMode, false, want.data(), r.src, r.mask, count, &k);
    b.build.fn(r.out, r.src, r.mask, count, &k);
    // For floats of the same sign, neighbouring values have neighbouring bit patterns, so the
    // difference of the integers counts units in the last place. This works across a power of two
    // as well: 1.0 is 3F800000 and the float below it is 3F7FFFFF.
    for (u32 i = 0; i < 4 * count; ++i) EXPECT_LE(std::abs(std::bit_cast<i32>(r.out[i]) - std::bit_cast<i32>(want[i])), 1) << i;
}

INSTANTIATE_TEST_SUITE_P(All, MixRowsFloatFusedBuilds, testing::ValuesIn(FusedBuilds()), Name);

// The worked mixes, through every build of the case's mode pair.
struct WorkedCase {
    const char* what;
    u32 alphaMode, maskMode;
    // k is the amount and w the mask value given to every pixel.
    f32 k, w;
    f32 out[4], src[4], want[4];
};
// The amount is m = k times the alpha factor times the mask factor, and the colour is src + m *
// (out - src), with the output's alpha kept. For a = w = 0.5 and k 1, m is 0.25 and colours 1 and
// 0 mix to 0.25. For one minus alpha 0.75 and k 2, m is 2 * 0.25 = 0.5. With a 1 the factor one
// minus alpha is 0, so even w 5 leaves the source colour.
const WorkedCase kWorked[] = {
    {"k 0: the source colour, the output's alpha", 0, 0, 0.0f, 0.0f, {1, 2, 3, 0.3f}, {0.1f, 0.2f, 0.3f, 0.9f}, {0.1f, 0.2f, 0.3f, 0.3f}},
    {"k 1: the output unchanged", 0, 0, 1.0f, 0.0f, {1, 2, 3, 0.3f}, {0.1f, 0.2f, 0.3f, 0.9f}, {1, 2, 3, 0.3f}},
    {"k 0.5: halfway", 0, 0, 0.5f, 0.0f, {1, 0.5f, -1, 0.3f}, {0, 0, 0, 1}, {0.5f, 0.25f, -0.5f, 0.3f}},
    {"a = w = 0.5, k 1: m 0.25", 1, 1, 1.0f, 0.5f, {1, 1, 1, 0.3f}, {0, 0, 0, 0.5f}, {0.25f, 0.25f, 0.25f, 0.3f}},
    {"one minus both, a 1: the source colour", 2, 2, 1.0f, 0.3f, {0.7f, 0.8f, 0.9f, 0.2f}, {0.1f, 0.2f, 0.3f, 1}, {0.1f, 0.2f, 0.3f, 0.2f}},
    {"one minus both, a 1, w 5", 2, 2, 0.5f, 5.0f, {0.7f, 0.8f, 0.9f, 0.2f}, {0.1f, 0.2f, 0.3f, 1}, {0.1f, 0.2f, 0.3f, 0.2f}},
    {"mask 0: the source colour", 0, 1, 1.0f, 0.0f, {0.7f, 0.8f, 0.9f, 0.2f}, {0.1f, 0.2f, 0.3f, 1}, {0.1f, 0.2f, 0.3f, 0.2f}},
    {"one minus mask 0: the output", 0, 2, 1.0f, 0.0f, {0.7f, 0.8f, 0.9f, 0.2f}, {0.1f, 0.2f, 0.3f, 1}, {0.7f, 0.8f, 0.9f, 0.2f}},
    {"one minus alpha 0.75, k 2: halfway", 2, 0, 2.0f, 0.0f, {1, 1, 1, 0}, {0, 0, 0, 0.75f}, {0.5f, 0.5f, 0.5f, 0}},
};

TEST_P(MixRowsFloatBuilds, WorkedCases) {
    const MixBuild& b = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(b.build);
    for (const WorkedCase& c : kWorked) {
        // Each build takes only the rows of its own mode pair, so a row added to kWorked reaches
        // every build of that pair.
        if (c.alphaMode != b.alphaMode || c.maskMode != b.maskMode) continue;
        for (u32 count : {1u, 5u, 8u, 13u}) {  // the case in every pixel of whole steps and tails
            std::vector<f32> out(4 * count), src(4 * count), mask(count, c.w);
            for (u32 i = 0; i < count; ++i) {
                std::memcpy(&out[4 * i], c.out, 16);
                std::memcpy(&src[4 * i], c.src, 16);
            }
            b.build.fn(out.data(), src.data(), mask.data(), count, &c.k);
            // EXPECT_FLOAT_EQ allows a few units in the last place, so fused and unfused builds
            // can share one table of wanted values.
            for (u32 i = 0; i < 4 * count; ++i) EXPECT_FLOAT_EQ(out[i], c.want[i % 4]) << c.what << ", count " << count << ", float " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, MixRowsFloatBuilds, testing::ValuesIn(kBuilds), Name);

// What each processor gets, and the modes above 2 counting as 2.
TEST(MixRowsFloatSelection, ChoosesByFeatures) {
    using vxtest::MakeSet;
    EXPECT_EQ(SelectMixRowsFloat(0, 0, MakeSet(vxtest::kSSE2)), VxMixRowsFloatA0M0_SSE2);
    // There is no SSSE3 set of these mixes, so such a processor gets the SSE2 one.
    EXPECT_EQ(SelectMixRowsFloat(1, 2, MakeSet(vxtest::kSSSE3)), VxMixRowsFloatA1M2_SSE2);
    EXPECT_EQ(SelectMixRowsFloat(2, 1, MakeSet(vxtest::kSSE41)), VxMixRowsFloatA2M1_SSE41);
    const CVxCPUInfo avx = MakeSet(vxtest::kAVX);
    EXPECT_EQ(SelectMixRowsFloat(0, 2, avx), VxMixRowsFloatA0M2_AVX);
    EXPECT_EQ(SelectMixRowsFloat(2, 0, avx), VxMixRowsFloatA2M0_AVX);
    EXPECT_EQ(SelectMixRowsFloat(1, 1, avx), VxMixRowsFloatA1M1_SSE41);  // no AVX build
    const CVxCPUInfo avx2 = MakeSet(vxtest::kAVX2);
    EXPECT_EQ(SelectMixRowsFloat(0, 1, avx2), VxMixRowsFloatA0M1_FMA);
    EXPECT_EQ(SelectMixRowsFloat(2, 2, avx2), VxMixRowsFloatA2M2_FMA);
    EXPECT_EQ(SelectMixRowsFloat(7, 9, avx2), VxMixRowsFloatA2M2_FMA);
    EXPECT_EQ(SelectMixRowsFloat(0, 3, MakeSet(vxtest::kSSE2)), VxMixRowsFloatA0M2_SSE2);

    // FMA without AVX2: the alpha-free masked mixes stay unfused.
    SVxCPUFeatureRecord raw{};
    // Sets the features one by one and leaves AVX2 at zero, a combination made by hand to separate
    // the FMA test from the AVX2 test in the selection.
    for (EVxCPUFeature f : {eVxMMX, eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA}) raw.flags[f] = 1;
    const CVxCPUInfo fma(raw, 4);
    EXPECT_EQ(SelectMixRowsFloat(0, 0, fma), VxMixRowsFloatA0M0_FMA);
    EXPECT_EQ(SelectMixRowsFloat(0, 1, fma), VxMixRowsFloatA0M1_AVX);
    EXPECT_EQ(SelectMixRowsFloat(0, 2, fma), VxMixRowsFloatA0M2_AVX);
    EXPECT_EQ(SelectMixRowsFloat(1, 2, fma), VxMixRowsFloatA1M2_FMA);
}

// The slot call runs the build this processor selects, for every mode pair.
TEST(MixRowsFloatSelection, SlotsRunTheSelectedBuild) {
    // The modes run to 3, so the rule that larger modes count as 2 is also followed through the
    // slot call.
    for (u32 a = 0; a < 4; ++a)
        for (u32 m = 0; m < 4; ++m) {
            const u32 count = 21;
            Rows r(count, 0);
            r.Fill(a * 4 + m);
            std::vector<f32> want(r.out, r.out + 4 * count);
            const f32 k = 0.625f;
            // The directly selected function writes to want and the slot call to r.out. Both start
            // from the same output row and read the same source and mask.
            SelectMixRowsFloat(a, m, CVxCPUInfo::Get())(want.data(), r.src, r.mask, count, &k);
            VxMixRowsFloat(a, m, r.out, r.src, r.mask, count, &k);
            EXPECT_EQ(FirstDifference(r.out, want.data(), 4 * count), "") << a << " " << m;
        }
}

const KernelBuild<VxFillAlphaOne128Fn> kFillBuilds[] = {
    {"SSE2", VxFillAlphaOne128_SSE2, {eVxSSE2}},
    {"AVX", VxFillAlphaOne128_AVX, {eVxAVX}},
};
class FillAlphaOneBuilds : public testing::TestWithParam<KernelBuild<VxFillAlphaOne128Fn>> {};

TEST_P(FillAlphaOneBuilds, MatchesTwinAtEveryCount) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const VxFillAlphaOne128Fn fn = GetParam().fn;
    // The helper counts in u64 and the kernels in u32, so the lambdas narrow the count. The data
    // holds 40 pixels of four floats, matching the largest count of 40.
    vxtest::ExpectEveryPixelCountMatchesTwin([fn](float* p, u64 n) { fn(p, u32(n)); },
                                             [](float* p, u64 n) { VxFillAlphaOne128_Ref(p, u32(n)); }, Values(4 * 40, 3), 40);
}

INSTANTIATE_TEST_SUITE_P(All, FillAlphaOneBuilds, testing::ValuesIn(kFillBuilds), vxtest::KernelBuildName<VxFillAlphaOne128Fn>);

TEST(FillAlphaOneSelection, ChoosesByFeatures) {
    // SSE4.1 brings no build of its own for the fill, so the choice changes only at AVX.
    EXPECT_EQ(SelectFillAlphaOne128(vxtest::MakeSet(vxtest::kSSE41)), VxFillAlphaOne128_SSE2);
    EXPECT_EQ(SelectFillAlphaOne128(vxtest::MakeSet(vxtest::kAVX)), VxFillAlphaOne128_AVX);
}

}  // namespace

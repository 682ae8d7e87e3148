// Every build of the signed power against its scalar twin (bit for bit on
// this processor; the AVX-512 build's rcp14 only within the approximation),
// on awkward inputs and exponents; then the documented results and the
// error against powf.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/SignedPower.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::ParamArea;

const f32 kNaN = std::numeric_limits<f32>::quiet_NaN();
const f32 kInf = std::numeric_limits<f32>::infinity();

// Pairs one build with the scalar function it has to reproduce. The twin differs by row because a
// fused multiply-add rounds once where a separate multiply and add round twice, so an FMA build
// can match bit for bit only against a fused twin. The exact flag picks the comparison in
// MatchesScalarTwin: bits when true, a tolerance when false.
struct PowCase {
    vxtest::KernelBuild<PFVxOpKernel> build;
    PFVxOpKernel twin;
    bool exact;  // same reciprocal as the twin
};
// GoogleTest finds this overload by argument-dependent lookup and prints the name in failures
// instead of the raw bytes of the struct.
void PrintTo(const PowCase& c, std::ostream* os) { *os << c.build.name; }

// Stringizes the function's own name, so the test name and the pointer cannot drift apart. The
// remaining arguments become the list of features the processor must have.
#define BUILD(fn, ...)           \
    {                            \
#fn, fn, { __VA_ARGS__ } \
    }

const PowCase kCases[] = {
    {BUILD(VxPowF32_SSE2, eVxSSE2), VxPowF32_Ref, true},
    {BUILD(VxPowF32_AVX, eVxAVX), VxPowF32_Ref, true},
    {BUILD(VxPowF32_AVX2, eVxAVX2, eVxFMA), VxPowF32Fused_Ref, true},
    {BUILD(VxPowF32_AVX512, eVxAVX512F, eVxAVX512DQ), VxPowF32Fused_Ref, false},
};

// The length is padded to a multiple of 64 floats, that is 16 pixels, so it divides evenly into 4,
// 8 or 16 float registers and the pixel count passed to the kernels is whole.
std::vector<f32> Inputs() {
    std::vector<f32> v = vxtest::EdgeFloats();
    const f32 more[] = {2.0f, -2.0f, 0.25f, -0.75f, 1e-38f, 1e-45f, 1e38f, -1e38f, 10.0f, 0.001f};
    v.insert(v.end(), std::begin(more), std::end(more));
    for (int i = -500; i <= 500; ++i) v.push_back(f32(i) / 37.0f);
    for (u32 i = 0; i < 4096; ++i) {
        // The unsigned product wraps modulo 2^32, from i = 256 on. Each step adds 0x01001DFF to
        // the bit pattern, so the top byte, which holds the sign and the upper exponent bits,
        // moves on with every value and the sweep covers both signs and all magnitudes.
        v.push_back(std::bit_cast<f32>(i * 0x000FFFF1u * 16u + i * 7919u));
    }
    while (v.size() % 64) v.push_back(0.5f);
    return v;
}

// Exponents in the first slot.
ParamArea Exponents(f32 a, f32 b, f32 c, f32 d) {
    ParamArea p;
    p.Floats(0, a, b, c, d);
    return p;
}

// One exponent per channel: float i of the input is raised to entry i & 3. The third set holds no
// ordinary number at all, and the last reaches finite extremes that overflow or vanish for most
// bases.
const ParamArea kExponents[] = {
    Exponents(1.0f, 2.0f, 0.5f, 0.0f),       Exponents(2.2f, 1.0f / 2.2f, 3.0f, -1.0f), Exponents(kNaN, kInf, -kInf, -0.0f),
    Exponents(100.0f, -100.0f, 0.01f, 7.0f), Exponents(1e-30f, 1e30f, -2.5f, 0.3f),
};

class PowBuild : public testing::TestWithParam<PowCase> {};

// No input or exponent gives NaN or infinity: the clamps absorb them.
TEST_P(PowBuild, MatchesScalarTwin) {
    const PowCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    const std::vector<f32> src = Inputs();
    // Kernels count pixels of four floats, not floats.
    const u32 count = u32(src.size() / 4);
    for (const ParamArea& p : kExponents) {
        std::vector<f32> want(src.size());
        c.twin(want.data(), src.data(), count, p.bytes);
        // Input and output are placed against a guard page first at their end, then at their
        // start, so an access past either end faults instead of going unnoticed.
        for (auto guard : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
            GuardedBuffer in(4 * src.size(), guard), out(4 * src.size(), guard);
            std::memcpy(in.data(), src.data(), 4 * src.size());
            c.build.fn(out.data(), in.data(), count, p.bytes);
            const f32* got = out.as<f32>();
            for (size_t i = 0; i < src.size(); ++i) {
                ASSERT_TRUE(std::isfinite(got[i])) << "input " << src[i] << " gave " << got[i];
                if (c.exact) {
                    ASSERT_EQ(std::bit_cast<u32>(got[i]), std::bit_cast<u32>(want[i]))
                        << "input " << src[i] << ": " << got[i] << " vs " << want[i];
                } else {
                    // The two approximations of log2 differ by about 1e-4 (absolute);
                    // the exponent multiplies that, so the bound grows with |p|.
                    const f32 pc = reinterpret_cast<const f32*>(p.bytes)[i & 3];
                    // Mostly relative to the expected value: exponent 2.2 allows 2e-3 + 4.4e-4 =
                    // 0.244 percent. Exponents are capped at 1e4 here, and NaN or infinity count
                    // as 1e4, which keeps the bound finite. The 1e-37 term leaves room when the
                    // expected value is zero or tiny.
                    const double bound =
                        (2e-3 + 2e-4 * (std::isfinite(pc) ? std::min(std::fabs(double(pc)), 1e4) : 1e4)) * std::fabs(want[i]) + 1e-37;
                    ASSERT_NEAR(got[i], want[i], bound) << "input " << src[i] << ", exponent " << pc;
                }
            }
        }
        // In place.
        std::vector<f32> inPlace(src);
        // Source and destination are the same pointer, so a build that stored a result before
        // loading input it still needed would differ from the twin's separate-buffer result.
        c.build.fn(inPlace.data(), inPlace.data(), count, p.bytes);
        if (c.exact) {
            EXPECT_EQ(0, std::memcmp(inPlace.data(), want.data(), 4 * src.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, PowBuild, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PowCase>& i) { return std::string(i.param.build.name); });

// The twins and every build this processor runs.
std::vector<PFVxOpKernel> Runnable() {
    // The scalar twins come first and need no feature check, so the value tests below have
    // something to run on any processor.
    std::vector<PFVxOpKernel> v = {VxPowF32_Ref, VxPowF32Fused_Ref};
    for (const PowCase& c : kCases)
        if (vxtest::CpuCanRun(c.build.needs)) v.push_back(c.build.fn);
    return v;
}

// Takes x by value because it pads it: 4 inputs become 16 floats and a count of 4, and the result
// is cut back to 4. Position matters to callers, since input i meets exponent i & 3.
std::vector<f32> RunPow(PFVxOpKernel fn, std::vector<f32> x, const ParamArea& p) {
    const size_t n = x.size();
    while (x.size() % 16) x.push_back(0.0f);
    std::vector<f32> out(x.size());
    fn(out.data(), x.data(), u32(x.size() / 4), p.bytes);
    out.resize(n);
    return out;
}

TEST(PowValues, ZeroExponentGivesOneWithTheSign) {
    for (PFVxOpKernel fn : Runnable()) {
        // Exact comparison: an exponent of zero must give exactly 1 even for infinite and
        // subnormal bases, and negative zero must still give -1.
        const std::vector<f32> out = RunPow(fn, {0.0f, -0.0f, 5.0f, -5.0f, 1e-40f, -1e30f, kInf, -kInf}, Exponents(0, 0, 0, 0));
        EXPECT_EQ(out, (std::vector<f32>{1, -1, 1, -1, 1, -1, 1, -1}));
    }
}

TEST(PowValues, SquareKeepsTheSign) {
    for (PFVxOpKernel fn : Runnable()) {
        const std::vector<f32> x = {-3.0f, -0.5f, -1.0f, -100.0f};
        const std::vector<f32> out = RunPow(fn, x, Exponents(2, 2, 2, 2));
        // Unlike powf, which gives 9 for -3 squared, the expected result is -9, here within 0.009.
        for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(out[i], -x[i] * x[i], 1e-3 * x[i] * x[i]) << x[i];
    }
}

TEST(PowValues, ZeroBaseGivesTinyForOneAndExactZeroFromTwo) {
    for (PFVxOpKernel fn : Runnable()) {
        const std::vector<f32> out = RunPow(fn, {0.0f, -0.0f, 0.0f, -0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, Exponents(2, 2, 1, 1));
        // Compared as bits because 0.0f == -0.0f would hide a lost sign.
        EXPECT_EQ(std::bit_cast<u32>(out[0]), 0u);
        EXPECT_EQ(std::bit_cast<u32>(out[1]), 0x80000000u);
        // The expectations treat a zero base as about 2^-126. Exponent 1 returns that value, while
        // exponent 2 would need 2^-252, far below the smallest subnormal, and so gives zero.
        EXPECT_NEAR(out[2], std::ldexp(1.0f, -126), std::ldexp(1.0f, -135));
        EXPECT_NEAR(out[3], -std::ldexp(1.0f, -126), std::ldexp(1.0f, -135));
        const std::vector<f32> big = RunPow(fn, {0.0f, -0.0f, 0.0f, 0.0f}, Exponents(3, 7.5f, 100, 2.0001f));
        for (f32 v : big) EXPECT_EQ(v, 0.0f);
    }
}

TEST(PowValues, HugeResultsSaturateBelowInfinity) {
    // 2^127.5, about 2.41e38, which is still below the largest finite float of about 3.4e38.
    const f32 limit = std::ldexp(1.0f, 127) * std::sqrt(2.0f);
    for (PFVxOpKernel fn : Runnable()) {
        const std::vector<f32> out = RunPow(fn, {1e38f, -1e38f, kInf, 1e20f}, Exponents(2, 2, 1, 10));
        for (f32 v : out) {
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_NEAR(std::fabs(v), limit, 2e-3 * limit);
        }
        EXPECT_LT(out[1], 0.0f);
    }
}

// Gamma-like and steep exponents over six decades.
TEST(PowValues, RelativeErrorAgainstPowfOnAGrid) {
    const f32 exps[] = {0.25f, 0.5f, 1.0f / 2.2f, 1.0f, 2.2f, 3.0f, -1.0f, -0.5f};
    std::vector<f32> x;
    for (int i = 0; i <= 600; ++i) x.push_back(std::pow(10.0f, -3.0f + f32(i) / 100.0f));
    for (PFVxOpKernel fn : Runnable()) {
        double worst = 0;
        for (f32 p : exps) {
            // The grid has 601 values, not a multiple of four, so all channels get the same
            // exponent and a value's position does not matter.
            const std::vector<f32> out = RunPow(fn, x, Exponents(p, p, p, p));
            for (size_t i = 0; i < x.size(); ++i) {
                const double ref = std::pow(double(x[i]), double(p));
                worst = std::max(worst, std::fabs(out[i] - ref) / ref);
            }
        }
        EXPECT_LT(worst, 1e-3);
    }
}

TEST(PowValues, ExponentsApplyPerChannel) {
    for (PFVxOpKernel fn : Runnable()) {
        const std::vector<f32> out = RunPow(fn, {4, 4, 4, 4}, Exponents(1, 2, 0.5f, 0));
        EXPECT_NEAR(out[0], 4.0f, 4e-3f);
        EXPECT_NEAR(out[1], 16.0f, 16e-3f);
        EXPECT_NEAR(out[2], 2.0f, 2e-3f);
        EXPECT_EQ(out[3], 1.0f);
    }
}

// Feature sets are made up and the pointers only compared, never called, so the order is checked
// on any processor. AVX-512F without DQ must fall back to the AVX2 build.
TEST(PowSelection, FollowsTheOrder) {
    const CVxCPUInfo sse2 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2});
    const CVxCPUInfo avx = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX});
    // AVX2 without FMA stays on the AVX build.
    const CVxCPUInfo avx2 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxAVX2});
    const CVxCPUInfo avx2fma =
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxFMA, eVxAVX2});
    const CVxCPUInfo avx512f =
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxFMA, eVxAVX2, eVxAVX512F});
    const CVxCPUInfo avx512dq = CVxCPUInfo::FromFeatures(
        {eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxFMA, eVxAVX2, eVxAVX512F, eVxAVX512CD, eVxAVX512DQ});
    EXPECT_EQ(SelectPowF32(sse2), VxPowF32_SSE2);
    EXPECT_EQ(SelectPowF32(avx), VxPowF32_AVX);
    EXPECT_EQ(SelectPowF32(avx2), VxPowF32_AVX);
    EXPECT_EQ(SelectPowF32(avx2fma), VxPowF32_AVX2);
    EXPECT_EQ(SelectPowF32(avx512f), VxPowF32_AVX2);
    EXPECT_EQ(SelectPowF32(avx512dq), VxPowF32_AVX512);
}

}  // namespace

// Every build of the clamp and min/max kernels against its scalar twin on
// the same inputs (NaN, infinities, -0, denormals, code extremes), each row
// ending at a guard page; low bounds above high bounds included.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/kernels/ClampMinMax.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::KernelBuild;
using vxtest::ParamArea;

const u32 kCounts[] = {8, 16, 24, 64, 72};

struct Case {
    KernelBuild<PFVxOpKernel> build;
    u32 type;  // 1 8-bit, 4 16-bit, 2 float, 3 half
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.build.name; }
std::string Name(const testing::TestParamInfo<Case>& i) { return i.param.build.name; }

const Case kClamp[] = {
    {{"U8_SSE2", VxClampU8_SSE2, {eVxSSE2}}, 1},
    {{"U8_AVX2", VxClampU8_AVX2, {eVxAVX2}}, 1},
    {{"U8_AVX512BW", VxClampU8_AVX512BW, {eVxAVX512BW}}, 1},
    {{"U16_SSE2", VxClampU16_SSE2, {eVxSSE2}}, 4},
    {{"U16_SSE41", VxClampU16_SSE41, {eVxSSE41}}, 4},
    {{"U16_AVX2", VxClampU16_AVX2, {eVxAVX2}}, 4},
    {{"U16_AVX512BW", VxClampU16_AVX512BW, {eVxAVX512BW}}, 4},
    {{"F32_SSE2", VxClampF32_SSE2, {eVxSSE2}}, 2},
    {{"F32_AVX", VxClampF32_AVX, {eVxAVX}}, 2},
    {{"F32_AVX512", VxClampF32_AVX512, {eVxAVX512F}}, 2},
    {{"F16_F16C", VxClampF16_F16C, {eVxF16C}}, 3},
    {{"F16_AVX512", VxClampF16_AVX512, {eVxAVX512F}}, 3},
};

PFVxOpKernel ClampRef(u32 type) {
    return type == 1 ? VxClampU8_Ref : type == 2 ? VxClampF32_Ref : type == 3 ? VxClampF16_Ref : VxClampU16_Ref;
}

// Bounds: ordinary, crossed (low above high), NaN and infinite floats.
std::vector<ParamArea> Bounds(u32 type) {
    std::vector<ParamArea> v(3);
    const f32 inf = std::numeric_limits<f32>::infinity(), nan = std::numeric_limits<f32>::quiet_NaN();
    if (type == 2 || type == 3) {
        v[0].Floats(0, 0.1f, 0.0f, -1.0f, 0.5f), v[0].Floats(1, 0.9f, 1.0f, 2.0f, 0.5f);
        v[1].Floats(0, 0.8f, 0.6f, 1.0f, -0.0f), v[1].Floats(1, 0.2f, 0.4f, 0.0f, 0.0f);
        v[2].Floats(0, -inf, nan, 0.25f, -inf), v[2].Floats(1, inf, 1.0f, nan, -1.0f);
    } else {
        vxtest::FillPattern(v[0].bytes, 16, 1), vxtest::FillPattern(v[0].bytes + 16, 16, 2);
        for (u32 i = 0; i < 16; ++i) v[0].bytes[16 + i] |= v[0].bytes[i];  // high at or above low
        vxtest::FillPattern(v[1].bytes, 32, 3);                            // crossed where it happens
        v[2].U16(0, 0x7FFF), v[2].U16(1, 0x8001);                          // around the signed edge
    }
    return v;
}

class ClampBuilds : public testing::TestWithParam<Case> {};

TEST_P(ClampBuilds, MatchesScalarForEveryBoundSet) {
    const Case& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    const std::vector<float> edge = vxtest::EdgeFloats();
    for (const ParamArea& p : Bounds(c.type))
        for (u32 count : kCounts) {
            GuardedBuffer in(16 * count), out(16 * count);
            vxtest::FillPattern(in.data(), in.size(), count);
            for (size_t i = 0; i < edge.size(); ++i) {
                if (c.type == 2) in.as<float>()[i] = edge[i];
                if (c.type == 3) in.as<u16>()[i] = FloatToHalf(edge[i]);
            }
            std::vector<u8> want(in.size());
            ClampRef(c.type)(want.data(), in.data(), count, p.bytes);
            c.build.fn(out.data(), in.data(), count, p.bytes);
            ASSERT_EQ(0, std::memcmp(want.data(), out.data(), out.size())) << "count " << count;
            // In place, as the operations run it.
            c.build.fn(in.data(), in.data(), count, p.bytes);
            ASSERT_EQ(0, std::memcmp(want.data(), in.data(), in.size())) << "in place, count " << count;
        }
}

INSTANTIATE_TEST_SUITE_P(All, ClampBuilds, testing::ValuesIn(kClamp), Name);

TEST(Clamp, CrossedBoundsGiveTheHighBoundAndNaNTheLowOne) {
    ParamArea p;
    p.Floats(0, 0.8f, 0.0f, 0.0f, 0.0f);
    p.Floats(1, 0.2f, 1.0f, 1.0f, 1.0f);
    alignas(64) float px[32];
    for (u32 i = 0; i < 32; ++i) px[i] = i == 1 ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
    for (const Case& c : kClamp) {
        if (c.type != 2 || !vxtest::CpuCanRun(c.build.needs)) continue;
        alignas(64) float out[32];
        c.build.fn(out, px, 8, p.bytes);
        EXPECT_EQ(0.2f, out[0]) << c.build.name;
        EXPECT_EQ(0.0f, out[1]) << c.build.name;  // NaN: the low bound
        EXPECT_EQ(0.5f, out[2]) << c.build.name;
    }
}

// ---------------------------------------------------------------- min/max

const Case kMinMax[] = {
    {{"F32_SSE2", VxMinMaxF32_SSE2, {eVxSSE2}}, 2},        {{"F32_AVX", VxMinMaxF32_AVX, {eVxAVX}}, 2},
    {{"F32_AVX512", VxMinMaxF32_AVX512, {eVxAVX512F}}, 2}, {{"F16_F16C", VxMinMaxF16_F16C, {eVxF16C}}, 3},
    {{"F16_AVX512", VxMinMaxF16_AVX512, {eVxAVX512F}}, 3},
};

void Start(float* acc) {
    for (u32 i = 0; i < 80; ++i) acc[i] = i < 40 ? 3.4028235e38f : -3.4028235e38f;
}

class MinMaxBuilds : public testing::TestWithParam<Case> {};

TEST_P(MinMaxBuilds, MatchesScalar) {
    const Case& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    const std::vector<float> edge = vxtest::EdgeFloats();
    for (u32 count : kCounts) {
        if (c.type == 3) count /= 2;  // the same pixel counts for half rows
        GuardedBuffer in(16 * count), acc(320);
        for (size_t i = 0; i < in.size() / (c.type == 2 ? 4 : 2); ++i) {
            const float v = i < edge.size() ? edge[i] : float(int(i * 2654435761u % 2001) - 1000) / 100.0f;
            if (c.type == 2)
                in.as<float>()[i] = v;
            else
                in.as<u16>()[i] = FloatToHalf(v);
        }
        alignas(64) float want[80];
        Start(want);
        Start(acc.as<float>());
        // Two rows into the same accumulator.
        for (int row = 0; row < 2; ++row) {
            (c.type == 2 ? VxMinMaxF32_Ref : VxMinMaxF16_Ref)(want, in.data(), count, nullptr);
            c.build.fn(acc.data(), in.data(), count, nullptr);
        }
        // Min and max may keep either zero of an equal pair.
        for (u32 i = 0; i < 80; ++i) ASSERT_EQ(want[i], acc.as<float>()[i]) << "lane " << i << " count " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(All, MinMaxBuilds, testing::ValuesIn(kMinMax), Name);

TEST(MinMax, NamedRowsNaNAndShortRows) {
    for (const Case& c : kMinMax) {
        if (c.type != 2 || !vxtest::CpuCanRun(c.build.needs)) continue;
        // Sixteen pixels: (1,2,3,4), (0,5,6,7), then a NaN pixel, then copies of
        // the first; the tail positions hold the last eight.
        alignas(64) float px[64];
        for (u32 j = 0; j < 16; ++j)
            for (u32 k = 0; k < 4; ++k) px[4 * j + k] = j % 2 ? (k == 0 ? 0.0f : float(k + 4)) : float(k + 1);
        px[8] = std::numeric_limits<float>::quiet_NaN();
        alignas(64) float acc[80];
        Start(acc);
        c.build.fn(acc, px, 16, nullptr);
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_EQ(std::fmin(acc[k], acc[4 + k]), k == 0 ? 0.0f : float(k + 1)) << c.build.name;
            EXPECT_EQ(std::fmax(acc[40 + k], acc[44 + k]), k == 0 ? 1.0f : float(k + 4)) << c.build.name;
        }
        // A row of eight pixels (width 3 in a padded stride) touches only the tail.
        Start(acc);
        c.build.fn(acc, px, 8, nullptr);
        for (u32 k = 0; k < 8; ++k) EXPECT_EQ(3.4028235e38f, acc[k]) << c.build.name;
        EXPECT_EQ(1.0f, acc[8]);
        EXPECT_EQ(0.0f, acc[12]);
        EXPECT_EQ(3.4028235e38f, acc[16]);  // the NaN left position 2 alone
    }
}

}  // namespace

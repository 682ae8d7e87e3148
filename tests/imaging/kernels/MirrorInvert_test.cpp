// Every build of the mirror, row exchange, invert and merge kernels against
// its scalar twin on the same inputs, each row ending at a guard page.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "imaging/kernels/MirrorInvert.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::KernelBuild;
using vxtest::ParamArea;

// Row counts (units) of every kernel: whole 64-byte steps, one to many.
const u32 kCounts[] = {4, 8, 12, 16, 28, 64, 68};

// pixelBytes picks the shuffle table and tells the scalar twin how wide a pixel is, so one
// bytewise build can stand in the list twice, once per width.
struct MirrorCase {
    KernelBuild<PFVxOpKernel> build;
    u32 pixelBytes;
};
void PrintTo(const MirrorCase& c, std::ostream* os) { *os << c.build.name; }

const MirrorCase kMirror[] = {
    {{"Bytes_SSSE3_P1", VxMirrorRowBytes_SSSE3, {eVxSSSE3}}, 1},
    {{"Bytes_SSSE3_P2", VxMirrorRowBytes_SSSE3, {eVxSSSE3}}, 2},
    {{"Row8_SSE2", VxMirrorRow8_SSE2, {eVxSSE2}}, 1},
    {{"Row16_SSE2", VxMirrorRow16_SSE2, {eVxSSE2}}, 2},
    {{"Row32_SSE2", VxMirrorRow32_SSE2, {eVxSSE2}}, 4},
    {{"Row64_SSE2", VxMirrorRow64_SSE2, {eVxSSE2}}, 8},
    {{"Row128_SSE2", VxMirrorRow128_SSE2, {eVxSSE2}}, 16},
};

// Builds the 16 source indices of a byte shuffle that reverses one vector. For p 1 the indices run
// 15, 14, 13 down to 0. For any other p they reverse byte pairs and keep the order inside each
// pair: i = 0, 1, 2, 3 gives 14, 15, 12, 13. The wider pixel sizes in kMirror get the two-byte
// table as well.
ParamArea MirrorPattern(u32 p) {
    ParamArea a;
    for (u32 i = 0; i < 16; ++i) a.bytes[i] = u8(p == 1 ? 15 - i : (14 - 2 * (i / 2)) + (i & 1));
    return a;
}

class MirrorBuilds : public testing::TestWithParam<MirrorCase> {};

TEST_P(MirrorBuilds, MatchesScalar) {
    const MirrorCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    const ParamArea params = MirrorPattern(c.pixelBytes);
    for (u32 count : kCounts) {
        // A count is in units of 16 bytes, so 4 makes a 64-byte row and 68 makes 1088 bytes.
        GuardedBuffer row(16 * count);
        vxtest::FillPattern(row.data(), row.size(), count);
        // The kernel mirrors in place and destroys its input, so the twin needs its own copy,
        // taken before the call.
        std::vector<u8> want(row.data(), row.data() + row.size());
        VxMirrorRow_Ref(want.data(), count, c.pixelBytes);
        c.build.fn(row.data(), nullptr, count, params.bytes);
        ASSERT_EQ(0, std::memcmp(want.data(), row.data(), row.size())) << "count " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(All, MirrorBuilds, testing::ValuesIn(kMirror), [](const auto& i) { return std::string(i.param.build.name); });

TEST(MirrorRow, NamedRows) {
    // 64 bytes hold sixteen 32-bit pixels, which is the count of 4 passed below.
    GuardedBuffer row(64);
    u32* px = row.as<u32>();
    std::iota(px, px + 16, 0u);
    // This kernel gets a null parameter area: its pixel order comes from the code and not from a
    // table.
    VxMirrorRow32_SSE2(row.data(), nullptr, 4, nullptr);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(15 - i, px[i]);
    // The row now holds the mirrored pixels, so it is filled again with 0 to 63 before the
    // bytewise run. Byte 0 must then read 63 and byte 63 must read 0.
    std::iota(row.data(), row.data() + 64, u8(0));
    const ParamArea p1 = MirrorPattern(1);
    VxMirrorRowBytes_SSSE3(row.data(), nullptr, 4, p1.bytes);
    for (u32 i = 0; i < 64; ++i) EXPECT_EQ(63 - i, row.data()[i]);
}

// ---------------------------------------------------------------- rows

const KernelBuild<PFVxOpKernel> kSwap[] = {
    {"SSE2", VxSwapRows_SSE2, {eVxSSE2}}, {"AVX", VxSwapRows_AVX, {eVxAVX}}, {"AVX512", VxSwapRows_AVX512, {eVxAVX512F}}};

class SwapBuilds : public testing::TestWithParam<KernelBuild<PFVxOpKernel>> {};

// Both rows are written, so both are compared. The different fill seeds give the two rows their
// own contents, which is what makes an exchange visible.
TEST_P(SwapBuilds, ExchangesExactly) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    for (u32 count : kCounts) {
        GuardedBuffer a(16 * count), b(16 * count);
        vxtest::FillPattern(a.data(), a.size(), 1);
        vxtest::FillPattern(b.data(), b.size(), 2);
        // The expected rows are taken crosswise before the call: wa holds what b had and wb what a
        // had.
        std::vector<u8> wa(b.data(), b.data() + b.size()), wb(a.data(), a.data() + a.size());
        GetParam().fn(a.data(), b.data(), count, nullptr);
        ASSERT_EQ(0, std::memcmp(wa.data(), a.data(), a.size()));
        ASSERT_EQ(0, std::memcmp(wb.data(), b.data(), b.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(All, SwapBuilds, testing::ValuesIn(kSwap), vxtest::KernelBuildName<PFVxOpKernel>);

// ---------------------------------------------------------------- invert

struct InvertCase {
    KernelBuild<PFVxOpKernel> build;
    // Chooses the twin, the parameter layout, the counts that run and the way results are
    // compared.
    bool isFloat;
};
void PrintTo(const InvertCase& c, std::ostream* os) { *os << c.build.name; }

const InvertCase kInvert[] = {
    {{"Int_SSE2", VxInvertInt_SSE2, {eVxSSE2}}, false},
    {{"Int_AVX", VxInvertInt_AVX, {eVxAVX}}, false},
    {{"Int_AVX512", VxInvertInt_AVX512, {eVxAVX512F}}, false},
    {{"F32_SSE2", VxInvertF32_SSE2, {eVxSSE2}}, true},
    {{"F32_AVX", VxInvertF32_AVX, {eVxAVX}}, true},
    {{"F32_AVX512", VxInvertF32_AVX512, {eVxAVX512F}}, true},
};

class InvertBuilds : public testing::TestWithParam<InvertCase> {};

TEST_P(InvertBuilds, MatchesScalar) {
    const InvertCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    ParamArea params;
    if (c.isFloat) {
        // Slot 0 marks the channels to invert and slot 1 is its exact complement, so each bit of a
        // pixel is selected by one of the two. Slot 2 carries the 1.0 the inversion works from.
        params.Words(0, ~0u, 0, ~0u, 0);  // channels 0 and 2
        params.Words(1, 0, ~0u, 0, ~0u);
        params.Float(2, 1.0f);
    } else {
        // The integer kernels take an arbitrary 16-byte pattern here, the same one for build and
        // twin.
        vxtest::FillPattern(params.bytes, 16, 9);
    }
    const std::vector<float> edge = vxtest::EdgeFloats();
    for (u32 count : kCounts) {
        // The float builds run only on multiples of 8 units (128 bytes). Of kCounts that leaves 8,
        // 16 and 64.
        if (c.isFloat && count % 8) continue;
        GuardedBuffer in(16 * count), out(16 * count);
        vxtest::FillPattern(in.data(), in.size(), count);
        // Edge values replace the start of the random row. The bound on 4 * i clips the list if it
        // is longer than the row.
        if (c.isFloat)
            for (size_t i = 0; i < edge.size() && 4 * i < in.size(); ++i) in.as<float>()[i] = edge[i];
        std::vector<u8> want(in.size());
        (c.isFloat ? VxInvertF32_Ref : VxInvertInt_Ref)(want.data(), in.data(), count, params.bytes);
        c.build.fn(out.data(), in.data(), count, params.bytes);
        for (size_t i = 0; i < in.size() / 4; ++i) {
            if (c.isFloat) {
                // A NaN result may carry different bits in the two versions, so floats go through
                // SameFloat while the integer results must agree bit for bit.
                ASSERT_TRUE(vxtest::SameFloat(reinterpret_cast<float*>(want.data())[i], out.as<float>()[i])) << i;
            } else {
                ASSERT_EQ(0, std::memcmp(want.data() + 4 * i, out.data() + 4 * i, 4)) << i;
            }
        }
        // Unselected float channels pass bit for bit.
        if (c.isFloat) {
            // Odd indices are channels 1 and 3 of each pixel. They are compared with the input by
            // bits, because the check above would let one NaN pass for another.
            for (size_t i = 1; i < in.size() / 4; i += 2) ASSERT_EQ(0, std::memcmp(in.data() + 4 * i, out.data() + 4 * i, 4));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, InvertBuilds, testing::ValuesIn(kInvert), [](const auto& i) { return std::string(i.param.build.name); });

// ---------------------------------------------------------------- merge

struct MergeCase {
    KernelBuild<PFVxOpKernel> build;
    // The masked kernels serve several sample sizes with one body. This value selects the masks
    // that make the difference, and the sample size of the twin.
    u32 sampleBytes;
};
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.build.name; }

const MergeCase kMerge[] = {
    {{"Masked_SSE2_1", VxMergeAlternateMasked_SSE2, {eVxSSE2}}, 1},
    {{"Masked_SSE2_2", VxMergeAlternateMasked_SSE2, {eVxSSE2}}, 2},
    {{"Masked_SSE2_4", VxMergeAlternateMasked_SSE2, {eVxSSE2}}, 4},
    {{"M8_SSE41", VxMergeAlternate8_SSE41, {eVxSSE41}}, 1},
    {{"M16_SSE41", VxMergeAlternate16_SSE41, {eVxSSE41}}, 2},
    {{"M32_SSE41", VxMergeAlternate32_SSE41, {eVxSSE41}}, 4},
    {{"Masked_AVX_1", VxMergeAlternateMasked_AVX, {eVxAVX}}, 1},
    {{"Masked_AVX_2", VxMergeAlternateMasked_AVX, {eVxAVX}}, 2},
    {{"M32_AVX", VxMergeAlternate32_AVX, {eVxAVX}}, 4},
};

// Slot 0 keeps the even samples and slot 1 the odd ones. In little-endian order 0x00FF is the
// bytes FF 00, so for one-byte samples the first mask covers bytes 0, 2, 4 and so on. The two- and
// four-byte masks do the same with wider halves.
ParamArea MergeMasks(u32 b) {
    ParamArea a;
    if (b == 1) {
        a.U16(0, 0x00FF);
        a.U16(1, 0xFF00);
    } else if (b == 2) {
        a.U32(0, 0x0000FFFF);
        a.U32(1, 0xFFFF0000);
    } else {
        a.U64(0, 0x00000000FFFFFFFFull);
        a.U64(1, 0xFFFFFFFF00000000ull);
    }
    return a;
}

class MergeBuilds : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeBuilds, MatchesScalar) {
    const MergeCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    const ParamArea params = MergeMasks(c.sampleBytes);
    for (u32 count : kCounts) {
        // Four-byte samples run only on multiples of 8 units, so counts 4, 12, 28 and 68 are left
        // out for them.
        if (c.sampleBytes == 4 && count % 8) continue;
        GuardedBuffer a(16 * count), b(16 * count), out(16 * count);
        vxtest::FillPattern(a.data(), a.size(), 3);
        vxtest::FillPattern(b.data(), b.size(), 4);
        // The source argument is an array of two row pointers and not pixel data. rows[0] supplies
        // the even samples and rows[1] the odd ones, so their order matters.
        const void* rows[2] = {a.data(), b.data()};
        std::vector<u8> want(out.size());
        VxMergeAlternate_Ref(want.data(), rows, count, c.sampleBytes);
        c.build.fn(out.data(), rows, count, params.bytes);
        ASSERT_EQ(0, std::memcmp(want.data(), out.data(), out.size())) << "count " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(All, MergeBuilds, testing::ValuesIn(kMerge), [](const auto& i) { return std::string(i.param.build.name); });

TEST(MergeAlternate, NamedRows) {
    // 32 samples of two bytes are 64 bytes, one step of count 4.
    alignas(64) u16 a[32], b[32], out[32];
    for (u16 i = 0; i < 32; ++i) {
        a[i] = u16(i + 1);
        b[i] = u16(10 * (i + 1));
    }
    const void* rows[2] = {a, b};
    const ParamArea m16 = MergeMasks(2);
    // Sample i comes from the row of its parity at the same index: out[0] = a[0] = 1, out[1] =
    // b[1] = 20, out[2] = a[2] = 3, out[3] = b[3] = 40.
    VxMergeAlternateMasked_SSE2(out, rows, 4, m16.bytes);
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(20, out[1]);
    EXPECT_EQ(3, out[2]);
    EXPECT_EQ(40, out[3]);
    // The samples after the fourth are zero in both rows, so only the first four tell the rows
    // apart.
    alignas(64) u8 a8[64] = {1, 2, 3, 4}, b8[64] = {5, 6, 7, 8}, o8[64];
    const void* rows8[2] = {a8, b8};
    const ParamArea m8 = MergeMasks(1);
    VxMergeAlternateMasked_SSE2(o8, rows8, 4, m8.bytes);
    EXPECT_EQ(1, o8[0]);
    EXPECT_EQ(6, o8[1]);
    EXPECT_EQ(3, o8[2]);
    EXPECT_EQ(8, o8[3]);
}

}  // namespace

// Every build of the export packing kernels against its scalar twin, with
// the output against guard pages on both sides; then named values and the
// selection.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/Pack.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::ParamArea;

// Copies four 16-byte shuffle tables into slots 0 to 3 of the parameter area. The argument must
// point to at least four rows.
ParamArea Patterns(const u8 (*p)[16]) {
    ParamArea r;
    for (int k = 0; k < 4; ++k) r.Bytes(k, p[k]);
    return r;
}

struct Case {
    const char* name;
    // The twin has the same signature as the build, so both are called with identical arguments.
    PFVxOpKernel fn, ref;
    std::vector<EVxCPUFeature> needs;
    // in and out give the size ratio of a row, and granule the smallest count a kernel accepts,
    // with larger counts being multiples of it. For 6, 4, 3 the smallest row is 48 bytes in and 32
    // bytes out.
    u32 in, out, granule;
    // Only the shuffling builds carry tables. One function handles both 8- and 16-bit samples, and
    // the table decides which, so it must match the twin in the same row.
    ParamArea params;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

const Case kCases[] = {
    {"VxDropFourthChannel_SSSE3_U8",
     VxDropFourthChannel_SSSE3,
     VxDropFourthChannelU8_Ref,
     {eVxSSSE3},
     4,
     3,
     4,
     Patterns(kVxDropFourthPatternsU8)},
    {"VxDropFourthChannel_SSSE3_U16",
     VxDropFourthChannel_SSSE3,
     VxDropFourthChannelU16_Ref,
     {eVxSSSE3},
     4,
     3,
     4,
     Patterns(kVxDropFourthPatternsU16)},
    {"VxDropFourthChannel_SSE41_U8",
     VxDropFourthChannel_SSE41,
     VxDropFourthChannelU8_Ref,
     {eVxSSE41},
     4,
     3,
     4,
     Patterns(kVxDropFourthPatternsU8)},
    {"VxDropFourthChannel_SSE41_U16",
     VxDropFourthChannel_SSE41,
     VxDropFourthChannelU16_Ref,
     {eVxSSE41},
     4,
     3,
     4,
     Patterns(kVxDropFourthPatternsU16)},
    {"VxDropFourthChannelU8_SSE2", VxDropFourthChannelU8_SSE2, VxDropFourthChannelU8_Ref, {eVxSSE2}, 4, 3, 4, {}},
    {"VxDropFourthChannelU16_SSE2", VxDropFourthChannelU16_SSE2, VxDropFourthChannelU16_Ref, {eVxSSE2}, 4, 3, 4, {}},
    {"VxDropFourthChannelF32_SSE2", VxDropFourthChannelF32_SSE2, VxDropFourthChannelF32_Ref, {eVxSSE2}, 4, 3, 4, {}},
    {"VxDropFourthChannelF32_SSE41", VxDropFourthChannelF32_SSE41, VxDropFourthChannelF32_Ref, {eVxSSE41}, 4, 3, 4, {}},
    {"VxPackRGB10_SSE2", VxPackRGB10_SSE2, VxPackRGB10_Ref, {eVxSSE2}, 4, 2, 4, {}},
    {"VxPackRGB10_AVX", VxPackRGB10_AVX, VxPackRGB10_Ref, {eVxAVX}, 4, 2, 4, {}},
    {"VxPackRGB10_AVX2", VxPackRGB10_AVX2, VxPackRGB10_Ref, {eVxAVX2}, 4, 2, 4, {}},
    {"VxPackRGB10FromRGB_SSE2", VxPackRGB10FromRGB_SSE2, VxPackRGB10FromRGB_Ref, {eVxSSE2}, 6, 4, 3, {}},
    {"VxPackRGB10FromRGB_SSSE3", VxPackRGB10FromRGB_SSSE3, VxPackRGB10FromRGB_Ref, {eVxSSSE3}, 6, 4, 3, {}},
    {"VxPackRGB10FromRGB_AVX", VxPackRGB10FromRGB_AVX, VxPackRGB10FromRGB_Ref, {eVxAVX}, 6, 4, 3, {}},
};

class PackBuilds : public testing::TestWithParam<Case> {};

TEST_P(PackBuilds, MatchesScalarInsideItsRows) {
    const Case& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c);
    for (u32 steps : {1u, 2u, 3u, 7u, 33u}) {
        const u32 count = steps * c.granule;
        // Counts are in 16-byte units of input. Multiplying before dividing keeps the size exact:
        // 33 steps of 4 make 132 units, 2112 bytes in and 1584 bytes out at 4 to 3.
        const size_t inBytes = 16 * size_t(count), outBytes = inBytes * c.out / c.in;
        GuardedBuffer src(inBytes);
        vxtest::FillPattern(src.data(), inBytes, steps);
        std::memset(src.data(), 0xFF, 16);  // saturated samples, float NaN patterns
        std::vector<u8> want(outBytes);
        c.ref(want.data(), src.data(), count, c.params.bytes);
        // One guarded side per run: the first placement catches a store past the end of the row,
        // the second a store ahead of its start. The twin's output serves both.
        for (auto guard : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
            GuardedBuffer dst(outBytes, guard);
            c.fn(dst.data(), src.data(), count, c.params.bytes);
            ASSERT_EQ(0, std::memcmp(dst.data(), want.data(), outBytes)) << c.name << " count " << count;
        }
        // This ratio belongs to the VxPackRGB10 builds alone.
        if (c.in == 4 && c.out == 2) {
            // The 10-bit words go straight into caller rows at any address.
            std::vector<u8> dst(outBytes + 4, 0xEE);
            // Starting 4 bytes into the vector takes the destination off 16-byte alignment. The
            // 0xEE bytes in front must survive, which the last check confirms.
            c.fn(dst.data() + 4, src.data(), count, c.params.bytes);
            ASSERT_EQ(0, std::memcmp(dst.data() + 4, want.data(), outBytes)) << c.name << " count " << count << " unaligned";
            ASSERT_EQ(std::vector<u8>(4, 0xEE), std::vector<u8>(dst.begin(), dst.begin() + 4)) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, PackBuilds, testing::ValuesIn(kCases), CaseName);

TEST(PackScalar, DropFourthKeepsPixelOrder) {
    std::vector<u8> in(64), out(48);
    for (int i = 0; i < 64; ++i) in[i] = u8(i + 1);
    VxDropFourthChannelU8_Ref(out.data(), in.data(), 4, nullptr);
    // Input byte n holds n + 1, so channel c of pixel p is 4 * p + c + 1. Pixel 1 puts 5, 6, 7 at
    // output bytes 3 to 5, and the 8 is dropped.
    for (int p = 0; p < 16; ++p)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(4 * p + c + 1, out[3 * p + c]);
}

TEST(PackScalar, TenBitWordFields) {
    // Two pixels of four samples. Red goes to bit 22, green to bit 12 and blue to bit 2. The
    // fourth sample, 77 or 0xFFFF, must leave no trace, and the low two bits stay zero.
    const u16 px[8] = {1023, 0, 1023, 77, 1, 2, 3, 0xFFFF};
    std::vector<u16> in(32, 0);
    std::memcpy(in.data(), px, 16);
    u32 w[16];
    VxPackRGB10_Ref(w, in.data(), 4, nullptr);
    EXPECT_EQ(1023u << 22 | 1023u << 2, w[0]);
    EXPECT_EQ(0u, w[0] & 3);
    EXPECT_EQ(1u << 22 | 2u << 12 | 3u << 2, w[1]);
    // Only the low 10 bits of red survive the shift.
    std::vector<u16> rgb(24, 0);
    // Red 0x7FF has eleven bits set. Shifted left by 22 its top bit leaves the 32-bit word, so
    // 0x3FF remains.
    rgb[0] = 0x7FF, rgb[1] = 0x400 | 5, rgb[2] = 9;
    u32 v[8];
    VxPackRGB10FromRGB_Ref(v, rgb.data(), 3, nullptr);
    EXPECT_EQ(0x3FFu << 22 | 5u << 12 | 9u << 2, v[0]);
}

TEST(PackSelection, FollowsFeatureOrder) {
    const CVxCPUInfo sse2 = CVxCPUInfo::FromFeatures({eVxSSE2});
    // The lists name the lower levels as well, because the set holds just the features given.
    const CVxCPUInfo ssse3 = CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3});
    const CVxCPUInfo avx = CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX});
    const CVxCPUInfo avx2 = CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxAVX2});
    // The first argument is the sample size in bytes.
    EXPECT_EQ(VxDropFourthChannelU8_SSE2, SelectDropFourthChannel(1, sse2));
    EXPECT_EQ(VxDropFourthChannelU16_SSE2, SelectDropFourthChannel(2, sse2));
    // From SSSE3 on, sizes 1 and 2 share one function, so the caller must supply the table for its
    // size.
    EXPECT_EQ(VxDropFourthChannel_SSSE3, SelectDropFourthChannel(2, ssse3));
    EXPECT_EQ(VxDropFourthChannel_SSE41, SelectDropFourthChannel(1, avx));
    // The float version has no SSSE3 build and stays on SSE2 until SSE4.1.
    EXPECT_EQ(VxDropFourthChannelF32_SSE2, SelectDropFourthChannel(4, ssse3));
    EXPECT_EQ(VxDropFourthChannelF32_SSE41, SelectDropFourthChannel(4, avx));
    // No kernel exists for three-byte samples. The result is null, which a caller has to check
    // before calling through it.
    EXPECT_EQ(nullptr, SelectDropFourthChannel(3, avx));
    EXPECT_EQ(VxPackRGB10_AVX, SelectPackRGB10(avx));
    EXPECT_EQ(VxPackRGB10_AVX2, SelectPackRGB10(avx2));
    EXPECT_EQ(VxPackRGB10FromRGB_AVX, SelectPackRGB10FromRGB(avx));
    // The two packers differ at this level: four-channel input has no SSSE3 build, while
    // three-channel input does.
    EXPECT_EQ(VxPackRGB10_SSE2, SelectPackRGB10(ssse3));
    EXPECT_EQ(VxPackRGB10FromRGB_SSSE3, SelectPackRGB10FromRGB(ssse3));
    EXPECT_EQ(VxPackRGB10FromRGB_SSE2, SelectPackRGB10FromRGB(sse2));
}

}  // namespace

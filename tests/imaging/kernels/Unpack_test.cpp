// Every build of the import unpacking, widening and 4:2:2 kernels against
// its scalar twin, over counts of one to several granules and against guard
// pages on both sides of the output; then the scalar twins on named values.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/Unpack.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::ParamArea;

// One kernel build, the reference it must equal, and the shape of its data. A count is in 16-byte
// source vectors; in and out give only the ratio of source to output bytes, and granule is the
// smallest count the test passes, with larger ones being multiples of it. For the 12x9 unpacking
// (8, 9, 4) one granule is 64 source bytes and 72 output bytes. Each entry of params fills the
// parameter area for a separate run; the default single entry does nothing, so a row without
// parameters still runs once.
struct Case {
    const char* name;
    PFVxOpKernel fn;
    PFVxOpKernel ref;
    std::vector<EVxCPUFeature> needs;
    u32 in, out, granule;
    std::vector<std::function<void(ParamArea&)>> params = {[](ParamArea&) {}};
};

// Without this, GoogleTest would print a failing case as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

// Parameters for the byte-shuffle expansion of 8-bit pixels: the fourth byte set to ones in slot
// 0, then the two patterns. Expand16 feeds the same SSSE3 kernel with 16-bit patterns, so only the
// parameters tell the two formats apart.
void Expand8(ParamArea& p) {
    p.U32(0, 0xFF000000u);
    p.Bytes(1, kVxExpandRGBPatternsU8[0]);
    p.Bytes(2, kVxExpandRGBPatternsU8[1]);
}
void Expand16(ParamArea& p) {
    p.U64(0, 0xFFFF000000000000ull);
    p.Bytes(1, kVxExpandRGBPatternsU16[0]);
    p.Bytes(2, kVxExpandRGBPatternsU16[1]);
}
// The fourth float is 1.0 in the first vector, and the second vector is a mask with ones over the
// first three floats and zeros over the fourth.
void ExpandF(ParamArea& p) {
    const float one[4] = {0, 0, 0, 1.0f};
    const u32 keep[4] = {~0u, ~0u, ~0u, 0};
    p.Bytes(0, one);
    p.Bytes(1, keep);
}
void Pairs8(ParamArea& p) {
    p.U32(0, 0xFF000000u);
    p.Bytes(1, kVxPair422PatternsU8[0]);
    p.Bytes(2, kVxPair422PatternsU8[1]);
}
void Pairs16(ParamArea& p) {
    // Words 3 and 7 receive 1023, the largest 10-bit value. The mask keeps words 0, 1, 2 and 4,
    // the places where samples land: a b d in the first pixel and c alone in the second.
    const u16 fourth[8] = {0, 0, 0, 1023, 0, 0, 0, 1023}, keep[8] = {0xFFFF, 0xFFFF, 0xFFFF, 0, 0xFFFF, 0, 0, 0};
    p.Bytes(0, fourth);
    p.Bytes(1, keep);
}
// The same result as Pairs16, reached through byte patterns instead of a mask, so that the 8-bit
// shuffle kernel can also expand 16-bit pairs.
void Pairs16Shuffle(ParamArea& p) {
    const u16 fourth[8] = {0, 0, 0, 1023, 0, 0, 0, 1023};
    p.Bytes(0, fourth);
    p.Bytes(1, kVxPair422PatternsU16[0]);
    p.Bytes(2, kVxPair422PatternsU16[1]);
}
// Captures by value, because the returned setter is called long after this function has returned.
std::function<void(ParamArea&)> Black(u16 b) {
    return [b](ParamArea& p) { p.U16(0, b); };
}
std::function<void(ParamArea&)> Reorder(bool opaque) {
    return [opaque](ParamArea& p) {
        // With opaque set, ones are combined into every fourth word, which then reads 65535
        // whatever the pattern put there; zero leaves the reordered word visible.
        p.U64(0, opaque ? 0xFFFF000000000000ull : 0);
        p.Bytes(1, kVxReorder422Pattern);
    };
}

// Expands to the first four members of a Case without outer braces, so each row goes on with its
// own sizes and parameters after it.
#define B(fn, ref, ...) \
#fn, fn, ref, { __VA_ARGS__ }

// GoogleTest requires unique names within a suite, so rows that test one kernel with two formats
// spell out a name with a suffix instead of using B. Rows with an empty feature list compare one
// scalar form with another. Black levels of 0 and 65535 are the two ends: the first changes
// nothing, the second turns every sample into 0.
const Case kCases[] = {
    {B(VxSubtractBlackU16_SSE2, VxSubtractBlackU16_Ref, eVxSSE2), 4, 4, 1, {Black(0), Black(4096), Black(65535)}},
    {B(VxSubtractBlackU16_AVX2, VxSubtractBlackU16_Ref, eVxAVX2), 4, 4, 1, {Black(0), Black(4096), Black(65535)}},
    {B(VxSubtractBlackU16_AVX512, VxSubtractBlackU16_Ref, eVxAVX512BW), 4, 4, 1, {Black(1), Black(4096)}},
    {B(VxUnpackBits12x9_SSE2, VxUnpackBits12x9_Ref, eVxSSE2), 8, 9, 4},
    {B(VxUnpack12LE_SSE2, VxUnpack12LE_Ref, eVxSSE2), 3, 4, 3},
    {B(VxUnpack12LE_SSSE3, VxUnpack12LE_Ref, eVxSSSE3), 3, 4, 3},
    {B(VxUnpack12BE_SSE2, VxUnpack12BE_Ref, eVxSSE2), 3, 4, 3},
    {B(VxUnpack12BE_SSSE3, VxUnpack12BE_Ref, eVxSSSE3), 3, 4, 3},
    {B(VxUnpack12BE_AVX2, VxUnpack12BE_Ref, eVxAVX2), 3, 4, 3},
    {B(VxUnpack14BE_SSE2, VxUnpack14BE_Ref, eVxSSE2), 7, 8, 7},
    {B(VxUnpack14BE_SSSE3, VxUnpack14BE_Ref, eVxSSSE3), 7, 8, 7},
    {B(VxUnpack10LE_SSE2, VxUnpack10LE_Ref, eVxSSE2), 5, 8, 5},
    {B(VxUnpack10LE_SSSE3, VxUnpack10LE_Ref, eVxSSSE3), 5, 8, 5},
    {B(VxUnpack10BE_SSE2, VxUnpack10BE_Ref, eVxSSE2), 5, 8, 5},
    {B(VxUnpack10BE_SSSE3, VxUnpack10BE_Ref, eVxSSSE3), 5, 8, 5},
    {B(VxUnpackRGBA10Word_SSE2, VxUnpackRGBA10Word_Ref, eVxSSE2), 2, 4, 1},
    {B(VxUnpackRGB10Word_SSE2, VxUnpackRGB10Word_Ref, eVxSSE2), 4, 6, 4},
    {B(VxUnpackRGB10WordReversed_SSE2, VxUnpackRGB10WordReversed_Ref, eVxSSE2), 4, 6, 4},
    {B(VxUnpackRGB10WordReversed_AVX2, VxUnpackRGB10WordReversed_Ref, eVxAVX2), 4, 6, 4},
    {B(VxUnpackRGB10WordReversed_AVX512, VxUnpackRGB10WordReversed_Ref, eVxAVX512F), 4, 6, 4},
    {B(VxUnpackRGB10WordLow_SSE2, VxUnpackRGB10WordLow_Ref, eVxSSE2), 4, 6, 4},
    {B(VxDecodeExpMantU16_SSE2, VxDecodeExpMantU16_Ref, eVxSSE2), 4, 4, 1},
    {B(VxDecodeExpMantU16_SSSE3, VxDecodeExpMantU16_Ref, eVxSSSE3), 4, 4, 1},
    {B(VxDecodeExpMantU16_AVX2, VxDecodeExpMantU16_Ref, eVxAVX2), 4, 4, 1},
    {B(VxExpandRGBToRGBAU8_SSE2, VxExpandRGBToRGBAU8_Ref, eVxSSE2), 3, 4, 3},
    {"VxExpandRGBToRGBA_SSSE3_U8", VxExpandRGBToRGBA_SSSE3, VxExpandRGBToRGBAU8_Ref, {eVxSSSE3}, 3, 4, 3, {Expand8}},
    {B(VxExpandRGBToRGBAU16_SSE2, VxExpandRGBToRGBAU16_Ref, eVxSSE2), 3, 4, 3},
    {"VxExpandRGBToRGBA_SSSE3_U16", VxExpandRGBToRGBA_SSSE3, VxExpandRGBToRGBAU16_Ref, {eVxSSSE3}, 3, 4, 3, {Expand16}},
    {B(VxExpandRGBToRGBAF32_SSE2, VxExpandRGBToRGBAF32_Ref, eVxSSE2), 3, 4, 3, {ExpandF}},
    {B(VxExpandRGBToRGBAF32_SSE41, VxExpandRGBToRGBAF32_Ref, eVxSSE41), 3, 4, 3, {ExpandF}},
    {B(VxWidenU8ToU16_SSE2, VxWidenU8ToU16_Ref, eVxSSE2), 2, 4, 1},
    {B(VxTakeLowHalves_SSE2, VxTakeLowHalves_Ref, eVxSSE2), 4, 2, 2},
    {B(VxTakeHighHalves_SSE2, VxTakeHighHalves_Ref, eVxSSE2), 4, 2, 2},
    {B(VxShuffleOrU16_SSSE3, VxShuffleOrU16_Ref, eVxSSSE3), 4, 4, 1, {Reorder(false), Reorder(true)}},
    {B(VxShuffleOrU16_AVX2, VxShuffleOrU16_Ref, eVxAVX2), 4, 4, 1, {Reorder(false), Reorder(true)}},
    {B(VxShuffleOrU16_AVX512, VxShuffleOrU16_Ref, eVxAVX512BW), 4, 4, 1, {Reorder(false), Reorder(true)}},
    // The word-shuffle reorder must give what the byte pattern gives.
    {"VxReorder422U16_SSE2", VxReorder422U16_SSE2, VxShuffleOrU16_Ref, {eVxSSE2}, 4, 4, 1, {Reorder(false), Reorder(true)}},
    {"VxReorder422U16_Ref", VxReorder422U16_Ref, VxShuffleOrU16_Ref, {}, 4, 4, 1, {Reorder(false), Reorder(true)}},
    {"VxShuffleOrU8_SSSE3_U8", VxShuffleOrU8_SSSE3, VxShuffleOrU8_Ref, {eVxSSSE3}, 2, 4, 1, {Pairs8}},
    {"VxShuffleOrU8_SSSE3_U16", VxShuffleOrU8_SSSE3, VxShuffleOrU8_Ref, {eVxSSSE3}, 2, 4, 1, {Pairs16Shuffle}},
    {B(VxUnpack422U8_SSE2, VxUnpack422U8_Ref, eVxSSE2), 2, 4, 1, {Pairs8}},
    {"VxUnpack422U8_Ref", VxUnpack422U8_Ref, VxShuffleOrU8_Ref, {}, 2, 4, 1, {Pairs8}},
    {B(VxUnpack422U16_SSE2, VxUnpack422U16_Ref, eVxSSE2), 2, 4, 1, {Pairs16}},
    {B(VxReorderFixed29_SSE2, VxReorderFixed29_Ref, eVxSSE2), 4, 4, 1},
};

class UnpackBuilds : public testing::TestWithParam<Case> {};

TEST_P(UnpackBuilds, MatchesScalarInsideItsRows) {
    const Case& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c);
    for (size_t ps = 0; ps < c.params.size(); ++ps) {
        ParamArea params;
        c.params[ps](params);
        // The unpaired-reference cases (Ref against another Ref) take the
        // pattern parameters of the shuffle form for the reference only.
        ParamArea refParams = params;
        if (c.ref == VxShuffleOrU8_Ref && c.fn == VxUnpack422U8_Ref) Pairs8(refParams);
        // For cases with granule 1, one step is a single 16-byte vector, less than a 32- or
        // 64-byte register, so the wide builds have to handle short and leftover counts. With
        // 12-bit data, 67 steps are 201 vectors: 3216 bytes in, 4288 out.
        for (u32 steps : {1u, 2u, 3u, 5u, 16u, 67u}) {
            const u32 count = steps * c.granule;
            // Multiplies before dividing, so that 64 * 9 / 8 gives 72 with nothing lost.
            const size_t inBytes = 16 * size_t(count), outBytes = inBytes * c.out / c.in;
            GuardedBuffer src(inBytes);
            // The seed changes with the count and the parameter set, so the runs do not all see
            // the same data.
            vxtest::FillPattern(src.data(), inBytes, steps * 7 + u32(ps));
            // Odd values first: all ones, all zeros, sign bits.
            std::memset(src.data(), 0xFF, inBytes < 16 ? inBytes : 16);
            // Both outputs start with the same filler. Bytes that neither kernel writes compare
            // equal, while a byte that only one of them writes shows up as a difference unless it
            // happens to be 0xCD.
            std::vector<u8> want(outBytes, 0xCD);
            c.ref(want.data(), src.data(), count, refParams.bytes);
            // Moves the output against a guard page at its end, then at its start, so that a store
            // outside the expected size faults.
            for (auto guard : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
                GuardedBuffer dst(outBytes, guard);
                std::memset(dst.data(), 0xCD, outBytes);
                c.fn(dst.data(), src.data(), count, params.bytes);
                ASSERT_EQ(0, std::memcmp(dst.data(), want.data(), outBytes)) << c.name << " count " << count << " params " << ps;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, UnpackBuilds, testing::ValuesIn(kCases), CaseName);

// ---------------------------------------------------------------- named values

std::vector<u16> RunRef(PFVxOpKernel k, const std::vector<u8>& bytes, u32 in, u32 out, const ParamArea& p = ParamArea()) {
    std::vector<u8> src(bytes);
    // Rounds the input up to whole groups of in vectors and fills with zeros, since a kernel takes
    // full vectors only. Three bytes with in = 3 become 48 bytes and a count of 3.
    src.resize((src.size() + 16 * in - 1) / (16 * in) * 16 * in, 0);
    const u32 count = u32(src.size() / 16);
    // Sized in 16-bit samples, eight to a vector, for the whole padded input: a count of 3 at 3 to
    // 4 gives 32 samples.
    std::vector<u16> dst(count * 8 * out / in);
    k(dst.data(), src.data(), count, p.bytes);
    dst.resize(bytes.size() / 2 * out / in);  // the samples of the given bytes
    return dst;
}

TEST(UnpackScalar, NamedSamples) {
    // The two packings differ in which half of the middle byte belongs to the first sample.
    // Little-endian puts the low half on top of 0x21, giving 0x321; big-endian appends the high
    // half below it, giving 0x214.
    auto r = RunRef(VxUnpack12LE_Ref, {0x21, 0x43, 0x65}, 3, 4);
    EXPECT_EQ(0x321, r[0]);
    EXPECT_EQ(0x654, r[1]);
    r = RunRef(VxUnpack12BE_Ref, {0x21, 0x43, 0x65}, 3, 4);
    EXPECT_EQ(0x214, r[0]);
    EXPECT_EQ(0x365, r[1]);
    // The leading ten bits are ones here, reading from the top bit of byte 0 on; the little-endian
    // input below sets the lowest ten bits instead, 0xFF and then 0x03.
    r = RunRef(VxUnpack10BE_Ref, {0xFF, 0xC0, 0, 0, 0}, 5, 8);
    EXPECT_EQ((std::vector<u16>{1023, 0, 0, 0}), std::vector<u16>(r.begin(), r.begin() + 4));
    r = RunRef(VxUnpack10LE_Ref, {0xFF, 0x03, 0, 0, 0}, 5, 8);
    EXPECT_EQ((std::vector<u16>{1023, 0, 0, 0}), std::vector<u16>(r.begin(), r.begin() + 4));
    // Three 10-bit fields from the top down, with the two lowest bits left clear. The fourth
    // sample is still expected to be 1023, so it is an opaque fill and not read from those bits.
    const u32 word = 1023u << 22 | 0u << 12 | 1023u << 2;
    std::vector<u8> w(4);
    std::memcpy(w.data(), &word, 4);
    r = RunRef(VxUnpackRGBA10Word_Ref, w, 2, 4);
    EXPECT_EQ((std::vector<u16>{1023, 0, 1023, 1023}), std::vector<u16>(r.begin(), r.begin() + 4));
    // Most significant bit first: 14-bit samples 0x3FFF, 1, 0x2000, 0x155.
    const u64 group = u64(0x3FFF) << 42 | u64(1) << 28 | u64(0x2000) << 14 | 0x155;
    std::vector<u8> g(7);
    // Writes the 56-bit group highest byte first, shifting by 48 for byte 0 down to 0 for byte 6,
    // whatever the byte order of the processor.
    for (int i = 0; i < 7; ++i) g[i] = u8(group >> (48 - 8 * i));
    r = RunRef(VxUnpack14BE_Ref, g, 7, 8);
    EXPECT_EQ((std::vector<u16>{0x3FFF, 1, 0x2000, 0x155}), std::vector<u16>(r.begin(), r.begin() + 4));
}

TEST(UnpackScalar, BlackOffsetIsSubtractedWithSaturation) {
    // The black offset is subtracted (not a fill value): 4095 -> 0, 4097 -> 1.
    const u16 v[8] = {4095, 4096, 4097, 65535, 0, 1, 8000, 4096};
    std::vector<u8> bytes(16);
    std::memcpy(bytes.data(), v, 16);
    ParamArea p;
    p.U16(0, 4096);
    // Samples below the offset stop at 0: without saturation the sample 0 would wrap to 61440.
    // Above it the difference is plain, as in 8000 - 4096 = 3904.
    EXPECT_EQ((std::vector<u16>{0, 0, 1, 61439, 0, 0, 3904, 0}), RunRef(VxSubtractBlackU16_Ref, bytes, 4, 4, p));
}

// The expected values fit an exponent e = code >> 9 and a nine-bit mantissa m. Codes below 1024
// lose 256 and stop at 0, so 300 gives 44. From e = 2 up the value is (512 + m) * 2^(e-1) - 256 +
// 2^(e-2) - 1: code 2048 has e = 4 and m = 0, giving 4096 - 256 + 3 = 3843. Codes of 4096 and
// above give 0.
TEST(UnpackScalar, ExponentMantissaDecoding) {
    struct {
        u16 in, out;
    } const kCases[] = {{0, 0},       {0x0200, 256}, {0x0E00 + 511, 65247}, {256, 0},    {300, 44},  {1535, 1790},
                        {1536, 1793}, {2048, 3843},  {4095, 65247},         {0x1000, 0}, {0xFFFF, 0}};
    for (const auto& c : kCases) {
        std::vector<u8> bytes(16);
        // Only the first of the eight samples carries the code; the others stay zero and are not
        // checked.
        std::memcpy(bytes.data(), &c.in, 2);
        EXPECT_EQ(c.out, RunRef(VxDecodeExpMantU16_Ref, bytes, 4, 4)[0]) << "code " << c.in;
    }
}

TEST(UnpackScalar, BitPacked12x9) {
    // Nine 12-bit samples through the field order B0 A0 A1 C0 C1 B1 B2 A2 A3 C2 C3 B3.
    const u32 s[9] = {0xABC, 0x123, 0xFFF, 0x000, 0x800, 0x001, 0x555, 0xAAA, 0x7E1};
    u64 stream[2] = {};  // 108 bits, most significant first
    auto bit = [&](int i) { return (s[i / 12] >> (11 - i % 12)) & 1; };
    u32 field[12] = {};
    // Regroups the same 108 bits from nine 12-bit samples into twelve 9-bit fields, top bit first.
    // Field 0 is the upper nine bits of 0xABC, 0x157; field 1 joins its last three bits to the
    // first six of 0x123, giving 0x104.
    for (int i = 0; i < 108; ++i) field[i / 9] = field[i / 9] << 1 | bit(i);
    (void)stream;
    // field[f] holds stream fields in order B0 A0 A1 C0 C1 B1 B2 A2 A3 C2 C3 B3.
    u32 A[4], Bf[4], C[4];
    Bf[0] = field[0], A[0] = field[1], A[1] = field[2], C[0] = field[3], C[1] = field[4], Bf[1] = field[5];
    Bf[2] = field[6], A[2] = field[7], A[3] = field[8], C[2] = field[9], C[3] = field[10], Bf[3] = field[11];
    std::vector<u8> bytes(16);
    for (int k = 0; k < 4; ++k) {
        // Each word holds its fields at bits 0, 10 and 20. The five spare bits are set to ones so
        // that a kernel failing to mask them off would corrupt a sample.
        const u32 w = A[k] | Bf[k] << 10 | C[k] << 20 | (1u << 9) | (1u << 19) | (7u << 29);  // unread bits set
        std::memcpy(bytes.data() + 4 * k, &w, 4);
    }
    const auto r = RunRef(VxUnpackBits12x9_Ref, bytes, 8, 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(s[i], r[i]) << i;
}

TEST(UnpackScalar, ImportSteps) {
    // Codes 19 and 20: words 0..7 -> 3 0 1 4 7 2 5 6, then opaque fourth samples.
    const u16 w[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<u8> bytes(16);
    std::memcpy(bytes.data(), w, 16);
    ParamArea p;
    // No fourth-word mask has been set yet, so words 3 and 7 show what the reorder itself puts
    // there, 4 and 6. The next call combines ones into the same places and hides them.
    EXPECT_EQ((std::vector<u16>{3, 0, 1, 4, 7, 2, 5, 6}), RunRef(VxReorder422U16_Ref, bytes, 4, 4, p));
    p.U64(0, 0xFFFF000000000000ull);
    EXPECT_EQ((std::vector<u16>{3, 0, 1, 65535, 7, 2, 5, 65535}), RunRef(VxReorder422U16_Ref, bytes, 4, 4, p));
    // Code 29: w1 w0 w4 w2 w5 0 0 w6 (0-based words 0..7 hold 0..7).
    EXPECT_EQ((std::vector<u16>{1, 0, 4, 2, 5, 0, 0, 6}), RunRef(VxReorderFixed29_Ref, bytes, 4, 4));
    // Pair expansion, 8-bit: 16 128 235 64 -> (16 128 64 255) (235 0 0 255).
    const auto q = RunRef(VxUnpack422U8_Ref, {16, 128, 235, 64}, 2, 4);
    u8 px[8];
    std::memcpy(px, q.data(), 8);
    EXPECT_EQ((std::vector<u8>{16, 128, 64, 255, 235, 0, 0, 255}), std::vector<u8>(px, px + 8));
    // Pair expansion, 10-bit words a b c d -> (a b d 1023) (c 0 0 1023).
    Pairs16(p);
    const u16 abcd[4] = {11, 22, 33, 44};
    std::vector<u8> b4(8);
    std::memcpy(b4.data(), abcd, 8);
    // Depends on Pairs16 having replaced the mask left in slot 0 by the reorder check above.
    const auto e = RunRef(VxUnpack422U16_Ref, b4, 2, 4, p);
    EXPECT_EQ((std::vector<u16>{11, 22, 44, 1023, 33, 0, 0, 1023}), std::vector<u16>(e.begin(), e.begin() + 8));
    // Codes 6 and 7: bytes 10, 20 -> 10 0 20 0.
    const auto wide = RunRef(VxWidenU8ToU16_Ref, {10, 20}, 2, 4);
    EXPECT_EQ(10, wide[0]);
    EXPECT_EQ(20, wide[1]);
}

// ---------------------------------------------------------------- selection

TEST(UnpackSelection, FollowsFeatureOrder) {
    const CVxCPUInfo sse2 = CVxCPUInfo::FromFeatures({eVxSSE2});
    const CVxCPUInfo ssse3 = CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3});
    const CVxCPUInfo avx2 = CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxAVX2});
    // A code names a format and the features choose the build. Codes 11 and 37 both lead to
    // big-endian 12-bit kernels, and a format with no AVX2 build falls back to SSSE3, or to SSE2
    // as code 28 does.
    EXPECT_EQ(VxUnpack12BE_SSE2, SelectUnpackKernel(11, sse2));
    EXPECT_EQ(VxUnpack12BE_SSSE3, SelectUnpackKernel(11, ssse3));
    EXPECT_EQ(VxUnpack12BE_AVX2, SelectUnpackKernel(37, avx2));
    EXPECT_EQ(VxUnpack10BE_SSSE3, SelectUnpackKernel(26, avx2));
    EXPECT_EQ(VxUnpack14BE_SSSE3, SelectUnpackKernel(12, avx2));
    EXPECT_EQ(VxUnpack10LE_SSSE3, SelectUnpackKernel(13, avx2));
    EXPECT_EQ(VxUnpack10LE_SSE2, SelectUnpackKernel(13, sse2));
    EXPECT_EQ(VxUnpackRGB10Word_SSE2, SelectUnpackKernel(28, avx2));
    EXPECT_EQ(VxDecodeExpMantU16_SSSE3,
              SelectUnpackKernel(38, CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX})));
    EXPECT_EQ(VxUnpackRGB10WordReversed_AVX2, SelectUnpackKernel(36, avx2));
    EXPECT_EQ(VxDecodeExpMantU16_SSSE3, SelectUnpackKernel(38, ssse3));
    EXPECT_EQ(VxSubtractBlackU16_AVX2, SelectUnpackKernel(8, avx2));
    // Codes outside 8 to 38 give null, which a caller has to check for. Every code inside that
    // range must find a kernel with SSE2 alone.
    for (u32 code : {0u, 3u, 7u, 39u, 255u}) EXPECT_EQ(nullptr, SelectUnpackKernel(code, avx2)) << code;
    for (u32 code = 8; code <= 38; ++code) EXPECT_NE(nullptr, SelectUnpackKernel(code, sse2)) << code;
    EXPECT_EQ(VxShuffleOrU16_AVX2, SelectShuffleOrU16(avx2));
    // The byte shuffle needs SSSE3, so with SSE2 only the word-shuffle reorder is chosen, the one
    // checked against the same reference in kCases.
    EXPECT_EQ(VxReorder422U16_SSE2, SelectShuffleOrU16(sse2));
}

}  // namespace

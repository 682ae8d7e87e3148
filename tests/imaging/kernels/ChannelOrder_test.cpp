// Every build of the channel-order, row-copy and chroma kernels against its
// scalar twin, on buffers that end (and begin) at a guard page.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/fast/VxFastFormat.h"
#include "imaging/kernels/ChannelOrder.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::ParamArea;

// A kernel with the processor features it requires. Other case types embed it, so the skip check
// works on all of them.
struct Build {
    const char* name;
    PFVxOpKernel fn;
    std::vector<EVxCPUFeature> needs;
};

std::string BuildName(const testing::TestParamInfo<Build>& info) { return info.param.name; }

// Every listed feature must be present; an empty list counts as runnable.
bool CanRun(const Build& b) {
    for (EVxCPUFeature f : b.needs)
        if (!CVxCPUInfo::Get().Has(f)) return false;
    return true;
}

// GTEST_SKIP returns from the function it stands in, so this must be used directly in the test
// body. Inside a helper it would leave only the helper, and the test would go on to run
// instructions the processor lacks.
#define SKIP_UNLESS_RUNNABLE(b) \
    if (!CanRun(b)) GTEST_SKIP() << (b).name << " cannot run on this processor"

// Odd bytes first (all-ones, sign bits, float NaN/inf/-0 patterns), then noise.
void FillOdd(u8* p, size_t n, u32 seed) {
    static const u8 kOdd[] = {0x00, 0xFF, 0x80, 0x7F, 0x00, 0x00, 0xC0, 0x7F, 0x00, 0x00, 0x80, 0x7F,
                              0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x7F, 0x7F};
    // The generator is seeded by the caller and its sequence is fixed by the C++ standard, so the
    // same seed gives the same bytes on each run.
    std::mt19937 rng(seed);
    // A buffer shorter than the table gets only its first part, and n = 0 writes nothing, which
    // the copy test relies on for count 0 with no tail.
    for (size_t i = 0; i < n; ++i) p[i] = i < sizeof kOdd ? kOdd[i] : u8(rng());
}

// ---------------------------------------------------------------- reorder

// The byte pattern equivalent to gathering samples by an order's row.
void PatternFor(u32 order, u32 sampleBytes, u8* pattern) {
    const u8* row = ChannelOrderTable[order];
    for (u32 i = 0; i < 16; ++i) {
        const u32 pixelBytes = 4 * sampleBytes;
        // Splits output byte i into its pixel, its sample within the pixel and its byte within the
        // sample. The sample is looked up in the order's row, while the other two carry over, so
        // bytes never change place inside a sample.
        const u32 pixel = i / pixelBytes, j = (i % pixelBytes) / sampleBytes, b = i % sampleBytes;
        // For order 6, whose row starts with 2, and 2-byte samples, output byte 9 is pixel 1,
        // sample 0, byte 1, and is taken from 1 * 8 + 2 * 2 + 1 = 13.
        pattern[i] = u8(pixel * pixelBytes + row[j] * sampleBytes + b);
    }
}

// Fills the parameter area the way each build expects it.
using ParamFill = void (*)(u32 order, ParamArea& p);
// The shuffle builds take the pattern itself, at the start of the area.
void ShuffleParams8(u32 order, ParamArea& p) { PatternFor(order, 1, p.bytes); }
void ShuffleParams16(u32 order, ParamArea& p) { PatternFor(order, 2, p.bytes); }
// Describes the reorder as mask and shift steps for 32-bit pixels. Slots 0 to 3 hold the mask that
// isolates source byte j, slots 4 to 7 its left shift and slots 8 to 11 its right shift, all
// indexed by the source byte. Each row must therefore be a permutation: a repeated source byte
// would overwrite its own slots and leave another byte's unset.
void Reorder8Params(u32 order, ParamArea& p) {
    const u8* row = ChannelOrderTable[order];
    for (u32 k = 0; k < 4; ++k) {
        const u32 j = row[k];  // source byte j goes to position k
        p.U32(int(j), 0xFFu << (8 * j));
        // At least one of the two shifts is 0, and both are when the byte stays put. In order 6,
        // source byte 2 goes to position 0: its mask is 0xFF0000, its left shift 0 and its right
        // shift 8 * (2 - 0) = 16. Source byte 0 goes the other way with a left shift of 16.
        p.U64Low(int(4 + j), k > j ? 8 * (k - j) : 0);
        p.U64Low(int(8 + j), j > k ? 8 * (j - k) : 0);
    }
}
// Slot k holds the byte offset of the sample that ends up in position k, hence the factor 2. Order
// 6 gives 4, 2, 0, 6.
void Reorder16Params(u32 order, ParamArea& p) {
    for (u32 k = 0; k < 4; ++k) p.U32Low(int(k), 2u * ChannelOrderTable[order][k]);
}

// A build together with the sample size it reorders and the function that writes its parameters in
// the layout it expects.
struct ReorderCase {
    Build build;
    u32 sampleBytes;
    ParamFill fill;  // null: the float table kernel for the order
};

class ReorderBuild : public testing::TestWithParam<ReorderCase> {};

// Whatever form a build's parameters take, its result must equal the scalar byte shuffle driven by
// the equivalent pattern. This puts the mask-and-shift, offset and table kernels under one
// definition of each order.
TEST_P(ReorderBuild, MatchesScalarGatherForEveryOrder) {
    const ReorderCase& c = GetParam();
    SKIP_UNLESS_RUNNABLE(c.build);
    const u32 count = 16;  // a multiple of every granule
    const size_t bytes = 16 * count;
    // The guard page goes after the buffers in one pass and before them in the other, so both
    // overruns and underruns fault.
    for (auto guard : {GuardedBuffer::Guard::kAfter, GuardedBuffer::Guard::kBefore}) {
        GuardedBuffer in(bytes, guard), out(bytes, guard);
        FillOdd(in.data(), bytes, 7);
        for (u32 order = 2; order <= 24; ++order) {
            // Two areas are needed because the build's layout can differ from the byte pattern the
            // scalar shuffle reads.
            ParamArea p, ref;
            PatternFor(order, c.sampleBytes, ref.bytes);
            std::vector<u8> expect(bytes);
            VxShuffleBytesOp_Ref(expect.data(), in.data(), count, ref.bytes);
            PFVxOpKernel fn = c.build.fn;
            // Without a fill function the order is part of the kernel itself, so the function
            // comes from the table indexed by order and c.build.fn is not used.
            if (c.fill)
                c.fill(order, p);
            else
                fn = VxReorderChannels32_SSE2[order];
            ASSERT_NE(fn, nullptr);
            fn(out.data(), in.data(), count, p.bytes);
            ASSERT_EQ(0, std::memcmp(out.data(), expect.data(), bytes)) << "order " << order;
            // In place gives the same.
            std::vector<u8> inplace(in.data(), in.data() + bytes);
            // The output buffer gets a fresh copy of the source and then serves as both arguments,
            // leaving in untouched for the next order.
            std::memcpy(out.data(), in.data(), bytes);
            fn(out.data(), out.data(), count, p.bytes);
            ASSERT_EQ(0, std::memcmp(out.data(), expect.data(), bytes)) << "in place, order " << order;
        }
    }
}

TEST_P(ReorderBuild, RgbaToBgraMovesWholeSamples) {
    const ReorderCase& c = GetParam();
    SKIP_UNLESS_RUNNABLE(c.build);
    alignas(64) u8 in[64], out[64];
    // Each byte holds its own index, so an output byte tells which source position it came from.
    for (u32 i = 0; i < 64; ++i) in[i] = u8(i);
    ParamArea p;
    PFVxOpKernel fn = c.build.fn;
    if (c.fill)
        c.fill(6, p);
    else
        fn = VxReorderChannels32_SSE2[6];
    fn(out, in, 4, p.bytes);
    const u32 s = c.sampleBytes;
    // The 64 bytes hold 16, 8 or 4 pixels for samples of 1, 2 or 4 bytes. The check spells out the
    // gather again without PatternFor, so a mistake in that helper cannot hide here.
    for (u32 px = 0; px < 64 / (4 * s); ++px)
        for (u32 j = 0; j < 4; ++j)
            for (u32 b = 0; b < s; ++b) EXPECT_EQ(out[px * 4 * s + j * s + b], in[px * 4 * s + ChannelOrderTable[6][j] * s + b]);
    // With one-byte samples the exchange can be written out in full: 10, 20, 30, 40 becomes 30,
    // 20, 10, 40.
    if (s == 1) {
        const u8 pixel[4] = {10, 20, 30, 40};
        std::memcpy(in, pixel, 4);
        fn(out, in, 4, p.bytes);
        EXPECT_EQ(out[0], 30);
        EXPECT_EQ(out[1], 20);
        EXPECT_EQ(out[2], 10);
        EXPECT_EQ(out[3], 40);
    }
}

// These are shared by two suites: the reorder cases borrow the function and feature list under
// names of their own, and the arbitrary-pattern suite uses them whole.
const Build kShuffleSSSE3{"ShuffleSSSE3", VxShuffleBytesOp_SSSE3, {eVxSSSE3}};
const Build kShuffleAVX2{"ShuffleAVX2", VxShuffleBytesOp_AVX2, {eVxAVX2}};
const Build kShuffleAVX512{"ShuffleAVX512BW", VxShuffleBytesOp_AVX512, {eVxAVX512BW}};

// The 32-bit entry has both a null kernel and a null fill. The two go together, because a null
// fill is what makes the tests take the kernel from the table.
INSTANTIATE_TEST_SUITE_P(Builds, ReorderBuild,
                         testing::Values(ReorderCase{{"ShuffleSSSE3_8", kShuffleSSSE3.fn, kShuffleSSSE3.needs}, 1, ShuffleParams8},
                                         ReorderCase{{"ShuffleSSSE3_16", kShuffleSSSE3.fn, kShuffleSSSE3.needs}, 2, ShuffleParams16},
                                         ReorderCase{{"ShuffleAVX2_8", kShuffleAVX2.fn, kShuffleAVX2.needs}, 1, ShuffleParams8},
                                         ReorderCase{{"ShuffleAVX2_16", kShuffleAVX2.fn, kShuffleAVX2.needs}, 2, ShuffleParams16},
                                         ReorderCase{{"ShuffleAVX512BW_8", kShuffleAVX512.fn, kShuffleAVX512.needs}, 1, ShuffleParams8},
                                         ReorderCase{{"ShuffleAVX512BW_16", kShuffleAVX512.fn, kShuffleAVX512.needs}, 2, ShuffleParams16},
                                         ReorderCase{{"Reorder8SSE2", VxReorderChannels8_SSE2, {eVxSSE2}}, 1, Reorder8Params},
                                         ReorderCase{{"Reorder16SSE2", VxReorderChannels16_SSE2, {eVxSSE2}}, 2, Reorder16Params},
                                         ReorderCase{{"Reorder32SSE2", nullptr, {eVxSSE2}}, 4, nullptr}),
                         [](const testing::TestParamInfo<ReorderCase>& info) { return std::string(info.param.build.name); });

// Arbitrary patterns, including bytes with the top bit set (0x80 gives 0).
class ShuffleBuild : public testing::TestWithParam<Build> {};

TEST_P(ShuffleBuild, ArbitraryPatternsMatchScalar) {
    const Build& b = GetParam();
    SKIP_UNLESS_RUNNABLE(b);
    // 12 units are 192 bytes: three 64-byte or six 32-byte vectors, so each width has more than
    // one to process.
    const u32 count = 12;
    GuardedBuffer in(16 * count), out(16 * count);
    FillOdd(in.data(), 16 * count, 3);
    std::mt19937 rng(11);
    for (int round = 0; round < 50; ++round) {
        ParamArea p;
        for (int i = 0; i < 16; ++i) p.bytes[i] = u8(rng());
        // Random bytes could miss the top-bit case in a round, so two positions force it, once
        // with the other bits clear and once with all bits set.
        p.bytes[0] = 0x80;
        p.bytes[5] = 0xFF;
        std::vector<u8> expect(16 * count);
        VxShuffleBytesOp_Ref(expect.data(), in.data(), count, p.bytes);
        b.fn(out.data(), in.data(), count, p.bytes);
        ASSERT_EQ(0, std::memcmp(out.data(), expect.data(), 16 * count)) << "round " << round;
        // Byte 0 of each 16-byte unit must be zero because of the forced 0x80. This also shows
        // that the pattern is applied again to every unit.
        for (u32 u = 0; u < count; ++u) EXPECT_EQ(out.data()[16 * u], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ShuffleBuild, testing::Values(kShuffleSSSE3, kShuffleAVX2, kShuffleAVX512), BuildName);

// ---------------------------------------------------------------- row copy

struct CopyCase {
    // The flags below decide which counts, tail lengths and alignments the test may try, so they
    // state what each kernel accepts.
    Build build;
    bool tail;          // reads the tail from slot 0, count may be 0
    bool unalignedIn;   // may take an unaligned source
    bool unalignedOut;  // may take an unaligned destination
};

class CopyBuild : public testing::TestWithParam<CopyCase> {};

// Runs each combination of count, tail and destination offset that the build allows, then checks
// both that the bytes arrived and that nothing around them changed.
TEST_P(CopyBuild, CopiesExactlyCountUnitsAndTail) {
    const CopyCase& c = GetParam();
    SKIP_UNLESS_RUNNABLE(c.build);
    for (u32 count : {0u, 4u, 8u, 36u}) {
        if (count == 0 && !c.tail) continue;
        // A tail may be longer than one 16-byte unit: 63 is three units and 15 bytes. Builds
        // without tail support are run with 0 only.
        for (u32 tail : c.tail ? std::vector<u32>{0, 5, 15, 63} : std::vector<u32>{0}) {
            for (u32 outOff : c.unalignedOut ? std::vector<u32>{0, 1, 7, 15} : std::vector<u32>{0}) {
                const size_t n = 16 * size_t(count) + tail;
                // The source ends exactly at the guard page when the build may take
                // its start there (unaligned loads, or a 16-byte multiple).
                GuardedBuffer sg(n + 16);
                // For a build that needs an aligned source, the start is the buffer's end minus n
                // rounded up to 16. With count 4 and tail 5, n is 69 and the buffer 85 bytes, so
                // the start is at 85 - 80 = 5. That is 80 bytes before the page boundary and thus
                // aligned, with 11 spare bytes after the data. An unaligned source starts at 16
                // and ends exactly at the boundary.
                u8* sp = c.unalignedIn ? sg.data() + 16 : sg.data() + (n + 16 - (n + 15) / 16 * 16);
                FillOdd(sp, n, count * 100 + tail);
                // The destination is surrounded by a sentinel.
                GuardedBuffer dg(n + outOff + 128, GuardedBuffer::Guard::kBefore);
                std::memset(dg.data(), 0xA5, dg.size());
                // The buffer begins at a page boundary, so outOff is exactly the misalignment of
                // the destination.
                u8* dp = dg.data() + outOff;
                ParamArea p;
                // The tail length goes in slot 0 as a byte count. It is 0 for the builds that have
                // no tail.
                p.U32Low(0, tail);
                c.build.fn(dp, sp, count, p.bytes);
                ASSERT_EQ(0, std::memcmp(dp, sp, n)) << "count " << count << " tail " << tail << " out offset " << outOff;
                // Looks at the bytes on both sides of the copied range. The room behind it does
                // not fault, so a store that runs past the tail is found here by its changed
                // sentinel.
                for (size_t i = 0; i < dg.size(); ++i)
                    if (i < outOff || i >= outOff + n) {
                        ASSERT_EQ(dg.data()[i], 0xA5) << "wrote byte " << i;
                    }
            }
        }
    }
}

// The flags are tail, unaligned source, unaligned destination. The last build has the roles
// reversed: it takes any destination but is given an aligned source.
INSTANTIATE_TEST_SUITE_P(
    Builds, CopyBuild,
    testing::Values(CopyCase{{"CopyRowSSE2", VxCopyRow_SSE2, {eVxSSE2}}, false, false, false},
                    CopyCase{{"CopyRowAVX2", VxCopyRow_AVX2, {eVxAVX2}}, false, false, false},
                    CopyCase{{"CopyRowAVX512", VxCopyRow_AVX512, {eVxAVX512F}}, false, false, false},
                    CopyCase{{"CopyRowTailSSE2", VxCopyRowTail_SSE2, {eVxSSE2}}, true, true, false},
                    CopyCase{{"CopyRowTailSSE3", VxCopyRowTail_SSE3, {eVxSSE3}}, true, true, false},
                    CopyCase{{"CopyRowTailAVX2", VxCopyRowTail_AVX2, {eVxAVX2}}, true, true, false},
                    CopyCase{{"CopyRowTailUnalignedDestSSE2", VxCopyRowTailUnalignedDest_SSE2, {eVxSSE2}}, true, false, true}),
    [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.build.name); });

TEST(CopyRowTail, CountZeroTailFiveWritesFiveBytes) {
    alignas(64) u8 src[64], dst[64];
    // Source values start at 1, so a byte that was never copied cannot be mistaken for the zeroed
    // destination.
    for (int i = 0; i < 64; ++i) src[i] = u8(i + 1);
    std::memset(dst, 0, sizeof dst);
    ParamArea p;
    p.U32Low(0, 5);
    VxCopyRowTail_SSE2(dst, src, 0, p.bytes);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(dst[i], i < 5 ? src[i] : 0) << i;
}

// ---------------------------------------------------------------- chroma

class ChromaU16Build : public testing::TestWithParam<Build> {};

// Each 16-byte unit holds two pixels of four 16-bit channels, so count 4 covers 8 pixels. The
// comparison is run with separate buffers and again in place.
TEST_P(ChromaU16Build, MatchesScalar) {
    const Build& b = GetParam();
    SKIP_UNLESS_RUNNABLE(b);
    for (u32 count : {4u, 8u, 12u, 20u, 36u}) {
        for (bool zeroed : {true, false}) {
            GuardedBuffer in(16 * count), out(16 * count);
            FillOdd(in.data(), 16 * count, count);
            u16* px = in.as<u16>();
            // Clears channels 1 and 2 of the odd pixels, the ones the kernel fills in. The second
            // pass leaves noise there, and the build must still agree with the scalar version.
            if (zeroed)
                for (u32 p = 1; p < 2 * count; p += 2) px[4 * p + 1] = px[4 * p + 2] = 0;
            std::vector<u8> expect(16 * count);
            VxChromaAverageU16_Ref(expect.data(), in.data(), count, nullptr);
            b.fn(out.data(), in.data(), count, nullptr);
            ASSERT_EQ(0, std::memcmp(out.data(), expect.data(), 16 * count)) << "count " << count;
            // In place.
            std::memcpy(out.data(), in.data(), 16 * count);
            b.fn(out.data(), out.data(), count, nullptr);
            ASSERT_EQ(0, std::memcmp(out.data(), expect.data(), 16 * count)) << "in place, count " << count;
        }
    }
}

// Pins the averaging rule with small numbers: an odd pixel takes the mean of channels 1 and 2 from
// the even pixels on either side of it.
TEST_P(ChromaU16Build, RoundsHalfUpAndRepeatsTheLastLeftNeighbour) {
    const Build& b = GetParam();
    SKIP_UNLESS_RUNNABLE(b);
    alignas(64) u16 in[32] = {}, out[32];  // 8 pixels, 4 units
    // Even pixel p carries 100 + p and 101 + p, so neighbours differ by 2 and their means are
    // exact.
    for (int p = 0; p < 8; p += 2) {
        in[4 * p + 0] = 7;
        in[4 * p + 1] = u16(100 + p);
        in[4 * p + 2] = u16(101 + p);
        in[4 * p + 3] = 9;
    }
    in[4 * 1 + 0] = 55;  // channels 0 and 3 of odd pixels stay
    in[4 * 1 + 3] = 66;
    b.fn(out, in, 4, nullptr);
    EXPECT_EQ(out[4 * 1 + 1], 101);  // (100 + 102 + 1) >> 1
    EXPECT_EQ(out[4 * 1 + 2], 102);  // (101 + 103 + 1) >> 1
    EXPECT_EQ(out[4 * 1 + 0], 55);
    EXPECT_EQ(out[4 * 1 + 3], 66);
    // Pixel 7 has no pixel 8 to its right, so it takes the values of pixel 6, 100 + 6 and 101 + 6,
    // unchanged.
    EXPECT_EQ(out[4 * 7 + 1], 106);  // last odd pixel: its left neighbour
    EXPECT_EQ(out[4 * 7 + 2], 107);
    // Makes the sum odd: (100 + 101 + 1) >> 1 is 101, where an average that rounds down would give
    // 100.
    in[4 * 2 + 1] = 101;
    b.fn(out, in, 4, nullptr);
    EXPECT_EQ(out[4 * 1 + 1], 101);  // neighbours 100 and 101 give 101
}

INSTANTIATE_TEST_SUITE_P(Builds, ChromaU16Build,
                         testing::Values(Build{"SSE2", VxChromaAverageU16_SSE2, {eVxSSE2}},
                                         Build{"AVX2", VxChromaAverageU16_AVX2, {eVxAVX2}}),
                         BuildName);

class ChromaF32InPlaceBuild : public testing::TestWithParam<Build> {};

// Here a 16-byte unit is a single pixel of four floats. The kernel works on the destination alone,
// so the source argument is null.
TEST_P(ChromaF32InPlaceBuild, MatchesScalar) {
    const Build& b = GetParam();
    SKIP_UNLESS_RUNNABLE(b);
    for (u32 count : {8u, 16u, 40u}) {
        GuardedBuffer buf(16 * count);
        std::vector<float> v(4 * count);
        std::mt19937 rng(count);
        std::uniform_real_distribution<float> d(-2.0f, 2.0f);
        const float odd[] = {std::numeric_limits<float>::infinity(),  -0.0f,  std::numeric_limits<float>::quiet_NaN(), 1e-40f,
                             -std::numeric_limits<float>::infinity(), 3.4e38f};
        // The six special values repeat over the first 24 floats, which are six pixels. As 6 is
        // not a multiple of 4, each value lands in two different channels.
        for (size_t i = 0; i < v.size(); ++i) v[i] = i < 24 ? odd[i % 6] : d(rng);
        // Both versions start from zero in the channels to be filled in. The line also replaces
        // any special value that fell there.
        for (u32 p = 1; p < count; p += 2) v[4 * p + 1] = v[4 * p + 2] = 0.0f;
        std::vector<float> expect(v);
        VxChromaAverageF32InPlace_Ref(expect.data(), nullptr, count, nullptr);
        std::memcpy(buf.data(), v.data(), 16 * count);
        b.fn(buf.data(), nullptr, count, nullptr);
        // Comparing bytes makes the check strict for NaN, which is unequal to itself as a float,
        // and for -0, which would compare equal to 0.
        ASSERT_EQ(0, std::memcmp(buf.data(), expect.data(), 16 * count)) << "count " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, ChromaF32InPlaceBuild, testing::Values(Build{"SSE2", VxChromaAverageF32InPlace_SSE2, {eVxSSE2}}),
                         BuildName);

// Selects the scalar version to compare with. A fused multiply-add rounds once where separate
// operations round twice, so the last bit can differ and a bitwise comparison needs the matching
// variant.
struct RowsCase {
    Build build;
    bool fused;
};

class ChromaRowsBuild : public testing::TestWithParam<RowsCase> {};

// Feeds three rows to the kernel: A and B supply channels 1 and 2 of the result, and C supplies
// channels 0 and 3.
TEST_P(ChromaRowsBuild, MatchesScalarTwin) {
    const RowsCase& c = GetParam();
    SKIP_UNLESS_RUNNABLE(c.build);
    for (u32 count : {8u, 16u, 24u}) {
        GuardedBuffer a(16 * count), b(16 * count), cc(16 * count), out(16 * count, GuardedBuffer::Guard::kBefore);
        std::mt19937 rng(count);
        std::uniform_real_distribution<float> d(-3.0f, 3.0f);
        const float odd[] = {
            std::numeric_limits<float>::infinity(), -0.0f, std::numeric_limits<float>::quiet_NaN(), 1e-40f, -1.0f, 3.4e38f, 0.1f};
        // Seven values over four channels repeat after 28 floats, so each special value visits
        // every channel. Row B is shifted by three places, which pairs each value with a different
        // one: infinity in A meets 1e-40 in B.
        for (u32 i = 0; i < 4 * count; ++i) {
            a.as<float>()[i] = i < 28 ? odd[i % 7] : d(rng);
            b.as<float>()[i] = i < 28 ? odd[(i + 3) % 7] : d(rng);
            cc.as<float>()[i] = (i & 3) == 1 || (i & 3) == 2 ? 0.0f : d(rng);
        }
        // The source argument is not pixel data here but an array of three row pointers, which
        // must be in the order A, B, C.
        const void* rows[3] = {a.data(), b.data(), cc.data()};
        std::vector<float> expect(4 * count);
        (c.fused ? VxChromaAverageRowsF32Fused_Ref : VxChromaAverageRowsF32_Ref)(expect.data(), rows, count, nullptr);
        c.build.fn(out.data(), rows, count, nullptr);
        ASSERT_EQ(0, std::memcmp(out.data(), expect.data(), 16 * count)) << "count " << count;
        // Channels 0 and 3 are C's, bit for bit, whatever A and B hold.
        for (u32 i = 0; i < 4 * count; i += 4) {
            EXPECT_EQ(0, std::memcmp(out.as<float>() + i, cc.as<float>() + i, 4));
            EXPECT_EQ(0, std::memcmp(out.as<float>() + i + 3, cc.as<float>() + i + 3, 4));
        }
    }
}

TEST_P(ChromaRowsBuild, WorkedExample) {
    const RowsCase& c = GetParam();
    SKIP_UNLESS_RUNNABLE(c.build);
    alignas(64) float a[32], b[32], cc[32], out[32];
    for (int p = 0; p < 8; ++p) {
        const float av[4] = {1, 0.25f, 0.5f, 1}, bv[4] = {1, 0.75f, 1.0f, 1}, cv[4] = {0.5f, 0, 0, 1};
        std::memcpy(a + 4 * p, av, 16);
        std::memcpy(b + 4 * p, bv, 16);
        std::memcpy(cc + 4 * p, cv, 16);
    }
    const void* rows[3] = {a, b, cc};
    c.build.fn(out, rows, 8, nullptr);
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(out[4 * p + 0], 0.5f);
        EXPECT_EQ(out[4 * p + 1], 0.5f);
        EXPECT_EQ(out[4 * p + 2], 0.75f);
        EXPECT_EQ(out[4 * p + 3], 1.0f);
    }
}

// The last field must be true for the FMA and AVX-512 builds, which are compared with the fused
// scalar version.
INSTANTIATE_TEST_SUITE_P(Builds, ChromaRowsBuild,
                         testing::Values(RowsCase{{"SSE2", VxChromaAverageRowsF32_SSE2, {eVxSSE2}}, false},
                                         RowsCase{{"AVX", VxChromaAverageRowsF32_AVX, {eVxAVX}}, false},
                                         RowsCase{{"FMA", VxChromaAverageRowsF32_FMA, {eVxFMA}}, true},
                                         RowsCase{{"AVX512", VxChromaAverageRowsF32_AVX512, {eVxAVX512F}}, true}),
                         [](const testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.build.name); });

// ---------------------------------------------------------------- selection

TEST(ChannelOrderSelection, FirstUsableBuildWins) {
    // Each set extends the one before it, so a selector has older builds to pass over as well as a
    // newest one to find. Only pointers are compared, so the test runs on any processor.
    const CVxCPUInfo sse2 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2});
    const CVxCPUInfo ssse3 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3});
    const CVxCPUInfo avx = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX});
    const CVxCPUInfo avx2 =
        CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxAVX2, eVxFMA, eVxF16C});
    const CVxCPUInfo avx512 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxAVX2, eVxFMA,
                                                        eVxF16C, eVxAVX512F, eVxAVX512CD, eVxAVX512DQ, eVxAVX512VL, eVxAVX512BW});
    // There is no byte-shuffle build below SSSE3, so selection returns null and the caller needs
    // another kernel, such as the SSE2 reorder ones.
    EXPECT_EQ(SelectShuffleBytesOp(sse2), nullptr);
    EXPECT_EQ(SelectShuffleBytesOp(ssse3), VxShuffleBytesOp_SSSE3);
    EXPECT_EQ(SelectShuffleBytesOp(avx2), VxShuffleBytesOp_AVX2);
    EXPECT_EQ(SelectShuffleBytesOp(avx512), VxShuffleBytesOp_AVX512);
    EXPECT_EQ(SelectCopyRow(sse2), VxCopyRow_SSE2);
    EXPECT_EQ(SelectCopyRow(avx2), VxCopyRow_AVX2);
    EXPECT_EQ(SelectCopyRow(avx512), VxCopyRow_AVX512);
    EXPECT_EQ(SelectCopyRowTail(sse2), VxCopyRowTail_SSE2);
    EXPECT_EQ(SelectCopyRowTail(ssse3), VxCopyRowTail_SSE3);
    EXPECT_EQ(SelectCopyRowTail(avx2), VxCopyRowTail_AVX2);
    // Even the largest feature set gets the SSE2 build of the unaligned-destination copy.
    EXPECT_EQ(SelectCopyRowTailUnalignedDest(avx512), VxCopyRowTailUnalignedDest_SSE2);
    EXPECT_EQ(SelectChromaAverageU16(avx), VxChromaAverageU16_SSE2);
    EXPECT_EQ(SelectChromaAverageU16(avx2), VxChromaAverageU16_AVX2);
    EXPECT_EQ(SelectChromaAverageRowsF32(sse2), VxChromaAverageRowsF32_SSE2);
    EXPECT_EQ(SelectChromaAverageRowsF32(avx), VxChromaAverageRowsF32_AVX);
    // The set called avx2 also lists FMA, the feature this build asks for. The avx set has no FMA
    // and stops at the AVX build.
    EXPECT_EQ(SelectChromaAverageRowsF32(avx2), VxChromaAverageRowsF32_FMA);
    EXPECT_EQ(SelectChromaAverageRowsF32(avx512), VxChromaAverageRowsF32_AVX512);
}

}  // namespace

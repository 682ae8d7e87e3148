/*
 * Checks the copy, fill, interpolation, mirror and byte-swap kernels against scalar references,
 * memcmp or known values. Where a kernel has several builds, a table pairs each function pointer
 * with the CPU features it needs, and parameterized tests call that build directly, skipping it on
 * a machine that cannot run it. Out-of-range access shows up in two ways: canary bytes around a
 * destination reveal stray writes, and a GuardedBuffer puts the data flush against a guard page,
 * where a stray read faults as well. Later tests check which build is selected for made-up
 * processors, then the byte-swap entry points that work through slots. The final test changes the
 * shared CVxCPUInfo object and restores it before its last checks.
 */
#include "imaging/kernels/BlockKernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ByteSwapSlots.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::KernelBuild;

// Written around a destination before the kernel runs, and over the destination itself, so that
// both a stray write and a skipped byte leave a visible difference.
constexpr u8 kCanary = 0xCD;

// Returns true for n == 0, so an empty margin passes.
bool AllEqual(const u8* p, size_t n, u8 v) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != v) return false;
    return true;
}

// --- Memory copy

const KernelBuild<VxCopyMemoryFn> kCopyBuilds[] = {
    {"SSE", &VxCopyMemory_SSE, {eVxSSE2}},
    {"AVX", &VxCopyMemory_AVX, {eVxAVX}},
};

// One instance runs per entry of kCopyBuilds, and GetParam() yields that entry.
class CopyMemoryBuilds : public testing::TestWithParam<KernelBuild<VxCopyMemoryFn>> {};

TEST_P(CopyMemoryBuilds, EveryLengthAndMisalignmentEqualsMemcpy) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const VxCopyMemoryFn copy = GetParam().fn;
    constexpr size_t kPad = 64;
    // The largest read starts at offset 32 and takes 300 bytes, ending at 332 of the 364
    // available.
    std::vector<u8> src(300 + 64);
    vxtest::FillPattern(src.data(), src.size(), 1);
    // The 64-byte alignment makes mis the exact misalignment of dst. The 32 spare bytes absorb the
    // shift: at mis = 31 and n = 300 there are still 460 - 64 - 31 - 300 = 65 canary bytes after
    // the copy.
    alignas(64) u8 area[kPad + 32 + 300 + kPad];
    for (size_t n = 0; n <= 300; ++n) {
        for (size_t mis = 0; mis < 32; ++mis) {
            for (size_t srcMis : {size_t{0}, size_t{1}, size_t{13}, size_t{32}}) {
                // Refilled for each combination, since the bytes of the previous copy would
                // otherwise sit in the margins of the next one and fail the canary checks.
                std::memset(area, kCanary, sizeof(area));
                u8* dst = area + kPad + mis;
                copy(dst, src.data() + srcMis, n);
                ASSERT_EQ(std::memcmp(dst, src.data() + srcMis, n), 0) << n << " bytes at +" << mis;
                ASSERT_TRUE(AllEqual(area, kPad + mis, kCanary)) << n << " bytes at +" << mis;
                ASSERT_TRUE(AllEqual(dst + n, sizeof(area) - kPad - mis - n, kCanary)) << n << " bytes at +" << mis;
            }
        }
    }
}

// The heads and tails are overlapping vectors placed from the destination's
// alignment and the count: every short count at every destination offset,
// with the source flush against a guard page on either side, and the
// destination flush against one while the source takes every offset.
TEST_P(CopyMemoryBuilds, HeadsAndTailsStayInsideGuardPages) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const VxCopyMemoryFn copy = GetParam().fn;
    constexpr size_t kMax = 300, kPad = 64;
    // The extra 64 bytes leave room for the source offsets below: offset 63 plus 300 bytes ends at
    // 363 of 364.
    GuardedBuffer srcAfter(kMax + 64), srcBefore(kMax + 64, GuardedBuffer::Guard::kBefore);
    GuardedBuffer dstAfter(kMax), dstBefore(kMax, GuardedBuffer::Guard::kBefore);
    vxtest::FillPattern(srcAfter.data(), srcAfter.size(), 4);
    vxtest::FillPattern(srcBefore.data(), srcBefore.size(), 5);
    alignas(64) u8 area[kPad + 64 + kMax + kPad];
    for (size_t n = 0; n <= kMax; ++n) {
        // The first source ends exactly at the guard page for the current n, so reading one byte
        // too many faults. The second starts right after its guard page and catches reads before
        // the first byte.
        const u8* flushSrc[2] = {srcAfter.data() + srcAfter.size() - n, srcBefore.data()};
        for (size_t mis = 0; mis < 64; ++mis) {
            for (const u8* s : flushSrc) {
                std::memset(area, kCanary, sizeof(area));
                u8* d = area + kPad + mis;
                copy(d, s, n);
                ASSERT_EQ(std::memcmp(d, s, n), 0) << n << " bytes to +" << mis;
                ASSERT_TRUE(AllEqual(area, kPad + mis, kCanary)) << n << " bytes to +" << mis;
                ASSERT_TRUE(AllEqual(d + n, sizeof(area) - kPad - mis - n, kCanary)) << n << " bytes to +" << mis;
            }
            // Here the source moves through the offsets while the destination stays flush, the
            // reverse of the loop above. The offset is taken from srcBefore, whose start is fixed;
            // an offset from the end of srcAfter would run into its guard.
            const u8* s = srcBefore.data() + mis;
            // For a given n the first destination ends at its guard and the second begins at one.
            // No canary is needed on those sides because a stray write there faults.
            u8* flushDst[2] = {dstAfter.data() + dstAfter.size() - n, dstBefore.data()};
            for (u8* d : flushDst) {
                copy(d, s, n);
                ASSERT_EQ(std::memcmp(d, s, n), 0) << n << " bytes from +" << mis;
            }
        }
    }
}

TEST_P(CopyMemoryBuilds, ReadsAndWritesNothingPastEitherEnd) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    // Up to and across the sizes where the copy changes method (string
    // moves from 2 KiB to 256 KiB in the SSE build, from 64 KiB to 12 MiB in
    // the AVX build, streaming stores from 12 MiB). Flush against the same
    // side of a page the destination lies a whole number of pages from the
    // source; across sides n mod 4096 bytes before or after it, which at
    // n = 64 KiB + 16 is the distance that keeps the vector loop.
    for (size_t n : {size_t{0}, size_t{1}, size_t{63}, size_t{100}, size_t{127}, size_t{129}, size_t{300}, size_t{2047}, size_t{2048},
                     size_t{4099}, size_t{65535}, size_t{65536}, size_t{65536 + 16}, size_t{65536 + 4040}, size_t{262143}, size_t{262144},
                     (size_t{12} << 20) - 1, size_t{12} << 20, (size_t{12} << 20) + 77}) {
        GuardedBuffer srcAfter(n), dstAfter(n);
        GuardedBuffer srcBefore(n, GuardedBuffer::Guard::kBefore), dstBefore(n, GuardedBuffer::Guard::kBefore);
        vxtest::FillPattern(srcAfter.data(), n, 2);
        vxtest::FillPattern(srcBefore.data(), n, 3);
        // Holds references because the four pairs share four buffers, each buffer serving in two
        // pairs.
        const struct {
            GuardedBuffer& dst;
            GuardedBuffer& src;
        } pairs[] = {{dstAfter, srcAfter}, {dstBefore, srcBefore}, {dstBefore, srcAfter}, {dstAfter, srcBefore}};
        for (const auto& p : pairs) {
            // Each destination is used twice per size, so it is cleared to the canary first. A
            // byte the copy leaves out then reads 0xCD instead of data from the earlier pair.
            std::memset(p.dst.data(), kCanary, n);
            GetParam().fn(p.dst.data(), p.src.data(), n);
            EXPECT_EQ(std::memcmp(p.dst.data(), p.src.data(), n), 0) << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, CopyMemoryBuilds, testing::ValuesIn(kCopyBuilds), vxtest::KernelBuildName<VxCopyMemoryFn>);

// --- 2x replication

const KernelBuild<VxReplicatePixels32x2Fn> kReplicateBuilds[] = {
    {"SSE", &VxReplicatePixels32x2_SSE, {eVxSSE2}},
    {"AVX", &VxReplicatePixels32x2_AVX, {eVxAVX}},
    {"AVX2", &VxReplicatePixels32x2_AVX2, {eVxAVX2}},
};

class ReplicateBuilds : public testing::TestWithParam<KernelBuild<VxReplicatePixels32x2Fn>> {};

TEST_P(ReplicateBuilds, MatchesScalarWithinGuards) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    for (size_t pixels = 0; pixels <= 70; ++pixels) {
        // The kernels take their length as source bytes, not pixels, and write twice as many.
        const size_t n = 4 * pixels;
        // Buffers are made anew for each size so that source and destination both end exactly at a
        // guard. The B pair below puts the same row directly after one.
        GuardedBuffer src(n), dst(2 * n);
        GuardedBuffer srcB(n, GuardedBuffer::Guard::kBefore), dstB(2 * n, GuardedBuffer::Guard::kBefore);
        vxtest::FillPattern(src.data(), n, static_cast<u32>(pixels));
        std::memcpy(srcB.data(), src.data(), n);
        // The additional byte keeps the vector from being empty at zero pixels, where data() could
        // be null and must not go to memcmp.
        std::vector<u8> want(2 * n + 1);
        VxReplicatePixels32x2_Ref(want.data(), src.data(), n);
        GetParam().fn(dst.data(), src.data(), n);
        GetParam().fn(dstB.data(), srcB.data(), n);
        ASSERT_EQ(std::memcmp(dst.data(), want.data(), 2 * n), 0) << pixels;
        ASSERT_EQ(std::memcmp(dstB.data(), want.data(), 2 * n), 0) << pixels;
    }
}

TEST_P(ReplicateBuilds, SeventeenPixelsGive136Bytes) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    u32 src[17];
    // The values differ from pixel to pixel (0x80000000, 0x81010101, 0x82020202 and so on), so a
    // pixel copied from the wrong position cannot pass.
    for (u32 i = 0; i < 17; ++i) src[i] = 0x01010101u * i + 0x80000000u;
    // Two more than the 34 values written. They keep the 0xDEADBEEF sentinel unless a store runs
    // past the end.
    u32 dst[36];
    std::fill(std::begin(dst), std::end(dst), 0xDEADBEEFu);
    // 68 is 17 pixels times 4 source bytes, giving 136 bytes or 34 values. In the check below
    // dst[4] and dst[5] both come from src[2].
    GetParam().fn(dst, src, 68);
    for (u32 i = 0; i < 34; ++i) EXPECT_EQ(dst[i], src[i / 2]) << i;
    EXPECT_EQ(dst[34], 0xDEADBEEFu);
    EXPECT_EQ(dst[35], 0xDEADBEEFu);
}

INSTANTIATE_TEST_SUITE_P(All, ReplicateBuilds, testing::ValuesIn(kReplicateBuilds), vxtest::KernelBuildName<VxReplicatePixels32x2Fn>);

// --- 32-bit fill

// The streaming builds align to cache lines, so every offset within one
// line is tried (every head length, and rows that are not 4-aligned).
const KernelBuild<VxFillPixels32Fn> kFillBuilds[] = {
    {"SSE", &VxFillPixels32_SSE, {eVxSSE2}},
    {"AVX", &VxFillPixels32_AVX, {eVxAVX2}},
    {"SSEStream", &VxStreamPixels32_SSE, {eVxSSE2}},
    {"AVXStream", &VxStreamPixels32_AVX, {eVxAVX2}},
};

class FillPixels32Builds : public testing::TestWithParam<KernelBuild<VxFillPixels32Fn>> {};

TEST_P(FillPixels32Builds, MatchesScalarAtEveryAlignment) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    constexpr size_t kPad = 32;
    // Offsets up to 63 and counts up to 200 still leave a margin at the end: 928 - 32 - 63 - 800 =
    // 33 canary bytes.
    alignas(64) u8 area[kPad + 64 + 4 * 200 + kPad];
    // In memory the bytes are 7F 01 FF 80, all different. When mis is not a multiple of 4, an
    // aligned store inside the row has to hold the pattern rotated, and a wrong rotation shows
    // only if the bytes differ.
    const u32 value = 0x80FF017Fu;
    // Counts start at 32, and no test here calls these builds directly with fewer.
    for (size_t count = 32; count <= 200; ++count) {
        for (size_t mis = 0; mis < 64; ++mis) {
            std::memset(area, kCanary, sizeof(area));
            u8* d = area + kPad + mis;
            GetParam().fn(d, value, count);
            // Streaming stores are weakly ordered, so a fence follows the fill. The non-streaming
            // builds share this code and simply pass through it.
            VxStreamFence();
            // Compared with memcmp because d + 4 * i need not be aligned for a u32 read.
            for (size_t i = 0; i < count; ++i) ASSERT_EQ(std::memcmp(d + 4 * i, &value, 4), 0) << count << " +" << mis;
            ASSERT_TRUE(AllEqual(area, kPad + mis, kCanary));
            ASSERT_TRUE(AllEqual(d + 4 * count, sizeof(area) - kPad - mis - 4 * count, kCanary));
        }
    }
}

TEST_P(FillPixels32Builds, ThirtyThreeValuesEndAtTheGuard) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    // 132 bytes that end at a page boundary start 60 bytes into a cache line, so the row is one
    // value followed by exactly two whole lines. A store rounded up beyond the 33rd value hits the
    // guard.
    GuardedBuffer buf(33 * 4);
    GetParam().fn(buf.data(), 0x12345678u, 33);
    VxStreamFence();
    for (u32 i = 0; i < 33; ++i) EXPECT_EQ(buf.as<u32>()[i], 0x12345678u);
}

INSTANTIATE_TEST_SUITE_P(All, FillPixels32Builds, testing::ValuesIn(kFillBuilds), vxtest::KernelBuildName<VxFillPixels32Fn>);

// --- 48-byte pattern fill (one build)

TEST(FillPattern48, MatchesScalarWithinGuards) {
    u8 pattern[48];
    vxtest::FillPattern(pattern, sizeof(pattern), 7);
    // One step writes 96 bytes, which is the 48-byte pattern twice.
    for (size_t steps = 1; steps <= 5; ++steps) {
        std::vector<u8> want(96 * steps);
        VxFillPattern48_Ref(want.data(), pattern, steps);
        for (size_t mis = 0; mis < 16; ++mis) {
            GuardedBuffer buf(96 * steps + mis);
            VxFillPattern48(buf.data() + mis, pattern, steps);  // ends at the guard
            ASSERT_EQ(std::memcmp(buf.data() + mis, want.data(), want.size()), 0) << steps << " +" << mis;
            // The mis bytes ahead of the fill were never written by the test. The check counts on
            // a new GuardedBuffer holding zeros.
            ASSERT_TRUE(AllEqual(buf.data(), mis, 0));
        }
    }
}

TEST(FillPixels24, PatternBlocksAndTheRest) {
    const u8 px[3] = {0x11, 0x22, 0x33};
    // 32 pixels make 96 bytes, the size of one step of the 48-byte pattern fill. So 5 is less than
    // a step, 33 is one step and one pixel, and 95 is two steps and 31 pixels.
    for (size_t count : {size_t{0}, size_t{5}, size_t{32}, size_t{33}, size_t{95}}) {
        GuardedBuffer buf(3 * count);
        VxFillPixels24(buf.data(), px, count);
        for (size_t i = 0; i < count; ++i) ASSERT_EQ(std::memcmp(buf.data() + 3 * i, px, 3), 0) << count;
    }
}

// --- Float row interpolation

struct LerpBuild {
    const char* name;
    VxLerpRowFloatFn fn;
    std::vector<EVxCPUFeature> needs;
    // True for the build that needs 16-byte aligned rows; the tests then pass both rows without an
    // offset.
    bool aligned;
};

const LerpBuild kLerpBuilds[] = {
    {"SSE", &VxLerpRowFloat_SSE, {eVxSSE2}, true},
    {"USSE", &VxLerpRowFloatU_SSE, {eVxSSE2}, false},
};

class LerpRowFloatBuilds : public testing::TestWithParam<LerpBuild> {};

TEST_P(LerpRowFloatBuilds, MatchesScalarOnEdgeValues) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const std::vector<float> edges = vxtest::EdgeFloats();
    // Rounds down to a multiple of 16 and adds 16, so the length is a whole number of 16-float
    // blocks and at least the number of pairs. With 20 edge values, 400 pairs would give 416
    // floats.
    const size_t n = edges.size() * edges.size() / 16 * 16 + 16;
    std::vector<float> a0(n), b0(n);
    // The index of a runs fastest and that of b advances after one full cycle of a, so every pair
    // of edge values occurs. Positions beyond the last pair wrap round to earlier ones.
    for (size_t i = 0; i < n; ++i) {
        a0[i] = edges[i % edges.size()];
        b0[i] = edges[(i / edges.size()) % edges.size()];
    }
    const size_t offset = GetParam().aligned ? 0 : 1;  // floats: 4 bytes off
    // Besides ordinary weights this takes in both ends, extrapolation with -1 and a weight large
    // enough to overflow. The kernel must match the scalar result there too, not just between 0
    // and 1.
    for (float t : {0.5f, 0.0f, 1.0f, -1.0f, 0.3f, 1e30f}) {
        GuardedBuffer ga((n + offset) * 4), gb((n + offset) * 4);
        float* a = ga.as<float>() + offset;  // ends at the guard
        float* b = gb.as<float>() + offset;
        std::memcpy(a, a0.data(), n * 4);
        std::memcpy(b, b0.data(), n * 4);
        // The first row is both input and output, so the reference starts from its own copy of a0
        // while a0 stays intact for the next t and for the failure message.
        std::vector<float> want = a0;
        VxLerpRowFloat_Ref(want.data(), b0.data(), n, &t);
        GetParam().fn(a, b, n, &t);
        // SameFloat stands in for == because the edge values can lead to NaN, which does not equal
        // itself.
        for (size_t i = 0; i < n; ++i)
            ASSERT_TRUE(vxtest::SameFloat(a[i], want[i])) << "t " << t << " a " << a0[i] << " b " << b0[i] << " got " << a[i];
        // The second row is input only and must come back unchanged.
        EXPECT_EQ(std::memcmp(b, b0.data(), n * 4), 0);
    }
}

TEST_P(LerpRowFloatBuilds, HalfwayBetweenTwoAndFourIsThree) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    // The 17th element lets the unaligned build start at index 1, 4 bytes off a 16-byte boundary,
    // and still have 16 floats.
    alignas(16) float a[17], b[17];
    std::fill(a, a + 17, 2.0f);
    std::fill(b, b + 17, 4.0f);
    const float t = 0.5f;
    const size_t off = GetParam().aligned ? 0 : 1;
    GetParam().fn(a + off, b + off, 16, &t);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a[off + i], 3.0f);
}

INSTANTIATE_TEST_SUITE_P(All, LerpRowFloatBuilds, testing::ValuesIn(kLerpBuilds),
                         [](const testing::TestParamInfo<LerpBuild>& i) { return std::string(i.param.name); });

TEST(LerpRowFloat, CallSiteFormHandlesTails) {
    // Unlike the direct calls above, this form takes any length and the weight by value: 1 and 15
    // are below one block of 16, and 37 is two blocks and 5 left over. The expected 2 + 0.25 * 2 =
    // 2.5 is exact in float.
    for (size_t n : {size_t{1}, size_t{15}, size_t{16}, size_t{37}}) {
        std::vector<float> a(n, 2.0f), b(n, 4.0f);
        VxLerpRowFloat(a.data(), b.data(), n, 0.25f);
        for (float v : a) EXPECT_EQ(v, 2.5f);
    }
}

// --- Row mirrors

struct MirrorBuild {
    const char* name;
    VxMirrorRowFn fn;
    std::vector<EVxCPUFeature> needs;
    size_t pixelBytes;
    bool aligned;
};

const MirrorBuild kMirrorBuilds[] = {
    {"Mirror32", &VxMirrorRow32, {eVxSSE2}, 4, true},    {"Mirror32U", &VxMirrorRow32U, {eVxSSE2}, 4, false},
    {"Mirror64", &VxMirrorRow64, {eVxSSE2}, 8, true},    {"Mirror64U", &VxMirrorRow64U, {eVxSSE2}, 8, false},
    {"Mirror128", &VxMirrorRow128, {eVxSSE2}, 16, true}, {"Mirror128U", &VxMirrorRow128U, {eVxSSE2}, 16, false},
};

// Wraps the calling convention of the mirror kernels, which work in place from both ends and want
// a pointer to the first chunk, a pointer to the last chunk and the width in pixels.
class MirrorRowBuilds : public testing::TestWithParam<MirrorBuild> {
protected:
    // Widths passed to the kernels directly are multiples of this many pixels: 64 bytes for 4-byte
    // and 8-byte pixels, 128 bytes for 16-byte ones.
    size_t Step() const { return GetParam().pixelBytes == 4 ? 16 : 8; }
    // Half a step in bytes. One step thus covers a chunk from each end, and a row of whole steps
    // leaves no single chunk in the middle.
    size_t Chunk() const { return GetParam().pixelBytes == 16 ? 64 : 32; }
    // The second pointer is the start of the last chunk, not the end of the row. For 16 pixels of
    // 4 bytes that is row + 64 - 32, so the two chunks just meet. A width below one step would put
    // it before the row.
    void Run(u8* row, size_t width) const { GetParam().fn(row, row + width * GetParam().pixelBytes - Chunk(), width); }
};

TEST_P(MirrorRowBuilds, MatchesScalarWithinGuards) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const size_t px = GetParam().pixelBytes;
    for (size_t width = Step(); width <= 6 * Step(); width += Step()) {
        for (size_t mis : GetParam().aligned ? std::vector<size_t>{0} : std::vector<size_t>{0, 1, 4, 8, 15}) {
            const size_t bytes = width * px;
            std::vector<u8> want(bytes);
            vxtest::FillPattern(want.data(), bytes, static_cast<u32>(width));
            GuardedBuffer after(bytes + mis), before(bytes + mis, GuardedBuffer::Guard::kBefore);
            // One row ends at the guard, the other starts mis bytes past one.
            u8* rowA = after.data() + mis;
            u8* rowB = before.data() + mis;
            if (GetParam().aligned) {
                ASSERT_EQ(reinterpret_cast<uintptr_t>(rowA) % 16, 0u);  // bytes is a multiple of 64
            }
            std::memcpy(rowA, want.data(), bytes);
            std::memcpy(rowB, want.data(), bytes);
            Run(rowA, width);
            Run(rowB, width);
            // Mirrors want in place, so it has to come after both rows were filled from it.
            VxMirrorRow_Ref(want.data(), width, px);
            ASSERT_EQ(std::memcmp(rowA, want.data(), bytes), 0) << width << " +" << mis;
            ASSERT_EQ(std::memcmp(rowB, want.data(), bytes), 0) << width << " +" << mis;
        }
    }
}

TEST_P(MirrorRowBuilds, PixelIMovesToWidthMinusOneMinusI) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const size_t px = GetParam().pixelBytes;
    for (size_t width : {Step(), 2 * Step()}) {  // one step, then two
        // The largest case is 16 pixels of 16 bytes, 256 bytes, and the unaligned builds start one
        // byte in.
        alignas(16) u8 row[2 * 16 * 16 + 1];
        u8* r = row + (GetParam().aligned ? 0 : 1);
        // Each pixel is filled with its index plus one. Widths reach 32 at most, so the values fit
        // a byte and are distinct; in a row of 16, the 1 from pixel 0 must end up in pixel 15.
        for (size_t i = 0; i < width; ++i) std::memset(r + i * px, static_cast<int>(i + 1), px);
        Run(r, width);
        for (size_t i = 0; i < width; ++i) {
            for (size_t k = 0; k < px; ++k) ASSERT_EQ(r[(width - 1 - i) * px + k], i + 1) << width << " px " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, MirrorRowBuilds, testing::ValuesIn(kMirrorBuilds),
                         [](const testing::TestParamInfo<MirrorBuild>& i) { return std::string(i.param.name); });

TEST(MirrorRow, SelectionAndCallSiteForm) {
    alignas(16) u8 row[16 * 40 + 16] = {};
    // The aligned build is chosen only if both the row address and the pitch are multiples of 16,
    // since the pitch decides where later rows begin. A pitch of 68 would put the second row 4
    // bytes off, and row + 4 is off from the start.
    EXPECT_EQ(SelectMirrorRow(4, row, 64), &VxMirrorRow32);
    EXPECT_EQ(SelectMirrorRow(4, row, 68), &VxMirrorRow32U);
    EXPECT_EQ(SelectMirrorRow(8, row + 4, 64), &VxMirrorRow64U);
    EXPECT_EQ(SelectMirrorRow(16, row, 0), &VxMirrorRow128);
    // There is no kernel for 3-byte pixels, and the selection reports that with a null pointer.
    EXPECT_EQ(SelectMirrorRow(3, row, 0), nullptr);
    for (size_t px : {size_t{4}, size_t{8}, size_t{16}}) {
        // Includes widths that are not whole steps, which the fixture never gives to a kernel
        // directly. For 4-byte pixels 33 is two steps of 16 and one pixel, and 1 and 7 are less
        // than a step.
        for (size_t width : {size_t{1}, size_t{7}, size_t{16}, size_t{33}, size_t{40}}) {
            std::vector<u8> want(width * px);
            vxtest::FillPattern(want.data(), want.size(), static_cast<u32>(width + px));
            std::memcpy(row + 4, want.data(), want.size());
            VxMirrorRow(row + 4, width, px, 0);
            VxMirrorRow_Ref(want.data(), width, px);
            EXPECT_EQ(std::memcmp(row + 4, want.data(), want.size()), 0) << px << " x " << width;
        }
    }
}

// --- Byte-order swaps

struct SwapBuild {
    const char* name;
    VxByteSwapFn fn;
    std::vector<EVxCPUFeature> needs;
    size_t alignment;              // 1 for the unaligned builds
    std::vector<const u8*> masks;  // the masks its slots pass it
};

// The shuffle builds take their byte order from the mask and are tried with both. The Swap16 and
// Swap32 builds are each listed with the one mask that matches their fixed word size.
const SwapBuild kSwapBuilds[] = {
    {"ShuffleSSSE3", &VxShuffleBytes_SSSE3, {eVxSSSE3}, 16, {kVxSwapMask16, kVxSwapMask32}},
    {"ShuffleUSSSE3", &VxShuffleBytesU_SSSE3, {eVxSSSE3}, 1, {kVxSwapMask16, kVxSwapMask32}},
    {"ShuffleAVX2", &VxShuffleBytes_AVX2, {eVxAVX2}, 32, {kVxSwapMask16, kVxSwapMask32}},
    {"ShuffleUAVX2", &VxShuffleBytesU_AVX2, {eVxAVX2}, 1, {kVxSwapMask16, kVxSwapMask32}},
    {"Swap16SSE2", &VxSwapBytes16_SSE2, {eVxSSE2}, 16, {kVxSwapMask16}},
    {"Swap16USSE2", &VxSwapBytes16U_SSE2, {eVxSSE2}, 1, {kVxSwapMask16}},
    {"Swap32SSE2", &VxSwapBytes32_SSE2, {eVxSSE2}, 16, {kVxSwapMask32}},
    {"Swap32Scalar", &VxSwapBytes32_Scalar, {eVxSSE2}, 1, {kVxSwapMask32}},
};

class ByteSwapBuilds : public testing::TestWithParam<SwapBuild> {};

TEST_P(ByteSwapBuilds, MatchesScalarInPlaceAndOutOfPlace) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    const SwapBuild& b = GetParam();
    for (const u8* mask : b.masks) {
        // The length counts 32-bit words even when 16-bit values are swapped. Steps of 16 words
        // keep each row a multiple of 64 bytes.
        for (size_t words = 16; words <= 80; words += 16) {
            const size_t bytes = 4 * words;
            for (size_t mis : b.alignment == 1 ? std::vector<size_t>{0, 1, 3, 16} : std::vector<size_t>{0}) {
                std::vector<u8> in(bytes), want(bytes);
                vxtest::FillPattern(in.data(), bytes, static_cast<u32>(words + mis));
                VxShuffleBytes_Ref(want.data(), in.data(), words, mask);
                // bytes is a multiple of 64: a row ending at the guard starts 64-aligned.
                GuardedBuffer src(bytes + mis), dst(bytes + mis), inPlace(bytes + mis, GuardedBuffer::Guard::kBefore);
                std::memcpy(src.data() + mis, in.data(), bytes);
                std::memcpy(inPlace.data() + mis, in.data(), bytes);
                b.fn(dst.data() + mis, src.data() + mis, words, mask);
                // Source and destination are the same address here, so a build must load a block
                // before it stores over it.
                b.fn(inPlace.data() + mis, inPlace.data() + mis, words, mask);
                ASSERT_EQ(std::memcmp(dst.data() + mis, want.data(), bytes), 0) << words << " +" << mis;
                ASSERT_EQ(std::memcmp(inPlace.data() + mis, want.data(), bytes), 0) << words << " +" << mis;
                ASSERT_EQ(std::memcmp(src.data() + mis, in.data(), bytes), 0);
            }
        }
    }
}

TEST_P(ByteSwapBuilds, EqualsPlainBswap) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    alignas(32) u32 w[32];
    alignas(32) u16 h[64];
    // The first value is 0x01020304 ^ 0x80FF00F0 = 0x81FD03F4, which must become 0xF403FD81. Four
    // different bytes make a wrong order visible.
    for (u32 i = 0; i < 32; ++i) w[i] = 0x01020304u * (i + 1) ^ 0x80FF00F0u;
    for (u32 i = 0; i < 64; ++i) h[i] = static_cast<u16>(0x0102u * (i + 1) ^ 0x80F0u);
    for (const u8* mask : GetParam().masks) {
        // Masks are told apart by address, so the table has to hold the kVxSwapMask arrays
        // themselves and not copies.
        if (mask == kVxSwapMask32) {
            u32 got[32];
            alignas(32) u32 src[32];
            std::memcpy(src, w, sizeof(w));
            // got has no guaranteed vector alignment, so only builds with alignment 1 write to it.
            // The others swap src in place, and res below picks the buffer that holds the result.
            GetParam().fn(GetParam().alignment == 1 ? static_cast<void*>(got) : static_cast<void*>(src), src, 32, mask);
            const u32* res = GetParam().alignment == 1 ? got : src;
            for (u32 i = 0; i < 32; ++i) EXPECT_EQ(res[i], __builtin_bswap32(w[i])) << i;
        } else {
            alignas(32) u16 src[64];
            std::memcpy(src, h, sizeof(h));
            // 32 words are 128 bytes, which is all 64 of the 16-bit values.
            GetParam().fn(src, src, 32, mask);
            for (u32 i = 0; i < 64; ++i) EXPECT_EQ(src[i], __builtin_bswap16(h[i])) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, ByteSwapBuilds, testing::ValuesIn(kSwapBuilds),
                         [](const testing::TestParamInfo<SwapBuild>& i) { return std::string(i.param.name); });

// --- Selection: what each processor gets

TEST(BlockKernelSelection, ByProcessor) {
    const CVxCPUInfo sse2 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2});
    const CVxCPUInfo ssse3 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3});
    const CVxCPUInfo avx = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxAVX});
    const CVxCPUInfo avx2 = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxAVX, eVxAVX2});
    // Lists AVX2 but not AVX. The selection is expected to ignore AVX2 then and fall back to the
    // SSE and SSSE3 builds.
    const CVxCPUInfo avx2NoOs = CVxCPUInfo::FromFeatures({eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxAVX2});
    CVxCPUInfo avx2OnlyA = avx2;  // the byte swaps read the secondary set alone
    avx2OnlyA.SetAllowedFeaturesB("SSE SSE2");
    // Restricts the primary set instead: copy, replication and fill drop to SSE, while the byte
    // swaps keep AVX2.
    CVxCPUInfo avx2OnlyB = avx2;
    avx2OnlyB.SetAllowedFeatures("SSE SSE2");

    // Expected choice per processor. The swap fields ending in u are the builds for unaligned
    // buffers.
    struct Case {
        const char* what;
        const CVxCPUInfo* cpu;
        VxCopyMemoryFn copy;
        VxReplicatePixels32x2Fn rep;
        VxFillPixels32Fn fill;
        VxByteSwapFn s16u, s16, s32u, s32;
    };
    // The selection can ask for more than a build needs: with AVX alone the copy stays on the SSE
    // build, though the AVX copy runs on plain AVX. With only SSE2 the unaligned 32-bit swap is
    // the scalar one, because the SSE2 build for that size requires 16-byte alignment.
    const Case kCases[] = {
        {"SSE2", &sse2, VxCopyMemory_SSE, VxReplicatePixels32x2_SSE, VxFillPixels32_SSE, VxSwapBytes16U_SSE2, VxSwapBytes16_SSE2,
         VxSwapBytes32_Scalar, VxSwapBytes32_SSE2},
        {"SSSE3", &ssse3, VxCopyMemory_SSE, VxReplicatePixels32x2_SSE, VxFillPixels32_SSE, VxShuffleBytesU_SSSE3, VxShuffleBytes_SSSE3,
         VxShuffleBytesU_SSSE3, VxShuffleBytes_SSSE3},
        {"AVX", &avx, VxCopyMemory_SSE, VxReplicatePixels32x2_AVX, VxFillPixels32_SSE, VxShuffleBytesU_SSSE3, VxShuffleBytes_SSSE3,
         VxShuffleBytesU_SSSE3, VxShuffleBytes_SSSE3},
        {"AVX2", &avx2, VxCopyMemory_AVX, VxReplicatePixels32x2_AVX2, VxFillPixels32_AVX, VxShuffleBytesU_AVX2, VxShuffleBytes_AVX2,
         VxShuffleBytesU_AVX2, VxShuffleBytes_AVX2},
        {"AVX2 without OS AVX", &avx2NoOs, VxCopyMemory_SSE, VxReplicatePixels32x2_SSE, VxFillPixels32_SSE, VxShuffleBytesU_SSSE3,
         VxShuffleBytes_SSSE3, VxShuffleBytesU_SSSE3, VxShuffleBytes_SSSE3},
        {"AVX2, secondary SSE2", &avx2OnlyA, VxCopyMemory_AVX, VxReplicatePixels32x2_AVX2, VxFillPixels32_AVX, VxSwapBytes16U_SSE2,
         VxSwapBytes16_SSE2, VxSwapBytes32_Scalar, VxSwapBytes32_SSE2},
        {"AVX2, primary SSE2", &avx2OnlyB, VxCopyMemory_SSE, VxReplicatePixels32x2_SSE, VxFillPixels32_SSE, VxShuffleBytesU_AVX2,
         VxShuffleBytes_AVX2, VxShuffleBytesU_AVX2, VxShuffleBytes_AVX2},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(SelectCopyMemory(*c.cpu), c.copy) << c.what;
        EXPECT_EQ(SelectReplicatePixels32x2(*c.cpu), c.rep) << c.what;
        EXPECT_EQ(SelectFillPixels32(*c.cpu), c.fill) << c.what;
        // The streaming fill has no column of its own, as it follows the plain fill: the AVX build
        // for one means the AVX build for the other.
        EXPECT_EQ(SelectStreamPixels32(*c.cpu), c.fill == &VxFillPixels32_AVX ? &VxStreamPixels32_AVX : &VxStreamPixels32_SSE) << c.what;
        EXPECT_EQ(SelectSwapBytes16U(*c.cpu), c.s16u) << c.what;
        EXPECT_EQ(SelectSwapBytes16(*c.cpu), c.s16) << c.what;
        EXPECT_EQ(SelectSwapBytes32U(*c.cpu), c.s32u) << c.what;
        EXPECT_EQ(SelectSwapBytes32(*c.cpu), c.s32) << c.what;
    }
    alignas(16) float rows[8];
    // Four floats are 16 bytes, so both rows are aligned. In the next line the second row is 4
    // bytes off, and one unaligned row is enough to need the unaligned build.
    EXPECT_EQ(SelectLerpRowFloat(rows, rows + 4), &VxLerpRowFloat_SSE);
    EXPECT_EQ(SelectLerpRowFloat(rows, rows + 1), &VxLerpRowFloatU_SSE);
}

// --- The caller pattern for byte swaps

TEST(ByteSwapCaller, WholeBlocksThroughTheSlotsAndTheRestByHand) {
    for (size_t bytes : {size_t{0}, size_t{2}, size_t{63}, size_t{64}, size_t{200}, size_t{257}, size_t{1000}}) {
        for (size_t mis : {size_t{0}, size_t{1}, size_t{16}, size_t{32}}) {
            std::vector<u8> in(bytes + 1), want16(bytes + 1), want32(bytes + 1);  // never empty
            vxtest::FillPattern(in.data(), bytes, static_cast<u32>(bytes));
            for (size_t i = 0; i < bytes; ++i) {
                // i ^ 1 is the other byte of the same 16-bit word and i | 1 the word's last byte,
                // so the test asks whether the word is complete. With 257 bytes, byte 256 has no
                // partner and is expected unchanged.
                want16[i] = (i | 1) < bytes ? in[i ^ 1] : in[i];
                // The same for 32-bit words: with 63 bytes, bytes 60 to 62 form an incomplete word
                // and keep their order.
                want32[i] = (i | 3) < bytes ? in[i ^ 3] : in[i];
            }
            GuardedBuffer a(bytes + mis), b(bytes + mis), src(bytes + mis);
            std::memcpy(a.data() + mis, in.data(), bytes);
            std::memcpy(src.data() + mis, in.data(), bytes);
            VxSwapBytes16(a.data() + mis, a.data() + mis, bytes);
            // Runs out of place, while the 16-bit call works in place. The bytes of an incomplete
            // word must therefore be copied to b and not merely left alone.
            VxSwapBytes32(b.data() + mis, src.data() + mis, bytes);
            ASSERT_EQ(std::memcmp(a.data() + mis, want16.data(), bytes), 0) << bytes << " +" << mis;
            ASSERT_EQ(std::memcmp(b.data() + mis, want32.data(), bytes), 0) << bytes << " +" << mis;
        }
    }
}

// A 16-bit big-endian buffer of 200 bytes: 48 words through a slot, 8 bytes by hand.
TEST(ByteSwapCaller, TwoHundredByteBuffer) {
    alignas(32) u16 buf[100];
    // High and low byte always add up to 0xFF and so never match. For i = 1 the value 0x01FE must
    // turn into 0xFE01.
    for (u16 i = 0; i < 100; ++i) buf[i] = static_cast<u16>((i << 8) | (0xFF - i));
    VxSwapBytes16(buf, buf, sizeof(buf));
    for (u16 i = 0; i < 100; ++i) EXPECT_EQ(buf[i], static_cast<u16>(((0xFF - i) << 8) | i)) << i;
}

// Gives the test below its own instance of the slot template, so its slots are still unresolved at
// the start and what they resolve to does not reach other users of the slots.
struct AfterResolutionTag {};

// The aligned slot may have resolved to the AVX2 build before AVX2 was
// taken out of the secondary set; a 16-byte aligned buffer must then go
// through the unaligned slot, not fault in the AVX2 aligned build.
TEST(ByteSwapCaller, SixteenAlignedBufferAfterAVX2WasDisabled) {
    if (!vxtest::CpuCanRun({eVxAVX2})) GTEST_SKIP() << "needs AVX2";
    using Slots = TVxByteSwapSlots<AfterResolutionTag>;
    // Offset 16 is 16-byte but not 32-byte aligned, and the 128 bytes swapped from there end at
    // 144 of 160.
    alignas(32) u8 buf[32 + 128];
    vxtest::FillPattern(buf, sizeof(buf), 9);
    std::vector<u8> want(buf, buf + sizeof(buf));
    CVxCPUInfo& cpu = CVxCPUInfo::Get();
    VxSwapBufferBytes<AfterResolutionTag>(buf, buf, 64, 2);  // 32-aligned: resolves the aligned slot
    ASSERT_EQ(Slots::swap16.Current(), &VxShuffleBytes_AVX2);
    // Swapping the same 64 bytes again restores them, which the final comparison with the
    // untouched copy in want relies on.
    VxSwapBufferBytes<AfterResolutionTag>(buf, buf, 64, 2);  // and back
    // The feature is off for just one call and comes back before any further check, so a failing
    // assertion cannot leave the shared object without AVX2 for later tests.
    cpu.DisableFeature(eVxAVX2);
    VxSwapBufferBytes<AfterResolutionTag>(buf + 16, buf + 16, 128, 2);
    cpu.EnableFeature(eVxAVX2);
    EXPECT_EQ(Slots::swap16.Current(), &VxShuffleBytes_AVX2);  // resolved once
    // The lengths given to VxSwapBufferBytes are in bytes and the 2 is the word size, hence 128
    // bytes with neighbours exchanged.
    for (size_t i = 0; i < 128; ++i) ASSERT_EQ(buf[16 + i], want[16 + (i ^ 1)]) << i;
}

}  // namespace

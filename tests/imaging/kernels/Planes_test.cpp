// Every build of the plane split, interleave, extraction, duplication and
// mosaic quad kernels against its scalar twin, each row ending at a guard
// page.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/kernels/Planes.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::KernelBuild;
using vxtest::ParamArea;

// Each table row names one build of a kernel, and its suite runs that build and the scalar
// function on the same input and compares the bytes; the duplication suite compares with the input
// itself. Every case first checks that the processor can run the build, then fills the parameter
// block, then loops over row lengths. The two closing tests pin literal values instead. These
// lengths count 16-byte units, so 8 stands for 128 bytes; all are multiples of 8, while 8, 24 and
// 72 are not multiples of 16.
const u32 kCounts[] = {8, 16, 24, 64, 72};

// One record serves the split, interleave, extraction and quad suites, so the last field changes
// meaning with the table it sits in.
struct PlaneCase {
    KernelBuild<PFVxOpKernel> build;
    u32 sampleBytes;
    u32 planes;  // split: 2-4; interleave: step units; extract: channel
};
// googletest finds this overload through the argument's namespace and prints the build name for a
// failing case instead of the raw bytes of the struct.
void PrintTo(const PlaneCase& c, std::ostream* os) { *os << c.build.name; }
std::string Name(const testing::TestParamInfo<PlaneCase>& i) { return i.param.build.name; }

// Rows of float edges (NaN payloads, infinities, -0) and noise.
void FillInput(GuardedBuffer& b, u32 seed) {
    // The noise goes in first and the edge floats then replace the start of the row, so the order
    // matters. The loop ends with whichever is shorter, the list or the buffer; with sizes that
    // are multiples of 4 the last copy still fits.
    vxtest::FillPattern(b.data(), b.size(), seed);
    const std::vector<float> e = vxtest::EdgeFloats();
    for (size_t i = 0; i < e.size() && 4 * i < b.size(); ++i) std::memcpy(b.data() + 4 * i, &e[i], 4);
}

// Expands each build into one case per sample size and per plane count from 2 to 4. Seven builds,
// two of them with two sample sizes, give 9 * 3 = 27 cases.
std::vector<PlaneCase> SplitCases() {
    std::vector<PlaneCase> v;
    struct B {
        const char* name;
        PFVxOpKernel k[3];
        std::vector<EVxCPUFeature> needs;
        std::vector<u32> sizes;
    };
    const B builds[] = {
        {"U8_SSE2", {VxSplitPlanes2U8_SSE2, VxSplitPlanes3U8_SSE2, VxSplitPlanes4U8_SSE2}, {eVxSSE2}, {1}},
        {"U16_SSE2", {VxSplitPlanes2U16_SSE2, VxSplitPlanes3U16_SSE2, VxSplitPlanes4U16_SSE2}, {eVxSSE2}, {2}},
        {"F32_SSE2", {VxSplitPlanes2F32_SSE2, VxSplitPlanes3F32_SSE2, VxSplitPlanes4F32_SSE2}, {eVxSSE2}, {4}},
        {"Shuffle_SSSE3", {VxSplitPlanes2Shuffle_SSSE3, VxSplitPlanes3Shuffle_SSSE3, VxSplitPlanes4Shuffle_SSSE3}, {eVxSSSE3}, {1, 2}},
        {"Shuffle_AVX2", {VxSplitPlanes2Shuffle_AVX2, VxSplitPlanes3Shuffle_AVX2, VxSplitPlanes4Shuffle_AVX2}, {eVxAVX2}, {1, 2}},
        {"F32_AVX", {VxSplitPlanes2F32_AVX, VxSplitPlanes3F32_AVX, VxSplitPlanes4F32_AVX}, {eVxAVX}, {4}},
        {"F32_AVX512", {VxSplitPlanes2F32_AVX512, VxSplitPlanes3F32_AVX512, VxSplitPlanes4F32_AVX512}, {eVxAVX512F}, {4}},
    };
    // The cases keep only the c_str() pointer, so the strings must outlive this call, hence
    // static. The reserve matters too: if the vector grew, its strings would move, and the pointer
    // to a short string kept inside its own object would dangle. One call adds 27 names, well
    // under 64.
    static std::vector<std::string> names;
    names.reserve(64);
    for (const B& b : builds)
        for (u32 s : b.sizes)
            for (u32 n = 2; n <= 4; ++n) {
                // Gives names such as U8_SSE2_3planes_8bit. googletest wants them unique within a
                // suite, which is why plane count and sample size are part of the name.
                names.push_back(std::string(b.name) + "_" + std::to_string(n) + "planes_" + std::to_string(8 * s) + "bit");
                // The kernel array starts at two planes, so n = 3 takes k[1].
                v.push_back({{names.back().c_str(), b.k[n - 2], b.needs}, s, n});
            }
    return v;
}

class SplitBuilds : public testing::TestWithParam<PlaneCase> {};

TEST_P(SplitBuilds, MatchesScalar) {
    const PlaneCase& c = GetParam();
    // This has to come before the first kernel call: an instruction the processor lacks would end
    // the whole test program, not just this case.
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    ParamArea params;
    // The block is chosen by sample size alone; 4-byte cases are handed the 16-bit one as well.
    params.Bytes(0, c.sampleBytes == 1 ? kSplitMask8 : kSplitMask16);
    for (u32 count : kCounts) {
        // The input is 16 * count bytes and a plane 4 * count. With count 8 that is 128 bytes in
        // and 32 per plane: 32 pixels of four 8-bit samples, 16 of 16-bit samples or 8 of floats.
        GuardedBuffer in(16 * count);
        FillInput(in, count);
        GuardedBuffer p0(4 * count), p1(4 * count), p2(4 * count), p3(4 * count);
        std::vector<u8> w[4] = {std::vector<u8>(4 * count), std::vector<u8>(4 * count), std::vector<u8>(4 * count),
                                std::vector<u8>(4 * count)};
        void* got[4] = {p0.data(), p1.data(), p2.data(), p3.data()};
        void* want[4] = {w[0].data(), w[1].data(), w[2].data(), w[3].data()};
        VxSplitPlanes_Ref(want, in.data(), count, c.sampleBytes, c.planes);
        c.build.fn(got, in.data(), count, params.bytes);
        // All four planes are compared, even when the case splits into two or three. The expected
        // planes start as zeros, so a plane that neither function writes matches only if a new
        // GuardedBuffer also reads as zeros.
        for (u32 k = 0; k < 4; ++k) ASSERT_EQ(0, std::memcmp(w[k].data(), got[k], 4 * count)) << "plane " << k << " count " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(All, SplitBuilds, testing::ValuesIn(SplitCases()), Name);

// The last number is the step of the fourth row in 16-byte units: 1 makes it advance by 16 bytes,
// 2 by 32 bytes.
const PlaneCase kInterleave[] = {
    {{"U8_SSE2", VxInterleavePlanesU8_SSE2, {eVxSSE2}}, 1, 1},
    {{"U16_SSE2", VxInterleavePlanesU16_SSE2, {eVxSSE2}}, 2, 1},
    {{"F32_SSE2", VxInterleavePlanesF32_SSE2, {eVxSSE2}}, 4, 1},
    {{"F32_AVX", VxInterleavePlanesF32_AVX, {eVxAVX}}, 4, 2},
};

class InterleaveBuilds : public testing::TestWithParam<PlaneCase> {};

// Output rows from kVxInterleaveStreamRowFrom bytes on take streaming stores.
constexpr u32 kStreamCount = u32(kVxInterleaveStreamRowFrom / 64);
// The last three lengths lie 512 output bytes below the threshold, on it and 512 above it, so both
// ways of storing are run.
const u32 kInterleaveCounts[] = {8, 16, 24, 64, 72, kStreamCount - 8, kStreamCount, kStreamCount + 8};

TEST_P(InterleaveBuilds, MatchesScalarWithAndWithoutARepeatedFourthRow) {
    const PlaneCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    for (bool repeat : {false, true}) {
        // An advance of 0 makes the kernel read the same first step of the fourth row again and
        // again. That row is then 16 bytes long, or 32 for a step of 2, and a build that moved on
        // regardless would run into the guard page.
        const u32 advance = repeat ? 0 : 16 * c.planes;
        ParamArea params;
        params.U32Low(0, advance);
        for (u32 count : kInterleaveCounts) {
            // A repeated fourth row is only its first step long.
            GuardedBuffer p0(16 * count), p1(16 * count), p2(16 * count), p3(repeat ? 16 * c.planes : 16 * count);
            // Each row has its own seed, so rows taken in the wrong order change the output.
            FillInput(p0, 1);
            FillInput(p1, 2);
            FillInput(p2, 3);
            vxtest::FillPattern(p3.data(), p3.size(), 4);
            const void* in[4] = {p0.data(), p1.data(), p2.data(), p3.data()};
            GuardedBuffer out(64 * count);
            std::vector<u8> want(64 * count);
            VxInterleavePlanes_Ref(want.data(), in, count, c.sampleBytes, advance, c.planes);
            c.build.fn(out.data(), in, count, params.bytes);
            ASSERT_EQ(0, std::memcmp(want.data(), out.data(), out.size())) << "count " << count << " repeat " << repeat;
        }
    }
}

// A long row that does not start on a cache line keeps plain stores; the
// bytes after it stay untouched.
TEST_P(InterleaveBuilds, LongRowOffALineMatchesScalar) {
    const PlaneCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    ParamArea params;
    params.U32Low(0, 16 * c.planes);
    const u32 count = kStreamCount + 8;
    GuardedBuffer p0(16 * count), p1(16 * count), p2(16 * count), p3(16 * count);
    FillInput(p0, 1);
    FillInput(p1, 2);
    FillInput(p2, 3);
    FillInput(p3, 4);
    const void* in[4] = {p0.data(), p1.data(), p2.data(), p3.data()};
    // The 64 extra bytes leave 32 before the output and 32 after it. The buffer's size is a
    // multiple of 64 and it ends at a page boundary, so its start lies on a cache line and the
    // output starts half a line further on, still aligned to 32 bytes.
    GuardedBuffer out(64 * count + 64);
    std::vector<u8> want(64 * count + 64, 0);
    VxInterleavePlanes_Ref(want.data() + 32, in, count, c.sampleBytes, 16 * c.planes, c.planes);
    c.build.fn(out.data() + 32, in, count, params.bytes);
    // Compares the margins too: want holds zeros there, so a store before or after the row shows
    // up.
    ASSERT_EQ(0, std::memcmp(want.data(), out.data(), out.size()));
}

INSTANTIATE_TEST_SUITE_P(All, InterleaveBuilds, testing::ValuesIn(kInterleave), Name);

// Builds nine cases for each of the four channels, 36 in all. The names are static and reserved
// for the same reason as in SplitCases.
std::vector<PlaneCase> ExtractCases() {
    std::vector<PlaneCase> v;
    static std::vector<std::string> names;
    names.reserve(64);
    auto add = [&](const char* n, PFVxOpKernel k, std::vector<EVxCPUFeature> needs, u32 b, u32 ch) {
        names.push_back(std::string(n) + "_k" + std::to_string(ch) + "_" + std::to_string(8 * b) + "bit");
        v.push_back({{names.back().c_str(), k, needs}, b, ch});
    };
    // These builds have one function per channel, so the channel picks the function here; the
    // other builds use one function for all channels and learn the channel from the block that
    // ExtractParams writes.
    const PFVxOpKernel f32Sse2[4] = {VxExtractChannel0F32_SSE2, VxExtractChannel1F32_SSE2, VxExtractChannel2F32_SSE2,
                                     VxExtractChannel3F32_SSE2};
    for (u32 k = 0; k < 4; ++k) {
        add("U8_SSE2", VxExtractChannelU8_SSE2, {eVxSSE2}, 1, k);
        add("U16_SSE2", VxExtractChannelU16_SSE2, {eVxSSE2}, 2, k);
        for (u32 b : {1u, 2u}) {
            add("Shuffle_SSSE3", VxExtractChannelShuffle_SSSE3, {eVxSSSE3}, b, k);
            add("Shuffle_AVX2", VxExtractChannelShuffle_AVX2, {eVxAVX2}, b, k);
        }
        add("F32_SSE2", f32Sse2[k], {eVxSSE2}, 4, k);
        add("F32_AVX2", VxExtractChannelF32_AVX2, {eVxAVX2}, 4, k);
        add("F32_AVX512", VxExtractChannelF32_AVX512, {eVxAVX512F}, 4, k);
    }
    return v;
}

// The parameter block each extraction build reads for channel k.
ParamArea ExtractParams(const PlaneCase& c) {
    ParamArea p;
    const u32 k = c.planes;
    const std::string n = c.build.name;
    // The choice goes by the start of the name given in ExtractCases, so renaming a Shuffle build
    // there would hand it the wrong block. The mask for channel k starts 4 * k elements into its
    // table, element 8 for channel 2. The other integer builds get the channel's bit offset in the
    // pixel: 16 for 8-bit channel 2, 48 for 16-bit channel 3.
    if (n.rfind("Shuffle", 0) == 0)
        p.Bytes(0, (c.sampleBytes == 1 ? kExtractMask8 : kExtractMask16) + 4 * k);
    else if (c.sampleBytes == 1)
        p.U64Low(0, 8 * k);
    else if (c.sampleBytes == 2)
        p.U64Low(0, 16 * k);
    else
        for (u32 i = 0; i < 8; ++i) {
            // The index of channel k in each of eight four-float pixels: channel 1 gives 1, 5, 9
            // and so on up to 29.
            const u32 lane = k + 4 * i;
            std::memcpy(p.bytes + 4 * i, &lane, 4);
        }
    return p;
}

class ExtractBuilds : public testing::TestWithParam<PlaneCase> {};

TEST_P(ExtractBuilds, MatchesScalar) {
    const PlaneCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    const ParamArea params = ExtractParams(c);
    for (u32 count : kCounts) {
        GuardedBuffer in(16 * count), out(4 * count);
        FillInput(in, count);
        std::vector<u8> want(4 * count);
        VxExtractChannel_Ref(want.data(), in.data(), count, c.sampleBytes, c.planes);
        c.build.fn(out.data(), in.data(), count, params.bytes);
        ASSERT_EQ(0, std::memcmp(want.data(), out.data(), out.size())) << "count " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(All, ExtractBuilds, testing::ValuesIn(ExtractCases()), Name);

const KernelBuild<PFVxOpKernel> kDuplicate[] = {
    {"SSE2", VxDuplicateRow_SSE2, {eVxSSE2}}, {"AVX", VxDuplicateRow_AVX, {eVxAVX}}, {"AVX512", VxDuplicateRow_AVX512, {eVxAVX512F}}};

class DuplicateBuilds : public testing::TestWithParam<KernelBuild<PFVxOpKernel>> {};

TEST_P(DuplicateBuilds, CopiesIntoBothRows) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam());
    for (u32 count : kCounts) {
        GuardedBuffer in(16 * count), a(16 * count), b(16 * count);
        FillInput(in, count);
        void* out[2] = {a.data(), b.data()};
        // Duplication takes no parameters, hence the null block.
        GetParam().fn(out, in.data(), count, nullptr);
        ASSERT_EQ(0, std::memcmp(in.data(), a.data(), in.size()));
        ASSERT_EQ(0, std::memcmp(in.data(), b.data(), in.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(All, DuplicateBuilds, testing::ValuesIn(kDuplicate), vxtest::KernelBuildName<PFVxOpKernel>);

const PlaneCase kQuad[] = {
    {{"U8_SSE2", VxBayerQuadToPlanesU8_SSE2, {eVxSSE2}}, 1, 2},
    {{"U8_AVX2", VxBayerQuadToPlanesU8_AVX2, {eVxAVX2}}, 1, 4},
    {{"U8_AVX512BW", VxBayerQuadToPlanesU8_AVX512BW, {eVxAVX512BW}}, 1, 4},
    {{"U16_SSE2", VxBayerQuadToPlanesU16_SSE2, {eVxSSE2}}, 2, 2},
    {{"U16_AVX2", VxBayerQuadToPlanesU16_AVX2, {eVxAVX2}}, 2, 4},
};

class QuadBuilds : public testing::TestWithParam<PlaneCase> {};

TEST_P(QuadBuilds, MatchesScalarIncludingSaturation) {
    const PlaneCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    for (u32 count : kCounts) {
        // A quad is two samples from each row and yields one sample per plane, so each plane has 8
        // * count bytes, half a row.
        GuardedBuffer up(16 * count), lo(16 * count);
        vxtest::FillPattern(up.data(), up.size(), 5);
        vxtest::FillPattern(lo.data(), lo.size(), 6);
        // Extremes: 0, 255 (8-bit) and the 15-bit edge 32767 / 32768 / 65535.
        const u8 edge[16] = {0, 0, 255, 255, 255, 127, 0, 128, 255, 255, 0, 0, 1, 0, 0, 0};
        // Read as little-endian 16-bit samples these bytes are 0, 65535, 32767, 32768, 65535, 0,
        // 1, 0. Only the upper row gets them; the lower keeps its noise.
        std::memcpy(up.data(), edge, 16);
        const void* in[2] = {up.data(), lo.data()};
        GuardedBuffer o0(8 * count), o1(8 * count), o2(8 * count);
        void* out[3] = {o0.data(), o1.data(), o2.data()};
        std::vector<u8> w[3] = {std::vector<u8>(8 * count), std::vector<u8>(8 * count), std::vector<u8>(8 * count)};
        void* want[3] = {w[0].data(), w[1].data(), w[2].data()};
        VxBayerQuadToPlanes_Ref(want, in, count, c.sampleBytes);
        c.build.fn(out, in, count, nullptr);
        for (u32 k = 0; k < 3; ++k) ASSERT_EQ(0, std::memcmp(w[k].data(), out[k], 8 * count)) << "plane " << k << " count " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(All, QuadBuilds, testing::ValuesIn(kQuad), Name);

TEST(PlaneKernels, SplitThreeThenInterleaveWithARepeatedAlpha) {
    alignas(64) u8 rgba[64], r[16], g[16], b[16], out[64];
    // The values run from 1 to 190 without wrapping, so all 64 differ and none equals the alpha of
    // 200.
    for (u32 i = 0; i < 64; ++i) rgba[i] = u8(3 * i + 1);
    void* planes[3] = {r, g, b};
    // The two kernels count differently: 4 here means 64 bytes of pixels, while the 1 passed to
    // the interleave below means 16 bytes from each plane. Both cover the same 16 pixels.
    VxSplitPlanes3U8_SSE2(planes, rgba, 4, nullptr);
    alignas(64) u8 alpha[16];
    std::memset(alpha, 200, 16);
    const void* in[4] = {r, g, b, alpha};
    ParamArea p;
    // With an advance of 0 the 16 alpha bytes would serve a row of any length.
    p.U32Low(0, 0);
    VxInterleavePlanesU8_SSE2(out, in, 1, p.bytes);
    for (u32 i = 0; i < 64; ++i) EXPECT_EQ(i % 4 == 3 ? 200 : rgba[i], out[i]) << i;
}

TEST(PlaneKernels, NamedQuads) {
    alignas(64) u8 up[32] = {10, 20}, lo[32] = {31, 40}, o0[16], o1[16], o2[16];
    const void* in[2] = {up, lo};
    void* out[3] = {o0, o1, o2};
    // Plane 0 takes the upper left sample, plane 2 the lower right, and plane 1 the average of the
    // other two, rounded up: (20 + 31 + 1) / 2 = 26.
    VxBayerQuadToPlanesU8_SSE2(out, in, 2, nullptr);
    EXPECT_EQ(10, o0[0]);
    EXPECT_EQ(26, o1[0]);
    EXPECT_EQ(40, o2[0]);
    // The same rounding with larger values: (100 + 101 + 1) / 2 = 101.
    up[0] = 200, up[1] = 100, lo[0] = 101, lo[1] = 50;
    VxBayerQuadToPlanesU8_SSE2(out, in, 2, nullptr);
    EXPECT_EQ(200, o0[0]);
    EXPECT_EQ(101, o1[0]);
    EXPECT_EQ(50, o2[0]);
    // 12-bit samples pass planes 0 and 2 unchanged.
    alignas(64) u16 u16up[16] = {4095, 17}, u16lo[16] = {3, 4000}, q0[8], q1[8], q2[8];
    const void* in16[2] = {u16up, u16lo};
    void* out16[3] = {q0, q1, q2};
    VxBayerQuadToPlanesU16_SSE2(out16, in16, 2, nullptr);
    EXPECT_EQ(4095, q0[0]);
    EXPECT_EQ(10, q1[0]);
    EXPECT_EQ(4000, q2[0]);
}

}  // namespace

/*
 * Checks the pixel format conversions bit for bit against scalar versions, then pins a few results
 * by hand and checks which build is selected for a given feature set. A table describes each build
 * by its step, its byte sizes and the kind of input it takes, and one parameterized test turns
 * each row into guarded buffers, runs the scalar version first and the build second, and compares
 * the bytes. The known-value test anchors the field order, rounding and clamping with literal
 * numbers, which a comparison of two implementations cannot do. The selection test only compares
 * function pointers, so it needs no particular processor.
 */
#include "imaging/kernels/ChannelConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;

// Selects how the source is filled: kBytes takes a byte pattern, and the two float kinds take
// TestFloats. The test treats kFloat4 and kFloat3 alike; the difference in output size comes from
// dstBytes.
enum class In { kBytes, kFloat4, kFloat3 };

// One table row: the build, the features it needs, its scalar version and the sizes from which the
// buffers are computed. Both functions must accept the same count, because the test passes one
// value to each.
struct ConvertBuild {
    const char* name;
    VxChannelConvertFn fn;
    std::vector<EVxCPUFeature> needs;
    VxChannelConvertFn ref;
    u32 step;      // count units per kernel step
    u32 srcBytes;  // per count unit
    u32 dstBytes;  // per count unit (3-channel float to 10-bit: per step)
    In input;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name when a case
// fails, instead of the raw bytes of the struct.
void PrintTo(const ConvertBuild& b, std::ostream* os) { *os << b.name; }

// Wraps a call that takes extra arguments into the plain three-argument function type. The lambda
// captures nothing, so it converts to a function pointer, and expr must refer to its parameters by
// the names d, s and n. Commas inside the call's own parentheses do not split the macro argument.
#define VX_REF(expr) [](void* d, const void* s, size_t n) { expr; }

// Sizes are per count unit, so a step of Pack16To8RGB reads 8 * 6 = 48 bytes and writes 8 * 4 =
// 32, since the output gains a fourth byte. The fields are positional: a wrong step or size makes
// the buffers too small or leaves output unchecked.
const ConvertBuild kBuilds[] = {
    {"SwapRGB24_SSSE3", VxSwapRGB24_SSSE3, {eVxSSSE3}, VxSwapRGB24_Ref, 30, 3, 3, In::kBytes},
    {"Swizzle32_SSSE3", VxSwizzle32_SSSE3, {eVxSSSE3}, VxSwizzle32_Ref, 16, 4, 4, In::kBytes},
    {"Unpack10BETo8_SSE", VxUnpack10BETo8_SSE, {eVxSSE2}, VX_REF(VxUnpack10To8_Ref(d, s, n, true, false)), 8, 4, 4, In::kBytes},
    {"Unpack10BETo8_SSSE3", VxUnpack10BETo8_SSSE3, {eVxSSSE3}, VX_REF(VxUnpack10To8_Ref(d, s, n, true, false)), 8, 4, 4, In::kBytes},
    {"Unpack10BETo8Swap_SSE", VxUnpack10BETo8Swap_SSE, {eVxSSE2}, VX_REF(VxUnpack10To8_Ref(d, s, n, true, true)), 8, 4, 4, In::kBytes},
    {"Unpack10BETo8Swap_SSSE3", VxUnpack10BETo8Swap_SSSE3, {eVxSSSE3}, VX_REF(VxUnpack10To8_Ref(d, s, n, true, true)), 8, 4, 4, In::kBytes},
    {"Unpack10To8_SSE", VxUnpack10To8_SSE, {eVxSSE2}, VX_REF(VxUnpack10To8_Ref(d, s, n, false, false)), 8, 4, 4, In::kBytes},
    {"Unpack10To8Swap_SSE", VxUnpack10To8Swap_SSE, {eVxSSE2}, VX_REF(VxUnpack10To8_Ref(d, s, n, false, true)), 8, 4, 4, In::kBytes},
    {"Pack16To8RGB_Keep_SSSE3",
     VX_REF(VxPack16To8RGB_SSSE3(d, s, n, 0)),
     {eVxSSSE3},
     VX_REF(VxPack16To8RGB_Ref(d, s, n, 0)),
     8,
     6,
     4,
     In::kBytes},
    {"Pack16To8RGB_Swap_SSSE3",
     VX_REF(VxPack16To8RGB_SSSE3(d, s, n, 32)),
     {eVxSSSE3},
     VX_REF(VxPack16To8RGB_Ref(d, s, n, 32)),
     8,
     6,
     4,
     In::kBytes},
    {"Pack16To8_SSE", VxPack16To8_SSE, {eVxSSE2}, VX_REF(VxPack16To8_Ref(d, s, n, false)), 16, 8, 4, In::kBytes},
    {"Pack16To8Swap_SSE", VxPack16To8Swap_SSE, {eVxSSE2}, VX_REF(VxPack16To8_Ref(d, s, n, true)), 16, 8, 4, In::kBytes},
    {"Pack16To8_AVX2", VxPack16To8_AVX2, {eVxAVX2}, VX_REF(VxPack16To8_Ref(d, s, n, false)), 16, 8, 4, In::kBytes},
    {"Pack16To8Swap_AVX2", VxPack16To8Swap_AVX2, {eVxAVX2}, VX_REF(VxPack16To8_Ref(d, s, n, true)), 16, 8, 4, In::kBytes},
    {"Pack16To8Dense_SSE", VxPack16To8Dense_SSE, {eVxSSE2}, VxPack16To8Dense_Ref, 32, 2, 1, In::kBytes},
    {"SwapRB128_SSE", VxSwapRB128_SSE, {eVxSSE2}, VxSwapRB128_Ref, 4, 16, 16, In::kBytes},
    {"PackFloatTo10_SSE", VxPackFloatTo10_SSE, {eVxSSE2}, VX_REF(VxPackFloatTo10_Ref(d, s, n, false)), 4, 16, 4, In::kFloat4},
    {"PackFloatTo10BE_SSE", VxPackFloatTo10BE_SSE, {eVxSSE2}, VX_REF(VxPackFloatTo10_Ref(d, s, n, true)), 4, 16, 4, In::kFloat4},
    {"PackFloatTo10BE_SSSE3", VxPackFloatTo10BE_SSSE3, {eVxSSSE3}, VX_REF(VxPackFloatTo10_Ref(d, s, n, true)), 4, 16, 4, In::kFloat4},
    {"PackFloatTo8_SSE41", VxPackFloatTo8_SSE41, {eVxSSE41}, VX_REF(VxPackFloatTo8_Ref(d, s, n, false)), 4, 16, 4, In::kFloat4},
    {"PackFloatTo8RGB_SSE", VxPackFloatTo8RGB_SSE, {eVxSSE2}, VX_REF(VxPackFloatTo8_Ref(d, s, n, true)), 4, 16, 3, In::kFloat4},
    {"PackFloatTo8RGB_SSSE3", VxPackFloatTo8RGB_SSSE3, {eVxSSSE3}, VX_REF(VxPackFloatTo8_Ref(d, s, n, true)), 4, 16, 3, In::kFloat4},
    {"PackFloatTo8RGB_SSE41", VxPackFloatTo8RGB_SSE41, {eVxSSE41}, VX_REF(VxPackFloatTo8_Ref(d, s, n, true)), 4, 16, 3, In::kFloat4},
    {"PackFloatRGBTo10_SSE", VxPackFloatRGBTo10_SSE, {eVxSSE2}, VX_REF(VxPackFloatRGBTo10_Ref(d, s, n, false)), 3, 16, 0, In::kFloat3},
    {"PackFloatRGBTo10_SSE41", VxPackFloatRGBTo10_SSE41, {eVxSSE41}, VX_REF(VxPackFloatRGBTo10_Ref(d, s, n, false)), 3, 16, 0, In::kFloat3},
    {"PackFloatRGBTo10BE_SSE", VxPackFloatRGBTo10BE_SSE, {eVxSSE2}, VX_REF(VxPackFloatRGBTo10_Ref(d, s, n, true)), 3, 16, 0, In::kFloat3},
    {"PackFloatRGBTo10BE_SSSE3",
     VxPackFloatRGBTo10BE_SSSE3,
     {eVxSSSE3},
     VX_REF(VxPackFloatRGBTo10_Ref(d, s, n, true)),
     3,
     16,
     0,
     In::kFloat3},
    {"PackFloatRGBTo10BE_SSE41",
     VxPackFloatRGBTo10BE_SSE41,
     {eVxSSE41},
     VX_REF(VxPackFloatRGBTo10_Ref(d, s, n, true)),
     3,
     16,
     0,
     In::kFloat3},
};

// Floats the conversions get wrong first: the edge values, ties of the
// 10-bit and 8-bit scales, and a spread around [0, 1].
std::vector<f32> TestFloats(size_t n) {
    // The ties sit halfway between two codes, such as 511.5 / 1023, where a different rounding
    // rule changes the result. The values just outside 0 and 1 test the clamps.
    std::vector<f32> edges = vxtest::EdgeFloats();
    for (f32 t : {0.5f / 1023, 1.5f / 1023, 511.5f / 1023, 0.5f / 255, 127.5f / 255, 254.5f / 255, 1.0f - 1e-7f, 1.0000001f, -1e-7f, 2.0f})
        edges.push_back(t);
    std::vector<f32> v(n);
    u32 x = 12345;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned overflow wraps, so the generator yields the same sequence on every run and a
        // failure can be repeated.
        x = x * 1664525u + 1013904223u;
        // Every third value is an edge, starting with edges[0] at index 0 and edges[1] at index 3.
        // Because 3 and 4 share no factor, the edges move through all four lanes of a vector. The
        // others use the top 24 bits of x, which a float holds exactly, scaled to roughly -0.2 to
        // 1.2.
        v[i] = i % 3 == 0 ? edges[(i / 3) % edges.size()] : f32(x >> 8) / f32(1 << 24) * 1.4f - 0.2f;
    }
    return v;
}

class ChannelConvertBuilds : public testing::TestWithParam<ConvertBuild> {};

TEST_P(ChannelConvertBuilds, MatchScalarTwinInsideGuardPages) {
    const ConvertBuild& b = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(b);
    // Counts are whole steps, which is the only kind of count these tests give the kernels.
    for (u32 steps : {1u, 2u, 7u}) {
        SCOPED_TRACE(testing::Message() << steps << " steps");
        const size_t count = size_t(b.step) * steps;
        const size_t srcBytes = count * b.srcBytes;
        // A dstBytes of 0 marks the three-channel float builds. Their step is 3 units of 16 bytes,
        // so 48 bytes or 12 floats, which is 4 pixels, and these pack into four 32-bit words: 16
        // bytes per step.
        const size_t dstBytes = b.dstBytes ? count * b.dstBytes : steps * 16;
        // The 24-bit swap touches one byte past its last step in both rows.
        const size_t spare = b.fn == VxSwapRGB24_SSSE3 ? 1 : 0;
        GuardedBuffer src(srcBytes + spare), out(dstBytes + spare), expected(dstBytes + spare);
        if (b.input == In::kBytes) {
            vxtest::FillPattern(src.data(), src.size(), steps);
        } else {
            const std::vector<f32> v = TestFloats(srcBytes / 4);
            std::memcpy(src.data(), v.data(), srcBytes);
        }
        // Both outputs start from the same filler, so a byte that only one of the two functions
        // writes shows up as a difference unless it happens to be 0xA5.
        std::memset(out.data(), 0xA5, out.size());
        std::memset(expected.data(), 0xA5, expected.size());
        b.ref(expected.data(), src.data(), count);
        b.fn(out.data(), src.data(), count);
        ASSERT_EQ(std::memcmp(out.data(), expected.data(), dstBytes), 0);
        if (spare) {
            // The byte past the last step is the source's, copied unchanged.
            EXPECT_EQ(out.data()[dstBytes], src.data()[srcBytes]);
            // In place too, with the spare byte kept.
            std::vector<u8> copy(src.data(), src.data() + src.size());
            // This overwrites the source, so it has to come after the other uses of src. The
            // expected bytes were computed from the untouched source and still apply.
            b.fn(src.data(), src.data(), count);
            EXPECT_EQ(std::memcmp(src.data(), expected.data(), dstBytes), 0);
            EXPECT_EQ(src.data()[srcBytes], copy[srcBytes]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, ChannelConvertBuilds, testing::ValuesIn(kBuilds),
                         [](const testing::TestParamInfo<ConvertBuild>& i) { return std::string(i.param.name); });

// Zero-initialized output storage with the 16-byte alignment that aligned SSE stores require.
template <size_t N>
struct alignas(16) Block {
    u8 b[N];
};

TEST(ChannelConvert, KnownValues) {
    // One check covers the SSSE3 calls below too, since processors with SSE4.1 also have SSSE3.
    if (!vxtest::CpuCanRun({eVxSSE41})) GTEST_SKIP() << "needs SSE4.1";
    // First field 1023, the others 0.
    alignas(16) u32 words[8] = {0xFFC00000u};
    Block<32> out{};
    VxUnpack10To8_SSE(out.b, words, 8);
    // The 10-bit 1023 becomes 255 in byte 2. Byte 3 is 255 although the low two bits of the word
    // are 0, so it is filled in and not converted. The swapped form below moves the first field to
    // byte 0.
    EXPECT_EQ(std::vector<u8>(out.b, out.b + 4), (std::vector<u8>{0, 0, 255, 255}));
    VxUnpack10To8Swap_SSE(out.b, words, 8);
    EXPECT_EQ(std::vector<u8>(out.b, out.b + 4), (std::vector<u8>{255, 0, 0, 255}));

    alignas(16) f32 px[16] = {1.0f, 0.5f, 0.0f, 7.0f, -0.2f, 0.5f, 1.7f, 1.0f};
    alignas(16) u32 w10[4];
    VxPackFloatTo10_SSE(w10, px, 4);
    // The fourth float, 7.0, leaves no trace: the low two bits of the word are 0.
    EXPECT_EQ(w10[0], (1023u << 22) | (512u << 12));  // 511.5 rounds to even
    Block<16> b8{};
    VxPackFloatTo8_SSE41(b8.b, px, 4);
    // This is the second pixel: -0.2 clamps to 0 and 1.7 to 255.
    EXPECT_EQ(std::vector<u8>(b8.b + 4, b8.b + 8), (std::vector<u8>{0, 128, 255, 255}));  // 127.5 to 128

    alignas(16) u16 samples[64] = {0x01FF, 0xFFFF};
    Block<32> narrow{};
    VxPack16To8Dense_SSE(narrow.b, samples, 32);
    // Narrowing keeps the high byte and drops the low one without rounding, so 0x01FF gives 1 and
    // not 2.
    EXPECT_EQ(narrow.b[0], 1);
    EXPECT_EQ(narrow.b[1], 255);

    alignas(16) u16 rgb[24] = {0x1000, 0x2000, 0x3000};
    Block<32> rgba{};
    // The last argument picks the order: 32 exchanges the first and third channels, 0 keeps them.
    // Each byte is the high half of its sample, and the fourth is set to 0xFF.
    VxPack16To8RGB_SSSE3(rgba.b, rgb, 8, 32);
    EXPECT_EQ(std::vector<u8>(rgba.b, rgba.b + 4), (std::vector<u8>{0x30, 0x20, 0x10, 0xFF}));
    VxPack16To8RGB_SSSE3(rgba.b, rgb, 8, 0);
    EXPECT_EQ(std::vector<u8>(rgba.b, rgba.b + 4), (std::vector<u8>{0x10, 0x20, 0x30, 0xFF}));
}

TEST(ChannelConvert, SelectionFollowsFeatures) {
    // Selection is a pure function of the usable set: compare with what this
    // processor has.
    const CVxCPUInfo& cpu = CVxCPUInfo::Get();
    // The ternaries list the newest extension first, in the order of preference that the selector
    // must follow.
    EXPECT_EQ(SelectUnpack10BETo8(cpu), cpu.Has(eVxSSSE3) ? VxUnpack10BETo8_SSSE3 : VxUnpack10BETo8_SSE);
    EXPECT_EQ(SelectPackFloatTo8RGB(cpu), cpu.Has(eVxSSE41)   ? VxPackFloatTo8RGB_SSE41
                                          : cpu.Has(eVxSSSE3) ? VxPackFloatTo8RGB_SSSE3
                                                              : VxPackFloatTo8RGB_SSE);
    EXPECT_EQ(SelectPackFloatRGBTo10BE(cpu), cpu.Has(eVxSSE41)   ? VxPackFloatRGBTo10BE_SSE41
                                             : cpu.Has(eVxSSSE3) ? VxPackFloatRGBTo10BE_SSSE3
                                                                 : VxPackFloatRGBTo10BE_SSE);
    // Made-up feature sets reach the branches that the current processor would not take. No kernel
    // is called, so no skip is needed.
    const CVxCPUInfo sse2 = CVxCPUInfo::FromFeatures({eVxSSE2});
    const CVxCPUInfo avx = CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX});
    const CVxCPUInfo avx2 = CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxAVX2});
    EXPECT_EQ(SelectPack16To8(sse2), VxPack16To8_SSE);
    // AVX alone still selects the SSE build, because 256-bit integer instructions arrive only with
    // AVX2.
    EXPECT_EQ(SelectPack16To8Swap(avx), VxPack16To8Swap_SSE);
    EXPECT_EQ(SelectPack16To8(avx2), VxPack16To8_AVX2);
    EXPECT_EQ(SelectPack16To8Swap(avx2), VxPack16To8Swap_AVX2);
}

}  // namespace

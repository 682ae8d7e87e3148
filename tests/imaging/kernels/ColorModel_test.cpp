// Every build of the colour model kernels against its scalar twin (the hue
// compared around the circle, quotients within the reciprocal estimate's
// error; YCCK bit for bit), named values, in-place runs and the selection.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/ColorModel.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;

// The plane tests and the YCCK tests share this type, but the YCCK test reads neither lightness
// nor granule.
struct Case {
    const char* name;
    PFVxOpKernel fn;
    std::vector<EVxCPUFeature> needs;
    // True picks the HLS twin and compares three planes; false picks the HS twin and compares two.
    bool lightness;
    // Smallest count the plane test passes to this build. One count is four pixels, so 2 means 8
    // floats (one AVX register) and 4 means 16 (one AVX-512 register).
    u32 granule;
};

// googletest finds this overload by argument lookup and prints the kernel's name in place of the
// raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
std::string CaseName(const testing::TestParamInfo<Case>& info) { return info.param.name; }

const Case kPlaneCases[] = {
    {"VxRGBToHLSPlanes_SSE2", VxRGBToHLSPlanes_SSE2, {eVxSSE2}, true, 1},
    {"VxRGBToHLSPlanes_SSE41", VxRGBToHLSPlanes_SSE41, {eVxSSE41}, true, 1},
    {"VxRGBToHLSPlanes_AVX", VxRGBToHLSPlanes_AVX, {eVxAVX}, true, 2},
    {"VxRGBToHLSPlanes_FMA", VxRGBToHLSPlanes_FMA, {eVxFMA}, true, 2},
    {"VxRGBToHLSPlanes_AVX512", VxRGBToHLSPlanes_AVX512, {eVxAVX512F}, true, 4},
    {"VxRGBToHSPlanes_SSE2", VxRGBToHSPlanes_SSE2, {eVxSSE2}, false, 1},
    {"VxRGBToHSPlanes_SSE41", VxRGBToHSPlanes_SSE41, {eVxSSE41}, false, 1},
    {"VxRGBToHSPlanes_AVX", VxRGBToHSPlanes_AVX, {eVxAVX}, false, 2},
    {"VxRGBToHSPlanes_FMA", VxRGBToHSPlanes_FMA, {eVxFMA}, false, 2},
    {"VxRGBToHSPlanes_AVX512", VxRGBToHSPlanes_AVX512, {eVxAVX512F}, false, 4},
};

// Inputs: edge floats in every channel position, grey, primaries, values
// above 1 and below 0, then noise in [-0.25, 1.25].
std::vector<float> Inputs(size_t n, int channel) {
    // The three channels are built by separate calls and must get the same n, because index i of
    // each call belongs to the same pixel.
    std::vector<float> v(n);
    const std::vector<float> edge = vxtest::EdgeFloats();
    // A different seed per channel keeps the noise pixels from all being grey.
    std::mt19937 rng(17 + channel);
    std::uniform_real_distribution<float> dist(-0.25f, 1.25f);
    for (size_t i = 0; i < n; ++i) {
        if (i < edge.size() * 3) {
            const size_t e = i / 3;
            // Pixels 3e, 3e+1 and 3e+2 carry edge value e in red, green and blue in turn. With e =
            // 0, pixel 1 is (0.25, edge[0], 0.5).
            v[i] = int(i % 3) == channel ? edge[e] : (channel == 0 ? 0.25f : 0.5f);
        } else if (i < edge.size() * 3 + 8) {
            const float fixed[8][3] = {{0.5f, 0.5f, 0.5f}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {-1, 0, 0}, {0, 0, 0}};
            v[i] = fixed[i - edge.size() * 3][channel];
        } else {
            v[i] = dist(rng);
        }
    }
    return v;
}

bool Close(float a, float b, float tol) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // Equal infinities need this branch: inf - inf is NaN, and the comparison below would then
    // fail.
    if (std::isinf(a) || std::isinf(b)) return a == b;
    // The bound is absolute near zero and relative for large values: with tol 2e-6 it is 2e-6 at b
    // = 0 and 4e-6 at b = 1.
    return std::fabs(a - b) <= tol * (1.0f + std::fabs(b));
}

// The hue before its reduction to [0, 1) can be far from 0 (channels far
// outside 0..1), and the reciprocal's last-bit error scales with it.
bool CloseHue(float a, float b, float r, float g, float bl) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // hi and lo are clamped to 0..1 but spread below is not, which is how a pixel far outside the
    // range earns a wider tolerance. For (2, 0, 0), hi - lo is 1 and spread is 2, so tol is 2e-6 *
    // (1 + 2/6), about 2.7e-6.
    const float hi = std::fmin(std::fmax(std::fmax(std::fmax(r, g), bl), 0.0f), 1.0f);
    const float lo = std::fmin(std::fmax(std::fmin(std::fmin(r, g), bl), 0.0f), 1.0f);
    const float spread = std::fmax(std::fabs(g - bl), std::fmax(std::fabs(bl - r), std::fabs(r - g)));
    const float tol = 2e-6f * (1.0f + (hi > lo ? spread / (6 * (hi - lo)) : 0.0f));
    const float d = std::fabs(a - b);
    // Hues just below 1 and just above 0 are neighbours on the circle, so a difference close to 1
    // passes too: 0.9999999 against 0 is accepted.
    return d <= tol || std::fabs(d - 1.0f) <= tol;
}

class ColorModelPlaneBuilds : public testing::TestWithParam<Case> {};

TEST_P(ColorModelPlaneBuilds, MatchesScalarWithinTheEstimate) {
    const Case& c = GetParam();
    // Has to come before the first call of c.fn, since executing instructions the processor lacks
    // would end the whole test run.
    VX_SKIP_UNLESS_RUNNABLE(c);
    // Each count is a multiple of the granule, 64 included as granules are 1, 2 or 4. For granule
    // 2 the runs cover 8, 32 and 256 pixels. Short runs see only the first edge values; the noise
    // needs the long one.
    for (u32 count : {c.granule, 4 * c.granule, 64u}) {
        const size_t n = 4 * size_t(count);
        std::vector<float> rgb[3] = {Inputs(n, 0), Inputs(n, 1), Inputs(n, 2)};
        GuardedBuffer in[3] = {GuardedBuffer(4 * n), GuardedBuffer(4 * n), GuardedBuffer(4 * n)};
        // The third plane has its guard in front, so a store before the start of a plane is caught
        // as well.
        GuardedBuffer out[3] = {GuardedBuffer(4 * n), GuardedBuffer(4 * n), GuardedBuffer(4 * n, GuardedBuffer::Guard::kBefore)};
        std::vector<float> want[3] = {std::vector<float>(n), std::vector<float>(n), std::vector<float>(n)};
        // The rgb vectors stay as the untouched originals: CloseHue needs them, and the in-place
        // run below overwrites the guarded inputs.
        for (int k = 0; k < 3; ++k) std::memcpy(in[k].data(), rgb[k].data(), 4 * n);
        const void* src[3] = {in[0].data(), in[1].data(), in[2].data()};
        void* dst[3] = {out[0].data(), out[1].data(), out[2].data()};
        void* ref[3] = {want[0].data(), want[1].data(), want[2].data()};
        (c.lightness ? VxRGBToHLSPlanes_Ref : VxRGBToHSPlanes_Ref)(ref, src, count, nullptr);
        c.fn(dst, src, count, nullptr);
        const int planes = c.lightness ? 3 : 2;
        for (size_t i = 0; i < n; ++i) {
            const float* h = out[0].as<float>();
            ASSERT_TRUE(CloseHue(h[i], want[0][i], rgb[0][i], rgb[1][i], rgb[2][i]))
                << c.name << " hue " << h[i] << " want " << want[0][i] << " at " << i;
            for (int k = 1; k < planes; ++k)
                ASSERT_TRUE(Close(out[k].as<float>()[i], want[k][i], 2e-6f))
                    << c.name << " plane " << k << " " << out[k].as<float>()[i] << " want " << want[k][i] << " at " << i << " rgb "
                    << rgb[0][i] << " " << rgb[1][i] << " " << rgb[2][i];
        }
        // In place: the output planes are the input planes.
        void* inPlace[3] = {in[0].data(), in[1].data(), in[2].data()};
        // This passes only if a kernel loads all three channels of a group before it stores any
        // plane of it. It runs last because it destroys the inputs.
        c.fn(inPlace, inPlace, count, nullptr);
        // Here a build is compared with its own earlier output, so the bytes must agree exactly
        // and no tolerance applies.
        for (int k = 0; k < planes; ++k) ASSERT_EQ(0, std::memcmp(in[k].data(), out[k].data(), 4 * n)) << "in place, plane " << k;
    }
}

// The kernel names serve as test names, so they must stay unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(All, ColorModelPlaneBuilds, testing::ValuesIn(kPlaneCases), CaseName);

struct Hls {
    float h, l, s;
};

// Runs one count, which is four pixels: the colour sits in lane 0 and the other lanes are black.
// The arrays hold just four floats, so pass only kernels that accept a count of 1.
Hls RunHls(PFVxOpKernel k, float r, float g, float b) {
    alignas(16) float rv[4] = {r}, gv[4] = {g}, bv[4] = {b}, hv[4], lv[4], sv[4];
    const void* in[3] = {rv, gv, bv};
    void* out[3] = {hv, lv, sv};
    k(out, in, 1, nullptr);
    return {hv[0], lv[0], sv[0]};
}

TEST(ColorModelHls, NamedColours) {
    for (PFVxOpKernel k : {VxRGBToHLSPlanes_Ref, VxRGBToHLSPlanes_SSE2}) {
        Hls v = RunHls(k, 0.5f, 0.5f, 0.5f);
        EXPECT_EQ(0.0f, v.h);
        EXPECT_EQ(0.5f, v.l);
        EXPECT_EQ(0.0f, v.s);
        v = RunHls(k, 1, 1, 1);  // white: no division by zero
        EXPECT_EQ(0.0f, v.h);
        EXPECT_EQ(1.0f, v.l);
        EXPECT_EQ(0.0f, v.s);
        v = RunHls(k, 1, 0, 0);
        EXPECT_EQ(0.0f, v.h);
        EXPECT_EQ(0.5f, v.l);
        // Saturation comes from a quotient and may miss 1 by a last bit, while the lightness 0.5
        // is expected exactly.
        EXPECT_NEAR(1.0f, v.s, 1e-6f);
        EXPECT_NEAR(1.0f / 3, RunHls(k, 0, 1, 0).h, 1e-6f);
        EXPECT_NEAR(2.0f / 3, RunHls(k, 0, 0, 1).h, 1e-6f);
        // Red above 1: hi is clamped to 1, which is not r, so the last branch
        // gives 2/6 + 2/3 = 1, reduced into [0, 1).
        v = RunHls(k, 2, 0, 0);
        EXPECT_GE(v.h, 0.0f);
        EXPECT_LT(v.h, 1.0f);
        // Rounding may leave the sum just under 1 or bring it to 1, which wraps to 0, so both ends
        // of the range are accepted.
        EXPECT_TRUE(v.h < 1e-6f || v.h > 1 - 1e-6f) << v.h;
        v = RunHls(k, -1, 0, 0);  // treated as black
        EXPECT_EQ(0.0f, v.h);
        EXPECT_EQ(0.0f, v.l);
        EXPECT_EQ(0.0f, v.s);
    }
}

// The control register belongs to the thread, so a rounding mode left changed would alter the
// float arithmetic that runs after the kernel.
TEST(ColorModelHls, SSE2BuildLeavesRoundingModeAlone) {
    // The control bits (rounding mode, masks); the sticky status flags may be
    // raised by the arithmetic.
    const unsigned before = _mm_getcsr() & ~0x3Fu;
    RunHls(VxRGBToHLSPlanes_SSE2, 0.3f, 0.6f, 0.9f);
    EXPECT_EQ(before, _mm_getcsr() & ~0x3Fu);
}

// ---------------------------------------------------------------- YCCK

const Case kYcckCases[] = {
    {"VxYCCKToRGBAF32_SSE2", VxYCCKToRGBAF32_SSE2, {eVxSSE2}, false, 1},
    {"VxYCCKToRGBAF32_SSE41", VxYCCKToRGBAF32_SSE41, {eVxSSE41}, false, 1},
    {"VxYCCKToRGBAF32_AVX", VxYCCKToRGBAF32_AVX, {eVxAVX}, false, 1},
};

class ColorModelYcckBuilds : public testing::TestWithParam<Case> {};

TEST_P(ColorModelYcckBuilds, MatchesScalarBitForBit) {
    const Case& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c);
    // One count is 16 source bytes, or four pixels, and gives 64 bytes of floats. Every build gets
    // the odd counts 1 and 3, so wider builds must also finish a remainder.
    for (u32 count : {1u, 3u, 64u}) {
        GuardedBuffer src(16 * count), dst(64 * count);
        vxtest::FillPattern(src.data(), 16 * count, count);
        const u8 corners[16] = {0, 0, 0, 0, 255, 255, 255, 255, 0, 128, 128, 255, 255, 0, 255, 1};
        // Must follow FillPattern, which would overwrite the corners. At count 1 they are the
        // entire input.
        std::memcpy(src.data(), corners, 16);
        std::vector<float> want(16 * count);
        VxYCCKToRGBAF32_Ref(want.data(), src.data(), count, nullptr);
        c.fn(dst.data(), src.data(), count, nullptr);
        // A byte comparison tells 0.0 from -0.0 and allows no last-bit difference, so a build has
        // to round at the same steps as the twin.
        ASSERT_EQ(0, std::memcmp(want.data(), dst.data(), 64 * count)) << c.name << " count " << count;
    }
}

INSTANTIATE_TEST_SUITE_P(All, ColorModelYcckBuilds, testing::ValuesIn(kYcckCases), CaseName);

TEST(ColorModelYcck, NamedPixels) {
    // Four pixels with neutral chroma in the first three: first byte 0 gives full colour, 255
    // gives black, and a fourth byte of 0 gives black even where the first is 0. The last has both
    // chroma bytes at 0.
    const u8 px[16] = {0, 128, 128, 255, 255, 128, 128, 255, 0, 128, 128, 0, 0, 0, 0, 255};
    float out[16];
    VxYCCKToRGBAF32_Ref(out, px, 1, nullptr);
    // This is the largest float below 1, expected exactly; arithmetic reordered so that it gives
    // 1.0 would fail here.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(0.99999994f, out[c]);
    EXPECT_EQ(1.0f, out[3]);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(0.0f, out[4 + c]);
    EXPECT_EQ(1.0f, out[7]);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(0.0f, out[8 + c]);
    EXPECT_EQ(1.0f, out[11]);
    // Chroma far from 128 is not clamped.
    EXPECT_GT(out[12], 1.0f);
    EXPECT_GT(out[14], 1.0f);
}

// Only pointers are compared and no kernel runs, so the made-up feature sets work on any
// processor.
TEST(ColorModelSelection, FollowsFeatureOrder) {
    const CVxCPUInfo sse2 = CVxCPUInfo::FromFeatures({eVxSSE2});
    const CVxCPUInfo sse41 = CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41});
    const CVxCPUInfo fma = CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA});
    EXPECT_EQ(VxRGBToHLSPlanes_SSE2, SelectColorModel(7, sse2));
    EXPECT_EQ(VxRGBToHSPlanes_SSE41, SelectColorModel(11, sse41));
    EXPECT_EQ(VxRGBToHLSPlanes_FMA, SelectColorModel(7, fma));
    // YCCK has no FMA build in the cases above, so a processor with FMA gets the AVX one.
    EXPECT_EQ(VxYCCKToRGBAF32_AVX, SelectColorModel(1, fma));
    EXPECT_EQ(VxYCCKToRGBAF32_SSE41, SelectColorModel(1, sse41));
    EXPECT_EQ(nullptr, SelectColorModel(2, fma));
    // An unknown number gives null, and a negative one is not taken for its absolute value: 7 is
    // valid, -7 is not.
    EXPECT_EQ(nullptr, SelectColorModel(-7, fma));
}

}  // namespace

// Every build of the resample, blend, 2:1 and 1:2 kernels against its scalar
// twin on the same inputs, source and output rows ending at guard pages;
// then the exact values the resize relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/Resize.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::KernelBuild;
using vxtest::ParamArea;

// Source pixels with float edge values (NaN, infinities, extremes) spread
// through float rows.
void FillSource(u8* p, u64 bytes, u32 format, u32 seed) {
    // The pattern alone is enough for integer rows; float rows are overwritten below.
    vxtest::FillPattern(p, bytes, seed);
    if (format != eVxResizeF32 && format != eVxResizeF32x4) return;
    const std::vector<f32> edge = vxtest::EdgeFloats();
    f32* f = reinterpret_cast<f32*>(p);
    for (u64 i = 0; i < bytes / 4; ++i) {
        // The multiplication scatters the index so that neighbouring floats get unrelated values,
        // yet every run gets the same ones. About a third become edge values, the rest lie between
        // -1 and 1 in steps of 0.001.
        const u32 r = u32(i * 2654435761u >> 7);
        f[i] = r % 3 == 0 ? edge[r % edge.size()] : f32(r % 2001) / 1000.0f - 1.0f;
    }
}

// Integer rows must match byte for byte. Floats go pair by pair through SameFloat, since with == a
// NaN would not even match itself. A failed ASSERT leaves only this helper, so the calling test
// goes on to its next row or length.
void ExpectSame(const u8* want, const u8* got, u64 bytes, bool isFloat, const char* what) {
    if (!isFloat) {
        ASSERT_EQ(0, std::memcmp(want, got, bytes)) << what;
        return;
    }
    for (u64 i = 0; i < bytes / 4; ++i) {
        f32 a, b;
        std::memcpy(&a, want + 4 * i, 4);
        std::memcpy(&b, got + 4 * i, 4);
        ASSERT_TRUE(vxtest::SameFloat(a, b)) << what << " float " << i << ": " << a << " vs " << b;
    }
}

// ---------------------------------------------------------------- resample

struct ResampleCase {
    KernelBuild<PFVxOpKernel> build;
    // Sets the bytes per pixel and, for integer linear cases, the arithmetic of the scalar twin.
    u32 format;
    bool linear;
    // The form in which VxResampleParams writes the block; it must be the one this build reads.
    u32 layout;
    u32 overRead;  // bytes the build may read past the last tap
    // A fused multiply-add rounds once instead of twice, which can change the last bit, so the
    // float twin is told to do the same.
    bool fused;
    u32 rows = 1;  // two: in and out point to two row pointers
};
void PrintTo(const ResampleCase& c, std::ostream* os) { *os << c.build.name; }

// Five nearest cases for one instruction set, all sharing one block layout. The braces of the last
// entry are split so that the comma after the macro call completes the list.
#define VX_NEAREST(isa, feature, layout)                                                                           \
    {{"Nearest8_" #isa, VxResampleNearest8_##isa, {feature}}, eVxResize8, false, layout, 0, false},                \
        {{"Nearest16_" #isa, VxResampleNearest16_##isa, {feature}}, eVxResize16, false, layout, 0, false},         \
        {{"Nearest8x4_" #isa, VxResampleNearest8x4_##isa, {feature}}, eVxResize8x4, false, layout, 0, false},      \
        {{"Nearest16x4_" #isa, VxResampleNearest16x4_##isa, {feature}}, eVxResize16x4, false, layout, 0, false}, { \
        {"NearestF32x4_" #isa, VxResampleNearestF32x4_##isa, {feature}}, eVxResizeF32x4, false, layout, 0, false   \
    }
// The 8x4 format has a layout argument of its own because the AVX2 build uses a different one
// there than for the 16-bit formats. Planar 8-bit is left to the table, where its AVX2 entry needs
// an over-read of 2.
#define VX_LINEAR(isa, feature, layout, layout8x4)                                                              \
    {{"Linear16_" #isa, VxResampleLinear16_##isa, {feature}}, eVxResize16, true, layout, 0, false},             \
        {{"Linear8x4_" #isa, VxResampleLinear8x4_##isa, {feature}}, eVxResize8x4, true, layout8x4, 0, false}, { \
        {"Linear16x4_" #isa, VxResampleLinear16x4_##isa, {feature}}, eVxResize16x4, true, layout, 0, false      \
    }

const ResampleCase kResample[] = {
    VX_NEAREST(SSE2, eVxSSE2, eVxResampleNearestSigned),
    VX_NEAREST(SSE41, eVxSSE41, eVxResampleNearest),
    VX_NEAREST(AVX2, eVxAVX2, eVxResampleNearest),
    {{"Nearest8x4_AVX512", VxResampleNearest8x4_AVX512, {eVxAVX512F}}, eVxResize8x4, false, eVxResampleNearest, 0, false},
    VX_LINEAR(SSE2, eVxSSE2, eVxResampleLinear4Signed, eVxResampleLinear4Signed),
    VX_LINEAR(SSE41, eVxSSE41, eVxResampleLinear4, eVxResampleLinear4),
    VX_LINEAR(AVX2, eVxAVX2, eVxResampleLinear8, eVxResampleLinear8Natural),
    {{"Linear8x4Rows2_AVX2", VxResampleLinear8x4Rows2_AVX2, {eVxAVX2}}, eVxResize8x4, true, eVxResampleLinear8Natural, 0, false, 2},
    {{"Linear8_SSE2", VxResampleLinear8_SSE2, {eVxSSE2}}, eVxResize8, true, eVxResampleLinear4Signed, 0, false},
    {{"Linear8_SSE41", VxResampleLinear8_SSE41, {eVxSSE41}}, eVxResize8, true, eVxResampleLinear4, 0, false},
    {{"Linear8_AVX2", VxResampleLinear8_AVX2, {eVxAVX2}}, eVxResize8, true, eVxResampleLinear8, 2, false},
    {{"LinearF32x4_SSE2", VxResampleLinearF32x4_SSE2, {eVxSSE2}}, eVxResizeF32x4, true, eVxResampleFloat4, 0, false},
    {{"LinearF32x4_SSE41", VxResampleLinearF32x4_SSE41, {eVxSSE41}}, eVxResizeF32x4, true, eVxResampleFloat4, 0, false},
    {{"LinearF32x4_AVX2", VxResampleLinearF32x4_AVX2, {eVxAVX2, eVxFMA}}, eVxResizeF32x4, true, eVxResampleFloat8, 0, true},
};

struct Positions {
    // start, step and limit are in 1/4096 of a source pixel, so 2048 is the centre of pixel 0.
    // Output pixel j samples at start + j * step, held at limit.
    u32 srcWidth, start, step, limit;
};

// The resize's own values for a few ratios, then the odd ones: a limit
// below the start, step 0, exact and doubled sampling, positions that wrap
// past 2^31 and 2^32.
std::vector<Positions> PositionCases(bool linear, u32 outPixels) {
    std::vector<Positions> v;
    for (u32 w : {1u, 2u, 7u, 37u, 64u, 200u, 1000u}) {
        // A width of 200 stretched over 128 output pixels gives step 6400 and start 3200, the
        // centre of the first output pixel.
        const u32 step = u32(f64(w) / f64(outPixels) * 4096.0);
        // The largest position a linear kernel may take: less the half pixel it is (w - 1) * 4096
        // - 1, so the taps are pixels w - 2 and w - 1 and none lies beyond the row.
        const u32 limit = w * 4096 - 2049;
        v.push_back({w, step / 2, step, limit});
        const u32 half = u32(f64(w) / f64(outPixels / 2 + 1) * 4096.0);  // a reduction, padding positions clamped
        v.push_back({w, half / 2, half, limit});
    }
    // The start already lies past the limit, so every output pixel samples at 30000.
    v.push_back({50, 90000, 4096, 30000});
    v.push_back({50, 7777, 0, 50 * 4096 - 2049});
    // Hits each pixel centre exactly; the next case moves by half a pixel.
    v.push_back({50, 2048, 4096, 50 * 4096 - 2049});
    v.push_back({50, 1024, 2048, 50 * 4096 - 2049});
    // The second position, 0x90000000, is negative when read as a signed number, and the third no
    // longer fits in 32 bits. SSE2 has no unsigned 32-bit minimum, so clamping such positions
    // takes extra care there.
    v.push_back({50, 0, 0x90000000u, 50 * 4096 - 2049});
    // Here the very first step already carries past 2^32.
    v.push_back({50, 0xFFFFF000u, 0x7FFFFFFFu, 50 * 4096 - 2049});
    if (!linear) v.push_back({50, 3, 977, 50 * 4096 - 1});  // nearest may go to the last position
    return v;
}

class ResampleBuilds : public testing::TestWithParam<ResampleCase> {};

TEST_P(ResampleBuilds, MatchesScalar) {
    const ResampleCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    const u32 unit = VxResizeUnitBytes(c.format);
    const bool isFloat = c.format == eVxResizeF32x4;
    for (u32 count : {8u, 16u, 24u, 64u}) {
        // count is in 16-byte output units, so 8 units of a 4-byte pixel are 32 pixels.
        const u32 outPixels = count * 16 / unit;
        for (const Positions& pp : PositionCases(c.linear, outPixels)) {
            // The row ends where the last pixel a tap may touch ends.
            const u32 tapEnd = c.linear ? (pp.limit - std::min(pp.limit, 2048u)) / 4096 + 2 : pp.limit / 4096 + 1;
            // For width 50 the limit is 202751. Linear then needs (202751 - 2048) / 4096 + 2 = 50
            // pixels and nearest 202751 / 4096 + 1 = 50. Width 1 has limit 2047, where linear
            // still touches two pixels, so the row is given two.
            const u64 srcBytes = u64(tapEnd) * unit + c.overRead;
            // Each row its own source and output, all ending at guard pages.
            std::vector<std::unique_ptr<GuardedBuffer>> src, out;
            std::vector<const u8*> s;
            std::vector<u8*> d;
            std::vector<std::vector<u8>> want(c.rows, std::vector<u8>(16 * count));
            for (u32 r = 0; r < c.rows; ++r) {
                // The size is rounded up to 16 so that the buffer starts aligned while it ends at
                // the guard page.
                src.push_back(std::make_unique<GuardedBuffer>((srcBytes + 15) / 16 * 16));
                out.push_back(std::make_unique<GuardedBuffer>(16 * count));
            }
            for (u32 r = 0; r < c.rows; ++r) {
                // Moves the row's start so that its last byte is the last one before the guard
                // page: 52 bytes in a 64-byte buffer start at offset 12.
                s.push_back(src[r]->data() + (src[r]->size() - srcBytes));
                d.push_back(out[r]->data());
                // The seed shifts with r, so a two-row build that mixed up its rows would not
                // match. The padding in front of the row is filled as well.
                FillSource(src[r]->data(), src[r]->size(), c.format, pp.srcWidth + count + 101 * r);
                // Picks the twin. The float one is also told whether the build works in eights or
                // fours and whether it fuses, since float results depend on how each step is
                // rounded.
                if (!c.linear)
                    VxResampleNearest_Ref(want[r].data(), s[r], count, unit, pp.start, pp.step, pp.limit);
                else if (isFloat)
                    VxResampleLinearF32_Ref(want[r].data(), s[r], count, c.layout == eVxResampleFloat8 ? 8 : 4, c.fused, pp.start, pp.step,
                                            pp.limit);
                else
                    VxResampleLinear_Ref(want[r].data(), s[r], count, c.format, pp.start, pp.step, pp.limit);
            }
            alignas(64) ParamArea params;
            // The block comes from the same start, step and limit as the twin's arguments, written
            // in the layout of this build.
            VxResampleParams(c.layout, pp.start, pp.step, pp.limit, params.bytes);
            // Float rows are read with aligned loads: keep the row start aligned.
            if (isFloat) {
                // A float pixel is 16 bytes and these builds have no over-read, so the row fills
                // its buffer exactly and the shift above is 0.
                ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(s[0]) % 16);
            }
            // A two-row build takes arrays of row pointers, the others the rows themselves; both
            // arrive as untyped pointers, so the compiler would not notice a mix-up.
            if (c.rows == 2)
                c.build.fn(d.data(), s.data(), count, params.bytes);
            else
                c.build.fn(d[0], s[0], count, params.bytes);
            for (u32 r = 0; r < c.rows; ++r) ExpectSame(want[r].data(), d[r], 16 * count, isFloat, c.build.name);
        }
    }
}

// The largest tap differences at every one of the 4096 weights: source
// pixels alternate between all-zero and all-ones samples (the second row of
// a two-row build the other way round), and a step of 4097 moves the
// fraction by one per position.
TEST_P(ResampleBuilds, ExtremeTapsEveryWeight) {
    const ResampleCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    if (!c.linear || c.format == eVxResizeF32x4) GTEST_SKIP() << "integer linear builds only";
    // count follows from the pixel size so that every format gets 4096 output pixels: 512 units
    // for 2-byte pixels, 1024 for 4-byte ones.
    const u32 unit = VxResizeUnitBytes(c.format), outPixels = 4096, count = outPixels * unit / 16;
    // Less the half pixel, position j is 4097 * j = j * 4096 + j: pixel j with fraction j. The
    // last, j = 4095, lands at 16779263, which is exactly the limit, so no position is changed by
    // clamping and each fraction from 0 to 4095 comes up once.
    const u32 start = 2048, step = 4097, limit = (outPixels + 1) * 4096 - 2049;
    const u64 srcBytes = u64(outPixels + 2) * unit + c.overRead;
    std::vector<std::unique_ptr<GuardedBuffer>> src, out;
    std::vector<const u8*> s;
    std::vector<u8*> d;
    std::vector<std::vector<u8>> want(c.rows, std::vector<u8>(16 * count));
    for (u32 r = 0; r < c.rows; ++r) {
        src.push_back(std::make_unique<GuardedBuffer>((srcBytes + 15) / 16 * 16));
        out.push_back(std::make_unique<GuardedBuffer>(16 * count));
        u8* row = src[r]->data() + (src[r]->size() - srcBytes);
        // All bytes of a pixel get the same value, so 16-bit samples are 0 or 65535 and two
        // neighbouring taps always differ by the full range.
        for (u64 i = 0; i < srcBytes; ++i) row[i] = ((i / unit) + r) & 1 ? 0xFF : 0;
        s.push_back(row);
        d.push_back(out[r]->data());
        VxResampleLinear_Ref(want[r].data(), row, count, c.format, start, step, limit);
    }
    alignas(64) ParamArea params;
    VxResampleParams(c.layout, start, step, limit, params.bytes);
    if (c.rows == 2)
        c.build.fn(d.data(), s.data(), count, params.bytes);
    else
        c.build.fn(d[0], s[0], count, params.bytes);
    for (u32 r = 0; r < c.rows; ++r) ExpectSame(want[r].data(), d[r], 16 * count, false, c.build.name);
}

INSTANTIATE_TEST_SUITE_P(All, ResampleBuilds, testing::ValuesIn(kResample),
                         [](const testing::TestParamInfo<ResampleCase>& i) { return std::string(i.param.build.name); });

// ---------------------------------------------------------------- blend

enum BlendKind { kHalf, kThreeQuarter, kGeneral };
// kind decides which weights the test runs: the half and three-quarter builds have theirs built
// in, the general ones take it from the block.
struct BlendCase {
    KernelBuild<PFVxOpKernel> build;
    u32 sampleBytes;
    BlendKind kind;
    // Tells the scalar twin which form of the float arithmetic to follow, so that it rounds as the
    // build does; 0 for the integer builds.
    u32 floatForm;
};
void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.build.name; }

// Six integer cases for one instruction set: half, three quarters and general, each for 8-bit and
// 16-bit samples.
#define VX_BLEND_INT(isa, feature)                                                                   \
    {{"Half8_" #isa, VxBlendRowsHalf8_##isa, {feature}}, 1, kHalf, 0},                               \
        {{"Half16_" #isa, VxBlendRowsHalf16_##isa, {feature}}, 2, kHalf, 0},                         \
        {{"ThreeQuarter8_" #isa, VxBlendRowsThreeQuarter8_##isa, {feature}}, 1, kThreeQuarter, 0},   \
        {{"ThreeQuarter16_" #isa, VxBlendRowsThreeQuarter16_##isa, {feature}}, 2, kThreeQuarter, 0}, \
        {{"Blend8_" #isa, VxBlendRows8_##isa, {feature}}, 1, kGeneral, 0}, {                         \
        {"Blend16_" #isa, VxBlendRows16_##isa, {feature}}, 2, kGeneral, 0                            \
    }

const BlendCase kBlend[] = {
    VX_BLEND_INT(SSE2, eVxSSE2),
    VX_BLEND_INT(AVX2, eVxAVX2),
    VX_BLEND_INT(AVX512BW, eVxAVX512BW),
    {{"Blend16_SSE41", VxBlendRows16_SSE41, {eVxSSE41}}, 2, kGeneral, 0},
    {{"HalfF32_SSE2", VxBlendRowsHalfF32_SSE2, {eVxSSE2}}, 4, kHalf, 0},
    {{"HalfF32_AVX", VxBlendRowsHalfF32_AVX, {eVxAVX}}, 4, kHalf, 0},
    {{"HalfF32_AVX512", VxBlendRowsHalfF32_AVX512, {eVxAVX512F}}, 4, kHalf, 0},
    {{"ThreeQuarterF32_SSE2", VxBlendRowsThreeQuarterF32_SSE2, {eVxSSE2}}, 4, kThreeQuarter, 2},
    {{"BlendF32_SSE2", VxBlendRowsF32_SSE2, {eVxSSE2}}, 4, kGeneral, 0},
    {{"BlendF32_AVX", VxBlendRowsF32_AVX, {eVxAVX}}, 4, kGeneral, 0},
    {{"BlendF32_FMA", VxBlendRowsF32_FMA, {eVxFMA}}, 4, kGeneral, 1},
    {{"BlendF32_AVX512", VxBlendRowsF32_AVX512, {eVxAVX512F}}, 4, kGeneral, 1},
};

// The block as the builder writes it for weight w.
void BlendParams(ParamArea& a, u32 sampleBytes, u32 w) {
    // The 8-bit kernels get only the upper byte of the weight, so 255 acts like 0, and 65280 and
    // 65535 both become 255.
    if (sampleBytes == 1) a.U16(0, u16(w >> 8));
    if (sampleBytes == 2) a.U32(0, w);
    // The two fixed weights become exactly 0.5 and 0.75, since 32767 / 65535 would fall just short
    // of a half. Other weights are scaled by about 1/65535, so 65535 stands for the whole second
    // row.
    if (sampleBytes == 4) a.Float(0, w == 32767 ? 0.5f : w == 49151 ? 0.75f : f32(w) * 1.5259022e-5f);
}

class BlendBuilds : public testing::TestWithParam<BlendCase> {};

TEST_P(BlendBuilds, MatchesScalar) {
    const BlendCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    std::vector<u32> weights = {c.kind == kHalf ? 32767u : 49151u};
    // Besides both ends, the list has neighbours on each side of a change in the upper byte (255
    // and 256) and 49150, one below the weight of the three-quarter builds.
    if (c.kind == kGeneral) weights = {0, 1, 255, 256, 4095, 32768, 40000, 49150, 65280, 65535};
    for (u32 count : {4u, 8u, 16u, 36u}) {
        for (u32 w : weights) {
            GuardedBuffer a(16 * count), b(16 * count), out(16 * count);
            // Only the choice between float edges and plain noise matters here, so 16-bit rows
            // pass the 8-bit format too.
            FillSource(a.data(), a.size(), c.sampleBytes == 4 ? eVxResizeF32 : eVxResize8, count + w);
            FillSource(b.data(), b.size(), c.sampleBytes == 4 ? eVxResizeF32 : eVxResize8, count * 7 + w);
            const void* rows[2] = {a.data(), b.data()};
            std::vector<u8> want(16 * count);
            VxBlendRows_Ref(want.data(), rows, count, c.sampleBytes, w, c.floatForm);
            ParamArea params;
            BlendParams(params, c.sampleBytes, w);
            c.build.fn(out.data(), rows, count, params.bytes);
            ExpectSame(want.data(), out.data(), want.size(), c.sampleBytes == 4, c.build.name);
            // In place over the first row.
            c.build.fn(a.data(), rows, count, params.bytes);
            // The in-place run comes last because it overwrites the first row, which the run into
            // out still had to read; want was computed before either.
            ExpectSame(want.data(), a.data(), want.size(), c.sampleBytes == 4, "in place");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, BlendBuilds, testing::ValuesIn(kBlend),
                         [](const testing::TestParamInfo<BlendCase>& i) { return std::string(i.param.build.name); });

// ---------------------------------------------------------------- 2:1 and 1:2

struct HalveDoubleCase {
    KernelBuild<PFVxOpKernel> build;
    u32 format;
    // Decides the output size, twice or half the input, and which twin is used.
    bool enlarge;
};
void PrintTo(const HalveDoubleCase& c, std::ostream* os) { *os << c.build.name; }

// Four halving and four doubling cases for one instruction set. The float builds are listed by
// hand because they exist for SSE2 and AVX rather than SSE2 and AVX2.
#define VX_HALVE_DOUBLE(isa, feature)                                                   \
    {{"Halve8_" #isa, VxHalveWidth8_##isa, {feature}}, eVxResize8, false},              \
        {{"Halve16_" #isa, VxHalveWidth16_##isa, {feature}}, eVxResize16, false},       \
        {{"Halve8x4_" #isa, VxHalveWidth8x4_##isa, {feature}}, eVxResize8x4, false},    \
        {{"Halve16x4_" #isa, VxHalveWidth16x4_##isa, {feature}}, eVxResize16x4, false}, \
        {{"Double8_" #isa, VxDoubleWidth8_##isa, {feature}}, eVxResize8, true},         \
        {{"Double16_" #isa, VxDoubleWidth16_##isa, {feature}}, eVxResize16, true},      \
        {{"Double8x4_" #isa, VxDoubleWidth8x4_##isa, {feature}}, eVxResize8x4, true}, { \
        {"Double16x4_" #isa, VxDoubleWidth16x4_##isa, {feature}}, eVxResize16x4, true   \
    }

const HalveDoubleCase kHalveDouble[] = {
    VX_HALVE_DOUBLE(SSE2, eVxSSE2),
    VX_HALVE_DOUBLE(AVX2, eVxAVX2),
    {{"HalveF32_SSE2", VxHalveWidthF32_SSE2, {eVxSSE2}}, eVxResizeF32, false},
    {{"HalveF32x4_SSE2", VxHalveWidthF32x4_SSE2, {eVxSSE2}}, eVxResizeF32x4, false},
    {{"HalveF32_AVX", VxHalveWidthF32_AVX, {eVxAVX}}, eVxResizeF32, false},
    {{"HalveF32x4_AVX", VxHalveWidthF32x4_AVX, {eVxAVX}}, eVxResizeF32x4, false},
    {{"DoubleF32_SSE2", VxDoubleWidthF32_SSE2, {eVxSSE2}}, eVxResizeF32, true},
    {{"DoubleF32x4_SSE2", VxDoubleWidthF32x4_SSE2, {eVxSSE2}}, eVxResizeF32x4, true},
    {{"DoubleF32_AVX", VxDoubleWidthF32_AVX, {eVxAVX}}, eVxResizeF32, true},
    {{"DoubleF32x4_AVX", VxDoubleWidthF32x4_AVX, {eVxAVX}}, eVxResizeF32x4, true},
};

class HalveDoubleBuilds : public testing::TestWithParam<HalveDoubleCase> {};

TEST_P(HalveDoubleBuilds, MatchesScalar) {
    const HalveDoubleCase& c = GetParam();
    VX_SKIP_UNLESS_RUNNABLE(c.build);
    const u32 unit = VxResizeUnitBytes(c.format);
    const bool isFloat = c.format == eVxResizeF32 || c.format == eVxResizeF32x4;
    for (u32 count : {4u, 8u, 12u, 32u}) {
        const u32 pixels = count * 16 / unit;
        // last is the index of the final real pixel, which doubling repeats instead of mixing in
        // what follows. For 64 pixels it is 0, 21 and 63. The halving twin does not take it.
        for (u32 last : {0u, pixels / 3, pixels - 1}) {
            // Both the doubled and the halved row end at a guard page, so a store past the output
            // faults at once.
            GuardedBuffer src(16 * count), out(c.enlarge ? 32 * count : 8 * count);
            FillSource(src.data(), src.size(), c.format, count * 3 + last);
            std::vector<u8> want(out.size());
            ParamArea params;
            params.U32(0, last);
            if (c.enlarge)
                VxDoubleWidth_Ref(want.data(), src.data(), count, c.format, last);
            else
                VxHalveWidth_Ref(want.data(), src.data(), count, c.format);
            c.build.fn(out.data(), src.data(), count, params.bytes);
            ExpectSame(want.data(), out.data(), want.size(), isFloat, c.build.name);
            if (!c.enlarge) {
                // In place: the output behind the reads.
                c.build.fn(src.data(), src.data(), count, params.bytes);
                // Halving writes no further than it has read, so it can work in place; doubling
                // would overwrite input it still needs. Only the first half of src is compared, as
                // the rest is not output.
                ExpectSame(want.data(), src.data(), want.size(), isFloat, "in place");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, HalveDoubleBuilds, testing::ValuesIn(kHalveDouble),
                         [](const testing::TestParamInfo<HalveDoubleCase>& i) { return std::string(i.param.build.name); });

// ---------------------------------------------------------------- exact values

// What the resize relies on, through the scalar twins (which every build
// matches above) and through the build this processor selects.
u8 Linear8(const std::vector<u8>& row, u32 start, u32 step, u32 limit, u32 j) {
    // 64 units of 16 bytes: 1024 output pixels, of which the caller looks at one.
    std::vector<u8> out(64 * 16);
    VxResampleLinear_Ref(out.data(), row.data(), 64, eVxResize8, start, step, limit);
    alignas(64) ParamArea p;
    // false asks for a build that does not read past the last tap. The kernel must be chosen
    // before the block is written, because the layout depends on which one is returned.
    const PFVxOpKernel k = SelectResampleLinear(eVxResize8, false, CVxCPUInfo::Get());
    VxResampleParams(ResampleLayoutOf(k, true), start, step, limit, p.bytes);
    alignas(64) u8 got[64 * 16];
    k(got, row.data(), 64, p.bytes);
    // The selected build is checked here and the twin's value returned, so a caller's expectation
    // on the result covers both.
    EXPECT_EQ(out[j], got[j]);
    return out[j];
}

TEST(ResizeKernelValues, ResampleEdges) {
    // A 2:1 reduction: the first pixel mixes 0 and 1 with weights 2047/2049;
    // past the last centre the last pixel comes out exactly.
    std::vector<u8> row(2048);
    for (u32 i = 0; i < row.size(); ++i) row[i] = u8(i * 37 + 11);
    // Gives step 8192, start 4096 and limit 260095.
    const u32 w = 64, step = u32(f64(w) / f64(w / 2) * 4096.0), limit = w * 4096 - 2049;
    // Position 4096 less the half pixel is 2048, so the fraction is 2048. The second tap weighs
    // fraction + 1 = 2049 and the first the remaining 2047; together they make 4096, which the
    // shift by 12 divides out.
    EXPECT_EQ((u32(row[0]) * 2047 + u32(row[1]) * 2049) >> 12, Linear8(row, step / 2, step, limit, 0));
    // Pixel 32 would sample at 4096 + 32 * 8192 = 266240, past the limit. At the limit the
    // fraction is 4095, so pixel 63 has the full weight of 4096 and pixel 62 none.
    for (u32 j = w / 2; j < 40; ++j) EXPECT_EQ(row[w - 1], Linear8(row, step / 2, step, limit, j)) << j;
    // Left of the first centre: weights 4095 and 1.
    std::vector<u8> edge(2048, 0);
    edge[0] = 255;
    // Position 0 lies before the first centre and is held at fraction 0: 255 * 4095 >> 12 = 254,
    // one less than the pixel itself.
    EXPECT_EQ(254, Linear8(edge, 0, 100, 4096 * 20, 0));
    // A limit below the start: the value at the limit everywhere; step 0
    // repeats one value.
    const u8 atLimit = Linear8(row, 30000, 0, 30000, 0);
    for (u32 j : {1u, 17u, 63u}) EXPECT_EQ(atLimit, Linear8(row, 90000, 4096, 30000, j));
    for (u32 j : {1u, 17u, 63u}) EXPECT_EQ(Linear8(row, 12345, 0, limit, 0), Linear8(row, 12345, 0, limit, j));

    // Nearest: start 2048, step 4096 reproduces the row; step 2048, start
    // 1024 takes each pixel twice.
    std::vector<u8> same(64 * 16), twice(64 * 16);
    // Position 2048 + 4096 * j divided by 4096 is j. The limit is the last position in the
    // 2048-pixel row, far beyond the 1024 pixels made here.
    VxResampleNearest_Ref(same.data(), row.data(), 64, 1, 2048, 4096, 2048 * 4096 - 1);
    // Position 1024 + 2048 * j: j = 0 and 1 give 1024 and 3072, both in pixel 0, and j = 2 gives
    // 5120, in pixel 1.
    VxResampleNearest_Ref(twice.data(), row.data(), 64, 1, 1024, 2048, 2048 * 4096 - 1);
    for (u32 j = 0; j < 1024; ++j) {
        EXPECT_EQ(row[j], same[j]);
        EXPECT_EQ(row[j / 2], twice[j]);
    }
}

TEST(ResizeKernelValues, ResampleAVX2PlanarLinearOnlyWithOverRead) {
    // A made-up feature set keeps the answer the same on every machine. The test only compares
    // function pointers and never calls them, so the processor need not have AVX2.
    const CVxCPUInfo avx2 = CVxCPUInfo::FromFeatures({eVxSSE2, eVxSSSE3, eVxSSE41, eVxAVX, eVxAVX2});
    // The second argument says whether the caller's row has room for an over-read, which this
    // build needs: its entry in kResample allows 2 bytes.
    EXPECT_EQ(VxResampleLinear8_AVX2, SelectResampleLinear(eVxResize8, true, avx2));
    EXPECT_NE(VxResampleLinear8_AVX2, SelectResampleLinear(eVxResize8, false, avx2));
}

template <class T>
std::vector<T> Blend(u32 sampleBytes, u32 w, T a, T b) {
    T ra[64], rb[64], out[64];
    for (T& x : ra) x = a;
    for (T& x : rb) x = b;
    const void* rows[2] = {ra, rb};
    // 64 samples make 4, 8 or 16 units for 1-, 2- and 4-byte types.
    VxBlendRows_Ref(out, rows, 64 * sizeof(T) / 16, sampleBytes, w, 0);
    // The selected build gets copies aligned to 64 bytes, while the scalar twin works on the plain
    // arrays.
    alignas(64) T got[64];
    alignas(64) T ca[64], cb[64];
    std::memcpy(ca, ra, sizeof ra);
    std::memcpy(cb, rb, sizeof rb);
    const void* crows[2] = {ca, cb};
    ParamArea p;
    BlendParams(p, sampleBytes, w);
    SelectBlendRows(sampleBytes, w, CVxCPUInfo::Get())(got, crows, 64 * sizeof(T) / 16, p.bytes);
    EXPECT_EQ(0, std::memcmp(out, got, sizeof got)) << "weight " << w;
    // Both rows are constant, so one sample stands for the whole result.
    return {out[0]};
}

TEST(ResizeKernelValues, BlendEnds) {
    struct Row8 {
        u32 w;
        u8 a, b, want;
    };
    // Weights 0 and 65535 return the first and the second row exactly. At 32767 an odd sum rounds
    // up: (10 + 13 + 1) / 2 = 12. The last two rows show the dropped lower byte: 255 acts as 0 and
    // 65280 as the full weight.
    const Row8 k8[] = {{0, 17, 200, 17},    {65535, 17, 200, 200}, {32767, 0, 1, 1},    {32767, 10, 13, 12},
                       {49151, 1, 0, 0},    {49151, 0, 3, 3},      {49151, 0, 7, 6},    {49151, 0, 255, 192},
                       {49151, 255, 0, 64}, {255, 0, 255, 0},      {65280, 0, 255, 255}};
    for (const Row8& r : k8) EXPECT_EQ(r.want, Blend<u8>(1, r.w, r.a, r.b)[0]) << r.w << " " << int(r.a) << " " << int(r.b);
    EXPECT_EQ(1234, Blend<u16>(2, 0, 1234, 60000)[0]);
    EXPECT_EQ(60000, Blend<u16>(2, 65535, 1234, 60000)[0]);
    // The weight becomes 1, so the second row's value must come back without rounding error.
    EXPECT_EQ(2.5f, Blend<f32>(4, 65535, -1.0f, 2.5f)[0]);
}

TEST(ResizeKernelValues, HalveAndDouble) {
    alignas(64) u8 in8[64] = {1, 2}, out8[128] = {};
    VxHalveWidth_Ref(out8, in8, 4, eVxResize8);
    // (1 + 2 + 1) / 2 = 2: integer halving rounds up, while the float version below keeps 1.5.
    EXPECT_EQ(2, out8[0]);
    alignas(64) f32 inf[16] = {1.0f, 2.0f}, outf[32] = {};
    VxHalveWidth_Ref(outf, inf, 4, eVxResizeF32);
    EXPECT_EQ(1.5f, outf[0]);

    // Enlargement of two pixels through the selected builds.
    struct Case {
        u32 a, b;
        u32 want[4];
    };
    // The wanted values fit averaging twice, rounding up each time. For 0 and 255 the middle is
    // 128, and averaging it with each pixel gives 64 and 192. The outer two outputs are the end
    // pixels themselves.
    for (const Case& c : {Case{10, 20, {10, 13, 18, 20}}, Case{0, 255, {0, 64, 192, 255}}}) {
        // The 99s are padding after the two real pixels. Mixed into the last output they would
        // lift it well above 20.
        alignas(64) u8 in[64] = {u8(c.a), u8(c.b), 99, 99}, out[128];
        ParamArea p;
        // The index of the last real pixel, so 1 for two pixels.
        p.U32(0, 1);
        SelectDoubleWidth(eVxResize8, CVxCPUInfo::Get())(out, in, 4, p.bytes);
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(c.want[i], out[i]) << c.a << " " << c.b << " " << i;
    }
    alignas(64) f32 fin[16] = {10.0f, 20.0f, 99.0f}, fout[32];
    ParamArea p;
    p.U32(0, 1);
    SelectDoubleWidth(eVxResizeF32, CVxCPUInfo::Get())(fout, fin, 4, p.bytes);
    // The quarter points 12.5 and 17.5 are exact in binary, so plain equality is enough.
    const f32 fwant[4] = {10.0f, 12.5f, 17.5f, 20.0f};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(fwant[i], fout[i]);
    // One pixel: two copies (the padding after it is not mixed in).
    alignas(64) u8 one[64] = {77, 200, 200}, two[128];
    // Index 0 makes the first pixel the last as well, so both outputs must be plain copies of its
    // four bytes.
    p.U32(0, 0);
    SelectDoubleWidth(eVxResize8x4, CVxCPUInfo::Get())(two, one, 4, p.bytes);
    EXPECT_EQ(0, std::memcmp(two, one, 4));
    EXPECT_EQ(0, std::memcmp(two + 4, one, 4));
}

}  // namespace

// Golden table of the resample, blend and 2:1 / 1:2 builders: for each
// argument set and forced feature set, the chosen kernel, units, kind, flags
// and parameter bytes (the 2^31-offset and eight-position layouts written
// out here from their definitions). Then the recipes run on named values.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/fast/detail/VxResizeBuilders.h"
#include "imaging/kernels/Resize.h"
#include "support/FeatureSets.h"

namespace {

using Recipe = CVxFastFrameBuffer::COpRecipe;

using namespace vxtest;

// The resize builders have no AVX-512 builds: the sets up to AVX2.
constexpr int kResizeSets = kAVX2 + 1;

// The expected parameter block: 16 slots of 16 bytes. It starts as zeros and the golden test
// compares every slot, so a slot that a row does not set is itself expected to be zero. The
// setters copy raw bits, which makes float parameters subject to an exact match, and return the
// object so that calls can be chained.
struct Area {
    u8 b[256] = {};
    Area& U32(int slot, int lane, u32 v) {
        std::memcpy(b + 16 * slot + 4 * lane, &v, 4);
        return *this;
    }
    Area& F32(int slot, int lane, f32 v) {
        std::memcpy(b + 16 * slot + 4 * lane, &v, 4);
        return *this;
    }
    Area& Each32(int slot, u32 v) {
        for (int k = 0; k < 4; ++k) U32(slot, k, v);
        return *this;
    }
    Area& EachF(int slot, f32 v) {
        for (int k = 0; k < 4; ++k) F32(slot, k, v);
        return *this;
    }
    Area& Each16(int slot, u16 v) {
        for (int k = 0; k < 8; ++k) std::memcpy(b + 16 * slot + 2 * k, &v, 2);
        return *this;
    }
};

using K5 = std::vector<PFVxOpKernel>;  // kernel per set; empty: no recipe on any set

// One row of the table. The make function receives the feature set late, so a single row is tried
// on all sets. The area function receives the expected kernel because builds of the same operation
// lay out their parameters differently.
struct Golden {
    std::string what;
    std::function<Recipe*(const CVxCPUInfo&)> make;
    K5 kernel;
    u32 in, out, kind;
    std::function<Area(PFVxOpKernel)> area;
};

// 10 source pixels to 4: the resample's own step, start and limit.
constexpr u32 kStep = 10240, kStart = 5120, kLimit = 10 * 4096 - 2049;
// SSE2 compares 32-bit lanes only as signed numbers. Adding 2^31 to both sides makes the signed
// order equal the unsigned order.
constexpr u32 kHigh = 0x80000000u;
// Positions are fixed point with 4096 steps per source pixel: 5120 is 1.25 pixels and the step is
// 2.5. P gives 5120, 15360, 25600, 35840, 46080 and so on; with the limit at 38911, Pc differs
// from P from k = 4 onwards.
u32 P(u32 k) { return kStart + k * kStep; }
u32 Pc(u32 k) { return P(k) < kLimit ? P(k) : kLimit; }

Area Nearest(PFVxOpKernel k) {
    const bool sse2 = k == VxResampleNearest8_SSE2 || k == VxResampleNearest16_SSE2 || k == VxResampleNearest8x4_SSE2 ||
                      k == VxResampleNearest16x4_SSE2 || k == VxResampleNearestF32x4_SSE2;
    Area a;
    // Slot 0 advances eight positions at once, and slots 2 and 3 hold the first eight. On SSE2 the
    // limit alone carries the offset here, unlike in the linear layout below.
    a.Each32(0, 8 * kStep).Each32(1, sse2 ? kLimit + kHigh : kLimit);
    for (int j = 0; j < 8; ++j) a.U32(2 + j / 4, j % 4, P(j));  // not offset, not clamped
    return a;
}

Area Linear(PFVxOpKernel k) {
    Area a;
    const bool natural = k == VxResampleLinear8x4_AVX2;
    // These kernels keep eight positions per round, so each quantity takes two slots: step in 0
    // and 1, limit in 2 and 3, raw positions in 4 and 5, clamped positions in 6 and 7.
    const bool eight = natural || k == VxResampleLinear8_AVX2 || k == VxResampleLinear16_AVX2 || k == VxResampleLinear16x4_AVX2;
    if (eight) {
        for (int j = 0; j < 8; ++j) {
            a.U32(j / 4, j % 4, 8 * kStep).U32(2 + j / 4, j % 4, kLimit);
            // Except in the natural order, the first slot of a pair holds positions 0, 2, 4, 6 and
            // the second holds 1, 3, 5, 7. For j = 5 the lane is 1, so slot 5 gets position 3, or
            // position 5 in natural order. The flag named even just means the first slot of the
            // pair.
            const int even = j < 4, lane = j % 4, pos = natural ? j : even ? 2 * lane : 2 * lane + 1;
            a.U32(even ? 4 : 5, lane, P(pos)).U32(even ? 6 : 7, lane, Pc(pos));
        }
        return a;
    }
    const bool sse2 =
        k == VxResampleLinear8_SSE2 || k == VxResampleLinear16_SSE2 || k == VxResampleLinear8x4_SSE2 || k == VxResampleLinear16x4_SSE2;
    // The limit and both sets of positions carry the offset, but the step does not: adding a plain
    // step to an offset position keeps the offset, as the sum wraps modulo 2^32.
    const u32 o = sse2 ? kHigh : 0;
    a.Each32(0, 4 * kStep).Each32(1, kLimit + o);
    for (int j = 0; j < 4; ++j) a.U32(2, j, P(j) + o).U32(3, j, Pc(j) + o);
    return a;
}

Area LinearFloat(PFVxOpKernel k) {
    // The same positions in whole source pixels: start 1.25, step 2.5, limit about 9.49976. All
    // three convert to float exactly, which matters because the block is compared bit by bit.
    const f32 s = f32(f64(kStart) / 4096.0), st = f32(f64(kStep) / 4096.0), l = f32(f64(kLimit) / 4096.0);
    f32 p[8] = {s};
    // The running sum gives 1.25, 3.75, 6.25, 8.75, 11.25 and so on. Position 4 is the first
    // beyond the limit, so it is the first to differ in the clamped slots.
    for (int j = 1; j < 8; ++j) p[j] = p[j - 1] + st;
    Area a;
    if (k == VxResampleLinearF32x4_AVX2) {
        for (int j = 0; j < 8; ++j) {
            a.F32(j / 4, j % 4, 8.0f * st).F32(2 + j / 4, j % 4, l);
            const int even = j < 4, lane = j % 4, pos = even ? 2 * lane : 2 * lane + 1;
            a.F32(even ? 4 : 5, lane, p[pos]).F32(even ? 6 : 7, lane, p[pos] < l ? p[pos] : l);
        }
        return a;
    }
    // The four-position layout for floats needs no offset, since the comparison is already a float
    // one.
    a.EachF(0, 4.0f * st).EachF(1, l);
    for (int j = 0; j < 4; ++j) a.F32(2, j, p[j]).F32(3, j, p[j] < l ? p[j] : l);
    return a;
}

// For kernels without parameters: the whole block must be zero.
Area None(PFVxOpKernel) { return {}; }

std::vector<Golden> Table() {
    std::vector<Golden> t;
    auto resample = [](u32 type, bool planar, u32 filter, bool overRead, u32 start = kStart) {
        // The inner lambda must capture by value, because it is stored in the table and called
        // after this one and Table() have returned.
        return [=](const CVxCPUInfo& c) { return poMakeResampleOp(type, planar, filter, start, kStep, kLimit, overRead, c); };
    };
// Pastes one suffix per feature set. The order must match the set numbering, as the test indexes
// this vector with the set number. A repeated suffix means that the higher set falls back to the
// kernel of a lower one.
#define VX_SETS(name, sse2, ssse3, sse41, avx, avx2) K5{name##sse2, name##ssse3, name##sse41, name##avx, name##avx2}
    t.push_back({"nearest 8-bit RGBA", resample(1, false, 0, false), VX_SETS(VxResampleNearest8x4, _SSE2, _SSE2, _SSE41, _SSE41, _AVX2), 4,
                 4, 2, Nearest});
    t.push_back({"nearest 8-bit planar, filter 2", resample(1, true, 2, false),
                 VX_SETS(VxResampleNearest8, _SSE2, _SSE2, _SSE41, _SSE41, _AVX2), 4, 4, 2, Nearest});
    t.push_back({"nearest 16-bit RGBA, filter 3", resample(5, false, 3, false),
                 VX_SETS(VxResampleNearest16x4, _SSE2, _SSE2, _SSE41, _SSE41, _AVX2), 4, 4, 2, Nearest});
    // Nearest only moves samples, so half floats share the 16-bit kernel. Linear needs arithmetic
    // on them and yields no recipe further down.
    t.push_back({"nearest half planar", resample(3, true, 1, false), VX_SETS(VxResampleNearest16, _SSE2, _SSE2, _SSE41, _SSE41, _AVX2), 4,
                 4, 2, Nearest});
    t.push_back({"nearest float RGBA", resample(2, false, 7, false), VX_SETS(VxResampleNearestF32x4, _SSE2, _SSE2, _SSE41, _SSE41, _AVX2),
                 8, 8, 2, Nearest});
    // Planar float: one 4-byte unit per position, nothing read past the limit.
    t.push_back({"nearest float planar", resample(2, true, 0, false), VX_SETS(VxResampleNearest8x4, _SSE2, _SSE2, _SSE41, _SSE41, _AVX2), 8,
                 8, 2, Nearest});
    // A start beyond the limit is clamped to it before the positions form.
    t.push_back({"nearest, start past the limit", resample(1, false, 0, false, 90000),
                 VX_SETS(VxResampleNearest8x4, _SSE2, _SSE2, _SSE41, _SSE41, _AVX2), 4, 4, 2, [](PFVxOpKernel k) {
                     const bool sse2 = k == VxResampleNearest8x4_SSE2;
                     Area a;
                     a.Each32(0, 8 * kStep).Each32(1, sse2 ? kLimit + kHigh : kLimit);
                     // Only the start is clamped, to 38911. The positions after it keep growing by
                     // the step, 49151, 59391 and so on, and are left for the kernel to limit.
                     for (int j = 0; j < 8; ++j) a.U32(2 + j / 4, j % 4, kLimit + j * kStep);
                     return a;
                 }});
    t.push_back({"linear 8-bit RGBA", resample(1, false, 4, false), VX_SETS(VxResampleLinear8x4, _SSE2, _SSE2, _SSE41, _SSE41, _AVX2), 4, 4,
                 2, Linear});
    t.push_back({"linear 8-bit planar", resample(1, true, 5, false), VX_SETS(VxResampleLinear8, _SSE2, _SSE2, _SSE41, _SSE41, _SSE41), 4, 4,
                 2, Linear});
    // With over-reading allowed, the AVX2 set gets its own kernel; in the row above, without it,
    // the same set stays on the SSE4.1 one.
    t.push_back({"linear 8-bit planar, over-read allowed", resample(1, true, 4, true),
                 VX_SETS(VxResampleLinear8, _SSE2, _SSE2, _SSE41, _SSE41, _AVX2), 4, 4, 2, Linear});
    t.push_back({"linear 16-bit planar", resample(8, true, 4, false), VX_SETS(VxResampleLinear16, _SSE2, _SSE2, _SSE41, _SSE41, _AVX2), 4,
                 4, 2, Linear});
    t.push_back({"linear 16-bit RGBA", resample(12, false, 4, false), VX_SETS(VxResampleLinear16x4, _SSE2, _SSE2, _SSE41, _SSE41, _AVX2), 4,
                 4, 2, Linear});
    t.push_back({"linear float RGBA", resample(2, false, 4, false), VX_SETS(VxResampleLinearF32x4, _SSE2, _SSE2, _SSE41, _SSE41, _AVX2), 8,
                 8, 2, LinearFloat});
    // An empty kernel list means that the builder must return null on every set; the zeros after
    // it are then never compared.
    t.push_back({"linear float planar", resample(2, true, 4, false), {}, 0, 0, 0, None});
    t.push_back({"linear half", resample(3, false, 4, false), {}, 0, 0, 0, None});
    t.push_back({"invalid sample type", resample(13, false, 0, false), {}, 0, 0, 0, None});

    auto blend = [](u32 type, u16 w) { return [=](const CVxCPUInfo& c) { return poMakeBlendOp(type, w, c); }; };
    t.push_back({"blend 8-bit half", blend(1, 32767), VX_SETS(VxBlendRowsHalf8, _SSE2, _SSE2, _SSE2, _SSE2, _AVX2), 4, 4, 0, None});
    t.push_back({"blend 8-bit three quarters", blend(1, 49151), VX_SETS(VxBlendRowsThreeQuarter8, _SSE2, _SSE2, _SSE2, _SSE2, _AVX2), 4, 4,
                 0, None});
    // The 8-bit kernel takes only the high byte of the weight: 40000 >> 8 = 156. The 16-bit kernel
    // below gets the full weight in 32-bit lanes.
    t.push_back({"blend 8-bit", blend(1, 40000), VX_SETS(VxBlendRows8, _SSE2, _SSE2, _SSE2, _SSE2, _AVX2), 4, 4, 0,
                 [](PFVxOpKernel) { return Area().Each16(0, 40000 >> 8); }});
    t.push_back({"blend 16-bit half", blend(4, 32767), VX_SETS(VxBlendRowsHalf16, _SSE2, _SSE2, _SSE2, _SSE2, _AVX2), 4, 4, 0, None});
    t.push_back({"blend 16-bit", blend(9, 1000), VX_SETS(VxBlendRows16, _SSE2, _SSE2, _SSE41, _SSE41, _AVX2), 4, 4, 0,
                 [](PFVxOpKernel) { return Area().Each32(0, 1000); }});
    t.push_back({"blend float half", blend(2, 32767), VX_SETS(VxBlendRowsHalfF32, _SSE2, _SSE2, _SSE2, _AVX, _AVX), 8, 8, 0,
                 [](PFVxOpKernel) { return Area().EachF(0, 0.5f); }});
    // From AVX on, this weight uses the general kernel with 0.75 as its parameter. The SSE2 kernel
    // for three quarters carries the same slot, so one area serves both.
    t.push_back({"blend float three quarters", blend(2, 49151),
                 K5{VxBlendRowsThreeQuarterF32_SSE2, VxBlendRowsThreeQuarterF32_SSE2, VxBlendRowsThreeQuarterF32_SSE2, VxBlendRowsF32_AVX,
                    VxBlendRowsF32_FMA},
                 8, 8, 0, [](PFVxOpKernel) { return Area().EachF(0, 0.75f); }});
    // The factor is 1/65535, which maps the weight to 0..1. It must be multiplied in float, as the
    // result is compared bit by bit.
    t.push_back({"blend float", blend(2, 1000), VX_SETS(VxBlendRowsF32, _SSE2, _SSE2, _SSE2, _AVX, _FMA), 8, 8, 0,
                 [](PFVxOpKernel) { return Area().EachF(0, 1000.0f * 1.5259022e-5f); }});
    t.push_back({"blend half", blend(3, 1000), {}, 0, 0, 0, None});

    auto halve = [](u32 type, bool planar) { return [=](const CVxCPUInfo& c) { return poMakeHalveDoubleOp(type, planar, false, 0, c); }; };
    auto dbl = [](u32 type, bool planar, u32 w) {
        return [=](const CVxCPUInfo& c) { return poMakeHalveDoubleOp(type, planar, true, w, c); };
    };
    // Halving reads twice as many units as it writes, and doubling the reverse. Float rows double
    // both counts.
    t.push_back({"halve 8-bit RGBA", halve(1, false), VX_SETS(VxHalveWidth8x4, _SSE2, _SSE2, _SSE2, _SSE2, _AVX2), 4, 2, 2, None});
    t.push_back({"halve 16-bit planar", halve(6, true), VX_SETS(VxHalveWidth16, _SSE2, _SSE2, _SSE2, _SSE2, _AVX2), 4, 2, 2, None});
    t.push_back({"halve float planar", halve(2, true), VX_SETS(VxHalveWidthF32, _SSE2, _SSE2, _SSE2, _AVX, _AVX), 8, 4, 2, None});
    // Slot 0 holds the index of the last source pixel, width - 1, so 37 gives 36 and a width of 1
    // gives 0.
    t.push_back({"double 8-bit planar", dbl(1, true, 37), VX_SETS(VxDoubleWidth8, _SSE2, _SSE2, _SSE2, _SSE2, _AVX2), 2, 4, 2,
                 [](PFVxOpKernel) { return Area().Each32(0, 36); }});
    t.push_back({"double 16-bit RGBA", dbl(4, false, 1), VX_SETS(VxDoubleWidth16x4, _SSE2, _SSE2, _SSE2, _SSE2, _AVX2), 2, 4, 2,
                 [](PFVxOpKernel) { return Area().Each32(0, 0); }});
    t.push_back({"double float RGBA", dbl(2, false, 1000), VX_SETS(VxDoubleWidthF32x4, _SSE2, _SSE2, _SSE2, _AVX, _AVX), 4, 8, 2,
                 [](PFVxOpKernel) { return Area().Each32(0, 999); }});
    t.push_back({"halve half", halve(3, false), {}, 0, 0, 0, None});
    t.push_back({"double half", dbl(3, true, 4), {}, 0, 0, 0, None});
#undef VX_SETS
    return t;
}

TEST(ResizeBuildersGolden, KernelUnitsFlagsAndSlots) {
    const std::vector<Golden> table = Table();
    const u8 noFlags[6] = {};
    for (int s = 0; s < kResizeSets; ++s) {
        const CVxCPUInfo cpu = MakeSet(s);
        for (const Golden& g : table) {
            SCOPED_TRACE(g.what + " on " + kSetNames[s]);
            std::unique_ptr<Recipe> r(g.make(cpu));
            const PFVxOpKernel k = g.kernel.empty() ? nullptr : g.kernel[s];
            if (!k) {
                EXPECT_EQ(r, nullptr);
                continue;
            }
            // A null recipe has to stop the test here, since the lines below read through it.
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->m_pKernel, k);
            EXPECT_EQ(r->m_uInputUnits, g.in);
            EXPECT_EQ(r->m_uOutputUnits, g.out);
            EXPECT_EQ(r->m_uKind, g.kind);
            EXPECT_EQ(0, std::memcmp(r->m_Flags, noFlags, 6));
            const Area want = g.area(k);
            // Comparing slot by slot lets a failure name the slot. It reads 256 bytes, so each
            // recipe must own a full block.
            for (int slot = 0; slot < 16; ++slot)
                EXPECT_EQ(0, std::memcmp(r->m_pParams + 16 * slot, want.b + 16 * slot, 16)) << "slot " << slot;
        }
    }
}

// The recipes on this processor, run on the values the resize relies on.
TEST(ResizeBuilders, RecipesGiveTheNamedValues) {
    // 2:1 with the resample's own positions: first pixel 2047/2049 of 0 and 1.
    {
        // The start is 4096 and the step 8192, so output 31 sits at 258048, still below the limit
        // of 260095. Output 32 would be at 266240 and is clamped, which is why the second half
        // repeats the last pixel.
        const u32 w = 64, step = 8192, limit = 4096 * w - 2049;
        std::unique_ptr<Recipe> r(poMakeResampleOp(1, true, 4, step / 2, step, limit, false));
        ASSERT_NE(r, nullptr);
        alignas(64) u8 src[64], dst[64] = {};
        for (u32 i = 0; i < w; ++i) src[i] = u8(i % 2 ? 200 : 10);
        // The third argument counts blocks of 16 output bytes: 4 for these 64 bytes, 8 for the 32
        // floats below.
        r->m_pKernel(dst, src, 4, r->m_pParams);  // 64 outputs: the second half lies beyond the last centre
        // (20470 + 409800) >> 12 = 105.
        EXPECT_EQ((10 * 2047 + 200 * 2049) >> 12, dst[0]);
        for (u32 j = 32; j < 64; ++j) EXPECT_EQ(src[w - 1], dst[j]) << j;
    }
    // Planar float nearest copies whole samples.
    {
        // A step of one pixel from its centre makes this an identity copy. The last position, 31 *
        // 4096 + 2048 = 129024, is clamped to 129023, which still falls in pixel 31.
        std::unique_ptr<Recipe> r(poMakeResampleOp(2, true, 0, 2048, 4096, 4096 * 32 - 2049, false));
        ASSERT_NE(r, nullptr);
        alignas(64) f32 src[32], dst[32] = {};
        for (u32 i = 0; i < 32; ++i) src[i] = 0.5f + f32(i);
        r->m_pKernel(dst, src, 8, r->m_pParams);
        for (u32 i = 0; i < 32; ++i) EXPECT_EQ(src[i], dst[i]) << i;
    }
    // Blends: 8-bit ends exact, 16-bit ends exact, float w = 65535 gives b.
    {
        alignas(64) u8 a[64], b[64], o[64];
        std::memset(a, 17, 64);
        std::memset(b, 230, 64);
        // Blend kernels take an array of two row pointers as input, not a row pointer as the
        // resample kernels do.
        const void* in[2] = {a, b};
        for (const u16 w : {u16(0), u16(255), u16(65535)}) {
            std::unique_ptr<Recipe> r(poMakeBlendOp(1, w));
            r->m_pKernel(o, in, 4, r->m_pParams);
            EXPECT_EQ(w == 0 ? 17 : w == 255 ? 17 : 230, o[5]) << w;  // 255 >> 8 = 0: still a
        }
        alignas(64) u16 a16[32], b16[32], o16[32];
        for (u32 i = 0; i < 32; ++i) a16[i] = 100, b16[i] = 60000;
        const void* in16[2] = {a16, b16};
        for (const u16 w : {u16(0), u16(65535)}) {
            std::unique_ptr<Recipe> r(poMakeBlendOp(4, w));
            r->m_pKernel(o16, in16, 4, r->m_pParams);
            EXPECT_EQ(w ? 60000 : 100, o16[3]);
        }
        // The check is exact. Computing a + (b - a) would not meet it in general, because the
        // difference is rounded before a is added back.
        alignas(64) f32 af[32], bf[32], of[32];
        for (u32 i = 0; i < 32; ++i) af[i] = 0.1f * f32(i), bf[i] = 3.7f - f32(i);
        const void* inf[2] = {af, bf};
        std::unique_ptr<Recipe> r(poMakeBlendOp(2, 65535));
        r->m_pKernel(of, inf, 8, r->m_pParams);
        for (u32 i = 0; i < 32; ++i) EXPECT_EQ(bf[i], of[i]) << i;
    }
    // Doubling: the last output pixel copies the last input pixel exactly.
    {
        std::unique_ptr<Recipe> r(poMakeHalveDoubleOp(1, true, true, 3));
        // The byte after the three pixels is 0. If the last output mixed it in, it would come out
        // near 30, not 40.
        alignas(64) u8 src[64] = {0, 255, 40}, dst[256] = {};
        r->m_pKernel(dst, src, 4, r->m_pParams);
        EXPECT_EQ(0, dst[0]);
        EXPECT_EQ(64, dst[1]);
        // Two rounding averages give these values: 0 and 255 average to 128, then 128 with 0 gives
        // 64 and 128 with 255 gives 192. A single weighted step would be 191.25 and round to 191.
        EXPECT_EQ(192, dst[2]);
        EXPECT_EQ(40, dst[5]);
    }
}

}  // namespace

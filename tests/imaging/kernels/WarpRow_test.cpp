// Every build of the warp row kernel against its scalar twin on the same
// block, source and table (source and table end at guard pages), then the
// properties the warp relies on: identity footprints, fading edges, reads
// that stay inside the buffer, table index saturation and the caller's
// floating-point control register.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <xmmintrin.h>

#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/kernels/SimdDispatch.h"
#include "imaging/kernels/WarpRow.h"
#include "support/GuardedBuffer.h"
#include "support/KernelTestSupport.h"

namespace {

using vxtest::GuardedBuffer;
using vxtest::KernelBuild;

struct WarpBuild {
    KernelBuild<VxWarpRowFn> build;
    u32 refFlags;
};
void PrintTo(const WarpBuild& b, std::ostream* os) { *os << b.build.name; }

const WarpBuild kBuilds[] = {
    {{"SSE2", VxWarpRow_SSE2, {eVxSSE2}}, eVxWarpRefMaskedReads},
    {{"SSE41", VxWarpRow_SSE41, {eVxSSE41}}, 0},
    {{"AVX", VxWarpRow_AVX, {eVxAVX}}, 0},
    {{"AVX2", VxWarpRow_AVX2, {eVxAVX2, eVxFMA}}, eVxWarpRefFused},
};

// A source frame of float RGBA pixels ending at a guard page.
struct Source {
    Source(u32 w, u32 h, u32 seed, bool edgeValues, u32 padPixels = 0)
        : width(w), height(h), stride(16 * (w + padPixels)), mem(u64(stride) * h) {
        f32* f = mem.as<f32>();
        const std::vector<f32> edge = vxtest::EdgeFloats();
        for (u64 i = 0; i < mem.size() / 4; ++i) {
            const u32 r = u32((i + seed) * 2654435761u >> 9);
            f[i] = f32(r % 4001) / 1000.0f - 2.0f;
            if (edgeValues && r % 97 == 0) f[i] = edge[r % edge.size()];
        }
    }
    const u8* arg() const { return mem.data() + 1; }
    u32 width, height, stride;
    GuardedBuffer mem;
};

// A filter table of n entries ending at a guard page: a windowed sinc with
// negative lobes, so weight sums can shrink and change sign.
struct Table {
    explicit Table(u32 n) : mem(4 * u64(n)) {
        f32* t = mem.as<f32>();
        for (u32 i = 0; i < n; ++i) {
            const double x = 2.0 * i / (n - 1);  // the radius spans two lobes
            t[i] = x == 0 ? 1.0f : f32(std::sin(M_PI * x) / (M_PI * x) * std::sin(M_PI * x / 2) / (M_PI * x / 2));
        }
    }
    const f32* data() { return mem.as<f32>(); }
    GuardedBuffer mem;
};

struct Geometry {
    f32 x0, y0, dx, dy;  // first pixel's source position and increment along the row
    f32 radiusX, radiusY;
    u32 tapsX, tapsY;
    bool bottomUp;
};

SVxWarpRowParams MakeBlock(const Source& s, const Geometry& g, f32 maxIndex = 1023.0f) {
    SVxWarpRowParams b{};
    VxWarpRowFillInputs(&b, g.dx, g.dy, g.radiusX, g.radiusY, g.tapsX, g.tapsY, s.width, s.height, s.stride, g.bottomUp, s.mem.size(),
                        maxIndex);
    VxWarpRowSetPositions(&b, g.x0, g.y0, g.dx, g.dy);
    return b;
}

// Runs fn over rows of width pixels; row r starts at (x0 + r * skew, y0 + r).
std::vector<f32> RunRows(VxWarpRowFn fn, u32 refFlags, const f32* table, const Source& s, Geometry g, u32 width, u32 rows,
                         f32 maxIndex = 1023.0f) {
    const u32 padded = (width + 7) / 8 * 8;
    std::vector<f32> out;
    alignas(32) static thread_local f32 row[4 * 2048 + 8];
    for (u32 r = 0; r < rows; ++r) {
        SVxWarpRowParams b = MakeBlock(s, g, maxIndex);
        if (fn)
            fn(table, row, row + 4 * width, &b, s.arg());
        else
            VxWarpRow_Ref(table, row, row + 4 * width, &b, s.arg(), refFlags);
        out.insert(out.end(), row, row + 4 * padded);
        out.insert(out.end(), b.posX, b.posX + 8);
        out.insert(out.end(), b.posY, b.posY + 8);
        g.x0 += 0.37f * g.dx + 0.5f;
        g.y0 += 1.0f;
    }
    return out;
}

void ExpectSame(const std::vector<f32>& want, const std::vector<f32>& got, const char* what) {
    ASSERT_EQ(want.size(), got.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_TRUE(vxtest::SameFloat(want[i], got[i])) << what << " float " << i << ": " << want[i] << " vs " << got[i];
}

class WarpRowBuilds : public testing::TestWithParam<WarpBuild> {};

TEST_P(WarpRowBuilds, MatchesScalarTwin) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam().build);
    const VxWarpRowFn fn = GetParam().build.fn;
    const u32 flags = GetParam().refFlags;
    Table table(1024);
    struct Case {
        const char* what;
        u32 w, h, outWidth, rows;
        Geometry g;
        bool edgeValues;
    };
    const Case cases[] = {
        // Downscale with a wide footprint, starting left of and above the source.
        {"reduce", 61, 37, 29, 24, {-3.2f, -4.7f, 2.13f, 0.11f, 4.3f, 4.3f, 9, 9, false}, false},
        // Enlarge, bottom-up rows, footprint crossing every edge.
        {"enlarge bottom-up", 23, 19, 83, 26, {-1.9f, -2.0f, 0.29f, -0.03f, 2.0f, 2.0f, 4, 4, true}, false},
        // Rotated mapping, more rows than columns of taps, source with NaN and inf.
        {"rotated odd values", 40, 40, 57, 45, {30.5f, -6.0f, -0.61f, 0.77f, 1.5f, 2.5f, 3, 5, false}, true},
        // Steps whose footprints lie wholly outside: skipped and run alike.
        {"outside", 16, 16, 40, 6, {-300.0f, 2.0f, 9.0f, 0.0f, 2.0f, 2.0f, 4, 4, false}, false},
        // Distances beyond the table's reach saturate at the last entry.
        {"saturate", 30, 30, 16, 8, {3.0f, 3.0f, 1.0f, 1.0f, 0.25f, 0.25f, 6, 6, false}, false},
        // The widest footprint whose column weights are taken once per step.
        {"eight taps", 50, 30, 35, 12, {-2.5f, 1.25f, 1.71f, 0.05f, 4.0f, 1.0f, 8, 2, false}, true},
        // One tap: every row of the output a nearest pick.
        {"one tap", 33, 9, 21, 10, {0.0f, 0.0f, 1.5f, 0.0f, 0.5f, 0.5f, 1, 1, false}, false},
    };
    for (const Case& c : cases) {
        const Source s(c.w, c.h, c.w * 7 + c.h, c.edgeValues, 3);
        const std::vector<f32> want = RunRows(nullptr, flags, table.data(), s, c.g, c.outWidth, c.rows);
        const std::vector<f32> got = RunRows(fn, flags, table.data(), s, c.g, c.outWidth, c.rows);
        ExpectSame(want, got, c.what);
    }
}

TEST_P(WarpRowBuilds, LargeTableIndexesThroughLow16Bits) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam().build);
    GuardedBuffer mem(4 * 65536);
    f32* t = mem.as<f32>();
    for (u32 i = 0; i < 65536; ++i) t[i] = 1.0f + f32(i) / 4096.0f;  // every index gives its own weight
    const Source s(20, 20, 5, false);
    // 65535 entries per half pixel of distance: indexes above 255 and 4095
    // and the saturated last entry all occur.
    const Geometry g{1.3f, 2.1f, 0.93f, 0.07f, 2.0f, 2.0f, 4, 4, false};
    const std::vector<f32> want = RunRows(nullptr, GetParam().refFlags, t, s, g, 24, 12, 65535.0f);
    const std::vector<f32> got = RunRows(GetParam().build.fn, GetParam().refFlags, t, s, g, 24, 12, 65535.0f);
    ExpectSame(want, got, "65536-entry table");
}

TEST_P(WarpRowBuilds, IdentityFootprintReproducesTheRow) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam().build);
    GuardedBuffer mem(4 * 1024);
    for (u32 i = 0; i < 1024; ++i) mem.as<f32>()[i] = 1.0f;
    const Source s(37, 5, 11, false);
    for (const bool bottomUp : {false, true}) {
        // One tap at the pixel itself: floor(c - 0.5) + 1 = c.
        const Geometry g{0.0f, 2.0f, 1.0f, 0.0f, 0.5f, 0.5f, 1, 1, bottomUp};
        const std::vector<f32> got = RunRows(GetParam().build.fn, 0, mem.as<f32>(), s, g, 37, 1);
        const u32 row = bottomUp ? s.height - 1 - 2 : 2;
        const f32* src = reinterpret_cast<const f32*>(s.mem.data() + u64(row) * s.stride);
        for (u32 i = 0; i < 4 * 37; ++i) {
            // The refined reciprocal of 1 under round-down is 1 or its
            // predecessor, so a value may come out one step towards -inf.
            const f32 lo = std::nextafter(src[i], -INFINITY);
            ASSERT_TRUE(got[i] == src[i] || got[i] == lo)
                << "bottomUp " << bottomUp << " float " << i << ": " << got[i] << " vs " << src[i];
        }
        // Pixels past the row's end up to the step are written too, from
        // columns beyond the source: outside, so 0.
        for (u32 i = 4 * 37; i < 4 * 40; ++i) EXPECT_EQ(0.0f, got[i]);
    }
}

TEST_P(WarpRowBuilds, PartlyOutsideFootprintFadesTowardsZero) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam().build);
    GuardedBuffer mem(4 * 1024);
    for (u32 i = 0; i < 1024; ++i) mem.as<f32>()[i] = 1.0f;  // box filter
    Source s(8, 8, 1, false);
    for (u64 i = 0; i < s.mem.size() / 4; ++i) s.mem.as<f32>()[i] = 2.0f;
    // 2 x 2 taps around (-0.5, -0.5): columns and rows -1 and 0, one of four
    // taps inside: a quarter of the colour. At (0.5, 0.5) all four are inside.
    const Geometry g{-0.5f, -0.5f, 1.0f, 0.0f, 1.0f, 1.0f, 2, 2, false};
    const std::vector<f32> got = RunRows(GetParam().build.fn, 0, mem.as<f32>(), s, g, 8, 1);
    EXPECT_NEAR(0.5f, got[0], 1e-5f);
    EXPECT_NEAR(1.0f, got[4], 1e-5f);  // (0.5, -0.5): two of four inside
    for (u32 c = 0; c < 4; ++c) EXPECT_EQ(got[c], got[c == 3 ? 0 : c + 1]);
}

TEST_P(WarpRowBuilds, RestoresTheCallersControlRegister) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam().build);
    Table table(1024);
    const Source s(16, 16, 3, false);
    const u32 saved = _mm_getcsr();
    // Round up, flush-to-zero on, no sticky flags: everything the kernel
    // could leave behind shows.
    const u32 caller = 0x1F80u | 0x4000u | 0x8000u;
    struct Call {
        Geometry g;
        u32 width;
        bool sameEnd;
    };
    const Call calls[] = {
        {{2.0f, 2.0f, 1.1f, 0.2f, 2.0f, 2.0f, 4, 4, false}, 8, false},   // one step
        {{2.0f, 2.0f, 0.0f, 0.0f, 2.0f, 2.0f, 4, 4, false}, 20, false},  // zero steps
        {{2.0f, 2.0f, 0.5f, 0.0f, 2.0f, 2.0f, 4, 4, false}, 0, true},    // dst == dstEnd still runs one step
    };
    for (const Call& c : calls) {
        SVxWarpRowParams b = MakeBlock(s, c.g);
        alignas(32) f32 out[4 * 24] = {};
        for (f32& v : out) v = -7.0f;
        _mm_setcsr(caller);
        GetParam().build.fn(table.data(), out, out + 4 * c.width, &b, s.arg());
        const u32 after = _mm_getcsr();
        _mm_setcsr(saved);
        EXPECT_EQ(caller, after) << "width " << c.width;
        if (c.sameEnd) {
            EXPECT_NE(-7.0f, out[28]);  // pixel 7 of the one step
            EXPECT_EQ(-7.0f, out[32]);  // and nothing beyond it
        }
    }
}

TEST_P(WarpRowBuilds, HalfPixelBelowFloorsToTheColumn) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam().build);
    Table table(1024);
    const Source s(16, 16, 3, false);
    // posX + footOffsetX = -0.5 gives first tap 0; rounding to nearest would give 1.
    const Geometry g{1.5f, 3.0f, 1.0f, 0.0f, 2.0f, 2.0f, 4, 4, false};
    SVxWarpRowParams b = MakeBlock(s, g);
    alignas(32) f32 out[32];
    GetParam().build.fn(table.data(), out, out + 32, &b, s.arg());
    EXPECT_EQ(0, b.firstTapX[0]);
    EXPECT_EQ(1, b.firstTapX[1]);
    EXPECT_EQ(2, b.firstTapY[0]);  // 3 - 2 = 1, floor 1, plus 1
    EXPECT_EQ(1.5f, b.posX[0]);
}

TEST_P(WarpRowBuilds, UnalignedDestinationGetsTheSameValues) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam().build);
    Table table(1024);
    const Source s(31, 17, 9, false);
    const Geometry g{-1.0f, 4.0f, 0.77f, 0.13f, 2.0f, 2.0f, 4, 4, false};
    alignas(32) f32 aligned[4 * 24 + 4];
    SVxWarpRowParams a = MakeBlock(s, g), b = MakeBlock(s, g);
    GetParam().build.fn(table.data(), aligned, aligned + 4 * 24, &a, s.arg());
    GetParam().build.fn(table.data(), aligned + 4, aligned + 4 + 4 * 24, &b, s.arg());  // 16 but not 32 aligned
    SVxWarpRowParams c = MakeBlock(s, g);
    alignas(32) f32 want[4 * 24];
    GetParam().build.fn(table.data(), want, want + 4 * 24, &c, s.arg());
    for (u32 i = 0; i < 4 * 24; ++i) ASSERT_TRUE(vxtest::SameFloat(want[i], aligned[4 + i])) << i;
}

TEST_P(WarpRowBuilds, ThreadsWithTheirOwnBlocksAgree) {
    VX_SKIP_UNLESS_RUNNABLE(GetParam().build);
    Table table(1024);
    const Source s(64, 48, 21, false);
    const Geometry g{-2.0f, -3.0f, 0.61f, 0.05f, 3.0f, 3.0f, 7, 7, false};
    const std::vector<f32> one = RunRows(GetParam().build.fn, 0, table.data(), s, g, 100, 50);
    std::vector<f32> r1, r2;
    std::thread t1([&] { r1 = RunRows(GetParam().build.fn, 0, table.data(), s, g, 100, 50); });
    std::thread t2([&] { r2 = RunRows(GetParam().build.fn, 0, table.data(), s, g, 100, 50); });
    t1.join();
    t2.join();
    ExpectSame(one, r1, "thread 1");
    ExpectSame(one, r2, "thread 2");
}

INSTANTIATE_TEST_SUITE_P(All, WarpRowBuilds, testing::ValuesIn(kBuilds),
                         [](const testing::TestParamInfo<WarpBuild>& i) { return std::string(i.param.build.name); });

// ---------------------------------------------------------------- translation rows

struct TranslateBuild {
    const char* name;
    VxTranslateColumnsFn columns;
    VxTranslateTapsFn taps;
    EVxCPUFeature need;
};
void PrintTo(const TranslateBuild& b, std::ostream* os) { *os << b.name; }
const TranslateBuild kTranslateBuilds[] = {
    {"SSE2", VxTranslateColumns_SSE2, VxTranslateTaps_SSE2, eVxSSE2},
    {"AVX", VxTranslateColumns_AVX, VxTranslateTaps_AVX, eVxAVX},
};
class TranslateRowBuilds : public testing::TestWithParam<TranslateBuild> {};

// Values with NaN, infinities, signed zeros and subnormals among them.
std::vector<f32> TranslateValues(u64 n, u32 seed) {
    std::vector<f32> v(n);
    const std::vector<f32> edge = vxtest::EdgeFloats();
    for (u64 i = 0; i < n; ++i) {
        const u32 r = u32((i + seed) * 2654435761u >> 9);
        v[i] = r % 41 == 0 ? edge[r % edge.size()] : f32(r % 4001) / 1000.0f - 2.0f;
    }
    return v;
}

TEST_P(TranslateRowBuilds, ColumnsMatchScalarTwin) {
    if (!CVxCPUInfo::Get().Has(GetParam().need)) GTEST_SKIP() << "processor lacks the build's instruction set";
    const f32 weights[4] = {-0.0625f, 0.5625f, 0.5625f, -0.0625f};
    for (u64 pixels : {1u, 2u, 3u, 5u, 64u, 67u})
        for (u32 count = 1; count <= 4; ++count)
            for (u32 shift : {0u, 1u}) {
                const u64 n = 4 * pixels;
                std::vector<std::vector<f32>> rows;
                const f32* ptr[4];
                for (u32 k = 0; k < count; ++k) {
                    rows.push_back(TranslateValues(n + 4, k * 131 + u32(pixels)));
                    ptr[k] = rows.back().data() + 4 * shift;  // 16-byte steps off 32-byte alignment
                }
                std::vector<f32> want(n + 1, 9.0f), got(n + 1, 9.0f);
                VxTranslateColumns_Ref(want.data(), ptr, weights, count, n);
                GetParam().columns(got.data() + shift, ptr, weights, count, n);
                for (u64 i = 0; i < n; ++i)
                    ASSERT_TRUE(vxtest::SameFloat(want[i], got[i + shift])) << pixels << " pixels, " << count << " rows, float " << i;
                ASSERT_EQ(9.0f, got[shift ? 0 : n]) << "wrote outside";
            }
}

TEST_P(TranslateRowBuilds, TapsMatchScalarTwinStreamingOrNot) {
    if (!CVxCPUInfo::Get().Has(GetParam().need)) GTEST_SKIP() << "processor lacks the build's instruction set";
    const f32 weights[4] = {-0.0703125f, 0.8671875f, 0.2421875f, -0.0390625f};
    for (u64 pixels : {1u, 2u, 3u, 8u, 63u, 64u})
        for (u32 offset : {0u, 1u, 2u, 3u})  // destination pixels off 64-byte alignment
            for (bool stream : {false, true}) {
                const std::vector<f32> in = TranslateValues(4 * (pixels + 3), u32(pixels) + offset);
                alignas(64) f32 want[4 * 72], got[4 * 72];
                for (u32 i = 0; i < 4 * 72; ++i) want[i] = got[i] = 9.0f;
                VxTranslateTaps_Ref(want + 4 * offset, in.data(), weights, pixels, stream);
                GetParam().taps(got + 4 * offset, in.data(), weights, pixels, stream);
                for (u32 i = 0; i < 4 * 72; ++i)
                    ASSERT_TRUE(vxtest::SameFloat(want[i], got[i]))
                        << pixels << " pixels at " << offset << ", stream " << stream << ", float " << i;
            }
}

INSTANTIATE_TEST_SUITE_P(All, TranslateRowBuilds, testing::ValuesIn(kTranslateBuilds),
                         [](const testing::TestParamInfo<TranslateBuild>& i) { return std::string(i.param.name); });

TEST(TranslateRowSelection, AVXThenSSE2) {
    using F = std::initializer_list<EVxCPUFeature>;
    const CVxCPUInfo sse2 = CVxCPUInfo::FromFeatures(F{eVxSSE, eVxSSE2});
    const CVxCPUInfo avx = CVxCPUInfo::FromFeatures(F{eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX});
    EXPECT_EQ(VxTranslateColumns_SSE2, SelectTranslateColumns(sse2));
    EXPECT_EQ(VxTranslateTaps_SSE2, SelectTranslateTaps(sse2));
    EXPECT_EQ(VxTranslateColumns_AVX, SelectTranslateColumns(avx));
    EXPECT_EQ(VxTranslateTaps_AVX, SelectTranslateTaps(avx));
}

TEST(WarpRowSelection, PrefersFusedThenWiderBuilds) {
    using F = std::initializer_list<EVxCPUFeature>;
    struct Case {
        F features;
        VxWarpRowFn want;
    };
    const Case cases[] = {
        {F{eVxSSE, eVxSSE2}, VxWarpRow_SSE2},
        {F{eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41}, VxWarpRow_SSE41},
        {F{eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX}, VxWarpRow_AVX},
        // AVX2 without FMA is not enough for the fused build.
        {F{eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxAVX2}, VxWarpRow_AVX},
        // FMA4 is not built: its processors take the AVX build.
        {F{eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxFMA4}, VxWarpRow_AVX},
        {F{eVxSSE, eVxSSE2, eVxSSE3, eVxSSSE3, eVxSSE41, eVxSSE42, eVxAVX, eVxF16C, eVxFMA, eVxAVX2}, VxWarpRow_AVX2},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, SelectWarpRow(CVxCPUInfo::FromFeatures(c.features)));
    // The slot ends up with what this processor selects.
    Table table(1024);
    const Source s(8, 8, 1, false);
    SVxWarpRowParams b = MakeBlock(s, {0, 0, 1, 0, 1, 1, 2, 2, false});
    alignas(32) f32 out[32];
    VxWarpRow(table.data(), out, out + 32, &b, s.arg());
    EXPECT_EQ(SelectWarpRow(CVxCPUInfo::Get()), g_WarpRowSlot.Current());
}

}  // namespace

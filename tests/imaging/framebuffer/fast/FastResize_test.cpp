// Size changes of the fast frame buffer: which steps each filter pair takes
// (through the step sink), the pixels of every path against references
// built from the scalar row twins, refusals that leave the buffer as it was,
// record mode, canvas changes and resizes into other formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/foundation/maths/VxHalf.h"
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/fast/VxFastFrameBuffer.h"
#include "imaging/framebuffer/fast/detail/VxResizeBuilders.h"
#include "imaging/kernels/Resize.h"
#include "support/GuardedBuffer.h"
#include "tests/imaging/framebuffer/fast/FastTestSupport.h"

namespace {

using namespace fasttest;
using FB = CVxFastFrameBuffer;

// Collects the steps of one scope.
class StepLog {
public:
    StepLog() { FB::SetResizeStepSink(&StepLog::Add, this); }
    ~StepLog() { FB::SetResizeStepSink(nullptr, nullptr); }
    std::string Text() const { return m_text; }

private:
    static void Add(void* c, const FB::SResizeStep& s) {
        std::string& t = static_cast<StepLog*>(c)->m_text;
        if (!t.empty()) t += ", ";
        static const char* const kNames[] = {"?", "halve", "double", "resample", "blend"};
        t += std::string(kNames[s.uKind < 5 ? s.uKind : 0]) + " " + std::to_string(s.uWidth) + "x" + std::to_string(s.uHeight);
        if (s.uKind == FB::kResizeHalve) t += s.uArg1 == 1 ? " w" : s.uArg1 == 2 ? " h" : "";
        if (s.uKind == FB::kResizeResample) t += " (" + std::to_string(s.uArg0) + "," + std::to_string(s.uArg1) + ")";
        if (s.uKind == FB::kResizeBlend) t += " " + std::to_string(s.uArg0);
        if (!s.bOk) t += " failed";
    }
    std::string m_text;
};

Buffer Grey(u32 w, u32 h, u32 seed = 1) { return Make(w, h, true, kVxSampleU8, 15, 33, seed); }

// The resize paths: steps and result for one table of sizes and filters.
TEST(FastResize, PathsTakeTheNamedSteps) {
    struct Case {
        u32 w, h, tw, th, rf, ef;
        bool ok;
        const char* steps;
    };
    const Case cases[] = {
        {64, 32, 64, 32, 2, 2, true, ""},
        {64, 32, 0, 32, 4, 4, false, ""},
        {64, 32, 64, 0, 4, 4, false, ""},
        {64, 32, 0xFFFFF, 32, 4, 4, false, ""},
        {1024, 768, 256, 192, 2, 2, true, "halve 512x384, halve 256x192"},
        {1000, 600, 250, 150, 2, 2, true, "halve 500x300, halve 250x150"},
        {1000, 600, 500, 150, 2, 2, true, "halve 500x300, halve 500x150 h"},
        {1000, 600, 300, 200, 2, 2, false, ""},
        {100, 50, 400, 200, 2, 2, true, "double 200x100, double 400x200"},
        {100, 50, 400, 100, 2, 2, false, ""},
        {100, 50, 400, 200, 2, 4, true, "resample 400x200 (4,4)"},
        {1000, 20, 300, 20, 2, 4, true, "halve 500x20 w, resample 600x20 (4,4), halve 300x20 w, resample 300x20 (4,4)"},
        {1000, 20, 300, 20, 5, 4, true,
         "halve 500x20 w, halve 500x20 w, halve 250x20 w, resample 300x20 (4,4), resample 300x20 (4,4), blend 300x20 32767"},
        // The lower level already has the size: no blend.
        {1000, 20, 500, 20, 5, 4, true, "halve 500x20 w"},
        // Shrinking width, growing height: the blend at 300 wide, then the growth.
        {1000, 20, 300, 40, 5, 4, true,
         "halve 500x20 w, halve 500x20 w, halve 250x20 w, resample 300x20 (4,4), resample 300x20 (4,4), blend 300x20 32767, "
         "resample 300x40 (0,4)"},
        {1000, 20, 300, 20, 3, 4, true, "resample 300x20 (3,3)"},
        {300, 20, 1000, 10, 4, 5, true, "resample 1000x10 (5,4)"},
        {1000, 20, 300, 20, 0, 0, false, ""},
        {1000, 20, 300, 20, 2, 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.tw) + "x" + std::to_string(c.th) + " (" +
                     std::to_string(c.rf) + "," + std::to_string(c.ef) + ")");
        Buffer b = Grey(c.w, c.h);
        StepLog log;
        EXPECT_EQ(c.ok, b->Resize(c.tw, c.th, c.rf, c.ef, false));
        EXPECT_EQ(c.steps, log.Text());
        if (c.ok) {
            EXPECT_EQ(c.tw, b->m_uWidth);
            EXPECT_EQ(c.th, b->m_uHeight);
        }
        EXPECT_TRUE(b->PlanesHoldDescription());
    }
}

TEST(FastResize, MirroredBufferIsNeverNarrowedThroughExactSteps) {
    for (u32 rf : {0u, 1u, 2u, 3u, 4u, 5u}) {
        Buffer b = Make(64, 8, false, kVxSampleU8, 1, 1);
        b->m_bMirrored = 1;
        const bool want = rf != 2 && rf != 5;
        EXPECT_EQ(want, b->Resize(32, 8, rf, 4, false)) << rf;
        EXPECT_EQ(want ? 32u : 64u, b->m_uWidth) << rf;
    }
    // Only the height shrinking: allowed with filter 2.
    Buffer b = Make(64, 8, false, kVxSampleU8, 1, 1);
    b->m_bMirrored = 1;
    EXPECT_TRUE(b->Resize(64, 4, 2, 2, false));
}

TEST(FastResize, HalfFloatExactStepsConvertOnlyWhenBothAxesHalve) {
    {
        Buffer b = Make(1024, 512, false, kVxSampleF16, 1, 1);
        StepLog log;
        EXPECT_FALSE(b->Resize(256, 256, 2, 2, false));
        EXPECT_EQ("halve 512x256, halve 256x256 w failed", log.Text());
        // Left at the last size reached, consistent.
        EXPECT_EQ(512u, b->m_uWidth);
        EXPECT_TRUE(b->PlanesHoldDescription());
    }
    for (bool keep : {false, true}) {
        Buffer b = Make(1024, 512, false, kVxSampleF16, 1, 1);
        EXPECT_TRUE(b->Resize(512, 256, 2, 2, keep));
        EXPECT_EQ(keep ? kVxSampleF32 : kVxSampleF16, b->m_uSampleType);
        Buffer c = Make(64, 32, false, kVxSampleF16, 1, 1);
        EXPECT_TRUE(c->Resize(40, 20, 4, 4, keep));
        EXPECT_EQ(keep ? kVxSampleF32 : kVxSampleF16, c->m_uSampleType);
        // Filters 3, 3 resample the half samples as they are.
        Buffer d = Make(64, 32, false, kVxSampleF16, 1, 1);
        EXPECT_TRUE(d->Resize(40, 20, 3, 3, keep));
        EXPECT_EQ(kVxSampleF16, d->m_uSampleType);
    }
}

// Every filter pair on half float and on planar float, a few targets: true
// with exactly the target size, or false with a consistent buffer.
TEST(FastResize, EveryFilterPairOnHalfAndPlanarFloat) {
    struct Kind {
        bool planar;
        u32 type, layout, order;
    };
    const Kind kinds[] = {{false, kVxSampleF16, 1, 1}, {true, kVxSampleF32, 6, 25}, {true, kVxSampleF16, 6, 25}};
    const u32 targets[][2] = {{16, 8}, {8, 16}, {64, 32}, {13, 7}, {32, 4}};
    for (const Kind& k : kinds)
        for (u32 rf = 0; rf <= 6; ++rf)
            for (u32 ef = 0; ef <= 6; ++ef)
                for (const auto& t : targets) {
                    SCOPED_TRACE("type " + std::to_string(k.type) + " planar " + std::to_string(k.planar) + " filters " +
                                 std::to_string(rf) + "," + std::to_string(ef) + " to " + std::to_string(t[0]) + "x" +
                                 std::to_string(t[1]));
                    Buffer b = Make(32, 16, k.planar, k.type, k.layout, k.order);
                    if (b->Resize(t[0], t[1], rf, ef, false)) {
                        EXPECT_EQ(t[0], b->m_uWidth);
                        EXPECT_EQ(t[1], b->m_uHeight);
                        EXPECT_EQ(k.type, b->m_uSampleType);
                    }
                    EXPECT_TRUE(b->PlanesHoldDescription());
                }
}

// Planar float: nearest resampling copies whole 4-byte samples; linear has
// no kernel, and the refusal leaves the buffer as it was.
TEST(FastResize, PlanarFloatNearestWorksLinearIsRefusedUnchanged) {
    Buffer b = Make(32, 4, true, kVxSampleF32, 6, 25);
    for (u32 p = 0; p < 3; ++p)
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 32; ++x) Set<f32>(*b, p, y, x, f32(p * 1000 + y * 100 + x) + 0.25f);
    {
        Buffer c(b->Clone(1));
        const std::string before = Describe(*c);
        const std::vector<u8> pixels = Snapshot(*c);
        EXPECT_FALSE(c->Resample(64, 4, 4, 0));
        EXPECT_FALSE(c->Resample(16, 4, 5, 0));
        EXPECT_EQ(before, Describe(*c));
        EXPECT_EQ(pixels, Snapshot(*c));
    }
    ASSERT_TRUE(b->Resample(64, 4, 0, 0));
    for (u32 p = 0; p < 3; ++p)
        for (u32 y = 0; y < 4; ++y)
            for (u32 x = 0; x < 64; ++x)
                ASSERT_EQ(f32(p * 1000 + y * 100 + x / 2) + 0.25f, At<f32>(*b, p, y, x)) << p << " " << y << " " << x;
}

// A resample that has no kernel leaves the old pixels and description.
TEST(FastResize, RefusedResampleLeavesTheBuffer) {
    struct Case {
        u32 type;
        bool planar;
        u32 layout, order, hf, vf;
    };
    const Case cases[] = {
        {kVxSampleF16, false, 1, 1, 4, 0},  // linear half: no row kernel
        {kVxSampleF16, false, 1, 1, 0, 4},  // half has no row blend
        {kVxSampleF32, true, 6, 25, 4, 4},  // linear planar float
    };
    for (const Case& c : cases) {
        Buffer b = Make(40, 10, c.planar, c.type, c.layout, c.order);
        const std::string before = Describe(*b);
        const std::vector<u8> pixels = Snapshot(*b);
        EXPECT_FALSE(b->Resample(20, 20, c.hf, c.vf));
        EXPECT_EQ(before, Describe(*b));
        EXPECT_EQ(pixels, Snapshot(*b));
    }
}

// The general resample against the scalar twins: each source row resampled
// horizontally, then the vertical blend with the per-row weight.
TEST(FastResize, ResampleMatchesTheRowTwins) {
    struct Case {
        bool planar;
        u32 type, layout, order, w, h, tw, th;
    };
    const Case cases[] = {
        {false, kVxSampleU8, 1, 1, 37, 23, 19, 41}, {false, kVxSampleU8, 1, 1, 64, 64, 100, 30},
        {true, kVxSampleU8, 15, 33, 130, 9, 67, 9}, {true, kVxSampleU12, 15, 33, 50, 40, 77, 13},
        {false, kVxSampleU16, 1, 1, 20, 20, 20, 7}, {true, kVxSampleU8, 15, 33, 64, 1, 3, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.tw) + "x" +
                     std::to_string(c.th));
        Buffer b = Make(c.w, c.h, c.planar, c.type, c.layout, c.order);
        if (c.type != kVxSampleU8)  // keep samples in their code range
            for (u32 y = 0; y < c.h; ++y)
                for (u32 i = 0; i < b->m_uStride / 2; ++i) Set<u16>(*b, 0, y, i, u16(At<u16>(*b, 0, y, i) & FB::MaxCodeValue(c.type)));
        Buffer src(b->Clone(1));
        ASSERT_TRUE(b->Resample(c.tw, c.th, 4, 4));
        const u32 format = ResizeFormatOf(c.type, c.planar);
        const u32 step = u32(f64(c.w) / c.tw * 4096.0), limit = c.w * 4096 - 2049;
        const u32 stepY = u32(f64(c.h) / c.th * 4096.0), limitY = c.h * 4096 - 2049;
        const u32 units = b->m_uStrideUnits;
        std::vector<u8> r0(units * 16), r1(units * 16), want(units * 16);
        for (u32 j = 0; j < c.th; ++j) {
            const u32 pos = std::min(stepY / 2 + j * stepY, limitY), q = std::max(pos, 2048u) - 2048;
            const u32 a = q >> 12, bb = std::min(a + 1, c.h - 1), f = q & 4095;
            auto horizontal = [&](std::vector<u8>& out, u32 row) {
                const u8* s = src->PlaneData(0) + u64(row) * src->m_uStride;
                if (c.tw == c.w)
                    std::memcpy(out.data(), s, out.size());
                else
                    VxResampleLinear_Ref(out.data(), s, units, format, step / 2, step, limit);
            };
            horizontal(r0, a);
            horizontal(r1, bb);
            want = r0;
            if (c.type == kVxSampleU8 && f >= 16 && bb != a) {
                const u32 w8 = f >> 4;
                for (size_t i = 0; i < want.size(); ++i) want[i] = u8((r0[i] * (255 - w8) + r1[i] * w8 + 255) >> 8);
            } else if (c.type != kVxSampleU8 && f != 0 && bb != a) {
                // The general 16-bit form even where the weight is 32767 or 49151.
                const u64 w16 = (f << 4) + (f & 1 ? 15 : 0);
                for (size_t i = 0; i < want.size(); i += 2) {
                    u16 x, z;
                    std::memcpy(&x, &r0[i], 2);
                    std::memcpy(&z, &r1[i], 2);
                    const u16 v = u16((x * (65535 - w16) + z * w16 + 65535) >> 16);
                    std::memcpy(&want[i], &v, 2);
                }
            }
            const u8* got = b->PlaneData(0) + u64(j) * b->m_uStride;
            ASSERT_EQ(0, std::memcmp(want.data(), got, b->m_uRowBytes)) << "row " << j;
        }
    }
}

// Planar 8-bit rows of 64 pixels have no padding, and the linear build
// that may read past a row (chosen for every row but the last) reads two
// bytes beyond its pair: the last source row ends at a guard page.
TEST(FastResize, LastSourceRowIsNotReadPast) {
    for (u32 vf : {4u, 0u}) {
        vxtest::GuardedBuffer memory(64 * 4);
        for (u32 i = 0; i < 256; ++i) memory.data()[i] = u8(i * 5);
        Tintora::CVxSharedBuffer* plane = new Tintora::CVxSharedBuffer(memory.data(), 256, 256);
        {
            CVxFastFrameBuffer b(64, 4, true, kVxSampleU8, 15, 33, false, false);
            ASSERT_TRUE(b.AttachPlanes(plane, nullptr, nullptr, nullptr));
            plane->Release();
            ASSERT_TRUE(b.Resample(100, 7, 4, vf));
            EXPECT_EQ(memory.data()[0], At<u8>(b, 0, 0, 0));
            EXPECT_EQ(memory.data()[255], At<u8>(b, 0, 6, 99));
        }
    }
}

// Nearest sampling: an integer enlargement repeats pixels and rows exactly.
TEST(FastResize, NearestEnlargementRepeatsPixels) {
    Buffer b = Make(20, 6, false, kVxSampleU16, 1, 1);
    Buffer src(b->Clone(1));
    ASSERT_TRUE(b->Resample(40, 18, 0, 0));
    for (u32 y = 0; y < 18; ++y)
        for (u32 x = 0; x < 40 * 4; ++x) ASSERT_EQ(At<u16>(*src, 0, y / 3, (x / 8) * 4 + x % 4), At<u16>(*b, 0, y, x)) << y << " " << x;
}

u8 Avg(u32 a, u32 b) { return u8((a + b + 1) >> 1); }

TEST(FastResize, HalveSizeAveragesFourPixelsAndDropsTheBottomRow) {
    for (bool bottomUp : {false, true}) {
        Buffer b = Make(9, 7, false, kVxSampleU8, 1, 1);
        b->m_bBottomUp = bottomUp;
        Buffer src(b->Clone(1));
        ASSERT_TRUE(b->HalveSize(kVxSampleU8, true, true));
        EXPECT_EQ(4u, b->m_uWidth);
        EXPECT_EQ(3u, b->m_uHeight);
        const u32 first = bottomUp ? 1 : 0;  // stored row 0 of a bottom-up buffer is the image's bottom row
        for (u32 r = 0; r < 3; ++r)
            for (u32 k = 0; k < 4 * 4; ++k) {
                const u32 x = (k / 4) * 8 + k % 4;
                const u8* a = src->PlaneData(0) + (2 * r + first) * src->m_uStride;
                const u8* c = a + src->m_uStride;
                ASSERT_EQ(Avg(Avg(a[x], c[x]), Avg(a[x + 4], c[x + 4])), At<u8>(*b, 0, r, k)) << r << " " << k;
            }
    }
    // One axis only, float.
    Buffer f = Make(8, 4, false, kVxSampleF32, 1, 1);
    for (u32 x = 0; x < 32; ++x) Set<f32>(*f, 0, 1, x, f32(x));
    ASSERT_TRUE(f->HalveSize(kVxSampleF32, true, false));
    EXPECT_EQ(4u, f->m_uHeight);
    EXPECT_EQ(2.0f, At<f32>(*f, 0, 1, 0));    // (0 + 4) / 2
    EXPECT_EQ(29.0f, At<f32>(*f, 0, 1, 15));  // (27 + 31) / 2
    // 129 planar bytes halve into a 64-byte row: the halving may not write
    // the 96 bytes its input row would give (ASan: the last row).
    Buffer odd = Grey(129, 3);
    Buffer oddSrc(odd->Clone(1));
    ASSERT_TRUE(odd->HalveSize(kVxSampleU8, true, false));
    EXPECT_EQ(64u, odd->m_uStride);
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 64; ++x) ASSERT_EQ(Avg(At<u8>(*oddSrc, 0, y, 2 * x), At<u8>(*oddSrc, 0, y, 2 * x + 1)), At<u8>(*odd, 0, y, x));
    // Odd extents of 1: nothing to halve into.
    Buffer one = Grey(1, 5);
    EXPECT_FALSE(one->HalveSize(kVxSampleU8, true, false));
    EXPECT_EQ(1u, one->m_uWidth);
}

TEST(FastResize, DoubleSizeBlendsQuarterRows) {
    // Planar 8-bit 2x2: 0 255 / 255 0.
    Buffer b = Grey(2, 2);
    Set<u8>(*b, 0, 0, 0, 0), Set<u8>(*b, 0, 0, 1, 255), Set<u8>(*b, 0, 1, 0, 255), Set<u8>(*b, 0, 1, 1, 0);
    ASSERT_TRUE(b->DoubleSize(kVxSampleU8));
    ASSERT_EQ(4u, b->m_uWidth);
    ASSERT_EQ(4u, b->m_uHeight);
    // Doubled rows: 0 64 192 255 and 255 192 64 0 (the two-step averages).
    const u8 d0[4] = {0, 64, 192, 255}, d1[4] = {255, 192, 64, 0};
    auto three = [](u32 a, u32 b) { return Avg(Avg(a ? a - 1 : 0, b), b); };  // a/4 + 3b/4
    for (u32 x = 0; x < 4; ++x) {
        EXPECT_EQ(d0[x], At<u8>(*b, 0, 0, x));
        EXPECT_EQ(three(d1[x], d0[x]), At<u8>(*b, 0, 1, x));
        EXPECT_EQ(three(d0[x], d1[x]), At<u8>(*b, 0, 2, x));
        EXPECT_EQ(d1[x], At<u8>(*b, 0, 3, x));
    }
    // Half float comes back as half; the last pixel copies the last input pixel.
    Buffer h = Make(3, 1, false, kVxSampleF16, 1, 1);
    for (u32 x = 0; x < 12; ++x) Set<u16>(*h, 0, 0, x, FloatToHalf(f32(x)));
    ASSERT_TRUE(h->DoubleSize(kVxSampleF16));
    EXPECT_EQ(kVxSampleF16, h->m_uSampleType);
    for (u32 c = 0; c < 4; ++c) {
        EXPECT_EQ(f32(8 + c), HalfToFloat(At<u16>(*h, 0, 1, 20 + c)));
        EXPECT_EQ(f32(c), HalfToFloat(At<u16>(*h, 0, 0, c)));
    }
    // Past the largest extent.
    Buffer wide = Grey(0x80000, 1);
    EXPECT_FALSE(wide->DoubleSize(kVxSampleU8));
    EXPECT_EQ(0x80000u, wide->m_uWidth);
}

// The level blend runs over every plane: each equals the blend of the two
// levels computed separately.
TEST(FastResize, TwoLevelBlendCoversEveryPlane) {
    Buffer b = Make(100, 12, true, kVxSampleU8, 6, 25);
    Buffer lower(b->Clone(1)), upper(b->Clone(1));
    ASSERT_TRUE(upper->Resize(50, 12, 2, 2, true));
    ASSERT_TRUE(lower->Resize(25, 12, 2, 2, true));
    ASSERT_TRUE(lower->Resize(30, 12, 4, 4, false));
    ASSERT_TRUE(upper->Resize(30, 12, 4, 4, false));
    ASSERT_TRUE(b->Resize(30, 12, 5, 4, false));
    for (u32 p = 0; p < 3; ++p)
        for (u32 y = 0; y < 12; ++y)
            for (u32 x = 0; x < 30; ++x)
                ASSERT_EQ(Avg(At<u8>(*lower, p, y, x), At<u8>(*upper, p, y, x)), At<u8>(*b, p, y, x)) << p << " " << y << " " << x;
}

TEST(FastResize, RecordedResampleRunsLikeTheImmediateOne) {
    Buffer b = Make(50, 33, false, kVxSampleU8, 1, 1);
    Buffer immediate(b->Clone(1));
    ASSERT_TRUE(immediate->Resample(77, 33, 4, 4));
    const std::vector<u8> pixels = Snapshot(*b);
    ASSERT_TRUE(b->SetRecordMode(true, nullptr));
    ASSERT_TRUE(b->Resample(77, 33, 4, 4));
    EXPECT_EQ(50u, b->m_uWidth);
    EXPECT_EQ(33u, b->m_uHeight);
    EXPECT_EQ(pixels, Snapshot(*b));
    ASSERT_NE(b->m_pRecorded, nullptr);
    EXPECT_EQ(1u, b->m_pRecorded->GetCount());
    // Width and height together cannot be recorded: nothing recorded or changed.
    EXPECT_FALSE(b->Resample(77, 20, 4, 4));
    EXPECT_EQ(1u, b->m_pRecorded->GetCount());
    EXPECT_EQ(pixels, Snapshot(*b));
    for (u32 bands : {1u, 2u, 7u, 32u}) {
        CVxFastFrameBuffer dst(77, 33, false, kVxSampleU8, 1, 1, false, false);
        ASSERT_TRUE(dst.AllocatePlanes());
        ASSERT_TRUE(b->RunRecipe(&dst, b->m_pRecorded, bands, nullptr));
        EXPECT_EQ(Pixels(*immediate), Pixels(dst)) << bands;
    }
    // A height-only change runs at once.
    ASSERT_TRUE(b->Resample(50, 20, 0, 4));
    EXPECT_EQ(20u, b->m_uHeight);
    EXPECT_EQ(1u, b->m_pRecorded->GetCount());
}

TEST(FastResize, ResizeCanvasCentresTheOverlap) {
    for (bool bottomUp : {false, true}) {
        Buffer b = Make(100, 100, false, kVxSampleU8, 1, 1);
        b->m_bBottomUp = bottomUp;
        // Image row y (counted from the top) holds y in every byte.
        for (u32 y = 0; y < 100; ++y) std::memset(b->PlaneData(0) + u64(bottomUp ? 99 - y : y) * b->m_uStride, int(y), 400);
        ASSERT_TRUE(b->ResizeCanvas(120, 80));
        ASSERT_EQ(120u, b->m_uWidth);
        ASSERT_EQ(80u, b->m_uHeight);
        EXPECT_FALSE(b->m_bBottomUp);
        for (u32 y = 0; y < 80; ++y)
            for (u32 x = 0; x < 120; ++x)
                for (u32 c = 0; c < 4; ++c) {
                    const u8 want = x < 10 || x >= 110 ? (c == 3 ? 255 : 0) : u8(y + 10);
                    ASSERT_EQ(want, At<u8>(*b, 0, y, 4 * x + c)) << y << " " << x << " " << c;
                }
    }
    Buffer same = Make(10, 10, false, kVxSampleU8, 1, 1);
    EXPECT_TRUE(same->ResizeCanvas(10, 10));
    EXPECT_FALSE(same->ResizeCanvas(0, 10));
    EXPECT_FALSE(same->ResizeCanvas(10, 0xFFFFF));
    EXPECT_EQ(10u, same->m_uHeight);
}

TEST(FastResize, ResizeIntoTakesTheDestinationsTypeAndFormat) {
    // Float into half, another size: the float resize, then half.
    {
        Buffer b = Make(64, 32, false, kVxSampleF32, 1, 1);
        for (u32 y = 0; y < 32; ++y)
            for (u32 i = 0; i < 256; ++i) Set<f32>(*b, 0, y, i, f32((i * 7 + y * 3) % 50) / 8.0f);
        Buffer want(b->Clone(1));
        ASSERT_TRUE(want->Resize(40, 20, 4, 4, false));
        ASSERT_TRUE(want->ConvertSampleType(kVxSampleF16));
        CVxFastFrameBuffer d(40, 20, false, kVxSampleF16, 1, 1, false, false);
        ASSERT_TRUE(b->ResizeInto(4, 4, &d, true, false));
        EXPECT_EQ(Describe(*want), Describe(d));
        EXPECT_EQ(Pixels(*want), Pixels(d));
        EXPECT_EQ(64u, b->m_uWidth);  // the source is unchanged
    }
    // 8-bit RGBA into float BGRA, bottom-up.
    {
        Buffer b = Make(30, 20, false, kVxSampleU8, 1, 1);
        Buffer want(b->Clone(1));
        ASSERT_TRUE(want->ConvertLayout(kVxSampleF32, 1, 6, false));
        ASSERT_TRUE(want->Resize(45, 10, 4, 4, false));
        ASSERT_TRUE(want->Mirror(3, 0));
        CVxFastFrameBuffer d(45, 10, false, kVxSampleF32, 1, 6, true, false);
        ASSERT_TRUE(b->ResizeInto(4, 4, &d, false, false));
        EXPECT_TRUE(d.m_bBottomUp);
        EXPECT_EQ(Pixels(*want), Pixels(d));
    }
    // Same size: only the conversion.
    {
        Buffer b = Make(16, 8, false, kVxSampleU8, 1, 1);
        Buffer want(b->Clone(1));
        ASSERT_TRUE(want->ConvertSampleType(kVxSampleU16));
        CVxFastFrameBuffer d(16, 8, false, kVxSampleU16, 1, 1, false, false);
        ASSERT_TRUE(b->ResizeInto(2, 2, &d, true, false));
        EXPECT_EQ(Pixels(*want), Pixels(d));
        EXPECT_NE(b->PlaneData(0), d.PlaneData(0));  // makeUnique: nothing shared
    }
    Buffer b = Make(16, 8, false, kVxSampleU8, 1, 1);
    EXPECT_FALSE(b->ResizeInto(4, 4, nullptr, false, false));
    CVxFastFrameBuffer empty;
    EXPECT_FALSE(b->ResizeInto(4, 4, &empty, false, false));
    // No halving reaches 5 wide: the destination keeps its description.
    CVxFastFrameBuffer d(5, 8, false, kVxSampleU8, 1, 1, false, false);
    EXPECT_FALSE(b->ResizeInto(2, 2, &d, false, false));
    EXPECT_EQ(1u, d.m_uState);
}

// Extreme extents: one pixel to the widest row and back.
TEST(FastResize, ExtremeExtents) {
    Buffer b = Make(1, 1, false, kVxSampleU8, 1, 1);
    Set<u32>(*b, 0, 0, 0, 0x11223344u);
    ASSERT_TRUE(b->Resize(0xFFFFE, 1, 4, 4, false));
    EXPECT_EQ(0x11223344u, At<u32>(*b, 0, 0, 0));
    EXPECT_EQ(0x11223344u, At<u32>(*b, 0, 0, 0xFFFFD));
    ASSERT_TRUE(b->Resize(1, 1, 4, 4, false));
    EXPECT_EQ(0x11223344u, At<u32>(*b, 0, 0, 0));
    EXPECT_FALSE(b->Resize(0xFFFFF, 1, 4, 4, false));
    // Down to one pixel through exact halvings: 64x32 takes six, the last
    // one the width only.
    Buffer c = Grey(64, 32);
    StepLog log;
    ASSERT_TRUE(c->Resize(1, 1, 2, 2, false));
    EXPECT_EQ("halve 32x16, halve 16x8, halve 8x4, halve 4x2, halve 2x1, halve 1x1 w", log.Text());
    EXPECT_FALSE(b->Resize(1, 0, 4, 4, false));
    EXPECT_EQ(1u, b->m_uWidth);
}

}  // namespace

// Every path of the resize (linear and nearest resamples, the mip chain,
// the two-level blend, exact halvings and doublings with a type change)
// gives the same bytes at every band count.
TEST(FastResizeThreaded, EveryBandCountGivesTheSameBytes) {
    struct SCase {
        bool planar;
        u32 type, layout, order, w, h, tw, th, rf, ef;
    } cases[] = {
        {false, kVxSampleU8, 1, 1, 157, 300, 97, 211, 4, 4},  {false, kVxSampleU8, 1, 1, 157, 300, 200, 411, 3, 3},
        {false, kVxSampleU16, 1, 1, 90, 300, 61, 170, 4, 4},  {true, kVxSampleF32, 6, 25, 64, 300, 40, 123, 2, 3},
        {false, kVxSampleU8, 1, 1, 256, 512, 90, 140, 2, 4},  {false, kVxSampleU8, 1, 1, 160, 320, 70, 100, 5, 4},
        {false, kVxSampleF16, 1, 1, 64, 320, 16, 80, 2, 2},   {false, kVxSampleU8, 1, 1, 40, 150, 80, 300, 2, 2},
        {false, kVxSampleF16, 1, 1, 40, 150, 160, 600, 2, 2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " to " +
                     std::to_string(c.tw) + "x" + std::to_string(c.th) + " filters " + std::to_string(c.rf) + "," + std::to_string(c.ef));
        std::vector<u8> reference;
        for (u32 bands : {1u, 2u, 7u, 0u}) {
            Buffer b = Make(c.w, c.h, c.planar, c.type, c.layout, c.order);
            CVxRowBands::SetBandCount(bands);
            const bool ok = b->Resize(c.tw, c.th, c.rf, c.ef, false);
            CVxRowBands::SetBandCount(0);
            ASSERT_TRUE(ok);
            ASSERT_EQ(c.tw, b->m_uWidth);
            if (reference.empty())
                reference = Pixels(*b);
            else
                EXPECT_EQ(Pixels(*b), reference) << "bands " << bands;
        }
    }
}

// Resizing into the same destination again reuses the planes of the last
// call (the mip levels and the destination's own) instead of allocating,
// and the reused planes give the same pixels as fresh ones.
TEST(FastResize, RepeatedResizeIntoReusesItsPlanes) {
    Buffer src = Make(512, 270, false, kVxSampleU8, 1, 1);
    Buffer fresh = Make(240, 135, false, kVxSampleU8, 1, 1, 5);
    ASSERT_TRUE(src->ResizeInto(2, 4, fresh.get(), false, true));
    Buffer d = Make(240, 135, false, kVxSampleU8, 1, 1, 3);
    std::vector<const u8*> planes;
    for (u32 call = 0; call < 4; ++call) {
        ASSERT_TRUE(src->ResizeInto(2, 4, d.get(), false, true));
        EXPECT_EQ(Pixels(*d), Pixels(*fresh)) << call;
        planes.push_back(d->PlaneData(0));
    }
    // From the second call on, every plane is one an earlier call had.
    for (u32 call = 2; call < 4; ++call)
        EXPECT_NE(std::find(planes.begin(), planes.begin() + call, planes[call]), planes.begin() + call) << call;
    d->ReleaseKeptPlanes();
}

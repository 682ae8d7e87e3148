#include "imaging/framebuffer/geometry/VxWarpResample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "imaging/foundation/threads/VxRowBands.h"
#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"
#include "imaging/framebuffer/geometry/VxImageTransform.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;
using FramePtr = std::unique_ptr<CVxComplexFrameBuffer>;

namespace {

FramePtr FloatFrame(u32 w, u32 h, u32 minStride = 0, u32 order = F::kOrderRGB) {
    FramePtr f(CVxComplexFrameBuffer::Create(w, h, F(F::kTypeRGBA, F::kPrecision32Float, order, 0, 1, 0, minStride)));
    EXPECT_TRUE(f);
    return f;
}

// A smooth picture with structure in both axes and a varying alpha.
FramePtr Picture(u32 w, u32 h) {
    FramePtr f = FloatFrame(w, h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) {
            const f32 p[4] = {0.5f + 0.4f * std::sin(0.3f * f32(x)), 0.5f + 0.4f * std::cos(0.25f * f32(y)), f32(x + y) / f32(w + h),
                              0.5f + 0.5f * std::sin(0.1f * f32(x * y))};
            f->SetPixel(x, y, p);
        }
    return f;
}

FramePtr Constant(u32 w, u32 h, f32 v) {
    FramePtr f = FloatFrame(w, h);
    const f32 p[4] = {v, v, v, 1.0f};
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) f->SetPixel(x, y, p);
    return f;
}

void Fill(CVxComplexFrameBuffer& f, f32 v) {
    const f32 p[4] = {v, v, v, v};
    for (u32 y = 0; y < f.GetHeight(); ++y)
        for (u32 x = 0; x < f.GetWidth(); ++x) f.SetPixel(x, y, p);
}

std::vector<f32> Pixels(const CVxComplexFrameBuffer& f) {
    std::vector<f32> out(size_t(f.GetWidth()) * f.GetHeight() * 4);
    for (u32 y = 0; y < f.GetHeight(); ++y) f.ReadRowFloat4(y, 0, f.GetWidth(), out.data() + size_t(y) * f.GetWidth() * 4);
    return out;
}

f32 MaxDifference(const std::vector<f32>& a, const std::vector<f32>& b) {
    f32 d = 0;
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

SVxImageTransform Translation(f64 dx, f64 dy) {
    SVxImageTransform t;
    t.Translate(dx, dy);
    return t;
}

}  // namespace

TEST(ResamplingFilter, TableOfKernels) {
    f64 r = 0;
    VxResamplingKernel k = VxGetResamplingFilter(6, r);
    EXPECT_EQ(r, 2.0);
    EXPECT_EQ(k(0.0f), 1.0f);
    EXPECT_EQ(k(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(k(1.5f), -0.125f);
    EXPECT_EQ(k(-2.5f), 0.0f);
    for (u32 id : {0u, 10u, 255u}) {
        k = VxGetResamplingFilter(id, r);
        EXPECT_EQ(r, 0.5) << id;
        EXPECT_EQ(k(-0.5f), 1.0f) << id;
        EXPECT_EQ(k(0.5f), 0.0f) << id;
    }
    k = VxGetResamplingFilter(9, r);
    EXPECT_EQ(r, 3.0);
    EXPECT_EQ(k(0.0f), 1.0f);
    EXPECT_NEAR(k(1.0f), 0.0f, 1e-6f);
    k = VxGetResamplingFilter(5, r);
    EXPECT_NEAR(k(0.9999f), 0.08f, 1e-3f);  // flattened: not 0 at the border
}

TEST(CopyFrameBuffer, IdentityAndCentredCopies) {
    FramePtr src = Picture(9, 7);
    FramePtr same = FloatFrame(9, 7);
    ASSERT_TRUE(VxWarpFrameBufferCentred(SVxImageTransform(), *src, *same));
    EXPECT_EQ(Pixels(*same), Pixels(*src));

    // A larger destination: the picture in the middle, zeros around it.
    FramePtr big = FloatFrame(13, 12);
    Fill(*big, 7.0f);
    ASSERT_TRUE(VxWarpFrameBufferCentred(SVxImageTransform(), *src, *big));
    const i32 ox = (9 - 13) / 2, oy = (7 - 12) / 2;
    for (u32 y = 0; y < 12; ++y)
        for (u32 x = 0; x < 13; ++x) {
            f32 got[4], want[4] = {0, 0, 0, 0};
            big->GetPixel(x, y, got);
            const i32 sx = i32(x) + ox, sy = i32(y) + oy;
            if (sx >= 0 && sx < 9 && sy >= 0 && sy < 7) src->GetPixel(u32(sx), u32(sy), want);
            for (u32 c = 0; c < 4; ++c) ASSERT_EQ(got[c], want[c]) << x << "," << y;
        }

    // Offsets past the source: every pixel zero.
    ASSERT_TRUE(VxCopyFrameBuffer(*src, 100, 0, *big));
    for (f32 v : Pixels(*big)) ASSERT_EQ(v, 0.0f);
}

TEST(WarpFrameBuffer, TranslationFadesOnlyAtTheBorders) {
    FramePtr src = Constant(24, 16, 0.75f);
    for (bool vertical : {false, true}) {
        FramePtr dst = FloatFrame(24, 16);
        ASSERT_TRUE(VxWarpFrameBuffer(vertical ? Translation(0, 0.5) : Translation(0.5, 0), *src, 0, 0, *dst));
        f32 p[4];
        dst->GetPixel(12, 8, p);
        EXPECT_NEAR(p[0], 0.75f, 1e-6f);
        EXPECT_NEAR(p[3], 1.0f, 1e-6f);
        // The edge the picture moves away from has only part of the taps.
        dst->GetPixel(0, 0, p);
        EXPECT_LT(p[3], 0.9f);
        EXPECT_GT(p[3], 0.0f);
    }
}

TEST(WarpFrameBuffer, RowsCountFromTheTopInBothPaths) {
    // A bright row at 5 moves to row 7 under a downward shift of 2, as in a
    // copy with offset -2, on the translation and the general path alike.
    FramePtr src = Constant(20, 20, 0.0f);
    const f32 bright[4] = {1, 1, 1, 1};
    for (u32 x = 0; x < 20; ++x) src->SetPixel(x, 5, bright);
    auto brightest = [](const CVxComplexFrameBuffer& f) {
        u32 best = 0;
        f32 bestValue = -1;
        for (u32 y = 0; y < f.GetHeight(); ++y) {
            f32 p[4];
            f.GetPixel(10, y, p);
            if (p[0] > bestValue) bestValue = p[0], best = y;
        }
        return best;
    };
    FramePtr dst = FloatFrame(20, 20);
    ASSERT_TRUE(VxTranslateFrameBuffer(Translation(0, 2), *src, 0, 0, *dst));
    EXPECT_EQ(brightest(*dst), 7u);
    ASSERT_TRUE(VxWarpResample(Translation(0, 2), *src, 0, 0, *dst));
    EXPECT_EQ(brightest(*dst), 7u);
    ASSERT_TRUE(VxCopyFrameBuffer(*src, 0, -2, *dst));
    EXPECT_EQ(brightest(*dst), 7u);
    // The offset moves the source the same way in the warp and the copy.
    ASSERT_TRUE(VxWarpResample(Translation(0, 2), *src, 0, 3, *dst));
    EXPECT_EQ(brightest(*dst), 4u);
}

TEST(WarpFrameBuffer, TranslationPathEqualsGeneralPath) {
    FramePtr src = Picture(40, 30);
    const f64 shifts[][2] = {{0.5, 0}, {0, 0.5}, {0.25, -0.75}, {-1.25, 2.5}, {3, -2}, {0.125, 0.375}, {-0.5, -0.5}, {0, -3.75}};
    for (const auto& s : shifts) {
        const SVxImageTransform t = Translation(s[0], s[1]);
        for (u32 wd : {40u, 33u}) {
            FramePtr a = FloatFrame(wd, 26), b = FloatFrame(wd, 26);
            ASSERT_TRUE(VxTranslateFrameBuffer(t, *src, 2, 1, *a));
            ASSERT_TRUE(VxWarpResample(t, *src, 2, 1, *b));
            EXPECT_LT(MaxDifference(Pixels(*a), Pixels(*b)), 1e-5f) << s[0] << "," << s[1] << " width " << wd;
        }
    }
}

TEST(WarpFrameBuffer, GeneralPathGivesTheSamePixelsInEveryDestination) {
    SVxImageTransform t;
    t.Rotate(7.0 * 3.14159265358979 / 180.0);
    t.Scale(1.1, 1.1);
    FramePtr src = Picture(37, 29);
    // Rows the kernel writes straight into (stride a multiple of 128), rows
    // of another stride, another channel order and 8-bit samples.
    FramePtr direct = FloatFrame(20, 18, 384);
    FramePtr odd = FloatFrame(20, 18);
    FramePtr bgr = FloatFrame(20, 18, 0, F::kOrderBGR);
    ASSERT_EQ(direct->GetLineStride() % 128, 0u);
    ASSERT_NE(odd->GetLineStride() % 128, 0u);
    for (CVxComplexFrameBuffer* d : {direct.get(), odd.get(), bgr.get()}) ASSERT_TRUE(VxWarpFrameBufferCentred(t, *src, *d));
    EXPECT_EQ(Pixels(*direct), Pixels(*odd));
    EXPECT_EQ(Pixels(*direct), Pixels(*bgr));
    // A source in another format is converted first, to the same result.
    FramePtr halfSource(src->ConvertCopy(F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderBGR, 0, 0, 0, 0)));
    FramePtr fromBGR = FloatFrame(20, 18);
    ASSERT_TRUE(VxWarpFrameBufferCentred(t, *halfSource, *fromBGR));
    EXPECT_EQ(Pixels(*fromBGR), Pixels(*odd));
    // A cropped view whose last row ends just before its storage does: the
    // kernel's whole steps would pass that end, so it goes through a row of
    // its own, to the same pixels.
    FramePtr cropped = FloatFrame(24, 18, 384), plain = FloatFrame(17, 18);
    cropped->Crop(CVxRect(7, 0, 24, 18));
    ASSERT_EQ(cropped->GetWidth(), 17u);
    ASSERT_EQ(cropped->GetLineStride(), 384u);
    ASSERT_TRUE(VxWarpFrameBufferCentred(t, *src, *cropped));
    ASSERT_TRUE(VxWarpFrameBufferCentred(t, *src, *plain));
    EXPECT_EQ(Pixels(*cropped), Pixels(*plain));
    // A cropped source view, its last row ending where its storage ends,
    // warped into a larger frame so that taps fall outside it.
    FramePtr wide = Picture(45, 29);
    wide->Crop(CVxRect(8, 0, 45, 29));
    ASSERT_EQ(wide->GetWidth(), 37u);
    FramePtr packed(wide->ConvertCopy(F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 1, 0, 0)));
    FramePtr fromCrop = FloatFrame(60, 50), fromPacked = FloatFrame(60, 50);
    ASSERT_TRUE(VxWarpFrameBufferCentred(t, *wide, *fromCrop));
    ASSERT_TRUE(VxWarpFrameBufferCentred(t, *packed, *fromPacked));
    EXPECT_EQ(Pixels(*fromCrop), Pixels(*fromPacked));
    // A bottom-up float source is addressed in place, rows still from the top.
    FramePtr bottomUp(src->ConvertCopy(F(F::kTypeRGBA, F::kPrecision32Float, F::kOrderRGB, 0, 0, 0, 0)));
    ASSERT_TRUE(bottomUp && bottomUp->IsBottomUp());
    FramePtr fromBottomUp = FloatFrame(20, 18);
    ASSERT_TRUE(VxWarpFrameBufferCentred(t, *bottomUp, *fromBottomUp));
    EXPECT_EQ(Pixels(*fromBottomUp), Pixels(*odd));

    // Against the plain formula (window of 4 taps per axis at this scale,
    // weights from the 1024-entry table, taps outside as transparent black).
    f64 r;
    VxResamplingKernel k = VxGetResamplingFilter(6, r);
    std::vector<f32> table(1024);
    for (u32 i = 0; i < 1024; ++i) table[i] = k(f32(f64(i) * r) / 1023.0f);
    const f64 ca = std::cos(-7.0 * 3.14159265358979 / 180.0), sa = std::sin(-7.0 * 3.14159265358979 / 180.0);
    const std::vector<f32> got = Pixels(*odd);
    const f64 ox = (37 - 20) / 2, oy = (29 - 18) / 2;
    for (u32 y = 0; y < 18; ++y)
        for (u32 x = 0; x < 20; ++x) {
            const f64 u = (f64(x) - 10.0) / 1.1, v = (f64(y) - 9.0) / 1.1;
            const f64 sx = u * ca - v * sa + ox + 10.0, sy = u * sa + v * ca + oy + 9.0;
            f64 acc[4] = {0, 0, 0, 0}, ws = 0;
            for (i64 rr = i64(std::floor(sy - 2)) + 1; rr <= i64(std::floor(sy - 2)) + 4; ++rr)
                for (i64 cc = i64(std::floor(sx - 2)) + 1; cc <= i64(std::floor(sx - 2)) + 4; ++cc) {
                    const f64 w = table[std::min<u32>(u32(std::fabs((cc - sx) * 511.5)), 1023)] *
                                  table[std::min<u32>(u32(std::fabs((rr - sy) * 511.5)), 1023)];
                    ws += w;
                    if (cc < 0 || rr < 0 || cc >= 37 || rr >= 29) continue;
                    f32 p[4];
                    src->GetPixel(u32(cc), u32(rr), p);
                    for (u32 c = 0; c < 4; ++c) acc[c] += w * p[c];
                }
            for (u32 c = 0; c < 4; ++c) ASSERT_NEAR(got[(size_t(y) * 20 + x) * 4 + c], acc[c] / ws, 5e-3) << x << "," << y << " " << c;
        }
}

TEST(WarpFrameBuffer, MinificationWidensTheWindow) {
    // Scale 0.25: a radius of 8 source pixels, 16 taps. One bright column
    // reaches every destination column that maps within 8 pixels of it.
    FramePtr src = Constant(128, 8, 0.0f);
    const f32 bright[4] = {1, 1, 1, 1};
    for (u32 y = 0; y < 8; ++y) src->SetPixel(64, y, bright);
    SVxImageTransform t;
    t.Scale(0.25, 1.0);
    FramePtr dst = FloatFrame(32, 8);
    ASSERT_TRUE(VxWarpFrameBufferCentred(t, *src, *dst));
    for (u32 x = 0; x < 32; ++x) {
        // Destination column x samples source column 64 + 4 (x - 16).
        const i32 distance = std::abs(4 * (i32(x) - 16));
        f32 p[4];
        dst->GetPixel(x, 4, p);
        if (distance < 8)
            EXPECT_GT(std::fabs(p[0]), 1e-4f) << x;
        else
            EXPECT_EQ(p[0], 0.0f) << x;
    }
}

TEST(WarpFrameBuffer, SourceMappedOutsideGivesZeros) {
    FramePtr src = Constant(16, 16, 1.0f);
    SVxImageTransform t;
    t.Rotate(0.3);
    t.Translate(500, -300);
    FramePtr dst = FloatFrame(16, 16);
    Fill(*dst, 5.0f);
    ASSERT_TRUE(VxWarpFrameBufferCentred(t, *src, *dst));
    for (f32 v : Pixels(*dst)) ASSERT_EQ(v, 0.0f);
    ASSERT_TRUE(VxWarpFrameBufferCentred(Translation(1e6, 0.5), *src, *dst));
    for (f32 v : Pixels(*dst)) ASSERT_EQ(v, 0.0f);
}

TEST(WarpFrameBuffer, UnboundedWindowsAreRefused) {
    const f64 nan = std::numeric_limits<f64>::quiet_NaN();
    FramePtr src = Constant(16, 16, 1.0f);
    FramePtr dst = FloatFrame(16, 16);
    Fill(*dst, 5.0f);
    const std::vector<f32> before = Pixels(*dst);
    const f64 scales[][2] = {{0, 1}, {1, 0}, {1e-9, 1e-9}, {1.0 / 600.0, 1}, {nan, 1}, {1, nan}};
    for (const auto& s : scales) {
        SVxImageTransform t;
        t.Scale(s[0], s[1]);
        t.Rotate(0.1);
        EXPECT_FALSE(VxWarpFrameBufferCentred(t, *src, *dst)) << s[0] << "," << s[1];
        EXPECT_FALSE(VxWarpResample(t, *src, 0, 0, *dst));
    }
    SVxImageTransform t;
    t.Translate(nan, 0);
    EXPECT_FALSE(VxWarpFrameBufferCentred(t, *src, *dst));
    EXPECT_FALSE(VxTranslateFrameBuffer(t, *src, 0, 0, *dst));
    EXPECT_EQ(Pixels(*dst), before);
    // The widest window allowed still runs.
    SVxImageTransform wide;
    wide.Scale(1.0 / 256.0, 1.0);
    EXPECT_TRUE(VxWarpFrameBufferCentred(wide, *src, *dst));
}

// Both paths, written in place or through rows of their own, from float and
// from 8-bit sources: every band count gives the bytes of one band. The frames
// are wider than a strip of columns, and a general warp in place (strips)
// gives the bytes of one through a row (whole rows).
TEST(WarpFrameBufferThreaded, EveryBandCountGivesTheSameBytes) {
    SVxImageTransform general;
    general.Rotate(11.0 * 3.14159265358979 / 180.0);
    general.Scale(0.8, 1.3);
    const SVxImageTransform shift = Translation(3.25, -7.5);
    FramePtr floatSource = Picture(1161, 300);
    FramePtr byteSource(floatSource->ConvertCopy(F(F::kTypeRGBA, F::kPrecision8, F::kOrderBGR, 0, 1, 0, 0)));
    ASSERT_TRUE(byteSource);
    // Rows of whole eight-pixel steps: written in place.
    constexpr u32 kInPlace = 145 * 128;
    struct SCase {
        const char* name;
        const SVxImageTransform* transform;
        const CVxComplexFrameBuffer* source;
        u32 minStride;
    } cases[] = {
        {"translation in place", &shift, floatSource.get(), 0},       {"translation from bytes", &shift, byteSource.get(), 0},
        {"general in place", &general, floatSource.get(), kInPlace},  {"general through a row", &general, floatSource.get(), 0},
        {"general from bytes", &general, byteSource.get(), kInPlace},
    };
    std::vector<f32> references[std::size(cases)];
    for (const SCase& c : cases) {
        std::vector<f32>& reference = references[&c - cases];
        for (u32 bands : {1u, 2u, 7u, 0u}) {
            CVxRowBands::SetBandCount(bands);
            FramePtr d = FloatFrame(1158, 290, c.minStride);
            const bool ok = VxWarpFrameBufferCentred(*c.transform, *c.source, *d);
            CVxRowBands::SetBandCount(0);
            ASSERT_TRUE(ok) << c.name;
            if (reference.empty())
                reference = Pixels(*d);
            else
                EXPECT_EQ(Pixels(*d), reference) << c.name << ", bands " << bands;
        }
    }
    EXPECT_EQ(references[2], references[3]);
}

// A translated frame beyond the caches is written around them: its pixels
// stay those written through rows of our own.
TEST(WarpFrameBuffer, TranslationIntoAFrameBeyondTheCaches) {
    constexpr u32 kW = 4096, kH = 1024;  // 64 MiB of float RGBA
    FramePtr src = Picture(kW, kH);
    const SVxImageTransform shift = Translation(0.5, -3.25);
    FramePtr direct = FloatFrame(kW, kH), bgr = FloatFrame(kW, kH, 0, F::kOrderBGR);
    ASSERT_TRUE(VxWarpFrameBufferCentred(shift, *src, *direct));
    ASSERT_TRUE(VxWarpFrameBufferCentred(shift, *src, *bgr));
    EXPECT_EQ(Pixels(*direct), Pixels(*bgr));
}

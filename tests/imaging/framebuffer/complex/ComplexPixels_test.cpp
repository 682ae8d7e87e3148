/*
 * Checks that values written into a complex frame buffer by pixel, by row or by blit come back as
 * expected from GetPixel, the row readers and the raw bytes. Each frame is built by Create from a
 * format whose type 256, 768 or 1024 means grey, RGB or RGBA, and the test that made it deletes
 * it. The pixel round trip carries the others, since the row and blit tests use GetPixel as a
 * reference. The last test needs no frame and compares the byte swap functions with a plain loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/framebuffer/complex/VxComplexFrameBuffer.h"

using Tintora::CVxComplexFrameBuffer;
using F = SVxFrameBufferFormat;

namespace {

// One code of each precision, as a fraction of full scale.
f32 Step(u32 precision) {
    // Precisions 5 and 6, 32-bit integers and floats, reach the default: there the f32 passed in
    // and out is the limit, not the stored code, and 1e-6 leaves a few float rounding steps near
    // 1.
    switch (precision) {
        case 0:
            return 1.0f / 255;
        case 1:
        case 2:
            return 1.0f / 1023;
        case 3:
            return 1.0f / 65535;
        case 4:
            return 1.0f / 1024;  // half precision near 1
        default:
            return 1e-6f;
    }
}

}  // namespace

TEST(ComplexPixels, SetThenGetRoundTripsInEveryFormat) {
    for (u32 type : {256u, 768u, 1024u})
        for (u32 precision = 0; precision < 7; ++precision)
            for (u32 order : {0u, 1u})
                for (u8 bigEndian : {0, 1}) {
                    // Ten-bit intensity has no settled sample position.
                    if (type == 256 && (precision == 1 || precision == 2)) continue;
                    SCOPED_TRACE(testing::Message() << "type " << type << " precision " << precision << " order " << order << " big endian "
                                                    << int(bigEndian));
                    const u32 w = 7;
                    CVxComplexFrameBuffer* b = CVxComplexFrameBuffer::Create(w, 2, F(type, precision, order, bigEndian, 1, 0, 0));
                    ASSERT_NE(b, nullptr);
                    std::vector<std::array<f32, 4>> values;
                    for (u32 x = 0; x < w; ++x) {
                        // Red rises and green falls by 0.1 per pixel, far more than the coarsest
                        // tolerance of about 1/255, so a swapped channel or a neighbouring pixel
                        // fails the comparison.
                        std::array<f32, 4> v = {0.1f * x + 0.05f, 0.9f - 0.1f * x, 0.33f, x % 2 ? 1.0f : 0.4f};
                        if (type == 256) v[1] = v[2] = v[0];
                        // Two-bit alpha: only its four levels survive.
                        if (precision == 2) v[3] = x % 2 ? 1.0f : 2.0f / 3.0f;
                        values.push_back(v);
                        b->SetPixel(x, 1, v.data());
                    }
                    for (u32 x = 0; x < w; ++x) {
                        f32 p[4];
                        b->GetPixel(x, 1, p);
                        // SetPixel may truncate, which loses almost a whole code, so the tolerance
                        // is one full step; the extra 1% absorbs float rounding in the comparison
                        // itself.
                        const f32 tol = Step(precision) * 1.01f;
                        // The weights add up to 0.9999, not 1, so a grey input of 0.65 is expected
                        // back as 0.649935.
                        const f32 luma = 0.2989f * values[x][0] + 0.5866f * values[x][1] + 0.1144f * values[x][2];
                        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], type == 256 ? luma : values[x][k], tol) << "channel " << k;
                        // Formats without an alpha channel must read back as opaque, whatever
                        // alpha was passed to SetPixel.
                        EXPECT_NEAR(p[3], type == 1024 ? values[x][3] : 1.0f, tol);
                    }
                    delete b;
                }
}

TEST(ComplexPixels, StoredCodesAtTheEdges) {
    // An f32 cannot hold 4294967295: the product with 1.0f rounds to 4294967296, one past the
    // largest u32, so the top code must be clamped for the word to come out as all ones.
    CVxComplexFrameBuffer* i32b = CVxComplexFrameBuffer::Create(1, 1, F(768, 5, 1, 0, 1, 0, 0));
    const f32 one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    i32b->SetPixel(0, 0, one);
    u32 word;
    std::memcpy(&word, i32b->GetData(), 4);
    EXPECT_EQ(word, 4294967295u);

    CVxComplexFrameBuffer* b8 = CVxComplexFrameBuffer::Create(1, 1, F(1024, 0, 1, 0, 1, 0, 0));
    // Covers truncation, full scale, NaN and a negative value at once. 0.999 * 255 = 254.745 is
    // stored as 254, where rounding would give 255; NaN and -1 are both stored as 0.
    const f32 v[4] = {0.999f, 1.0f, NAN, -1.0f};
    b8->SetPixel(0, 0, v);
    EXPECT_EQ(b8->GetData()[0], 254);
    EXPECT_EQ(b8->GetData()[1], 255);
    EXPECT_EQ(b8->GetData()[2], 0);
    EXPECT_EQ(b8->GetData()[3], 0);
    u8 r, g, bl, a;
    b8->GetPixel(0, 0, r, g, bl, a);
    EXPECT_EQ(r, 254);

    // Big-endian 16-bit samples are stored most significant byte first.
    CVxComplexFrameBuffer* be = CVxComplexFrameBuffer::Create(1, 1, F(768, 3, 1, 1, 1, 0, 0));
    const f32 half[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    be->SetPixel(0, 0, half);
    EXPECT_EQ(be->GetData()[0], 0xFF);
    EXPECT_EQ(be->GetData()[2], 0x00);
    delete i32b;
    delete b8;
    delete be;
}

// The float rows' fast paths agree with the per-pixel path, and rows read
// and written back are unchanged in every format (grey rows take red).
TEST(ComplexPixels, RowPathsAgreeWithPixels) {
    // The fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<f32> unit(0.0f, 1.0f);
    for (u32 type : {256u, 768u, 1024u})
        for (u32 precision : {0u, 3u, 4u, 5u, 6u})
            for (u32 order : {0u, 1u}) {
                SCOPED_TRACE(testing::Message() << "type " << type << " precision " << precision << " order " << order);
                const u32 w = 13;
                CVxComplexFrameBuffer* b = CVxComplexFrameBuffer::Create(w, 1, F(type, precision, order, 0, 1, 0, 0));
                ASSERT_NE(b, nullptr);
                std::vector<f32> in(4 * w);
                for (f32& v : in) v = unit(rng);
                // The arguments are row, first pixel, pixel count and four floats per pixel in
                // RGBA order, whatever order the frame stores.
                b->WriteRowFloat4(0, 0, w, in.data(), false);
                std::vector<f32> row(4 * w);
                b->ReadRowFloat4(0, 0, w, row.data());
                for (u32 x = 0; x < w; ++x) {
                    f32 p[4];
                    b->GetPixel(x, 0, p);
                    // Exact equality is required: both paths decode the same stored codes, so even
                    // a difference in the last float bit means that they use different arithmetic.
                    for (int k = 0; k < 4; ++k) EXPECT_EQ(row[4 * x + k], p[k]);
                    // A grey row stores the red float as it is, whereas SetPixel stores the
                    // weighted sum of the three channels, so the expected value here is in[4 * x]
                    // and not a luma.
                    if (type == 256) {
                        EXPECT_NEAR(p[0], in[4 * x], Step(precision));
                    }
                }
                // Starting at pixel 2 skips 2 * 4 = 8 floats and leaves 11 of the 13 pixels. These
                // values were decoded from stored codes, so encoding them again must give the same
                // codes, even where the first write lost precision.
                b->WriteRowFloat4(0, 2, w - 2, row.data() + 8, false);
                std::vector<f32> again(4 * w);
                b->ReadRowFloat4(0, 0, w, again.data());
                EXPECT_EQ(again, row);
                delete b;
            }
}

TEST(ComplexPixels, ReadIntensityRow) {
    CVxComplexFrameBuffer* b = CVxComplexFrameBuffer::Create(40, 1, F(256, 0, 0, 0, 1, 0, 0));
    for (u32 x = 0; x < 40; ++x) const_cast<u8*>(b->GetRowTable()[0])[x] = u8(x * 6);
    std::vector<f32> out(40, -1.0f);
    // Reads 39 pixels from pixel 1 on, so out[0] is pixel 1 with code 6 and out[38] is pixel 39
    // with code 39 * 6 = 234.
    b->ReadIntensityRowFloat(0, 1, 39, out.data());
    EXPECT_FLOAT_EQ(out[0], 6 / 255.0f);
    EXPECT_FLOAT_EQ(out[38], 234 / 255.0f);
    CVxComplexFrameBuffer* rgb = CVxComplexFrameBuffer::Create(4, 1, F(768, 0, 0, 0, 1, 0, 0));
    // A frame that is not grey must leave the output alone, and the -1 filled in beforehand is a
    // value no intensity sample can have.
    std::vector<f32> untouched(4, -1.0f);
    rgb->ReadIntensityRowFloat(0, 0, 4, untouched.data());
    EXPECT_EQ(untouched[0], -1.0f);
    delete b;
    delete rgb;
}

TEST(ComplexPixels, BlitFromBlendsEightBitsAndClips) {
    const F rgba(1024, 0, 1, 0, 1, 0, 0);
    CVxComplexFrameBuffer* dst = CVxComplexFrameBuffer::Create(4, 4, rgba);
    CVxComplexFrameBuffer* src = CVxComplexFrameBuffer::Create(4, 4, rgba);
    std::memset(dst->GetWritableData(), 100, dst->GetImageBytes());
    std::memset(src->GetWritableData(), 200, src->GetImageBytes());
    // Below 2/256 nothing changes.
    dst->BlitFrom(*src, {0, 0}, nullptr, 1.9f / 256, nullptr);
    EXPECT_EQ(dst->GetData()[0], 100);
    // a = 128: 100 + (100 * 128 >> 8) = 150.
    dst->BlitFrom(*src, {1, 1}, nullptr, 0.5f, nullptr);
    // The offset of one pixel and one row must leave row 0 and the first pixel of row 1 at 100;
    // byte 4 is where pixel 1 starts.
    EXPECT_EQ(dst->GetRowTable()[0][4], 100);
    EXPECT_EQ(dst->GetRowTable()[1][4], 150);
    EXPECT_EQ(dst->GetRowTable()[1][0], 100);
    // Opacity 1 between compatible formats copies, clipped to the rectangle.
    const CVxRect clip(0, 0, 2, 2);
    // The source starts above and to the left of the target, so its first row and column fall
    // away. The clip's right and bottom edges are exclusive: row 2 and pixel 2, at byte 8, stay at
    // 100.
    dst->BlitFrom(*src, {-1, -1}, &clip, 1.0f, nullptr);
    EXPECT_EQ(dst->GetRowTable()[1][4], 200);
    EXPECT_EQ(dst->GetRowTable()[2][0], 100);
    EXPECT_EQ(dst->GetRowTable()[0][8], 100);
    // Float formats blend through float rows.
    CVxComplexFrameBuffer* fd = CVxComplexFrameBuffer::Create(3, 1, F(1024, 6, 0, 0, 1, 0, 0));
    CVxComplexFrameBuffer* fs = CVxComplexFrameBuffer::Create(3, 1, F(768, 6, 1, 0, 1, 0, 0));
    const f32 zero[4] = {0, 0, 0, 0}, one[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    for (u32 x = 0; x < 3; ++x) {
        fd->SetPixel(x, 0, zero);
        fs->SetPixel(x, 0, one);
    }
    // The frames differ in channel order and count, so blending has to go by channel and not by
    // position. Blue becomes 0.25 * 0.25 = 0.0625, and alpha 0.25 because the RGB source counts as
    // opaque.
    fd->BlitFrom(*fs, {1, 0}, nullptr, 0.25f, nullptr);
    f32 p[4];
    fd->GetPixel(2, 0, p);
    EXPECT_FLOAT_EQ(p[0], 0.25f);
    EXPECT_FLOAT_EQ(p[2], 0.0625f);
    EXPECT_FLOAT_EQ(p[3], 0.25f);
    fd->GetPixel(0, 0, p);
    EXPECT_EQ(p[0], 0.0f);
    delete dst;
    delete src;
    delete fd;
    delete fs;
}

TEST(ComplexPixels, SwapBytesInPlaceMatchesScalarSwap) {
    // The furthest swap ends at 31 + 400 = 431 of the 464 bytes, so at least 33 bytes follow it.
    // Whole vectors are compared, which also catches writes before the start or past the end.
    std::vector<u8> bytes(4 * 100 + 64);
    // 37 is odd, so the pattern repeats only after 256 bytes and a byte moved to a wrong nearby
    // place shows.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = u8(i * 37 + 11);
    for (u32 unit : {2u, 4u})
        for (size_t count = 0; count <= 100; ++count)
            for (size_t align = 0; align < 32; ++align) {
                std::vector<u8> data = bytes, expected = bytes;
                for (size_t w = 0; w < count; ++w)
                    for (u32 k = 0; k < unit / 2; ++k) std::swap(expected[align + w * unit + k], expected[align + w * unit + unit - 1 - k]);
                if (unit == 2)
                    VxSwapBytes16InPlace(data.data() + align, count);
                else
                    VxSwapBytes32InPlace(data.data() + align, count);
                ASSERT_EQ(data, expected) << "unit " << unit << " count " << count << " align " << align;
            }
}

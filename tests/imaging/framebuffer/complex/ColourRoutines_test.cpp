/*
 * Exercises the colour-space, chroma-limit, channel-order and byte-order row routines against
 * small hand-worked inputs. The row tests write a pattern in which neighbouring bytes differ, run
 * a routine, and compare the output with the pattern at swapped indices, so a wrong index or a
 * skipped tail pixel shows up. Channel swaps are run both between two buffers and in place. The
 * tests share no state and can run in any order.
 */
#include "imaging/framebuffer/complex/detail/VxColourRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "support/GuardedBuffer.h"

using vxtest::GuardedBuffer;

TEST(ColourRoutines, HueLightnessSaturation) {
    struct Case {
        f32 rgb[3], h, l, s;
    };
    // The {2, 0, 0} row expects the same result as {1, 0, 0}, so input above 1 counts as 1. In the
    // last row lightness is (0.5 + 0.25) / 2 = 0.375 and saturation is 0.25 / 0.75 = 1/3. Grey has
    // no hue, and 0 is expected for it.
    const Case cases[] = {
        {{1, 0, 0}, 0, 0.5f, 1},
        {{0, 0, 1}, 240, 0.5f, 1},
        {{0, 1, 0}, 120, 0.5f, 1},
        {{0.3f, 0.3f, 0.3f}, 0, 0.3f, 0},
        {{2, 0, 0}, 0, 0.5f, 1},
        {{1, 0, 1}, 300, 0.5f, 1},
        {{0.5f, 0.25f, 0.25f}, 0, 0.375f, 1.0f / 3},
    };
    for (const Case& c : cases) {
        f32 h, l, s;
        RGBToHSL(c.rgb, h, l, s);
        EXPECT_NEAR(h, c.h, 1e-4f);
        EXPECT_NEAR(l, c.l, 1e-6f);
        EXPECT_NEAR(s, c.s, 1e-6f);
        // And back, for colours inside [0, 1].
        if (c.rgb[0] <= 1) {
            f32 rgb[3];
            HSLToRGB(rgb, h, l, s);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgb[k], c.rgb[k], 1e-5f);
        }
    }
    f32 rgb[3];
    HSLToRGB(rgb, 120, 0.5f, 1);
    EXPECT_EQ(rgb[0], 0.0f);
    EXPECT_EQ(rgb[1], 1.0f);
    EXPECT_EQ(rgb[2], 0.0f);
}

TEST(ColourRoutines, ChromaLimiter) {
    // True means the colour was already within limits and stays as it was.
    f32 white[4] = {1, 1, 1, 1};
    EXPECT_TRUE(LimitChroma(white));
    EXPECT_EQ(white[0], 1.0f);
    // Pure red is cut back although its channels lie in [0, 1]. Alpha is clamped separately, here
    // from 2 to 1.
    f32 red[4] = {1, 0, 0, 2};
    EXPECT_FALSE(LimitChroma(red));
    EXPECT_LT(red[0], 1.0f);
    EXPECT_EQ(red[3], 1.0f);
    // A grey far outside the luma range has no chroma to scale: it becomes
    // its clamped luma instead of NaN.
    f32 grey[4] = {5, 5, 5, 0.5f};
    EXPECT_FALSE(LimitChroma(grey));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(grey[k], 1.0f);
    f32 dark[4] = {-3, -3, -3, 1};
    EXPECT_FALSE(LimitChroma(dark));
    EXPECT_EQ(dark[0], 0.0f);
}

// Rows end against a guard page: nothing past the pixels is touched, for
// lengths around the kernel's 30-pixel steps, in place and between rows.
TEST(ColourRoutines, ChannelExchangeRowsStayInsideTheRow) {
    for (size_t n : {size_t(1), size_t(2), size_t(29), size_t(30), size_t(31), size_t(61), size_t(90)}) {
        SCOPED_TRACE(n);
        GuardedBuffer src(3 * n), dst(3 * n), in(3 * n);
        // Steps of 7 modulo 256 repeat only after 256 bytes, so swapped or shifted neighbours
        // cannot compare equal by chance.
        for (size_t i = 0; i < 3 * n; ++i) src.data()[i] = in.data()[i] = u8(i * 7 + 1);
        SwapRGB24Row(dst.data(), 0, src.data(), 1, n);
        // Source and destination are the same row here, so a pixel must be read completely before
        // it is overwritten.
        SwapRGB24Row(in.data(), 1, in.data(), 0, n);
        for (size_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(dst.data()[3 * i + k], src.data()[3 * i + 2 - k]);
                ASSERT_EQ(in.data()[3 * i + k], src.data()[3 * i + 2 - k]);
            }
        GuardedBuffer src4(4 * n), dst4(4 * n);
        for (size_t i = 0; i < 4 * n; ++i) src4.data()[i] = u8(i * 5 + 3);
        SwapRGBA32Row(dst4.data(), 1, src4.data(), 0, n);
        for (size_t i = 0; i < n; ++i) {
            ASSERT_EQ(dst4.data()[4 * i], src4.data()[4 * i + 2]);
            ASSERT_EQ(dst4.data()[4 * i + 3], src4.data()[4 * i + 3]);
        }
        // Equal orders copy.
        SwapRGB24Row(dst.data(), 1, src.data(), 1, n);
        // dst still held the swapped row from above, so equality shows that the copy really wrote
        // all 3 * n bytes.
        ASSERT_EQ(std::memcmp(dst.data(), src.data(), 3 * n), 0);
    }
    std::vector<f32> f = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapFloatRow(f.data(), 0, f.data(), 1, 2, 4);
    EXPECT_EQ(f, (std::vector<f32>{3, 2, 1, 4, 7, 6, 5, 8}));
    std::vector<f32> g(6);
    // Reads the floats swapped just above as two 3-float pixels: {3, 2, 1} becomes {1, 2, 3} and
    // {4, 7, 6} becomes {6, 7, 4}.
    SwapFloatRow(g.data(), 0, f.data(), 1, 2, 3);
    EXPECT_EQ(g, (std::vector<f32>{1, 2, 3, 6, 7, 4}));
}

TEST(ColourRoutines, ByteOrderRows) {
    // 37 is odd, so steps of several values leave a remainder. The 148 bytes hold their own index
    // without wrapping, so an output byte names the position it came from.
    std::vector<u8> row(4 * 37), out(4 * 37);
    for (size_t i = 0; i < row.size(); ++i) row[i] = u8(i);
    SwapBytes32Row(out.data(), row.data(), 37);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[4 * 36 + 3], 4 * 36);
    // 74 two-byte values cover the same 148 bytes.
    SwapBytes16Row(out.data(), row.data(), 74);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[147], 146);
}

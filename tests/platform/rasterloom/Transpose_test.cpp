/*
 * Tests a transpose of multi-byte elements between buffers with padded rows, and its refusal of
 * bad arguments.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/rasterloom/RlTranspose.h"

TEST(Transpose, ElementsSwapRowAndColumn) {
    // 3 x 2 elements of 16 bytes, rows padded.
    const std::uint32_t w = 3, h = 2, e = 16;
    // The result has 3 rows of 2 elements, 32 bytes each at a pitch of 40. The 8 spare bytes must
    // keep their 0xEE.
    std::vector<std::uint8_t> src(2 * 64), dst(3 * 40, 0xEE);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t b = 0; b < e; ++b) src[y * 64 + x * e + b] = std::uint8_t(y * 16 + x * 4 + b % 4);
    ASSERT_TRUE(RL_Transpose(src.data(), 64, dst.data(), 40, w, h, e));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t b = 0; b < e; ++b) EXPECT_EQ(dst[x * 40 + y * e + b], src[y * 64 + x * e + b]);
    // The row padding is not written.
    EXPECT_EQ(dst[32], 0xEE);
    // A source row needs 3 * 16 = 48 bytes and a destination row 2 * 16 = 32, so 47 and 31 are
    // each one short.
    EXPECT_FALSE(RL_Transpose(src.data(), 47, dst.data(), 40, w, h, e));
    EXPECT_FALSE(RL_Transpose(src.data(), 64, dst.data(), 31, w, h, e));
    EXPECT_FALSE(RL_Transpose(nullptr, 64, dst.data(), 40, w, h, e));
    EXPECT_FALSE(RL_Transpose(src.data(), 64, dst.data(), 40, w, h, 0));
}

/*
 * Runs MulDiv over a table of products and quotients that covers rounding, signs and the limits of
 * 32 bits.
 */
#include <gtest/gtest.h>

#include <climits>

#include "platform/win/WinMulDiv.h"

TEST(MulDiv, RoundsHalvesAwayFromZeroAndFlagsErrors) {
    struct Case {
        std::int32_t a, b, c, want;
    };
    // 7 / 2 = 3.5 goes to 4 and -3.5 to -4. A zero divisor gives -1, as does a result that does
    // not fit, such as INT_MAX * 2.
    const Case cases[] = {
        {7, 1, 2, 4},
        {-7, 1, 2, -4},
        {7, -1, 2, -4},
        {-7, -1, -2, -4},
        {5, 1, 3, 2},
        {4, 1, 3, 1},
        {-5, 1, 3, -2},
        {1, 1, 0, -1},
        {0, 5, 7, 0},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // 64-bit product
        {INT_MAX, 2, 1, -1},
        {INT_MIN, 1, 1, INT_MIN},  // edges of the range
        {INT_MIN, -1, 1, -1},
        {INT_MIN, 1, -1, -1},
        {65536, 65536, 65536, 65536},
        {3, 1, -2, -2},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
    };
    for (const Case& k : cases) EXPECT_EQ(MulDiv(k.a, k.b, k.c), k.want) << k.a << " * " << k.b << " / " << k.c;
}

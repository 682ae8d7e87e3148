/*
 * Checks rectangle, vector and matrix arithmetic against numbers worked out by hand. The
 * operations change the object they are called on, so the table tests work on a copy and keep the
 * row intact for comparison. Results that doubles hold exactly are compared exactly; a small
 * tolerance appears just where pi / 2 cannot be represented.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "imaging/foundation/maths/VxMatrix.h"
#include "imaging/foundation/maths/VxRect.h"
#include "imaging/foundation/maths/VxVector.h"

TEST(Rect, IntersectAndUnion) {
    struct SCase {
        CVxRect a, b, result;
        bool nonEmpty;
    };
    // Intersect takes the larger left and top and the smaller right and bottom, and stores them
    // even when nothing is left. In the third row max(0, 20) = 20 and min(10, 30) = 10, hence the
    // inverted {20, 20, 10, 10}.
    const SCase cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {10, 0, 10, 10}, false},  // touching edges: exclusive
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {20, 20, 10, 10}, false},
        {{-5, -5, 5, 5}, {-10, 0, 0, 10}, {-5, 0, 0, 5}, true},
    };
    for (const SCase& c : cases) {
        CVxRect r = c.a;
        EXPECT_EQ(r.Intersect(c.b), c.nonEmpty);
        EXPECT_EQ(r, c.result);
    }

    CVxRect u(0, 0, 0, 0);
    u.Union({3, 4, 5, 6});
    EXPECT_EQ(u, CVxRect(3, 4, 5, 6));  // an empty rectangle is replaced
    u.Union({10, 10, 10, 20});          // an empty other changes nothing
    EXPECT_EQ(u, CVxRect(3, 4, 5, 6));
    u.Union({-1, 5, 4, 9});
    EXPECT_EQ(u, CVxRect(-1, 4, 5, 9));
}

TEST(Rect, Scaling) {
    CVxRect r(-3, 3, 7, -7);
    r.ScaleUp(false);
    EXPECT_EQ(r, CVxRect(-4, 4, 10, -10));  // x 15/10 truncated toward zero
    r = {-3, 3, 7, 9};
    r.ScaleUp(true);
    EXPECT_EQ(r, CVxRect(-6, 6, 14, 18));
    r = {3, 5, 7, 9};
    // True halves, false multiplies by 10/15. Left 3 becomes 1 but right 7 becomes 4, so the
    // result still covers the source.
    r.ScaleDown(true);
    EXPECT_EQ(r, CVxRect(1, 2, 4, 5));  // right and bottom round up
    r = {15, 30, 45, 60};
    r.ScaleDown(false);
    EXPECT_EQ(r, CVxRect(10, 20, 30, 40));
    // Extreme edges wrap instead of overflowing (no undefined behaviour).
    r = {INT_MIN, 0, INT_MAX, 1};
    // No result is compared; the calls only have to run through.
    r.ScaleUp(true);
    r.ScaleDown(true);
}

TEST(Rect, AlignToCentre) {
    struct SCase {
        CVxRect r;
        i32 x, y;
        CVxRect result;
    };
    const SCase cases[] = {
        {{0, 0, 5, 3}, 10, 10, {8, 9, 13, 12}},  // odd sizes: width / 2 truncated
        {{0, 0, 4, 4}, 0, 0, {-2, -2, 2, 2}},
        {{10, 10, 15, 13}, -10, -10, {-12, -11, -7, -8}},
    };
    for (const SCase& c : cases) {
        CVxRect r = c.r;
        // Worked example, first row: 5 / 2 = 2, so left is 10 - 2 = 8 and right is 8 + 5 = 13.
        r.AlignTo(c.x, c.y, CVxRect::kAlignCentre, CVxRect::kAlignCentre);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(r.Width(), c.r.Width());
    }
    CVxRect r(1, 2, 5, 6);
    r.AlignTo(100, 100, 0, CVxRect::kAlignCentre);
    EXPECT_EQ(r, CVxRect(1, 98, 5, 102));  // only the centred axis moves
}

TEST(Vector, NormalizeAndParallel) {
    CVx2Vector v(3, 4);
    EXPECT_EQ(v.Normalize(), 5.0);
    EXPECT_DOUBLE_EQ(v.x, 0.6);
    EXPECT_DOUBLE_EQ(v.y, 0.8);
    CVx2Vector zero;
    // The length before scaling is returned. For a zero vector that is 0, and the vector stays as
    // it is instead of being divided by 0.
    EXPECT_EQ(zero.Normalize(), 0.0);
    EXPECT_EQ(zero, CVx2Vector());
    CVx2Vector unit(1, 0);
    EXPECT_EQ(unit.Normalize(), 1.0);
    EXPECT_EQ(unit, CVx2Vector(1, 0));

    EXPECT_TRUE(CVx2Vector(1, 2).IsParallel({2, 4}));
    EXPECT_TRUE(CVx2Vector(1, 2).IsParallel({-3, -6}));  // opposite counts
    EXPECT_FALSE(CVx2Vector(1, 0).IsParallel({1, 1e-3}));
    // The cross product with a zero vector is 0, so a plain cross product test would wrongly say
    // yes.
    EXPECT_FALSE(CVx2Vector(0, 0).IsParallel({1, 0}));
}

TEST(Matrix, RotationProductsAndLayout) {
    CVxMatrix3x3 rot;
    rot.SetRotation(M_PI / 2);
    EXPECT_NEAR(rot.m[0][0], 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(rot.m[0][1], 1.0);
    EXPECT_DOUBLE_EQ(rot.m[1][0], -1.0);
    EXPECT_EQ(rot.m[2][2], 1.0);
    // Row vectors: (1, 0) turns to (0, 1).
    const CVx2Vector p = rot.Transform({1, 0});
    EXPECT_NEAR(p.x, 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(p.y, 1.0);

    CVxMatrix3x3 scale, move, out;
    scale.SetScale(2, 3);
    move.SetTranslation(10, 20);
    // The output is the middle argument. (1, 1) scales to (2, 3) and moves to (12, 23); the other
    // order would give (22, 63).
    CVxMatrix3x3::Multiply(scale, out, move);  // scale first, then move
    const CVx2Vector q = out.Transform({1, 1});
    EXPECT_EQ(q, CVx2Vector(12, 23));
    CVxMatrix3x3 inPlace = scale;
    inPlace *= move;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(inPlace.m[r][c], out.m[r][c]);
    CVxMatrix3x3::Multiply(out, out, out);  // aliasing the output is allowed
    // Applied twice, the origin goes to (10, 20), then to (2 * 10 + 10, 3 * 20 + 20).
    EXPECT_EQ(out.Transform({0, 0}), CVx2Vector(30, 80));

    CVxMatrix3x3 a;
    double v = 1;
    for (auto& row : a.m)
        for (double& e : row) e = v++;
    // The 3x3 is spread around an identity z row and column, so the translation 7, 8 lands in the
    // last row.
    const CVxMatrix4x4 m4(a);
    const double expected[4][4] = {{1, 2, 0, 3}, {4, 5, 0, 6}, {0, 0, 1, 0}, {7, 8, 0, 9}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m4.m[r][c], expected[r][c]) << r << "," << c;

    const CVxMatrix3x4 m34;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m34.m[r][c], r == c ? 1.0 : 0.0);
}

/*
 * Runs VxRecursiveGaussianBlur over small float planes and compares the result with a
 * double-precision version of the same recursion, with the input, or with other runs of itself.
 * SPlane holds a plane with optional padding after each row, and Noise fills one with repeatable
 * values. The passes argument is a bit set: 1 blurs along rows, 2 along columns, 3 does both.
 * Further tests cover refusals, extreme sigmas, in-place use and splitting the work into bands.
 */
#include "imaging/framebuffer/geometry/VxRecursiveBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "imaging/foundation/threads/VxRowBands.h"
#include "platform/rasterloom/RlTransientMemory.h"

namespace {

struct SPlane {
    u32 width, height, stride;  // stride in floats
    std::vector<f32> data;
    // Padding is part of data, so comparing whole vectors compares it as well.
    SPlane(u32 w, u32 h, u32 pad = 0, f32 fill = 0.0f) : width(w), height(h), stride(w + pad), data(size_t(w + pad) * h, fill) {}
    f32& at(u32 x, u32 y) { return data[size_t(y) * stride + x]; }
    // The blur takes strides in bytes, while the plane counts floats.
    i32 bytes() const { return i32(stride * 4); }
};

SPlane Noise(u32 w, u32 h, u32 pad = 0) {
    SPlane p(w, h, pad);
    u32 s = 12345;
    for (f32& v : p.data) {
        // The unsigned multiplication wraps by design, and the fixed seed gives the same plane on
        // each call. Dropping 8 bits leaves 24, which a float holds exactly, so the values lie in
        // [0, 1).
        s = s * 1664525u + 1013904223u;
        v = f32(s >> 8) / f32(1 << 24);
    }
    return p;
}

// One line through the same recursion in double precision.
std::vector<f64> ReferenceLine(const std::vector<f64>& x, f64 sigma) {
    // The constants are float literals widened to double, so the reference uses the same rounded
    // coefficients as single-precision code would and only the arithmetic is more precise.
    const f64 w = f64(0.8448f) / sigma, e1 = std::exp(-f64(1.26f) / sigma), e2 = std::exp(-f64(2.52f) / sigma);
    const f64 d = 1 - 2 * e1 * std::cos(w) + e2;
    const f64 s = (f64(0.9629f) * (1 - e1 * std::cos(w)) + f64(1.942f) * e1 * std::sin(w)) / d;
    // s sums one side of the kernel including its centre. Both sides together are 2 * s less the
    // centre, which would otherwise count twice; dividing by that makes the weights add up to 1.
    const f64 k = 1 / (2 * s - f64(0.9629f));
    const f64 a0 = f64(0.9629f) * k, a1 = e1 * (std::sin(w) * f64(1.942f) * k - std::cos(w) * a0);
    const f64 b1 = -2 * e1 * std::cos(w), b2 = e2, c1 = a1 - b1 * a0, c2 = -b2 * a0;
    const size_t n = x.size();
    // Samples beyond either end count as zero, which is what makes a blurred plane fade at its
    // borders.
    auto X = [&](i64 i) { return i < 0 || i >= i64(n) ? 0.0 : x[size_t(i)]; };
    std::vector<f64> yp(n), ym(n), out(n);
    for (i64 i = 0; i < i64(n); ++i) yp[i] = a0 * X(i) + a1 * X(i - 1) - b1 * (i > 0 ? yp[i - 1] : 0) - b2 * (i > 1 ? yp[i - 2] : 0);
    // The backward run starts from the next sample, not the current one, because the forward run
    // already includes the centre. Both read the original x, and their results are added.
    for (i64 i = i64(n) - 1; i >= 0; --i)
        ym[i] = c1 * X(i + 1) + c2 * X(i + 2) - b1 * (i + 1 < i64(n) ? ym[i + 1] : 0) - b2 * (i + 2 < i64(n) ? ym[i + 2] : 0);
    for (size_t i = 0; i < n; ++i) out[i] = yp[i] + ym[i];
    return out;
}

TEST(RecursiveBlur, NonPositiveSigmaCopiesAndNoPassesLeaveTheDestination) {
    for (f64 sigma : {0.0, -3.0})
        for (u32 passes : {0u, 1u, 3u}) {
            SPlane src = Noise(17, 5, 3), dst(17, 5, 1, -7.0f);
            ASSERT_TRUE(VxRecursiveGaussianBlur(src.data.data(), src.bytes(), dst.data.data(), dst.bytes(), 17, 5, sigma, passes));
            for (u32 y = 0; y < 5; ++y)
                for (u32 x = 0; x < 17; ++x) ASSERT_EQ(dst.at(x, y), src.at(x, y));
            // The destination has a stride of 18 for 17 pixels, so column 17 is padding.
            EXPECT_EQ(dst.at(17, 4), -7.0f);  // padding untouched
        }
    SPlane src = Noise(8, 8), dst(8, 8, 0, -7.0f);
    EXPECT_TRUE(VxRecursiveGaussianBlur(src.data.data(), src.bytes(), dst.data.data(), dst.bytes(), 8, 8, 2.0, 0));
    // 4 has neither the row bit nor the column bit, so it acts like 0: the call succeeds and
    // writes nothing, not even a copy.
    EXPECT_TRUE(VxRecursiveGaussianBlur(src.data.data(), src.bytes(), dst.data.data(), dst.bytes(), 8, 8, 2.0, 4));
    for (f32 v : dst.data) EXPECT_EQ(v, -7.0f);
}

TEST(RecursiveBlur, ConstantPlaneStaysInsideAndFadesAtTheBorders) {
    for (f64 sigma : {2.0, 8.0}) {
        SPlane p(256, 200, 0, 1.0f);
        ASSERT_TRUE(VxRecursiveGaussianBlur(p.data.data(), p.bytes(), p.data.data(), p.bytes(), 256, 200, sigma, 3));
        EXPECT_NEAR(p.at(128, 100), 1.0f, 1e-4) << sigma;
        // At an edge about half the kernel falls on zeros. For sigma 2 the centre weighs about
        // 0.2, which leaves (1 + 0.2) / 2 = 0.6, and a corner gets the square of that, about 0.36.
        EXPECT_LT(p.at(0, 100), 0.7f) << sigma;
        EXPECT_LT(p.at(0, 0), 0.4f) << sigma;
        EXPECT_LT(p.at(255, 199), 0.4f) << sigma;
        EXPECT_GT(p.at(0, 0), 0.1f) << sigma;
    }
}

TEST(RecursiveBlur, AgreesWithADoublePrecisionReference) {
    // Besides ordinary planes, the cases hold lines one pixel wide or high, a single pixel, and
    // planes much narrower than sigma, where the recursion has hardly any samples to start from.
    struct Case {
        u32 w, h;
        f64 sigma;
        u32 passes;
    } cases[] = {{37, 23, 2.0, 1}, {37, 23, 2.0, 2}, {37, 23, 5.5, 3}, {1, 19, 3.0, 3}, {19, 1, 3.0, 3},
                 {1, 1, 1.0, 3},   {40, 3, 20.0, 3}, {3, 40, 20.0, 3}, {70, 33, 0.7, 3}};
    for (const Case& c : cases) {
        // Source and destination get different padding, so using one stride for the other shows up
        // as wrong pixels.
        SPlane src = Noise(c.w, c.h, 2), dst(c.w, c.h, 5);
        ASSERT_TRUE(VxRecursiveGaussianBlur(src.data.data(), src.bytes(), dst.data.data(), dst.bytes(), c.w, c.h, c.sigma, c.passes));
        std::vector<f64> plane(size_t(c.w) * c.h);
        for (u32 y = 0; y < c.h; ++y)
            for (u32 x = 0; x < c.w; ++x) plane[size_t(y) * c.w + x] = src.at(x, y);
        // The reference works on rows first and then feeds the result to the columns.
        if (c.passes & 1)
            for (u32 y = 0; y < c.h; ++y) {
                std::vector<f64> line(plane.begin() + y * c.w, plane.begin() + (y + 1) * c.w);
                line = ReferenceLine(line, c.sigma);
                std::copy(line.begin(), line.end(), plane.begin() + y * c.w);
            }
        if (c.passes & 2)
            for (u32 x = 0; x < c.w; ++x) {
                std::vector<f64> line(c.h);
                for (u32 y = 0; y < c.h; ++y) line[y] = plane[size_t(y) * c.w + x];
                line = ReferenceLine(line, c.sigma);
                for (u32 y = 0; y < c.h; ++y) plane[size_t(y) * c.w + x] = line[y];
            }
        f64 worst = 0;
        for (u32 y = 0; y < c.h; ++y)
            for (u32 x = 0; x < c.w; ++x) worst = std::max(worst, std::fabs(dst.at(x, y) - plane[size_t(y) * c.w + x]));
        EXPECT_LT(worst, 1e-5) << c.w << "x" << c.h << " sigma " << c.sigma << " passes " << c.passes;
    }
}

TEST(RecursiveBlur, InPlaceEqualsOutOfPlace) {
    for (u32 passes : {1u, 2u, 3u}) {
        SPlane a = Noise(45, 38), b(45, 38);
        // The copy must be taken before the first blur, so both runs start from the same pixels.
        SPlane inPlace = a;
        ASSERT_TRUE(VxRecursiveGaussianBlur(a.data.data(), a.bytes(), b.data.data(), b.bytes(), 45, 38, 3.0, passes));
        ASSERT_TRUE(
            VxRecursiveGaussianBlur(inPlace.data.data(), inPlace.bytes(), inPlace.data.data(), inPlace.bytes(), 45, 38, 3.0, passes));
        EXPECT_EQ(inPlace.data, b.data) << passes;
    }
}

TEST(RecursiveBlur, RefusesWhatItCannotRun) {
    SPlane src = Noise(20, 20), dst(20, 20, 0, -7.0f);
    const auto run = [&](f64 sigma) {
        return VxRecursiveGaussianBlur(src.data.data(), src.bytes(), dst.data.data(), dst.bytes(), 20, 20, sigma, 3);
    };
    EXPECT_FALSE(run(std::numeric_limits<f64>::quiet_NaN()));
    // Makes the next allocation fail, so it has to come right before the call it is meant for. A
    // refused blur must leave the destination untouched and hold no memory.
    rasterloom::FailNextAllocations(1);
    EXPECT_FALSE(run(2.0));
    for (f32 v : dst.data) ASSERT_EQ(v, -7.0f);
    EXPECT_EQ(rasterloom::OutstandingBlocks(), 0u);
    // Huge sigmas run at the cap and stay finite.
    for (f64 sigma : {1e9, std::numeric_limits<f64>::infinity(), kVxMaxBlurSigma}) {
        ASSERT_TRUE(run(sigma));
        for (f32 v : dst.data) ASSERT_TRUE(std::isfinite(v)) << sigma;
    }
    EXPECT_EQ(rasterloom::OutstandingBlocks(), 0u);
    // Sigmas too small to blur leave the plane as it was, not NaN.
    for (f64 sigma : {1.4e-312, 1e-300, 1e-4}) {
        ASSERT_TRUE(run(sigma));
        for (size_t i = 0; i < dst.data.size(); ++i) ASSERT_NEAR(dst.data[i], src.data[i], 1e-6f) << sigma;
    }
    // An empty plane is a success, not a refusal.
    EXPECT_TRUE(VxRecursiveGaussianBlur(src.data.data(), src.bytes(), dst.data.data(), dst.bytes(), 0, 20, 2.0, 3));
}

}  // namespace

// Row groups and column strips split into bands: the same bytes at every
// band count, in place or not, with a last group and strip that are short.
TEST(RecursiveBlurThreaded, EveryBandCountGivesTheSameBytes) {
    const u32 w = 1000, h = 301;
    for (u32 passes : {1u, 2u, 3u})
        for (bool inPlace : {false, true}) {
            std::vector<f32> reference;
            for (u32 bands : {1u, 2u, 7u, 0u}) {
                // The planes are made anew for each run, since an in-place blur has overwritten
                // its source.
                SPlane a = Noise(w, h, 3), b(w, h, 5);
                SPlane& out = inPlace ? a : b;
                CVxRowBands::SetBandCount(bands);
                const bool ok = VxRecursiveGaussianBlur(a.data.data(), a.bytes(), out.data.data(), out.bytes(), w, h, 4.5, passes);
                // The band count is set back to 0 before anything is asserted, so a failure that
                // ends the test does not leave the setting behind for later ones.
                CVxRowBands::SetBandCount(0);
                ASSERT_TRUE(ok);
                // The run with one band comes first and becomes the reference for the others.
                // Padding is compared too, so a band that writes past its row is noticed.
                if (reference.empty())
                    reference = out.data;
                else
                    EXPECT_EQ(out.data, reference) << "passes " << passes << (inPlace ? " in place" : "") << ", bands " << bands;
            }
        }
}

// Named cases of the stylising and filter passes, the median networks over
// every order and tie pattern, and the neighbourhood passes at many frame
// sizes, in place and out of place, against their clamped references.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "PassReference.h"
#include "RunnerTestSupport.h"
#include "imaging/cpuengine/passes/detail/VxFilterSteps.h"

using namespace runnertest;

namespace {

// The table's name of a pass given by key.
CVxString NameOf(u32 key) {
    // The table's length comes back through the pointer, so the scan covers the table as it
    // stands. The first row with the key wins.
    u32 n = 0;
    const SVxShaderPass* t = VxShaderPasses(&n);
    for (u32 i = 0; i < n; ++i)
        if (t[i].key == key) return CVxString(t[i].name);
    return CVxString("");
}

// Writes the four components as separate script variables, name.x to name.w, which is how the
// parser holds a vector here.
void Set(CVxScriptParser& p, const char* name, double x, double y, double z, double w) {
    const double v[4] = {x, y, z, w};
    static const char* kSuffix[4] = {".x", ".y", ".z", ".w"};
    for (int k = 0; k < 4; ++k) p.SetVariable((std::string(name) + kSuffix[k]).c_str(), nullptr, v[k]);
}
// Spreads one number over all four components, so a scalar uniform such as "exponent" has the same
// value whichever component a pass reads.
void Set(CVxScriptParser& p, const char* name, double v) { Set(p, name, v, v, v, v); }

// Runs passes over w x h RGBA pixels on ctx (out of place, direct frames);
// unit1 (same size) is bound to unit 1 when given.
std::vector<f32> RunList(CVxCPUShaderContext& ctx, const std::vector<CVxString>& names, const std::vector<f32>& px, u32 w, u32 h,
                         CVxScriptParser* interp, const std::vector<f32>* unit1 = nullptr, bool* ok = nullptr) {
    // The destination is not filled here. ThreeStripReadsTheCubeAndNeedsOne depends on that: it
    // expects zeros back when a run is refused, so filling dst would break its check.
    GuardedFrame src(w, h, 4, DirectStride(w)), dst(w, h, 4, DirectStride(w));
    src.Fill(px);
    // The binding is made on the caller's context and replaces whatever that context had on unit
    // 1.
    if (unit1) EXPECT_TRUE(ctx.BindTexture(1, w, h, 1, kVxTextureRectangle, 4, unit1->data(), 0));
    const bool r = ctx.RunPasses(dst.fb(), src.fb(), names.data(), u32(names.size()), interp, 1, 1.0f, nullptr, 0, 0, nullptr, 0);
    // With ok given, the caller judges success and a refused run does not fail the test by itself.
    // Without it, a refused run is a test failure at once.
    if (ok) {
        *ok = r;
    } else {
        EXPECT_TRUE(r);
    }
    // Pixels are returned even when the run failed, so that a caller can check what a refused run
    // left in the destination.
    return dst.Pixels();
}
std::vector<f32> Run1(CVxCPUShaderContext& ctx, const char* name, const std::vector<f32>& px, u32 w, u32 h, CVxScriptParser* interp,
                      const std::vector<f32>* unit1 = nullptr) {
    return RunList(ctx, {CVxString(name)}, px, w, h, interp, unit1);
}

std::vector<f32> Flat(u32 w, u32 h, f32 r, f32 g, f32 b, f32 a) {
    std::vector<f32> v(size_t(w) * h * 4);
    for (size_t i = 0; i < v.size(); i += 4) {
        v[i] = r;
        v[i + 1] = g;
        v[i + 2] = b;
        v[i + 3] = a;
    }
    return v;
}
std::array<f32, 4> At(const std::vector<f32>& v, u32 w, u32 x, u32 y) {
    // Pixels are packed rows of four floats with no padding, unlike the frames, which may have a
    // stride. At(v, 16, 4, 1) starts at float (1 * 16 + 4) * 4 = 80, which is pixel 20. Nothing
    // checks the range: x must be below w and y below the height.
    const f32* p = v.data() + (size_t(y) * w + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Every primitive table this processor runs.
std::vector<std::unique_ptr<CVxCPUShaderContext>> Contexts() {
    std::vector<std::unique_ptr<CVxCPUShaderContext>> v;
    for (const Table& t : Tables()) {
        // A table joins the list when the processor has every feature it needs; the others are
        // left out without a message, so what these tests cover depends on the machine. The order
        // of Tables() is kept, and the NaN test takes the first entry as its SSE2 baseline.
        bool can = true;
        for (EVxCPUFeature f : t.needs) can = can && CVxCPUInfo::Get().Has(f);
        if (can) v.push_back(std::make_unique<CVxCPUShaderContext>(t.make()));
    }
    return v;
}

// ---- median networks ---------------------------------------------------

// The min and max of the machine: the second operand where unordered.
f32 MinS(f32 a, f32 b) { return a < b ? a : b; }
// Operand order matters once a NaN is present, because a comparison with NaN is false: MaxS(NaN,
// 1) is 1, but MaxS(1, NaN) is NaN. std::max returns its first operand in that case, so it cannot
// stand in here.
f32 MaxS(f32 a, f32 b) { return a > b ? a : b; }

// The values come in by copy because the network gets a writable pointer to them, while the
// callers go on stepping the same vector through its permutations or reusing it for TrueMedian. N
// is deduced from the exchange table, so table and length cannot drift apart.
template <size_t N>
f32 NetworkMedian(std::vector<f32> v, const SVxExchange (&net)[N], u32 at) {
    return VxRunMedianNetwork(v.data(), net, at, MinS, MaxS);
}
// The larger of the pair's minimum and the smaller of the pair's maximum and c. For (3, 1, 2): min
// is 1, max is 3, min(3, 2) is 2, and max(1, 2) gives 2.
f32 Median3(f32 a, f32 b, f32 c) { return MaxS(MinS(a, b), MinS(MaxS(a, b), c)); }

// The independent answer the networks are held against. nth_element places the element of rank
// size / 2, which is the exact median for an odd count. It reorders its input, hence the copy, and
// it needs ordered values, so no NaN may be passed in.
f32 TrueMedian(std::vector<f32> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

TEST(FxMedianNetworks, ExactForEveryOrderOfDistinctInputs) {
    for (u32 n : {3u, 5u, 7u}) {
        // The vector must start in ascending order: next_permutation returns false after the last
        // order, so starting anywhere else would skip the orders before it.
        std::vector<f32> v(n);
        std::iota(v.begin(), v.end(), 1.0f);
        u32 orders = 0;
        do {
            const f32 m = n == 3   ? Median3(v[0], v[1], v[2])
                          : n == 5 ? NetworkMedian(v, kVxMedian5Network, kVxMedian5At)
                                   : NetworkMedian(v, kVxMedian7Network, kVxMedian7At);
            // The inputs are 1 to n, so the median is the middle value: 7 / 2 + 1 = 4 for seven
            // inputs.
            ASSERT_EQ(m, f32(n / 2 + 1)) << "n " << n << " order " << orders;
            ++orders;
        } while (std::next_permutation(v.begin(), v.end()));
        // The factorials 3!, 5! and 7! prove that the loop really went through every order.
        EXPECT_EQ(orders, n == 3 ? 6u : n == 5 ? 120u : 5040u);
    }
    EXPECT_EQ(NetworkMedian({5, 1, 4, 2, 3}, kVxMedian5Network, kVxMedian5At), 3.0f);
}

// Every sequence over the values 0..n-1 covers every pattern of ties in every order.
TEST(FxMedianNetworks, ExactForEveryPatternOfTies) {
    for (u32 n : {3u, 5u, 7u}) {
        std::vector<f32> v(n, 0.0f);
        // There are n to the power n sequences: 27, 3125 and 823543. That is still quick to run
        // and fits easily in 32 bits. Since n slots hold at most n distinct values, no tie pattern
        // is left out.
        u32 total = 1;
        for (u32 i = 0; i < n; ++i) total *= n;
        for (u32 code = 0; code < total; ++code) {
            // The code is read as a number in base n, lowest digit first. For n = 3, code 5 gives
            // the digits 2, 1, 0, so v is (2, 1, 0) and the median must be 1.
            u32 c = code;
            for (u32 i = 0; i < n; ++i, c /= n) v[i] = f32(c % n);
            const f32 m = n == 3   ? Median3(v[0], v[1], v[2])
                          : n == 5 ? NetworkMedian(v, kVxMedian5Network, kVxMedian5At)
                                   : NetworkMedian(v, kVxMedian7Network, kVxMedian7At);
            ASSERT_EQ(m, TrueMedian(v)) << "n " << n << " code " << code;
        }
    }
}

// NaN and infinities through the median passes give bit for bit the SSE2
// result on every table (min and max take the second operand where unordered).
TEST(FxMedianNetworks, NaNAndInfinityGiveTheSameResultOnEveryTable) {
    // A width of 23 is not a multiple of any vector length, so each row also has a partial group
    // of pixels at its end.
    const u32 w = 23, h = 13;
    std::vector<f32> px = RandomPixels(size_t(w) * h * 4, 31);
    const f32 special[] = {std::numeric_limits<f32>::quiet_NaN(), std::numeric_limits<f32>::infinity(),
                           -std::numeric_limits<f32>::infinity()};
    // A step of 5 over 4 channels moves on by one channel each time, so floats 0, 5, 10 land in
    // red, green and blue. Together with the cycle of three specials, every channel meets NaN and
    // both infinities.
    for (size_t i = 0; i < px.size(); i += 5) px[i] = special[(i / 5) % 3];
    CVxScriptParser interp;
    auto ctxs = Contexts();
    for (const char* name : {"fxMedianFilter(3x3)H", "fxMedianFilter(3x3)V", "fxMedianFilter(5x5)H", "fxMedianFilter(5x5)V",
                             "fxMedianFilter(7x7)H", "fxMedianFilter(7x7)V"}) {
        // The baseline is the first context's result, so the SSE2 table has to come first in
        // Tables(). That context is compared with itself as well, which checks that a second run
        // repeats the first.
        const std::vector<f32> base = Run1(*ctxs[0], name, px, w, h, &interp);
        for (auto& ctx : ctxs) {
            const std::vector<f32> got = Run1(*ctx, name, px, w, h, &interp);
            // Bits are compared because == would reject two equal NaNs and accept +0 for -0. Two
            // NaNs count as the same even when their bits differ.
            for (size_t i = 0; i < got.size(); ++i)
                if (std::memcmp(&got[i], &base[i], 4) != 0 && !(std::isnan(got[i]) && std::isnan(base[i])))
                    FAIL() << name << ": float " << i << " is " << got[i] << ", SSE2 " << base[i];
        }
    }
}

TEST(FxMedianPasses, SevenMedianKeepsARampAndFiveMedianPicksTheMiddle) {
    CVxScriptParser interp;
    const u32 w = 19, h = 9;
    std::vector<f32> ramp(size_t(w) * h * 4);
    // Values rise along each row and down each column, so the median of a window is its own
    // centre, even at the borders. With clamped reads, x = 1 of row 0 sees 0, 0, 0, 1, 2, 3, 4 in
    // red, whose median is 1.
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            for (u32 c = 0; c < 4; ++c) ramp[(size_t(y) * w + x) * 4 + c] = f32(x) + 100.0f * f32(y) + f32(c);
    for (auto& ctx : Contexts()) {
        // Exact equality is right here because a median picks one of its inputs and does no
        // arithmetic on them.
        EXPECT_EQ(Run1(*ctx, "fxMedianFilter(7x7)H", ramp, w, h, &interp), ramp);
        EXPECT_EQ(Run1(*ctx, "fxMedianFilter(7x7)V", ramp, w, h, &interp), ramp);
        // (5, 1, 4, 2, 3) along the row around x = 2 of row 0.
        std::vector<f32> row = Flat(16, 8, 0, 0, 0, 0);
        // Sorted, the five values are 1, 2, 3, 4, 5. The pixel at x = 2 holds 4, so a pass that
        // merely copied its source would not give 3.
        const f32 seq[5] = {5, 1, 4, 2, 3};
        for (u32 x = 0; x < 5; ++x) row[x * 4] = seq[x];
        EXPECT_EQ(At(Run1(*ctx, "fxMedianFilter(5x5)H", row, 16, 8, &interp), 16, 2, 0)[0], 3.0f);
    }
}

// ---- Kuwahara, Bayer mosaic ------------------------------------------------

// On a plane x + 10 y every window has the same spread (summed in another
// order, so not bit for bit): the top-right mean wins.
TEST(FxKuwahara, FourEqualSpreadsGiveTheTopRightMean) {
    CVxScriptParser interp;
    const u32 w = 20, h = 12;
    std::vector<f32> plane(size_t(w) * h * 4);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            for (u32 c = 0; c < 4; ++c) plane[(size_t(y) * w + x) * 4 + c] = f32(x) * 0.01f + 0.1f * f32(y) + 0.001f * f32(c);
    for (auto& ctx : Contexts())
        for (u32 s : {2u, 3u}) {
            const std::vector<f32> got = Run1(*ctx, s == 2 ? "fxKuwaharaFilter(5x5)" : "fxKuwaharaFilter(7x7)", plane, w, h, &interp);
            // A margin of 4 keeps every window, which reaches at most 3 pixels, off the clamped
            // border, where the plane is no longer a plane and the spreads differ.
            for (u32 y = 4; y < h - 4; ++y)
                for (u32 x = 4; x < w - 4; ++x)
                    for (u32 c = 0; c < 3; ++c) {
                        // The winning window runs from x to x + s and from y - s to y, and the
                        // mean of a plane is its value at the window's centre, s / 2 right and s /
                        // 2 up. For s = 2 at (4, 4) in red that is 5 * 0.01 + 0.1 * 3 = 0.35.
                        const f32 want = (f32(x) + 0.5f * s) * 0.01f + 0.1f * (f32(y) - 0.5f * s) + 0.001f * f32(c);
                        ASSERT_NEAR(At(got, w, x, y)[c], want, 1e-5) << s << " at " << x << ", " << y;
                    }
        }
}

TEST(FxBayerMosaic, GreenRedBlueGreenByParityWithTheSourceAlpha) {
    CVxScriptParser interp;
    const std::vector<f32> px = Flat(16, 8, 0.1f, 0.2f, 0.3f, 0.7f);
    for (auto& ctx : Contexts()) {
        const std::vector<f32> got = RunList(*ctx, {NameOf(0xA7DDC4A2u)}, px, 16, 8, &interp);
        // Each source channel has its own value, so the result shows which one was taken: an even
        // row alternates green 0.2 and red 0.1, an odd row blue 0.3 and green 0.2. The pass writes
        // that one value to all three colours.
        const f32 want[2][2] = {{0.2f, 0.1f}, {0.3f, 0.2f}};  // [y parity][x parity]
        for (u32 y = 0; y < 8; ++y)
            for (u32 x = 0; x < 16; ++x) {
                auto p = At(got, 16, x, y);
                EXPECT_EQ(p[0], want[y % 2][x % 2]);
                EXPECT_EQ(p[1], p[0]);
                EXPECT_EQ(p[2], p[0]);
                EXPECT_EQ(p[3], 0.7f);
            }
    }
}

// ---- stylising ---------------------------------------------------------

TEST(FxStylise, FlatAreas) {
    CVxScriptParser interp;
    Set(interp, "exponent", 8);
    Set(interp, "ambient", 0.2, 0.3, 0.4, 0);
    Set(interp, "diffuse", 0.5, 0.6, 0.7, 0);
    Set(interp, "specular", 0.9, 0.8, 0.1, 0);
    Set(interp, "embossLevel", 0.3, 0.5, 0.2, 0);
    Set(interp, "desatCoeffs", 0.3, 0.6, 0.1, 0);
    const std::vector<f32> flat = Flat(16, 8, 0.4f, 0.6f, 0.2f, 0.9f);
    for (auto& ctx : Contexts()) {
        // Copperplate: N = (0, 0, 1), s = 0.8944, shine = s^8.
        auto p = At(Run1(*ctx, "fxCopperplate", flat, 16, 8, &interp), 16, 5, 3);
        // Here shine is about 0.41 and l is 0.12 + 0.30 + 0.04 = 0.46. Red is then 0.41 * 0.9 +
        // 0.46 * 0.5 * 1.2, about 0.645.
        const double shine = std::pow(0.8944, 8), l = 0.4 * 0.3 + 0.6 * 0.5 + 0.2 * 0.2;
        const double amb[3] = {0.2, 0.3, 0.4}, dif[3] = {0.5, 0.6, 0.7}, spc[3] = {0.9, 0.8, 0.1};
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], shine * spc[k] + l * dif[k] * (1 + amb[k]), 2e-4);
        EXPECT_EQ(p[3], 0.9f);
        // Crayon: m = 1e-8, 1 - 1e-4.
        p = At(Run1(*ctx, "fxCrayonDrawing", flat, 16, 8, &interp), 16, 0, 0);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], 1 - 1e-4, 1e-7);
        // Emboss: dot(0, w) + 1/3.
        p = At(Run1(*ctx, "fxEmboss", flat, 16, 8, &interp), 16, 15, 7);
        // Pixel (15, 7) is the last of the frame, so its neighbours to the right and below are
        // clamped ones. They must not add a false edge.
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(p[k], 1.0f / 3);
        // Sobel: a uniform image (its border included) gives 0, never NaN.
        const std::vector<f32> sobel = Run1(*ctx, "fxSobelOperator", flat, 16, 8, &interp);
        // Every fourth float is alpha, which is taken from the source. The comparison also catches
        // NaN, since NaN equals nothing.
        for (size_t i = 0; i < sobel.size(); ++i) EXPECT_EQ(sobel[i], i % 4 == 3 ? 0.9f : 0.0f);
    }
}

TEST(FxStylise, PaletteCutAndDitherThresholds) {
    CVxScriptParser interp;
    Set(interp, "numOfColors", 4);
    Set(interp, "invNumOfColors", 0.25);
    // The three colours cover the cases: 0.3 lies in range, 1.7 above it and -0.2 below it.
    std::vector<f32> px = Flat(16, 8, 0.3f, 1.7f, -0.2f, 0.5f);
    for (auto& ctx : Contexts()) {
        auto p = At(Run1(*ctx, "fxPaletteCut", px, 16, 8, &interp), 16, 3, 3);
        EXPECT_EQ(p[0], 0.25f);  // floor(1.7) / 4
        EXPECT_EQ(p[1], 1.0f);   // clamped to 1 first
        // The clamp comes before the rounding here too. Unclamped, -0.2 * 4 + 0.5 = -0.3 would
        // floor to -1 and give -0.25.
        EXPECT_EQ(p[2], 0.0f);
        EXPECT_EQ(p[3], 0.5f);
    }
    // One colour, c = 0.5: floor(0.5 + t) shows each threshold.
    Set(interp, "numOfColors", 1);
    Set(interp, "invNumOfColors", 1);
    px = Flat(16, 8, 0.5f, 0.5f, 0.5f, 0.25f);
    const f32 red[2][2] = {{0, 1}, {1, 0}};  // [y parity][x parity]: t = 0.25 gives 0, 0.75 gives 1
    for (auto& ctx : Contexts()) {
        const std::vector<f32> got = Run1(*ctx, "fxDithering", px, 16, 8, &interp);
        for (u32 y = 0; y < 2; ++y)
            for (u32 x = 0; x < 2; ++x) {
                // The offsets 6 and 2 are even, so (x, y) keeps its parity and can index the 2 x 2
                // pattern directly.
                auto p = At(got, 16, x + 6, y + 2);
                EXPECT_EQ(p[0], red[y][x]) << x << ", " << y;
                EXPECT_EQ(p[2], red[y][x]);
                // Green uses the opposite threshold of red and blue at each pixel, so exactly one
                // of the two groups is lit.
                EXPECT_EQ(p[1], 1 - red[y][x]);
                EXPECT_EQ(p[3], 0.25f);
            }
    }
}

TEST(FxStylise, TintingSelectsTheLastBlendThatHolds) {
    // inv is 1 - col in each channel, for example 1 - 0.3 = 0.7 in green. The pass receives it as
    // a uniform of its own, so the two must be changed together.
    const f32 c[4] = {0.4f, 0.6f, 0.2f, 0.8f}, col[4] = {0.5f, 0.3f, 0.9f, 0.1f}, inv[4] = {0.5f, 0.7f, 0.1f, 0.9f};
    const std::vector<f32> px = Flat(16, 8, c[0], c[1], c[2], c[3]);
    // The expected value of each blend by its cmp index: multiply, add, screen, maximum, minimum.
    // Screen uses inv in place of 1 - col.
    auto blend = [&](int i, int k) -> f32 {
        switch (i) {
            case 0:
                return c[k] * col[k];
            case 1:
                return c[k] + col[k];
            case 2:
                return 1 - (1 - c[k]) * inv[k];
            case 3:
                return std::max(c[k], col[k]);
            default:
                return std::min(c[k], col[k]);
        }
    };
    for (auto& ctx : Contexts())
        for (int sel = -1; sel < 5; ++sel) {
            CVxScriptParser interp;
            Set(interp, "color", col[0], col[1], col[2], col[3]);
            Set(interp, "invColor", inv[0], inv[1], inv[2], inv[3]);
            // sel alone (or none), and then sel together with every earlier one.
            for (bool earlier : {false, true}) {
                // A cmp value of 0 switches its blend on and -1 switches it off, so the boundary
                // itself counts as holding. For sel = 3 with the earlier ones, cmp0 to cmp3 are 0
                // and cmp4 is -1, and blend 3 must win.
                for (int i = 0; i < 5; ++i) Set(interp, ("cmp" + std::to_string(i)).c_str(), i == sel || (earlier && i < sel) ? 0.0 : -1.0);
                auto p = At(Run1(*ctx, "fxTinting", px, 16, 8, &interp), 16, 4, 4);
                // With no blend selected the plain colour comes out. Alpha is checked too, since
                // it goes through the same blend as the colours.
                for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(p[k], sel < 0 ? col[k] : blend(sel, k)) << "blend " << sel << " channel " << k;
            }
        }
}

TEST(FxStylise, NightSepiaAndTheStripLooks) {
    CVxScriptParser interp;
    Set(interp, "colorTone", 1, 0.5, 0.25, 1);
    Set(interp, "IQMask", 0, 0.05, -0.03, 0);
    std::vector<f32> px = Flat(16, 8, -0.1f, 0.1f, 0.0f, 0.6f);  // X < 0.01
    // Pixel 20 is (4, 1) and pixel 21 is (5, 1) in a frame 16 wide.
    px[4 * 20 + 0] = 0.3f, px[4 * 20 + 1] = 0.2f, px[4 * 20 + 2] = 0.5f;
    // Red rises by 0.2, which adds 0.2 * 0.2989 to the luma, and blue falls by that amount divided
    // by its own weight, to about -0.02. The sums therefore agree.
    px[4 * 21 + 0] = 0.5f, px[4 * 21 + 1] = 0.2f, px[4 * 21 + 2] = 0.5f - 0.2f * 0.2989f / 0.1144f;  // same luma as pixel 20
    for (auto& ctx : Contexts()) {
        auto p = At(Run1(*ctx, "fxNight", px, 16, 8, &interp), 16, 0, 0);
        const double Y = 0.2654 * -0.1 + 0.6704 * 0.1, Z = 0.0248 * -0.1 + 0.1248 * 0.1;
        // X is below 0.01, so 0.01 takes its place as the divisor. Y is 0.0405 and Z is 0.01,
        // which gives 0.0405 * (1.33 * 6.05 - 1.68), about 0.258.
        const double V = Y * (1.33 * (1 + (Y + Z) / 0.01) - 1.68);
        EXPECT_NEAR(p[0], V, 1e-5 * std::fabs(V));
        EXPECT_NEAR(p[1], V * 0.5, 1e-5 * std::fabs(V));
        EXPECT_EQ(p[3], 0.6f);
        const std::vector<f32> sepia = Run1(*ctx, "fxSepiaTone", px, 16, 8, &interp);
        // The two pixels differ in colour but not in luma, so equal results show that the tone
        // depends on luma alone.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(At(sepia, 16, 4, 1)[k], At(sepia, 16, 5, 1)[k], 1e-6);
        const std::vector<f32> two = RunList(*ctx, {NameOf(0x9F16597Cu)}, px, 16, 8, &interp);
        auto q = At(two, 16, 4, 1);
        EXPECT_EQ(q[0], 0.3f);
        // Red passes through unchanged, while green and blue share one mix of the two: 0.8 * 0.2 +
        // 0.2 * 0.5 = 0.26.
        EXPECT_NEAR(q[1], 0.8 * 0.2 + 0.2 * 0.5, 1e-7);
        EXPECT_EQ(q[2], q[1]);
    }
}

TEST(FxStylise, KeptAsSpecified) {
    CVxScriptParser interp;
    // Outline with a line width of 3: a strong edge gives 1 - 3 = -2 times the pixel.
    Set(interp, "lineWidth", 3);
    std::vector<f32> px = Flat(16, 8, 0.1f, 0.1f, 0.1f, 0.5f);
    // The right half jumps to 2.0 in red and green, which puts the edge between columns 7 and 8.
    // Column 7 is still 0.1 itself, so its result is 0.1 * -2 = -0.2, not clamped to zero. Column
    // 2 lies away from the edge and keeps its value.
    for (u32 y = 0; y < 8; ++y)
        for (u32 x = 8; x < 16; ++x) px[(y * 16 + x) * 4] = px[(y * 16 + x) * 4 + 1] = 2.0f;
    // Inversion mixes alpha by inverse.w; tinting leaves alpha to the blends.
    Set(interp, "inverse", 0, 0, 0, 1);
    for (auto& ctx : Contexts()) {
        auto p = At(Run1(*ctx, "fxOutline", px, 16, 8, &interp), 16, 7, 3);
        EXPECT_FLOAT_EQ(p[0], -0.2f);
        EXPECT_EQ(p[3], 0.5f);
        EXPECT_EQ(At(Run1(*ctx, "fxOutline", px, 16, 8, &interp), 16, 2, 3)[0], 0.1f);
        EXPECT_FLOAT_EQ(At(Run1(*ctx, "fxInversion", px, 16, 8, &interp), 16, 2, 3)[3], 0.5f);
        // An alpha of 0.5 is its own inverse, so this second value is the one that shows the
        // inversion: 1 - 0.25 = 0.75.
        EXPECT_FLOAT_EQ(At(Run1(*ctx, "fxInversion", Flat(16, 8, 0, 0, 0, 0.25f), 16, 8, &interp), 16, 2, 3)[3], 0.75f);
    }
    // A line width of 0 makes the factor 1 - 0 = 1 even on the edge, so the whole image must come
    // back exactly.
    CVxScriptParser zero;
    Set(zero, "lineWidth", 0);
    for (auto& ctx : Contexts()) EXPECT_EQ(Run1(*ctx, "fxOutline", px, 16, 8, &zero), px);
}

// The cube on unit 2 at sat(c) 0.75 + 1/64; without a cube there the run fails before it reads.
TEST(FxStylise, ThreeStripReadsTheCubeAndNeedsOne) {
    constexpr u32 n = 9;
    std::vector<f32> cube(size_t(n) * n * n * 4);
    for (u32 z = 0; z < n; ++z)
        for (u32 y = 0; y < n; ++y)
            for (u32 x = 0; x < n; ++x) {
                // Each texel stores its own position from 0 to 1, red along x, green along y and
                // blue along z. A lookup therefore returns the place it was read from, and swapped
                // axes would show at once.
                f32* t = &cube[((size_t(z) * n + y) * n + x) * 4];
                t[0] = f32(x) / (n - 1), t[1] = f32(y) / (n - 1), t[2] = f32(z) / (n - 1), t[3] = 1;
            }
    CVxScriptParser interp;
    const std::vector<f32> px = Flat(16, 8, 0.5f, 2.0f, -1.0f, 0.3f);
    for (auto& ctx : Contexts()) {
        ASSERT_TRUE(ctx->BindTexture(2, n, n, n, kVxTexture3D, 4, cube.data(), 0));
        auto p = At(Run1(*ctx, "fxTechnicolor(3strip)", px, 16, 8, &interp), 16, 1, 1);
        // Turns a saturated colour into the expected lookup. A coordinate u falls at texel u * n -
        // 0.5, and dividing by n - 1 gives the stored value. For s = 0.5: u = 0.390625, texel
        // 3.015625, result about 0.377.
        auto want = [&](double s) { return ((s * 0.75 + 0.015625) * n - 0.5) / (n - 1); };
        EXPECT_NEAR(p[0], want(0.5), 1e-5);
        EXPECT_NEAR(p[1], want(1.0), 1e-5);
        // For s = 0 the position is 0.140625 - 0.5, left of the first texel's centre, where the
        // clamped lookup stays at 0.
        EXPECT_NEAR(p[2], std::max(want(0.0), 0.0), 1e-5);
        EXPECT_EQ(p[3], 0.3f);
        // A 2D table on unit 2 is refused: the destination stays as it was.
        std::vector<f32> table(64 * 4 * 4, 0.5f);
        // This replaces the cube on the same unit, so it has to come after the cube checks.
        ASSERT_TRUE(ctx->BindTexture(2, 64, 4, 1, kVxTexture2D, 4, table.data(), 0));
        bool ok = true;
        const std::vector<f32> out = RunList(*ctx, {CVxString("fxTechnicolor(3strip)")}, px, 16, 8, &interp, nullptr, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(out, std::vector<f32>(out.size(), 0.0f));
    }
    // A new context is needed here, because those in the loop have already had a texture bound to
    // unit 2.
    CVxCPUShaderContext fresh;
    bool ok = true;
    RunList(fresh, {CVxString("fxTechnicolor(3strip)")}, px, 16, 8, &interp, nullptr, &ok);
    EXPECT_FALSE(ok) << "no cube bound";
}

// ---- filters -------------------------------------------------------------

TEST(FxFilters, AntiAliasMasksAOnePixelLineAndComposesOnlyThere) {
    CVxScriptParser interp;
    const u32 w = 20, h = 12;
    std::vector<f32> horizontal = Flat(w, h, 0.05f, 0.05f, 0.05f, 1), vertical = horizontal;
    // Three floats per pixel are set, so the line differs from its surroundings in colour while
    // alpha stays 1.
    for (u32 x = 0; x < w; ++x) std::fill_n(&horizontal[(5 * w + x) * 4], 3, 0.9f);
    for (u32 y = 0; y < h; ++y) std::fill_n(&vertical[(y * w + 7) * 4], 3, 0.9f);
    Set(interp, "w1", 0.5);
    Set(interp, "invSum", 0.5);
    for (auto& ctx : Contexts()) {
        const std::vector<f32> mh = Run1(*ctx, "fxAntiAliasH", horizontal, w, h, &interp);
        const std::vector<f32> mv = Run1(*ctx, "fxAntiAliasV", vertical, w, h, &interp);
        for (u32 y = 0; y < h; ++y)
            for (u32 x = 0; x < w; ++x) {
                // The two masks use different channels: the horizontal pass is read in red, the
                // vertical one in alpha.
                EXPECT_EQ(At(mh, w, x, y)[0], y == 5 ? 1.0f : 0.0f) << x << ", " << y;
                EXPECT_EQ(At(mv, w, x, y)[3], x == 7 ? 1.0f : 0.0f) << x << ", " << y;
            }
        // The composer: the mask on unit 0, the image on unit 1.
        const std::vector<f32> out = Run1(*ctx, "fxAntiAliasComposerH", mh, w, h, &interp, &horizontal);
        for (u32 y = 0; y < h; ++y) {
            // On the line, the neighbours above and below are 0.05 each, and w1 = 0.5 weights
            // their sum of 0.1: (0.9 + 0.05) * 0.5 = 0.475. The other rows have a zero mask and
            // keep 0.05.
            const f32 want = y == 5 ? (0.9f + 0.5f * 0.1f) * 0.5f : 0.05f;
            EXPECT_FLOAT_EQ(At(out, w, 9, y)[0], want) << y;
        }
    }
}

TEST(FxFilters, BloomWithThresholdZeroReadsZeroForNegativePixels) {
    CVxScriptParser interp;
    // All seven weights are nonzero, so a negative pixel let through at any tap would make the sum
    // differ from zero.
    for (const char* w : {"w1", "w2", "w3", "w4", "w5", "w6", "w7"}) Set(interp, w, 0.7);
    Set(interp, "invSum", 0.3);
    Set(interp, "threshold", 0);
    const std::vector<f32> px = RandomPixels(32 * 9 * 4, 5, -2.0f, -0.001f);
    for (auto& ctx : Contexts()) EXPECT_EQ(Run1(*ctx, "fxBloomH", px, 32, 9, &interp), std::vector<f32>(px.size(), 0.0f));
}

// The two glow passes as one chain: with invSum = 1 / (1 + 2 sum w) an image
// at or below 1 blurs to exactly 1 and the vertical pass returns the image.
TEST(FxFilters, HighlightGlowOfAnImageAtOrBelowOneIsTheImage) {
    CVxScriptParser interp;
    Set(interp, "w1", 0.5);
    Set(interp, "w2", 0.25);
    Set(interp, "w3", 0.125);
    Set(interp, "w4", 0.125);
    Set(interp, "invSum", 0.25);
    Set(interp, "amplif", 3);
    const std::vector<f32> px = RandomPixels(24 * 10 * 4, 7, -1.0f, 1.0f);
    for (auto& ctx : Contexts()) EXPECT_EQ(RunList(*ctx, {NameOf(0x68BF4148u), NameOf(0x92B07C2Bu)}, px, 24, 10, &interp), px);
}

TEST(FxFilters, Day2NiteMixesByTheNightDifferenceAndKeepsBrightAreas) {
    CVxScriptParser interp;
    Set(interp, "invSum", 1);
    Set(interp, "colorTone", 1);
    Set(interp, "desat", -10);
    // The differences cover each branch of the mix: below 0, exactly 0, inside, exactly 1, and two
    // beyond 1.
    const f32 d[6] = {-0.5f, 0.0f, 0.5f, 1.0f, 4.0f, 9.0f};
    std::vector<f32> px = Flat(16, 8, 0.2f, 0.2f, 0, 0.5f), image = Flat(16, 8, 0.3f, 0.4f, 0.5f, 0.6f);
    // Each difference fills two neighbouring columns, 2i and 2i + 1, and is added to red alone.
    // The check below reads the left one of each pair.
    for (u32 y = 0; y < 8; ++y)
        for (u32 i = 0; i < 6; ++i) px[(y * 16 + 2 * i) * 4] = px[(y * 16 + 2 * i + 1) * 4] = 0.2f + d[i];
    for (auto& ctx : Contexts()) {
        const std::vector<f32> out = Run1(*ctx, "fxDay2NiteV", px, 16, 8, &interp, &image);
        for (u32 i = 0; i < 6; ++i) {
            // The mix factor is 0 for a negative difference, 1 from 0 to 1 inclusive, and falls
            // off beyond that. For d = 4 it is about 0.758, so red becomes 0.2 + 0.758 * 4, about
            // 3.23.
            const double t = d[i] < 0 ? 0 : d[i] <= 1 ? 1 : std::pow(double(d[i]), -0.2);
            EXPECT_NEAR(At(out, 16, 2 * i, 3)[0], t * (0.2 + d[i]) + (1 - t) * 0.2, 2e-3) << "d " << d[i];
            // Alpha comes from the image on unit 1, which has 0.6, and not from the source, which
            // has 0.5.
            EXPECT_EQ(At(out, 16, 2 * i, 3)[3], 0.6f);
        }
    }
    // With desat raised from -10 to 10 every pixel counts as bright, and the image on unit 1 must
    // come back exactly.
    Set(interp, "desat", 10);
    for (auto& ctx : Contexts()) EXPECT_EQ(Run1(*ctx, "fxDay2NiteV", px, 16, 8, &interp, &image), image);
}

TEST(FxFilters, DegrainPassesAreTheSecondarySmoothing) {
    CVxScriptParser interp;
    Set(interp, "maxDiff3", 0.3, 0.6, 0, 0);
    Set(interp, "maxDiff5", 0.3, 0.6, 0, 0);
    Set(interp, "strength", 0);
    const std::vector<f32> px = RandomPixels(29 * 17 * 4, 11, 0.0f, 1.0f), other = RandomPixels(29 * 17 * 4, 12);
    for (auto& ctx : Contexts()) {
        // Both passes get the same uniforms and pixels, so the results must match exactly rather
        // than within a tolerance.
        EXPECT_EQ(Run1(*ctx, "fxDegrainPass1", px, 29, 17, &interp), Run1(*ctx, "SecondaryPass1", px, 29, 17, &interp));
        // A strength of 0 leaves nothing of the smoothing, and the image on unit 1 comes out
        // untouched.
        EXPECT_EQ(Run1(*ctx, "fxDegrainPass2", px, 29, 17, &interp, &other), other);
    }
}

// ---- hostile inputs ----------------------------------------------------------

// 1x1, 1xN and Nx1 frames (every neighbour clamped) and hostile colour
// counts run on guarded frames without reading outside them.
TEST(FxHostile, TinyFramesAndHostileUniforms) {
    u32 n = 0;
    const SVxShaderPass* table = VxShaderPasses(&n);
    std::vector<CVxString> mine;
    // rfind with position 0 tests for a prefix. The three keys add passes that are picked by key
    // whatever their name, and a pass without a reference is left out.
    for (u32 i = 0; i < n; ++i)
        if (passref::Find(table[i].key) && (std::string(table[i].name).rfind("fx", 0) == 0 || table[i].key == 0xA7DDC4A2u ||
                                            table[i].key == 0x68BF4148u || table[i].key == 0x92B07C2Bu))
            mine.emplace_back(table[i].name);
    // Guards the selection itself: a renamed prefix or a missing reference would otherwise shorten
    // the list and let the test pass with little run.
    ASSERT_GE(mine.size(), 34u);
    // Colour counts of 0, negative and 1e30 (with their inverses), a line width of 0.
    const double colours[3][2] = {{0, 0}, {-3, -1.0 / 3}, {1e30, 1e-30}};
    for (const auto& c : colours) {
        CVxScriptParser interp;
        Set(interp, "numOfColors", c[0]);
        Set(interp, "invNumOfColors", c[1]);
        Set(interp, "lineWidth", 0);
        for (auto [w, h] : {std::pair<u32, u32>{1, 1}, {1, 23}, {23, 1}, {2, 9}}) {
            // The seed is derived from the size, so each frame has its own pixels and a failure
            // can be repeated.
            const std::vector<f32> px = RandomPixels(size_t(w) * h * 4, w * 31 + h, -3.0f, 3.0f);
            std::vector<f32> cube(8 * 8 * 8 * 4, 0.5f), unit1 = RandomPixels(size_t(w) * h * 4, 3);
            for (const CVxString& name : mine) {
                // A new context for each run, so no state left by one pass can help or hinder the
                // next.
                CVxCPUShaderContext ctx;
                // The cube and the second image are bound for every pass, needed or not, so that
                // no run is refused for want of a texture.
                ctx.BindTexture(2, 8, 8, 8, kVxTexture3D, 4, cube.data(), 0);
                GuardedFrame src(w, h, 4), dst(w, h, 4);
                src.Fill(px);
                ctx.BindTexture(1, w, h, 1, kVxTextureRectangle, 4, unit1.data(), 0);
                EXPECT_TRUE(ctx.RunPasses(dst.fb(), src.fb(), &name, 1, &interp, 1, 1.0f, nullptr, 0, 0, nullptr, 0)) << name.GetText();
            }
        }
    }
}

// ---- neighbourhood passes at many sizes ------------------------------------

// Widths 9 to 31 and heights 8 to 40, in place and out of place, direct and
// staged rows: the ring and interior fetches at reach up to 7 must give the
// clamped reference everywhere.
TEST(FxNeighbourhood, EverySizeInPlaceAndOutOfPlaceEqualsTheReference) {
    const u32 keys[] = {VxPassKey("fxBloomH"),
                        VxPassKey("fxBloomV"),
                        VxPassKey("fxKuwaharaFilter(7x7)"),
                        VxPassKey("fxKuwaharaFilter(5x5)"),
                        VxPassKey("fxMedianFilter(7x7)V"),
                        VxPassKey("fxMedianFilter(5x5)H"),
                        VxPassKey("fxDay2NiteH"),
                        VxPassKey("fxSobelOperator"),
                        VxPassKey("fxDegrainPass2"),
                        VxPassKey("fxAntiAliasComposerV"),
                        0x92B07C2Bu};
    // One generator with a fixed seed serves all keys in turn. Runs are repeatable, but adding or
    // moving a key can change the uniforms drawn for the keys after it.
    std::mt19937 rng(99);
    CVxCPUShaderContext ctx;
    for (u32 key : keys) {
        const passref::SPassReference* ref = passref::Find(key);
        ASSERT_TRUE(ref) << std::hex << key;
        const CVxString name = NameOf(key);
        CVxScriptParser interp;
        static const char* kSuffix[4] = {".x", ".y", ".z", ".w"};
        for (const passref::UniformRange& u : ref->uniforms) {
            // Each component gets its own draw from the reference's range, so a pass that reads
            // the wrong component gives a different result.
            std::uniform_real_distribution<double> d(u.lo, u.hi);
            for (const char* s : kSuffix) interp.SetVariable((std::string(u.name) + s).c_str(), nullptr, d(rng));
        }
        // These 23 successive widths include every remainder modulo 4, 8 and 16, so each possible
        // leftover at the end of a row occurs.
        for (u32 w = 9; w <= 31; w += 1)
            for (u32 h : {8u, 9u, 12u, 15u, 16u, 17u, 23u, 31u, 40u}) {
                // Patches with hard edges, so clamped and unclamped reads differ.
                std::vector<f32> px(size_t(w) * h * 4);
                // 24 floats make six RGBA colours.
                const std::vector<f32> patch = RandomPixels(24, w * 100 + h, -0.5f, 1.5f);
                for (u32 y = 0; y < h; ++y)
                    for (u32 x = 0; x < w; ++x)
                        for (u32 c = 0; c < 4; ++c) px[(size_t(y) * w + x) * 4 + c] = patch[((x / 3 + y / 2 + x * y) % 6) * 4 + c];
                const std::vector<f32> unit1 = RandomPixels(size_t(w) * h * 4, w + 7 * h);
                // The reference reads px and not the frame, because an in-place run overwrites its
                // own source.
                passref::Texture in{px.data(), w, h, 1, 4, kVxTextureRectangle, int64_t(w) * 4};
                passref::Texture t1{unit1.data(), w, h, 1, 4, kVxTextureRectangle, int64_t(w) * 4};
                passref::Pixel p;
                p.unit[0] = &in;
                p.unit[1] = &t1;
                p.vars = &interp;
                const u8 on[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
                p.switches = on;
                for (int mode = 0; mode < 4; ++mode) {
                    // Modes 0 and 1 run in place, 2 and 3 out of place; even modes use direct
                    // rows, odd ones staged rows.
                    const bool inPlace = mode < 2, direct = mode % 2 == 0;
                    const u32 stride = direct ? DirectStride(w) : StagedStride(w);
                    // Frames are made and filled anew for each mode, since an in-place run has
                    // replaced the source pixels.
                    GuardedFrame src(w, h, 4, stride), dst(w, h, 4, stride);
                    src.Fill(px);
                    ASSERT_TRUE(ctx.BindTexture(1, w, h, 1, kVxTextureRectangle, 4, unit1.data(), 0));
                    // In place, source and destination are the same frame, so a pass that read a
                    // row it had already written would differ from the reference.
                    GuardedFrame& out = inPlace ? src : dst;
                    ASSERT_TRUE(ctx.RunPasses(out.fb(), src.fb(), &name, 1, &interp, 1, 1.0f, nullptr, 0, 0, nullptr, 0));
                    const std::vector<f32> got = out.Pixels();
                    for (u32 y = 0; y < h; ++y)
                        for (u32 x = 0; x < w; ++x) {
                            // The reference takes both the integer position and the pixel centre,
                            // which lies half a pixel further on: pixel 3 has x = 3.5.
                            p.ix = x, p.iy = y, p.x = x + 0.5, p.y = y + 0.5;
                            const passref::Px want = ref->fn(p);
                            // Where a pass has a scale, the relative tolerance is applied to that
                            // size as well, so a small result of large terms is not held to its
                            // own small size.
                            const double absTol = ref->absTol + (ref->scale ? ref->relTol * ref->scale(p) : 0.0);
                            for (u32 c = 0; c < 4; ++c) {
                                double e = passref::Excess(got[(size_t(y) * w + x) * 4 + c], want[c], absTol, ref->relTol);
                                // Some references allow a second result. It is worked out only
                                // after the first has missed its tolerance, and the closer of the
                                // two counts.
                                if (ref->alternative && e > 0)
                                    e = std::min(
                                        e, passref::Excess(got[(size_t(y) * w + x) * 4 + c], ref->alternative(p)[c], absTol, ref->relTol));
                                ASSERT_LE(e, 0) << ref->name << " " << w << "x" << h << (inPlace ? " in place" : " out of place")
                                                << (direct ? " direct" : " staged") << " at " << x << ", " << y << " channel " << c;
                            }
                        }
                }
            }
    }
}

}  // namespace

// Named cases of the HLS, grading, curve, debayer and neighbourhood passes
// that random references do not pin down: black and grey in the HLS key,
// weights at their limits, the order of grading steps, the hue coordinate
// of chained curves, site tables of every filter order, and the artifact
// remover's black pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "NeighbourhoodReference.h"
#include "RunnerTestSupport.h"

using namespace runnertest;

namespace {

using Vars = std::vector<std::pair<std::string, passref::Px>>;

// One texture binding for RunOn, handed to BindTexture with a depth of 1. The struct only borrows
// its texels.
struct Unit {
    u32 unit, width, height, target, channels;
    // Not owned: the vector behind this pointer has to stay alive and unresized until RunOn
    // returns.
    const f32* data;
};

// Runs the named passes over a w x h image of ch channels (packed rows)
// and returns the RGBA result.
std::vector<f32> RunOn(std::initializer_list<const char*> names, const std::vector<f32>& px, u32 w, u32 h, u32 ch, const Vars& vars,
                       std::vector<u8> switches = {}, std::vector<Unit> units = {}) {
    // A fresh context and parser for each call, so no uniform or texture carries over from one run
    // to the next within a test.
    CVxCPUShaderContext ctx;
    CVxScriptParser interp;
    static const char* kSuffix[4] = {".x", ".y", ".z", ".w"};
    // A four-component uniform is stored as four scalars: {"shift", {0, 0.2, 0, 0}} sets shift.x,
    // shift.y, shift.z and shift.w. Components the pass does not use are set as well.
    for (const auto& [n, v] : vars)
        for (int k = 0; k < 4; ++k) interp.SetVariable((n + kSuffix[k]).c_str(), nullptr, v[k]);
    for (const Unit& u : units) EXPECT_TRUE(ctx.BindTexture(u.unit, u.width, u.height, 1, u.target, u.channels, u.data, 0));
    // The destination has four channels even when the source is a one-channel mosaic, so results
    // are indexed by 4 per pixel in all tests.
    GuardedFrame src(w, h, ch), dst(w, h, 4);
    src.Fill(px);
    std::vector<CVxString> n;
    for (const char* s : names) n.emplace_back(s);
    // Short lists are padded with zeros to the sixteen switches handed over, so {0, 0, 1} turns on
    // switch 2 alone and an empty list turns all of them off.
    switches.resize(16);
    // All names go into a single RunPasses call, so {"Contrast", "HLS"} is a chain in which the
    // second pass reads what the first one wrote. A failed run is reported but does not stop the
    // test; the pixels are still returned.
    EXPECT_TRUE(ctx.RunPasses(dst.fb(), src.fb(), n.data(), u32(n.size()), &interp, 1, 1.0f, nullptr, 0, 0, switches.data(), 0));
    return dst.Pixels();
}

// Pushes all four components for each pixel, so the result is only usable as a four-channel source
// of the same w x h.
std::vector<f32> Flat(u32 w, u32 h, passref::Px c) {
    std::vector<f32> v;
    for (u32 i = 0; i < w * h; ++i)
        for (double x : c) v.push_back(f32(x));
    return v;
}

// One pixel repeated, keyed with a single-pixel smoothing.
const Vars kNoSmoothing = {{"center", {1, 1, 1, 1}}, {"side", {0, 0, 0, 0}}, {"corner", {0, 0, 0, 0}}, {"invSum", {1, 1, 1, 1}}};
// A key factor is Sat((tolerance - distance) * oneOver). The two are passed separately rather than
// one derived from the other, which lets tests use pairs that are not reciprocals, such as 0 with
// 0 or 0.5 with 1e30. Uniforms in more are appended last, after the smoothing and the key.
Vars Key(passref::Px middle, passref::Px tolerance, passref::Px oneOver, Vars more = {}) {
    Vars v = kNoSmoothing;
    v.push_back({"middleHLS", middle});
    v.push_back({"toleranceHLS", tolerance});
    v.push_back({"oneOverToleranceHLS", oneOver});
    v.insert(v.end(), more.begin(), more.end());
    return v;
}

// Black has L = 0 and a sum of channels of 0, so S = 1e-10 / 0 is +inf. That infinite saturation
// distance is what shuts the key: with a tolerance of 0.5 and a factor of 1e30, hue (1/3 away from
// 0) and lightness both give a full 1, and saturation alone brings the product to 0.
TEST(HLSKey, BlackHasKeyZeroWhateverTheTolerances) {
    // Zero tolerances too: (0 - inf) * 0 must not key black in.
    for (auto [tol, over] : {std::pair{1e30, 1.0}, std::pair{0.0, 0.0}, std::pair{0.5, 1e30}}) {
        const Vars v = Key({0, 0, 0, 0}, {tol, tol, tol, 0}, {over, over, over, 0}, {{"offset", {0.5, 0.5, 0.5, 0.5}}});
        // Any nonzero key would lift the pixel by up to 0.5, so an exact 0 in green is enough to
        // show that the key was 0.
        const std::vector<f32> out = RunOn({"QualifiedOffset_4ZDMOJJ"}, Flat(3, 3, {0, 0, 0, 1}), 3, 3, 4, v);
        for (u32 i = 0; i < 9; ++i) EXPECT_EQ(out[4 * i + 1], 0.0f) << "black stays out of every range, tolerance " << tol;
    }
}

// Each factor is (0 - distance) * 0, which is zero for finite distances, even at distance 0. A
// gain of 3 would be obvious if the key opened at all; with key 0 the pixels have to come back bit
// for bit, so the comparison is exact.
TEST(HLSKey, ZeroTolerancesKeyNothing) {
    const std::vector<f32> px = RandomPixels(16 * 4, 3, 0.0f, 1.0f);
    const Vars v = Key({0.3, 0.5, 0.5, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {{"gain", {3, 3, 3, 3}}});
    EXPECT_EQ(RunOn({"QualifiedGain_1WAYAK1"}, px, 4, 4, 4, v), px);
}

// Grey 0.4 has no channel difference, so d is held at 1e-10 and S is about 1.25e-10, while green
// wins the tie and gives H = 1/3. Middle hue 0.3333333 yields (0.01 - 0) * 100 = 1 and the full
// offset; 0.3 is 0.033 away, beyond the tolerance of 0.01, and yields 0.
TEST(HLSKey, GreyHasHueOneThirdAndNearlyNoSaturation) {
    for (auto [hue, keyed] : {std::pair{0.3333333, true}, std::pair{0.3, false}}) {
        const Vars v = Key({hue, 0.4, 0, 0}, {0.01, 0.01, 0.01, 0}, {100, 100, 100, 0}, {{"offset", {1, 1, 1, 1}}});
        const std::vector<f32> out = RunOn({"QualifiedOffset_4ZDMOJJ"}, Flat(2, 1, {0.4, 0.4, 0.4, 1}), 2, 1, 4, v);
        EXPECT_NEAR(out[0], keyed ? 1.4f : 0.4f, 1e-4) << "middle hue " << hue;
    }
}

TEST(HLSKey, HueDistanceWrapsAround) {
    // (1, 0, 0.3) has H = 0.95, L = 0.5, S = 1: 0.1 from a middle hue of 0.05.
    const Vars v = Key({0.05, 0.5, 1, 0}, {0.2, 1, 1, 0}, {1, 1, 1, 0}, {{"offset", {1, 1, 1, 1}}});
    // The plain difference of 0.9 exceeds the tolerance of 0.2 and would give key 0. Wrapped to
    // 0.1 it gives (0.2 - 0.1) * 1 = 0.1, lightness and saturation give 1, and green rises from 0
    // to 0.1.
    const std::vector<f32> out = RunOn({"QualifiedOffset_4ZDMOJJ"}, Flat(1, 1, {1, 0, 0.3, 1}), 1, 1, 4, v);
    EXPECT_NEAR(out[1], 0.1f, 1e-5);
}

TEST(HLSShift, BlackGetsFullSaturationAndZeroShiftKeepsColours) {
    // Only lightness is shifted, by 0.2. The infinite saturation of black is clamped to 1 after
    // the shift, so the result is a pure green instead of a grey.
    std::vector<f32> out = RunOn({"HLS"}, Flat(1, 1, {0, 0, 0, 0.5}), 1, 1, 4, {{"shift", {0, 0.2, 0, 0}}});
    // H = 1/3 (green wins the tie), S' = 1: (0, 2L, 0).
    EXPECT_NEAR(out[0], 0.0f, 1e-6);
    // With L = 0.2 and S = 1, q is 0.2 * 2 = 0.4 and p is 2 * 0.2 - 0.4 = 0; hue 1/3 puts q into
    // green and p into the other two.
    EXPECT_NEAR(out[1], 0.4f, 1e-6);
    EXPECT_NEAR(out[2], 0.0f, 1e-6);
    EXPECT_EQ(out[3], 0.5f);
    // The round trip through HLS is the identity only for colours inside [0, 1], because the
    // conversion clamps its input; hence the range of these pixels.
    const std::vector<f32> px = RandomPixels(64 * 4, 5, 0.0f, 1.0f);
    out = RunOn({"HLS"}, px, 8, 8, 4, {{"shift", {0, 0, 0, 0}}});
    for (size_t i = 0; i < px.size(); ++i) EXPECT_NEAR(out[i], px[i], 1e-6) << i;
}

TEST(RangeWeights, LimitsOfTheHighAndLowWeights) {
    const std::vector<f32> px = RandomPixels(16 * 4, 9, 0.0f, 1.0f);
    // midHigh 1: no high weight for Y <= 1; rcpLowMid 0: the low weight is 1.
    const Vars v = {{"gainLow", {2, 2, 2, 2}},   {"gainMid", {5, 5, 5, 5}}, {"gainHigh", {100, 100, 100, 100}},
                    {"rcpLowMid", {0, 0, 0, 0}}, {"midHigh", {1, 0, 0, 0}}, {"rcpOneMinusMidHigh", {1, 0, 0, 0}}};
    // The low weight of 1 leaves 1 - 1 - 0 = 0 for the middle range. The three gains are far
    // apart, so a small leak from the middle (5) or high (100) range would show in the result.
    const std::vector<f32> out = RunOn({"ThreeRangeGain_0WJKRJF"}, px, 4, 4, 4, v);
    for (size_t i = 0; i < px.size(); ++i) EXPECT_FLOAT_EQ(out[i], i % 4 == 3 ? px[i] : 2 * px[i]) << i;
}

// Gives all four ranges the same contrast, offset and shift. As long as the range weights sum to
// 1, the blend over the ranges then collapses to these single values, whatever the luma of the
// pixel.
Vars Grading(double contrast, double offset, double shiftH, double shiftS) {
    Vars v = Key({0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0});  // key 0
    for (const char* r : {"Low", "Mid", "High", "Custom"}) {
        v.push_back({std::string("contrastGain") + r, {contrast, contrast, contrast, contrast}});
        v.push_back({std::string("offsetGain") + r, {offset, offset, offset, offset}});
    }
    // These vectors hold one component per range, in the order low, middle, high, custom, unlike
    // the shift of the HLS pass, which holds hue, lightness and saturation.
    v.push_back({"shiftLoMidHiCu_H", {shiftH, shiftH, shiftH, shiftH}});
    v.push_back({"shiftLoMidHiCu_L", {0, 0, 0, 0}});
    v.push_back({"shiftLoMidHiCu_S", {shiftS, shiftS, shiftS, shiftS}});
    // Weights summing to 1 for Y in [0, 1]: low below 0.5, high above 0.6.
    v.push_back({"rcpLowMid", {2, 0, 0, 0}});
    v.push_back({"midHigh", {0.6, 0, 0, 0}});
    // The scale 2.5 is 1 / (1 - 0.6). At Y = 0.25 the weights are low 0.5, middle 0.5, high 0; at
    // Y = 0.8 they are 0, 0.5, 0.5. Low and high never overlap, so the middle weight is not
    // clipped and the sum stays 1.
    v.push_back({"rcpOneMinusMidHigh", {2.5, 0, 0, 0}});
    return v;
}

// Largest absolute difference over the elements of a; b needs at least as many. Empty input gives
// 0.
double MaxDiff(const std::vector<f32>& a, const std::vector<f32>& b) {
    double m = 0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(double(a[i]) - b[i]));
    return m;
}

TEST(Grading, EqualRangesAreOneContrastAndOneShift) {
    const std::vector<f32> px = RandomPixels(64 * 4, 11, 0.1f, 0.9f);
    const Vars g = Grading(1.3, 0.45, 0.1, 0.2);
    Vars two = g;
    two.push_back({"contrast", {1.3, 1.3, 1.3, 1.3}});
    // Scaling by 1.3 about 0.5 and landing on 0.45 maps c to 1.3c - 0.65 + 0.45, so the chained
    // pass gets the constant -0.2. The 0.65 has to follow when the contrast changes.
    two.push_back({"negPivotCM1", {0.45 - 0.65, 0.45 - 0.65, 0.45 - 0.65, 0.45 - 0.65}});
    // The same hue and saturation shifts that g holds per range, here in the x and z components,
    // with no lightness shift.
    two.push_back({"shift", {0.1, 0, 0.2, 0}});
    std::vector<f32> one = RunOn({"Grading"}, px, 8, 8, 4, g), chain = RunOn({"Contrast", "HLS"}, px, 8, 8, 4, two);
    for (size_t i = 3; i < px.size(); i += 4) chain[i] = px[i];  // the grading keeps alpha
    EXPECT_LT(MaxDiff(one, chain), 2e-5);
}

TEST(Grading, UnitContrastIsTheIdentityAndTheOrdersDifferOnlyWithBoth) {
    // Colours and contrasted colours inside [0, 1], where a zero shift is
    // the identity.
    const std::vector<f32> px = RandomPixels(64 * 4, 12, 0.2f, 0.8f);
    // With contrast 1 and offset 0.5 the map (c - 0.5) * 1 + 0.5 returns c, and a zero shift
    // leaves only the HLS round trip, which costs rounding; hence a tolerance instead of equality.
    EXPECT_LT(MaxDiff(RunOn({"Grading2"}, px, 8, 8, 4, Grading(1, 0.5, 0, 0)), px), 1e-5);
    struct Row {
        double contrast, offset, shiftH, shiftS;
        bool differ;
    };
    // Contrast alone, shift alone, then both. When one of the two steps is the identity, the order
    // cannot matter; only the last row tells the passes apart. Contrast 1.2 takes the range [0.2,
    // 0.8] to [0.14, 0.86], which is still inside [0, 1].
    for (const Row& r : {Row{1.2, 0.5, 0, 0, false}, Row{1, 0.5, 0.2, 0.1, false}, Row{1.2, 0.5, 0.2, 0.1, true}}) {
        const Vars v = Grading(r.contrast, r.offset, r.shiftH, r.shiftS);
        const double d = MaxDiff(RunOn({"Grading"}, px, 8, 8, 4, v), RunOn({"Grading2"}, px, 8, 8, 4, v));
        if (r.differ)
            EXPECT_GT(d, 1e-2) << "contrast and shift both active";
        else
            EXPECT_LT(d, 2e-5) << "contrast " << r.contrast << " shift " << r.shiftH;
    }
}

// Curve tables of 1024 x 16 texels.
struct Curves {
    // Both tables start at zero, so a test that never calls Set runs on flat curves.
    std::vector<f32> a = std::vector<f32>(1024 * 16 * 4, 0.0f), b = std::vector<f32>(1024 * 16 * 4, 0.0f);
    // Table a goes to unit 2 and b to unit 3. The units point into this object, which therefore
    // has to outlive the RunOn call and must not have its vectors resized.
    std::vector<Unit> Units() const { return {{2, 1024, 16, kVxTexture2D, 4, a.data()}, {3, 1024, 16, kVxTexture2D, 4, b.data()}}; }
    // Writes one channel of a or b, the same curve in all 16 rows, and leaves the other channels
    // alone. f is a plain function pointer, so only lambdas without captures fit; values from the
    // test have to come in through a static.
    void Set(std::vector<f32>& t, u32 ch, double (*f)(u32)) {
        for (u32 y = 0; y < 16; ++y)
            for (u32 i = 0; i < 1024; ++i) t[(y * 1024 + i) * 4 + ch] = f32(f(i));
    }
};

TEST(ColorCurves, SwitchesOffAndFlatCurves) {
    const Curves c;
    std::vector<f32> px = RandomPixels(16 * 4, 13, 0.0f, 1.0f);
    const Vars v = {{"luminance", {0.2126, 0.7152, 0.0722, 0}}, {"rangeScaleOffset", {0, 0, 0, 0}}};
    EXPECT_EQ(RunOn({"ColorCurves"}, px, 4, 4, 4, v, {}, c.Units()), px) << "all switches off";
    // Switched-on steps take the colour through power functions and back even when their curves
    // are zero, so this run is only close to the input, whereas the run above with all switches
    // off is exact.
    EXPECT_LT(MaxDiff(RunOn({"ColorCurves"}, px, 4, 4, 4, v, {1, 1, 1, 1, 1}, c.Units()), px), 3e-3) << "flat curves";
    // Negative channels: the powers of the hue steps clamp them to 0.
    px = Flat(1, 1, {-0.2, 0.5, 0.4, 1});
    // One hue switch at a time, 1 for HueHue and 2 for HueLum, so that the clamp is shown for each
    // step on its own.
    for (u8 hue : {1, 2}) {
        std::vector<u8> sw(5, 0);
        sw[hue] = 1;
        const std::vector<f32> out = RunOn({"ColorCurves"}, px, 1, 1, 4, v, sw, c.Units());
        EXPECT_NEAR(out[0], 0.0f, 1e-3) << "switch " << int(hue);
        EXPECT_NEAR(out[1], 0.5f, 2e-3);
    }
}

// The weights of C1 sum to zero and those of C2 nearly so, hence grey has practically no chroma
// and HueLum's 0.7 has nothing to act on. A HueHue value of 1 is half a turn in the (C1, C2)
// plane, which flips both signs and keeps Y.
TEST(ColorCurves, HueLumLeavesGreyAndHueHueOfOneNegatesChroma) {
    Curves c;
    c.Set(c.a, 1, [](u32) { return 1.0; });
    c.Set(c.a, 2, [](u32) { return 0.7; });
    // x scales a curve value and y is added to it, so {1, 0} uses the table as stored.
    const Vars v = {{"luminance", {0.2126, 0.7152, 0.0722, 0}}, {"rangeScaleOffset", {1, 0, 0, 0}}};
    std::vector<f32> out = RunOn({"ColorCurves"}, Flat(1, 1, {0.4, 0.4, 0.4, 1}), 1, 1, 4, v, {0, 0, 1}, c.Units());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], 0.4f, 2e-3);
    const passref::Px px = {0.7, 0.3, 0.2, 1};
    out = RunOn({"ColorCurves"}, Flat(1, 1, px), 1, 1, 4, v, {0, 1}, c.Units());
    // (Y, -C1, -C2) back to RGB.
    using passref::F;
    // The chroma transform works on colours raised to about 1/2.4, and the result is raised to 2.4
    // on the way back.
    const double e[3] = {std::pow(px[0], F(0.416666)), std::pow(px[1], F(0.416666)), std::pow(px[2], F(0.416666))};
    auto dot = [&](double a, double b, double cc) { return a * e[0] + b * e[1] + cc * e[2]; };
    const double Y = dot(0.212671, 0.71516, 0.072169), C1 = -dot(-0.197216, -0.280654, 0.47787), C2 = -dot(0.437934, -0.389761, -0.0481728);
    // Inverse of the three weight rows above, one row per output channel. The first column is
    // practically 1: without chroma, red, green and blue all equal Y.
    const double rows[3][3] = {
        {0.99999964, 0.03164859, 1.81207827}, {1.00000012, -0.2094867, -0.57996217}, {0.99999992, 1.98264868, 0.40722817}};
    for (int k = 0; k < 3; ++k) {
        const double lin = rows[k][0] * Y + rows[k][1] * C1 + rows[k][2] * C2;
        // The test for lin > 0 keeps a negative channel out of pow, where a fractional exponent
        // would give NaN; such a channel is expected as 0.
        EXPECT_NEAR(out[k], lin > 0 ? std::pow(lin, F(2.4)) : 0.0, 3e-3) << k;
    }
}

TEST(ColorCurves, HueHueAfterHueSatReadsAtTheTwiceMovedCoordinate) {
    // HueHue holds its texel index, so the rotation is zero exactly at the
    // coordinate u(u(h)) and about half a texel off at u(h).
    const passref::Px px = {0.8, 0.35, 0.2, 1};
    // Kept in float, unlike the references, so that the coordinate is rounded as in
    // single-precision arithmetic.
    float hc = float(passref::HLSOf(px).h);
    // One step is u(h) = h * (1 - 1/4096) + 1/2048, so h = 0 lands on the centre of texel 0. A
    // second step moves the coordinate by another half texel or so.
    for (int i = 0; i < 2; ++i) hc = hc * 0.999755859375f + 0.00048828125f;
    // Texel index at which linear filtering reads. Hue 0.0417 of this colour gives about 43.15
    // after two steps and 42.66 after one; a table holding its own index returns just that number.
    const double at = double(hc * 1024.0f - 0.5f);
    Curves c;
    c.Set(c.a, 1, [](u32 i) { return double(i); });
    static double s_at;
    // Assigned separately because a static initializer runs only once, while this value belongs to
    // the current run.
    s_at = at;
    c.Set(c.a, 0, [](u32) { return s_at; });  // HueSat: k = 0 at every hue
    // The offset -at cancels the constant HueSat curve exactly, and cancels HueHue only where it
    // reads at index 43.15. Read at 42.66 it would leave about -0.49, close to a quarter turn, and
    // the colours would be far from px.
    const Vars v = {{"luminance", {0.2126, 0.7152, 0.0722, 0}}, {"rangeScaleOffset", {1, -at, 0, 0}}};
    const std::vector<f32> out = RunOn({"ColorCurves"}, Flat(1, 1, px), 1, 1, 4, v, {1, 1}, c.Units());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], px[k], 3e-3) << k;
}

// A mosaic of one colour: the filter order's sites hold r, g and b.
std::vector<f32> Mosaic(u32 w, u32 h, const u32 (&site)[4], double r, double g, double b) {
    std::vector<f32> m(size_t(w) * h);
    const double v[4] = {r, g, g, b};
    // The parity of x and y picks one of four sites, and the site number picks the colour; 1 and 2
    // are both green. For RGGB, pixel (3, 2) has index 1 and therefore holds g.
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) m[size_t(y) * w + x] = f32(v[site[(x & 1) + 2 * (y & 1)]]);
    return m;
}

// Ties the filter names of one mosaic order to the layout that Mosaic builds, so a wrong pairing
// shows up as swapped colours.
struct Order {
    const char* lq;
    const char* green;
    const char* redBlue;
    u32 site[4];  // 0 red, 1/2 green, 3 blue at (even, even), (odd, even), (even, odd), (odd, odd)
};
// The green pass is CG where (even, even) is red or blue, and GC where it is green. The second
// pass is RB where the even rows hold the red sites and BR where they hold the blue ones.
const Order kOrders[] = {{"LQDeBayerRGGB", "HQDeBayerCG", "HQDeBayerRB", {0, 1, 2, 3}},
                         {"LQDeBayerBGGR", "HQDeBayerCG", "HQDeBayerBR", {3, 2, 1, 0}},
                         {"LQDeBayerGRBG", "HQDeBayerGC", "HQDeBayerRB", {1, 0, 3, 2}},
                         {"LQDeBayerGBRG", "HQDeBayerGC", "HQDeBayerBR", {2, 3, 0, 1}}};

TEST(Debayer, EveryOrderGivesItsColourAndFlatMosaicsStayFlat) {
    // The clamped reads repeat edge texels, which breaks the filter pattern
    // at the border: the colour holds three texels in (both HQ passes).
    const u32 w = 13, h = 11;
    for (const Order& o : kOrders) {
        for (auto [name2, count] : {std::pair{o.lq, 1}, std::pair{o.green, 2}}) {
            const std::vector<f32> m = Mosaic(w, h, o.site, 0.9, 0.5, 0.1);
            // The low-quality filter is a single pass. The high-quality one needs two: the first
            // writes green into an RGBA frame, and the second reads that frame to fill in red and
            // blue.
            const std::vector<f32> out = count == 1 ? RunOn({name2}, m, w, h, 1, {}) : RunOn({o.green, o.redBlue}, m, w, h, 1, {});
            for (u32 y = 3; y + 3 < h; ++y)
                for (u32 x = 3; x + 3 < w; ++x) {
                    const f32* p = &out[(y * w + x) * 4];
                    EXPECT_NEAR(p[0], 0.9f, 1e-6) << name2 << " at " << x << ", " << y;
                    EXPECT_NEAR(p[1], 0.5f, 1e-6) << name2 << " at " << x << ", " << y;
                    EXPECT_NEAR(p[2], 0.1f, 1e-6) << name2 << " at " << x << ", " << y;
                    EXPECT_EQ(p[3], 1.0f);
                }
        }
    }
    // Repeated edge texels of a constant are the same constant, so here the border is checked too.
    const std::vector<f32> flat(w * h, 0.3f);
    for (const char* n : {"DeBayerNONE", "LQDeBayerGBRG"})
        for (f32 v : RunOn({n}, flat, w, h, 1, {})) EXPECT_TRUE(v == 0.3f || v == 1.0f) << n;
    for (const Order& o : kOrders)
        for (size_t i = 0; i < w * h * 4; ++i)
            EXPECT_NEAR(RunOn({o.green, o.redBlue}, flat, w, h, 1, {})[i], i % 4 == 3 ? 1.0f : 0.3f, 1e-6);
}

TEST(Debayer, GreenPassAveragesBelowItsThresholdAndFollowsAVerticalEdge) {
    // Columns 0..3 at 0.2, 4..7 at 0.8: at the red site (4, 2) dh is large
    // and dv zero, so green is the vertical estimate 0.8.
    const u32 w = 8, h = 6;
    // The horizontal estimate at (4, 2) would be 0.5 + (1.6 - 0.2 - 0.8) / 4 = 0.65 and the mean
    // of both 0.725, so 0.8 can only come from the vertical one.
    std::vector<f32> m(w * h);
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) m[y * w + x] = x < 4 ? 0.2f : 0.8f;
    std::vector<f32> out = RunOn({"HQDeBayerCG"}, m, w, h, 1, {});
    EXPECT_NEAR(out[(2 * w + 4) * 4 + 1], 0.8f, 1e-6);
    // A gentle ramp: |dv - dh| stays below the threshold, green the mean.
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x) m[y * w + x] = 0.5f + 0.001f * float(x) + 0.002f * float(y * y);
    out = RunOn({"HQDeBayerCG"}, m, w, h, 1, {});
    auto r = [&](int x, int y) { return double(m[size_t(y) * w + x]); };
    // The ramp is quadratic in y so that the estimates differ: gv is 0.514 - 0.004 = 0.510, gh is
    // 0.512 + 0 = 0.512. Their mean 0.511 is then distinguishable from either one at a tolerance
    // of 1e-6.
    const double gv = (r(4, 3) + r(4, 1)) / 2 + (2 * r(4, 2) - r(4, 4) - r(4, 0)) / 4;
    const double gh = (r(3, 2) + r(5, 2)) / 2 + (2 * r(4, 2) - r(2, 2) - r(6, 2)) / 4;
    EXPECT_NEAR(out[(2 * w + 4) * 4 + 1], (gv + gh) / 2, 1e-6);
}

TEST(Debayer, RedBlueClampsAndBilinearDoesNot) {
    const u32 w = 8, h = 8;
    // Red 3 and blue -1 lie on both sides of [0, 1]. In RGGB, (3, 3) is a blue site with four red
    // diagonal neighbours and (2, 2) a red site with four blue ones, so both missing channels are
    // averages of equal values.
    const std::vector<f32> m = Mosaic(w, h, kOrders[0].site, 3.0, 0.2, -1.0);
    const std::vector<f32> lq = RunOn({"LQDeBayerRGGB"}, m, w, h, 1, {});
    EXPECT_FLOAT_EQ(lq[(3 * w + 3) * 4 + 0], 3.0f) << "bilinear red at a blue site";
    EXPECT_FLOAT_EQ(lq[(2 * w + 2) * 4 + 2], -1.0f) << "bilinear blue at a red site";
    const std::vector<f32> hq = RunOn({"HQDeBayerCG", "HQDeBayerRB"}, m, w, h, 1, {});
    EXPECT_EQ(hq[(3 * w + 3) * 4 + 0], 1.0f) << "red clamped";
    EXPECT_EQ(hq[(2 * w + 2) * 4 + 2], 0.0f) << "blue clamped";
}

TEST(Convolutions, IdentitiesAndTheRangeBlurWithoutARange) {
    const std::vector<f32> px = RandomPixels(9 * 5 * 4, 21);
    EXPECT_EQ(RunOn({"Convolve"}, px, 9, 5, 4,
                    {{"center", {1, 1, 1, 1}}, {"side", {0, 0, 0, 0}}, {"corner", {0, 0, 0, 0}}, {"invSum", {1, 1, 1, 1}}}),
              px);
    EXPECT_EQ(RunOn({"ConvolveH"}, px, 9, 5, 4, {{"invSum", {1, 1, 1, 1}}}), px);
    const std::vector<f32> other = RandomPixels(9 * 5 * 4, 22);
    // The source px and the image on unit 1 are different random data, so an exact match with
    // other shows that the result is taken from unit 1 and not from the source.
    const Vars v = {{"w1", {1, 1, 1, 1}}, {"invSum", {0.3, 0.3, 0.3, 0.3}}, {"center", {1, 1, 1, 1}}, {"invSumRange", {1, 1, 1, 1}}};
    EXPECT_EQ(RunOn({"GaussianBlur(Range)"}, px, 9, 5, 4, v, {}, {{1, 9, 5, kVxTextureRectangle, 4, other.data()}}), other);
}

TEST(ArtifactRemover, BlackIsReplacedItsNeighboursKeptAndIsolatedPeaksSmoothed) {
    // Pass 2 on scores: a black pixel scores +inf, a peak 0.1 above its ring.
    const u32 w = 5, h = 3;
    std::vector<f32> image = RandomPixels(w * h * 4, 23, 0.1f, 0.9f);
    std::vector<f32> score(w * h * 4, 0.5f);
    // The score is written to all four channels, so it does not matter which of them the pass
    // reads.
    auto set = [&](u32 x, u32 y, f32 s) {
        for (int k = 0; k < 4; ++k) score[(y * w + x) * 4 + k] = s;
    };
    set(1, 1, std::numeric_limits<f32>::infinity());
    set(3, 1, 0.6f);
    const std::vector<f32> out = RunOn({"ArtifactRemoverPass2"}, score, w, h, 4, {}, {}, {{1, w, h, kVxTextureRectangle, 4, image.data()}});
    auto at = [&](const std::vector<f32>& v, u32 x, u32 y, int k) { return double(v[(y * w + x) * 4 + k]); };
    // Both pixels lie in the middle row with a neighbour on each side, so no clamped read enters
    // the mean.
    for (u32 x : {1u, 3u})
        for (int k = 0; k < 3; ++k) {
            // The replacement is (pixel + 5 * mean of four neighbours) / 6: a pixel of 0.6 among
            // neighbours averaging 0.3 becomes 0.1 + 0.25 = 0.35.
            const double mean = (at(image, x - 1, 1, k) + at(image, x + 1, 1, k) + at(image, x, 0, k) + at(image, x, 2, k)) / 4;
            EXPECT_NEAR(at(out, x, 1, k), at(image, x, 1, k) / 6 + mean * 5 / 6, 1e-5) << "x " << x;
        }
    // The remaining pixels keep their image value, alpha included. Among them is (2, 1), which
    // lies between the infinite score and the peak and must not be smoothed because of either.
    for (u32 i = 0; i < w * h; ++i) {
        if (i == w + 1 || i == w + 3) continue;
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(out[i * 4 + k], image[i * 4 + k]) << "pixel " << i;
    }
    // Pass 1 scores black +inf.
    EXPECT_EQ(RunOn({"ArtifactRemoverPass1"}, Flat(1, 1, {0, 0, 0, 1}), 1, 1, 4, {})[0], std::numeric_limits<f32>::infinity());
}

}  // namespace

namespace {

// Neighbourhood passes in place give what they give into another frame:
// rows read around a pixel are the source's, not rows already written.
TEST(NeighbourhoodPasses, InPlaceEqualsSeparateOnTheEdgedCard) {
    const u32 cw = 37, ch = 23;
    struct P {
        const char* name;
        u32 channels;
        bool unit1;
    };
    // unit1 marks the passes that also read a rectangle texture on unit 1. The one-channel passes
    // cannot run in place, since the destination has four channels; for them only the separate run
    // is made.
    const P passes[] = {{"Convolve", 4, false},
                        {"ConvolveH", 4, false},
                        {"ConvolveV", 4, false},
                        {"QualifiedHLSShift_0BCEQQ0", 4, false},
                        {"QualifiedGain_1WAYAK1", 4, false},
                        {"Grading", 4, false},
                        {"Grading3", 4, false},
                        {"GaussianBlur(Range)", 4, true},
                        {"ArtifactRemoverPass2", 4, true},
                        {"HQDeBayerRB", 4, false},
                        {"LQDeBayerGRBG", 1, false},
                        {"HQDeBayerGC", 1, false},
                        {"DeBayerNONE", 1, false}};
    Vars v;
    const char* names[] = {"center",
                           "side",
                           "corner",
                           "invSum",
                           "w1",
                           "w2",
                           "w3",
                           "w4",
                           "middleHLS",
                           "toleranceHLS",
                           "oneOverToleranceHLS",
                           "invSumRange",
                           "shift",
                           "gain",
                           "rcpLowMid",
                           "midHigh",
                           "rcpOneMinusMidHigh",
                           "contrastGainLow",
                           "contrastGainMid",
                           "contrastGainHigh",
                           "contrastGainCustom",
                           "saturation",
                           "luminance"};
    u32 seed = 1;
    for (const char* n : names) {
        passref::Px p;
        // A fixed generator, so the uniforms are the same on each run. The shift binds tighter
        // than the mask: bits 16 to 25 of the seed give 0 to 1023, mapped to [0.1, 0.9]. Unsigned
        // overflow wraps and is part of the sequence.
        for (double& x : p) x = 0.1 + 0.8 * double((seed = seed * 1103515245u + 12345u) >> 16 & 1023) / 1023.0;
        v.push_back({n, p});
    }
    const std::vector<f32> other = RandomPixels(size_t(cw) * ch * 4, 41, 0.0f, 1.0f);
    for (const P& p : passes) {
        const std::vector<f32> patch = RandomPixels(6 * 4, 42, -0.2f, 1.2f);
        // Widths 1, 5, 9 up to 33, each one pixel more than a multiple of four. They stay below
        // cw, because unit 1 is cropped from rows of 37 texels.
        for (u32 w = 1; w <= 33; w += 4) {
            std::vector<f32> card(size_t(w) * ch * p.channels);
            for (u32 y = 0; y < ch; ++y)
                for (u32 x = 0; x < w; ++x)
                    for (u32 c = 0; c < p.channels; ++c) card[(size_t(y) * w + x) * p.channels + c] = patch[((x / 5 + y / 4) % 6) * 4 + c];
            std::vector<f32> unit1(size_t(w) * ch * 4);
            // Copies the first w texels of a row, 16 bytes each, so the texture has the size of
            // the frame.
            for (u32 y = 0; y < ch; ++y) std::memcpy(&unit1[size_t(y) * w * 4], &other[size_t(y) * cw * 4], size_t(w) * 16);
            std::vector<Unit> units;
            if (p.unit1) units.push_back({1, w, ch, kVxTextureRectangle, 4, unit1.data()});
            const std::vector<f32> apart = RunOn({p.name}, card, w, ch, p.channels, v, {}, units);
            // In place: the same frame as source and destination (four channels).
            if (p.channels != 4) continue;
            CVxCPUShaderContext ctx;
            CVxScriptParser interp;
            static const char* kSuffix[4] = {".x", ".y", ".z", ".w"};
            for (const auto& [n, val] : v)
                for (int k = 0; k < 4; ++k) interp.SetVariable((n + kSuffix[k]).c_str(), nullptr, val[k]);
            for (const Unit& u : units) ASSERT_TRUE(ctx.BindTexture(u.unit, u.width, u.height, 1, u.target, u.channels, u.data, 0));
            GuardedFrame frame(w, ch, 4);
            frame.Fill(card);
            const CVxString name(p.name);
            ASSERT_TRUE(ctx.RunPasses(frame.fb(), frame.fb(), &name, 1, &interp, 1, 1.0f, nullptr, 0, 0, nullptr, 0)) << p.name;
            // Exact comparison: both runs do the same arithmetic on the same inputs, so a
            // difference can only come from where the source rows were read.
            EXPECT_EQ(frame.Pixels(), apart) << p.name << " at width " << w;
        }
    }
}

}  // namespace

// References of the primary corrections and the colour matches.
#include <cmath>

#include "PassKernelHarness.h"

namespace pixelrows {

namespace {

// Builds the named test cases of the two primary grades and the two colour matches. Each builder
// fills in switches, registers and textures, then stores a reference lambda that computes the
// expected pixel in double precision, and last sets the tolerances. The lambda holds its own copy
// of the case, taken when it is created, so inputs have to be complete by then and later changes
// to the case do not reach it. PrimaryCases collects the results into one list.
double Dot3(const V4& a, const V4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The low/mid/high weight table: 1024 texels, 16 rows (the row of 1/16 is
// row 1); weights from the luma in x, y, z.
Texture WeightTable(bool lowOnly) {
    // With lowOnly the weights are 1, 0, 0 everywhere in row 1, so the three-range grade has to
    // equal the low range alone.
    Texture t{2, 1024, 16, 1, kVxTexture2D, 4, {}};
    t.texels.resize(1024 * 16 * 4);
    for (u32 r = 0; r < 16; ++r)
        for (u32 i = 0; i < 1024; ++i) {
            // Weights are sampled at texel centres: texel 0 has u = 0.000488 and a low weight of
            // 0.99902. The bend at 0.5 falls between texels 511 and 512.
            const double u = (i + 0.5) / 1024;
            float* p = &t.texels[(r * 1024 + i) * 4];
            const double wl = lowOnly ? 1 : Sat(1 - 2 * u), wh = lowOnly ? 0 : Sat(2 * u - 1);
            // Rows other than 1 hold 9, far outside the range of a weight, so a fetch from a wrong
            // row, or one blending two rows, shows up as a large error.
            p[0] = static_cast<float>(r == 1 ? wl : 9);
            p[1] = static_cast<float>(r == 1 ? 1 - wl - wh : 9);
            p[2] = static_cast<float>(r == 1 ? wh : 9);
            p[3] = 0;
        }
    return t;
}

// The table read as slot 1 reads it: linear along x in row 1.
V4 ReadWeights(const Texture& t, double L) {
    // The coordinate is rounded to float before the texel position is worked out in double. L =
    // 0.5 gives p = 511.875, hence i = 511 and f = 0.875.
    const double u = static_cast<float>(static_cast<float>(L) * 0.999755859375f + 0.00048828125f);
    double p = u * 1024 - 0.5;
    // Written as a negated comparison so that NaN also goes to 0. The upper limit of 1022.99 keeps
    // i + 1 at 1023, the last texel of the row.
    if (!(p > 0)) p = 0;
    p = std::min(p, 1024 - 1.01);
    const int i = static_cast<int>(p);
    const double f = p - i;
    V4 w{};
    for (int k = 0; k < 4; ++k) {
        // Adding 1024 texels skips row 0.
        const double a = t.texels[(1024 + i) * 4 + k], b = t.texels[(1024 + i + 1) * 4 + k];
        w[k] = a + (b - a) * f;
    }
    return w;
}

// The list names the switches to turn on. Their meaning follows from the reference: 0 three
// ranges, 1 to 3 gamma and 7 to 9 post-saturation per range, 4 the single range with 5 for gamma
// and 6 for post-saturation.
Case Primary(const std::string& name, std::initializer_list<u32> on, bool lowOnlyTable = false) {
    Case c{name, VxPassKey("QUORAN.Primary"), {}};
    for (u32 s : on) c.switches[s] = 1;
    // The reference finds gains at 66 + r, offsets at 69 + r and exponents at 72 + r, so each
    // group has to stay consecutive in the order low, mid, high. Registers 65 and 75 hold one
    // saturation per range in x, y, z. The reference does not read 32 and 33; ReadWeights has the
    // coordinate's two numbers as literals.
    c.regs = {U(64, 0.2126, 0.7152, 0.0722, 0),
              U(65, 1.2, 0.8, 1.1, 0),
              U(66, 1.1, 0.9, 1.05, 1),
              U(67, 0.95, 1.1, 1.0, 1),
              U(68, 1.2, 1.0, 0.8, 1),
              U(69, 0.02, -0.01, 0, 0),
              U(70, 0, 0.03, -0.02, 0),
              U(71, -0.04, 0, 0.05, 0),
              U(72, 1.2, 0.9, 1.1, 1),
              U(73, 0.8, 1.3, 1.0, 1),
              U(74, 1.0, 1.1, 0.7, 1),
              U(75, 0.7, 1.3, 0.9, 0),
              U(32, 0.999755859375, 0.00048828125, 0, 1),
              T3(33, -1, -1, -1)};
    c.textures = {WeightTable(lowOnlyTable)};
    // True just when a power really runs, since gamma switches of the branch not taken have no
    // effect. Switch 4 alone keeps the tight 2e-6 limits, while 4 with 5 gets the wider ones.
    const bool gammaPow = c.switches[0] ? (c.switches[1] || c.switches[2] || c.switches[3]) : c.switches[4] && c.switches[5];
    // Copies the case after the textures are set, because the lambda reads the weight table from
    // c0.
    c.reference = [c0 = c](const Image& s, u32 x, u32 y) {
        const V4 src = s.pixel(x, y);
        const V4 lum = Reg(c0, 64), sat = Reg(c0, 65), post = Reg(c0, 75);
        const double L = Dot3(src, lum);
        auto range = [&](u32 r, bool gamma, bool postSat) {
            V4 v;
            // Grey 0.5 has L = 0.5, so saturation leaves it alone and the low range gives 0.5 *
            // 1.1 + 0.02 = 0.57, 0.44 and 0.525.
            for (int k = 0; k < 4; ++k) v[k] = (L + sat[r] * (src[k] - L)) * Reg(c0, 66 + r)[k] + Reg(c0, 69 + r)[k];
            if (gamma)
                for (int k = 0; k < 3; ++k) v[k] = SignedPow(v[k], Reg(c0, 72 + r)[k]);
            if (postSat) {
                const double l2 = Dot3(v, lum);
                for (int k = 0; k < 4; ++k) v[k] = l2 + post[r] * (v[k] - l2);
            }
            return v;
        };
        V4 out = src;
        if (c0.switches[0]) {
            const V4 w = ReadWeights(c0.textures[0], L);
            out = {0, 0, 0, 0};
            for (u32 r = 0; r < 3; ++r) {
                const V4 v = range(r, c0.switches[1 + r], c0.switches[7 + r]);
                for (int k = 0; k < 3; ++k) out[k] += w[r] * v[k];
            }
        } else if (c0.switches[4]) {
            out = range(0, c0.switches[5], c0.switches[6]);
        }
        // Undoes both the zeroed alpha of the weighted sum and the graded alpha of the single
        // range.
        out[3] = src[3];
        return out;
    };
    c.abs = gammaPow ? 1e-5 : 2e-6;
    c.rel = gammaPow ? 6e-4 : 2e-6;
    // The post-saturation cancels: the power's error scales with the pixel, not the result.
    c.magnitude = [](const Image& s, u32 x, u32 y) {
        const V4 p = s.pixel(x, y);
        return 1.5 * std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    };
    return c;
}

// Switch 0 turns on gamma, 1 the saturation before the first gain and 2 the saturation after the
// second.
Case SimplePrimary(const std::string& name, std::initializer_list<u32> on) {
    Case c{name, VxPassKey("QUORAN.SimplePrimary"), {}};
    for (u32 s : on) c.switches[s] = 1;
    // The offset of -0.3 in register 65 is deliberately large next to the others: with
    // pre-saturation off, a red below about 0.27 turns negative ahead of the gamma step.
    c.regs = {U(64, 1.1, 0.9, 1.2, 1),     U(65, -0.3, 0.02, 0.01, 0),       U(66, 0.95, 1.05, 1.0, 1),
              U(67, 0.01, -0.02, 0.03, 0), U(68, 0.2126, 0.7152, 0.0722, 0), U(69, 1.3, 1.3, 1.3, 1),
              U(70, 0.7, 0.8, 0.9, 1),     U(71, 2.2, 1.8, 0.45, 1),         T3(32, -1, -1, -1)};
    c.reference = [c0 = c](const Image& s, u32 x, u32 y) {
        const V4 src = s.pixel(x, y);
        V4 v = src;
        const V4 lum = Reg(c0, 68);
        auto saturate = [&](const V4& amount) {
            const double L = Dot3(v, lum);
            for (int k = 0; k < 4; ++k) v[k] = L + amount[k] * (v[k] - L);
        };
        if (c0.switches[1]) saturate(Reg(c0, 69));
        for (int k = 0; k < 4; ++k) v[k] = v[k] * Reg(c0, 64)[k] + Reg(c0, 65)[k];
        // Red 0.1 without pre-saturation arrives as 0.11 - 0.3 = -0.19 and leaves as -(0.19^2.2),
        // about -0.026.
        if (c0.switches[0])
            for (int k = 0; k < 3; ++k) v[k] = SignedPow(v[k], Reg(c0, 71)[k]);
        for (int k = 0; k < 4; ++k) v[k] = v[k] * Reg(c0, 66)[k] + Reg(c0, 67)[k];
        if (c0.switches[2]) saturate(Reg(c0, 70));
        v[3] = src[3];
        return v;
    };
    // Only the power needs the wider limits; the saturations and gains are plain products and
    // sums.
    c.abs = c.switches[0] ? 1e-5 : 2e-6;
    c.rel = c.switches[0] ? 6e-4 : 2e-6;
    c.magnitude = [](const Image& s, u32 x, u32 y) {
        const V4 p = s.pixel(x, y);
        return 1.5 * std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    };
    return c;
}

// The colour matches: auto keys on the unclamped Rec. 601 luma, stereo on l.
Case ColorMatch(const std::string& name, bool stereo, bool threeRanges, bool identity) {
    Case c{name, VxPassKey(stereo ? "QUORAN.StereoColorMatch" : "QUORAN.AutoColorMatch"), {}};
    c.switches[0] = threeRanges;
    // Unit gains and zero offsets let the logarithm and the power cancel, leaving the clamped
    // colour up to the rounding of the matrices.
    if (identity)
        c.regs = {U(64, 1, 1, 1, 1), U(65, 1, 1, 1, 1), U(66, 1, 1, 1, 1), U(67, 0, 0, 0, 0), U(68, 0, 0, 0, 0), U(69, 0, 0, 0, 0)};
    else
        c.regs = {U(64, 1.1, 0.9, 1.2, 1),      U(65, 0.95, 1.05, 1.1, 1), U(66, 1.2, 0.8, 1.0, 1),
                  U(67, 0.02, -0.01, 0.015, 0), U(68, -0.02, 0.01, 0, 0),  U(69, 0.03, 0.02, -0.01, 0)};
    // The reference does not read registers 32 to 39; it writes the factors it needs as literals.
    // Changing a value here therefore changes the kernel's input but not the expectation.
    for (auto r : {S(32, 0.30102999566398), T3(33, 1, 1, -2), T3(34, 0.5773502691896, 0.408248290463863, 0.7071067811865475),
                   T3(35, -2, 0, 2), T3(36, 1, 1, -1), T3(37, -1, 1, -1), T3(38, 1, -2, 0), S(39, 10)})
        c.regs.push_back(r);
    // The automatic match has its luma row in register 40, which moves the six matrix rows to 41
    // to 46. The stereo match has no such row and keeps them in 40 to 45.
    const u32 lms = stereo ? 40 : 41;
    if (!stereo) c.regs.push_back(T3(40, 0.299, 0.587, 0.114));
    for (auto r : {T3(lms, 0.3811, 0.5783, 0.0402), T3(lms + 1, 0.1967, 0.7244, 0.0782), T3(lms + 2, 0.0241, 0.1288, 0.8444),
                   T3(lms + 3, 4.468669863496255, -3.5886759034721263, 0.11960436657860116),
                   T3(lms + 4, -1.2197166276177633, 2.3830879129554567, -0.16263011175140057),
                   T3(lms + 5, 0.0585084769385459, -0.26107843902769373, 1.205665908525623)})
        c.regs.push_back(r);
    // lms is captured as well, so one lambda finds the matrix rows in both layouts: lms to lms + 2
    // lead to LMS, lms + 3 to lms + 5 back to RGB.
    c.reference = [c0 = c, stereo, lms](const Image& s, u32 x, u32 y) {
        const V4 src = s.pixel(x, y);
        V4 sat;
        for (int k = 0; k < 4; ++k) sat[k] = Sat(src[k]);
        V4 lam;
        for (u32 k = 0; k < 3; ++k) lam[k] = std::log10(Dot3(sat, Reg(c0, lms + k)) + 1);
        const V4 lab = {(lam[0] + lam[1] + lam[2]) * 0.5773502691896, (lam[0] + lam[1] - 2 * lam[2]) * 0.408248290463863,
                        (lam[0] - lam[1]) * 0.7071067811865475, 0};
        V4 t{};
        auto range = [&](u32 r, double w) {
            for (int k = 0; k < 3; ++k) t[k] += w * (lab[k] * Reg(c0, 64 + r)[k] + Reg(c0, 67 + r)[k]);
        };
        if (!c0.switches[0]) {
            range(0, 1);
        } else {
            // Register 40 is a luma row in the automatic form only; in the stereo form it is the
            // first LMS row, so the choice of Y must follow the same flag as the register layout.
            const double Y = stereo ? lab[0] : Dot3(src, Reg(c0, 40));
            const double wl = Sat(1 - 2 * Y), wh = Sat(2 * Y - 1), wm = Sat(1 - wl - wh);
            range(0, wl);
            range(1, wm);
            range(2, wh);
        }
        const double l = t[0] * 0.5773502691896, a = t[1] * 0.408248290463863, b = t[2] * 0.7071067811865475;
        const V4 LMS = {std::pow(10, l + a + b) - 1, std::pow(10, l + a - b) - 1, std::pow(10, l - 2 * a) - 1, 0};
        V4 out;
        for (u32 k = 0; k < 3; ++k) out[k] = Sat(Dot3(LMS, Reg(c0, lms + 3 + k)));
        out[3] = src[3];
        return out;
    };
    // The LMS-to-RGB rows (coefficients up to 4.5) amplify the power's
    // and the logarithm's error about eightfold.
    c.abs = 3e-3;
    // These limits hold for the identity case too, since it runs through the same logarithm, power
    // and matrices.
    c.rel = 3e-3;
    return c;
}

}  // namespace

// Names have to stay distinct after CaseName, because the parameterised tests are named from them
// and GoogleTest rejects duplicates. The cases with switches 1 and 8, 2 and 9, 3 and 7 put gamma
// and post-saturation on different ranges, so a mixed-up pair of switches changes the result.
std::vector<Case> PrimaryCases() {
    return {
        Primary("QUORAN.Primary switches 0 and 4 off returns the source", {}),
        Primary("QUORAN.Primary three ranges", {0}),
        Primary("QUORAN.Primary low weights only grade by the low range", {0, 1, 7}, true),
        Primary("QUORAN.Primary gamma 1 and post-saturation 8", {0, 1, 8}),
        Primary("QUORAN.Primary gamma 2 and post-saturation 9", {0, 2, 9}),
        Primary("QUORAN.Primary gamma 3 and post-saturation 7", {0, 3, 7}),
        Primary("QUORAN.Primary one range", {4}),
        Primary("QUORAN.Primary one range with gamma and post-saturation", {4, 5, 6}),
        SimplePrimary("QUORAN.SimplePrimary plain", {}),
        SimplePrimary("QUORAN.SimplePrimary gamma keeps the sign", {0}),
        SimplePrimary("QUORAN.SimplePrimary all", {0, 1, 2}),
        ColorMatch("QUORAN.AutoColorMatch identity returns sat(c)", false, false, true),
        ColorMatch("QUORAN.AutoColorMatch one range", false, false, false),
        ColorMatch("QUORAN.AutoColorMatch three ranges key on the unclamped luma", false, true, false),
        ColorMatch("QUORAN.StereoColorMatch one range", true, false, false),
        ColorMatch("QUORAN.StereoColorMatch three ranges key on l", true, true, false),
    };
}

}  // namespace pixelrows

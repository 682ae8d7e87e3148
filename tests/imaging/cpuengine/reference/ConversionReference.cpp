// References of the legalisers, the keyer, the SQ debayer, the raw gain and
// the PQ and l-alpha-beta conversions.
#include <cmath>

#include "PassKernelHarness.h"

namespace pixelrows {

namespace {

// Builds the conversion test cases, each pairing a pass key and its register constants with a
// lambda that computes the expected pixel at x, y in double precision, plus error tolerances.
// ConversionCases collects them into one vector. Some lambdas read the constants back through Reg
// and others repeat them as literals, so a changed register may need the same change in the
// formula.
double Dot3(const V4& a, const V4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Case Legalizer(bool ntsc, const V4& clampScale) {
    Case c{ntsc ? "fxLegalizeNTSC" : "fxLegalizePAL", VxPassKey(ntsc ? "fxLegalizeNTSC" : "fxLegalizePAL"), {}};
    c.regs = {U(64, clampScale[0], clampScale[1], clampScale[2], clampScale[3])};
    if (ntsc) {
        for (auto r : {T3(32, 0.2989, 0.5866, 0.1144), T3(33, 0.5959, -0.2741, -0.3218), T3(34, 0.2113, -0.5227, 0.3113),
                       T3(35, 1.000162113398, 0.956268145567, 0.620971871091), T3(36, 1.000035166139, -0.271705204519, -0.648373780342),
                       T3(37, 1.000270243429, -1.105299613107, 1.702164049643), U(38, 1.2619, 0.5578953, -0.5578953, 1),
                       U(39, 0, 0, 0.5578953, 1), S(40, 0.999), S(41, -0.297), S(42, 0.538)})
            c.regs.push_back(r);
    } else {
        for (auto r : {T3(32, 0.299, 0.587, 0.114), T3(33, -0.147, -0.289, 0.436), T3(34, 0.615, -0.5151, -0.1),
                       T3(35, 1, 3.9457e-5, 1.139827967), T3(36, 1, -0.39461016, -0.580500316), T3(37, 1, 2.031999684, 0.000481376),
                       U(38, 1.3264874579, 0.5701676863, -0.5701676863, 1), U(39, 0, 0, 0.5701676863, 1), S(40, 1.079), S(41, -0.214)})
            c.regs.push_back(r);
    }
    // These repeat registers 38 to 42 and must stay in step with them. The PAL list has no
    // register 42, and its K equals H.
    const double f1 = ntsc ? 1.2619 : 1.3264874579, f2 = ntsc ? 0.5578953 : 0.5701676863, H = ntsc ? 0.999 : 1.079,
                 Lo = ntsc ? -0.297 : -0.214, K = ntsc ? 0.538 : 1.079;
    // The capture copies c as it stands here, so the registers must be complete before the lambda
    // is created; later pushes would not reach c0.
    c.reference = [c0 = c, f1, f2, H, Lo, K](const Image& s, u32 x, u32 y) {
        const V4 src = s.pixel(x, y);
        V4 a;
        for (int k = 0; k < 4; ++k) a[k] = Sat(src[k]);
        const double Y = Dot3(a, Reg(c0, 32)), c1 = Dot3(a, Reg(c0, 33)), c2 = Dot3(a, Reg(c0, 34));
        const double C = std::sqrt(c1 * c1 + c2 * c2);
        const V4 cs = Reg(c0, 64);
        // k is the share of chroma to remove, driven by the chroma itself, the upper excursion Y +
        // C and the lower one 1 - Y + C. For an NTSC mid grey (Y = 0.5, C = 0) and scales 0.3,
        // 0.5, 0.2, -0.1 it is about 0.095.
        const double k = Sat(f1 * C * cs[0] + f2 * (Y + C) * cs[1] + f2 * (1 - Y + C) * cs[2] + cs[3]);
        const double Cr = C * (1 - k);
        const double hi = std::min(Y + Cr, static_cast<double>(F(H))), lo = std::max(Y - Cr, static_cast<double>(F(Lo)));
        // The tighter side limits both, so chroma shrinks around an unchanged Y. NTSC with Y = 0.8
        // and Cr = 0.4 has hi = 0.999 and lo = 0.4, hence A = 0.199.
        const double A = std::min({Y - lo, hi - Y, static_cast<double>(F(K))});
        // A grey has C = 0, and the test avoids dividing by it.
        const double r = C > 0 ? A / C : 0;
        const V4 yc = {Y, c1 * r, c2 * r, 0};
        V4 out;
        for (u32 i = 0; i < 3; ++i) out[i] = std::max(Dot3(yc, Reg(c0, 35 + i)), 0.0);
        // Alpha comes from src, so unlike the colour it is not clamped.
        out[3] = src[3];
        return out;
    };
    c.abs = 2e-6;
    c.rel = 1e-5;
    return c;
}

Case Keyer(const std::string& name, double screen, double scale, const V4& remap, const V4& showRange, double codeBias = 0) {
    Case c{name, VxPassKey("fxKeyer"), {}};
    // The 9s fill components that the reference does not read.
    c.regs = {U(64, screen, 9, 9, 9),
              U(65, scale, 9, 9, 9),
              U(66, remap[0], remap[1], remap[2], remap[3]),
              U(67, showRange[0], showRange[1], showRange[2], showRange[3]),
              S(32, 1000),
              S(33, 2000),
              S(34, 0.9995)};
    c.reference = [c0 = c, codeBias](const Image& s, u32 x, u32 y) {
        V4 px = s.pixel(x, y);
        for (double& d : px) d = static_cast<float>(d);
        // The key is how far green or blue exceeds the larger of the other two channels: 0.2, 0.9,
        // 0.4 gives eg = 0.5 and eb = 0.
        const double eg = Sat(px[1] - std::max(px[0], px[2])), eb = Sat(px[2] - std::max(px[0], px[1]));
        const double e = Reg(c0, 64)[0] >= 0 ? eb : eg;
        const double k = static_cast<float>(Sat(static_cast<float>(e * Reg(c0, 65)[0])));
        V4 P = px, D, E;
        // A keyed pixel packs the key into the whole part and the colour into the fraction: k =
        // 0.5 and colour 0.25 give 1500.25. The 0.9995 cap stops a colour of 1 from carrying into
        // the next code. With k = 0 the pixel stays as it was.
        if (k > 0)
            for (int i = 0; i < 3; ++i)
                P[i] = std::floor(1000 + 1000 * k + codeBias) + Sat(std::min(px[i], static_cast<double>(F(0.9995))));
        for (int i = 0; i < 3; ++i) {
            D[i] = (1 - k) * px[i];
            E[i] = px[i];
        }
        D[3] = px[3];
        E[3] = 1 - k;
        V4 out;
        for (int i = 0; i < 4; ++i) {
            // Two blends per channel: showRange mixes D (colour scaled by 1 - k) with E (plain
            // colour, 1 - k in alpha), then remap mixes P with that result. All zeros select E,
            // and remap 1 selects P whatever showRange holds.
            const double sr = Reg(c0, 67)[i], rm = Reg(c0, 66)[i];
            const double Q = sr * D[i] + (1 - sr) * E[i];
            out[i] = rm * P[i] + (1 - rm) * Q;
        }
        return out;
    };
    c.abs = 2e-6;
    c.rel = 1e-6;
    // At a whole code (k a multiple of 1/1000) float rounding, downwards on
    // the SSE2 table, may land the key's code one below.
    if (codeBias == 0) c.alternative = Keyer(name, screen, scale, remap, showRange, -1e-4).reference;
    return c;
}

// Site colours at (even, even), (odd, even), (even, odd), (odd, odd): 0 red,
// 1 green in a red row, 2 green in a blue row, 3 blue.
Case SQDeBayer(const char* pattern, std::array<u32, 4> sites) {
    Case c{std::string("SQDeBayer") + pattern, VxPassKey((std::string("SQDeBayer") + pattern).c_str()), {}};
    for (auto r : {U(32, 0, 1, -1, 1), U(33, -1, 0, -1, -1), U(34, 0, -1, 1, -1), U(35, 1, 0, 1, 1), U(36, 0, 2, -2, 0), U(37, 0, -2, 2, 0),
                   S(38, -0.125), U(39, 0, 0.5, 0, 0.5), U(40, 0.5, 0, 0.5, 0), U(41, 0.0625, -0.125, 0.0625, -0.125),
                   U(42, -0.125, 0.0625, -0.125, 0.0625), S(43, -0.1875), U(44, 0.5, 0.625, 0.625, 0.75)})
        c.regs.push_back(r);
    c.reference = [sites](const Image& s, u32 x, u32 y) {
        auto v = [&](int i, int j) {
            // Widening to i64 before adding the offset keeps x = 0, i = -2 at -2 instead of
            // wrapping as unsigned.
            return static_cast<double>(static_cast<float>(s.at(static_cast<i64>(x) + i, static_cast<i64>(y) + j, 0)));
        };
        const double C = v(0, 0);
        const double diag = v(-1, -1) + v(1, -1) + v(-1, 1) + v(1, 1);
        // The weights of each of the four filters sum to 1, so a flat area comes out unchanged;
        // keep that when editing any of them.
        const double X = 0.5 * C + 0.25 * (v(0, 1) + v(-1, 0) + v(0, -1) + v(1, 0)) - 0.125 * (v(0, 2) + v(-2, 0) + v(0, -2) + v(2, 0));
        const double Hh =
            0.625 * C + 0.5 * (v(-1, 0) + v(1, 0)) - 0.125 * diag + 0.0625 * (v(0, 2) + v(0, -2)) - 0.125 * (v(-2, 0) + v(2, 0));
        const double Vv =
            0.625 * C + 0.5 * (v(0, 1) + v(0, -1)) - 0.125 * diag - 0.125 * (v(0, 2) + v(0, -2)) + 0.0625 * (v(-2, 0) + v(2, 0));
        const double K = 0.75 * C + 0.25 * diag - 0.1875 * (v(0, 2) + v(-2, 0) + v(0, -2) + v(2, 0));
        // Hh weights the left and right neighbours and Vv those above and below, so the two green
        // sites swap them between red and blue.
        const V4 site[4] = {{C, X, K, 1}, {Hh, C, Vv, 1}, {Vv, C, Hh, 1}, {K, X, C, 1}};
        // For BGGR, x = 1, y = 0 gives index 1 and site 2, a green in a blue row: {Vv, C, Hh, 1}.
        return site[sites[(x % 2) + 2 * (y % 2)]];
    };
    c.abs = 2e-6;
    c.rel = 1e-5;
    return c;
}

}  // namespace

std::vector<Case> ConversionCases() {
    std::vector<Case> v = {
        Legalizer(true, {0.3, 0.5, 0.2, -0.1}),
        Legalizer(false, {0.3, 0.5, 0.2, -0.1}),
        Keyer("fxKeyer green packed", -1, 4, {1, 1, 1, 1}, {0, 0, 0, 0}),
        Keyer("fxKeyer blue plain, key in alpha", 1, 3, {0, 0, 0, 0}, {0, 0, 0, 0}),
        Keyer("fxKeyer mixed forms", 1, 2, {0.5, 0.25, 0, 1}, {1, 0.5, 0.25, 0}),
        SQDeBayer("BGGR", {3, 2, 1, 0}),
        SQDeBayer("GBRG", {2, 3, 0, 1}),
        SQDeBayer("GRBG", {1, 0, 3, 2}),
        SQDeBayer("RGGB", {0, 1, 2, 3}),
    };
    Case raw{"RAWGain by parity", VxPassKey("RAWGain"), {U(64, 1.5, 0.75, 2.0, 0.5)}};
    raw.reference = [g = Reg(raw, 64)](const Image& s, u32 x, u32 y) {
        // The gain follows the pixel's parity: x = 3, y = 2 picks index 1, a gain of 0.75.
        return V4{static_cast<float>(s.at(x, y, 0)) * g[(x % 2) + 2 * (y % 2)], 0, 0, 0};
    };
    raw.channels = 1;
    v.push_back(raw);
    Case pq{"Rec709toPQ", VxPassKey("Rec709toPQ"), {}};
    for (auto r : {S(36, 2.4), T3(37, 0.822457, 0.177543, 0), T3(38, 0.0331932, 0.966807, -2e-07), T3(39, 0.017085, 0.0724098, 0.910505),
                   S(40, 0.1593017578125), S(41, 18.8515625), S(42, 0.8359375), S(43, 18.6875), S(44, 78.84375), S(45, -0.01), S(46, 0.01)})
        pq.regs.push_back(r);
    pq.reference = [c0 = pq](const Image& s, u32 x, u32 y) {
        const V4 src = s.pixel(x, y);
        V4 l;
        // The factor 0.01 places 1.0 at 100 cd/m² on PQ's 10,000 cd/m² scale, so white encodes to
        // about 0.508.
        for (int k = 0; k < 3; ++k) l[k] = Sgn(src[k]) * SPow(std::fabs(src[k]), 2.4) * 0.01;
        V4 out;
        for (u32 k = 0; k < 3; ++k) {
            const double p = Dot3(l, Reg(c0, 37 + k));
            // The power is taken of the magnitude and the sign put back afterwards, since p can be
            // negative.
            const double y1 = SPow(std::fabs(p), 0.1593017578125);
            out[k] = Sgn(p) * std::pow((0.8359375 + 18.8515625 * y1) / (1 + 18.6875 * y1), 78.84375);
        }
        out[3] = src[3];
        return out;
    };
    // The PQ exponent 78.84 multiplies the logarithm's absolute error (about
    // 2.5e-4) by 55 in relative terms.
    pq.abs = 1e-6;
    pq.rel = 4e-2;
    v.push_back(pq);
    Case lab{"l-alpha-beta", 0x830B5D7Cu, {}};
    for (auto r :
         {S(32, 0.30102999566398), T3(33, 1, 1, -2), T3(34, 0.5773502691896, 0.408248290463863, 0.7071067811865475),
          T3(35, 0.3811, 0.5783, 0.0402), T3(36, 0.1967, 0.7244, 0.0782), T3(37, 0.0241, 0.1288, 0.8444), T3(38, 0.299, 0.587, 0.114)})
        lab.regs.push_back(r);
    lab.reference = [c0 = lab](const Image& s, u32 x, u32 y) {
        const V4 src = s.pixel(x, y);
        V4 a;
        for (int k = 0; k < 4; ++k) a[k] = Sat(src[k]);
        double lam[3];
        // Adding 1 keeps the logarithm finite: black gives 0 in all three, and white gives about
        // 0.301 each, so the first output is about 0.521.
        for (u32 k = 0; k < 3; ++k) lam[k] = std::log10(Dot3(a, Reg(c0, 35 + k)) + 1);
        // The fourth output is a luma taken from src, not from the clamped a.
        return V4{(lam[0] + lam[1] + lam[2]) * 0.5773502691896, (lam[0] + lam[1] - 2 * lam[2]) * 0.408248290463863,
                  (lam[0] - lam[1]) * 0.7071067811865475, Dot3(src, Reg(c0, 38))};
    };
    // The logarithm is within about 3e-4 absolute in log2.
    lab.abs = 2e-4;
    lab.rel = 2e-5;
    v.push_back(lab);
    return v;
}

}  // namespace pixelrows

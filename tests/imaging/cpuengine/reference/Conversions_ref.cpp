// References of the legalisers, the keyer, the SQ debayer, the raw gain and
// the PQ and l-alpha-beta conversions.
#include "PerPixelReference.h"

namespace {

using namespace passref;

struct LegalRows {
    // Each row is dotted with a colour: luma, c1 and c2 lead from RGB to brightness and two chroma
    // axes, and back[i] gives output channel i from the adjusted triple. The forward and back rows
    // must change together, or a colour that needs no limiting no longer comes back as it went in.
    Px luma, c1, c2, back[3];
    // high and low bound Y + C and Y - C, while cap bounds the chroma amplitude alone. f1 and f2
    // weigh the terms of the key in Legalize.
    double f1, f2, high, low, cap;
};
const LegalRows kNTSC = {{0.2989, 0.5866, 0.1144, 0},
                         {0.5959, -0.2741, -0.3218, 0},
                         {0.2113, -0.5227, 0.3113, 0},
                         {{1.000162113398, 0.956268145567, 0.620971871091, 0},
                          {1.000035166139, -0.271705204519, -0.648373780342, 0},
                          {1.000270243429, -1.105299613107, 1.702164049643, 0}},
                         1.2619,
                         0.5578953,
                         0.999,
                         -0.297,
                         0.538};
// With cap equal to high the cap can't bind here, since hi - Y is at most 1.079 for Y from 0. In
// the NTSC rows it can, for Y between 0.241 and 0.461.
const LegalRows kPAL = {{0.299, 0.587, 0.114, 0},
                        {-0.147, -0.289, 0.436, 0},
                        {0.615, -0.5151, -0.1, 0},
                        {{1, 3.9457e-5, 1.139827967, 0}, {1, -0.39461016, -0.580500316, 0}, {1, 2.031999684, 0.000481376, 0}},
                        1.3264874579,
                        0.5701676863,
                        1.079,
                        -0.214,
                        1.079};

// Shrinks the chroma until Y + C and Y - C fit the limits, leaving luma alone. Both chroma axes
// take the same factor, so the hue holds. With the NTSC rows, Y = 0.9, C = 0.3 and k = 0 give hi =
// 0.999 and lo = 0.6, so A = min(0.3, 0.099, 0.538) = 0.099 and s = 0.33.
Px Legalize(const Pixel& p, const LegalRows& r) {
    const Px src = p.Source(), cs = p.Uniform("clampScale");
    Px a;
    for (int k = 0; k < 4; ++k) a[k] = Sat(src[k]);
    const double Y = Dot3(a, r.luma), c1 = Dot3(a, r.c1), c2 = Dot3(a, r.c2);
    const double C = std::sqrt(c1 * c1 + c2 * c2);
    // The key rises with chroma, with bright saturated colours (Y + C) and with dark saturated
    // ones (1 - Y + C); cs[3] is a constant offset. At k = 1 the colour turns grey, at k = 0 only
    // the limits act.
    const double k = Sat(r.f1 * C * cs[0] + r.f2 * (Y + C) * cs[1] + r.f2 * (1 - Y + C) * cs[2] + cs[3]);
    const double Cr = C * (1 - k);
    const double hi = std::min(Y + Cr, F(r.high)), lo = std::max(Y - Cr, F(r.low));
    const double A = std::min({Y - lo, hi - Y, F(r.cap)});
    // A grey has no chroma, and the test keeps 0 / 0 out of the result.
    const double s = C > 0 ? A / C : 0;
    const Px ych = {Y, c1 * s, c2 * s, 0};
    Px out;
    for (int i = 0; i < 3; ++i) out[i] = std::max(Dot3(ych, r.back[i]), 0.0);
    // Alpha comes from the source before saturation, unlike the colour.
    out[3] = src[3];
    return out;
}
Px LegalizeNTSC(const Pixel& p) { return Legalize(p, kNTSC); }
Px LegalizePAL(const Pixel& p) { return Legalize(p, kPAL); }
// Key, limits and the chroma scale A / C in float: a few ulps of 1.
const std::vector<UniformRange> kClampScale = {{"clampScale", -0.5, 0.5}};
const Registrar kLegalizeNTSC({.key = VxPassKey("fxLegalizeNTSC"),
                               .name = "fxLegalizeNTSC",
                               .fn = LegalizeNTSC,
                               .absTol = 3e-6,
                               .relTol = 1e-5,
                               .uniforms = kClampScale});
const Registrar kLegalizePAL({.key = VxPassKey("fxLegalizePAL"),
                              .name = "fxLegalizePAL",
                              .fn = LegalizePAL,
                              .absTol = 3e-6,
                              .relTol = 1e-5,
                              .uniforms = kClampScale});

// The keyer with the key's code computed a little below: float rounding
// (downwards on the tables without SSE4.1) may take a key on a whole code
// to the code below.
Px KeyerWith(const Pixel& p, double codeBias) {
    Px c = p.Source();
    const Px remap = p.Uniform("remap"), show = p.Uniform("showRange");
    // A channel counts as screen only by its excess over the larger of the other two, so greys and
    // whites give 0 on both.
    const double eg = Sat(c[1] - std::max(c[0], c[2])), eb = Sat(c[2] - std::max(c[0], c[1]));
    const double k = Sat((p.Uniform("screenColor")[0] >= 0 ? eb : eg) * p.Uniform("scaleToOne")[0]);
    // P starts as the source, so a pixel with k = 0 passes through the packed branch without a
    // code, and P[3] stays the source alpha in either case.
    Px P = c, D, E;
    // The key goes into the whole part and the colour into the fraction. k = 0.5 with a channel of
    // 0.25 gives 1500.25. The 0.9995 limit keeps a full channel from carrying into the next code.
    if (k > 0)
        for (int i = 0; i < 3; ++i) P[i] = std::floor(1000 + 1000 * k + codeBias) + Sat(std::min(c[i], F(0.9995)));
    for (int i = 0; i < 3; ++i) {
        D[i] = (1 - k) * c[i];
        E[i] = c[i];
    }
    D[3] = c[3];
    E[3] = 1 - k;
    Px out;
    // remap selects the packed form per channel. Below it showRange selects D, the colour darkened
    // by the key with the source alpha, over E, the untouched colour with 1 - k as alpha.
    for (int i = 0; i < 4; ++i) out[i] = remap[i] * P[i] + (1 - remap[i]) * (show[i] * D[i] + (1 - show[i]) * E[i]);
    return out;
}
// The small positive bias keeps a product that lands just under a whole number, in double too, on
// the intended code. The negative one in KeyerCodeBelow turns an exact 1500 into 1499.
Px Keyer(const Pixel& p) { return KeyerWith(p, 1e-4); }
Px KeyerCodeBelow(const Pixel& p) { return KeyerWith(p, -1e-4); }
// The packed colour sits beside a code near 2000: ulps of 2000.
const Registrar kKeyer({.key = VxPassKey("fxKeyer"),
                        .name = "fxKeyer",
                        .fn = Keyer,
                        .absTol = 1e-6,
                        .relTol = 5e-7,
                        .uniforms = {{"screenColor", -1.0, 1.0}, {"scaleToOne", 0.0, 4.0}, {"remap", 0.0, 1.0}, {"showRange", 0.0, 1.0}},
                        .scale = [](const Pixel& p) { return 2.0 * std::max(MaxAbs3(p.Source()), std::fabs(p.Source()[3])); },
                        .alternative = KeyerCodeBelow});

// Site colours at (even, even), (odd, even), (even, odd), (odd, odd): 0 red,
// 1 green in a red row, 2 green in a blue row, 3 blue.
Px SQDeBayer(const Pixel& p, const int (&sites)[4]) {
    auto v = [&](int i, int j) { return p.SourceValue(i, j); };
    const double C = v(0, 0);
    const double diag = v(-1, -1) + v(1, -1) + v(-1, 1) + v(1, 1);
    // The weights of X, H, V and K each sum to 1, so a flat area returns its own value. X
    // estimates green at a red or blue site, H and V take the colour found along the row or
    // column, and K the colour on the diagonals.
    const double X = 0.5 * C + 0.25 * (v(0, 1) + v(-1, 0) + v(0, -1) + v(1, 0)) - 0.125 * (v(0, 2) + v(-2, 0) + v(0, -2) + v(2, 0));
    const double H = 0.625 * C + 0.5 * (v(-1, 0) + v(1, 0)) - 0.125 * diag + 0.0625 * (v(0, 2) + v(0, -2)) - 0.125 * (v(-2, 0) + v(2, 0));
    const double V = 0.625 * C + 0.5 * (v(0, 1) + v(0, -1)) - 0.125 * diag - 0.125 * (v(0, 2) + v(0, -2)) + 0.0625 * (v(-2, 0) + v(2, 0));
    const double K = 0.75 * C + 0.25 * diag - 0.1875 * (v(0, 2) + v(-2, 0) + v(0, -2) + v(2, 0));
    const Px site[4] = {{C, X, K, 1}, {H, C, V, 1}, {V, C, H, 1}, {K, X, C, 1}};
    // The parity of x and y picks the entry of sites, and that code picks the row. For SQBGGR the
    // pixel (1, 0) has index 1 and code 2, green in a blue row, so red comes from V and blue from
    // H.
    return site[sites[(p.ix & 1) + 2 * (p.iy & 1)]];
}
Px SQBGGR(const Pixel& p) { return SQDeBayer(p, {3, 2, 1, 0}); }
Px SQGBRG(const Pixel& p) { return SQDeBayer(p, {2, 3, 0, 1}); }
Px SQGRBG(const Pixel& p) { return SQDeBayer(p, {1, 0, 3, 2}); }
Px SQRGGB(const Pixel& p) { return SQDeBayer(p, {0, 1, 2, 3}); }
// Thirteen taps with weights up to 0.75: the sums round at the taps' magnitude.
double TapScale(const Pixel& p) {
    // The factor 4 lies above the largest sum of absolute weights, 2.5 for H, V and K, so
    // cancelling taps stay covered.
    double m = 0;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) m = std::max(m, std::fabs(p.SourceValue(i, j)));
    return 4.0 * m;
}
const Registrar kSQBGGR({.key = VxPassKey("SQDeBayerBGGR"),
                         .name = "SQDeBayerBGGR",
                         .fn = SQBGGR,
                         .absTol = 1e-7,
                         .relTol = 5e-7,
                         .sourceChannels = 1,
                         .scale = TapScale});
const Registrar kSQGBRG({.key = VxPassKey("SQDeBayerGBRG"),
                         .name = "SQDeBayerGBRG",
                         .fn = SQGBRG,
                         .absTol = 1e-7,
                         .relTol = 5e-7,
                         .sourceChannels = 1,
                         .scale = TapScale});
const Registrar kSQGRBG({.key = VxPassKey("SQDeBayerGRBG"),
                         .name = "SQDeBayerGRBG",
                         .fn = SQGRBG,
                         .absTol = 1e-7,
                         .relTol = 5e-7,
                         .sourceChannels = 1,
                         .scale = TapScale});
const Registrar kSQRGGB({.key = VxPassKey("SQDeBayerRGGB"),
                         .name = "SQDeBayerRGGB",
                         .fn = SQRGGB,
                         .absTol = 1e-7,
                         .relTol = 5e-7,
                         .sourceChannels = 1,
                         .scale = TapScale});

Px RAWGain(const Pixel& p) {
    // One gain per site of the 2x2 cell: (1, 0) uses g[1] and (0, 1) uses g[2].
    const Px g = p.Uniform("gain4");
    return {p.SourceValue() * g[(p.ix & 1) + 2 * (p.iy & 1)], 0, 0, 0};
}
// One multiplication rounds once, hence a relative bound of about one float ulp.
const Registrar kRAWGain({.key = VxPassKey("RAWGain"),
                          .name = "RAWGain",
                          .fn = RAWGain,
                          .absTol = 1e-37,
                          .relTol = 1.2e-7,
                          .uniforms = {{"gain4", 0.0, 4.0}},
                          .sourceChannels = 1});

Px Rec709toPQ(const Pixel& p) {
    // The rows sum to 1 within 2e-7, so greys stay grey.
    static const Px kRows[3] = {{0.822457, 0.177543, 0, 0}, {0.0331932, 0.966807, -2e-07, 0}, {0.017085, 0.0724098, 0.910505, 0}};
    const Px c = p.Source();
    Px l;
    // The 0.01 puts 1.0 at 100 of the PQ curve's 10000 cd/m2, so white comes out near 0.508. The
    // sign is taken off before the power and put back after it, here and on the curve, because a
    // negative base has no real power.
    for (int k = 0; k < 3; ++k) l[k] = Sgn(c[k]) * SPow(std::fabs(c[k]), 2.4) * 0.01;
    Px out;
    for (int k = 0; k < 3; ++k) {
        const double v = Dot3(l, kRows[k]);
        const double y = SPow(std::fabs(v), 0.1593017578125);
        out[k] = Sgn(v) * std::pow((0.8359375 + 18.8515625 * y) / (1 + 18.6875 * y), 78.84375);
    }
    out[3] = c[3];
    return out;
}
// The PQ exponent 78.84 turns the logarithm's absolute error (about 2.5e-4
// in log2) into some 1.4e-2 relative. Colours from 0: where the matrix
// cancels near 0 the steep start of the curve has no relative bound (the
// mirrored negatives are rows of the per-pixel pass tests).
const Registrar kRec709toPQ(
    {.key = VxPassKey("Rec709toPQ"), .name = "Rec709toPQ", .fn = Rec709toPQ, .absTol = 1e-6, .relTol = 4e-2, .colourLo = 0.0});

Px LAlphaBeta(const Pixel& p) {
    static const Px kLMS[3] = {{0.3811, 0.5783, 0.0402, 0}, {0.1967, 0.7244, 0.0782, 0}, {0.0241, 0.1288, 0.8444, 0}};
    const Px c = p.Source();
    Px a;
    for (int k = 0; k < 4; ++k) a[k] = Sat(c[k]);
    double lam[3];
    // Adding 1 keeps the logarithm's argument at 1 or more for saturated colours, so black gives 0
    // instead of minus infinity.
    for (int k = 0; k < 3; ++k) lam[k] = std::log10(Dot3(a, kLMS[k]) + 1);
    // The factors are 1/sqrt(3), 1/sqrt(6) and 1/sqrt(2), which make the three axes orthonormal.
    // The last channel holds the luma of the unsaturated colour, so the source alpha is dropped.
    return {(lam[0] + lam[1] + lam[2]) * 0.5773502691896, (lam[0] + lam[1] - 2 * lam[2]) * 0.408248290463863,
            (lam[0] - lam[1]) * 0.7071067811865475, Dot3(c, {0.299, 0.587, 0.114, 0})};
}
// The logarithm is within about 3e-4 absolute in log2; the luma is a dot product.
const Registrar kLAlphaBeta(
    {.key = 0x830B5D7Cu, .name = "l-alpha-beta", .fn = LAlphaBeta, .absTol = 2e-4, .relTol = 5e-7, .scale = [](const Pixel& p) {
         return MaxAbs3(p.Source());
     }});

}  // namespace

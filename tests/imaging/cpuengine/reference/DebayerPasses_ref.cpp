// References of the debayer passes.
#include "NeighbourhoodReference.h"

namespace {

using namespace passref;

Px DeBayerNone(const Pixel& p) {
    // The raw value goes to alpha as well, not a constant 1.
    const double v = p.SourceValue();
    return {v, v, v, v};
}
const Registrar kDeBayerNone({.key = VxPassKey("DeBayerNONE"), .name = "DeBayerNONE", .fn = DeBayerNone, .sourceChannels = 1});

// Site codes 0 red, 1 green in a red row, 2 green in a blue row, 3 blue at
// (even, even), (odd, even), (even, odd), (odd, odd).
template <int S0, int S1, int S2, int S3>
Px LQ(const Pixel& p) {
    auto r = [&](int dx, int dy) { return p.SourceValue(dx, dy); };
    // H and V average the two neighbours in the row and column, C all four of them and D the four
    // diagonals. Which colour each holds depends on the site, and the table below sorts that out.
    const double c = r(0, 0), H = (r(-1, 0) + r(1, 0)) / 2, V = (r(0, -1) + r(0, 1)) / 2;
    const double C = (r(-1, 0) + r(1, 0) + r(0, -1) + r(0, 1)) / 4, D = (r(-1, -1) + r(1, -1) + r(-1, 1) + r(1, 1)) / 4;
    const Px sites[4] = {{c, C, D, 1}, {H, c, V, 1}, {V, c, H, 1}, {D, C, c, 1}};
    const int order[4] = {S0, S1, S2, S3};
    // For LQ<1, 0, 3, 2> the pixel (0, 1) has index 2 and code 3, a blue site: red from the
    // diagonals, green from the four neighbours, blue as read.
    return sites[order[(p.ix & 1) + 2 * (p.iy & 1)]];
}
// Sums of four rounded once more than the reference.
constexpr double kLQTol = 4e-7;
// The scale sees only the centre texel; the added 1 keeps it from vanishing where the centre is
// black and its neighbours are not.
const Registrar kRGGB({.key = VxPassKey("LQDeBayerRGGB"),
                       .name = "LQDeBayerRGGB",
                       .fn = LQ<0, 1, 2, 3>,
                       .absTol = kLQTol,
                       .relTol = kLQTol,
                       .sourceChannels = 1,
                       .scale = [](const Pixel& p) { return 4 * MaxAbs3(p.Source()) + 1; }});
const Registrar kBGGR({.key = VxPassKey("LQDeBayerBGGR"),
                       .name = "LQDeBayerBGGR",
                       .fn = LQ<3, 2, 1, 0>,
                       .absTol = kLQTol,
                       .relTol = kLQTol,
                       .sourceChannels = 1,
                       .scale = [](const Pixel& p) { return 4 * MaxAbs3(p.Source()) + 1; }});
const Registrar kGRBG({.key = VxPassKey("LQDeBayerGRBG"),
                       .name = "LQDeBayerGRBG",
                       .fn = LQ<1, 0, 3, 2>,
                       .absTol = kLQTol,
                       .relTol = kLQTol,
                       .sourceChannels = 1,
                       .scale = [](const Pixel& p) { return 4 * MaxAbs3(p.Source()) + 1; }});
const Registrar kGBRG({.key = VxPassKey("LQDeBayerGBRG"),
                       .name = "LQDeBayerGBRG",
                       .fn = LQ<2, 3, 0, 1>,
                       .absTol = kLQTol,
                       .relTol = kLQTol,
                       .sourceChannels = 1,
                       .scale = [](const Pixel& p) { return 4 * MaxAbs3(p.Source()) + 1; }});

// The green pass's G and its alternative on the other side of the threshold.
double Green(const Pixel& p, bool otherSide) {
    auto r = [&](int dx, int dy) { return p.SourceValue(dx, dy); };
    const double c = r(0, 0);
    // The second difference of the centre's own colour corrects the mean of the two green
    // neighbours, so detail present in that colour carries over to green.
    const double lapV = 2 * c - r(0, 2) - r(0, -2), lapH = 2 * c - r(-2, 0) - r(2, 0);
    const double gv = (r(0, 1) + r(0, -1)) / 2 + lapV / 4, gh = (r(-1, 0) + r(1, 0)) / 2 + lapH / 4;
    const double dv = std::fabs(r(0, 1) - r(0, -1)) + std::fabs(lapV), dh = std::fabs(r(-1, 0) - r(1, 0)) + std::fabs(lapH);
    // 0.0125 times eight samples is a tenth of their mean, so the threshold follows the local
    // brightness.
    const double t = F(0.0125) * (r(0, 1) + r(-1, 0) + r(0, -1) + r(1, 0) + r(0, 2) + r(-2, 0) + r(0, -2) + r(2, 0));
    // Where the activities differ enough, green is taken along the calmer direction, otherwise
    // both estimates are averaged. dv = 0.3, dh = 0.1 and a mean of 0.5 give t = 0.05, so gh is
    // used. otherSide flips this choice but not the direction.
    const bool directed = (std::fabs(dv - dh) - t >= 0) != otherSide;
    const bool vertical = dv - dh < 0;
    return directed ? (vertical ? gv : gh) : (gv + gh) / 2;
}

template <bool CG, bool Other>
Px HQGreen(const Pixel& p) {
    const double px = (p.ix & 1) * 0.5, py = (p.iy & 1) * 0.5, c = p.SourceValue();
    // px and py are 0 or 0.5, so s is -0.125 where x and y have equal parity and 0.125 where they
    // differ. The sign thus tells the green sites from the rest, without a value near zero.
    const double s = (px - py) * (px - py) - 0.125;
    const double G = Green(p, Other);
    // The result carries the raw value, green, and two offsets of +-0.25 whose signs encode the
    // parity. CG flips the x offset because its green sites are those of unequal parity. HQRedBlue
    // reads this same channel layout.
    if (CG) return {c, s >= 0 ? c : G, 0.25 - px, py - 0.25};
    return {c, s >= 0 ? G : c, px - 0.25, py - 0.25};
}
// Where |dv - dh| meets the threshold within rounding, either side is right.
const Registrar kCG({.key = VxPassKey("HQDeBayerCG"),
                     .name = "HQDeBayerCG",
                     .fn = HQGreen<true, false>,
                     .absTol = 1e-6,
                     .relTol = 1e-6,
                     .sourceChannels = 1,
                     .scale = [](const Pixel& p) { return 8 * std::fabs(p.SourceValue()) + 4; },
                     .alternative = HQGreen<true, true>});
const Registrar kGC({.key = VxPassKey("HQDeBayerGC"),
                     .name = "HQDeBayerGC",
                     .fn = HQGreen<false, false>,
                     .absTol = 1e-6,
                     .relTol = 1e-6,
                     .sourceChannels = 1,
                     .scale = [](const Pixel& p) { return 8 * std::fabs(p.SourceValue()) + 4; },
                     .alternative = HQGreen<false, true>});

template <bool BR>
Px HQRedBlue(const Pixel& p) {
    const Px T = p.Source();
    // Colour minus green varies less than the colour itself, so the differences are interpolated
    // and the centre's green added back. G0 = 0.4 with differences of 0.1 and 0.3 gives 0.6.
    auto D = [&](int dx, int dy) {
        const Px n = p.Source(dx, dy);
        return n[0] - n[1];
    };
    const double G0 = T[1], R0 = T[0];
    const double Hc = Sat(G0 + (D(-1, 0) + D(1, 0)) / 2), Vc = Sat(G0 + (D(0, -1) + D(0, 1)) / 2);
    const double Xc = Sat(G0 + (D(-1, -1) + D(1, -1) + D(-1, 1) + D(1, 1)) / 4);
    const double xc = T[2], yc = T[3];
    // The signs pick the cell: 0 and 3 are red or blue sites, 1 and 2 green ones. HQGreen<true,
    // ...> writes (0.25, -0.25) at (even, even), which is cell 3, so the raw value lands in blue
    // for BR and in red for RB.
    const int cell = (yc >= 0 ? 0 : 2) + (xc >= 0 ? 1 : 0);
    const Px br[4] = {{R0, G0, Xc, 1}, {Hc, G0, Vc, 1}, {Vc, G0, Hc, 1}, {Xc, G0, R0, 1}};
    const Px rb[4] = {{Xc, G0, R0, 1}, {Vc, G0, Hc, 1}, {Hc, G0, Vc, 1}, {R0, G0, Xc, 1}};
    // Only the interpolated values are saturated; R0 and G0 pass as read.
    return BR ? br[cell] : rb[cell];
}
const Registrar kBR({.key = VxPassKey("HQDeBayerBR"),
                     .name = "HQDeBayerBR",
                     .fn = HQRedBlue<true>,
                     .absTol = 1e-6,
                     .relTol = 1e-6,
                     .scale = [](const Pixel& p) { return 8 * MaxAbs3(p.Source()) + 4; }});
const Registrar kRB({.key = VxPassKey("HQDeBayerRB"),
                     .name = "HQDeBayerRB",
                     .fn = HQRedBlue<false>,
                     .absTol = 1e-6,
                     .relTol = 1e-6,
                     .scale = [](const Pixel& p) { return 8 * MaxAbs3(p.Source()) + 4; }});

}  // namespace

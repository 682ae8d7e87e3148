// References of the simple per-pixel corrections.
#include <cmath>

#include "PassKernelHarness.h"

namespace pixelrows {

namespace {

// Builds the test cases for simple colour passes, each pairing a pass key and register values with
// a double-precision formula for the expected pixel. Make wraps such a formula so that it sees the
// source rounded to float and the registers of its own case, and sets the default tolerances. ASC
// and FloatingWindow go through Make and then add a magnitude for results whose error follows the
// largest term rather than the result. SimpleCases returns the whole list, and registers must be
// complete when Make is called because the reference keeps its own copy.
double Dot3(const V4& a, const V4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Rounds each channel to float and widens it again, so the formulas start from single-precision
// inputs while their own arithmetic stays in double.
V4 Src(const Image& s, u32 x, u32 y) {
    V4 v = s.pixel(x, y);
    for (double& d : v) d = static_cast<float>(d);
    return v;
}

// The case arrives as an argument, so the formulas need no captures and look their constants up by
// register number.
typedef std::function<V4(const Case& c, const V4& src, u32 x, u32 y)> PixelFn;

Case Make(const std::string& name, u32 key, std::vector<std::pair<u32, V4>> regs, PixelFn f, bool power = false) {
    Case c{name, key, std::move(regs)};
    // Captures a copy, since a reference to the local c would dangle after the return. The copy is
    // taken before reference is assigned, and later changes to the returned case, such as new
    // tolerances, do not reach it.
    c.reference = [c0 = c, f](const Image& s, u32 x, u32 y) { return f(c0, Src(s, x, y), x, y); };
    c.abs = power ? 1e-5 : 1e-6;
    c.rel = power ? 6e-4 : 1e-6;  // one SPow: about 4.5e-4 relative at exponents up to 2.4
    return c;
}

// Handed to the cases that raise channels to a power; the formulas here never read register 32
// themselves.
const std::pair<u32, V4> kSignVector = T3(32, -1, -1, -1);

// Works on a copy and leaves the fourth component as it came, so callers decide what alpha
// becomes.
V4 SignedPow3(V4 v, const V4& e) {
    for (int k = 0; k < 3; ++k) v[k] = SignedPow(v[k], e[k]);
    return v;
}

Case ASC(const std::string& name, V4 slope, V4 offset, V4 power, V4 sat) {
    Case c = Make(
        name, VxPassKey("ASC-Combined"),
        {U(64, slope[0], slope[1], slope[2], slope[3]), U(65, offset[0], offset[1], offset[2], offset[3]),
         U(66, power[0], power[1], power[2], power[3]), U(67, sat[0], sat[1], sat[2], sat[3]), kSignVector, T3(33, 0.2126, 0.7152, 0.0722)},
        [](const Case& c, const V4& s, u32, u32) {
            V4 v;
            for (int k = 0; k < 4; ++k) v[k] = s[k] * Reg(c, 64)[k] + Reg(c, 65)[k];
            const V4 p = SignedPow3(v, Reg(c, 66));
            const double L = Dot3(p, Reg(c, 33));
            V4 out;
            // Moves each channel towards or away from the luma L: with p 0.6, L 0.5 and saturation
            // 0.8 the result is 0.58. Saturation 0 gives grey, and values above 1 push the
            // channels apart.
            for (int k = 0; k < 3; ++k) out[k] = L + (p[k] - L) * Reg(c, 67)[k];
            // Alpha skips slope, offset and power and is only scaled by the fourth saturation
            // value.
            out[3] = s[3] * Reg(c, 67)[3];
            return out;
        },
        power[0] != 1 || power[1] != 1 || power[2] != 1);
    // L + (p - L) s cancels: the tolerance scales with the largest term.
    c.magnitude = [c0 = c](const Image& s, u32 x, u32 y) {
        // Largest channel after the power but before saturation. The luma weights are positive and
        // add up to 1, so L cannot exceed this value either.
        double m = 0;
        for (int k = 0; k < 3; ++k)
            m = std::max(m, std::fabs(SignedPow(F(s.pixel(x, y)[k]) * Reg(c0, 64)[k] + Reg(c0, 65)[k], Reg(c0, 66)[k])));
        return m;
    };
    return c;
}

Case FloatingWindow(const std::string& name, V4 yw, V4 xz, V4 rcp) {
    Case c = Make(name, VxPassKey("FloatingWindow"),
                  {U(64, yw[0], yw[1], yw[2], yw[3]), U(65, xz[0], xz[1], xz[2], xz[3]), U(66, rcp[0], rcp[1], rcp[2], rcp[3])},
                  [](const Case& c, const V4& s, u32 x, u32 y) {
                      const V4 r = Reg(c, 66);
                      // Weight of register 64 against register 65, taken at the row's centre. In
                      // the slanted case row 11 gives 11.5 / 23 = 0.5, which puts the edges at 2
                      // and 16.
                      const double t = (y + 0.5) * r[0];
                      V4 q;
                      for (int k = 0; k < 4; ++k) q[k] = Sat((x + 0.5 - (t * Reg(c, 64)[k] + (1 - t) * Reg(c, 65)[k])) * r[k]);
                      // Coverage past the left edge minus coverage past the right one. In that
                      // same row, pixel 2 gets 0.5 - 0 = 0.5 and pixel 16 gets 1 - 0.25 = 0.75.
                      // q[0] and q[3] have no part in the mask.
                      const double m = Sat(q[1] - q[2]);
                      return V4{s[0] * m, s[1] * m, s[2] * m, s[3]};
                  });
    // The mask carries a few ulps of its edge positions (about 20 here) into every channel.
    c.rel = 3e-6;
    // The mask's error is multiplied by the colour, so the tolerance follows the largest colour
    // channel; alpha is never masked and is left out.
    c.magnitude = [](const Image& s, u32 x, u32 y) {
        const V4 p = s.pixel(x, y);
        return std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    };
    return c;
}

}  // namespace

std::vector<Case> SimpleCases() {
    std::vector<Case> v;
    v.push_back(Make("offset", VxPassKey("offset"), {U(64, 0.1, -0.2, 0.3, -0.4)}, [](const Case& c, const V4& s, u32, u32) {
        V4 o;
        for (int k = 0; k < 4; ++k) o[k] = s[k] + Reg(c, 64)[k];
        return o;
    }));
    v.push_back(Make("QUORAN.GainOffset keeps alpha", VxPassKey("QUORAN.GainOffset"),
                     {U(64, 1.1, 0.9, 1.3, 7), U(65, 0.01, -0.02, 0.03, 5)}, [](const Case& c, const V4& s, u32, u32) {
                         // The 7 and 5 in the fourth components must have no effect: a pass that
                         // applied them would turn alpha a into 7a + 5.
                         V4 o;
                         for (int k = 0; k < 3; ++k) o[k] = s[k] * Reg(c, 64)[k] + Reg(c, 65)[k];
                         o[3] = s[3];
                         return o;
                     }));
    v.push_back(Make("Contrast", VxPassKey("Contrast"), {U(64, -0.1, -0.2, 0.05, 0.5), U(65, 1.2, 1.4, 0.9, 0.5)},
                     [](const Case& c, const V4& s, u32, u32) {
                         // Here register 65 scales and register 64 is added, the reverse of the
                         // gain case above, and alpha takes part: 0.5a + 0.5.
                         V4 o;
                         for (int k = 0; k < 4; ++k) o[k] = s[k] * Reg(c, 65)[k] + Reg(c, 64)[k];
                         return o;
                     }));
    // The fourth exponent of 3 must leave alpha alone. Testing g[0] is enough to pick the
    // tolerance, since the second entry has 1 in all three colour exponents.
    for (auto [name, g] : {std::pair<const char*, V4>{"Gamma", {2.2, 1.8, 0.45, 3}}, {"Gamma 1 is the identity, sign kept", {1, 1, 1, 3}}})
        v.push_back(Make(
            name, VxPassKey("Gamma"), {U(64, g[0], g[1], g[2], g[3]), kSignVector},
            [](const Case& c, const V4& s, u32, u32) { return SignedPow3(s, Reg(c, 64)); }, g[0] != 1));
    // Exponents below 1 (0 stays 0 before the scale) and above.
    v.push_back(Make(
        "ColorMatch", VxPassKey("ColorMatch"),
        {U(64, 0.0, 0.02, -0.01, 0.5), U(65, 1.1, 0.9, 1.2, 2), U(66, 0.03, 0.01, 0.0, 0.25), U(67, 0.95, 1.05, 1.1, 3),
         U(68, 0.8, 0.5, 1.3, 9), kSignVector},
        [](const Case& c, const V4& s, u32, u32) {
            V4 m;
            for (int k = 0; k < 4; ++k) m[k] = (s[k] - Reg(c, 64)[k]) * Reg(c, 65)[k];
            m = SignedPow3(m, Reg(c, 68));
            // Drops what the first step did to alpha but keeps the final scale and offset, so
            // alpha 0.5 becomes 0.5 * 3 + 0.25 = 1.75.
            m[3] = s[3];
            V4 o;
            for (int k = 0; k < 4; ++k) o[k] = m[k] * Reg(c, 67)[k] + Reg(c, 66)[k];
            return o;
        },
        true));
    v.push_back(Make(
        "ColorMatch2", VxPassKey("ColorMatch2"),
        {U(64, 0.01, 0.02, -0.01, 0.5), U(65, 1.1, 0.9, 1.2, 2), U(66, 0.03, 0.01, 0.0, 0.25), U(67, 0.8, 0.5, 1.3, 9), kSignVector},
        [](const Case& c, const V4& s, u32, u32) {
            // The power comes first here and the subtraction after it, unlike ColorMatch. Alpha is
            // not raised but takes the linear step: 1 becomes (1 - 0.5) * 2 + 0.25 = 1.25.
            V4 m = SignedPow3(s, Reg(c, 67));
            m[3] = s[3];
            V4 o;
            for (int k = 0; k < 4; ++k) o[k] = (m[k] - Reg(c, 64)[k]) * Reg(c, 65)[k] + Reg(c, 66)[k];
            return o;
        },
        true));
    v.push_back(Make("ColorSpace", VxPassKey("ColorSpace"),
                     {U(64, 0.6, 0.3, 0.1, 0.01), U(65, -0.1, 1.1, 0.0, -0.02), U(66, 0.05, 0.05, 0.9, 0.0)},
                     [](const Case& c, const V4& s, u32, u32) {
                         V4 o;
                         // The fourth component of each row is added as a constant and not
                         // multiplied by alpha: white gives 0.6 + 0.3 + 0.1 + 0.01 = 1.01 in red.
                         for (int k = 0; k < 3; ++k) o[k] = Dot3(s, Reg(c, 64 + k)) + Reg(c, 64 + k)[3];
                         o[3] = s[3];
                         return o;
                     }));
    v.push_back(Make("HDRLayer puts newAlpha.x into alpha", VxPassKey("HDRLayer"), {U(64, 0.625, 9, 9, 9), U(65, 2.0, 4.0, 0.5, 3)},
                     [](const Case& c, const V4& s, u32, u32) {
                         // Source alpha is dropped; the 9s and the 3 in the registers must not
                         // show up in the result.
                         return V4{s[0] * Reg(c, 65)[0], s[1] * Reg(c, 65)[1], s[2] * Reg(c, 65)[2], Reg(c, 64)[0]};
                     }));
    v.push_back(Make("BleachBypass", VxPassKey("BleachBypass"),
                     {U(64, 0.6, 0.7, 0.8, 1), U(65, 1.1, 1.0, 0.9, 1), U(66, 0.299, 0.587, 0.114, 0)},
                     [](const Case& c, const V4& s, u32, u32) {
                         const double L = Dot3(s, Reg(c, 66));
                         V4 o;
                         // Blends between L * L and s * L, then scales. For grey 0.5 both are
                         // 0.25, so the blend factor drops out and the channels become 0.275, 0.25
                         // and 0.225.
                         for (int k = 0; k < 3; ++k) o[k] = ((s[k] * L - L * L) * Reg(c, 64)[k] + L * L) * Reg(c, 65)[k];
                         o[3] = s[3];
                         return o;
                     }));
    v.push_back(ASC("ASC-Combined", {1.1, 0.95, 1.2, 1}, {0.01, -0.02, 0.03, 0}, {1.2, 0.9, 2.2, 1}, {0.8, 0.8, 0.8, 1}));
    v.push_back(ASC("ASC-Combined identity", {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}));
    v.push_back(ASC("ASC-Combined saturation.w 0 gives alpha 0", {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}, {1.2, 1.2, 1.2, 0}));
    v.push_back(Make("grey offset", 0x0E8D0B34u, {S(32, 1000), S(33, 0.001)}, [](const Case&, const V4& s, u32, u32) {
        const double g = (s[0] - F(1000)) * F(0.001);
        return V4{g, g, g, s[3]};
    }));
    // v.back() is the case pushed just above, so these two lines must directly follow that
    // push_back.
    v.back().abs = 1e-6;
    v.back().rel = 1e-5;  // c.r - 1000 loses the low bits of c.r in float
    v.push_back(Make("weighted alpha", 0xDCCB1720u, {U(64, 0.3, 0.5, 0.2, 0.25)}, [](const Case& c, const V4& s, u32, u32) {
        // The weights add up to 1.25, so a source of all ones exceeds 1 and exercises the clamp.
        const V4 d = Reg(c, 64);
        return V4{s[0], s[1], s[2], Sat(s[0] * d[0] + s[1] * d[1] + s[2] * d[2] + s[3] * d[3])};
    }));
    v.push_back(FloatingWindow("FloatingWindow slanted", {0, 3, 20, 0}, {0, 1, 12, 0}, {1.0 / 23, 1, 0.5, 1}));
    // A reciprocal of 0 for the third edge keeps q[2] at 0, which removes the right edge. Pixel 1
    // is then masked out, pixel 2 gets 0.5 and pixel 3 gets 1.
    v.push_back(FloatingWindow("FloatingWindow left edge at 2 with rcpHeightAA.y 1", {0, 2, 100, 0}, {0, 2, 100, 0}, {0.1, 1, 0, 1}));
    return v;
}

}  // namespace pixelrows

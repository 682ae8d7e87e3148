// References of the LUT passes and the colour-space conversion, with the
// tables read the way the linear and trilinear fetches read them.
#include <cmath>

#include "PassKernelHarness.h"

namespace pixelrows {

// Table fetch coordinate: u = x size - 0.5 clamped to [0, size - 1.01], NaN to 0.
inline double Coord(double x, u32 size) {
    // The arithmetic is done in single precision, so the coordinate rounds as a float fetch would.
    // For x = 0.5 and size 256 it gives 127.5, halfway between texels 127 and 128.
    const double u = static_cast<float>(static_cast<float>(x) * static_cast<float>(size) - 0.5f);
    // The negated test catches NaN as well as zero and negative coordinates, because every
    // comparison with NaN is false.
    if (!(u > 0)) return 0;
    // Stopping 1.01 short of the size keeps the truncated index at size - 2 or below, so index + 1
    // is still a texel. With 1024 entries, x = 1 gives 1023.5, is cut to 1022.99 and blends texels
    // 1022 and 1023 with weight 0.99 on the last. This needs a size of at least 2.
    return std::min(u, static_cast<double>(static_cast<float>(size - 1.01f)));
}

// Reads all four channels at one coordinate; Apply1D calls it once per colour channel and keeps
// just the matching one.
V4 Read1D(const Texture& t, double x) {
    const double u = Coord(x, t.w);
    const u32 i = static_cast<u32>(u);
    const double f = u - i;
    V4 v;
    for (u32 k = 0; k < 4; ++k) v[k] = t.texels[i * 4 + k] + (t.texels[(i + 1) * 4 + k] - t.texels[i * 4 + k]) * f;
    return v;
}

// Trilinear read: the first component runs along the width, the second along the height and the
// third along the depth. Each axis gets its own clamped coordinate, so every dimension needs at
// least 2 texels.
V4 Read3D(const Texture& t, const V4& p) {
    const double u[3] = {Coord(p[0], t.w), Coord(p[1], t.h), Coord(p[2], t.d)};
    u32 i[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
        i[a] = static_cast<u32>(u[a]);
        f[a] = u[a] - i[a];
    }
    auto at = [&](u32 x, u32 y, u32 z, u32 k) {
        // Texels are stored with x varying fastest, then y, then z, the same layout Cube writes
        // with red, green and blue. The size_t cast carries the index arithmetic in the wider
        // type.
        return static_cast<double>(t.texels[((static_cast<size_t>(z) * t.h + y) * t.w + x) * 4 + k]);
    };
    V4 v;
    for (u32 k = 0; k < 4; ++k) {
        double c[2][2];
        for (u32 dz = 0; dz < 2; ++dz)
            for (u32 dy = 0; dy < 2; ++dy) {
                // The blend goes along x for the four (y, z) edges, then along y on the two z
                // slices, then along z.
                const double a = at(i[0], i[1] + dy, i[2] + dz, k), b = at(i[0] + 1, i[1] + dy, i[2] + dz, k);
                c[dz][dy] = a + (b - a) * f[0];
            }
        const double c0 = c[0][0] + (c[0][1] - c[0][0]) * f[1], c1 = c[1][0] + (c[1][1] - c[1][0]) * f[1];
        v[k] = c0 + (c1 - c0) * f[2];
    }
    return v;
}

// A 1D table whose channels follow different curves.
Texture Shaper(u32 unit, u32 n) {
    // n must be at least 2, since the grid position divides by n - 1. Entry 0 is then x = 0 and
    // the last entry x = 1.
    Texture t{unit, n, 1, 1, kVxTexture1D, 4, {}};
    t.texels.resize(n * 4);
    for (u32 i = 0; i < n; ++i) {
        const double x = static_cast<double>(i) / (n - 1);
        t.texels[i * 4 + 0] = static_cast<float>(x * x);
        t.texels[i * 4 + 1] = static_cast<float>(std::sqrt(x));
        t.texels[i * 4 + 2] = static_cast<float>(1 - x);
        // Alpha is far from any colour entry, so a pass that took its alpha from the table would
        // stand out against the reference, which keeps the source alpha.
        t.texels[i * 4 + 3] = 7.0f;
    }
    return t;
}

// A curved cube of n^3 texels.
Texture Cube(u32 unit, u32 n) {
    Texture t{unit, n, n, n, kVxTexture3D, 4, {}};
    t.texels.resize(static_cast<size_t>(n) * n * n * 4);
    for (u32 b = 0; b < n; ++b)
        for (u32 g = 0; g < n; ++g)
            for (u32 r = 0; r < n; ++r) {
                const double R = static_cast<double>(r) / (n - 1), G = static_cast<double>(g) / (n - 1),
                             B = static_cast<double>(b) / (n - 1);
                // Blue is the slowest axis. Each output channel combines the axes differently, so
                // swapping two axes or two channels changes the result. Red and green can exceed
                // 1: at R = G = 1, red is 1.1.
                float* p = &t.texels[((static_cast<size_t>(b) * n + g) * n + r) * 4];
                p[0] = static_cast<float>(R * R + 0.1 * G);
                p[1] = static_cast<float>(G * B + 0.2);
                p[2] = static_cast<float>(std::sqrt(B) * 0.9 + 0.05 * R);
                p[3] = -5.0f;
            }
    return t;
}

// Each channel looks itself up and takes its own column of the table. Working in place is fine
// because step k reads and writes just v[k]; alpha passes through.
V4 Apply1D(const Texture& t, V4 v) {
    for (u32 k = 0; k < 3; ++k) v[k] = Read1D(t, v[k])[k];
    return v;
}
V4 Apply3D(const Texture& t, V4 v) {
    // The whole read comes before any write, because every output channel depends on all three
    // input coordinates.
    const V4 r = Read3D(t, v);
    for (u32 k = 0; k < 3; ++k) v[k] = r[k];
    return v;
}

namespace {

enum class LUT { k1D, k3D, k1D3D };

// Builds one LUT case: registers, tables, reference and tolerances. size1D is ignored for k3D and
// cube for k1D; a roughSeed of 0 keeps the smooth tables.
Case LUTPass(const std::string& name, LUT kind, u32 size1D = 1024, u32 cube = 17, u32 roughSeed = 0) {
    const char* pass = kind == LUT::k1D ? "QUORAN.LUT.1D" : kind == LUT::k3D ? "QUORAN.LUT.3D" : "QUORAN.LUT.1D3D";
    Case c{name, VxPassKey(pass), {U(64, 1.1, 0.9, 1.0, 1), U(65, -0.05, 0.05, 0.0, 0)}};
    if (kind == LUT::k1D) c.textures = {Shaper(1, size1D)};
    if (kind == LUT::k3D) c.textures = {Cube(1, cube)};
    if (kind == LUT::k1D3D) c.textures = {Shaper(1, size1D), Cube(2, cube)};
    if (roughSeed) {
        // A fixed seed makes the texels repeatable from run to run. The fill also replaces the
        // alpha entries.
        std::mt19937 rng(roughSeed);
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        for (Texture& t : c.textures)
            for (float& f : t.texels) f = d(rng);
    }
    // The reference holds its own copy of the case, so it outlives this function. The copy is
    // taken here, which means registers and textures must be final by now; later changes to c
    // would not reach it.
    c.reference = [c0 = c, kind](const Image& s, u32 x, u32 y) {
        const V4 src = s.pixel(x, y);
        V4 v;
        for (u32 k = 0; k < 4; ++k) v[k] = Sat(static_cast<float>(src[k]) * Reg(c0, 64)[k] + Reg(c0, 65)[k]);
        V4 out = kind == LUT::k1D   ? Apply1D(c0.textures[0], v)
                 : kind == LUT::k3D ? Apply3D(c0.textures[0], v)
                                    : Apply3D(c0.textures[1], Apply1D(c0.textures[0], v));
        // The scale, offset and Sat also ran on alpha, so the source value is put back.
        out[3] = src[3];
        return out;
    };
    c.abs = 2e-5;
    c.rel = 1e-5;
    return c;
}

// The log-to-linear curves; each reads its loader's constants.
double Curve(u32 n, double x) {
    auto p10 = [](double e) { return std::pow(10.0, e); };
    switch (n) {
        case 1:
            return p10(F(3.41) * x + F(-2.283333333333333));
        case 2:
            // The two branches meet at the threshold: at x = 0.131292 both give about 0.140659
            // before the final offset, so the result there is close to 0. Curve 3 is built alike,
            // its branches meeting near 0.1111 before the factor 0.18.
            return (x >= F(0.131292)
                        ? p10(F(4.0454776414541715) * x + F(-1.581809267056543)) * F(0.19758246872708593) + F(0.12307694519940461)
                        : F(0.20196704683223102) * x + F(0.11414264595906015)) +
                   F(-0.140659344);
        case 3:
            return (x >= F(0.1496582) ? p10(F(4.0454776414541715) * x + F(-1.5596813134533167))
                                      : F(1.0350064004795805) * x + F(-0.04378604)) *
                       F(0.18) +
                   F(-0.00937677);
        case 4:
            return p10(F(2.69097816644789) * x + F(-1.6631777765388724)) * F(0.9) + F(-0.0338256);
        case 5:
            return p10(F(3.41) * x + F(-2.283333333333333)) * F(1.0109156157307528) + F(-0.0109156157307529);
        case 6:
            return p10(F(2.0058823529411764) * (x - 1)) * F(2.2229302449168147) + F(-0.04874942991681485);
        case 7:
            return p10(F(3.41) * x + F(-2.2668866666666667)) * F(1.0089187265738195) + F(-0.008918726573819558);
        case 8:
            // The test keeps negative input away from the fractional power, which would give NaN;
            // NaN input also yields 0.
            return x > 0 ? std::pow(x, F(2.2)) : 0;
        default:
            return x;
    }
}

// Constants the loader writes for curve n (none for 0, only 32 for 9 and above).
void CurveRegisters(Case& c, u32 n) {
    if (n == 0) return;
    c.regs.push_back(S(32, 10));
    // Curves 1 and 5 share these two registers; curve 5 adds its own scale and offset from the
    // table below.
    if (n == 1 || n == 5) {
        c.regs.push_back(S(33, 3.41));
        c.regs.push_back(S(34, -2.283333333333333));
    }
    // Indexed by curve number, so the empty rows for 0 and 1 must stay to keep the others in
    // place.
    const std::vector<std::vector<std::pair<u32, double>>> table = {
        {},
        {},
        {{35, 4.0454776414541715},
         {36, -1.581809267056543},
         {37, 0.19758246872708593},
         {38, 0.12307694519940461},
         {39, 0.20196704683223102},
         {40, 0.11414264595906015},
         {41, 0.131292},
         {42, -0.140659344}},
        {{43, 4.0454776414541715},
         {44, -1.5596813134533167},
         {45, 1.0350064004795805},
         {46, -0.04378604},
         {47, 0.1496582},
         {48, 0.18},
         {49, -0.00937677}},
        {{50, 2.69097816644789}, {51, -1.6631777765388724}, {52, 0.9}, {53, -0.0338256}},
        {{54, 1.0109156157307528}, {55, -0.0109156157307529}},
        {{56, 2.0058823529411764}, {57, 2.2229302449168147}, {58, -0.04874942991681485}},
        {{59, 3.41}, {60, -2.2668866666666667}, {61, 1.0089187265738195}, {62, -0.008918726573819558}},
        {{63, 2.2}},
    };
    // The bound matters: 9, 10 and 4294967295 are all passed in and lie past the last row, 8.
    if (n < table.size())
        for (const auto& [r, v] : table[n]) c.regs.push_back(S(r, v));
}

// "QUORAN.ColorSpace" with the given switches and curve; stale values in
// the curve registers that a value of 9 and above must not read (later
// register entries win, in the run and in Reg alike).
Case ColorSpace(const std::string& name, const std::vector<u32>& on, u32 curve, u32 roughSeed = 0) {
    Case c{name, VxPassKey("QUORAN.ColorSpace"), {}};
    for (u32 s : on) c.switches[s] = 1;
    c.switchValue = curve;
    // These fill values must go in before CurveRegisters runs, so that the real constants of the
    // chosen curve override them.
    for (u32 r = 33; r < 64; ++r) c.regs.push_back(S(r, 0.37 + r));
    if (c.switches[0]) {
        c.regs.push_back(U(64, 0.9, 1.1, 1.0, 1));
        c.regs.push_back(U(65, 0.05, -0.02, 0.01, 0));
    }
    if (c.switches[7]) {
        c.regs.push_back(U(66, 1.4, 1.4, 1.4, 1));
        c.regs.push_back(U(67, -0.01, -0.01, -0.01, 0));
    }
    if (c.switches[1]) {
        // The fourth component is added as an offset, and the three weights of each row sum to
        // about 1. A grey of 0.5 therefore becomes about (0.51, 0.48, 0.5).
        c.regs.push_back(U(68, 0.822457, 0.177543, 0, 0.01));
        c.regs.push_back(U(69, 0.0331932, 0.966807, -2e-07, -0.02));
        c.regs.push_back(U(70, 0.017085, 0.0724098, 0.910505, 0));
    }
    if (c.switches[4]) {
        c.regs.push_back(U(71, 1.05, 0.95, 1.0, 1));
        c.regs.push_back(U(72, 0.0, 0.02, -0.01, 0));
    }
    CurveRegisters(c, curve);
    // Both shapers are bound first. A cube behind a shaper takes the next unit (7 or 4); a cube on
    // its own takes the shaper's unit (6 or 3), and that shaper is then removed, since the lookup
    // by unit would find it first.
    c.textures = {Shaper(6, 256), Shaper(3, 1024)};
    if (c.switches[5]) c.textures.push_back(Cube(c.switches[6] ? 7 : 6, 9));
    if (c.switches[2]) c.textures.push_back(Cube(c.switches[3] ? 4 : 3, 17));
    // The unit 6 shaper is still at the front here, so it can be erased by position.
    if (c.switches[5] && !c.switches[6]) c.textures.erase(c.textures.begin());
    // The unit 3 shaper may have moved by now, so it is searched for. The target is compared too,
    // because the lone cube sits on the same unit.
    if (c.switches[2] && !c.switches[3])
        for (size_t i = 0; i < c.textures.size(); ++i)
            if (c.textures[i].unit == 3 && c.textures[i].target == kVxTexture1D) {
                c.textures.erase(c.textures.begin() + static_cast<long>(i));
                break;
            }
    // Rough tables: unrelated neighbouring texels.
    if (roughSeed) {
        // This runs after the table list is settled and before the reference copies the case, so
        // both hold the same texels.
        std::mt19937 rng(roughSeed);
        std::uniform_real_distribution<float> d(0.0f, 1.0f);
        for (Texture& t : c.textures)
            for (float& f : t.texels) f = d(rng);
    }
    c.reference = [c0 = c](const Image& s, u32 x, u32 y) {
        auto unit = [&](u32 u) -> const Texture& {
            for (const Texture& t : c0.textures)
                if (t.unit == u) return t;
            return c0.textures[0];
        };
        const V4 src = s.pixel(x, y);
        V4 v;
        for (u32 k = 0; k < 4; ++k) v[k] = static_cast<float>(src[k]);
        // The second switch counts only when the cube is on; without a cube the shaper is read
        // whatever it says.
        auto table = [&](bool cube, bool both, u32 first, u32 second) {
            if (!cube)
                v = Apply1D(unit(first), v);
            else if (both)
                v = Apply3D(unit(second), Apply1D(unit(first), v));
            else
                v = Apply3D(unit(first), v);
        };
        const auto& sw = c0.switches;
        if (sw[4]) {
            for (u32 k = 0; k < 4; ++k) v[k] = v[k] * Reg(c0, 71)[k] + Reg(c0, 72)[k];
            table(sw[5], sw[6], 6, 7);
        }
        // Any other value, 0 included, leaves the colour alone. Alpha never goes through a curve.
        if (c0.switchValue >= 1 && c0.switchValue <= 8)
            for (u32 k = 0; k < 3; ++k) v[k] = Curve(c0.switchValue, v[k]);
        if (sw[7])
            for (u32 k = 0; k < 4; ++k) v[k] = v[k] * Reg(c0, 66)[k] + Reg(c0, 67)[k];
        if (sw[1]) {
            // The rows must all see the colour from before the matrix, hence the copy.
            const V4 m = v;
            for (u32 k = 0; k < 3; ++k) {
                const V4 row = Reg(c0, 68 + k);
                v[k] = m[0] * row[0] + m[1] * row[1] + m[2] * row[2] + row[3];
            }
        }
        if (sw[0]) {
            // Unlike in the LUT passes there is no Sat after the scale and offset; values outside
            // [0, 1] are limited by Coord when the table is read.
            for (u32 k = 0; k < 4; ++k) v[k] = v[k] * Reg(c0, 64)[k] + Reg(c0, 65)[k];
            table(sw[2], sw[3], 3, 4);
        }
        v[3] = src[3];
        return v;
    };
    // The curves raise 10 to up to 6 x the value: 3e-3 of the curve's value,
    // which the tables and the matrix carry on in [0, 1].
    const bool curved = curve >= 1 && curve <= 8;
    c.abs = curved ? 1e-5 : 2e-5;
    c.rel = curved ? 3e-3 : 1e-5;
    if (curved) c.magnitude = [](const Image&, u32, u32) { return 1.0; };
    // Unrelated neighbours: a last-bit difference of a coordinate (the
    // tables without FMA round the scale and offset twice) moves a read of
    // 1024 texels by 1e-4 of a texel step, and the cube after it carries that on.
    if (roughSeed) c.abs = 3e-3;
    // The rough tolerance replaces just the absolute one; the relative one stays as chosen by
    // whether a curve runs.
    return c;
}

}  // namespace

std::vector<Case> LUTCases() {
    // Tables of 2 entries test the clamp hardest: the index is always 0 and the weight stops at
    // 0.99. In the last LUT.3D case 256 is an unused shaper size, 9 the cube size and 5 the seed.
    std::vector<Case> v = {
        LUTPass("QUORAN.LUT.1D per channel", LUT::k1D),
        LUTPass("QUORAN.LUT.1D of 2 entries", LUT::k1D, 2),
        LUTPass("QUORAN.LUT.1D of 256 entries", LUT::k1D, 256),
        LUTPass("QUORAN.LUT.3D", LUT::k3D),
        LUTPass("QUORAN.LUT.3D of 2 cubed", LUT::k3D, 1024, 2),
        LUTPass("QUORAN.LUT.1D3D is the 1D then the 3D pass", LUT::k1D3D),
        LUTPass("QUORAN.LUT.3D of unrelated neighbours", LUT::k3D, 256, 9, 5),
        ColorSpace("QUORAN.ColorSpace all off returns the source", {}, 0),
        ColorSpace("QUORAN.ColorSpace all switches", {0, 1, 2, 3, 4, 5, 6, 7}, 3),
        ColorSpace("QUORAN.ColorSpace value 4294967295 applies no curve", {}, 4294967295u),
        ColorSpace("QUORAN.ColorSpace input shaper and cube of unrelated neighbours", {4, 5, 6}, 0, 5),
        ColorSpace("QUORAN.ColorSpace output shaper and cube of unrelated neighbours", {0, 2, 3}, 0, 6),
    };
    // Switches 2, 3, 5 and 6 only select tables for switches 0 and 4, so alone they must leave the
    // source unchanged.
    for (u32 s = 0; s < 8; ++s) v.push_back(ColorSpace("QUORAN.ColorSpace switch " + std::to_string(s) + " alone", {s}, 0));
    for (auto [sw, name] : {std::pair<std::vector<u32>, const char*>{{4, 5}, "input cube"},
                            {{4, 5, 6}, "input shaper and cube"},
                            {{0, 2}, "output cube"},
                            {{0, 2, 3}, "output shaper and cube"}})
        v.push_back(ColorSpace(std::string("QUORAN.ColorSpace ") + name, sw, 0));
    // The range runs past 8 on purpose: 9 and 10 must apply no curve even though the curve
    // registers hold the fill values.
    for (u32 n = 1; n <= 10; ++n) v.push_back(ColorSpace("QUORAN.ColorSpace curve " + std::to_string(n), {}, n));
    return v;
}

}  // namespace pixelrows

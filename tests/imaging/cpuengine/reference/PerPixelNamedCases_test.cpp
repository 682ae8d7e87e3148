// Named cases of the per-pixel passes that a reference table does not show
// by itself: legal limits, keyer codes, demosaicked site tables, PQ black,
// NaN pixels through the tables, and hostile sizes and option values.
#include <cmath>
#include <limits>

#include "PassKernelHarness.h"

using namespace pixelrows;

namespace pixelrows {
std::vector<Case> ConversionCases();
std::vector<Case> LUTCases();
Texture Shaper(u32 unit, u32 n);
Texture Cube(u32 unit, u32 n);
}  // namespace pixelrows

namespace {

Case Find(const std::vector<Case>& cases, const std::string& name) {
    for (const Case& c : cases)
        if (c.name == name) return c;
    ADD_FAILURE() << "no case " << name;
    return {};
}

Image Pixels(std::initializer_list<V4> px) {
    Image im;
    im.w = static_cast<u32>(px.size());
    im.h = 1;
    for (const V4& p : px)
        for (double v : p) im.px.push_back(static_cast<float>(v));
    return im;
}

class PerPixelNamedCases : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override { VX_SKIP_UNLESS_RUNNABLE(Tables()[GetParam()]); }
    const Table& T() const { return Tables()[GetParam()]; }
    std::vector<float> Run(const Case& c, const Image& im) const { return RunKernel(T(), c, im); }
};

TEST_P(PerPixelNamedCases, LegalisersKeepBlackAndGreyAndLimitSaturatedRed) {
    for (bool ntsc : {true, false}) {
        Case c = Find(ConversionCases(), ntsc ? "fxLegalizeNTSC" : "fxLegalizePAL");
        c.regs[0] = U(64, 0, 0, 0, 0);  // no reduction: the limits alone act
        const std::vector<float> out = Run(c, Pixels({{0, 0, 0, 1}, {1, 0, 0, 1}, {0.5, 0.5, 0.5, 1}}));
        for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], 0.0f) << "black stays black";
        const V4 luma = Reg(c, 32), c1 = Reg(c, 33), c2 = Reg(c, 34);
        const V4 red = {out[4], out[5], out[6], 0};
        auto dot = [](const V4& a, const V4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        const double Y = dot(red, luma), C = std::hypot(dot(red, c1), dot(red, c2));
        if (ntsc) {
            EXPECT_LE(Y + C, 0.999 + 1e-5);
            EXPECT_GE(Y - C, -0.297 - 1e-5);
            EXPECT_LE(C, 0.538 + 1e-5);
            EXPECT_NEAR(C, 0.538, 1e-4) << "the chroma cap is what limits a saturated red";
        }
        // The rows' four places leave grey a chroma of 5e-5 and the back rows
        // return it within 1e-4; black (C exactly 0) stays exactly black above.
        EXPECT_NEAR(out[8], out[9], 2e-4) << "grey keeps (nearly) zero chroma";
        EXPECT_NEAR(out[9], out[10], 2e-4);
    }
}

TEST_P(PerPixelNamedCases, KeyerCodesAndForms) {
    // Green screen, scale 1: (0, 0.5, 0) has k = 0.5, (0, 1, 0) k = 1, grey none.
    Case packed = Find(ConversionCases(), "fxKeyer green packed");
    packed.regs[1] = U(65, 1, 0, 0, 0);
    const std::vector<float> p = Run(packed, Pixels({{0, 0.5, 0, 0.25}, {0, 1, 0, 0.25}, {0.3, 0.3, 0.3, 0.75}}));
    EXPECT_EQ(std::floor(p[1]), 1500.0f);
    EXPECT_NEAR(p[1] - 1500.0f, 0.5f, 1e-4);
    EXPECT_EQ(std::floor(p[5]), 2000.0f);
    EXPECT_NEAR(p[5] - 2000.0f, 0.9995f, 2e-4);
    EXPECT_EQ(p[3], 0.25f) << "the packed form keeps alpha";
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p[8 + k], (k < 3 ? 0.3f : 0.75f)) << "no key: the pixel itself";
    Case plain = packed;
    plain.regs[2] = U(66, 0, 0, 0, 0);
    plain.regs[3] = U(67, 0, 0, 0, 0);
    const std::vector<float> q = Run(plain, Pixels({{0, 0.5, 0, 0.25}, {0.3, 0.3, 0.3, 0.75}}));
    EXPECT_NEAR(q[3], 0.5f, 1e-6) << "remap = showRange = 0: alpha 1 - k";
    EXPECT_EQ(q[7], 1.0f);
}

TEST_P(PerPixelNamedCases, SQDebayerSiteTables) {
    // A mosaic of 0.1 at red, 0.5 at green and 0.9 at blue sites gives
    // (0.1, 0.5, 0.9) wherever the taps stay inside; a uniform one (v, v, v, 1).
    struct P {
        const char* name;
        char site[4];
    };
    for (const P& pat : {P{"SQDeBayerBGGR", {'B', 'G', 'G', 'R'}}, P{"SQDeBayerGBRG", {'G', 'B', 'R', 'G'}},
                         P{"SQDeBayerGRBG", {'G', 'R', 'B', 'G'}}, P{"SQDeBayerRGGB", {'R', 'G', 'G', 'B'}}}) {
        const Case c = Find(ConversionCases(), pat.name);
        Image m;
        m.w = 12;
        m.h = 10;
        m.ch = 1;
        for (u32 y = 0; y < m.h; ++y)
            for (u32 x = 0; x < m.w; ++x) {
                const char s = pat.site[(x % 2) + 2 * (y % 2)];
                m.px.push_back(s == 'R' ? 0.1f : s == 'G' ? 0.5f : 0.9f);
            }
        const std::vector<float> out = Run(c, m);
        for (u32 y = 2; y + 2 < m.h; ++y)
            for (u32 x = 2; x + 2 < m.w; ++x) {
                const float* o = &out[(y * m.w + x) * 4];
                EXPECT_NEAR(o[0], 0.1f, 1e-6) << pat.name << " at " << x << ", " << y;
                EXPECT_NEAR(o[1], 0.5f, 1e-6) << pat.name << " at " << x << ", " << y;
                EXPECT_NEAR(o[2], 0.9f, 1e-6) << pat.name << " at " << x << ", " << y;
                EXPECT_EQ(o[3], 1.0f);
            }
        for (float& f : m.px) f = 0.375f;
        const std::vector<float> u = Run(c, m);
        for (size_t i = 0; i < u.size(); ++i) EXPECT_EQ(u[i], i % 4 == 3 ? 1.0f : 0.375f) << pat.name;
        // Every size from 1 to 5 clamps every neighbour inside the mosaic.
        for (u32 w = 1; w <= 5; ++w)
            for (u32 h = 1; h <= 5; ++h) ExpectMatchesReference(T(), c, EdgeCard(w, h, 1, w * 5 + h));
    }
}

TEST_P(PerPixelNamedCases, Rec709toPQBlackAndMirror) {
    const Case c = Find(ConversionCases(), "Rec709toPQ");
    const std::vector<float> out = Run(c, Pixels({{0, 0, 0, 1}, {0.25, 0.5, 0.75, 1}, {-0.25, -0.5, -0.75, 1}}));
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], std::pow(0.8359375, 78.84375), 0.05 * 7.3e-7) << "the code of black";
    // Exactly mirrored; the tables without SSE4.1 round downwards, which is
    // not symmetric about 0: there within the last bits of the matrixed value.
    const bool roundDown = CVxCPUShaderContext(T().make()).RoundDown();
    for (int k = 0; k < 3; ++k) {
        if (roundDown)
            EXPECT_NEAR(out[8 + k], -out[4 + k], 1e-4 * std::fabs(out[4 + k])) << "-c gives minus the code of c";
        else
            EXPECT_EQ(out[8 + k], -out[4 + k]) << "-c gives minus the code of c";
    }
    const Case lab = Find(ConversionCases(), "l-alpha-beta");
    const std::vector<float> black = Run(lab, Pixels({{0, 0, 0, 1}}));
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(black[k], 0.0f, 1e-4) << "l-alpha-beta of black";
}

// NaN and infinite pixels and uniforms through the tables, all on guard
// pages: a NaN coordinate reads entry 0, nothing outside is touched.
TEST_P(PerPixelNamedCases, HostileValuesReadInsideTheTables) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Image hostile = Pixels({{nan, nan, nan, 1}, {inf, -inf, 1e38, 1}, {-1e38, nan, inf, 1}, {0.5, 0.5, 0.5, 1}});
    for (const char* name : {"QUORAN.LUT.1D per channel", "QUORAN.LUT.3D", "QUORAN.LUT.1D3D is the 1D then the 3D pass",
                             "QUORAN.LUT.1D of 2 entries", "QUORAN.LUT.3D of 2 cubed", "QUORAN.ColorSpace all switches"}) {
        Case c = Find(LUTCases(), name);
        const std::vector<float> out = Run(c, hostile);
        if (c.textures.size() == 1 && c.textures[0].target == kVxTexture1D)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(out[k], c.textures[0].texels[k]) << name << ": NaN reads entry 0";
        for (size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(std::isfinite(out[i]) || i % 4 == 3) << name << " channel " << i;
        // NaN, infinite and zero scales and offsets.
        for (double s : {0.0, std::nan(""), 1e38, -1e38})
            for (auto& [r, v] : c.regs)
                if (r == 64 || r == 65 || r == 71 || r == 72) v = {s, s, s, s};
        const std::vector<float> odd = Run(c, hostile);
        for (size_t i = 0; i < odd.size(); ++i) EXPECT_TRUE(std::isfinite(odd[i]) || i % 4 == 3) << name << " channel " << i;
    }
    // Option values 0 to 2^32 - 1: none but 1 to 8 applies a curve.
    for (u32 n : {0u, 9u, 10u, 255u, 0x80000000u, 0xFFFFFFFFu}) {
        Case c = Find(LUTCases(), "QUORAN.ColorSpace all off returns the source");
        c.switchValue = n;
        const Image src = EdgeCard(9, 3);
        const std::vector<float> out = Run(c, src);
        for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], src.px[i]) << "value " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, PerPixelNamedCases, ::testing::Range<size_t>(0, Tables().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) { return std::string(Tables()[i.param].name); });

}  // namespace

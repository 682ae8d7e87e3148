// References of the linearisation and log-encoding passes, and the
// transfer-function set called lane by lane on every primitive table.
#include <cmath>

#include "PassKernelHarness.h"
#include "TransferReference.h"
#include "imaging/cpuengine/detail/VxPassFamilies.h"
#include "imaging/cpuengine/passes/detail/VxTransferFunctions.h"

namespace pixelrows {

namespace {

// Checks transfer curves in two ways: as whole passes, through cases with registers and a
// reference per pixel, and as bare functions, called on eight lanes for each primitive table. Both
// compare with the same double-precision scalar references. The cases are built by small factories
// and handed out by TransferCases. The function tests share a fixture that owns a fresh context,
// and they go through Apply, which loads the lanes, runs the function and reads the lanes back.
Case Linearize(const std::string& name, double gamma) {
    // The last three register components are not read by the reference, so a pass that used them
    // as exponents would fail.
    Case c{name, VxPassKey("Linearize"), {U(64, gamma, 7, -3, 0.5)}};
    const double g = F(gamma);
    c.reference = [g](const Image& s, u32 x, u32 y) {
        V4 p = s.pixel(x, y);
        for (int k = 0; k < 3; ++k) p[k] = SignedPow(p[k], g);
        return p;
    };
    // Gamma 1 has to return the source exactly, so it gets no tolerance at all.
    c.abs = g == 1.0 ? 0 : 1e-5;
    c.rel = g == 1.0 ? 0 : 6e-4;
    return c;
}

Case LinearizeACES(const std::string& name, u32 key, double (*f)(double), double abs, double rel) {
    Case c{name, key, {}};
    c.reference = [f](const Image& s, u32 x, u32 y) {
        V4 p = s.pixel(x, y);
        // Narrows to float first, so the curve starts from a single-precision input; alpha is left
        // as read.
        for (int k = 0; k < 3; ++k) p[k] = f(static_cast<float>(p[k]));
        return p;
    };
    c.abs = abs;
    c.rel = rel;
    return c;
}

// LogC with a highlight roll-off above 0.8; rgb: the matrix and prescale
// registers are there and the parameters start at 67, else at 64.
Case LogC(const std::string& name, bool rgb, double maxValueGT1) {
    const u32 p = rgb ? 67 : 64;
    Case c{name, VxPassKey(rgb ? "AlexaLogC.RGB" : "AlexaLogC.RGBA"), {}};
    c.regs = {S(32, 0.30102999566397776), S(33, 0.8), S(34, 0.0039063096)};
    if (rgb) {
        // The 9s in the fourth components are not part of the matrix and must not influence the
        // result.
        c.regs.push_back(U(64, 0.8, 0.15, 0.05, 9));
        c.regs.push_back(U(65, 0.1, 0.85, 0.05, 9));
        c.regs.push_back(U(66, 0.02, 0.08, 0.9, 9));
        // Register 80 directly follows the 13 parameters, which occupy 67 to 79 in the RGB layout.
        c.regs.push_back(S(80, 1.25));
    }
    // The order is fixed by the offsets from p used in the reference: cut point, two black values,
    // straight slope and offset, gain and offset, grey reciprocal, the two roll-off tangents,
    // their reciprocal, the roll-off switch and the last tangent's factor.
    const double param[13] = {0.010591, 0.0041, 0.003, 5.367655, 0.092809, 0.24719, 0.385537, 5.0, 0.25, -0.25, 4.0, maxValueGT1, 1.5};
    for (u32 i = 0; i < 13; ++i) c.regs.push_back(S(p + i, param[i]));
    // The copy must be taken after the last push_back, otherwise the reference would look up
    // registers its copy does not hold.
    c.reference = [c0 = c, rgb, p](const Image& s, u32 x, u32 y) {
        const V4 src = s.pixel(x, y);
        auto r = [&](u32 i) { return Reg(c0, i)[0]; };
        V4 e = src;
        if (rgb)
            for (u32 k = 0; k < 3; ++k) {
                const V4 row = Reg(c0, 64 + k);
                e[k] = static_cast<float>(src[0]) * row[0] + static_cast<float>(src[1]) * row[1] + static_cast<float>(src[2]) * row[2];
            }
        V4 out{};
        for (u32 k = 0; k < 4; ++k) {
            // In the RGBA case a source of 0.18 gives n = (0.18 + 0.0039063 - 0.0041) * 5 + 0.003,
            // about 0.902. That is above the cut point, so t = log10(0.902) * 0.24719 + 0.385537,
            // about 0.374.
            const double n = ((e[k] * (rgb ? r(80) : 1.0) + r(34)) - r(p + 1)) * r(p + 7) + r(p + 2);
            double t = r(p) - n >= 0 ? n * r(p + 3) + r(p + 4) : (n > 0 ? std::log2(n) : -126.0) * r(32);
            t = std::max(t * r(p + 5) + r(p + 6), 0.0);
            // With the reciprocal 4, t 0.925 gives u = v = 0.5 and h = 0.4 + 0.03125 + 0.5 -
            // 0.046875 = 0.884375, a little below t. At t 1.05 the curve reaches 1.
            const double u = (t - 0.8) * r(p + 10), v = 1 - u;
            const double h = (2 * u + 1) * v * v * 0.8 + r(p + 8) * u * v * v + (3 - 2 * u) * u * u + r(p + 9) * u * u * v * r(p + 12);
            out[k] = t > 0.8 && r(p + 11) - 0.5 >= 0 ? h : t;
        }
        if (rgb) out[3] = src[3];
        return out;
    };
    c.abs = 2e-5;
    c.rel = 2e-5;
    return c;
}

}  // namespace

// The two RGB roll-off cases differ just in the switch, 0 and 1, which fall on either side of the
// 0.5 test in the reference.
std::vector<Case> TransferCases() {
    return {
        Linearize("Linearize gamma 2.4", 2.4),
        Linearize("Linearize gamma 1 returns the source", 1.0),
        LinearizeACES("Linearize to ACEScct", VxPassKey(kVxLinearizeToACEScctName), RefLinearToACEScct, 1e-5, 1e-5),
        LinearizeACES("Linearize from ACEScct", VxPassKey(kVxLinearizeToLinearName), RefACEScctToLinear, 1e-6, 6e-4),
        LogC("AlexaLogC.RGB without roll-off", true, 0.0),
        LogC("AlexaLogC.RGB with roll-off", true, 1.0),
        LogC("AlexaLogC.RGBA encodes alpha", false, 1.0),
    };
}

namespace {

struct Function {
    const char* name;
    VxTransferFn fn;
    double (*ref)(double);
    // Set when f(-x) must equal -f(x) to the last bit; the ACEScct pair is exempt because its
    // straight segment has an offset.
    bool odd;
    double abs, rel;
};
// Tolerances: one SPow in the chain is about 4.5e-4 relative; the PQ pair
// raises to 78.84 and 1/78.84, which turns the logarithm's absolute error
// (about 2.5e-4 in log2) into some 1.4e-2 relative.
const Function kFunctions[] = {
    {"PQToLight", VxPQToLight, RefPQToLight, true, 1e-4, 3e-2},
    {"LightToPQ", VxLightToPQ, RefLightToPQ, true, 1e-6, 3e-2},
    {"DisplayLightToScene", VxDisplayLightToScene, RefDisplayLightToScene, true, 1e-7, 1e-3},
    {"SceneToDisplayLight", VxSceneToDisplayLight, RefSceneToDisplayLight, true, 1e-6, 1e-3},
    {"SceneToPQ", VxSceneToPQ, RefSceneToPQ, true, 1e-6, 3e-2},
    {"PQToScene", VxPQToScene, RefPQToScene, true, 1e-6, 3e-2},
    {"LinearToACEScct", VxLinearToACEScct, RefLinearToACEScct, false, 1e-5, 1e-5},
    {"ACEScctToLinear", VxACEScctToLinear, RefACEScctToLinear, false, 1e-7, 3e-4},
    {"HLGEncode", VxHLGEncode, RefHLGEncode, true, 1e-5, 3e-4},
    {"HLGDecode", VxHLGDecode, RefHLGDecode, true, 1e-6, 3e-4},
};

// f over 8 lanes at once (component y of R3 in, component z of R5 out, or in place).
std::array<float, 8> Apply(CVxCPUShaderContext& ctx, VxTransferFn f, const std::array<float, 8>& x, bool inPlace) {
    // Values of one component lie four floats apart, so lane 2 of component y is at index 9.
    for (u32 k = 0; k < 8; ++k) ctx.R(3)[4 * k + 1] = x[k];
    // In place, source and destination are the same memory, which catches a function that writes
    // its result before it has finished reading its input.
    f32* d = inPlace ? ctx.C(3, 1) : ctx.C(5, 2);
    f(ctx, d, ctx.C(3, 1));
    std::array<float, 8> y{};
    // d already points at the destination component, so the stride alone is enough here.
    for (u32 k = 0; k < 8; ++k) y[k] = d[4 * k];
    return y;
}

class TransferFunctions : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override {
        // Must come first: after a skip in SetUp googletest does not run the test body, which
        // would otherwise dereference an empty ctx_.
        VX_SKIP_UNLESS_RUNNABLE(Tables()[GetParam()]);
        ctx_ = std::make_unique<CVxCPUShaderContext>(Tables()[GetParam()].make());
    }
    std::unique_ptr<CVxCPUShaderContext> ctx_;
};

// Holds zero, the smallest normal float, values at or near the segment joins and large inputs. The
// length must stay a multiple of 8, because the test reads it in full batches of eight.
const float kEdgeTable[] = {0.0f,  1e-6f, 1.17549435e-38f, 0.00033608f, 0.0078125f, 0.0833333f, 0.09f, 0.155251f,
                            0.18f, 0.5f,  0.75f,           1.0f,        1.5f,       100.0f,     1e4f,  1e6f};

TEST_P(TransferFunctions, MatchReferenceAndOddOnesAreSymmetric) {
    for (const Function& f : kFunctions) {
        for (size_t base = 0; base < std::size(kEdgeTable); base += 8) {
            std::array<float, 8> x{}, nx{};
            for (u32 k = 0; k < 8; ++k) {
                x[k] = kEdgeTable[base + k];
                nx[k] = -x[k];
            }
            // The positive inputs go to a separate register and the negated ones run in place, so
            // the exact comparison below also proves that both ways agree.
            const std::array<float, 8> y = Apply(*ctx_, f.fn, x, false), ny = Apply(*ctx_, f.fn, nx, true);
            for (u32 k = 0; k < 8; ++k) {
                const double r = f.ref(x[k]);
                // Skips points whose reference is infinite or close to the top of the float range,
                // where a float result may overflow and no tolerance would be meaningful.
                if (std::isfinite(r) && std::fabs(r) < 3e38)
                    EXPECT_NEAR(y[k], r, f.abs + f.rel * std::fabs(r)) << f.name << "(" << x[k] << ")";
                // Light to PQ maps 0 (and -0) to the code of black, c1^m2.
                if (f.odd && x[k] != 0) EXPECT_EQ(ny[k], -y[k]) << f.name << "(-" << x[k] << ")";
            }
        }
    }
}

TEST_P(TransferFunctions, NamedPointsAndSegments) {
    // ACEScct of exactly 2^-7 is on the log segment; negative values take the straight one.
    const auto cct = Apply(*ctx_, VxLinearToACEScct, {0.0078125f, -0.25f, -1e-3f, 0.0078124f, 0.0078126f, 1.0f, 0.0f, 0.18f}, false);
    EXPECT_NEAR(cct[0], 0.1553, 5e-5);
    // The logarithm of 2^-7 is -7, so the value is 2.72 / 17.52 = 0.15525; the line above checks
    // the rounded figure.
    EXPECT_NEAR(cct[0], (std::log2(0.0078125) + 9.72) / 17.52, 1e-5);
    // The straight segment gives about -2.562 here, where the logarithm would have no value.
    EXPECT_NEAR(cct[1], 10.5402377416545 * -0.25 + 0.07290553419, 1e-6);
    EXPECT_NEAR(cct[2], 10.5402377416545 * -1e-3 + 0.07290553419, 1e-6);
    // Eight lanes straddling each join follow their own segment.
    struct Join {
        VxTransferFn fn;
        double (*ref)(double);
        float at;
        double abs;
    };
    for (const Join& j : {Join{VxLinearToACEScct, RefLinearToACEScct, 0.0078125f, 2e-5},
                          Join{VxACEScctToLinear, RefACEScctToLinear, 0.1552511415525f, 1e-5},
                          Join{VxSceneToDisplayLight, RefSceneToDisplayLight, 0.00033608f, 1e-5},
                          Join{VxDisplayLightToScene, RefDisplayLightToScene, 0.0900156672f * 0.0900156672f, 1e-6},
                          Join{VxHLGEncode, RefHLGEncode, 1.0f / 12.0f, 1e-4}, Join{VxHLGDecode, RefHLGDecode, 0.5f, 1e-4}}) {
        std::array<float, 8> x{};
        // Even lanes stay below the join (at most 0.98 * 1.006) and odd lanes above it (at least
        // 1.02 * 1.001), so a function that picks one segment for the whole vector fails. The
        // small term per lane makes all inputs differ, which exposes swapped lanes.
        for (u32 k = 0; k < 8; ++k) x[k] = j.at * (k % 2 ? 1.02f : 0.98f) * (1.0f + 0.001f * static_cast<float>(k));
        const auto y = Apply(*ctx_, j.fn, x, false);
        for (u32 k = 0; k < 8; ++k) EXPECT_NEAR(y[k], j.ref(x[k]), j.abs + 1e-3 * std::fabs(j.ref(x[k]))) << "lane " << k << " at " << x[k];
    }
    // PQ of black: light to PQ gives c1^m2, PQ to light gives 0.
    const auto pq = Apply(*ctx_, VxLightToPQ, {0, 0, 0, 0, 0, 0, 0, 0}, false);
    EXPECT_NEAR(pq[0], std::pow(0.8359375, 78.84375), 1e-8);
    EXPECT_NEAR(pq[0], 7.3e-7, 0.05e-7);
    // Demands exactly 0, so black does not become a faint light level.
    EXPECT_EQ(Apply(*ctx_, VxPQToLight, {0, 0, 0, 0, 0, 0, 0, 0}, false)[0], 0.0f);
    // The display-light joins meet: 59.520834 x 0.01680083985 = 1.
    EXPECT_NEAR(59.520834 * 0.01680083985, 1.0, 1e-8);
    EXPECT_NEAR(0.0900156672 * 0.00373357228196, 0.00033608, 1e-9);
}

TEST_P(TransferFunctions, RoundTripsOnTheUnitRange) {
    struct Trip {
        const char* name;
        VxTransferFn there, back;
        float scale;  // inputs in [0, scale]
        double abs;
    };
    // PQ through 78.84 and its inverse 1/78.84: its own tolerance (the
    // table's log2 and power leave about 1e-2 after the round trip).
    for (const Trip& t : {Trip{"ACEScct", VxLinearToACEScct, VxACEScctToLinear, 1.0f, 1e-4},
                          Trip{"HLG", VxHLGEncode, VxHLGDecode, 1.0f, 1e-4}, Trip{"PQ", VxPQToLight, VxLightToPQ, 1.0f, 1.5e-2}}) {
        // The last batch starts at 64, where std::min fills all eight lanes with the upper end of
        // the range; without that bound the inputs would run past it.
        for (u32 i = 0; i <= 64; i += 8) {
            std::array<float, 8> x{};
            for (u32 k = 0; k < 8; ++k) x[k] = t.scale * static_cast<float>(std::min(i + k, 64u)) / 64.0f;
            // The first result is returned by value, so the second call can reuse the same
            // registers without disturbing it.
            const auto y = Apply(*ctx_, t.back, Apply(*ctx_, t.there, x, false), false);
            for (u32 k = 0; k < 8; ++k) EXPECT_NEAR(y[k], x[k], t.abs) << t.name << " at " << x[k];
        }
    }
}

TEST_P(TransferFunctions, NaNAndInfinityStayInTheirLane) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const Function& f : kFunctions) {
        // Four special or huge inputs share the vector with four equal ordinary ones. What the
        // first four lanes return is not checked.
        const auto y = Apply(*ctx_, f.fn, {std::nanf(""), inf, -inf, 3e38f, 0.5f, 0.5f, 0.5f, 0.5f}, false);
        // Lanes 4 to 7 must agree exactly. Lane 4 is compared with itself on purpose of the loop
        // start: a NaN that spread to it is not equal to itself and fails.
        for (u32 k = 4; k < 8; ++k) EXPECT_EQ(y[k], y[4]) << f.name;
    }
}

// Runs every test once per primitive table and names it after the table; googletest needs these
// names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, TransferFunctions, ::testing::Range<size_t>(0, Tables().size()),
                         [](const ::testing::TestParamInfo<size_t>& i) { return std::string(Tables()[i.param].name); });

}  // namespace

}  // namespace pixelrows

// Input transfer curves and the LogC parameter tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "imaging/grading/curves/VxAlexaLogCParams.h"
#include "imaging/grading/curves/VxColorCurveManager.h"

namespace {

using M = CVxColorCurveManager;

// The curve converts the triple in place, so three equal channels go in and the first is read
// back. GetCurve's result is used unchecked, so the index must be 0 to 8; NineCurvesInOrder shows
// that 9 gives null.
f32 ToLinear(u32 curve, f32 x) {
    f32 v[3] = {x, x, x};
    M::GetInstance().GetCurve(curve)->ToLinear(v);
    return v[0];
}

f32 FromLinear(u32 curve, f32 y) {
    f32 v[3] = {y, y, y};
    M::GetInstance().GetCurve(curve)->FromLinear(v);
    return v[0];
}

TEST(InputCurves, NineCurvesInOrder) {
    const char* names[] = {"Linear",          "Arriscan Log",
                           "Alexa LogC V2",   "Alexa LogC V3",
                           "S-Log A",         "Cineon Log / REDlogfilm",
                           "REDlog",          "SMPTE-274 SMPTE-292 Panalog",
                           "JPEG Gamma (2.2)"};
    // The count is asserted rather than expected because the loop below dereferences the curve at
    // every index.
    ASSERT_EQ(M::GetInstance().GetCount(), 9u);
    for (u32 i = 0; i < 9; ++i) EXPECT_EQ(M::GetInstance().GetCurve(i)->GetDisplayName(), names[i]) << i;
    EXPECT_EQ(M::GetInstance().GetCurve(9), nullptr);
}

TEST(InputCurves, KnownPoints) {
    // With the numbers of this curve's snippet the exponent is 685 / 1023 * 3.41 - 2.28333 = 0,
    // and 10 to the power 0 is 1.
    EXPECT_FLOAT_EQ(ToLinear(M::kArriscan, 685.0f / 1023), 1.0f);
    EXPECT_FLOAT_EQ(FromLinear(M::kArriscan, 1.0f), 685.0f / 1023);
    EXPECT_NEAR(ToLinear(M::kCineon, 95.0f / 1023), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(ToLinear(M::kCineon, 685.0f / 1023), 1.0f);
    EXPECT_NEAR(ToLinear(M::kREDlog, 1.0f), 2.201f * (1 - 0.012185f), 1e-5f);
    EXPECT_NEAR(ToLinear(M::kPanalog, 64.0f / 1023), 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(ToLinear(M::kJPEGGamma, 0.5f), powf(0.5f, 2.2f));
    // LogC V3 takes the logarithmic branch only strictly above the cut.
    const f32 cut = 0.149658203125f;
    EXPECT_FLOAT_EQ(ToLinear(M::kLogCV3, cut), 0.18f * (cut / 0.9661776f - 0.04378604f) - 0.00937677f);
    // The next float above the cut already takes the power of ten. Both formulas give about 0.0106
    // there (0.18 * 0.1111 - 0.00938), so the curve has no visible jump at the switch.
    const f32 above = std::nextafter(cut, 1.0f);
    EXPECT_FLOAT_EQ(ToLinear(M::kLogCV3, above), 0.18f * powf(10.0f, (above - 0.385537f) / 0.2471896f) - 0.00937677f);
}

TEST(InputCurves, FromLinearInvertsToLinear) {
    for (u32 c = 0; c < 9; ++c) {
        // Starting at 0.1 keeps the inputs above 95 / 1023 = 0.0929, where the Cineon curve
        // reaches zero.
        for (f32 x = 0.1f; x <= 0.95f; x += 0.01f) {
            const f32 back = FromLinear(c, ToLinear(c, x));
            EXPECT_NEAR(back, x, 1e-5f) << "curve " << c << " at " << x;
        }
    }
    // Both branches of the two LogC curves.
    for (u32 c : {M::kLogCV2, M::kLogCV3})
        for (f32 x : {0.0f, 0.05f, 0.12f, 0.1312f, 0.1313f, 0.1496f, 0.1497f, 0.6f, 1.0f})
            EXPECT_NEAR(FromLinear(c, ToLinear(c, x)), x, 1e-5f) << c;
}

// Runs a to-linear snippet on one value with a small interpreter of the
// instructions the snippets use.
f32 RunSnippet(const char* text, f32 x) {
    // Register 0 starts as the input in all three lanes and ends as the result; the other
    // registers start at zero.
    f32 reg[4][3] = {{x, x, x}};
    std::string program(text);
    // Instructions end in a semicolon, and REDlog puts two on one text line, so the semicolons
    // become the line breaks. A newline that follows a semicolon then yields an empty line, which
    // the loop skips.
    for (char& ch : program)
        if (ch == ';') ch = '\n';
    std::istringstream lines(program);
    std::string line;
    // An operand is a braced constant such as {10}.x, a register with or without a lane, or a
    // plain number. strtof stops at the closing brace, so the .x after it needs no parsing. A
    // register without a lane is read in the lane being computed.
    auto operand = [&](std::string s, int lane) -> f32 {
        while (!s.empty() && s[0] == ' ') s.erase(0, 1);
        if (s[0] == '{') return std::strtof(s.c_str() + 1, nullptr);
        if (s[0] == 'r') {
            const int r = s[1] - '0';
            if (s.size() > 3 && s[2] == '.') return reg[r][s[3] - 'x'];
            return reg[r][lane];
        }
        return std::strtof(s.c_str(), nullptr);
    };
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        const std::string op = line.substr(0, 3);
        std::string rest = line.substr(4);
        std::string args[4];
        int n = 0;
        std::stringstream ss(rest);
        while (n < 4 && std::getline(ss, args[n], ',')) ++n;
        const int dst = args[0][1] - '0';
        int lanes[3] = {0, 1, 2}, laneCount = 3;
        if (args[0].size() > 3 && args[0][2] == '.') {
            lanes[0] = args[0][3] - 'x';
            laneCount = 1;
        }
        // Results wait here until the lanes are computed, so an instruction that reads its own
        // destination still sees the old values.
        f32 out[3];
        for (int i = 0; i < laneCount; ++i) {
            const int l = lanes[i];
            // Operands an instruction lacks count as 0. CMP picks b for a negative a: in LogC V3
            // r3 is x - 0.1496582, so x = 0.14 takes the linear r2 and x = 0.16 the logarithmic
            // r1.
            const f32 a = operand(args[1], l), b = n > 2 ? operand(args[2], l) : 0, c = n > 3 ? operand(args[3], l) : 0;
            if (op == "MAD")
                out[i] = a * b + c;
            else if (op == "POW")
                out[i] = powf(a, b);
            else if (op == "ADD")
                out[i] = a + b;
            else if (op == "SUB")
                out[i] = a - b;
            else if (op == "MUL")
                out[i] = a * b;
            else if (op == "CMP")
                out[i] = a < 0 ? b : c;
            else
                ADD_FAILURE() << op;
        }
        for (int i = 0; i < laneCount; ++i) reg[dst][lanes[i]] = out[i];
    }
    return reg[0][0];
}

TEST(InputCurves, SnippetsComputeTheCPUCurves) {
    for (u32 c = 0; c < 9; ++c)
        for (f32 x : {0.05f, 0.1f, 0.14f, 0.16f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f}) {
            const f32 cpu = ToLinear(c, x), gpu = RunSnippet(M::GetInstance().GetCurve(c)->GetShaderToLinear(), x);
            // The tolerance is absolute up to 1 and relative above it: the Arriscan curve gives
            // about 13.4 at 1.0, which allows 0.0027.
            EXPECT_NEAR(gpu, cpu, 2e-4f * std::max(1.0f, std::fabs(cpu))) << "curve " << c << " at " << x;
        }
}

TEST(InputCurves, SnippetTextsAreExact) {
    const M& m = M::GetInstance();
    EXPECT_STREQ(m.GetCurve(M::kLinear)->GetShaderToLinear(), "");
    EXPECT_STREQ(m.GetCurve(M::kArriscan)->GetShaderToLinear(),
                 "MAD r0, r0, 3.41, -2.28333333333333333333;\nPOW r0.x, {10}.x, r0.x;\nPOW r0.y, {10}.x, r0.y;\nPOW r0.z, {10}.x, r0.z;\n");
    EXPECT_STREQ(m.GetCurve(M::kREDlog)->GetShaderToLinear(),
                 "ADD r0, r0, -1;MUL r0, r0, 2.00588235294117647;\nPOW r0.x, {10}.x, r0.x;\nPOW r0.y, {10}.x, r0.y;\nPOW r0.z, {10}.x, "
                 "r0.z;\nMAD r0, r0, 2.2229302449168148474494996957799, -0.04874942991681484744949969577998;\n");
    EXPECT_STREQ(m.GetCurve(M::kLogCV3)->GetShaderToLinear(),
                 "MAD r1, r0, 4.045477641454171211, -1.5596813134533168062;\nPOW r1.x, {10}.x, r1.x;\nPOW r1.y, {10}.x, r1.y;\nPOW r1.z, "
                 "{10}.x, r1.z;\nMAD r2, r0, 1.035006400479580566, -0.04378604;\nSUB r3, r0, 0.1496582;\nCMP r0, r3, r2, r1;\nMAD r0, r0, "
                 "0.18, -0.00937677;\n");
    // Only the gamma curve has a from-linear snippet; the others (LogC included)
    // stay empty because no shader reads them.
    for (u32 c = 0; c < 8; ++c) EXPECT_STREQ(m.GetCurve(c)->GetShaderFromLinear(), "") << c;
    EXPECT_STREQ(
        m.GetCurve(M::kJPEGGamma)->GetShaderFromLinear(),
        "POW r0.x, r0.x, {0.4545454545454545}.x;\nPOW r0.y, r0.y, {0.4545454545454545}.x;\nPOW r0.z, r0.z, {0.4545454545454545}.x;\n");
}

TEST(AlexaLogC, ParametersAndBands) {
    SVxAlexaLogCParams p;
    p.wgMatrix[4] = 42.0;
    // The constructor leaves a matrix already in the memory alone.
    SVxAlexaLogCParams q = p;
    SVxAlexaLogCParams* again = new (&q) SVxAlexaLogCParams;
    EXPECT_EQ(again->wgMatrix[4], 42.0);
    ComputeAlexaLogCParameters(p, 400.0);
    EXPECT_EQ(p.encodingGain, 262.5 / 1023);
    EXPECT_EQ(p.graySignalRcp, 100.0);
    EXPECT_NEAR(p.linSlope, 1.0 / (std::log(10.0) / 9), 1e-15);
    EXPECT_EQ(p.maxValueM08, p.maxValue - 0.8);
    EXPECT_EQ(p.maxValueGT1, p.maxValue > 1.0 ? 1.0 : 0.0);
    ComputeAlexaLogCParameters(p, 800.0);
    // The gain at 800 is 0.963333 * 0.256598 = 0.24719, the divisor KnownPoints uses for LogC V3.
    EXPECT_NEAR(p.encodingGain, (1 - 0.03666666666666667) * 262.5 / 1023, 1e-15);

    // An upper limit belongs to its own band: 2050 is still band 0 and 2051 is band 1. Both 10001
    // and the largest u32 land in band 16.
    const std::pair<u32, u32> bands[] = {{0, 0}, {2050, 0}, {2051, 1}, {4300, 9}, {10000, 15}, {10001, 16}, {0xFFFFFFFFu, 16}};
    for (auto [kelvin, band] : bands) EXPECT_EQ(GetColorTemperatureBand(kelvin), band) << kelvin;
    GetAlexaWhiteBalanceMatrix(p, 4300);
    EXPECT_EQ(p.wgMatrix[0], 1.16269668688132);
    for (u32 k : {1000u, 4300u, 20000u}) {
        GetAlexaWhiteBalanceMatrix(p, k);
        // A row that sums to 1 maps an equal triple (v, v, v) to v, so neutral input stays
        // neutral.
        for (int r = 0; r < 3; ++r) EXPECT_NEAR(p.wgMatrix[3 * r] + p.wgMatrix[3 * r + 1] + p.wgMatrix[3 * r + 2], 1.0, 1e-9);
    }
    // Both start at 0, so the expected values can come only from the call.
    f64 a = 0, b = 0;
    GetAlexaWhiteBalancePair(10001, a, b);
    EXPECT_EQ(a, 1.99);
    EXPECT_EQ(b, 1.02);
}

}  // namespace

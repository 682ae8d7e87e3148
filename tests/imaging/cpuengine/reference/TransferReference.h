/*
 * Converts single values between linear light and the PQ, HLG and ACEScct curves, in both
 * directions. The PQ, HLG and display-light functions work on the magnitude and put the sign back
 * at the end, so negative input mirrors positive, while the ACEScct pair sends low and negative
 * input through a straight line. The scene-to-PQ pair is chained through display light, where
 * 10000 corresponds to PQ 1.
 */
#pragma once
// Double-precision transfer functions, straight from their definitions.
#include <algorithm>
#include <cmath>

namespace pixelrows {

inline double RefSgn(double v) { return v >= 0 ? 1.0 : -1.0; }
// Gives 0 for a zero or negative base, where std::pow could return NaN for a fractional exponent.
inline double RefPow(double a, double e) { return a > 0 ? std::pow(a, e) : 0.0; }

inline double RefPQToLight(double x) {
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double t = RefPow(std::fabs(x), 1 / m2);
    // Below c1 the numerator turns negative and the clamp yields zero light. At x = 1, t is 1 and
    // both parts are 0.1640625, so the result is 10000.
    const double y = std::max((t - c1) / (c2 - c3 * t), 0.0);
    return 10000 * RefPow(y, 1 / m1) * RefSgn(x);
}
inline double RefLightToPQ(double x) {
    const double m1 = 0.1593017578125, m2 = 78.84375, c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double t = RefPow(std::fabs(x) * 0.0001, m1);
    return RefPow((c2 * t + c1) / (c3 * t + 1), m2) * RefSgn(x);
}
inline double RefDisplayLightToScene(double x) {
    const double v = RefPow(std::fabs(x) * 0.01, 0.416666667);
    const double d = v >= 0.0900156672 ? RefPow((v + 0.099) * 0.9099181073703367, 2.22222222222) * 0.01680083985 : v * 0.00373357228196;
    return d * RefSgn(x);
}
inline double RefSceneToDisplayLight(double x) {
    const double a = std::fabs(x);
    // The branches meet near v = 0.09 (0.00033608 * 267.84), which is where the inverse switches
    // too.
    const double v = a >= 0.00033608 ? 1.099 * RefPow(a * 59.520834, 0.45) - 0.099 : a * 267.84;
    return RefPow(v, 2.4) * 100 * RefSgn(x);
}
inline double RefSceneToPQ(double x) { return RefLightToPQ(RefSceneToDisplayLight(x)); }
inline double RefPQToScene(double x) { return RefDisplayLightToScene(RefPQToLight(x)); }
inline double RefLinearToACEScct(double x) { return x >= 0.0078125 ? (std::log2(x) + 9.72) / 17.52 : 10.5402377416545 * x + 0.07290553419; }
inline double RefACEScctToLinear(double x) {
    // The machine's power clamps its exponent to 127.49999.
    return x >= 0.1552511415525 ? std::pow(2.0, std::min(17.52 * x - 9.72, 127.49999)) : (x - 0.07290553419) / 10.5402377416545;
}
inline double RefHLGEncode(double x) {
    const double a = std::fabs(x);
    const double d = a >= 0.0833333333 ? 0.17883277 * std::log(12 * a - 0.28466892) + 0.55991073 : RefPow(3 * a, 0.5);
    return d * RefSgn(x);
}
inline double RefHLGDecode(double x) {
    const double a = std::fabs(x);
    const double d = a >= 0.5 ? (std::pow(2.71828, (a - 0.55991073) * 5.59181631) + 0.28466892) * 0.08333333 : a * a * 0.3333333333;
    return d * RefSgn(x);
}

}  // namespace pixelrows

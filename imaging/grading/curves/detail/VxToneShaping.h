#pragma once
// Transfer to and from gamma 2.4 and the soft-shoulder gain: pure
// functions shared by the effects' lookup tables and the tone analysis of
// the grading document, so both compute the same curves to the bit.
#include <cmath>
#include <limits>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// The lookup tables' grid: entry i lies at i / 1023.
inline constexpr u32 kShapingGridEntries = 1024;
inline constexpr f64 kShapingGridStep = 0.0009775171065493646;  // 1 / 1023

// v clamped to [0, 1] (NaN gives 0), then to the power 2.4 or 1 / 2.4.
f64 Gamma24ToLinear(f64 v);
f64 LinearToGamma24(f64 v);
// std::pow(v, 2.4), bit for bit, without the call for the 1024 grid points.
f64 Pow24(f64 v);
// Gamma24ToLinear of grid point i (i / 1023, i < 1024), from the same table.
f64 GridGamma24ToLinear(u32 i);

// The soft-shoulder gain of x (SVxSoftShoulder below).
f64 SoftShoulderGain(f64 x, f64 g, f64 k, bool forced);

// n / d as written. Only a zero divisor or a quotient that is not finite is
// guarded: the divisor becomes 1e-9 (sign kept), and what is still not
// finite becomes the largest value of its sign (0 for NaN). Degenerate
// parameters so give large but finite entries, and no finite one moves.
inline f64 VxSafeDivide(f64 n, f64 d) {
    const f64 q = n / d;
    if (d != 0.0 && std::isfinite(q)) return q;
    const f64 kMin = 1e-9;
    const f64 r = n / (d < 0 ? -kMin : kMin);
    if (std::isfinite(r)) return r;
    if (std::isnan(r)) return 0.0;
    return r > 0 ? std::numeric_limits<f64>::max() : -std::numeric_limits<f64>::max();
}
// The same in float, for rows scaled in float.
inline float VxSafeDivide(float n, float d) {
    const float q = n / d;
    if (d != 0.0f && std::isfinite(q)) return q;
    const float kMin = 1e-9f;
    const float r = n / (d < 0 ? -kMin : kMin);
    if (std::isfinite(r)) return r;
    if (std::isnan(r)) return 0.0f;
    return r > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
}

// Gain g up to the knee k / g, then a shoulder that reaches 1 at x = 1 with
// slope g at the knee. A gain not above 1 is a plain line unless forced.
// Made once for a gain, knee and flag, it gives SoftShoulderGain of any x
// (SoftShoulderGain is one of these), with the per-curve part computed once.
struct SVxSoftShoulder {
    SVxSoftShoulder(f64 g, f64 k, bool forced) : gain(g), knee(k) {
        if (!(g > 1.0)) {
            line = !forced;
            knee = k * g;
        }
        kx = VxSafeDivide(knee, g);
        p = VxSafeDivide(g * (1.0 - kx), 1.0 - knee);
    }
    f64 operator()(f64 x) const {
        if (line || !(x > kx)) return x * gain;
        const f64 u = VxSafeDivide(x - kx, 1.0 - kx);
        // pow(x, 1) is exactly x.
        return (1.0 - (p == 1.0 ? 1.0 - u : std::pow(1.0 - u, p))) * (1.0 - knee) + knee;
    }
    f64 gain, knee, kx = 0.0, p = 1.0;
    bool line = false;
};

VX_NAMESPACE_END

#include "imaging/grading/curves/detail/VxToneShaping.h"

#include <cmath>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {

inline f64 Clamp01(f64 v) { return v > 0.0 ? (v > 1.0 ? 1.0 : v) : 0.0; }

// Rows mostly raise the grid points themselves: their powers are computed
// once, by the same pow call, so the entries stay exactly as they were.
struct SGridPow24 {
    f64 v[kShapingGridEntries];
    SGridPow24() {
        for (u32 i = 0; i < kShapingGridEntries; ++i) v[i] = std::pow(i * kShapingGridStep, 2.4);
    }
};

const SGridPow24& GridPowers() {
    static const SGridPow24 grid;
    return grid;
}

}  // namespace

// The grid points lie in [0, 1], so clamping them changes nothing.
f64 GridGamma24ToLinear(u32 i) { return GridPowers().v[i]; }

f64 Pow24(f64 v) {
    const SGridPow24& grid = GridPowers();
    const f64 k = v * 1023.0;
    if (k >= 0.0 && k <= 1023.0) {
        const u32 i = u32(k + 0.5);
        if (i * kShapingGridStep == v) return grid.v[i];
    }
    return std::pow(v, 2.4);
}

f64 Gamma24ToLinear(f64 v) { return Pow24(Clamp01(v)); }
f64 LinearToGamma24(f64 v) { return std::pow(Clamp01(v), 0.4166666666666667); }

f64 SoftShoulderGain(f64 x, f64 g, f64 k, bool forced) { return SVxSoftShoulder(g, k, forced)(x); }

VX_NAMESPACE_END

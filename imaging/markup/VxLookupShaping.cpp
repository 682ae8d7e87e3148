#include "imaging/markup/detail/VxLookupShaping.h"

#include <cmath>

#include "imaging/foundation/VxExport.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "platform/huemill/HmlColorConverter.h"

VX_NAMESPACE_BEGIN

namespace {

inline f64 Clamp01(f64 v) { return v > 0.0 ? (v > 1.0 ? 1.0 : v) : 0.0; }

using SB::ColorTags::TransferCharacteristic;
using SB::ColorTags::VideoColorimetry;

struct STransfers {
    HML::TransferFn fn[4];
    explicit STransfers(bool toLinear) {
        const TransferCharacteristic tc[4] = {TransferCharacteristic::BT709, TransferCharacteristic::PQ, TransferCharacteristic::HLG,
                                              TransferCharacteristic::Linear};
        const VideoColorimetry vc[4] = {VideoColorimetry::Display, VideoColorimetry::Scene, VideoColorimetry::Scene,
                                        VideoColorimetry::Scene};
        for (int i = 0; i < 4; ++i)
            fn[i] = toLinear ? HML::GetSignalToLinearTransferFn(tc[i], vc[i]) : HML::GetLinearToSignalTransferFn(tc[i], vc[i]);
    }
};

// The case of a transfer code, or -1 for a pass-through code.
int CaseOf(u32 code, float& parameter) {
    parameter = 1.0f;
    switch (code) {
        case 0:
            parameter = 2.4f;
            return 0;
        case 3:
            return 1;
        case 4:
            return 2;
        case 1000:
            return 3;
        default:
            return -1;
    }
}

f64 Apply(const HML::TransferFn& fn, f64 c, float parameter) {
    if (!fn) return c;
    float rgb[3] = {float(c), 0.0f, 0.0f};
    fn(rgb, parameter);
    return rgb[0];
}

}  // namespace

// Rows mostly raise the grid points themselves: their powers are computed
// once, by the same pow call, so the entries stay exactly as they were.
namespace {
struct SGridPow24 {
    f64 v[CVxShaderLookupTable::kEntries];
    SGridPow24() {
        for (u32 i = 0; i < CVxShaderLookupTable::kEntries; ++i) v[i] = std::pow(i * CVxShaderLookupTable::kGridStep, 2.4);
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
        if (i * CVxShaderLookupTable::kGridStep == v) return grid.v[i];
    }
    return std::pow(v, 2.4);
}

f64 Gamma24ToLinear(f64 v) { return Pow24(Clamp01(v)); }
f64 LinearToGamma24(f64 v) { return std::pow(Clamp01(v), 0.4166666666666667); }

f64 SoftShoulderGain(f64 x, f64 g, f64 k, bool forced) {
    f64 knee = k;
    if (!(g > 1.0)) {
        if (!forced) return x * g;
        knee = k * g;
    }
    const f64 kx = VxSafeDivide(knee, g);
    if (!(x > kx)) return x * g;
    const f64 u = VxSafeDivide(x - kx, 1.0 - kx);
    const f64 p = VxSafeDivide(g * (1.0 - kx), 1.0 - knee);
    // pow(x, 1) is exactly x.
    return (1.0 - (p == 1.0 ? 1.0 - u : std::pow(1.0 - u, p))) * (1.0 - knee) + knee;
}

f64 SymmetricSoftShoulder(f64 x, f64 g, f64 k) {
    if (x >= 0.5) return 0.5 + 0.5 * SoftShoulderGain(2.0 * (x - 0.5), g, k, true);
    return 0.5 - 0.5 * SoftShoulderGain(2.0 * (0.5 - x), g, k, true);
}

f64 HermiteShoulderGain(f64 x, f64 g, f64 s, f64 k) {
    const f64 kx = VxSafeDivide(k, g);
    if (!(g > 1.0) || !(x > kx)) return x * g;
    const f64 u = VxSafeDivide(x - kx, 1.0 - kx);
    const f64 a = VxSafeDivide(1.0 - kx, 1.0 - k);
    const f64 u2 = u * u, u3 = u2 * u;
    return ((u3 - 2.0 * u2 + u) * (a * g) + (3.0 * u2 - 2.0 * u3) + (u3 - u2) * (a * s)) * (1.0 - k) + k;
}

f64 SignalToLinear(const KG::ColorConvertParams& params, f64 v) {
    static const STransfers s_transfers(true);
    const f64 c = Clamp01(v);
    float parameter;
    const int i = CaseOf(params.transferCode, parameter);
    return i < 0 ? c : Apply(s_transfers.fn[i], c, parameter);
}

f64 LinearToSignal(const KG::ColorConvertParams& params, f64 v) {
    static const STransfers s_transfers(false);
    const f64 c = f64(float(v));
    float parameter;
    const int i = CaseOf(params.transferCode, parameter);
    return i < 0 ? c : Apply(s_transfers.fn[i], c, parameter);
}

VX_NAMESPACE_END

/*
 * Provides the shoulder curves and the conversions between signal and linear light for the table
 * builders and the script constants. A transfer code selects one of four host functions, kept in
 * one set per direction that is built on first use.
 */
#include "imaging/markup/detail/VxLookupShaping.h"

#include <cmath>

#include "imaging/foundation/VxExport.h"
#include "imaging/markup/VxShaderLookupTable.h"
#include "platform/huemill/HmlColorConverter.h"

VX_NAMESPACE_BEGIN

namespace {

// NaN fails the first comparison and becomes 0.
inline f64 Clamp01(f64 v) { return v > 0.0 ? (v > 1.0 ? 1.0 : v) : 0.0; }

using SB::ColorTags::TransferCharacteristic;
using SB::ColorTags::VideoColorimetry;

struct STransfers {
    HML::TransferFn fn[4];
    explicit STransfers(bool toLinear) {
        // The order must match the indices that CaseOf returns, here and in the colorimetry list
        // below.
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
    // The transfer function works on a whole triple, so the single value travels in red.
    float rgb[3] = {float(c), 0.0f, 0.0f};
    fn(rgb, parameter);
    return rgb[0];
}

}  // namespace

// The lookup tables sample the shaping functions' grid.
static_assert(CVxShaderLookupTable::kEntries == kShapingGridEntries);
static_assert(CVxShaderLookupTable::kGridStep == kShapingGridStep);

// Both halves use the same shoulder on the distance from 0.5, so 0.25 and 0.75 give results
// mirrored about 0.5.
f64 SymmetricSoftShoulder(f64 x, f64 g, f64 k) {
    if (x >= 0.5) return 0.5 + 0.5 * SoftShoulderGain(2.0 * (x - 0.5), g, k, true);
    return 0.5 - 0.5 * SoftShoulderGain(2.0 * (0.5 - x), g, k, true);
}

f64 HermiteShoulderGain(f64 x, f64 g, f64 s, f64 k) {
    const f64 kx = VxSafeDivide(k, g);
    if (!(g > 1.0) || !(x > kx)) return x * g;
    const f64 u = VxSafeDivide(x - kx, 1.0 - kx);
    // This rescales slopes to the unit square of the cubic, which starts at the knee with slope g
    // and ends at 1 with slope s. With g = 2 and k = 0.8, kx is 0.4 and the factor is 0.6 / 0.2 =
    // 3.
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
    // Unlike SignalToLinear this does not clamp, so values above 1 reach the transfer function.
    const f64 c = f64(float(v));
    float parameter;
    const int i = CaseOf(params.transferCode, parameter);
    return i < 0 ? c : Apply(s_transfers.fn[i], c, parameter);
}

VX_NAMESPACE_END

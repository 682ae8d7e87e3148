#pragma once
// Shaping helpers of the lookup-table functions: the host transfers and the
// mirrored and Hermite shoulders, beside the gamma 2.4 transfer and the
// soft-shoulder gain that the grading library holds.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/grading/curves/detail/VxToneShaping.h"
#include "platform/kestrel/KgColorConvertParams.h"

VX_NAMESPACE_BEGIN

// SoftShoulderGain mirrored about 0.5 (a contrast shape), always forced.
f64 SymmetricSoftShoulder(f64 x, f64 g, f64 k);
// The cubic Hermite shoulder: start slope g, end value 1, end slope s.
f64 HermiteShoulderGain(f64 x, f64 g, f64 s, f64 k);

// Signal to linear light (and back) by the host transfer the parameters'
// transfer code selects; other codes pass the (clamped) value through.
f64 SignalToLinear(const KG::ColorConvertParams& params, f64 v);
f64 LinearToSignal(const KG::ColorConvertParams& params, f64 v);

VX_NAMESPACE_END

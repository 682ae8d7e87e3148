#pragma once
// Rules that read layers by their effect name and parameter values: the
// standard correction kinds, when a layer's values change nothing, when a
// layer or a whole grading can be skipped, what cannot be baked into a 3D
// LUT, which tonal ranges a primary correction touches, and the grey-out
// switch.
//
// A value's default text decides how it counts: empty, it always counts as
// a change; beginning with "N", it is neutral and never does; otherwise it
// is a change only when the value differs from it.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/strings/VxString.h"
#include "imaging/storage/VxValue.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

class CVxGradingParamStorage;
class CVxShaderParamStorage;

struct SVxPrimaryRanges {
    bool bGlobal = false;
    bool bLow = false;
    bool bMid = false;
    bool bHigh = false;
};

/// Whether the effect is one of the built-in layer kinds (name compared
/// ignoring case). Any thread.
VX_API bool IsStandardKind(const CVxString& effectName);
/// A number within 1e-9 of a numeric default, or a text equal to the
/// default text ignoring case. Any thread.
VX_API bool IsValueAtDefault(const CVxValue& value);
/// Neutral or at its default; a value without a default text never is. Any thread.
VX_API bool IsValueUnchanged(const CVxValue& value);
/// Every value of the layer at its default (IsValueAtDefault); with
/// ignoreGrayOut the grey-out value is not looked at. Any thread, for a
/// layer nobody changes meanwhile.
VX_API bool IsAtDefaults(const CVxShaderParamStorage& layer, bool ignoreGrayOut);
/// Hidden, disabled, "noop", at its defaults, or one of a linearising pair
/// with nothing effective between them. Any thread, for a layer nobody changes meanwhile.
VX_API bool IsNoOp(const CVxShaderParamStorage& layer, bool ignoreGrayOut);
/// Every layer of the grading is a no-op (IsNoOp). Any thread, for a
/// grading nobody changes meanwhile.
VX_API bool IsGradingNoOp(const CVxGradingParamStorage& grading, bool ignoreGrayOut);
/// Whether the layer's effect maps colours pixel by pixel, so it can be
/// baked into a LUT. Any thread.
VX_API bool CanBakeLayerToLUT(const CVxShaderParamStorage& layer);
/// Every effective layer of the grading can be baked (CanBakeLayerToLUT).
/// Any thread.
VX_API bool CanBakeToLUT(const CVxGradingParamStorage& grading);
/// The name keys of the effects that cannot be baked; count receives 20. The array is static: do not free it. Any thread.
VX_API const u32* GetUnbakeableEffectKeys(u32& count);
/// Whether an effective layer of the grading writes alpha. Any thread.
VX_API bool HasToAlphaLayer(const CVxGradingParamStorage& grading);
/// Whether the layer's grey-out flag is set. Any thread.
VX_API bool IsGrayOut(const CVxShaderParamStorage& layer);
/// Whether any layer of the grading is greyed out. Any thread.
VX_API bool HasGrayOutLayer(const CVxGradingParamStorage& grading);
/// Clears the layer's grey-out flag. One thread at a time per layer.
VX_API void ClearGrayOut(CVxShaderParamStorage& layer);
/// Clears the grey-out flag of every layer (the grading is made unique
/// first). One thread at a time per grading.
VX_API void ClearGrayOut(CVxGradingParamStorage& grading);
/// The ranges (global, low, mid, high) that a "Primary" layer's changed
/// values touch; all false for other effects. Any thread.
VX_API SVxPrimaryRanges GetPrimaryRanges(const CVxShaderParamStorage& layer);
/// Adds the middle and tolerance values that the secondary ranges in use lack. One thread at a time per layer.
VX_API void RepairHLSDefaults(CVxShaderParamStorage& layer);

}  // namespace Tintora

VX_NAMESPACE_END

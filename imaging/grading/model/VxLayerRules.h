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

namespace Tintora {

class CVxGradingParamStorage;
class CVxShaderParamStorage;

struct SVxPrimaryRanges {
    bool bGlobal = false;
    bool bLow = false;
    bool bMid = false;
    bool bHigh = false;
};

VX_API bool IsStandardKind(const CVxString& effectName);
// A number within 1e-9 of a numeric default, or a text equal to the
// default text ignoring case.
VX_API bool IsValueAtDefault(const CVxValue& value);
// Neutral or at its default; a value without a default text never is.
VX_API bool IsValueUnchanged(const CVxValue& value);
VX_API bool IsAtDefaults(const CVxShaderParamStorage& layer, bool ignoreGrayOut);
// Hidden, disabled, "noop", at its defaults, or one of a linearising pair
// with nothing effective between them.
VX_API bool IsNoOp(const CVxShaderParamStorage& layer, bool ignoreGrayOut);
VX_API bool IsGradingNoOp(const CVxGradingParamStorage& grading, bool ignoreGrayOut);
VX_API bool CanBakeLayerToLUT(const CVxShaderParamStorage& layer);
VX_API bool CanBakeToLUT(const CVxGradingParamStorage& grading);
// The name keys of the effects that cannot be baked; count receives 20.
VX_API const u32* GetUnbakeableEffectKeys(u32& count);
VX_API bool HasToAlphaLayer(const CVxGradingParamStorage& grading);
VX_API bool IsGrayOut(const CVxShaderParamStorage& layer);
VX_API bool HasGrayOutLayer(const CVxGradingParamStorage& grading);
VX_API void ClearGrayOut(CVxShaderParamStorage& layer);
VX_API void ClearGrayOut(CVxGradingParamStorage& grading);
VX_API SVxPrimaryRanges GetPrimaryRanges(const CVxShaderParamStorage& layer);
// Adds the middle and tolerance values that the secondary ranges in use lack.
VX_API void RepairHLSDefaults(CVxShaderParamStorage& layer);

}  // namespace Tintora

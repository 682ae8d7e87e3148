#pragma once
// ASC CDL: the first ColorCorrection element of a ".cc" or ".cdl" file, or of
// a CDL text, as one "ASC-Combined" layer with slope, offset and power per
// component and saturation.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

class CVxShaderParamStorage;

/// A path when the argument ends with ".cc" or ".cdl" (any case), otherwise
/// the text itself. A new free layer for the caller, or null when the file
/// cannot be read, there is no complete ColorCorrection element or the
/// element does not parse. Missing or unreadable numbers give the identity. Any thread.
VX_API CVxShaderParamStorage* ReadCDL(const CVxString& pathOrText);

}  // namespace Tintora

VX_NAMESPACE_END

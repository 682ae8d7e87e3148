#pragma once
// The Korvane Color template: the standard layer stack of the leading group
// that the colour panel edits ("Basic Correction", "Look" with its "Preset",
// "Curves", "Wheels", "Secondaries", "Effects"), every correction at its
// defaults, so the new grading changes nothing.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

class CVxGradingParamStorage;

/// Versions 0 and 1 use "BasicCorrection", 2 "BasicCorrection2", any other
/// "BasicCorrection3". The caller owns the grading (Release). Any thread.
VX_API CVxGradingParamStorage* CreateKvColorGrading(u32 version);

}  // namespace Tintora

VX_NAMESPACE_END

#pragma once
// Tag form of a parameter name and back, for the <shader> element's
// <parameters> (see VxGradingXML.h). Internal: not installed.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

CVxString EncodeParameterTag(const CVxString& name);
CVxString DecodeParameterTag(const CVxString& tag);

}  // namespace Tintora

VX_NAMESPACE_END

#pragma once
// Localised message texts of the storage readers.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/VxString.h"

VX_NAMESPACE_BEGIN

// "$$$/Errors/Key=English text" -> the translation of the key, or the text
// after "=" when there is none.
CVxString VxTranslateMessage(const char* message);

VX_NAMESPACE_END

#pragma once
// Localised message texts of the storage readers.
#include "imaging/foundation/strings/VxString.h"

// "$$$/Errors/Key=English text" -> the translation of the key, or the text
// after "=" when there is none.
CVxString VxTranslateMessage(const char* message);

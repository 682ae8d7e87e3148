#pragma once
// A yes/no switch of the host debug database.
#include "imaging/foundation/VxExport.h"

// True only when the entry's text is exactly "true"; a missing entry reads
// as "true" or "false" according to defaultFlag.
VX_API bool DebugFlagIsTrue(const char* entryName, bool defaultFlag);

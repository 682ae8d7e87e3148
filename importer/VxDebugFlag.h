#pragma once
// A yes/no switch of the host debug database.
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

/// True only when the host debug database's entry entryName reads exactly
/// "true"; a missing entry reads as defaultFlag, and so does a null name.
/// Reads the database only; safe from several threads as far as the host's
/// database is.
VX_API bool DebugFlagIsTrue(const char* entryName, bool defaultFlag);

VX_NAMESPACE_END

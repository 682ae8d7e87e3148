#pragma once
// The name key of every name-keyed lookup: the CRC-32 register (reflected
// polynomial 0xEDB88320, initial value 0xFFFFFFFF, no final inversion) over
// the upper-cased name. Equal keys are settled by comparing the names.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// Feeds bytes through the CRC-32 table; the register is not inverted.
u32 VxCRC32Update(u32 reg, const void* data, u64 length);

/// The name key of name-keyed lookups. length kVxToEnd: up to the
/// terminating zero. ignoreCase false keeps the bytes as they are (for
/// case-sensitive indexes and glyph keys). Pure; any thread.
VX_API u32 VxNameKey(const char* name, u32 length, bool ignoreCase = true);

VX_NAMESPACE_END

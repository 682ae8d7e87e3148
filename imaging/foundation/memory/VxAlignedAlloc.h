#pragma once
// 64-byte aligned blocks for planes, band scratch rows and lookup tables.
#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

namespace Tintora {

// Every block starts on a multiple of this, so any vector load is aligned.
inline constexpr size_t kVxAllocAlignment = 64;

// A block of at least size bytes whose address is a multiple of 64, or null
// when memory is exhausted (never throws). A size of 0 gives a valid block.
VX_API void* AlignedAlloc(size_t size) noexcept;

// Frees a block from AlignedAlloc; null is ignored.
VX_API void AlignedFree(void* block) noexcept;

// Test hook: the next count calls of AlignedAlloc return null, as if memory
// were exhausted. 0 switches the injection off.
void AlignedAllocFailNext(u32 count) noexcept;

}  // namespace Tintora

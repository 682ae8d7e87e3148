#pragma once
// 64-byte aligned blocks for planes, band scratch rows, lookup tables and
// frame storage.
#include <cstddef>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

// Every block starts on a multiple of this, so any vector load is aligned.
inline constexpr size_t kVxAllocAlignment = 64;

// Blocks of this size and more (frame storage) are whole 2 MiB pages from
// the kernel, backed by huge pages where it has them, so that a fresh frame
// takes few page faults.
inline constexpr size_t kVxLargeBlockBytes = size_t(4) << 20;
// What the cache of freed large blocks may hold unless set otherwise.
inline constexpr size_t kVxLargeBlockCacheDefault = size_t(128) << 20;

/// A block of at least size bytes whose address is a multiple of 64 (of
/// 2 MiB from kVxLargeBlockBytes), or null when memory is exhausted; never
/// throws. A size of 0 gives a valid block. The caller owns the block and
/// releases it with AlignedFree. Any thread.
VX_API void* AlignedAlloc(size_t size) noexcept;

/// Frees a block from AlignedAlloc; null is ignored. A large block goes to
/// the cache of freed blocks when it fits the cache's limit (the oldest
/// cached blocks are returned to the system to make room), else back to the
/// system. Any thread.
VX_API void AlignedFree(void* block) noexcept;

/// The most the cache of freed large blocks holds, in bytes; 0 turns it off.
/// Lowering it returns cached blocks to the system at once. Any thread.
VX_API void SetLargeBlockCacheLimit(size_t bytes) noexcept;
/// The limit in force.
VX_API size_t GetLargeBlockCacheLimit() noexcept;
/// The bytes the cache holds now (never more than the limit).
VX_API size_t GetLargeBlockCacheHeld() noexcept;

// Test hook: the next count calls of AlignedAlloc return null, as if memory
// were exhausted. 0 switches the injection off.
void AlignedAllocFailNext(u32 count) noexcept;

}  // namespace Tintora

VX_NAMESPACE_END

#pragma once
// Fixed-width names used throughout the library.
#include <cstddef>
#include <cstdint>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i8 = std::int8_t;
using i16 = std::int16_t;
using i32 = std::int32_t;
using i64 = std::int64_t;
using f32 = float;
using f64 = double;

// "Up to the terminating zero" / "to the end" in length and count arguments.
inline constexpr u32 kVxToEnd = 0xFFFFFFFFu;
// An infinite timeout for locks and waits.
inline constexpr u32 kVxInfinite = 0xFFFFFFFFu;

VX_NAMESPACE_END

#pragma once
// Sizes shared by the device geometry, the device rasteriser and the
// kernel that reads their arrays, and the seam that tests the grid cap.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

inline constexpr u32 kDeviceRecordFloats = 18;
inline constexpr u32 kDeviceRecordBytes = kDeviceRecordFloats * 4;
inline constexpr u32 kCellSlots = 256;
inline constexpr u32 kCellBytes = kCellSlots * 4;
inline constexpr u32 kCellSize = 32;
inline constexpr u32 kEmptySlot = 0xFFFFFFFFu;
// Sample offsets the records carry.
inline constexpr f64 kSampleOffsetX = 0.11;
inline constexpr f64 kSampleOffsetY = 0.17;
// The device takes at most this many bytes per array.
inline constexpr u64 kMaxDeviceArrayBytes = 0xFFFFFFFFull;

// Bytes of grid past which a cell gets no further layer (tests lower it;
// 0 restores the device's limit).
void VxSetCellGridLimit(u64 bytes);
u64 VxGetCellGridLimit();

}  // namespace Tintora

VX_NAMESPACE_END

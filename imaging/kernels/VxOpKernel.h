#pragma once
// The one calling convention of the fast frame buffer's operation kernels:
//   kernel(out, in, count, params)
// out/in: first byte of the output/input row or plane (or, for an all-planes
// kernel, an array of four plane-row pointers; in is null for an output-only
// kernel); count: 16-byte input units; params: the recipe's 64-byte aligned
// parameter area of sixteen 16-byte slots.
#include <cstring>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

using PFVxOpKernel = void (*)(void* out, const void* in, u32 count, const void* params);

// Lane `lane` (0-3) of 16-byte slot `slot` of a parameter area, read as a
// float or a u32; the areas carry no alignment promise for scalar code.
inline f32 VxParamF32(const void* params, u32 slot, u32 lane) {
    f32 v;
    std::memcpy(&v, static_cast<const u8*>(params) + 16 * slot + 4 * lane, 4);
    return v;
}
inline u32 VxParamU32(const void* params, u32 slot, u32 lane) {
    u32 v;
    std::memcpy(&v, static_cast<const u8*>(params) + 16 * slot + 4 * lane, 4);
    return v;
}

VX_NAMESPACE_END

#pragma once
// The one calling convention of the fast frame buffer's operation kernels:
//   kernel(out, in, count, params)
// out/in: first byte of the output/input row or plane (or, for an all-planes
// kernel, an array of four plane-row pointers; in is null for an output-only
// kernel); count: 16-byte input units; params: the recipe's 64-byte aligned
// parameter area of sixteen 16-byte slots.
#include "imaging/foundation/VxTypes.h"

using PFVxOpKernel = void (*)(void* out, const void* in, u32 count, const void* params);

#pragma once
// Byte-order reversal operation kernels without SSSE3: every 2-, 4- or
// 8-byte unit of a row reversed. With SSSE3 the byte-shuffle operation
// kernels (ChannelOrder.h) do the same with the patterns below. These take
// the operation-kernel convention (kernel(out, in, count, params), count in
// 16-byte units, G = 4), which is why they are named apart from the block
// byte-swap kernels of BlockKernels.h (pointer and word count).
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

void VxSwapBytes16Op_SSE2(void* out, const void* in, u32 count, const void* params);
void VxSwapBytes32Op_SSE2(void* out, const void* in, u32 count, const void* params);
void VxSwapBytes64Op_SSE2(void* out, const void* in, u32 count, const void* params);

// Shuffle patterns: unit bytes 2, 4 and 8.
extern const u8 kVxSwapPattern16[16];
extern const u8 kVxSwapPattern32[16];
extern const u8 kVxSwapPattern64[16];

// The SSE2 kernel of a unit size (2, 4 or 8), null otherwise.
PFVxOpKernel SelectSwapBytesOpSSE2(u32 unitBytes);

VX_NAMESPACE_END

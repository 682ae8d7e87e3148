// Byte-order patterns and the SSE2 kernel of each unit size.
#include "imaging/kernels/ByteOrder.h"
#include "imaging/foundation/VxExport.h"

// Holds the byte-shuffle masks for three unit sizes and maps a unit size to its SSE2 kernel.
VX_NAMESPACE_BEGIN

const u8 kVxSwapPattern16[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
// Entry i names the source byte that lands in byte i: 3, 2, 1, 0 turns 11 22 33 44 into 44 33 22
// 11.
const u8 kVxSwapPattern32[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
const u8 kVxSwapPattern64[16] = {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8};

PFVxOpKernel SelectSwapBytesOpSSE2(u32 unitBytes) {
    switch (unitBytes) {
        case 2:
            return VxSwapBytes16Op_SSE2;
        case 4:
            return VxSwapBytes32Op_SSE2;
        case 8:
            return VxSwapBytes64Op_SSE2;
        default:
            return nullptr;
    }
}

VX_NAMESPACE_END

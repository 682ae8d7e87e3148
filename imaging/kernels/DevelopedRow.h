#pragma once
// The developed-frame road in one pass over a row: 16-bit RGBA pixels to
// float, a 3x4 matrix or a per-channel gain and offset, a 65536-entry 32-bit
// table looked up by 16-bit codes on three channels, the output sample type,
// a constant fourth sample and BGRA order. Every step rounds as the separate
// kernels of that step do (sample-type, matrix, gain/offset, lookup, fill,
// channel order), so a row equals the chain of those kernels byte for byte.
// Plain declarations only: the instruction-set units include this header.
//
// Kernel convention: kernel(out, in, count, params); count = 16-byte input
// units (two pixels each), any positive number; unaligned loads and stores;
// exactly count x 2 pixels are read and written.
//
// Per pixel (s, R, G, B the source samples, c = 0, 1, 2):
//   v[c]  = float(src[c]) * slot0[c]
//   y[r]  = matrix row r = slot(1 + r) = (w0, w1, w2, o), by the sum form:
//             separate  (v0 w0 + v2 w2) + (v1 w1 + o)
//             pairwise  (v0 w0 + v1 w1) + (v2 w2 + o)
//             fused     fma(v2, w2, fma(v1, w1, v0 w0)) + o
//           or gain/offset: v[c] * slot1[c] + slot2[c] (fused: one rounding)
//   i[c]  = round(min(max(y[c], 0), 1) * 65535)   (16-bit code, 0 for NaN)
//   L[c]  = table[i[c]] (slot 4: table address as u64)
//   8-bit:  saturate(round(min(slot6[1], L) * slot6[0]))
//   16-bit: saturate(round(min(max(L, 0), slot6[1]) * slot6[0]))
//   float:  L, bit for bit
// Output pixel = (L[2], L[1], L[0], fourth) converted, fourth = the low
// bits of slot5[2] (8-bit: one byte; 16-bit: one u16; float: four bytes).
// Rounding is to nearest even; NaN and out-of-range values give 0 as the
// conversions do.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// slot5[0]: sum form of the matrix or gain/offset step.
enum EVxDevelopedSum : u32 {
    eVxDevelopedSumSeparate = 0,
    eVxDevelopedSumPairwise = 1,
    eVxDevelopedSumFused = 2,
    eVxDevelopedGainOffset = 3,
    eVxDevelopedGainOffsetFused = 4,
};

// slot5[3]: flags. Streaming output: the builds may write a 32-byte aligned
// output with streaming stores (for frames larger than the caches; the
// bytes are the same).
constexpr u32 kVxDevelopedStreamOutput = 1;
// Sample table (8- and 16-bit outputs): slot 4 points at the output samples
// of the 65536 entries (u8 or u16) instead of the floats, and the kernel
// looks them up directly. Made by converting the float table with the
// output conversion, it gives the same bytes with no conversion per pixel.
constexpr u32 kVxDevelopedSampleTable = 2;

// slot5[1]: output sample type, as the fast frame buffer numbers them.
// Other values write nothing.
enum EVxDevelopedOutput : u32 {
    eVxDevelopedOut8 = 1,
    eVxDevelopedOutFloat = 2,
    eVxDevelopedOut16 = 5,  // 15 significant bits by default; any scale up to 65535 in slot6[0]
};

void VxDevelopedRow_Ref(void* out, const void* in, u32 count, const void* params);
void VxDevelopedRow_AVX2FMA(void* out, const void* in, u32 count, const void* params);  // AVX2 + FMA

// Output bytes per pixel of an output type (0 for other types).
u32 VxDevelopedRowPixelBytes(u32 outputType);

// Pure function of a feature set: the AVX2 + FMA build, else null (the
// caller then runs the separate kernels).
PFVxOpKernel SelectDevelopedRow(const CVxCPUInfo& cpu);

VX_NAMESPACE_END

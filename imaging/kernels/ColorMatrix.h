#pragma once
// Colour matrix, 32-bit lookup-table, gain/offset and fill row kernels of
// the fast frame buffer. Plain declarations only: the instruction-set units
// include this header.
//
// Kernel convention: kernel(out, in, count, params), count = 16-byte units
// of one source plane, a positive multiple of the kernel's granule; params =
// the recipe's parameter area (16 slots of 16 bytes). All builds use
// unaligned loads and stores. Arithmetic is single precision; each family
// states the order of its roundings, which its twins reproduce.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// --- Interleaved 3x4 matrix on four-float pixels (one pixel per unit).
// W: 4x4 floats, rows = destination memory positions, columns = source
// memory positions; the row of the fourth channel is zero. The kernel takes
// q = the pixel with lane sA set to 1.0, computes lane j = sum_k q[k] W[j][k]
// and puts the source's lane sA back unchanged (bit for bit).
// Sums: SSE2 (p0 + p2) + (p1 + p3); SSE3, SSE4.1, AVX (p0 + p1) + (p2 + p3);
// AVX-512 fma(q3, W3, fma(q2, W2, fma(q1, W1, q0 * W0))).
// Granules: SSE2 1, SSE3 2, SSE4.1 and AVX 4, AVX-512 8.
void VxMatrixRGBA_Ref(void* out, const void* in, u32 count, const void* params);          // SSE2 layout and sums
void VxMatrixRGBAPairwise_Ref(void* out, const void* in, u32 count, const void* params);  // SSE2 layout, SSE3 sums
void VxMatrixRGBAFused_Ref(void* out, const void* in, u32 count, const void* params);     // SSE2 layout, fused sums
void VxMatrixRGBA_SSE2(void* out, const void* in, u32 count, const void* params);
void VxMatrixRGBA_SSE3(void* out, const void* in, u32 count, const void* params);
void VxMatrixRGBA_SSE41(void* out, const void* in, u32 count, const void* params);  // orders 1 to 6 only
void VxMatrixRGBA_AVX(void* out, const void* in, u32 count, const void* params);
void VxMatrixRGBA_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512F + DQ, in ColorMatrix_AVX512BW.cpp

// Parameter layouts of the interleaved builds.
enum EVxMatrixLayout : u32 {
    eVxMatrixLayoutSSE2 = 0,  // slots 0-3 rows of W, 4 keep mask (lane sA clear), 5 unit vector (1.0 in lane sA)
    eVxMatrixLayoutSSE41,     // slots 0-2 rows 0-2, 3 four 1.0 (sA = 3)
    eVxMatrixLayoutAVX,       // rows 0-2 twice each in slots 0-5, row 3 in 6, keep mask 7, unit vector 8
    eVxMatrixLayoutAVX512,    // slots 0-3 rows, 4 keep mask (lanes with the top bit set are computed)
};
// Fills params (zeroed first) for a build of the given layout.
void VxLayOutMatrixParams(EVxMatrixLayout layout, const f32 w[4][4], u32 alphaPosition, void* params);
EVxMatrixLayout VxMatrixLayoutOf(PFVxOpKernel kernel);

// --- Planar matrix on three float planes. in: const f32* [3] (R, G, B);
// out: f32* [3], or [2] for the two-output form (out1 and out2 only).
//   out0 = (R e0 + B e2) + (G e1 + e3), and likewise rows 1 and 2.
// Fused builds: fma(R, e0, B e2) + fma(G, e1, e3).
// Parameters: SSE2 layout = e4..e11 in slots 0-7, e0..e3 in slots 8-11
// (four copies each); wide layout = e4..e11 in slots 0-7, e0 in slots 8 and
// 9, e1 in 10 and 11, e2 in 12, e3 in 13. Granules: SSE2 1, AVX and FMA 2,
// AVX-512 4.
void VxMatrixPlanar_Ref(void* out, const void* in, u32 count, const void* params);  // SSE2 layout
void VxMatrixPlanarFused_Ref(void* out, const void* in, u32 count, const void* params);
void VxMatrixPlanar2_Ref(void* out, const void* in, u32 count, const void* params);
void VxMatrixPlanar2Fused_Ref(void* out, const void* in, u32 count, const void* params);
void VxMatrixPlanar_SSE2(void* out, const void* in, u32 count, const void* params);
void VxMatrixPlanar_AVX(void* out, const void* in, u32 count, const void* params);
void VxMatrixPlanar_FMA(void* out, const void* in, u32 count, const void* params);
void VxMatrixPlanar_AVX512(void* out, const void* in, u32 count, const void* params);
void VxMatrixPlanar2_SSE2(void* out, const void* in, u32 count, const void* params);
void VxMatrixPlanar2_AVX(void* out, const void* in, u32 count, const void* params);
void VxMatrixPlanar2_FMA(void* out, const void* in, u32 count, const void* params);
void VxMatrixPlanar2_AVX512(void* out, const void* in, u32 count, const void* params);
// Fills params (zeroed first) from the 12 elements; wide = every build but SSE2.
void VxLayOutPlanarMatrixParams(bool wide, bool twoOutputs, const f32 e[12], void* params);
bool VxPlanarMatrixIsWide(PFVxOpKernel kernel);

// --- 32-bit lookup by 16-bit indexes (slot 0: table address as u64).
// Three-channel form: samples 0-2 of every four looked up, sample 3 is 0.
// Gather builds: slot 1 = four u32 lane enables (0x80000000 looks the lane
// up, 0 leaves it 0). Granule 1 (scalar) or 4.
void VxLookupU16ToU32x3(void* out, const void* in, u32 count, const void* params);
void VxLookupU16ToU32_AVX2(void* out, const void* in, u32 count, const void* params);
void VxLookupU16ToU32_AVX512(void* out, const void* in, u32 count, const void* params);  // AVX-512F + DQ, in ColorMatrix_AVX512BW.cpp
// Fills params (zeroed first): the table address in slot 0 and the lane
// enables in slot 1 (all lanes, or lanes 0-2 for the three-channel form).
void VxLayOutLookupParams(const void* table, bool threeChannels, void* params);

// --- Gain and offset on floats: x * slot0[c] + slot1[c]; the fused builds
// round once. Granule 8.
void VxGainOffsetF32_Ref(void* out, const void* in, u32 count, const void* params);
void VxGainOffsetF32Fused_Ref(void* out, const void* in, u32 count, const void* params);
void VxGainOffsetF32_SSE2(void* out, const void* in, u32 count, const void* params);
void VxGainOffsetF32_AVX(void* out, const void* in, u32 count, const void* params);
void VxGainOffsetF32_FMA(void* out, const void* in, u32 count, const void* params);
void VxGainOffsetF32_AVX512(void* out, const void* in, u32 count, const void* params);

// --- Fill: masked (in AND slot1) OR slot0 per 16-byte unit; plain: slot 0
// repeated, the source not read (in may be null). Granule 4.
void VxFillMasked_Ref(void* out, const void* in, u32 count, const void* params);
void VxFillMasked_SSE2(void* out, const void* in, u32 count, const void* params);
void VxFillMasked_AVX(void* out, const void* in, u32 count, const void* params);
void VxFillMasked_AVX512(void* out, const void* in, u32 count, const void* params);
void VxFill_Ref(void* out, const void* in, u32 count, const void* params);
void VxFill_SSE2(void* out, const void* in, u32 count, const void* params);
void VxFill_AVX(void* out, const void* in, u32 count, const void* params);
void VxFill_AVX512(void* out, const void* in, u32 count, const void* params);

// --- Selection: pure functions of a feature set. XOP and FMA4 builds are
// not written, so their entries are skipped.
// Interleaved matrix; orders are the source and destination channel orders.
PFVxOpKernel SelectMatrixRGBA(const CVxCPUInfo& cpu, u32 sourceOrder, u32 destinationOrder);
PFVxOpKernel SelectMatrixPlanar(const CVxCPUInfo& cpu, bool twoOutputs);
// 4-byte entries; the 1- and 2-byte lookups are the sample-type table kernels.
PFVxOpKernel SelectLookupU16ToU32(const CVxCPUInfo& cpu, bool threeChannels);
PFVxOpKernel SelectGainOffsetF32(const CVxCPUInfo& cpu);
PFVxOpKernel SelectFill(const CVxCPUInfo& cpu, bool masked);

VX_NAMESPACE_END

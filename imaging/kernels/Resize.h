#pragma once
// Row kernels of the fast frame buffer's size changes: horizontal resampling
// on 12-bit fixed-point positions, the two-row blend, the 2:1 reduction and
// the 1:2 enlargement. Plain declarations only: the instruction-set units
// include this header. All take kernel(out, in, count, params).
//
// Resample: count = 16-byte units of the output row; positions
// p(j) = start + j*step (mod 2^32), clamped to the limit; the block layout
// is written by VxResampleParams.
// Blend: in = two row pointers (a, b); count units of each; out may be a or b.
// Halve: count = input units, writes count*8 bytes; may run in place.
// Double: count = input units, writes count*32 bytes; slot 0 lane 0 holds
// the index of the last valid input pixel.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/kernels/VxOpKernel.h"

VX_NAMESPACE_BEGIN

class CVxCPUInfo;

// Pixel formats of the row kernels.
enum EVxResizeFormat : u32 {
    eVxResize8 = 0,      // planar 8-bit
    eVxResize16 = 1,     // planar 16-bit
    eVxResize8x4 = 2,    // interleaved 8-bit (also any 4-byte unit for nearest)
    eVxResize16x4 = 3,   // interleaved 16-bit
    eVxResizeF32 = 4,    // planar float
    eVxResizeF32x4 = 5,  // interleaved float
};
u32 VxResizeUnitBytes(u32 format);

// Parameter block layouts of the resample kernels.
enum EVxResampleLayout : u32 {
    eVxResampleNearest = 0,         // 4 x 8step, 4 x limit, p(0..7)
    eVxResampleNearestSigned = 1,   // the same, limit + 2^31
    eVxResampleLinear4 = 2,         // 4 x 4step, 4 x limit, p(0..3), c(0..3)
    eVxResampleLinear4Signed = 3,   // the same with limit, p and c + 2^31
    eVxResampleLinear8 = 4,         // 8 x 8step, 8 x limit, p and c in the order 0 2 4 6 1 3 5 7
    eVxResampleFloat4 = 5,          // as Linear4, in float pixels
    eVxResampleFloat8 = 6,          // as Linear8, in float pixels
    eVxResampleLinear8Natural = 7,  // as Linear8 with p and c in the order 0 to 7
};
// Writes the block (128 bytes at most) for start, step and limit.
void VxResampleParams(u32 layout, u32 start, u32 step, u32 limit, u8* block);

// Scalar twins: out gets count*16 bytes.
void VxResampleNearest_Ref(void* out, const void* in, u32 count, u32 unitBytes, u32 start, u32 step, u32 limit);
void VxResampleLinear_Ref(void* out, const void* in, u32 count, u32 format, u32 start, u32 step, u32 limit);
// lanes: 4 or 8, the group size the float positions accumulate in.
void VxResampleLinearF32_Ref(void* out, const void* in, u32 count, u32 lanes, bool fused, u32 start, u32 step, u32 limit);
// sampleBytes 1, 2 or 4 (float); w the builder's 16-bit weight. Float forms:
// 0 a(1-f) + bf, 1 the same fused, 2 (a + 3b)/4 (the SSE2 three-quarter build).
void VxBlendRows_Ref(void* out, const void* in, u32 count, u32 sampleBytes, u32 w, u32 floatForm);
void VxHalveWidth_Ref(void* out, const void* in, u32 count, u32 format);
void VxDoubleWidth_Ref(void* out, const void* in, u32 count, u32 format, u32 last);

#define VX_RESIZE_KERNEL(name) void name(void* out, const void* in, u32 count, [[maybe_unused]] const void* params)
#define VX_RESIZE_NEAREST(isa)                     \
    VX_RESIZE_KERNEL(VxResampleNearest8_##isa);    \
    VX_RESIZE_KERNEL(VxResampleNearest16_##isa);   \
    VX_RESIZE_KERNEL(VxResampleNearest8x4_##isa);  \
    VX_RESIZE_KERNEL(VxResampleNearest16x4_##isa); \
    VX_RESIZE_KERNEL(VxResampleNearestF32x4_##isa)
#define VX_RESIZE_LINEAR(isa)                    \
    VX_RESIZE_KERNEL(VxResampleLinear8_##isa);   \
    VX_RESIZE_KERNEL(VxResampleLinear16_##isa);  \
    VX_RESIZE_KERNEL(VxResampleLinear8x4_##isa); \
    VX_RESIZE_KERNEL(VxResampleLinear16x4_##isa)
#define VX_RESIZE_HALVE_DOUBLE(isa)            \
    VX_RESIZE_KERNEL(VxHalveWidth8_##isa);     \
    VX_RESIZE_KERNEL(VxHalveWidth16_##isa);    \
    VX_RESIZE_KERNEL(VxHalveWidth8x4_##isa);   \
    VX_RESIZE_KERNEL(VxHalveWidth16x4_##isa);  \
    VX_RESIZE_KERNEL(VxHalveWidthF32_##isa);   \
    VX_RESIZE_KERNEL(VxHalveWidthF32x4_##isa); \
    VX_RESIZE_KERNEL(VxDoubleWidth8_##isa);    \
    VX_RESIZE_KERNEL(VxDoubleWidth16_##isa);   \
    VX_RESIZE_KERNEL(VxDoubleWidth8x4_##isa);  \
    VX_RESIZE_KERNEL(VxDoubleWidth16x4_##isa); \
    VX_RESIZE_KERNEL(VxDoubleWidthF32_##isa);  \
    VX_RESIZE_KERNEL(VxDoubleWidthF32x4_##isa)
#define VX_RESIZE_BLEND_INT(isa)                       \
    VX_RESIZE_KERNEL(VxBlendRowsHalf8_##isa);          \
    VX_RESIZE_KERNEL(VxBlendRowsHalf16_##isa);         \
    VX_RESIZE_KERNEL(VxBlendRowsThreeQuarter8_##isa);  \
    VX_RESIZE_KERNEL(VxBlendRowsThreeQuarter16_##isa); \
    VX_RESIZE_KERNEL(VxBlendRows8_##isa);              \
    VX_RESIZE_KERNEL(VxBlendRows16_##isa)

// SSE2: signed compares on positions offset by 2^31.
VX_RESIZE_NEAREST(SSE2);
VX_RESIZE_LINEAR(SSE2);
VX_RESIZE_HALVE_DOUBLE(SSE2);
VX_RESIZE_BLEND_INT(SSE2);
VX_RESIZE_KERNEL(VxResampleLinearF32x4_SSE2);
VX_RESIZE_KERNEL(VxBlendRowsHalfF32_SSE2);
VX_RESIZE_KERNEL(VxBlendRowsThreeQuarterF32_SSE2);
VX_RESIZE_KERNEL(VxBlendRowsF32_SSE2);
// SSE4.1: unsigned minimum and maximum, floor, 32-bit products.
VX_RESIZE_NEAREST(SSE41);
VX_RESIZE_LINEAR(SSE41);
VX_RESIZE_KERNEL(VxResampleLinearF32x4_SSE41);
VX_RESIZE_KERNEL(VxBlendRows16_SSE41);
// AVX: 256-bit float rows.
VX_RESIZE_KERNEL(VxBlendRowsHalfF32_AVX);
VX_RESIZE_KERNEL(VxBlendRowsF32_AVX);
VX_RESIZE_KERNEL(VxHalveWidthF32_AVX);
VX_RESIZE_KERNEL(VxHalveWidthF32x4_AVX);
VX_RESIZE_KERNEL(VxDoubleWidthF32_AVX);
VX_RESIZE_KERNEL(VxDoubleWidthF32x4_AVX);
// FMA: the float blend with the second product fused.
VX_RESIZE_KERNEL(VxBlendRowsF32_FMA);
// AVX2: eight positions per register (gathers for 4-byte units and, with
// over-reading allowed, for planar 8-bit pairs).
VX_RESIZE_NEAREST(AVX2);
VX_RESIZE_LINEAR(AVX2);
VX_RESIZE_BLEND_INT(AVX2);
VX_RESIZE_KERNEL(VxHalveWidth8_AVX2);
VX_RESIZE_KERNEL(VxHalveWidth16_AVX2);
VX_RESIZE_KERNEL(VxHalveWidth8x4_AVX2);
VX_RESIZE_KERNEL(VxHalveWidth16x4_AVX2);
VX_RESIZE_KERNEL(VxDoubleWidth8_AVX2);
VX_RESIZE_KERNEL(VxDoubleWidth16_AVX2);
VX_RESIZE_KERNEL(VxDoubleWidth8x4_AVX2);
VX_RESIZE_KERNEL(VxDoubleWidth16x4_AVX2);
// Two rows per call: in and out each point to two row pointers; one block
// serves both (the indices and weights of a column hold for every row).
VX_RESIZE_KERNEL(VxResampleLinear8x4Rows2_AVX2);
// AVX2 with FMA: the linear float resample, eight positions, fused.
VX_RESIZE_KERNEL(VxResampleLinearF32x4_AVX2);
// AVX-512: sixteen-lane gathers and 512-bit blends.
VX_RESIZE_KERNEL(VxResampleNearest8x4_AVX512);
VX_RESIZE_KERNEL(VxBlendRowsHalfF32_AVX512);
VX_RESIZE_KERNEL(VxBlendRowsF32_AVX512);
VX_RESIZE_BLEND_INT(AVX512BW);

// Selections (first usable build in the order of preference); null when
// there is none. overRead: the caller allows reading past the row end.
PFVxOpKernel SelectResampleNearest(u32 format, const CVxCPUInfo& cpu);
PFVxOpKernel SelectResampleLinear(u32 format, bool overRead, const CVxCPUInfo& cpu);
// The two-row build reading the same block as resample kernel k, or null.
PFVxOpKernel ResampleTwoRowsOf(PFVxOpKernel k);
// The layout a resample kernel reads its block in.
u32 ResampleLayoutOf(PFVxOpKernel kernel, bool linear);
// sampleBytes 1, 2 or 4; weight 32767 and 49151 take the exact forms.
PFVxOpKernel SelectBlendRows(u32 sampleBytes, u32 weight, const CVxCPUInfo& cpu);
PFVxOpKernel SelectHalveWidth(u32 format, const CVxCPUInfo& cpu);
PFVxOpKernel SelectDoubleWidth(u32 format, const CVxCPUInfo& cpu);

VX_NAMESPACE_END

#pragma once
// Operation builders: each returns a new recipe (kernel chosen once from the
// CPU features, parameter area filled as its kernel lays it out) that the
// caller owns, or null when it has no kernel for the arguments. The cpu
// argument lets tests ask what any processor would get.
//
// Families are grouped below; each family's builders live in their own
// source file (VxPixelOpBuilders<Family>.cpp) or in VxPixelOpBuilders.cpp.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"

VX_NAMESPACE_BEGIN

// ---------------------------------------------------------------------------
// Channel order, row copy, chroma fill.

// Reorders the four samples of each pixel by the relative order code (2 to
// 24; ChannelOrderBetween gives it): output position j takes input position
// ChannelOrderTable[order][j]. Null for other codes and invalid sample types.
CVxFastFrameBuffer::COpRecipe* poMakeChannelOrderOp(u32 order, u32 sampleType, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// Row copy: the aligned whole-unit copy when both sides are aligned and
// there is no tail, else a form that copies count units and then tail bytes
// (slot 0). Flag byte 0 always; 4 for the unaligned-source form, 5 for the
// unaligned-destination form.
CVxFastFrameBuffer::COpRecipe* poMakeRowCopyOp(bool sourceAligned, bool destinationAligned, u32 tailBytes,
                                               const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// Chroma fill of a subsampled layout that has been widened: horizontal for
// 16-bit integer types (4 to 12) and float (in place, output only), vertical
// for float (the source is an array of three row addresses: above, below,
// the row being completed). Null otherwise.
CVxFastFrameBuffer::COpRecipe* poMakeChromaAverageOp(u32 sampleType, bool horizontal, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// ---------------------------------------------------------------------------
// Conversion road: sample type, gain/offset, power, quantisation, matrix,
// lookup table, fill (VxPixelOpBuildersConvert.cpp).

// Sample-type change from source to target type (1 to 12). gains: four
// per-channel factors in pixel-position order folded into the scale of the
// 8- and 16-bit to float conversions (null for none). Null for equal types,
// invalid types and the pairs of type 12 with float or half (it has no code
// range to scale by), or when a shared table cannot be made.
CVxFastFrameBuffer::COpRecipe* poMakeSampleTypeOp(u32 sourceType, u32 targetType, const f32* gains = nullptr,
                                                  const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// x * gain + offset on interleaved float pixels; order (1 to 24) places
// channel c's values at its stored position. Null for other orders.
CVxFastFrameBuffer::COpRecipe* poMakeGainOffsetOp(u32 order, f32 g0, f32 o0, f32 g1, f32 o1, f32 g2, f32 o2, f32 g3, f32 o3,
                                                  const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// sign(x) |x|^p per channel on interleaved float pixels; order as above.
CVxFastFrameBuffer::COpRecipe* poMakePowerOp(u32 order, f32 p0, f32 p1, f32 p2, f32 p3, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// Every float becomes floor(x q + 0.5) / q.
CVxFastFrameBuffer::COpRecipe* poMakeQuantizeOp(f32 q, const CVxCPUInfo& cpu = CVxCPUInfo::Get());
// Video levels: in every four-float pixel samples 0 and 1 become
// 0.5 - (940 - round((224 x + 128) 4)) / q (half away from zero), sample 2 is
// copied and sample 3 is left as the destination holds it.
CVxFastFrameBuffer::COpRecipe* poMakeVideoQuantizeOp(f32 q, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// 3x4 matrix (row r = m[4r .. 4r+3], the last an offset) on float data.
// Interleaved: from the source to the target channel order (either reduced
// to its four-channel form), the fourth channel passing bit for bit.
// Planar: the all-planes kernel over three planes; twoRows computes only
// rows 1 and 2 into destination planes 0 and 1. Null for invalid orders.
CVxFastFrameBuffer::COpRecipe* poMakeMatrixOp(const f64 m[12], u32 sourceOrder, u32 targetOrder, bool planar, bool twoRows,
                                              const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// 16-bit samples index a 65536-entry table of entryBytes (1, 2 or 4) each;
// threeChannels (4-byte entries only) looks up samples 0-2 of every four and
// writes 0 as the fourth. The table belongs to the caller and must outlive
// the recipe. Null for a null table, other sizes, or three channels with 1-
// or 2-byte entries.
CVxFastFrameBuffer::COpRecipe* poMakeLookupTableOp(const void* table, u32 entryBytes, bool threeChannels,
                                                   const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// Fill with a 16-byte pattern: with keepMask (in AND keep) OR pattern, else
// the plain pattern (the source is not read).
CVxFastFrameBuffer::COpRecipe* poMakeFillOp(const u8 pattern[16], const u8* keepMask = nullptr, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// Kernels of the quantise recipes (slot 0: q four times); count in 16-byte
// units. The float quantise takes a vector path when in and out do not
// overlap and a scalar one otherwise, with the same results.
void VxQuantizeFloatRow(void* out, const void* in, u32 count, const void* params);
void VxQuantizeVideo10Row(void* out, const void* in, u32 count, const void* params);

VX_NAMESPACE_END

#pragma once
// Operation builders of the memory import and export: unpacking of packed
// memory formats, the steps that follow it (alpha completion, half-unit
// selection, word reorder, companded 12-bit expansion, 4:2:2 pair
// expansion), byte-order reversal, export packing and the colour models.
// Each returns a new recipe the caller owns, or null (nothing allocated)
// when it has no kernel for the arguments. The cpu argument lets tests ask
// what any processor would get.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"

VX_NAMESPACE_BEGIN

// Unpack step of memory format code (8 to 38; null below 8 and above 38).
// Code 8 subtracts blackOffset from every 16-bit sample, saturating at 0.
CVxFastFrameBuffer::COpRecipe* poMakeUnpackOp(i32 code, u16 blackOffset, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// Reverses every element of 2, 4 or 8 bytes; null for other sizes.
CVxFastFrameBuffer::COpRecipe* poMakeByteSwapOp(u32 elementBytes, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// Export packing: kind 1 drops the fourth channel (8-bit, float, or any
// other type as 16-bit), kind 3 packs four-channel 10-bit samples into a
// word, kind 4 three-channel ones (both from 16-bit integer samples). Null
// for other kinds and, for kinds 3 and 4, other sample types.
CVxFastFrameBuffer::COpRecipe* poMakePackOp(u32 kind, u32 sampleType, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// The step after unpacking for codes 2 (bytesPerSample 1, 2 or 4), 6, 7, 15
// to 25 and 37; null for every other code.
CVxFastFrameBuffer::COpRecipe* poMakeImportAdjustOp(i32 code, u32 bytesPerSample, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// 4:2:2 pair expansion for codes 4 (8-bit samples only), 23 to 28 and 29;
// null otherwise.
CVxFastFrameBuffer::COpRecipe* poMakePairExpandOp(i32 code, u32 sampleType, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// Colour models: 7 RGB planes to HLS planes, 11 to HS planes (all-planes
// flag set), 1 YCCK memory pixels to float RGBA. Null otherwise.
CVxFastFrameBuffer::COpRecipe* poMakeColorModelOp(i32 target, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

VX_NAMESPACE_END

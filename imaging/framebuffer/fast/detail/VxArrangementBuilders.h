#pragma once
// Builders of the arrangement, mirror, invert, clamp, statistics and mosaic
// recipes. Each returns a new recipe that the caller owns, or null when it
// has no kernel for the arguments; cpu lets tests ask what any processor
// would get. None sets the all-planes flag: the operations call the kernels
// that take row-pointer arrays themselves.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"

VX_NAMESPACE_BEGIN

// Horizontal (vertical clear): reverses a row's pixels in place (pixel =
// sample bytes x 4 interleaved, x 1 planar), flags 1 and 2 set. Vertical:
// exchanges two rows (out, in). Null for invalid types.
CVxFastFrameBuffer::COpRecipe* poMakeMirrorOp(u32 sampleType, bool planar, bool vertical, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// Running per-channel minimum and maximum into a 320-byte accumulator
// (kind 1). Float (rates 8/8) and half float (4/4, null without F16C or
// AVX-512DQ); null for other types.
CVxFastFrameBuffer::COpRecipe* poMakeMinMaxOp(u32 sampleType, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// min(max(x, low), high) per channel of interleaved pixels; order (1 to 24)
// puts each channel's bounds at the position that holds it. Integer bounds
// are limited to [0, 1] (NaN as 0) and scaled by the largest code,
// truncated. Null for half float without F16C or AVX-512F, for type 12 (no
// code range) and for invalid types or orders.
CVxFastFrameBuffer::COpRecipe* poMakeClampOp(u32 sampleType, u32 order, f32 low0, f32 high0, f32 low1, f32 high1, f32 low2, f32 high2,
                                             f32 low3, f32 high3, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// Four-channel row into planes (2, 3, any other value 4); out = array of
// plane rows. Rates 4/1, float 8/2.
CVxFastFrameBuffer::COpRecipe* poMakeDeinterleaveOp(u32 sampleType, u32 planes, const CVxCPUInfo& cpu = CVxCPUInfo::Get());
// Four plane rows (in = array) into one row; with constantFourth the fourth
// row's first step repeats along the row. Rates 1/4, float 2/8.
CVxFastFrameBuffer::COpRecipe* poMakeInterleaveOp(u32 sampleType, bool constantFourth, const CVxCPUInfo& cpu = CVxCPUInfo::Get());
// Sample `position` (0 to 3) of every pixel into a one-channel row. Rates
// 4/1, float 8/2. Null for other positions.
CVxFastFrameBuffer::COpRecipe* poMakeChannelExtractOp(u32 sampleType, u32 position, const CVxCPUInfo& cpu = CVxCPUInfo::Get());
// mask: 16 bytes, 0xFF over the samples to invert. Integer: max - x; float:
// 1 - x (half float runs through float: the caller converts). Rates 4/4,
// float and half 8/8.
CVxFastFrameBuffer::COpRecipe* poMakeInvertOp(u32 sampleType, const u8 mask[16], const CVxCPUInfo& cpu = CVxCPUInfo::Get());
// Even samples from the first of two rows (in = array), odd from the
// second; samples of 1 byte (type 1), 4 (type 2, rates 8/8) or 2.
CVxFastFrameBuffer::COpRecipe* poMakeAlternateMergeOp(u32 sampleType, const CVxCPUInfo& cpu = CVxCPUInfo::Get());
// Two mosaic rows into three half-width planes; types 1 and 5 to 12 only
// (the 16-bit kernels saturate at 32767). Rates 2/1.
CVxFastFrameBuffer::COpRecipe* poMakeQuadSplitOp(u32 sampleType, const CVxCPUInfo& cpu = CVxCPUInfo::Get());
// One row into two (out = array). Rates 4/4.
CVxFastFrameBuffer::COpRecipe* poMakeRowDuplicateOp(const CVxCPUInfo& cpu = CVxCPUInfo::Get());

VX_NAMESPACE_END

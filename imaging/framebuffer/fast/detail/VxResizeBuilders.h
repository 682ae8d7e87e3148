#pragma once
// Builders of the resample, blend and 2:1 / 1:2 recipes. Each returns a new
// recipe that the caller owns, or null when it has no kernel for the
// arguments; cpu lets tests ask what any processor would get.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"

VX_NAMESPACE_BEGIN

// One row resampled to another width on 12-bit fixed-point positions
// (4096 = one source pixel): filters 4 and 5 linear, every other nearest.
// Kind 2 (the count follows the destination width), rates 4/4 (float 8/8).
// Null for linear half float and linear planar float; planar float nearest
// copies one 4-byte sample per position. overRead: the caller allows
// reading a few bytes past the source row.
CVxFastFrameBuffer::COpRecipe* poMakeResampleOp(u32 sampleType, bool planar, u32 filter, u32 start, u32 step, u32 limit, bool overRead,
                                                const CVxCPUInfo& cpu = CVxCPUInfo::Get());
// out = a + w/65535 (b - a) over two rows (in = array of two); 32767 and
// 49151 take the exact half and three-quarter forms. Rates 4/4 (float
// 8/8). Null for half float.
CVxFastFrameBuffer::COpRecipe* poMakeBlendOp(u32 sampleType, u16 weight, const CVxCPUInfo& cpu = CVxCPUInfo::Get());
// A row halved (rates 4/2, float 8/4) or doubled (2/4, float 4/8; width is
// the source width in pixels). Kind 2. Null for half float.
CVxFastFrameBuffer::COpRecipe* poMakeHalveDoubleOp(u32 sampleType, bool planar, bool enlarge, u32 width,
                                                   const CVxCPUInfo& cpu = CVxCPUInfo::Get());
// The kernel format of a sample type and arrangement (half float as 16-bit).
u32 ResizeFormatOf(u32 sampleType, bool planar);

VX_NAMESPACE_END

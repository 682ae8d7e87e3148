#pragma once
// Operation builders: each returns a new recipe (kernel chosen once from the
// CPU features, parameter area filled as its kernel lays it out) that the
// caller owns, or null when it has no kernel for the arguments. The cpu
// argument lets tests ask what any processor would get.
//
// Families are grouped below; each family's builders live in their own
// source file (VxPixelOpBuilders<Family>.cpp) or in VxPixelOpBuilders.cpp.
#include "imaging/foundation/VxCPUInfo.h"
#include "imaging/framebuffer/VxFastFrameBuffer.h"

// ---------------------------------------------------------------------------
// Channel order, row copy, chroma fill.

// Reorders the four samples of each pixel by the relative order code (2 to
// 24; ChannelOrderBetween gives it): output position j takes input position
// ChannelOrderTable[order][j]. Null for other codes and invalid sample types.
CVxFastFrameBuffer::COpRecipe* poMakeChannelOrderOp(u32 order, u32 sampleType,
                                                    const CVxCPUInfo& cpu = CVxCPUInfo::Get());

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
CVxFastFrameBuffer::COpRecipe* poMakeChromaAverageOp(u32 sampleType, bool horizontal,
                                                     const CVxCPUInfo& cpu = CVxCPUInfo::Get());

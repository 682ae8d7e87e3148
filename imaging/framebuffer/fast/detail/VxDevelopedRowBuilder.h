#pragma once
// Builder of the one-pass developed-row recipe: the importer's whole road
// (16-bit RGBA to float, matrix or gain/offset, three-channel float table,
// output sample type, fourth sample, BGRA) as one kernel step. The recipe
// gives the bytes of the separate steps' recipes that the same processor
// would build, because its arithmetic follows their sum forms.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"
#include "imaging/framebuffer/fast/detail/VxFastRecipe.h"

VX_NAMESPACE_BEGIN

// Source: interleaved type 4 (16-bit) RGBA, order 1. Destination: interleaved
// BGRA (order 6) of outputType 1, 5 or 2.
// matrix: 12 entries as poMakeMatrixOp takes them (row r = m[4r .. 4r+3],
// the last an offset), or null; gainOffset: g0, o0, g1, o1, g2, o2 for the
// first three channels (the fourth is looked up as 0 anyway), used when
// matrix is null. table: 65536 four-byte entries looked up on three channels
// (the caller's; it must outlive the recipe). fourth: the fill value of the
// fourth channel (alpha := fourth, converted as FillChannels converts it), or
// null to leave it 0 as the three-channel lookup does. sampleTable: see
// VxMakeDevelopedSampleTable (null: the float table). streamOutput: write
// aligned output rows with streaming stores (for a destination much larger
// than the caches that is not read again at once).
// Null when the processor has no build of the kernel, for other output
// types, or without a table or without both matrix and gains.
CVxFastFrameBuffer::COpRecipe* poMakeDevelopedRowOp(const f64* matrix, const f32* gainOffset, const void* table, u32 outputType,
                                                    const f32* fourth, bool streamOutput = false, const void* sampleTable = nullptr,
                                                    const CVxCPUInfo& cpu = CVxCPUInfo::Get());

// sampleTable above (8- and 16-bit outputs): the output samples of the 65536
// table entries, made here by the output conversion the separate recipe runs
// (poMakeSampleTypeOp from float), so that looking them up gives its bytes.
// samples: 65536 u8 (type 1) or u16 (type 5). False for other types.
bool VxMakeDevelopedSampleTable(const f32* table, u32 outputType, void* samples, const CVxCPUInfo& cpu = CVxCPUInfo::Get());

VX_NAMESPACE_END

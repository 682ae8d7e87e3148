#pragma once
// Lookup tables of the sample-type conversions on processors without F16C,
// and the start block of the statistics step.
//
// The builders compute a whole table into a new 64-byte aligned block
// (Tintora::AlignedFree releases it; null when memory is exhausted). The
// process-wide tables are built once on first use, under one mutex per
// table, and live until the process ends.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// 256 half codes: half(i * float(1/255)); entry 0 is 0.
u16* VxBuildByteToHalfTable();
// 65536 bytes: floor(clamp(h, 0, 1) * 255 + 0.5) for every half code h; NaN 0.
u8* VxBuildHalfTo8BitTable();
// 65536 float bit patterns: the exact value of every half code.
u32* VxBuildHalfToFloatTable();
// 65536 half codes for a 16-bit kind (types 4 to 11): half(code * (1/max))
// for codes 0..max, results in the half denormal range become +0, entries
// above max are 0. Null for any other type.
u16* VxBuildCodeToHalfTable(u32 sampleType);
// 65536 codes of a 16-bit kind (types 4 to 11): floor(clamp(h, 0, 1) * max
// + 0.5); NaN 0. Null for any other type.
u16* VxBuildHalfToCodeTable(u32 sampleType);

// 40 floats of +FLT_MAX followed by 40 of -FLT_MAX in block (320 bytes), or
// in a new aligned block when block is null; returns the block.
f32* VxInitMinMaxBlock(void* block);

// True when the pointer stored at address is not null.
bool VxIsPointerSet(const void* address);

// The process-wide tables.
enum EVxConversionTable : u32 {
    eVxTableByteToHalf = 0,
    eVxTableHalfTo8Bit,
    eVxTableHalfToFloat,
    eVxTableCodeToHalf,  // per sample type 4 to 11
    eVxTableHalfToCode,  // per sample type 4 to 11
};
// The table, built on first use (the sample type only matters for the code
// tables); null for a type without one or when memory is exhausted.
const void* VxConversionTable(EVxConversionTable kind, u32 sampleType = 0);
// How often the table has been built in this process (0 or 1).
u32 VxConversionTableBuilds(EVxConversionTable kind, u32 sampleType = 0);

VX_NAMESPACE_END

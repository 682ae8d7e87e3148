#pragma once
// The low-level reader of the processor's CPUID and XCR0 bits.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/cpu/VxCPUInfo.h"

VX_NAMESPACE_BEGIN

// Where the reader gets its registers from. The default is the processor;
// tests pass fake tables to check the decoding for processors we lack.
struct SVxCPUIDSource {
    void* context;
    // regs receives EAX, EBX, ECX, EDX of the leaf and sub-leaf.
    void (*cpuid)(void* context, u32 leaf, u32 subleaf, u32 regs[4]);
    // XGETBV of the given register (only 0 is asked for).
    u64 (*xgetbv)(void* context, u32 index);
};

// The real processor.
const SVxCPUIDSource& VxProcessorCPUIDSource();

// Fills record from the processor. The caller zeroes the record (and the
// text buffers, which may be null) first; cannot fail.
void VxReadCPUFeatures(SVxCPUFeatureRecord& record);
void VxReadCPUFeatures(SVxCPUFeatureRecord& record, const SVxCPUIDSource& source);

VX_NAMESPACE_END

#pragma once
// Destination of a byte stream (image writers, exporters). CVxFile is one;
// tests and in-memory writers provide their own.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

/// Destination of a byte stream, implemented by the caller (or CVxFile) and
/// owned by it; the library only writes through it, from the thread that
/// called the writer.
class VX_API CVxByteSink {
public:
    virtual ~CVxByteSink() = default;
    // Writes up to n bytes and returns how many were written; fewer than n
    // means the sink failed.
    virtual u64 Write(const void* data, u64 n) = 0;
};

VX_NAMESPACE_END

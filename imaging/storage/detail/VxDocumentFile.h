#pragma once
// Whole-file reading for the document readers (XML, stores, LUTs).
#include <memory>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// Reads a whole regular file into a new buffer the caller owns, with a zero
// after its size bytes. The size is checked before anything is allocated.
// Null when the file is missing, not regular, empty, larger than maxSize or
// shrank while read (part of a document saved later would lose the rest).
// Thread-safe.
std::unique_ptr<char[]> VxReadDocumentFile(const char* path, u64 maxSize, u64& size);

VX_NAMESPACE_END

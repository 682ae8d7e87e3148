#pragma once
// A byte buffer over 64-byte aligned memory of its own, or over caller
// memory it neither owns nor grows. The data start may sit past the
// allocation base (aligned for a device or for unbuffered file reads).
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/objects/VxRunTimeTypeInfo.h"

VX_NAMESPACE_BEGIN

class CVxFile;

namespace Tintora {

/// A byte buffer over 64-byte aligned memory of its own (freed with it) or
/// over caller memory (the caller keeps it alive and frees it). Made and
/// deleted by its user; one thread at a time.
class VX_API CVxHeapBuffer : public CVxRunTimeTypeInfo {
    VX_DECLARE_CLASS_ID(CVxHeapBuffer);

public:
    // "Size or all" of ReadFromFile: from the offset to the end of the file.
    static constexpr u64 kReadAll = ~u64(0);

    // Owned memory of capacity bytes (none for 0). When the allocation fails
    // the buffer is empty: no data, capacity 0.
    explicit CVxHeapBuffer(u64 capacity = 0);
    // Caller memory: not owned, never grown; data start = allocation base.
    CVxHeapBuffer(void* memory, u64 capacity, u64 used);
    ~CVxHeapBuffer() override;
    CVxHeapBuffer(const CVxHeapBuffer&) = delete;
    CVxHeapBuffer& operator=(const CVxHeapBuffer&) = delete;

    u8* GetData() const { return m_pData; }
    u8* GetBase() const { return m_pBase; }
    u64 GetCapacity() const { return m_nCapacity; }
    u64 GetSize() const { return m_nSize; }
    bool IsOwned() const { return m_bOwned; }
    // Bytes from the data start to the end of the allocation.
    u64 GetAvailable() const;

    // Data start := allocation base rounded up to a multiple of alignment
    // (0 counts as 1); returns the new data start.
    u8* AlignData(u64 alignment);
    // Data start := allocation base rounded up to the file's sector size,
    // for unbuffered reads; returns it.
    u8* AlignForFile(const CVxFile& file);

    // Owned memory only: frees the allocation and allocates capacity bytes
    // without copying the contents, keeping the data start's distance from
    // the base (reset to 0 when it would lie beyond the new capacity). False
    // on caller memory, and on allocation failure, which leaves the buffer
    // empty. No flags are defined; pass 0.
    bool Reserve(u64 capacity, u32 flags = 0);

    // Reads size bytes (kReadAll: to the end of the file) at offset into the
    // data start, followed by extraBytes zero bytes (a terminator for text
    // parsers); the used size becomes size. Grows owned memory as needed.
    // False, without allocating, when size exceeds limit, when the range
    // passes the end of the file or the sizes overflow; false when the
    // memory cannot hold it or the read comes up short.
    bool ReadFromFile(CVxFile& file, u64 offset, u64 size, u32 extraBytes, u64 limit);

    // Fields the frame buffers move directly.
    u8* m_pData = nullptr;  // data start
    u8* m_pBase = nullptr;  // allocation base
    u64 m_nCapacity = 0;    // bytes from the allocation base
    u64 m_nSize = 0;        // used bytes from the data start
    bool m_bOwned = false;  // set when the library allocated the memory

private:
    void FreeOwned();
};

}  // namespace Tintora

VX_NAMESPACE_END

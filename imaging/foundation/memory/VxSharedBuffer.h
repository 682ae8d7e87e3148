#pragma once
// Reference-counted CVxHeapBuffer: frame buffers and planes share pixels
// through it. The count starts at 1; the release that brings it to 0 deletes
// the buffer and with it any owned memory.
#include <atomic>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/memory/VxHeapBuffer.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

/// A CVxHeapBuffer with an atomic share count: created with one share, every
/// holder AddShare-s and Release-s once, and the last Release deletes it.
/// The count may change on any thread; the bytes are the holders' to guard.
class VX_API CVxSharedBuffer : public CVxHeapBuffer {
    VX_DECLARE_CLASS_ID(CVxSharedBuffer);

public:
    // Owned 64-byte aligned memory, data start = base; 0 gives no memory.
    explicit CVxSharedBuffer(u64 capacity = 0);
    // Caller memory: not owned, never grown.
    CVxSharedBuffer(void* memory, u64 capacity, u64 used);

    // Both return the count after the change; after the Release that
    // returns 0 the buffer is gone.
    i32 AddShare() noexcept;
    i32 Release() noexcept;
    i32 GetShareCount() const noexcept { return m_nShareCount.load(std::memory_order_acquire); }

    // Public for buffers that live in a scope, but shared buffers go through
    // Release.
    ~CVxSharedBuffer() override;

private:
    std::atomic<i32> m_nShareCount{1};
};

}  // namespace Tintora

VX_NAMESPACE_END

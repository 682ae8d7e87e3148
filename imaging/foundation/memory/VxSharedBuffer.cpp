/*
 * Adds an atomic share count to the heap buffer; the Release that takes it to 0 deletes the
 * object, and the base destructor then frees owned memory.
 */
#include "imaging/foundation/memory/VxSharedBuffer.h"
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

CVxSharedBuffer::CVxSharedBuffer(u64 capacity) : CVxHeapBuffer(capacity) { AppendClassId(GetClassTypeId()); }

CVxSharedBuffer::CVxSharedBuffer(void* memory, u64 capacity, u64 used) : CVxHeapBuffer(memory, capacity, used) {
    AppendClassId(GetClassTypeId());
}

CVxSharedBuffer::~CVxSharedBuffer() = default;

i32 CVxSharedBuffer::AddShare() noexcept { return m_nShareCount.fetch_add(1, std::memory_order_relaxed) + 1; }

i32 CVxSharedBuffer::Release() noexcept {
    const i32 left = m_nShareCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // The result sits in a local because the member is gone after the delete.
    if (left == 0) delete this;
    return left;
}

}  // namespace Tintora

VX_NAMESPACE_END

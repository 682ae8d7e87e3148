#pragma once
// Reference-counted objects: the count starts at 1 (the creator's share)
// and the release that brings it to 0 deletes the object.
#include <atomic>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

/// Reference-counted base: the creator holds the first share; release each
/// share with Release, never delete. AddShare and Release are atomic and may be
/// called from any thread; the object itself is not otherwise locked.
class VX_API CVxSharedObject {
public:
    CVxSharedObject() noexcept = default;
    // A copy is a new object with its creator's single share.
    CVxSharedObject(const CVxSharedObject&) noexcept {}
    CVxSharedObject& operator=(const CVxSharedObject&) noexcept { return *this; }
    virtual ~CVxSharedObject();

    // Both return the count after the change. After the Release that
    // returns 0 the object is gone.
    u32 AddShare() noexcept;
    u32 Release() noexcept;

    u32 GetShareCount() const noexcept { return m_uShareCount.load(std::memory_order_acquire); }

private:
    std::atomic<u32> m_uShareCount{1};
};

}  // namespace Tintora

VX_NAMESPACE_END

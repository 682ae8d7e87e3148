#include "imaging/foundation/objects/VxSharedObject.h"
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace Tintora {

CVxSharedObject::~CVxSharedObject() = default;

u32 CVxSharedObject::AddShare() noexcept { return m_uShareCount.fetch_add(1, std::memory_order_relaxed) + 1; }

u32 CVxSharedObject::Release() noexcept {
    // acq_rel: every holder's writes happen before the destructor runs.
    const u32 left = m_uShareCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

}  // namespace Tintora

VX_NAMESPACE_END

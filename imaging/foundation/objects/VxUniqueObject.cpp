/*
 * Draws ids from one atomic process-wide counter and lets an object swap its id for a new one.
 */
#include "imaging/foundation/objects/VxUniqueObject.h"

#include <atomic>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {
constinit std::atomic<u32> g_uNextUniqueId{1};
}  // namespace

u32 VxNewUniqueId() {
    u32 id;
    do {
        // Relaxed order is enough, as only the number itself must differ between threads.
        id = g_uNextUniqueId.fetch_add(1, std::memory_order_relaxed);
    } while (id == 0);  // after wrapping round
    return id;
}

CVxUniqueObject::~CVxUniqueObject() = default;

u32 CVxUniqueObject::RenewUniqueId() {
    m_uUniqueId = VxNewUniqueId();
    return m_uUniqueId;
}

VX_NAMESPACE_END

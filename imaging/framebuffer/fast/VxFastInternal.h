#pragma once
// Internal checks shared by the arrangement operations.
#include <cstdint>

#include "imaging/foundation/VxSharedBuffer.h"
#include "imaging/framebuffer/VxFastFrameBuffer.h"

namespace vxfast {

// Whether every used plane holds the bytes the description says. A buffer
// in record mode keeps its planes while a recorded sample-size change sets
// the geometry the later steps will see: pixels must not be moved then.
inline bool PlanesHoldGeometry(const CVxFastFrameBuffer& b) {
    if (b.m_uState != 2) return false;
    for (u32 p = 0; p < b.m_uPlanesUsed && p < 4; ++p) {
        const Tintora::CVxSharedBuffer* s = b.m_pPlanes[p];
        if (!s || !s->GetData() || !s->GetBase()) return false;
        const uintptr_t data = reinterpret_cast<uintptr_t>(s->GetData()), base = reinterpret_cast<uintptr_t>(s->GetBase());
        if (data < base || data - base > s->GetCapacity() || s->GetCapacity() - (data - base) < b.m_uPlaneBytes) return false;
    }
    return true;
}

}  // namespace vxfast

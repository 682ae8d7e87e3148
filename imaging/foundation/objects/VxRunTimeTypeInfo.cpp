#include "imaging/foundation/objects/VxRunTimeTypeInfo.h"

#include <atomic>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {
// Constant-initialised, so ids drawn during static initialisation of other
// units are numbered from 1 as well.
constinit std::atomic<u32> g_uNextClassTypeId{1};
}  // namespace

u32 VxNewClassTypeId() { return g_uNextClassTypeId.fetch_add(1, std::memory_order_relaxed); }

CVxRunTimeTypeInfo::~CVxRunTimeTypeInfo() = default;

void CVxRunTimeTypeInfo::AppendClassId(u32 classId) {
    if (IsKindOf(classId)) return;
    if (m_uClassIdCount < kMaxClassIds) m_auClassIds[m_uClassIdCount++] = classId;
}

bool CVxRunTimeTypeInfo::IsKindOf(u32 classId) const {
    for (u32 i = 0; i < m_uClassIdCount; ++i)
        if (m_auClassIds[i] == classId) return true;
    return false;
}

VX_NAMESPACE_END

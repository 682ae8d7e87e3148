#pragma once
// Run-time class ids: every constructor up a hierarchy appends its class's
// id to the object's chain, so an object can be asked whether it is of a
// class without compiler RTTI.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

/// Draws the next id from the library-wide class-id counter; the first is
/// 1, never 0. Thread-safe (VX_DECLARE_CLASS_ID draws once per class).
VX_API u32 VxNewClassTypeId();

// Inside a class body: gives the class its static GetClassTypeId(), drawn
// once on first use (thread-safe) and the same for every caller after.
// Leaves the access at public.
#define VX_DECLARE_CLASS_ID(Class)                            \
public:                                                       \
    static u32 GetClassTypeId() {                             \
        static const u32 s_uClassTypeId = VxNewClassTypeId(); \
        return s_uClassTypeId;                                \
    }                                                         \
    static_assert(sizeof(Class*) != 0, "VX_DECLARE_CLASS_ID needs a class")

/// Base of classes that answer their class id without compiler RTTI.
/// IsKindOf and the ids are read-only: any thread.
class VX_API CVxRunTimeTypeInfo {
public:
    static constexpr u32 kMaxClassIds = 8;

    CVxRunTimeTypeInfo() = default;
    // A copy is of the same classes, also when its copy constructors are the
    // implicit ones that append nothing. Assignment leaves the chain alone.
    CVxRunTimeTypeInfo(const CVxRunTimeTypeInfo&) = default;
    CVxRunTimeTypeInfo& operator=(const CVxRunTimeTypeInfo&) { return *this; }
    virtual ~CVxRunTimeTypeInfo();

    // An id already in the chain is not added again (copy constructors that
    // append). Hierarchies deeper than kMaxClassIds keep the first ids.
    void AppendClassId(u32 classId);
    bool IsKindOf(u32 classId) const;
    template <class T>
    bool IsKindOf() const {
        return IsKindOf(T::GetClassTypeId());
    }

    u32 GetClassIdCount() const { return m_uClassIdCount; }
    u32 GetClassId(u32 index) const { return index < m_uClassIdCount ? m_auClassIds[index] : 0; }

private:
    u32 m_auClassIds[kMaxClassIds] = {};
    u32 m_uClassIdCount = 0;
};

VX_NAMESPACE_END

#pragma once
// Objects that carry a process-wide unique id.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

/// Draws the next process-wide unique id; the first is 1 and 0 is never
/// handed out. Thread-safe.
VX_API u32 VxNewUniqueId();

/// Base of objects that carry a process-wide unique id; a copy gets a new
/// id. The id is read-only between renewals: any thread may read it.
class VX_API CVxUniqueObject {
public:
    CVxUniqueObject() : m_uUniqueId(VxNewUniqueId()) {}
    // A copy is another object and gets an id of its own.
    CVxUniqueObject(const CVxUniqueObject&) : m_uUniqueId(VxNewUniqueId()) {}
    CVxUniqueObject& operator=(const CVxUniqueObject&) { return *this; }
    virtual ~CVxUniqueObject();

    // Takes a new id and returns it.
    virtual u32 RenewUniqueId();

    u32 GetUniqueId() const { return m_uUniqueId; }

private:
    u32 m_uUniqueId;
};

VX_NAMESPACE_END

#pragma once
// Undo snapshots. An undoable object hands out its state as a shared
// CVxUndoData and can later adopt such a snapshot again.
#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/objects/VxRunTimeTypeInfo.h"
#include "imaging/foundation/objects/VxSharedObject.h"

VX_NAMESPACE_BEGIN

/// A snapshot of an undoable object's state, shared (CVxSharedObject): the
/// holder of a share releases it with Release. Immutable once made, so it may
/// be read from several threads.
class VX_API CVxUndoData : public CVxRunTimeTypeInfo, public Tintora::CVxSharedObject {
    VX_DECLARE_CLASS_ID(CVxUndoData);

    CVxUndoData() { AppendClassId(GetClassTypeId()); }
    CVxUndoData(const CVxUndoData& other) : CVxRunTimeTypeInfo(other), Tintora::CVxSharedObject(other) { AppendClassId(GetClassTypeId()); }
    CVxUndoData& operator=(const CVxUndoData&) { return *this; }
    ~CVxUndoData() override;

    // Bytes the snapshot holds, for undo budgets.
    virtual u64 GetMemorySize() const = 0;
};

/// Interface of objects whose state can be saved and restored. Snapshots
/// returned by GetUndoData carry a share for the caller, who releases it;
/// GetOwnUndoData adds none and returns null when the object is not its own
/// snapshot. Same thread rules as the implementing object.
class VX_API CVxUndoableObject {
public:
    CVxUndoableObject() = default;
    CVxUndoableObject(const CVxUndoableObject&) = default;
    CVxUndoableObject& operator=(const CVxUndoableObject&) = default;

    // The current state with a share added for the caller, who releases it.
    virtual CVxUndoData* GetUndoData() = 0;
    // Adopts a snapshot; implementations check its class id first and
    // ignore snapshots of other classes.
    virtual void RestoreUndoData(CVxUndoData* data) = 0;
    // Objects that are their own snapshot return it here.
    virtual CVxUndoData* GetOwnUndoData() { return nullptr; }
    virtual ~CVxUndoableObject();
};

VX_NAMESPACE_END

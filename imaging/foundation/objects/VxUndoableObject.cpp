/*
 * Gives the undo snapshot and undoable interfaces their virtual destructors.
 */
#include "imaging/foundation/objects/VxUndoableObject.h"
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

CVxUndoData::~CVxUndoData() = default;

CVxUndoableObject::~CVxUndoableObject() = default;

VX_NAMESPACE_END

#include "imaging/foundation/objects/VxUndoableObject.h"

CVxUndoData::~CVxUndoData() = default;

CVxUndoableObject::~CVxUndoableObject() = default;

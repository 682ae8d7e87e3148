#include "imaging/foundation/VxUndoableObject.h"

CVxUndoData::~CVxUndoData() = default;

CVxUndoableObject::~CVxUndoableObject() = default;

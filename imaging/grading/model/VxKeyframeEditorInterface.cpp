/*
 * Holds the out-of-line definition of the keyframe editor interface's defaulted destructor.
 */
#include "imaging/grading/model/VxKeyframeEditorInterface.h"
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

CVxKeyframeEditorInterface::~CVxKeyframeEditorInterface() = default;

VX_NAMESPACE_END

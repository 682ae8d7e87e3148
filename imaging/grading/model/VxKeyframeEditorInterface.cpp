#include "imaging/grading/model/VxKeyframeEditorInterface.h"

CVxKeyframeEditorInterface::~CVxKeyframeEditorInterface() = default;

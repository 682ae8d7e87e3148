#include "imaging/storage/detail/VxStorageText.h"

#include "imaging/foundation/strings/detail/VxLocalization.h"

CVxString VxTranslateMessage(const char* message) { return CVxLocalization::Instance().Translate(CVxString(message)); }

/*
 * Turns a C string message into its translated CVxString through the CVxLocalization instance.
 */
#include "imaging/storage/detail/VxStorageText.h"

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/strings/detail/VxLocalization.h"

VX_NAMESPACE_BEGIN

CVxString VxTranslateMessage(const char* message) { return CVxLocalization::Instance().Translate(CVxString(message)); }

VX_NAMESPACE_END

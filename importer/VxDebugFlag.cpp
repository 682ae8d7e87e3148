/*
 * Reads a debug entry as text, with the default passed as "true" or "false"; any other text, such
 * as "1", gives false.
 */
#include "importer/VxDebugFlag.h"

#include "imaging/foundation/VxExport.h"
#include "platform/moxcore/MoxDebugDatabase.h"

VX_NAMESPACE_BEGIN

bool DebugFlagIsTrue(const char* entryName, bool defaultFlag) {
    if (!entryName) return defaultFlag;
    return moxcore::debug::DebugDatabase::Instance().GetEntry(entryName, defaultFlag ? "true" : "false") == "true";
}

VX_NAMESPACE_END

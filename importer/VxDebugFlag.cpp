#include "importer/VxDebugFlag.h"

#include "platform/moxcore/MoxDebugDatabase.h"

bool DebugFlagIsTrue(const char* entryName, bool defaultFlag) {
    if (!entryName) return defaultFlag;
    return moxcore::debug::DebugDatabase::Instance().GetEntry(entryName, defaultFlag ? "true" : "false") == "true";
}

#include "platform/glyphix/TamberInitializer.h"

#include <atomic>
#include <cstring>

namespace moxtamberinitializer {
namespace {

std::atomic<int> g_Running{0};

void* Lookup(const char* name) {
    // The binding layer asks for its tables by name; one name is known.
    static int table = 0;
    return name && std::strcmp(name, "VEM.Tables") == 0 ? &table : nullptr;
}

}  // namespace

ProcLookup InitTamberComponents(void*, std::uint32_t subsystemMask) {
    if ((subsystemMask & kTextSubsystems) != kTextSubsystems) return nullptr;
    ++g_Running;
    return &Lookup;
}

void TerminateTamberComponents(int) {
    if (g_Running.load() > 0) --g_Running;
}

int RunningTamberComponents() { return g_Running.load(); }

}  // namespace moxtamberinitializer

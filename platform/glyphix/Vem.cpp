/*
 * Counts initialisations of the binding layer and gives out shared references to data stores while
 * that count is above zero.
 */
#include "platform/glyphix/Vem.h"

#include <atomic>

namespace VEM {
namespace {
std::atomic<int> g_Initialized{0};
}

void Initialize(moxtamberinitializer::ProcLookup lookup) {
    if (!lookup || !lookup("VEM.Tables")) throw TMBException("binding tables not found");
    ++g_Initialized;
}

void Shutdown() {
    if (g_Initialized.load() > 0) --g_Initialized;
}

bool IsInitialized() { return g_Initialized.load() > 0; }

DataStoreRef RegisterDataStore(DataStore* store) {
    if (!store) throw TMBException("null data store");
    // Owned before the check, so the throw below also deletes the store.
    DataStoreRef ref(store);
    if (!IsInitialized()) throw TMBException("binding layer not initialised");
    return ref;
}

}  // namespace VEM

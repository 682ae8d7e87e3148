#pragma once
// Profiling hooks. Threads register under a name (band threads use their
// id in decimal); event marks are an empty hook in this build.
#include <map>
#include <mutex>
#include <string>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxProfilingManager {
public:
    static CVxProfilingManager& Instance();

    // Registers the calling thread; a later call renames it.
    void RegisterThread(const char* name);
    void MarkEvent(const char*) {}

    bool IsThreadRegistered(u32 threadId) const;
    // Empty when the thread never registered.
    std::string GetThreadName(u32 threadId) const;

private:
    CVxProfilingManager() = default;

    mutable std::mutex m_Mutex;
    std::map<u32, std::string> m_Threads;
};

VX_NAMESPACE_END

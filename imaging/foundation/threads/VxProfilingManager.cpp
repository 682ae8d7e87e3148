/*
 * Keeps one process-wide table of thread names keyed by kernel thread id, with every access under
 * a single mutex.
 */
#include "imaging/foundation/threads/detail/VxProfilingManager.h"

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/threads/detail/VxThread.h"

VX_NAMESPACE_BEGIN

CVxProfilingManager& CVxProfilingManager::Instance() {
    static CVxProfilingManager manager;
    return manager;
}

void CVxProfilingManager::RegisterThread(const char* name) {
    const u32 id = CVxThread::GetCurrentId();
    std::lock_guard<std::mutex> lk(m_Mutex);
    // A null name is stored as empty text, so the thread still counts as registered although
    // GetThreadName answers the same as for an unknown id.
    m_Threads[id] = name ? name : "";
}

bool CVxProfilingManager::IsThreadRegistered(u32 threadId) const {
    std::lock_guard<std::mutex> lk(m_Mutex);
    return m_Threads.count(threadId) != 0;
}

std::string CVxProfilingManager::GetThreadName(u32 threadId) const {
    std::lock_guard<std::mutex> lk(m_Mutex);
    auto it = m_Threads.find(threadId);
    return it == m_Threads.end() ? std::string() : it->second;
}

VX_NAMESPACE_END

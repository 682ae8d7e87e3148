#include "imaging/foundation/threads/detail/VxThread.h"

#include <unistd.h>

#include <chrono>
#include <system_error>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

CVxThread::~CVxThread() {
    if (m_Thread.joinable() && m_Thread.get_id() == std::this_thread::get_id()) {
        m_Thread.detach();  // destroyed by its own body: nobody can join it
        return;
    }
    Wait(kVxInfinite);
}

bool CVxThread::Start() {
    std::lock_guard<std::mutex> lk(m_Mutex);
    if (m_bRunning) return false;
    if (m_Thread.joinable()) m_Thread.join();  // the previous run has ended
    m_bRunning = true;
    try {
        m_Thread = std::thread([this] { Entry(); });
    } catch (const std::system_error&) {
        m_bRunning = false;
        return false;
    }
    return true;
}

bool CVxThread::Wait(u32 timeoutMs) {
    std::unique_lock<std::mutex> lk(m_Mutex);
    if (m_bRunning && m_Thread.get_id() == std::this_thread::get_id()) return false;  // waiting for itself
    if (timeoutMs == kVxInfinite)
        m_Ended.wait(lk, [this] { return !m_bRunning; });
    else if (!m_Ended.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return !m_bRunning; }))
        return false;
    // The body has finished; the thread only returns from Entry now.
    if (m_Thread.joinable()) m_Thread.join();
    return true;
}

bool CVxThread::IsRunning() const {
    std::lock_guard<std::mutex> lk(m_Mutex);
    return m_bRunning;
}

u32 CVxThread::GetCurrentId() { return static_cast<u32>(gettid()); }

void CVxThread::Run() {
    if (m_Body) m_Body();
}

void CVxThread::Entry() {
    try {
        Run();
    } catch (...) {
        // Nothing to hand the error to; the run simply ends.
    }
    std::lock_guard<std::mutex> lk(m_Mutex);
    m_bRunning = false;
    m_Ended.notify_all();
}

VX_NAMESPACE_END

#pragma once
// A restartable worker thread. The body is either the function given to
// the constructor or an override of Run.
//
// The destructor waits for the thread to end. A class that overrides Run
// must call Wait in its own destructor: by the time the base destructor
// runs, the derived part that Run uses is already gone.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxThread {
public:
    CVxThread() = default;
    explicit CVxThread(std::function<void()> body) : m_Body(std::move(body)) {}
    virtual ~CVxThread();
    CVxThread(const CVxThread&) = delete;
    CVxThread& operator=(const CVxThread&) = delete;

    // Starts the body unless it is running; false when it already runs or
    // the thread cannot be created. An ended thread can be started again.
    bool Start();
    // True when the thread is not running or ends within the timeout.
    bool Wait(u32 timeoutMs = kVxInfinite);
    bool IsRunning() const;

    // The kernel's id of the calling thread (a decimal name for profiling).
    static u32 GetCurrentId();

protected:
    // Runs the constructor's function; exceptions end the run quietly.
    virtual void Run();

private:
    void Entry();

    std::function<void()> m_Body;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Ended;
    std::thread m_Thread;
    bool m_bRunning = false;
};

VX_NAMESPACE_END

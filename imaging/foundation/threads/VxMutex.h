#pragma once
// Process-local recursive mutex with a timed lock.
//
// A mutex whose owner thread ended without unlocking counts as acquired by
// the next Lock (it is robust). The constructor is constexpr and the
// platform mutex is created on first use, so process-wide mutexes are
// ready before any static initialiser can reach them.
#include <pthread.h>
#include <time.h>

#include <atomic>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

// The CLOCK_MONOTONIC time timeoutMs from now: the deadline of the timed
// lock waits.
timespec VxMonotonicDeadline(u32 timeoutMs);

/// Recursive mutex, usable as a static (constexpr constructor, created on
/// first lock). Lock and Unlock may be called from any thread; unlocking
/// from a thread that does not own it is ignored. Must not be destroyed while
/// held.
class VX_API CVxMutex {
public:
    constexpr CVxMutex() noexcept {}
    ~CVxMutex();
    CVxMutex(const CVxMutex&) = delete;
    CVxMutex& operator=(const CVxMutex&) = delete;

    // timeoutMs: kVxInfinite waits without limit, 0 only tries. True when
    // the calling thread now owns the mutex (one more level).
    bool Lock(u32 timeoutMs = kVxInfinite);
    // Releases one level; ignored when the caller does not own it.
    void Unlock();

private:
    void EnsureCreated();

    pthread_mutex_t m_Mutex{};
    std::atomic<u8> m_uState{0};  // 0 not created, 1 being created, 2 ready
    // The owning thread's id (0 when free) and its depth, kept beside the
    // platform's own so that unlocks from other threads can be ignored.
    std::atomic<i32> m_iOwner{0};
    u32 m_uDepth = 0;  // only touched by the owner
};

/// Locks a mutex for the scope when the lock succeeds (IsLocked tells);
/// unlocks only what it got. One thread: the one that made it.
class VX_API CVxMutexLock {
public:
    explicit CVxMutexLock(CVxMutex& mutex, u32 timeoutMs = kVxInfinite) : m_Mutex(mutex), m_bLocked(mutex.Lock(timeoutMs)) {}
    ~CVxMutexLock() {
        if (m_bLocked) m_Mutex.Unlock();
    }
    CVxMutexLock(const CVxMutexLock&) = delete;
    CVxMutexLock& operator=(const CVxMutexLock&) = delete;

    bool IsLocked() const { return m_bLocked; }

private:
    CVxMutex& m_Mutex;
    bool m_bLocked;
};

VX_NAMESPACE_END

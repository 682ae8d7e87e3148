/*
 * Builds the platform's recursive, robust mutex on first use and keeps its own owner id and depth
 * beside it, so that an unlock from a thread that does not hold it is dropped. Lock first makes
 * sure the mutex exists, then waits, tries once or waits up to a deadline, and records the owner
 * only when the platform mutex is held. Unlock undoes that record before it lets the platform
 * mutex go.
 */
#include "imaging/foundation/threads/VxMutex.h"

#include <errno.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include "imaging/foundation/VxExport.h"

#if defined(__SANITIZE_THREAD__)
#define VX_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VX_TSAN 1
#endif
#endif

VX_NAMESPACE_BEGIN

namespace {

i32 CurrentTid() {
    static thread_local const i32 tid = static_cast<i32>(gettid());
    return tid;
}

}  // namespace

// One carry is enough, as both nanosecond parts are below a second: 1500 ms added to 10 s
// 700000000 ns gives 11 s 1200000000 ns, stored as 12 s 200000000 ns.
timespec VxMonotonicDeadline(u32 timeoutMs) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += static_cast<time_t>(timeoutMs / 1000);
    ts.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

CVxMutex::~CVxMutex() {
    if (m_uState.load(std::memory_order_acquire) == 2) pthread_mutex_destroy(&m_Mutex);
    m_uState.store(0, std::memory_order_release);
}

// The thread that moves the state from 0 to 1 creates the mutex, and the others yield until they
// see 2. The release store of 2 pairs with the acquire loads, so whoever reads 2 also sees the
// initialised m_Mutex.
void CVxMutex::EnsureCreated() {
    if (m_uState.load(std::memory_order_acquire) == 2) return;
    u8 expected = 0;
    if (m_uState.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(&m_Mutex, &attr);
        pthread_mutexattr_destroy(&attr);
        m_uState.store(2, std::memory_order_release);
        return;
    }
    while (m_uState.load(std::memory_order_acquire) != 2) sched_yield();
}

bool CVxMutex::Lock(u32 timeoutMs) {
    EnsureCreated();
    int rc;
    if (timeoutMs == kVxInfinite) {
        rc = pthread_mutex_lock(&m_Mutex);
    } else if (timeoutMs == 0) {
        rc = pthread_mutex_trylock(&m_Mutex);
    } else {
#ifdef VX_TSAN
        // The thread sanitizer sees neither clocklock nor an abandoned owner
        // through timedlock; its trylock knows both.
        const timespec deadline = VxMonotonicDeadline(timeoutMs);
        for (;;) {
            rc = pthread_mutex_trylock(&m_Mutex);
            if (rc != EBUSY) break;
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec)) {
                rc = ETIMEDOUT;
                break;
            }
            const timespec pause{0, 200000};
            nanosleep(&pause, nullptr);
        }
#else
        const timespec deadline = VxMonotonicDeadline(timeoutMs);
        rc = pthread_mutex_clocklock(&m_Mutex, CLOCK_MONOTONIC, &deadline);
#endif
    }
    if (rc == EOWNERDEAD) {
        // The previous owner ended while holding it: ours now, one level.
        pthread_mutex_consistent(&m_Mutex);
        // The dead owner may have left any depth behind; from 0 the increment below gives 1 and
        // stores the new owner's id.
        m_uDepth = 0;
        rc = 0;
    }
    if (rc != 0) return false;  // ETIMEDOUT, EBUSY, EAGAIN (recursion limit), ENOTRECOVERABLE
    if (m_uDepth++ == 0) m_iOwner.store(CurrentTid(), std::memory_order_relaxed);
    return true;
}

void CVxMutex::Unlock() {
    if (m_uState.load(std::memory_order_acquire) != 2) return;
    // Another thread's unlock is ignored (and never reaches the platform).
    if (m_iOwner.load(std::memory_order_relaxed) != CurrentTid()) return;
    // The owner is cleared while the mutex is still held. Done after the platform unlock, it could
    // wipe the id the next owner had just stored.
    if (--m_uDepth == 0) m_iOwner.store(0, std::memory_order_relaxed);
    pthread_mutex_unlock(&m_Mutex);
}

VX_NAMESPACE_END

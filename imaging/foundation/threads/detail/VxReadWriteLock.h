#pragma once
// Reader/writer lock with per-thread read counts.
//
// A thread that already holds a read lock takes it again at once, even
// while a writer waits: nested notifications under a read lock cannot
// deadlock. LockWrite waits only for the read locks of other threads, so a
// thread may write under its own read lock; when two threads that both
// read ask to write, the second is refused (false) instead of deadlocking.
// A waiting writer holds back new readers (not re-entrant ones).
//
// The constructor is constexpr, so process-wide locks are usable during
// static initialisation.
#include <pthread.h>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"

VX_NAMESPACE_BEGIN

class CVxReadWriteLock {
public:
    constexpr CVxReadWriteLock() noexcept {}
    ~CVxReadWriteLock();
    CVxReadWriteLock(const CVxReadWriteLock&) = delete;
    CVxReadWriteLock& operator=(const CVxReadWriteLock&) = delete;

    // False on timeout (kVxInfinite waits without limit, 0 only tries).
    bool LockRead(u32 timeoutMs = kVxInfinite);
    void UnlockRead();

    // Recursive for the writing thread. False on timeout, or when the
    // caller holds a read lock and another reading thread already waits to
    // write (the two would wait for each other).
    bool LockWrite(u32 timeoutMs = kVxInfinite);
    void UnlockWrite();

    // The calling thread's read count.
    u32 GetReadCount() const;
    bool IsWriter() const;

private:
    struct SReader {
        pthread_t thread;
        u32 count;
    };

    i32 FindReaderLocked(pthread_t self) const;
    bool OthersReadLocked(pthread_t self) const;
    bool AddReaderLocked(pthread_t self);
    // Waits on the condition until the deadline; false when it passed.
    bool WaitLocked(bool infinite, const struct timespec* deadline);

    mutable pthread_mutex_t m_State = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t m_Changed = PTHREAD_COND_INITIALIZER;
    SReader* m_pReaders = nullptr;
    u32 m_uReaderCount = 0;
    u32 m_uReaderCapacity = 0;
    pthread_t m_Writer{};
    pthread_t m_GateOwner{};
    u32 m_uWriteDepth = 0;      // > 0 while m_Writer writes
    bool m_bGateHeld = false;   // a writer without read locks waits or writes
    bool m_bUpgrading = false;  // a reading thread waits to write
};

VX_NAMESPACE_END

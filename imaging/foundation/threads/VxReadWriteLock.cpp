/*
 * Keeps the whole lock state in plain fields guarded by one mutex, m_State, which is held only
 * while a call inspects or changes them, not while the caller reads or writes. Threads that cannot
 * proceed sleep on the single condition m_Changed and test their own predicate again after each
 * wake. Readers are entries in a small array, one per thread with a count; a writer gets in either
 * through the gate or, when it already reads, by upgrading.
 */
#include "imaging/foundation/threads/detail/VxReadWriteLock.h"

#include <errno.h>
#include <time.h>

#include <cstdlib>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/threads/VxMutex.h"

VX_NAMESPACE_BEGIN

namespace {

class CStateLock {
public:
    explicit CStateLock(pthread_mutex_t* m) : m_p(m) { pthread_mutex_lock(m_p); }
    ~CStateLock() { pthread_mutex_unlock(m_p); }
    CStateLock(const CStateLock&) = delete;
    CStateLock& operator=(const CStateLock&) = delete;

private:
    pthread_mutex_t* m_p;
};

}  // namespace

CVxReadWriteLock::~CVxReadWriteLock() {
    std::free(m_pReaders);
    m_pReaders = nullptr;
    m_uReaderCount = m_uReaderCapacity = 0;
    pthread_cond_destroy(&m_Changed);
    pthread_mutex_destroy(&m_State);
}

// The Locked helpers expect the caller to hold m_State. The index is good only until it is
// released, since UnlockRead moves entries.
i32 CVxReadWriteLock::FindReaderLocked(pthread_t self) const {
    for (u32 i = 0; i < m_uReaderCount; ++i)
        if (pthread_equal(m_pReaders[i].thread, self)) return static_cast<i32>(i);
    return -1;
}

bool CVxReadWriteLock::OthersReadLocked(pthread_t self) const {
    for (u32 i = 0; i < m_uReaderCount; ++i)
        if (!pthread_equal(m_pReaders[i].thread, self)) return true;
    return false;
}

// Capacity grows 8, 16, 32 and so on. When realloc fails the old array stays valid and untouched,
// and LockRead returns false with no entry added.
bool CVxReadWriteLock::AddReaderLocked(pthread_t self) {
    if (m_uReaderCount == m_uReaderCapacity) {
        const u32 capacity = m_uReaderCapacity ? m_uReaderCapacity * 2 : 8;
        void* grown = std::realloc(m_pReaders, sizeof(SReader) * capacity);
        if (!grown) return false;
        m_pReaders = static_cast<SReader*>(grown);
        m_uReaderCapacity = capacity;
    }
    m_pReaders[m_uReaderCount++] = SReader{self, 1};
    return true;
}

bool CVxReadWriteLock::WaitLocked(bool infinite, const timespec* deadline) {
    if (infinite) {
        pthread_cond_wait(&m_Changed, &m_State);
        return true;
    }
    // Only a timeout counts as failure; a spurious wake returns true and the caller's loop tests
    // its condition again.
    return pthread_cond_clockwait(&m_Changed, &m_State, CLOCK_MONOTONIC, deadline) != ETIMEDOUT;
}

bool CVxReadWriteLock::LockRead(u32 timeoutMs) {
    const pthread_t self = pthread_self();
    const bool infinite = timeoutMs == kVxInfinite;
    const timespec deadline = infinite ? timespec{} : VxMonotonicDeadline(timeoutMs);
    CStateLock lock(&m_State);

    const i32 index = FindReaderLocked(self);
    if (index >= 0) {
        // Re-entrant: never waits, or a nested reader would wait for a
        // writer that waits for the outer read of this same thread.
        ++m_pReaders[index].count;
        return true;
    }
    // The writing thread may read as well without waiting for itself. That read has its own entry,
    // so it outlives UnlockWrite and goes on as an ordinary read lock.
    const bool ownWrite = m_uWriteDepth > 0 && pthread_equal(m_Writer, self);
    if (!ownWrite) {
        while (m_uWriteDepth > 0 || m_bGateHeld || m_bUpgrading) {
            if (timeoutMs == 0 || !WaitLocked(infinite, &deadline)) {
                // The lock may have come free just as the deadline passed, so the state is tested
                // once more before giving up.
                if (m_uWriteDepth > 0 || m_bGateHeld || m_bUpgrading) return false;
                break;
            }
        }
    }
    return AddReaderLocked(self);
}

void CVxReadWriteLock::UnlockRead() {
    const pthread_t self = pthread_self();
    CStateLock lock(&m_State);
    const i32 index = FindReaderLocked(self);
    if (index < 0) return;
    if (--m_pReaders[index].count == 0) {
        // The last entry fills the gap, as order does not matter: removing B from A, B, C leaves
        // A, C. The broadcast follows because a writer may be waiting for this very reader.
        m_pReaders[index] = m_pReaders[--m_uReaderCount];
        pthread_cond_broadcast(&m_Changed);
    }
}

bool CVxReadWriteLock::LockWrite(u32 timeoutMs) {
    const pthread_t self = pthread_self();
    const bool infinite = timeoutMs == kVxInfinite;
    const timespec deadline = infinite ? timespec{} : VxMonotonicDeadline(timeoutMs);
    CStateLock lock(&m_State);

    if (m_uWriteDepth > 0 && pthread_equal(m_Writer, self)) {
        ++m_uWriteDepth;
        return true;
    }

    if (FindReaderLocked(self) >= 0) {
        // Writing under our own read lock: wait for the other readers only.
        // A second reading thread that asks as well would wait for us while
        // we wait for it.
        if (m_bUpgrading) return false;
        // From here new readers are held back, and so is a writer that already has the gate. The
        // upgrader must go first: that writer waits for this thread's read lock, which is not
        // released while it waits.
        m_bUpgrading = true;
        while (m_uWriteDepth > 0 || OthersReadLocked(self)) {
            if (timeoutMs == 0 || !WaitLocked(infinite, &deadline)) {
                if (m_uWriteDepth == 0 && !OthersReadLocked(self)) break;
                m_bUpgrading = false;
                // Readers and a gate holder may be asleep only because of m_bUpgrading, so they
                // have to be woken when the upgrade is given up.
                pthread_cond_broadcast(&m_Changed);
                return false;
            }
        }
        m_bUpgrading = false;
        m_Writer = self;
        m_uWriteDepth = 1;
        return true;
    }

    // The gate: one plain writer at a time; holding it stops new readers.
    while (m_bGateHeld) {
        if (timeoutMs == 0 || !WaitLocked(infinite, &deadline)) {
            if (!m_bGateHeld) break;
            return false;
        }
    }
    // The gate is taken before the readers have left, so their number can only shrink and a steady
    // flow of new readers cannot starve the writer. It stays held through the write until the last
    // UnlockWrite.
    m_bGateHeld = true;
    m_GateOwner = self;
    while (m_uWriteDepth > 0 || m_bUpgrading || OthersReadLocked(self)) {
        if (timeoutMs == 0 || !WaitLocked(infinite, &deadline)) {
            if (m_uWriteDepth == 0 && !m_bUpgrading && !OthersReadLocked(self)) break;
            // A timed-out writer must reopen the gate, or new readers and writers would stay shut
            // out.
            m_bGateHeld = false;
            pthread_cond_broadcast(&m_Changed);
            return false;
        }
    }
    m_Writer = self;
    m_uWriteDepth = 1;
    return true;
}

void CVxReadWriteLock::UnlockWrite() {
    const pthread_t self = pthread_self();
    CStateLock lock(&m_State);
    if (m_uWriteDepth == 0 || !pthread_equal(m_Writer, self)) return;
    if (--m_uWriteDepth > 0) return;
    // An upgrader never holds the gate; another writer may be holding it
    // while it waits for our read locks.
    if (m_bGateHeld && pthread_equal(m_GateOwner, self)) m_bGateHeld = false;
    // Broadcast rather than signal: readers, gate waiters and the gate holder share this condition
    // with different predicates, and a single wake could reach a thread that still cannot go on.
    pthread_cond_broadcast(&m_Changed);
}

u32 CVxReadWriteLock::GetReadCount() const {
    CStateLock lock(&m_State);
    const i32 index = FindReaderLocked(pthread_self());
    return index < 0 ? 0 : m_pReaders[index].count;
}

bool CVxReadWriteLock::IsWriter() const {
    CStateLock lock(&m_State);
    return m_uWriteDepth > 0 && pthread_equal(m_Writer, pthread_self());
}

VX_NAMESPACE_END

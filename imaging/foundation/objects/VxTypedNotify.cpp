/*
 * Fans a notification out to registered listeners while letting them register, unregister or
 * notify again from inside the call. Registration and distribution take the companion mutex first
 * and then the list lock, for writing or for reading. A count of running walks tells
 * RemoveListener whether it may unlink a node or must only empty it; emptied nodes are unlinked by
 * a later add or remove that finds no walk running.
 */
#include "imaging/foundation/objects/detail/VxTypedNotify.h"
#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

void CVxTypedNotify::ObjectChanged(CVxRunTimeTypeInfo*) {}
void CVxTypedNotify::ObjectNotified(CVxRunTimeTypeInfo*) {}
void CVxTypedNotify::ObjectDeleted(CVxRunTimeTypeInfo*) {}
CVxTypedNotify::~CVxTypedNotify() = default;

namespace {

// Releases what a notification or registration obtained, in reverse order,
// also when a listener throws.
class CCompanionLock {
public:
    // A null mutex or a refused lock leaves the flag false, so the destructor unlocks only what
    // was taken.
    explicit CCompanionLock(CVxMutex* m) : m_p(m), m_bLocked(m && m->Lock(kVxInfinite)) {}
    ~CCompanionLock() {
        if (m_bLocked) m_p->Unlock();
    }
    CCompanionLock(const CCompanionLock&) = delete;
    CCompanionLock& operator=(const CCompanionLock&) = delete;

private:
    CVxMutex* m_p;
    bool m_bLocked;
};

}  // namespace

CVxTypedNotifyDistributor::~CVxTypedNotifyDistributor() = default;

void CVxTypedNotifyDistributor::PruneLocked() {
    using SNode = CVxList<CVxTypedNotify>::SNode;
    for (SNode* n = m_Listeners.GetHead(); n;) {
        // The successor is read first, since the node must not be used after RemoveAt.
        SNode* next = n->pNext;
        if (!n->pData) m_Listeners.RemoveAt(n);
        n = next;
    }
    m_bNeedsPrune = false;
}

bool CVxTypedNotifyDistributor::AddListener(CVxTypedNotify* listener) {
    if (!listener) return false;
    CCompanionLock companion(m_pCompanion);
    if (!m_Lock.LockWrite(kVxInfinite)) return false;
    bool added = true;
    try {
        // There is no check for duplicates: a listener added twice is called twice per
        // notification and needs two removals.
        m_Listeners.AddTail(listener);
        ++m_uLive;
    } catch (...) {
        added = false;  // out of memory: the list is unchanged
    }
    if (m_bNeedsPrune && m_uWalks.load(std::memory_order_acquire) == 0) PruneLocked();
    m_Lock.UnlockWrite();
    return added;
}

bool CVxTypedNotifyDistributor::RemoveListener(CVxTypedNotify* listener) {
    if (!listener) return false;
    CCompanionLock companion(m_pCompanion);
    if (!m_Lock.LockWrite(kVxInfinite)) return false;
    auto* node = m_Listeners.Find(listener);
    if (node) {
        // Counts listeners, not nodes, so it drops at once even when the emptied node stays in the
        // list.
        --m_uLive;
        if (m_uWalks.load(std::memory_order_acquire) == 0) {
            m_Listeners.RemoveAt(node);
        } else {
            // A walk of this thread is running over the list further up
            // the stack: keep the node, drop the listener.
            node->pData = nullptr;
            m_bNeedsPrune = true;
        }
    }
    if (m_bNeedsPrune && m_uWalks.load(std::memory_order_acquire) == 0) PruneLocked();
    m_Lock.UnlockWrite();
    // The node may be unlinked by now; the pointer only tells whether one was found and must not
    // be dereferenced.
    return node != nullptr;
}

u32 CVxTypedNotifyDistributor::GetListenerCount() const {
    // The count is only changed under the write lock.
    auto& lock = const_cast<CVxReadWriteLock&>(m_Lock);
    lock.LockRead(kVxInfinite);
    const u32 n = m_uLive;
    lock.UnlockRead();
    return n;
}

// A distributor is itself a listener, so it can be registered with another one and passes on what
// it receives.
void CVxTypedNotifyDistributor::ObjectChanged(CVxRunTimeTypeInfo* object) { Distribute(EKind::kChanged, object); }
void CVxTypedNotifyDistributor::ObjectNotified(CVxRunTimeTypeInfo* object) { Distribute(EKind::kNotified, object); }
void CVxTypedNotifyDistributor::ObjectDeleted(CVxRunTimeTypeInfo* object) { Distribute(EKind::kDeleted, object); }

void CVxTypedNotifyDistributor::Distribute(EKind kind, CVxRunTimeTypeInfo* object) {
    CCompanionLock companion(m_pCompanion);

    // Counts the walk from after the read lock is taken until just before it is given back, which
    // covers every access to the list. The destructor restores both when a listener throws.
    class CWalk {
    public:
        explicit CWalk(CVxTypedNotifyDistributor& d) : m_d(d), m_bRead(d.m_Lock.LockRead(kVxInfinite)) {
            m_d.m_uWalks.fetch_add(1, std::memory_order_acq_rel);
        }
        ~CWalk() {
            m_d.m_uWalks.fetch_sub(1, std::memory_order_acq_rel);
            if (m_bRead) m_d.m_Lock.UnlockRead();
        }
        CWalk(const CWalk&) = delete;
        CWalk& operator=(const CWalk&) = delete;

    private:
        CVxTypedNotifyDistributor& m_d;
        bool m_bRead;
    } walk(*this);

    // Listeners added during the walk come after the tail taken here.
    auto* const last = m_Listeners.GetTail();
    // pNext is read after the listener has run, which works because no node is unlinked while the
    // walk count is above 0. With listeners A, B and C, if A removes B, the node of B stays with
    // null data and the walk steps over it to C.
    for (auto* n = m_Listeners.GetHead(); n; n = n->pNext) {
        if (CVxTypedNotify* listener = n->pData) {
            switch (kind) {
                case EKind::kChanged:
                    listener->ObjectChanged(object);
                    break;
                case EKind::kNotified:
                    listener->ObjectNotified(object);
                    break;
                case EKind::kDeleted:
                    listener->ObjectDeleted(object);
                    break;
            }
        }
        // If B adds D during a walk over A, B and C, last is still C and the loop ends before D.
        if (n == last) break;
    }
}

// Each mutex is defined before its distributor, so at exit the distributor is destroyed first and
// its companion pointer stays valid.
constinit CVxMutex g_LayerNotifyMutex;
constinit CVxTypedNotifyDistributor g_LayerNotifier{&g_LayerNotifyMutex};
constinit CVxMutex g_GradingNotifyMutex;
constinit CVxTypedNotifyDistributor g_GradingNotifier{&g_GradingNotifyMutex};
constinit CVxMutex g_GradingAnimationNotifyMutex;
constinit CVxTypedNotifyDistributor g_GradingAnimationNotifier{&g_GradingAnimationNotifyMutex};
constinit CVxMutex g_ShadingMaskNotifyMutex;
constinit CVxTypedNotifyDistributor g_ShadingMaskNotifier{&g_ShadingMaskNotifyMutex};

VX_NAMESPACE_END

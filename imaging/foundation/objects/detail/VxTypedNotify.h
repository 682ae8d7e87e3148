#pragma once
// Change notifications: listeners, and distributors that fan a
// notification out to the listeners registered with them.
//
// A notification takes the distributor's companion mutex, then its read
// lock, and calls every listener in registration order. Because the read
// lock is re-entrant and a thread may write under its own read lock, a
// listener may notify again (nested) and may add or remove listeners,
// itself included. A listener added during a notification is first called
// by the next one; a listener removed during a notification is not called
// again, not even by the walk in progress.
#include <atomic>

#include "imaging/foundation/VxExport.h"
#include "imaging/foundation/VxTypes.h"
#include "imaging/foundation/containers/VxList.h"
#include "imaging/foundation/threads/VxMutex.h"
#include "imaging/foundation/threads/detail/VxReadWriteLock.h"

VX_NAMESPACE_BEGIN

class CVxRunTimeTypeInfo;

class CVxTypedNotify {
public:
    constexpr CVxTypedNotify() noexcept = default;
    // Each gets the object's run-time type part, or null.
    virtual void ObjectChanged(CVxRunTimeTypeInfo* object);
    virtual void ObjectNotified(CVxRunTimeTypeInfo* object);
    virtual void ObjectDeleted(CVxRunTimeTypeInfo* object);
    virtual ~CVxTypedNotify();
};

class CVxTypedNotifyDistributor : public CVxTypedNotify {
public:
    // companion: the mutex every notification and registration takes
    // first (may be null).
    constexpr explicit CVxTypedNotifyDistributor(CVxMutex* companion = nullptr) noexcept : m_pCompanion(companion) {}
    ~CVxTypedNotifyDistributor() override;
    CVxTypedNotifyDistributor(const CVxTypedNotifyDistributor&) = delete;
    CVxTypedNotifyDistributor& operator=(const CVxTypedNotifyDistributor&) = delete;

    // Both hold the write lock (without limit). False when the write lock
    // was refused (a registration from a listener that runs while another
    // thread, also reading, registers) or, for RemoveListener, when the
    // listener is not registered.
    bool AddListener(CVxTypedNotify* listener);
    bool RemoveListener(CVxTypedNotify* listener);
    u32 GetListenerCount() const;

    void ObjectChanged(CVxRunTimeTypeInfo* object) override;
    void ObjectNotified(CVxRunTimeTypeInfo* object) override;
    void ObjectDeleted(CVxRunTimeTypeInfo* object) override;

    CVxMutex* GetCompanionMutex() const { return m_pCompanion; }
    CVxReadWriteLock& GetLock() { return m_Lock; }

private:
    enum class EKind { kChanged, kNotified, kDeleted };
    void Distribute(EKind kind, CVxRunTimeTypeInfo* object);
    // Unlinks the nodes of removed listeners; needs the write lock and no
    // walk in progress.
    void PruneLocked();

    CVxMutex* m_pCompanion;
    CVxReadWriteLock m_Lock;
    // Registration order. A listener removed during a walk leaves a node
    // with null data behind until no walk is running.
    CVxList<CVxTypedNotify> m_Listeners;
    u32 m_uLive = 0;
    std::atomic<u32> m_uWalks{0};  // walks in progress, each under a read lock
    bool m_bNeedsPrune = false;
};

// The process-wide distributors and their companion mutexes. Both kinds of
// object are constant-initialised, so they exist before any static
// initialiser runs; they are destroyed at exit.
extern CVxMutex g_LayerNotifyMutex;
extern CVxTypedNotifyDistributor g_LayerNotifier;
extern CVxMutex g_GradingNotifyMutex;
extern CVxTypedNotifyDistributor g_GradingNotifier;
extern CVxMutex g_GradingAnimationNotifyMutex;
extern CVxTypedNotifyDistributor g_GradingAnimationNotifier;
extern CVxMutex g_ShadingMaskNotifyMutex;
extern CVxTypedNotifyDistributor g_ShadingMaskNotifier;

VX_NAMESPACE_END

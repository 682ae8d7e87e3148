#pragma once
// CVxStorageValidated: an XML-file store that reports every change made
// through its typed set and get-or-add operations. An optional validator
// judges each set value; the listeners hear of every change with the
// verdict. The value stays as set whatever the verdict is. Load, RemoveAll,
// DetachValueAt, the XML object operations and changes made directly to a
// CVxValue notify nobody.
//
// Neither side can leave the other a dangling pointer: a listener that is
// destroyed leaves every store it is registered with, and a store that is
// destroyed tells each of its listeners once (OnStoreDeleted) and forgets
// them.
#include <memory>
#include <mutex>
#include <vector>

#include "imaging/foundation/VxExport.h"
#include "imaging/storage/VxStorageXMLFile.h"

VX_NAMESPACE_BEGIN

/// A property-file store that reports each typed change to its listeners
/// (on the changing thread, under the store's lock) after an optional
/// validator judged it. Neither validator nor listeners are owned. Safe to
/// use from several threads.
class VX_API CVxStorageValidated : public CVxStorageXMLFile {
    VX_DECLARE_CLASS_ID(CVxStorageValidated);

    // The listener list of one store, shared with the listeners on it so
    // that either may go first.
    struct SListeners;

    class IValidator {
    public:
        virtual ~IValidator() = default;
        // The verdict on a value just set; message may explain it.
        virtual bool Validate(const CVxString& name, CVxStorageValidated* store, CVxValue& value, CVxString& message) = 0;
    };

    class INotify {
    public:
        INotify() = default;
        // A copy listens to nothing until it is added.
        INotify(const INotify&) {}
        INotify& operator=(const INotify&) { return *this; }
        // Leaves every store the listener is still registered with.
        virtual ~INotify();

        // Called with the store's lock held, on the thread that made the change.
        virtual void OnValueChanged(const CVxString& name, CVxStorageValidated* store, CVxValue& value, bool verdict,
                                    const CVxString& message) = 0;
        // The store is being destroyed and has already forgotten this
        // listener; called once per store, however often it was added.
        virtual void OnStoreDeleted(CVxStorageValidated* store) { (void)store; }

        // Leaves every store now. A listener destroyed while another thread
        // may notify it calls this first in its own destructor, so that no
        // call reaches its half-destroyed parts.
        void LeaveAllStores();

    private:
        friend class CVxStorageValidated;
        void Link(const std::shared_ptr<SListeners>& list);
        void Unlink(const SListeners* list);

        std::mutex m_LinksLock;  // a leaf: nothing is called while it is held
        std::vector<std::shared_ptr<SListeners>> m_Links;
    };

    CVxStorageValidated(const CVxString& path, const CVxString& rootName, bool keepEmptyValues);
    CVxStorageValidated(CVxString* target, const CVxString& rootName, bool keepEmptyValues);
    ~CVxStorageValidated() override;

    // Not owned; null removes it.
    void SetValidator(IValidator* validator);
    IValidator* GetValidator() const { return m_pValidator; }

    // Appends the listener (the same one may stand more than once).
    void AddNotify(INotify* listener);
    // Removes the first entry of the listener; safe during a notification,
    // also for other listeners than the one being called.
    void RemoveNotify(INotify* listener);
    u32 GetNotifyCount();
    // Calls every listener with the given verdict and message.
    void NotifyListeners(const CVxString& name, CVxValue& value, const CVxString& message, bool verdict);

protected:
    void OnValueChanged(const CVxString& name, CVxValue& value, bool fromSet) override;

private:
    IValidator* m_pValidator = nullptr;
    std::shared_ptr<SListeners> m_pListeners;
};

VX_NAMESPACE_END

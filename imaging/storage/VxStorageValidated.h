#pragma once
// CVxStorageValidated: an XML-file store that reports every change made
// through its typed set and get-or-add operations. An optional validator
// judges each set value; the listeners hear of every change with the
// verdict. The value stays as set whatever the verdict is. Load, RemoveAll,
// DetachValueAt, the XML object operations and changes made directly to a
// CVxValue notify nobody.
#include <vector>

#include "imaging/storage/VxStorageXMLFile.h"

class CVxStorageValidated : public CVxStorageXMLFile
{
    VX_DECLARE_CLASS_ID(CVxStorageValidated);

    class IValidator
    {
    public:
        virtual ~IValidator() = default;
        // The verdict on a value just set; message may explain it.
        virtual bool Validate(const CVxString& name, CVxStorageValidated* store, CVxValue& value,
                              CVxString& message) = 0;
    };

    class INotify
    {
    public:
        virtual ~INotify() = default;
        // Called with the store's lock held, on the thread that made the change.
        virtual void OnValueChanged(const CVxString& name, CVxStorageValidated* store, CVxValue& value,
                                    bool verdict, const CVxString& message) = 0;
        // The store is being destroyed: forget it (do not call RemoveNotify).
        virtual void OnStoreDeleted(CVxStorageValidated* store) { (void)store; }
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
    // Entries removed during a notification are cleared and compacted after it.
    std::vector<INotify*> m_Listeners;
    u32 m_uNotifying = 0;
    bool m_bHasHoles = false;
};

#include "imaging/storage/VxStorageValidated.h"

#include <algorithm>

CVxStorageValidated::CVxStorageValidated(const CVxString& path, const CVxString& rootName, bool keepEmptyValues)
    : CVxStorageXMLFile(path, rootName, keepEmptyValues)
{
    AppendClassId(GetClassTypeId());
}

CVxStorageValidated::CVxStorageValidated(CVxString* target, const CVxString& rootName, bool keepEmptyValues)
    : CVxStorageXMLFile(target, rootName, keepEmptyValues)
{
    AppendClassId(GetClassTypeId());
}

CVxStorageValidated::~CVxStorageValidated()
{
    CVxMutexLock lock(GetLock());
    // Tell every listener once, so none keeps a pointer to a dead store.
    std::vector<INotify*> listeners;
    listeners.swap(m_Listeners);
    for (size_t i = 0; i < listeners.size(); ++i) {
        INotify* l = listeners[i];
        if (l && std::find(listeners.begin(), listeners.begin() + i, l) == listeners.begin() + i)
            l->OnStoreDeleted(this);
    }
}

void CVxStorageValidated::SetValidator(IValidator* validator)
{
    CVxMutexLock lock(GetLock());
    m_pValidator = validator;
}

void CVxStorageValidated::AddNotify(INotify* listener)
{
    if (!listener)
        return;
    CVxMutexLock lock(GetLock());
    m_Listeners.push_back(listener);
}

void CVxStorageValidated::RemoveNotify(INotify* listener)
{
    CVxMutexLock lock(GetLock());
    auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
    if (it == m_Listeners.end() || !listener)
        return;
    if (m_uNotifying) {
        *it = nullptr;
        m_bHasHoles = true;
    } else {
        m_Listeners.erase(it);
    }
}

u32 CVxStorageValidated::GetNotifyCount()
{
    CVxMutexLock lock(GetLock());
    return u32(std::count_if(m_Listeners.begin(), m_Listeners.end(), [](INotify* l) { return l != nullptr; }));
}

void CVxStorageValidated::NotifyListeners(const CVxString& name, CVxValue& value, const CVxString& message,
                                          bool verdict)
{
    CVxMutexLock lock(GetLock());
    ++m_uNotifying;
    // By index: listeners may be added or removed (also nested) meanwhile.
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        if (INotify* l = m_Listeners[i])
            l->OnValueChanged(name, this, value, verdict, message);
    if (--m_uNotifying == 0 && m_bHasHoles) {
        m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), nullptr), m_Listeners.end());
        m_bHasHoles = false;
    }
}

void CVxStorageValidated::OnValueChanged(const CVxString& name, CVxValue& value, bool fromSet)
{
    CVxString message;
    bool verdict = true;
    if (fromSet && m_pValidator)
        verdict = m_pValidator->Validate(name, this, value, message);
    NotifyListeners(name, value, message, verdict);
}

#include "imaging/storage/VxStorageValidated.h"

#include <algorithm>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

// Lock order: the store's lock, then the list's lock, then a listener's
// links lock. A listener's destructor takes only list locks, so it cannot
// deadlock with a store that is notifying on the same thread.
struct CVxStorageValidated::SListeners {
    CVxMutex lock;  // recursive: listeners may edit the list while called
    // Listeners in the order added; an entry removed during a notification
    // becomes null and the list is compacted when the outermost one ends.
    std::vector<INotify*> entries;
    u32 notifying = 0;
    bool holes = false;

    // Removes the first entry of the listener (every entry with all set);
    // true when the listener still stands in the list afterwards.
    bool Remove(INotify* listener, bool all) {
        for (INotify*& e : entries) {
            if (e != listener) continue;
            e = nullptr;
            holes = true;
            if (!all) break;
        }
        if (!notifying) Compact();
        return std::find(entries.begin(), entries.end(), listener) != entries.end();
    }

    void Compact() {
        if (!holes) return;
        entries.erase(std::remove(entries.begin(), entries.end(), nullptr), entries.end());
        holes = false;
    }
};

// ---- INotify ----

CVxStorageValidated::INotify::~INotify() { LeaveAllStores(); }

void CVxStorageValidated::INotify::LeaveAllStores() {
    std::vector<std::shared_ptr<SListeners>> links;
    {
        std::lock_guard<std::mutex> guard(m_LinksLock);
        links.swap(m_Links);
    }
    for (const std::shared_ptr<SListeners>& list : links) {
        CVxMutexLock lock(list->lock);
        list->Remove(this, true);
    }
}

void CVxStorageValidated::INotify::Link(const std::shared_ptr<SListeners>& list) {
    std::lock_guard<std::mutex> guard(m_LinksLock);
    if (std::find(m_Links.begin(), m_Links.end(), list) == m_Links.end()) m_Links.push_back(list);
}

void CVxStorageValidated::INotify::Unlink(const SListeners* list) {
    std::lock_guard<std::mutex> guard(m_LinksLock);
    m_Links.erase(std::remove_if(m_Links.begin(), m_Links.end(), [list](const std::shared_ptr<SListeners>& l) { return l.get() == list; }),
                  m_Links.end());
}

// ---- the store ----

CVxStorageValidated::CVxStorageValidated(const CVxString& path, const CVxString& rootName, bool keepEmptyValues)
    : CVxStorageXMLFile(path, rootName, keepEmptyValues), m_pListeners(std::make_shared<SListeners>()) {
    AppendClassId(GetClassTypeId());
}

CVxStorageValidated::CVxStorageValidated(CVxString* target, const CVxString& rootName, bool keepEmptyValues)
    : CVxStorageXMLFile(target, rootName, keepEmptyValues), m_pListeners(std::make_shared<SListeners>()) {
    AppendClassId(GetClassTypeId());
}

CVxStorageValidated::~CVxStorageValidated() {
    CVxMutexLock lock(GetLock());
    SListeners& list = *m_pListeners;
    CVxMutexLock listLock(list.lock);
    // Each listener is forgotten (all its entries) before it hears of the
    // end, so it may delete itself, or others still in the list, meanwhile.
    ++list.notifying;
    for (size_t i = 0; i < list.entries.size(); ++i) {
        INotify* l = list.entries[i];
        if (!l) continue;
        for (size_t j = i; j < list.entries.size(); ++j)
            if (list.entries[j] == l) list.entries[j] = nullptr;
        l->Unlink(&list);
        l->OnStoreDeleted(this);
    }
    // Listeners added from OnStoreDeleted are forgotten as well.
    for (INotify* l : list.entries)
        if (l) l->Unlink(&list);
    list.entries.clear();
    list.holes = false;
    --list.notifying;
}

void CVxStorageValidated::SetValidator(IValidator* validator) {
    CVxMutexLock lock(GetLock());
    m_pValidator = validator;
}

void CVxStorageValidated::AddNotify(INotify* listener) {
    if (!listener) return;
    CVxMutexLock lock(GetLock());
    CVxMutexLock listLock(m_pListeners->lock);
    m_pListeners->entries.push_back(listener);
    listener->Link(m_pListeners);
}

void CVxStorageValidated::RemoveNotify(INotify* listener) {
    if (!listener) return;
    CVxMutexLock lock(GetLock());
    CVxMutexLock listLock(m_pListeners->lock);
    SListeners& list = *m_pListeners;
    if (std::find(list.entries.begin(), list.entries.end(), listener) == list.entries.end()) return;
    if (!list.Remove(listener, false)) listener->Unlink(&list);
}

u32 CVxStorageValidated::GetNotifyCount() {
    CVxMutexLock listLock(m_pListeners->lock);
    return u32(std::count_if(m_pListeners->entries.begin(), m_pListeners->entries.end(), [](INotify* l) { return l != nullptr; }));
}

void CVxStorageValidated::NotifyListeners(const CVxString& name, CVxValue& value, const CVxString& message, bool verdict) {
    CVxMutexLock lock(GetLock());
    SListeners& list = *m_pListeners;
    CVxMutexLock listLock(list.lock);
    ++list.notifying;
    // By index: listeners may be added or removed (also nested) meanwhile.
    for (size_t i = 0; i < list.entries.size(); ++i)
        if (INotify* l = list.entries[i]) l->OnValueChanged(name, this, value, verdict, message);
    if (--list.notifying == 0) list.Compact();
}

void CVxStorageValidated::OnValueChanged(const CVxString& name, CVxValue& value, bool fromSet) {
    CVxString message;
    bool verdict = true;
    if (fromSet && m_pValidator) verdict = m_pValidator->Validate(name, this, value, message);
    NotifyListeners(name, value, message, verdict);
}

VX_NAMESPACE_END

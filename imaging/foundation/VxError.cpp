/*
 * Links, stores and frees error records, with ownership passing along by pointer. A record ends up
 * in a caller's pointer, in a parent's child list or in the calling thread's slot, and a call that
 * cannot place the one it was given deletes it, except AddChild, which leaves it with the caller.
 * The slots hang on one process-wide pthread key, created the first time a read error is set,
 * cleared or queried.
 */
#include "imaging/foundation/VxError.h"

#include <pthread.h>

#include "imaging/foundation/VxExport.h"

VX_NAMESPACE_BEGIN

namespace {
// A key rather than thread_local: its destructor frees a thread's record at
// thread exit without pinning the shared library, and the key goes with it.
struct SReadErrorKey {
    pthread_key_t key{};
    // Stays false when the key could not be created; key is then meaningless, so each use tests
    // this first.
    bool ok = false;
    SReadErrorKey() {
        ok = pthread_key_create(&key, [](void* p) { delete static_cast<CVxError*>(p); }) == 0;
    }
    ~SReadErrorKey() {
        if (!ok) return;
        // pthread_key_delete runs no destructors, so the current thread's record is freed by hand
        // before the key goes.
        delete static_cast<CVxError*>(pthread_getspecific(key));
        pthread_key_delete(key);
    }
};

SReadErrorKey& ReadErrorKey() {
    static SReadErrorKey k;
    return k;
}
}  // namespace

CVxError::CVxError(const CVxString& message, const CVxString& file, u32 line, u32 column, u32 severity, const CVxString& detail)
    : m_Message(message), m_File(file), m_uLine(line), m_uColumn(column), m_uSeverity(severity), m_Detail(detail) {}

CVxError::CVxError(const CVxString& message, u32 severity, const CVxString& detail)
    : m_Message(message), m_uLine(0), m_uColumn(0), m_uSeverity(severity), m_Detail(detail) {}

CVxError::~CVxError() {
    while (!m_Children.IsEmpty()) delete m_Children.RemoveLast();
}

CVxError* CVxError::GetChild(u32 index) const {
    if (m_Children.IsEmpty() || index >= m_Children.GetCount()) return nullptr;
    // index counts from the deque's own first index: with first index 2, child 1 sits at 3.
    return m_Children.GetAt(m_Children.GetFirstIndex() + i32(index));
}

bool CVxError::AddChild(CVxError* child) {
    if (!child || child == this) return false;
    const i32 index = m_Children.IsEmpty() ? 0 : m_Children.GetLastIndex() + 1;
    return m_Children.SetAt(index, child);
}

void CVxError::Report(CVxError** ppError, CVxError* error) {
    if (!error) return;
    if (!ppError) {
        delete error;
        return;
    }
    if (!*ppError) {
        *ppError = error;
        return;
    }
    if (!(*ppError)->AddChild(error)) delete error;
}

const CVxError* CVxError::GetLastReadError() {
    SReadErrorKey& k = ReadErrorKey();
    return k.ok ? static_cast<const CVxError*>(pthread_getspecific(k.key)) : nullptr;
}

void CVxError::SetLastReadError(CVxError* error) {
    SReadErrorKey& k = ReadErrorKey();
    if (!k.ok) {
        delete error;
        return;
    }
    CVxError* old = static_cast<CVxError*>(pthread_getspecific(k.key));
    // Setting the stored record again must stop here, or the delete at the end would free what the
    // slot still holds.
    if (old == error) return;
    if (pthread_setspecific(k.key, error) != 0) {
        // The slot is emptied too, because old is deleted below even when storing failed.
        delete error;
        error = nullptr;
        pthread_setspecific(k.key, nullptr);
    }
    delete old;
}

void CVxError::SetLastReadError(const CVxString& message, const CVxString& file, u32 line, u32 column, const CVxString& offending) {
    SetLastReadError(new CVxError(message, file, line, column, Error, offending));
}

VX_NAMESPACE_END

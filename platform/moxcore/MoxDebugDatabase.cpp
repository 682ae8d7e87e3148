/*
 * Keeps named text entries in one process-wide map under one mutex, where changes raise a counter
 * that caching readers can compare and lookups raise a separate one.
 */
#include "platform/moxcore/MoxDebugDatabase.h"

namespace moxcore::debug {

DebugDatabase& DebugDatabase::Instance() {
    static DebugDatabase db;
    return db;
}

bool DebugDatabase::HasEntry(const std::string& name) const {
    std::lock_guard<std::mutex> lk(m_Mutex);
    ++m_ReadCount;
    return m_Entries.count(name) != 0;
}

std::string DebugDatabase::GetEntry(const std::string& name, const std::string& defaultText) const {
    std::lock_guard<std::mutex> lk(m_Mutex);
    ++m_ReadCount;
    auto it = m_Entries.find(name);
    return it == m_Entries.end() ? defaultText : it->second;
}

std::int32_t DebugDatabase::GetChangeCount() const {
    std::lock_guard<std::mutex> lk(m_Mutex);
    return m_ChangeCount;
}

std::int64_t DebugDatabase::ReadCount() const {
    std::lock_guard<std::mutex> lk(m_Mutex);
    return m_ReadCount;
}

void DebugDatabase::SetEntry(const std::string& name, const std::string& text) {
    std::lock_guard<std::mutex> lk(m_Mutex);
    // Storing the text an entry already holds still counts as a change.
    m_Entries[name] = text;
    ++m_ChangeCount;
}

void DebugDatabase::RemoveEntry(const std::string& name) {
    std::lock_guard<std::mutex> lk(m_Mutex);
    if (m_Entries.erase(name)) ++m_ChangeCount;
}

void DebugDatabase::Clear() {
    std::lock_guard<std::mutex> lk(m_Mutex);
    // Must look before clearing: dropping five entries adds one to the count, and clearing an
    // empty map adds nothing.
    if (!m_Entries.empty()) ++m_ChangeCount;
    m_Entries.clear();
}

}  // namespace moxcore::debug

#pragma once
// The host's debug database: named text entries that switch diagnostic and
// experimental behaviour. Readers that cache a value compare the change
// count, which grows with every modification.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace moxcore::debug {

class DebugDatabase {
public:
    static DebugDatabase& Instance();

    bool HasEntry(const std::string& name) const;
    // The entry's text, or defaultText when there is no such entry.
    std::string GetEntry(const std::string& name, const std::string& defaultText) const;
    std::int32_t GetChangeCount() const;

    void SetEntry(const std::string& name, const std::string& text);
    void RemoveEntry(const std::string& name);
    void Clear();

    // Test hook: how many HasEntry and GetEntry calls were answered, so a
    // test can see that a cached reader does not read again.
    std::int64_t ReadCount() const;

private:
    DebugDatabase() = default;

    mutable std::mutex m_Mutex;
    std::map<std::string, std::string> m_Entries;
    std::int32_t m_ChangeCount = 0;
    mutable std::int64_t m_ReadCount = 0;
};

}  // namespace moxcore::debug

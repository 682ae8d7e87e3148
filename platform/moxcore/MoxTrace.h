#pragma once
// Host diagnostic traces. Each category has a level; a message of level L
// in a category is traced when L is at most the category's level. Every
// level change bumps the change count, so trace sites may cache their
// "enabled" answer and ask again only when the count moved.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace moxcore::debug {

// Writes message (which carries its own line end) when the category is
// enabled at that level; to stderr unless a sink is installed.
void Trace(std::int32_t level, const char* category, const char* message);

// useDefault: a category without a level of its own takes the default
// level; otherwise such a category traces nothing.
bool TraceEnabled(const char* category, std::int32_t level, bool useDefault);

std::int32_t TraceChangeCount();

// Test hook: how often TraceEnabled was called, so a test can see that a
// trace site caches its answer.
std::int32_t TraceEnabledCallCount();

void SetTraceLevel(const char* category, std::int32_t level);
void ClearTraceLevel(const char* category);
// Initially -1: nothing is traced.
void SetDefaultTraceLevel(std::int32_t level);

using TraceSink = std::function<void(std::int32_t level, const char* category, const char* message)>;
// An empty sink restores stderr. Returns the sink it replaces.
TraceSink SetTraceSink(TraceSink sink);

// Test helper: collects the traces written while it lives.
class TraceCapture {
public:
    struct SLine {
        std::int32_t level;
        std::string category;
        std::string message;
    };

    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<SLine> GetLines() const;

private:
    struct SShared;
    std::shared_ptr<SShared> m_pShared;
    TraceSink m_Previous;
};

}  // namespace moxcore::debug

/*
 * Decides which diagnostic messages get out and hands them to a replaceable sink or to stderr. One
 * process-wide state, guarded by one mutex, holds the levels and the sink. Level changes also bump
 * an atomic count that trace sites read without the lock, and TraceCapture swaps the sink to
 * collect lines for tests.
 */
#include "platform/moxcore/MoxTrace.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace moxcore::debug {
namespace {

struct STraceState {
    std::mutex mutex;
    std::map<std::string, std::int32_t> levels;
    std::int32_t defaultLevel = -1;
    std::atomic<std::int32_t> changeCount{0};
    TraceSink sink;
};

STraceState& State() {
    static STraceState s;
    return s;
}

// The caller holds s.mutex. A category's own level wins over the default: with the category at 0
// and the default at 5, level 3 is refused. A null category shares the entry of the empty name.
bool EnabledLocked(STraceState& s, const char* category, std::int32_t level, bool useDefault) {
    auto it = s.levels.find(category ? category : "");
    if (it != s.levels.end()) return level <= it->second;
    return useDefault && level <= s.defaultLevel;
}

}  // namespace

void Trace(std::int32_t level, const char* category, const char* message) {
    STraceState& s = State();
    TraceSink sink;
    {
        std::lock_guard<std::mutex> lk(s.mutex);
        if (!EnabledLocked(s, category, level, true)) return;
        // Copied so that the sink runs unlocked: it may itself call Trace or SetTraceLevel, which
        // would deadlock on this non-recursive mutex.
        sink = s.sink;
    }
    const char* cat = category ? category : "";
    const char* msg = message ? message : "";
    if (sink)
        sink(level, cat, msg);
    else
        std::fprintf(stderr, "[%s:%d] %s", cat, static_cast<int>(level), msg);
}

static std::atomic<std::int32_t> g_enabledCalls{0};

std::int32_t TraceEnabledCallCount() { return g_enabledCalls.load(); }

bool TraceEnabled(const char* category, std::int32_t level, bool useDefault) {
    ++g_enabledCalls;
    STraceState& s = State();
    std::lock_guard<std::mutex> lk(s.mutex);
    return EnabledLocked(s, category, level, useDefault);
}

// A caching site should read this before it asks TraceEnabled; a level change in between then
// leaves the stored count behind, and the next check asks again.
std::int32_t TraceChangeCount() { return State().changeCount.load(std::memory_order_acquire); }

void SetTraceLevel(const char* category, std::int32_t level) {
    STraceState& s = State();
    std::lock_guard<std::mutex> lk(s.mutex);
    s.levels[category ? category : ""] = level;
    s.changeCount.fetch_add(1, std::memory_order_acq_rel);
}

void ClearTraceLevel(const char* category) {
    STraceState& s = State();
    std::lock_guard<std::mutex> lk(s.mutex);
    if (s.levels.erase(category ? category : "")) s.changeCount.fetch_add(1, std::memory_order_acq_rel);
}

void SetDefaultTraceLevel(std::int32_t level) {
    STraceState& s = State();
    std::lock_guard<std::mutex> lk(s.mutex);
    s.defaultLevel = level;
    s.changeCount.fetch_add(1, std::memory_order_acq_rel);
}

TraceSink SetTraceSink(TraceSink sink) {
    STraceState& s = State();
    std::lock_guard<std::mutex> lk(s.mutex);
    TraceSink old = std::move(s.sink);
    s.sink = std::move(sink);
    return old;
}

struct TraceCapture::SShared {
    std::mutex mutex;
    std::vector<SLine> lines;
};

// The sink holds the line store by shared_ptr, not this object, because a Trace that copied the
// sink may still call it after the capture is gone.
TraceCapture::TraceCapture() : m_pShared(std::make_shared<SShared>()) {
    m_Previous = SetTraceSink([shared = m_pShared](std::int32_t level, const char* category, const char* message) {
        std::lock_guard<std::mutex> lk(shared->mutex);
        shared->lines.push_back({level, category, message});
    });
}

// Nested captures must end in reverse order of creation, since each puts back the sink it found.
TraceCapture::~TraceCapture() { SetTraceSink(std::move(m_Previous)); }

std::vector<TraceCapture::SLine> TraceCapture::GetLines() const {
    std::lock_guard<std::mutex> lk(m_pShared->mutex);
    return m_pShared->lines;
}

}  // namespace moxcore::debug

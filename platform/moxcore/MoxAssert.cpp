/*
 * Sends failed assertions to one process-wide sink, or to stderr when none is set. AssertCapture
 * builds on SetAssertSink: it installs a sink that appends to its own list and puts the former one
 * back when destroyed, so nested captures must end in reverse order of creation.
 */
#include "platform/moxcore/MoxAssert.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace moxcore::debug {
namespace {

std::mutex g_mutex;
AssertSink g_sink;
std::atomic<bool> g_debugger{false};

}  // namespace

bool DoSimpleAssert(const char* condition, const char* file, std::int32_t line, const char* function, const char* message) {
    // Null strings become empty ones, because std::string must not be built from null.
    AssertReport r{condition ? condition : "", file ? file : "", line, function ? function : "", message ? message : ""};
    AssertSink sink;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        // The sink is copied and then called with the mutex released, so it may itself call
        // SetAssertSink or raise an assertion without deadlock.
        sink = g_sink;
    }
    if (sink)
        sink(r);
    else
        std::fprintf(stderr, "assertion %s failed at %s:%d (%s): %s\n", r.condition.c_str(), r.file.c_str(), int(line), r.function.c_str(),
                     r.message.c_str());
    return false;
}

bool IsDebuggerAttached() { return g_debugger.load(std::memory_order_relaxed); }
void SetDebuggerAttached(bool attached) { g_debugger.store(attached, std::memory_order_relaxed); }

AssertSink SetAssertSink(AssertSink sink) {
    std::lock_guard<std::mutex> lk(g_mutex);
    AssertSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

struct AssertCapture::SState {
    mutable std::mutex mutex;
    std::vector<AssertReport> reports;
};

AssertCapture::AssertCapture() : m_state(new SState) {
    SState* state = m_state;
    m_previous = SetAssertSink([state](const AssertReport& r) {
        std::lock_guard<std::mutex> lk(state->mutex);
        state->reports.push_back(r);
    });
}

AssertCapture::~AssertCapture() {
    // The installed sink holds a raw pointer to the state, so it is replaced before the state is
    // deleted.
    SetAssertSink(std::move(m_previous));
    delete m_state;
}

std::vector<AssertReport> AssertCapture::Records() const {
    std::lock_guard<std::mutex> lk(m_state->mutex);
    return m_state->reports;
}

std::size_t AssertCapture::Count() const {
    std::lock_guard<std::mutex> lk(m_state->mutex);
    return m_state->reports.size();
}

bool AssertCapture::Has(const std::string& message) const {
    std::lock_guard<std::mutex> lk(m_state->mutex);
    for (const AssertReport& r : m_state->reports)
        if (r.message == message) return true;
    return false;
}

}  // namespace moxcore::debug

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
    AssertReport r{condition ? condition : "", file ? file : "", line, function ? function : "", message ? message : ""};
    AssertSink sink;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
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

}  // namespace moxcore::debug

/*
 * Delivers log messages to a replaceable sink or to stderr, and renders field values and call
 * stacks as text. The enabled switch is a flag for callers to test: Log and LogException send what
 * they are given without looking at it. LogCapture swaps in its own sink, turns the switch on, and
 * puts both back when destroyed.
 */
#include "platform/moxcore/MoxLogging.h"

#include <execinfo.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/moxcore/MoxThreads.h"

namespace moxcore::logging {
namespace {

std::atomic<bool> g_enabled{false};
std::mutex g_mutex;
LogSink g_sink;

}  // namespace

bool LoggingIsEnabled() { return g_enabled.load(std::memory_order_relaxed); }
void SetLoggingEnabled(bool enabled) { g_enabled.store(enabled, std::memory_order_relaxed); }

void Log(const LogMessage& message) {
    LogSink sink;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        // Copied so that the sink runs outside the lock and may itself call Log or SetLogSink
        // without deadlock. A sink can therefore still be running after SetLogSink has replaced
        // it.
        sink = g_sink;
    }
    if (sink) {
        sink(message);
        return;
    }
    std::string text = message.message;
    for (const auto& f : message.fields) text += ", " + f.name + ": " + f.json;
    std::fprintf(stderr, "[%s:%d] %s (%s:%d %s)\n", message.category.c_str(), int(message.level), text.c_str(), message.file.c_str(),
                 int(message.line), message.function.c_str());
}

void LogException(const std::exception_ptr& exception, const char* file, std::int32_t line, const char* function) {
    LogMessage m;
    m.level = 3;
    m.category = "moxcore.Exception";
    m.message = "unknown exception";
    try {
        // Rethrowing is how the text behind an exception_ptr is reached; a null pointer throws
        // nothing and keeps the default message.
        if (exception) std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        m.message = e.what();
    } catch (...) {}
    m.file = file ? file : "";
    m.line = line;
    m.function = function ? function : "";
    // This is the stack of the logging call, not of the place that threw.
    m.stack = moxcore::debug::GenerateStackTrace(10);
    m.timeMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    m.threadID = moxcore::threads::GetCurrentThreadID();
    Log(m);
}

LogSink SetLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lk(g_mutex);
    LogSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

struct LogCapture::SShared {
    mutable std::mutex mutex;
    std::vector<LogMessage> messages;
};

LogCapture::LogCapture() : m_pShared(std::make_shared<SShared>()), m_bWasEnabled(LoggingIsEnabled()) {
    // The sink holds its own reference to the store, since a Log call on another thread may still
    // use its copy after this capture is gone.
    auto shared = m_pShared;
    m_Previous = SetLogSink([shared](const LogMessage& m) {
        std::lock_guard<std::mutex> lk(shared->mutex);
        shared->messages.push_back(m);
    });
    SetLoggingEnabled(true);
}

// Captures that overlap must end in reverse order, since each puts back the sink and switch it
// found.
LogCapture::~LogCapture() {
    SetLogSink(std::move(m_Previous));
    SetLoggingEnabled(m_bWasEnabled);
}

std::vector<LogMessage> LogCapture::GetMessages() const {
    std::lock_guard<std::mutex> lk(m_pShared->mutex);
    return m_pShared->messages;
}

}  // namespace moxcore::logging

namespace moxcore::serialization {

std::string GetJSONUTF8String(std::int64_t value) { return std::to_string(value); }

std::string GetJSONUTF8String(const std::string& value) {
    std::string out = "\"";
    // Unsigned, so that UTF-8 bytes from 0x80 up do not pass the control character test as
    // negative values; they are copied unchanged.
    for (unsigned char c : value) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
                    out += buf;
                } else {
                    out += char(c);
                }
        }
    }
    return out + "\"";
}

// Without this overload a string literal would pick the bool one, because pointer to bool is a
// built-in conversion. Null gives an empty JSON string.
std::string GetJSONUTF8String(const char* value) { return GetJSONUTF8String(std::string(value ? value : "")); }

std::string GetJSONUTF8String(bool value) { return value ? "true" : "false"; }

}  // namespace moxcore::serialization

namespace moxcore::debug {

std::vector<std::string> GenerateStackTrace(std::uint32_t maxFrames) {
    constexpr std::uint32_t kMost = 10;
    // Clamped before one is added, which keeps the count within the array: asking for 50 collects
    // at most 11 frames and returns at most 10.
    if (maxFrames > kMost) maxFrames = kMost;
    std::vector<std::string> out;
    if (maxFrames == 0) return out;
    // One more than asked: this function's own frame is dropped.
    void* frames[kMost + 1];
    const int n = backtrace(frames, int(maxFrames) + 1);
    char** names = backtrace_symbols(frames, n);
    for (int i = 1; i < n; ++i) out.emplace_back(names && names[i] ? names[i] : "?");
    // The pointers and their texts share one block, so a single free releases them, after the
    // copies are made.
    std::free(names);
    return out;
}

}  // namespace moxcore::debug

#pragma once
// Host structured logging: messages with a severity, a category, named
// fields (each value already JSON text), the source place, a call stack,
// the time and the thread. A capture sink lets tests read what was sent.
// Also the JSON rendering of field values and the host's stack traces.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace moxcore::logging {

struct LogField {
    std::string name;
    std::string json;
};

struct LogMessage {
    std::int32_t level = 0;
    std::string category;
    std::string message;
    std::vector<LogField> fields;
    std::string file;
    std::int32_t line = 0;
    std::string function;
    std::vector<std::string> stack;
    std::int64_t timeMicroseconds = 0;
    std::uint32_t threadID = 0;
};

// Off until a host (or a test) switches it on.
bool LoggingIsEnabled();
void SetLoggingEnabled(bool enabled);

// Sends the message to the sink (stderr when none). Any thread.
void Log(const LogMessage& message);

// Logs the exception (level 3, category "moxcore.Exception") with its
// what() text, or "unknown exception" for one not from std::exception.
void LogException(const std::exception_ptr& exception, const char* file, std::int32_t line, const char* function);

using LogSink = std::function<void(const LogMessage&)>;
// An empty sink restores stderr. Returns the sink it replaces.
LogSink SetLogSink(LogSink sink);

// Test helper: switches logging on and collects the messages sent while it
// lives; the previous sink and switch come back after.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    std::vector<LogMessage> GetMessages() const;

private:
    struct SShared;
    std::shared_ptr<SShared> m_pShared;
    LogSink m_Previous;
    bool m_bWasEnabled;
};

}  // namespace moxcore::logging

namespace moxcore::serialization {

// A value as JSON text: numbers in decimal, texts quoted with the JSON
// escapes (control characters as \u00XX), booleans as true and false.
std::string GetJSONUTF8String(std::int64_t value);
std::string GetJSONUTF8String(const std::string& value);
std::string GetJSONUTF8String(const char* value);
std::string GetJSONUTF8String(bool value);

}  // namespace moxcore::serialization

namespace moxcore::debug {

// The caller's stack, innermost first, at most maxFrames (and at most 10)
// frames, each as the symbol text the runtime gives.
std::vector<std::string> GenerateStackTrace(std::uint32_t maxFrames);

}  // namespace moxcore::debug

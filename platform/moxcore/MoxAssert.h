#pragma once
// Host assertion reports: captured, never breaking. A report returns
// whether the host asks for a debugger break; this stand-in never does,
// and a capture hook lets tests see every report.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace moxcore::debug {

struct AssertReport {
    std::string condition;
    std::string file;
    std::int32_t line = 0;
    std::string function;
    std::string message;
};

// Reports a failed assertion (to stderr unless a sink is installed). The
// result says whether to break into the debugger: always false here.
bool DoSimpleAssert(const char* condition, const char* file, std::int32_t line, const char* function, const char* message);

// False on this machine; a test may pretend otherwise.
bool IsDebuggerAttached();
void SetDebuggerAttached(bool attached);

using AssertSink = std::function<void(const AssertReport&)>;
// An empty sink restores stderr. Returns the sink it replaces.
AssertSink SetAssertSink(AssertSink sink);

// Test helper: collects the reports raised while it lives, on any thread,
// and puts the previous sink back when it goes.
class AssertCapture {
public:
    AssertCapture();
    ~AssertCapture();
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    std::vector<AssertReport> Records() const;
    std::size_t Count() const;
    // True when some report carries this message.
    bool Has(const std::string& message) const;

private:
    struct SState;
    SState* m_state;
    AssertSink m_previous;
};

}  // namespace moxcore::debug

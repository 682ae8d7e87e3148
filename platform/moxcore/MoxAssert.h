#pragma once
// Host assertions. A failed assertion is recorded and execution goes on:
// nothing breaks into a debugger, so a library call that asserts still
// returns its failure value. Tests read the records.
#include <cstddef>
#include <string>
#include <vector>

namespace moxcore::debug {

struct AssertRecord {
    std::string source;
    std::string function;
    std::string expression;
    std::string message;
};

// Records the assertion (and writes it to stderr unless captured).
void DoSimpleAssert(const char* source, const char* function, const char* expression, const char* message);

// Test helper: collects the assertions raised while it lives, on any thread.
class AssertCapture {
public:
    AssertCapture();
    ~AssertCapture();
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    std::vector<AssertRecord> Records() const;
    std::size_t Count() const;
    // True when some record carries this message.
    bool Has(const char* message) const;
};

}  // namespace moxcore::debug

#include "platform/moxcore/MoxAssert.h"

#include <cstdio>
#include <cstring>
#include <mutex>

namespace moxcore::debug {
namespace {

struct SAssertState {
    std::mutex mutex;
    int captures = 0;
    std::vector<AssertRecord> records;
};

SAssertState& State() {
    static SAssertState s;
    return s;
}

}  // namespace

void DoSimpleAssert(const char* source, const char* function, const char* expression, const char* message) {
    SAssertState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    AssertRecord r{source ? source : "", function ? function : "", expression ? expression : "", message ? message : ""};
    if (s.captures > 0) {
        s.records.push_back(std::move(r));
        return;
    }
    std::fprintf(stderr, "assertion (%s, %s): %s: %s\n", r.source.c_str(), r.function.c_str(), r.expression.c_str(), r.message.c_str());
}

AssertCapture::AssertCapture() {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (State().captures++ == 0) State().records.clear();
}

AssertCapture::~AssertCapture() {
    std::lock_guard<std::mutex> lock(State().mutex);
    if (--State().captures == 0) State().records.clear();
}

std::vector<AssertRecord> AssertCapture::Records() const {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().records;
}

std::size_t AssertCapture::Count() const {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().records.size();
}

bool AssertCapture::Has(const char* message) const {
    std::lock_guard<std::mutex> lock(State().mutex);
    for (const AssertRecord& r : State().records)
        if (r.message == message) return true;
    return false;
}

}  // namespace moxcore::debug

#pragma once
// Threaded tests run their body under a deadline: a deadlock fails the test
// binary instead of hanging the whole test run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>

namespace vxtest {

// Runs body on another thread; when it has not finished within limit, the
// failure is recorded and the process ends at once.
inline void RunWithDeadline(const std::function<void()>& body, std::chrono::seconds limit = std::chrono::seconds(60)) {
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "deadlock: the work did not finish in time";
        std::_Exit(1);
    }
    done.get();
}

}  // namespace vxtest

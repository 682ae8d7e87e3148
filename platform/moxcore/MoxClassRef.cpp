/*
 * Throws the null-pointer exception, with an empty name for null, and turns what a top-level
 * function throws into a log entry and false.
 */
#include "platform/moxcore/MoxClassRef.h"

#include "platform/moxcore/MoxLogging.h"

namespace moxcore::config {

void DoThrowNullPtrException(const char* typeName) { throw NullPtrException(typeName ? typeName : ""); }

bool ExecuteTopLevelFunction(const std::function<void()>& f) {
    try {
        // An empty function counts as success.
        if (f) f();
        return true;
    } catch (...) {
        moxcore::logging::LogException(std::current_exception(), __FILE__, __LINE__, "moxcore::config::ExecuteTopLevelFunction");
        return false;
    }
}

}  // namespace moxcore::config

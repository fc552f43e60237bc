#pragma once

#include <functional>

namespace testsupport {

/// Runs the Qt event loop until `predicate` is true or `timeoutMs` has passed.
/// Returns the predicate's last value. Main thread only.
bool processEventsUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);

/// Folders of the running test binary's private environment.
struct TestEnvironment {
    static const char* home();
};

} // namespace testsupport

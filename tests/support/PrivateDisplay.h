#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace testsupport {

/// A virtual X server of the test process's own, so gl tests can run side by
/// side without their windows overlapping or one test's mouse moves and hit
/// tests seeing another's windows. Started only when the environment asks for
/// it (ORTIVEX_TEST_OWN_DISPLAY=1, which the gl tests' CTest entries set):
/// Xvfb picks a free display number itself (-displayfd, no race between
/// parallel tests) and DISPLAY points at it until the object is destroyed
/// (then the previous value comes back).
/// The server ends with the test process, also when the test crashes.
/// Without the variable nothing happens and the inherited display is used.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    /// False when a display was asked for and could not be started (error() says why).
    bool isValid() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    /// The display started (":N"), empty when none was asked for.
    const std::string& display() const { return display_; }

private:
    void start();

    pid_t server_ = -1;
    std::string display_;
    std::optional<std::string> previousDisplay_;
    std::optional<std::string> previousWayland_;
    std::string error_;
};

} // namespace testsupport

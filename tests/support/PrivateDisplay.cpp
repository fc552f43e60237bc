/*
 * Gives a test process its own X server when the environment asks for one. The constructor starts
 * Xvfb in a child process, waits on a pipe for its display number and then points DISPLAY at it;
 * the destructor puts the environment back and ends the server. A positive server_ marks a running
 * server, and after a failed start error_ holds the reason while the environment is left as it
 * was. Code that connects to a display has to come after construction, as it reads DISPLAY then.
 */
#include "support/PrivateDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Limits each wait for a byte, not the start as a whole.
constexpr int kServerStartTimeoutMs = 20000;

// Keeps an unset variable apart from an empty one, so that restoring can unset it again.
std::optional<std::string> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restoreEnvironment(const char* name, const std::optional<std::string>& value)
{
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

bool ownDisplayAsked()
{
    const char* value = std::getenv("ORTIVEX_TEST_OWN_DISPLAY");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

/// Reads the display number Xvfb writes to `fd` once it accepts clients.
std::string readDisplayNumber(int fd)
{
    // Collects digits up to the newline: "99" and a newline give "99". A timeout, an early end or
    // any other character gives an empty string, which the caller takes as failure.
    std::string number;
    pollfd p {fd, POLLIN, 0};
    while (true) {
        const int ready = ::poll(&p, 1, kServerStartTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {}; // the server ended before it was ready
        if (c == '\n')
            return number;
        if (c < '0' || c > '9')
            return {};
        number.push_back(c);
    }
}

} // namespace

PrivateDisplay::PrivateDisplay()
{
    if (ownDisplayAsked())
        start();
}

void PrivateDisplay::start()
{
    int pipeFds[2];
    // Close-on-exec keeps both ends out of programs started later; the child clears the flag on
    // the write end alone, for Xvfb to inherit.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error_ = std::string("cannot make a pipe for Xvfb: ") + std::strerror(errno);
        return;
    }
    // Made before the fork: in the child of a process with threads, allocating memory could hang
    // on a lock held by another thread.
    const std::string writeFd = std::to_string(pipeFds[1]);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) {
        error_ = std::string("cannot start Xvfb: ") + std::strerror(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return;
    }
    if (child == 0) {
        // Ends with the test process, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, its death signal will never come, so the
        // child leaves by itself.
        if (::getppid() != parent)
            ::_exit(127);
        ::fcntl(pipeFds[1], F_SETFD, 0);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
            ::dup2(devNull, STDERR_FILENO);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", writeFd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
            "tcp", "-noreset", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    server_ = child;
    ::close(pipeFds[1]);
    // The parent's write end must be closed by now. Otherwise a child that fails to start would
    // not show as end of file, and the read would wait for the full timeout.
    const std::string number = readDisplayNumber(pipeFds[0]);
    ::close(pipeFds[0]);
    if (number.empty()) {
        error_ = "Xvfb did not start (is it installed? scripts/install-deps.sh installs it)";
        ::kill(server_, SIGKILL);
        ::waitpid(server_, nullptr, 0);
        // The child is already killed and reaped, so the destructor must not signal this pid
        // again.
        server_ = -1;
        return;
    }
    display_ = ":" + number;
    // Saved before the overwrite below. WAYLAND_DISPLAY is removed as well, since a toolkit could
    // otherwise prefer the Wayland session to this server.
    previousDisplay_ = environmentValue("DISPLAY");
    previousWayland_ = environmentValue("WAYLAND_DISPLAY");
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
}

PrivateDisplay::~PrivateDisplay()
{
    if (server_ <= 0)
        return;
    restoreEnvironment("DISPLAY", previousDisplay_);
    restoreEnvironment("WAYLAND_DISPLAY", previousWayland_);
    ::kill(server_, SIGTERM);
    // Reaps the server so that no zombie stays behind, and waits again when a signal interrupts
    // the call.
    while (::waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace testsupport

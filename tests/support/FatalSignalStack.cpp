#include "support/FatalSignalStack.h"

#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

extern char** environ;

namespace testsupport {
namespace {

// Everything the handler needs is prepared here at installation: inside the
// handler only async-signal-safe calls are made (write, fork, execve,
// waitpid, kill, nanosleep, raise) and nothing is allocated, apart from what
// backtrace's unwinder does once it is loaded, which installation ensures.

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL};
constexpr int kMaxFrames = 128;
constexpr char kAddr2line[] = "/usr/bin/addr2line";
constexpr char kGdb[] = "/usr/bin/gdb";
constexpr int kAddr2lineSeconds = 60;
constexpr int kGdbSeconds = 180;

std::atomic<bool> installed {false};
char exePath[4096] = {};
std::uintptr_t exeBase = 0; ///< where the binary is loaded (file offsets are taken from it)
std::uintptr_t exeLow = 0; ///< its loaded code lies in [exeLow, exeHigh)
std::uintptr_t exeHigh = 0;
bool haveAddr2line = false;
bool allThreads = false;
alignas(16) char alternateStack[256 * 1024]; // the main thread's stack may be what overflowed

void writeText(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

/// `value` in base 16 (with "0x") or 10 into `out`, which must hold 24 characters.
void formatNumber(std::uintmax_t value, bool hex, char* out)
{
    char digits[24];
    int count = 0;
    const unsigned base = hex ? 16 : 10;
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && count < 20);
    int k = 0;
    if (hex) {
        out[k++] = '0';
        out[k++] = 'x';
    }
    while (count > 0)
        out[k++] = digits[--count];
    out[k] = '\0';
}

void writeNumber(std::uintmax_t value, bool hex)
{
    char text[24];
    formatNumber(value, hex, text);
    writeText(text);
}

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV (segmentation fault)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGABRT:
        return "SIGABRT (abort)";
    case SIGFPE:
        return "SIGFPE (arithmetic fault)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    default:
        return "fatal signal";
    }
}

/// Runs `argv` with its output on stderr and waits for it, at most `seconds`.
void runAndWait(const char* const* argv, int seconds)
{
    const pid_t child = ::fork();
    if (child < 0)
        return;
    if (child == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, STDIN_FILENO);
        ::execve(argv[0], const_cast<char* const*>(argv), environ);
        ::_exit(127);
    }
    const timespec pause {0, 50'000'000};
    for (int waited = 0; waited < seconds * 20; ++waited) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR))
            return;
        ::nanosleep(&pause, nullptr);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

/// This thread's frames that lie in the binary itself, as file offsets, read
/// by addr2line into function, file and line.
void symbolizeOwnFrames(void* const* frames, int count)
{
    static char offsets[kMaxFrames][24];
    static const char* argv[kMaxFrames + 10];
    int argc = 0;
    argv[argc++] = kAddr2line;
    argv[argc++] = "-C"; // demangled
    argv[argc++] = "-f"; // function names
    argv[argc++] = "-i"; // inlined frames too
    argv[argc++] = "-p"; // one line per frame
    argv[argc++] = "-e";
    argv[argc++] = exePath;
    const int first = argc;
    for (int i = 0; i < count && i < kMaxFrames; ++i) {
        const auto address = reinterpret_cast<std::uintptr_t>(frames[i]);
        if (address < exeLow || address >= exeHigh)
            continue;
        // A return address points past its call: one byte back is the call's line.
        formatNumber(address - exeBase - (i > 0 ? 1 : 0), true, offsets[i]);
        argv[argc++] = offsets[i];
    }
    argv[argc] = nullptr;
    if (argc == first)
        return;
    writeText("*** frames of this binary, with their source lines:\n");
    runAndWait(argv, kAddr2lineSeconds);
}

void printAllThreads()
{
    static char pidText[24];
    formatNumber(static_cast<std::uintmax_t>(::getpid()), false, pidText); // also in a forked child
    static const char* const argv[] = {
        kGdb, "-batch", "-nx", "-p", pidText, "-ex", "info threads", "-ex", "thread apply all bt", nullptr};
    writeText("*** every thread, as gdb sees them:\n");
    // Where the kernel restricts tracing to ancestors, this process allows its child.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    runAndWait(argv, kGdbSeconds);
}

void onFatalSignal(int sig, siginfo_t* info, void*)
{
    // SA_RESETHAND has put back the default action: a second fault, here or
    // on another thread, ends the process at once.
    const int savedErrno = errno;
    writeText("\n*** ");
    writeText(signalName(sig));
    if (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) {
        writeText(" at address ");
        writeNumber(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr), true);
    }
    const auto thread = static_cast<std::uintmax_t>(::syscall(SYS_gettid));
    writeText(" in thread ");
    writeNumber(thread, false);
    writeText(thread == static_cast<std::uintmax_t>(::getpid()) ? " (the main thread)\n"
                                                                : " (not the main thread)\n");
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    writeText("*** stack of the failing thread:\n");
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    if (haveAddr2line)
        symbolizeOwnFrames(frames, count);
    if (allThreads)
        printAllThreads();
    writeText("*** end of the stacks\n");
    errno = savedErrno;
    // Blocked until the handler returns, then delivered with the default
    // action: the process ends by this signal, as it would have.
    ::raise(sig);
}

int findExecutable(dl_phdr_info* info, std::size_t, void*)
{
    // The first object listed, with an empty name, is the executable.
    exeBase = info->dlpi_addr;
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X))
            continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        low = start < low ? start : low;
        high = start + segment.p_memsz > high ? start + segment.p_memsz : high;
    }
    if (high > low) {
        exeLow = low;
        exeHigh = high;
    }
    return 1; // only the first
}

} // namespace

void printStackOnFatalSignal()
{
    if (installed.exchange(true))
        return;
    const ssize_t length = ::readlink("/proc/self/exe", exePath, sizeof exePath - 1);
    exePath[length > 0 ? length : 0] = '\0';
    ::dl_iterate_phdr(findExecutable, nullptr);
    haveAddr2line = length > 0 && exeHigh > exeLow && ::access(kAddr2line, X_OK) == 0;
    const char* wanted = std::getenv("ORTIVEX_TEST_CRASH_ALL_THREADS");
    allThreads = !(wanted && std::strcmp(wanted, "0") == 0) && ::access(kGdb, X_OK) == 0;

    // The first backtrace loads the unwinder, which allocates: done here, not in the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    stack_t stack {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action { };
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int sig : kFatalSignals)
        ::sigaction(sig, &action, nullptr);
}

} // namespace testsupport

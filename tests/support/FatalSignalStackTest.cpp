#include "support/FatalSignalStack.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <csignal>
#include <cstdlib>

namespace {

[[gnu::noinline]] void writeThroughANullPointerOnPurpose()
{
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

[[gnu::noinline]] void abortOnPurpose()
{
    std::abort();
}

} // namespace

// The test mains install the handler; a crash then names the failing
// function with its file, and the process still ends by its own signal (so
// the test runner reports the crash as such).
TEST(FatalSignalStack, ACrashNamesTheFailingFunctionAndItsFileAndStillEndsByItsSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The crashing copy of the binary reads it at start: this thread's stack only, no gdb.
    qputenv("ORTIVEX_TEST_CRASH_ALL_THREADS", "0");
    EXPECT_EXIT(
        {
            testsupport::printStackOnFatalSignal();
            writeThroughANullPointerOnPurpose();
        },
        testing::KilledBySignal(SIGSEGV),
        "SIGSEGV \\(segmentation fault\\) at address 0x0 in thread [0-9]+ \\(the main thread\\)"
        "(.|\n)*writeThroughANullPointerOnPurpose(.|\n)*FatalSignalStackTest\\.cpp:[0-9]+");
    EXPECT_EXIT(
        {
            testsupport::printStackOnFatalSignal();
            abortOnPurpose();
        },
        testing::KilledBySignal(SIGABRT),
        "SIGABRT \\(abort\\)(.|\n)*abortOnPurpose(.|\n)*FatalSignalStackTest\\.cpp:[0-9]+");
    qunsetenv("ORTIVEX_TEST_CRASH_ALL_THREADS");
}

#pragma once

namespace testsupport {

/// Makes a test binary that dies of SIGSEGV, SIGBUS, SIGABRT, SIGFPE or
/// SIGILL say where: the failing thread's stack goes to stderr (each frame of
/// this binary with its function, file and line, read by addr2line), then the
/// signal takes its default action, so the process still ends by it (a core
/// where core dumps are on) and the test still fails.
///
/// Where gdb is installed, it prints the stacks of every thread as well (the
/// one that races the failing thread is often the one that tells the cause),
/// unless ORTIVEX_TEST_CRASH_ALL_THREADS=0 is in the environment.
///
/// Call once, early in main; later calls do nothing.
void printStackOnFatalSignal();

} // namespace testsupport

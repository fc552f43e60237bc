#pragma once

#include "support/QueuedDispatcher.h"
#include "tools/common/ToolJob.h"

#include <chrono>

namespace splinttest {

/// Lets every tool job worker of the process return, then runs what they
/// posted: the late results of cancelled jobs, which must change nothing.
/// False when a worker is still busy after a minute.
inline bool runLatePosts(testsupport::QueuedDispatcher& dispatcher)
{
    if (!ToolJobRunner::waitForWorkers(std::chrono::minutes(1)))
        return false;
    dispatcher.runAll();
    return true;
}

} // namespace splinttest

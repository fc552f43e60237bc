#pragma once

#include <functional>

/// A ToolJobServices::launch that starts each job on Qt's global thread pool
/// instead of a thread of its own: for tools whose work is short and
/// frequent, and whose tests wait for the pool (QThreadPool::waitForDone).
/// Never throws; the pool queues a job while all its threads are busy.
std::function<void(std::function<void()> work)> qtPoolLaunch();

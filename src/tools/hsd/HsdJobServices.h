#pragma once

#include "tools/common/ToolJob.h"

#include <functional>
#include <future>
#include <utility>

/// How a helmet-opening tool starts its worker when a test replaces the
/// default thread: runs `job` now or later and hands back its future. May
/// throw (std::system_error) when no thread can be created.
using HsdWorkerLauncher = std::function<std::future<void>(std::function<void()> job)>;

/// `launcher` as a ToolJobServices::launch; empty for an empty launcher (the
/// runner starts a thread of its own). The future is not kept, so a launcher
/// whose future waits when it is dropped (std::async) runs the job to its end
/// before the start returns.
inline std::function<void(std::function<void()>)> hsdLaunchThrough(HsdWorkerLauncher launcher)
{
    if (!launcher)
        return {};
    return [launcher = std::move(launcher)](std::function<void()> job) { launcher(std::move(job)); };
}

/// The job services of a helmet-opening tool: the dispatcher, command manager
/// and gate of its context (a null context, or a null member, leaves that
/// service out) and the worker started through `launcher`.
template <class Context> ToolJobServices hsdJobServices(const Context* context, HsdWorkerLauncher launcher)
{
    if (!context)
        return {};
    return {context->dispatcher, context->commands, context->gate, hsdLaunchThrough(std::move(launcher))};
}

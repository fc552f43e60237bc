#pragma once

#include "tools/common/MeshToolDependencies.h"

/// Services of the splint tools that run geometry on a worker thread: the
/// whole-mesh tool record plus the dispatcher through which the worker hands
/// its progress and result back to the main thread. Filled by the tool
/// container; not owned by the tools, and it outlives them.
struct SplintToolContext : MeshToolDependencies {
    IMainThreadDispatcher* dispatcher = nullptr;
};

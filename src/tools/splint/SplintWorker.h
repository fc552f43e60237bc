#pragma once

#include <vtkSmartPointer.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <future>
#include <memory>

class IMainThreadDispatcher;
class vtkPolyData;

namespace splint {

/// The worker of the splint tools' asynchronous apply: on a new std::async
/// thread it posts `progress(10)`, runs `compute` (an exception counts as a
/// null result), posts `progress(90)` and then `finish(result)`, in that
/// order, through `dispatcher`. Each posted call runs on the main thread and
/// only while `alive` is still true, so nothing reaches a handler that is
/// gone. Throws what std::async throws when no thread can be started.
std::future<void> launchSplintWorker(IMainThreadDispatcher* dispatcher,
    std::shared_ptr<std::atomic<bool>> alive, std::function<vtkSmartPointer<vtkPolyData>()> compute,
    std::function<void(int)> progress, std::function<void(vtkSmartPointer<vtkPolyData>)> finish);

/// Ends a handler's workers as it goes: no posted call reaches the handler
/// any more (`alive` turns false), each flag of `cancels` asks running
/// geometry to stop, and every valid future of `workers` is waited for.
void retireSplintWorkers(std::atomic<bool>& alive, std::initializer_list<std::atomic<bool>*> cancels,
    std::initializer_list<std::future<void>*> workers);

} // namespace splint

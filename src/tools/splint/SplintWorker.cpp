/*
 * Runs one geometry computation on its own thread and posts progress and result to the main
 * thread, where a shared flag is read again just before each call. Retiring clears that flag
 * first, then raises the cancel flags and blocks until the threads have ended.
 */
#include "tools/splint/SplintWorker.h"

#include "core/IMainThreadDispatcher.h"

#include <vtkPolyData.h>

#include <exception>
#include <utility>

namespace splint {

std::future<void> launchSplintWorker(IMainThreadDispatcher* dispatcher,
    std::shared_ptr<std::atomic<bool>> alive, std::function<vtkSmartPointer<vtkPolyData>()> compute,
    std::function<void(int)> progress, std::function<void(vtkSmartPointer<vtkPolyData>)> finish)
{
    return std::async(std::launch::async,
        [dispatcher, alive = std::move(alive), compute = std::move(compute), progress = std::move(progress),
            finish = std::move(finish)]() {
            auto report = [&](int percent) {
                // Captures copies, because the posted call may run after the worker's lambda and
                // everything it held are gone.
                dispatcher->post([alive, progress, percent]() {
                    if (alive->load(std::memory_order_acquire))
                        progress(percent);
                });
            };
            report(10);
            vtkSmartPointer<vtkPolyData> result;
            try {
                result = compute();
            } catch (const std::exception&) {
                result = nullptr;
            }
            report(90);
            dispatcher->post([alive, finish, result]() {
                if (alive->load(std::memory_order_acquire))
                    finish(result);
            });
        });
}

void retireSplintWorkers(std::atomic<bool>& alive, std::initializer_list<std::atomic<bool>*> cancels,
    std::initializer_list<std::future<void>*> workers)
{
    alive.store(false, std::memory_order_release);
    for (std::atomic<bool>* cancel : cancels)
        cancel->store(true, std::memory_order_release);
    // Waiting on an empty future is undefined, so a worker that was never started is skipped.
    for (std::future<void>* worker : workers)
        if (worker->valid())
            worker->wait();
}

} // namespace splint

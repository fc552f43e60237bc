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

} // namespace splint

// Compiled as C++17 (see src/CMakeLists.txt): Debian's vtkSMPTools.h does not
// compile as C++20 with GCC 12. Keep every vtkSMPTools call in this file.
#include "tools/geom/SerialVtkSmp.h"

#include <tbb/task_arena.h>
#include <vtkSMPTools.h>

namespace geom {

std::mutex& vtkSmpConfigMutex()
{
    static std::mutex mutex;
    return mutex;
}

void runWithSerialVtkSmp(const std::function<void()>& work)
{
    if (!work)
        return;
    std::lock_guard<std::mutex> lock(vtkSmpConfigMutex());
    vtkSMPTools::Config config;
    config.MaxNumberOfThreads = 1;
    config.NestedParallelism = false;
    // LocalScope restores the previous configuration when the lambda returns
    // or throws. The oneTBB backend honours the thread limit in its loops but
    // not in vtkSMPTools::Sort, which runs tbb::parallel_sort in the caller's
    // arena: the order it leaves among equal keys (the point buckets of a
    // static locator, hence which coincident points a merge joins) then
    // depends on scheduling. A one-thread arena makes that sort serial too.
    tbb::task_arena oneThread(1);
    oneThread.execute([&]() { vtkSMPTools::LocalScope(config, [&]() { work(); }); });
}

} // namespace geom

// Compiled as C++17 (see src/CMakeLists.txt): Debian's vtkSMPTools.h does not
// compile as C++20 with GCC 12. Keep every vtkSMPTools call in this file.
#include "tools/geom/SerialVtkSmp.h"

#include <tbb/task_arena.h>

#include <vtkAbstractCellLocator.h>

namespace geom {

void runWithSerialVtkSmp(const std::function<void()>& work)
{
    if (!work)
        return;
    // VTK's oneTBB backend runs its loops and its sort (tbb::parallel_for,
    // tbb::parallel_sort) in the caller's arena as long as nobody has given
    // VTK a thread count of its own, which this program never does. An arena
    // of one thread therefore makes every VTK loop inside `work` serial, for
    // this call only: the order a sort leaves among equal keys (the point
    // buckets of a static locator, hence which coincident points a merge
    // joins) no longer depends on scheduling.
    //
    // VTK's process-wide configuration (vtkSMPTools::LocalScope) is not
    // touched on purpose: entering and leaving a scope re-initialises the
    // backend's shared arena while other threads may be running VTK loops in
    // it, which aborted those threads now and then.
    tbb::task_arena oneThread(1);
    oneThread.execute([&]() { work(); });
}

void buildLocatorSerially(vtkAbstractCellLocator* locator)
{
    if (locator)
        runWithSerialVtkSmp([locator] { locator->BuildLocator(); });
}

} // namespace geom

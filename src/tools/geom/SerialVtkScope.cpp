// Compiled as C++17 (see src/CMakeLists.txt): vtkSMPTools.h of VTK 9.1 does
// not compile as C++20 with GCC 12.
#include "tools/geom/SerialVtkScope.h"

#include <vtkSMPTools.h>

#include <mutex>

namespace geom {

void runWithSerialVtk(const std::function<void()>& work)
{
    // VTK's SMP configuration is one process-wide object and LocalScope saves
    // and restores it unguarded: two overlapping scopes on different threads
    // could restore each other's settings. One scope at a time.
    static std::mutex scopeMutex;
    const std::lock_guard lock(scopeMutex);
    const vtkSMPTools::Config config(1, vtkSMPTools::GetBackend(), false);
    vtkSMPTools::LocalScope(config, [&work]() { work(); });
}

} // namespace geom

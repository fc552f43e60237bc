// Compiled as C++17 (see src/CMakeLists.txt): Debian's vtkSMPTools.h does not
// compile as C++20 with GCC 12. Keep every vtkSMPTools call in this file.
#include "tools/geom/SerialVtkSmp.h"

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
    // or throws.
    vtkSMPTools::LocalScope(config, [&]() { work(); });
}

} // namespace geom

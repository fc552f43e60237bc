#pragma once

#include <functional>

namespace geom {

/// Runs `work` on the calling thread with VTK's SMP tools limited to one
/// thread (current backend, nested parallelism off), so that VTK filters
/// inside it run single-threaded. The previous SMP settings are restored
/// afterwards, also when `work` throws (the exception passes through).
///
/// VTK's SMP header does not compile as C++20 with GCC 12, so the scope lives
/// in its own translation unit compiled as C++17. The setting is process-wide
/// while it lasts, so scopes on different threads run one after the other;
/// `work` must not open another scope.
///
/// VTK 9.1's threaded point merge (vtkStaticCleanPolyData) sometimes leaves
/// exactly coincident points unmerged; callers that need every coincident
/// point joined run it here.
void runWithSerialVtk(const std::function<void()>& work);

} // namespace geom

#pragma once

#include <functional>
#include <mutex>

/// VTK's SMP configuration is process-wide: a local scope that limits it
/// changes it for every thread until the scope ends. Kernels that need VTK's
/// own parallel code (locators, normals, distance functions) to run on one
/// thread set it up through these helpers, so that two workers never
/// interleave their changes.
namespace geom {

/// The one process-wide mutex that guards every change of VTK's SMP
/// configuration (cut bands, symmetry-plane detection, ...).
std::mutex& vtkSmpConfigMutex();

/// Runs `work` while VTK's SMP tools are limited to one thread (the current
/// backend kept, nested parallelism off) inside a oneTBB arena of one thread
/// (VTK's sort bypasses the thread limit), holding `vtkSmpConfigMutex()` for
/// the whole call. The previous configuration is restored afterwards, also
/// when `work` throws (the exception passes on). Keep `work` short: other
/// threads that need the scope wait for it; `work` must not open another scope.
///
/// VTK 9.1's threaded point merge (vtkStaticCleanPolyData) sometimes leaves
/// exactly coincident points unmerged; callers that need every coincident
/// point joined run it here.
void runWithSerialVtkSmp(const std::function<void()>& work);

} // namespace geom

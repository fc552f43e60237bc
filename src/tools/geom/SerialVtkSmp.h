#pragma once

#include <functional>

/// Kernels that need VTK's own parallel code (locators, normals, distance
/// functions) to run on one thread, for results that do not depend on the
/// scheduling, call it through this helper.
namespace geom {

/// Runs `work` inside a oneTBB arena of one thread, so that VTK's loops and
/// sorts in it (oneTBB backend) run serially on the calling thread. Nothing
/// process-wide changes: other threads keep VTK's full parallelism, and
/// several callers may run at once. An exception from `work` passes on.
///
/// VTK 9.1's threaded point merge (vtkStaticCleanPolyData) sometimes leaves
/// exactly coincident points unmerged; callers that need every coincident
/// point joined run it here.
void runWithSerialVtkSmp(const std::function<void()>& work);

} // namespace geom

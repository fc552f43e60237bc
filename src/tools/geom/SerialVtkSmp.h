#pragma once

#include <functional>

class vtkAbstractCellLocator;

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

/// Builds `locator` (its data set already set) on the calling thread alone.
/// A static cell locator keeps the cells of each bin in the order its
/// threaded sort leaves them, and answers a query that several cells meet
/// equally near (a shared vertex or edge) with the first of them: built on
/// several threads, the face a query returns, and so a normal, a lock or a
/// hole placed from it, changes from run to run. Built here, it depends on
/// the surface alone. Costs a few milliseconds on a scan of a million faces.
void buildLocatorSerially(vtkAbstractCellLocator* locator);

} // namespace geom

#pragma once

#include "tools/hsd/geometry/HoleLayout.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class vtkPolyData;

/// One region a hole layout is restricted to: a closed loop drawn on the
/// shell and a point inside it (the mean of the loop's marker centres).
struct HoleRegionInput {
    vtkSmartPointer<vtkPolyData> loop; ///< the loop's sampled curve (a polyline), owned copy
    std::array<double, 3> seed {0.0, 0.0, 0.0};
};

/// The cells of the regions: one set per region and their union.
struct HoleRegionCells {
    HoleCellSet unionSet;
    std::vector<HoleCellSet> perRegion;
};

/// The surface the hole layouts and the cut work on: `mesh` triangulated
/// (lines dropped) with point and cell normals, consistently and outward
/// oriented, no splitting. Null for a null mesh. `mesh` is not modified.
vtkSmartPointer<vtkPolyData> prepareHoleMesh(vtkPolyData* mesh);

/// The cells of `surface` on the seed's side of each region's loop
/// (SplineLoopCutService::seedSideCells), in input order. A region whose
/// cells cannot be resolved contributes an empty set. Reads only; any thread.
HoleRegionCells holeRegionCells(vtkPolyData* surface, const std::vector<HoleRegionInput>& regions);

/// What the hole tool's worker does on Apply, on a copy of the shell that it
/// owns: prepare the surface, lay the holes out (over the regions when
/// `regions` is not empty, else the whole surface) and cut them with
/// PatternCuttingService (default semi-axes the mean of the two radii,
/// border edges refined to max(min radius / 12, 0.0625) mm).
///
/// `progress` (may be empty) receives 10, 40 and then 40 + 6·p/10 for the
/// cut's own progress p. `cancel` may be null. Null when no hole fits, when
/// cancelled or when the cut fails; never a partial result. May throw
/// std::bad_alloc. Runs on the calling thread.
vtkSmartPointer<vtkPolyData> runHoleCutJob(vtkPolyData* work, const HoleParams& params,
    const std::vector<HoleRegionInput>& regions, const std::function<void(int)>& progress,
    const std::atomic<bool>* cancel);

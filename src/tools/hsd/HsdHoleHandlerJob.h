#pragma once

#include "tools/hsd/geometry/HoleLayout.h"

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <utility>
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
/// oriented, no splitting. Null for a null mesh and when `cancel` (may be
/// null; the filters check it) was set. `mesh` is not modified.
vtkSmartPointer<vtkPolyData> prepareHoleMesh(vtkPolyData* mesh, const std::atomic<bool>* cancel = nullptr);

/// The cells of `surface` on the seed's side of each region's loop
/// (SplineLoopCutService::seedSideCells), in input order. A region whose
/// cells cannot be resolved contributes an empty set. `cancel` (may be null)
/// is checked between regions; once set, the remaining regions stay empty.
/// Reads only; any thread.
HoleRegionCells holeRegionCells(vtkPolyData* surface, const std::vector<HoleRegionInput>& regions,
    const std::atomic<bool>* cancel = nullptr);

/// What the hole cut hands back.
struct HoleCutJobResult {
    HoleCutJobResult() = default;
    /// A cut's shell without a reason (null: it failed and does not say why).
    HoleCutJobResult(vtkSmartPointer<vtkPolyData> cut) : mesh(std::move(cut)) {}

    vtkSmartPointer<vtkPolyData> mesh; ///< the cut shell; null unless it succeeded
    bool cancelled = false; ///< the cancel flag stopped the job (no mesh)
    /// Why there is no mesh when the input was refused, no hole fits or the
    /// cut failed, for the user; empty on success and on a cancel.
    UserReason failure;
};

/// What runHoleCutJob does, with the reason for a missing mesh. Refuses (with
/// `failure`) a null or cell-less shell, one with a non-finite point or out of
/// scale (geom::pointsUsable) and whatever layoutHoles refuses. `cancel` (may
/// be null) is checked between the phases and inside the layout, the
/// preparation filters and the cut; a cancelled job returns `cancelled` and
/// no mesh. Never throws (running out of memory is a `failure`). Runs on the
/// calling thread.
HoleCutJobResult runHoleCut(vtkPolyData* work, const HoleParams& params,
    const std::vector<HoleRegionInput>& regions, const std::function<void(int)>& progress,
    const std::atomic<bool>* cancel);

/// What the hole tool's worker does on Apply, on a copy of the shell that it
/// owns: prepare the surface, lay the holes out (over the regions when
/// `regions` is not empty, else the whole surface) and cut them with
/// PatternCuttingService (default semi-axes the mean of the two radii,
/// border edges refined to max(min radius / 12, 0.0625) mm).
///
/// `progress` (may be empty) receives 10, 40 and then 40 + 6·p/10 for the
/// cut's own progress p. `cancel` may be null. Null when no hole fits, when
/// cancelled, when runHoleCut refuses the input or when the cut fails; never a
/// partial result. Never throws. Runs on the calling thread.
vtkSmartPointer<vtkPolyData> runHoleCutJob(vtkPolyData* work, const HoleParams& params,
    const std::vector<HoleRegionInput>& regions, const std::function<void(int)>& progress,
    const std::atomic<bool>* cancel);

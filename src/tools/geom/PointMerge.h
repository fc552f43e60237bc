#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <atomic>
#include <string>

class vtkPolyData;

namespace geom {

struct PointMergeParams {
    /// Merge distance: millimetres when `toleranceIsAbsolute`, otherwise a
    /// fraction (0..1) of the input's bounding-box diagonal. 0 merges only
    /// exactly equal points.
    double tolerance = 0.0;
    bool toleranceIsAbsolute = true;
    /// Optional; checked between the phases and inside the loops over points
    /// and cells. A cancelled merge gives no mesh.
    const std::atomic<bool>* cancel = nullptr;
};

struct PointMergeResult {
    bool cancelled = false;
    std::string failure; ///< why there is no mesh; empty on success or cancel
    vtkSmartPointer<vtkPolyData> mesh; ///< null unless merged
    vtkIdType mergedPoints = 0; ///< used input points that joined an earlier one
    vtkIdType droppedCells = 0; ///< cells left with too few distinct corners
};

/// The point merge vtkCleanPolyData performs with point merging on and no
/// cell conversion, computed in parallel and cancellable:
///
/// - points are taken in the order the cells first use them (verts, lines,
///   polys, strips, each corner in turn); a point within the tolerance of a
///   point kept before it joins that point and takes its position, otherwise
///   it is kept with the next output id. Points no cell uses are left out.
///   Point data comes from the kept point.
/// - in each cell, consecutive corners that merged into one are joined; a
///   polygon also loses a last corner equal to its first. Verts keep at least
///   one corner, lines two, polys three, strips four; cells with fewer are
///   dropped, the cell data of the rest follows them.
///
/// Within one tolerance of a point there is normally one kept point. Where
/// two kept points, farther apart than the tolerance, both lie within it, the
/// earlier one is taken; VTK takes whichever its locator buckets list first.
///
/// Refused (failure set, input untouched) for a null mesh, unusable
/// coordinates (see pointsUsable) or a tolerance that is negative or not
/// finite. Reads the input only; any thread.
PointMergeResult mergePoints(vtkPolyData* mesh, const PointMergeParams& params = {});

} // namespace geom

#pragma once

#include <vector>

class vtkPolyData;
class vtkStaticPointLocator;

namespace splint {

/// The cells of a mesh ordered by the smallest distance at their first three
/// corners, for testing many depths against one distance field without
/// visiting the whole mesh each time. With no keep offset a point's keep
/// value only falls as its distance grows, so a cell crosses a level exactly
/// when its nearest corner is inside and its farthest outside; the order and
/// the per-block farthest distances leave only the cells around the level to
/// look at. Holds ids and distances only (no mesh), so it can be built on a
/// worker from a copy of the mesh with the same ids. Immutable once built.
class PalmarDepthIndex {
public:
    PalmarDepthIndex() = default;
    /// Unusable (see usable()) when the field does not fit the mesh, holds a
    /// value that is not finite, or the mesh has cells of more than one kind
    /// (vertices, lines, polygons, strips).
    PalmarDepthIndex(vtkPolyData* mesh, const std::vector<double>& dist);

    bool usable() const { return usable_; }
    bool fits(vtkPolyData* mesh, const std::vector<double>& dist) const;

    /// Ids of a superset of the cells that cross `level` with no keep offset
    /// (for assemblePalmarLoopGraph); none for a level that is not finite.
    std::vector<long long> cellsAcross(double level) const;

private:
    bool usable_ = false;
    long long pointCount_ = 0;
    long long cellCount_ = 0;
    // One entry per cell of at least three points, in order of bucket.
    std::vector<long long> cell_;
    std::vector<double> nearest_;
    std::vector<double> farthest_;
    // Buckets of the nearest distance: non-decreasing along the order.
    std::vector<long long> bucketStart_; ///< one more than there are buckets
    std::vector<double> bucketNearest_; ///< smallest nearest distance of each bucket
    std::vector<double> blockFarthest_; ///< largest farthest distance of each block of kBlock entries
};

/// isPalmarDepthFeasible through the index (built from `mesh` and `dist`);
/// falls back to the full scan when the index is unusable or does not fit.
bool isPalmarDepthFeasible(const PalmarDepthIndex& index, vtkPolyData* mesh, vtkStaticPointLocator* locator,
    const std::vector<double>& dist, double level, double diagonal);

} // namespace splint

#pragma once

#include <array>
#include <functional>
#include <vector>

namespace geom {

/// A rows x columns grid of points, row-major: point (i, j) has index i x columns + j.
struct PointGrid {
    int rows = 0;
    int columns = 0;
    std::vector<std::array<double, 3>> points; ///< rows x columns entries, mm
    std::vector<std::array<double, 3>> normals; ///< optional guidance normals, rows x columns entries
    std::vector<double> columnParameters; ///< one value per column, passed to `thicknessAt`
};

struct GridThickenParams {
    const PointGrid* grid = nullptr; ///< not owned; null gives the empty result
    double thickness = 0.0; ///< constant total thickness, mm; negative counts as 0
    std::function<double(double)> thicknessAt {}; ///< optional: column parameter -> total thickness, mm
    int normalSmoothingPasses = 0; ///< 3 x 3 averaging passes, clamped to 0 … 4
    bool useGridNormals = false; ///< orient (and back up) normals by the grid's normals
};

/// The two offset sheets of a thickened grid.
struct ThickenedGrid {
    int rows = 0;
    int columns = 0;
    std::vector<std::array<double, 3>> minusSide; ///< P - N x h
    std::vector<std::array<double, 3>> plusSide; ///< P + N x h
    std::vector<std::array<double, 3>> normals; ///< unit normals N used for the offset
    double meanThickness = 0.0; ///< mean total thickness over the columns, mm
};

/// Offsets the grid along its normals to both sides by half the thickness of
/// each column. Normals come from central differences along the columns and
/// rows ((column difference) x (row difference)), fall back to (0, 0, 1) or
/// the guidance normal, are turned to agree with the guidance normals when
/// asked, and are averaged over 3 x 3 blocks `normalSmoothingPasses` times.
/// A per-column callback thickness is used only when `columnParameters` has
/// one value per column. Empty result for a null grid, rows or columns <= 1,
/// or a point count other than rows x columns. Pure function.
ThickenedGrid thickenGrid(const GridThickenParams& params);

} // namespace geom

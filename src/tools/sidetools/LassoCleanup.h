#pragma once

#include <array>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class vtkRenderer;

/// World to display projection of one renderer at one moment: a homogeneous
/// world-to-view matrix (row-major) followed by the renderer's affine view to
/// display mapping. Display pixels have their origin at the lower left.
struct DisplayProjection {
    std::array<double, 16> worldToView {};
    double scaleX = 1.0, offsetX = 0.0; ///< display x = scaleX * view x + offsetX
    double scaleY = 1.0, offsetY = 0.0; ///< display y = scaleY * view y + offsetY

    /// Display x, y of a world point; what the renderer's world to view to
    /// display conversion gives for (x, y, z, 1).
    std::array<double, 2> project(const double world[3]) const;
};

/// The projection of `renderer`'s current camera, viewport and window size;
/// false without a renderer, its camera or its window. Main thread.
bool displayProjectionOf(vtkRenderer* renderer, DisplayProjection& out);

/// Whether display point (px, py) lies inside the closed polygon `lasso`
/// (last point joined to the first) by the even-odd rule. An edge counts only
/// when exactly one end lies strictly above py (half-open), so a horizontal
/// edge never counts; a self-crossing loop leaves regions enclosed an even
/// number of times outside.
bool pointInLasso(const std::vector<std::array<double, 2>>& lasso, double px, double py);

struct LassoCleanupParams {
    std::vector<std::array<double, 2>> lasso; ///< display pixels, drawing order; at least 3
    DisplayProjection projection;
};

struct LassoCleanupResult {
    /// The mesh without every cell that has a vertex projecting inside the
    /// lasso (through the whole depth of the mesh), unused points removed and
    /// coincident points merged; null when nothing is removed or the input
    /// is unusable. Empty (no cells) when every cell is removed.
    vtkSmartPointer<vtkPolyData> mesh;
    vtkIdType removedCells = 0;
    vtkIdType keptCells = 0;
};

/// Removes the cells of `mesh` that have at least one vertex inside the
/// lasso. Reads `mesh` only. Nothing (null mesh in the result) for a null
/// mesh, no points, fewer than 3 lasso points or no vertex inside, and
/// (refused) for a mesh point, lasso point or projection value that is not
/// finite. Points far from the scan are worked like any other: cutting away
/// a stray scanner vertex is what the lasso is for.
/// Projects and tests the points in parallel; cost points x lasso points for
/// the points within the lasso's bounding box, constant for the others.
LassoCleanupResult removeCellsInLasso(vtkPolyData* mesh, const LassoCleanupParams& params);

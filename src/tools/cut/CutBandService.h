#pragma once

#include "tools/cut/CutBand.h"

#include <array>
#include <functional>
#include <utility>
#include <vector>

class vtkDataSet;
class vtkDoubleArray;
class vtkPolyData;

/// Builds cut bands and classifies mesh cells against them. Static operations
/// only, no state; each runs on the caller's thread (in practice a worker) and
/// only reads its inputs, which nobody may modify meanwhile.
///
/// Process-wide state: the counter of the open-ribbon debug dumps (atomic). The
/// distance function is set up with VTK's loops run serially on the calling
/// thread (geom::runWithSerialVtkSmp).
class CutBandService {
public:
    using Vec3 = std::array<double, 3>;
    using Progress = std::function<void(int)>;

    /// Builds the band of `curve` (its points in order) on `mesh`.
    /// `extendOpenEnds` non-zero thins an open curve and pushes ends that come
    /// within 2 x halfWidth of the mesh border past it. `requestedHalfWidth` >
    /// 0 asks for a kerf of that half-width (mm): on an open curve with
    /// extension on, the distances then become unsigned with end caps.
    /// Progress receives 2, 8, 18, 25 and 32 (when set).
    /// Never throws for bad geometry: a missing input, a mesh or curve that is
    /// not usable (geom::pointsUsable), a half-width that is not a number, a
    /// curve that projects to fewer than 3 points or an empty ribbon give a
    /// band with valid false.
    /// With the environment variable CRACK_DUMP_OPEN set (a directory), an open
    /// band with extension on writes "<k>_open_ribbon.vtp" and
    /// "<k>_open_mesh_f.vtp" there; writer failures are ignored.
    static CutBand buildBand(vtkDataSet* mesh, vtkPolyData* curve, int extendOpenEnds, const Progress& progress,
        double requestedHalfWidth);

    /// A one-component point array named `name` holding `distances` (one
    /// tuple per mesh point), as the cut services attach them to band pieces.
    static vtkSmartPointer<vtkDoubleArray> distanceArray(const char* name, const std::vector<double>& distances);

    /// min(0.2 D, max(1e-5 D, w)): the kerf half-width for a requested w (mm)
    /// on a mesh of diagonal D; the lower bound is applied first.
    static double kerfHalfWidth(double diagonal, double requestedHalfWidth);

    /// The mesh with consistent, auto-oriented point normals (no splitting);
    /// null when `mesh` is not a polydata.
    static vtkSmartPointer<vtkPolyData> meshWithPointNormals(vtkDataSet* mesh);
    /// Unit surface normal at `point` of cell `cellId`, interpolated from the
    /// point normals (barycentric over the first three vertices); (0, 0, 1)
    /// when anything is missing or degenerate.
    static Vec3 curvePointNormal(vtkPolyData* normalsMesh, vtkIdType cellId, const double point[3]);
    /// Makes consecutive normals agree in orientation, then averages each with
    /// its two neighbours (wrapping on a closed curve).
    static void smoothCurveNormals(std::vector<Vec3>& normals, bool closed);
    /// Drops points closer than a quarter of the mean spacing to the last kept
    /// one (the last point replaces the last kept one instead).
    static void thinCurvePoints(CutBand& band);
    /// Pushes each open end that lies within `snapDistance` of the mesh border
    /// out along the curve's direction by (distance to the border + overshoot).
    /// Returns whether the start and the end were extended.
    static std::pair<bool, bool> extendOpenEndsToBorder(
        CutBand& band, vtkDataSet* mesh, double snapDistance, double overshoot);
    /// Two points per curve point (p +- h n) joined by quads; empty polydata
    /// for fewer than 2 points or a normal count that does not match.
    static vtkSmartPointer<vtkPolyData> buildRibbon(
        vtkPoints* points, const std::vector<Vec3>& normals, bool closed, double halfWidth);
    /// Triangles with consistent point normals; null when nothing is left.
    static vtkSmartPointer<vtkPolyData> triangulateRibbon(vtkPolyData* ribbon);

    /// The end limits of an open curve, for trimmedBandCellMask.
    struct EndTrim {
        std::vector<Vec3> points; ///< the curve points
        Vec3 startDirection {0.0, 0.0, 0.0}; ///< unit, from the first point that differs from point 0 toward it
        Vec3 endDirection {0.0, 0.0, 0.0};   ///< unit, from the last point that differs from the end toward it
        double limit = 0.0;                  ///< how far past an end a cell may reach (mm)
    };
    static EndTrim makeEndTrim(vtkPoints* curvePoints, double limit);

    /// What the band masks read of one surface and its distances, built once
    /// per band (on a worker): a private shallow copy of the mesh with its cells
    /// and links built, and the per-cell facts that do not depend on the kerf
    /// width. The masks then only read it, from any number of threads at once;
    /// the caller's mesh is never changed (VTK builds cells and links lazily on
    /// a mesh that is only read, so the masks never read the caller's mesh).
    struct CellIndex {
        vtkSmartPointer<vtkPolyData> mesh; ///< copy of the surface with cells and links built; null for none
        std::vector<char> straddles; ///< a vertex with distance >= 0 and one below 0 (cells of 3+ points)
        std::vector<double> nearest; ///< smallest |distance| over the cell's vertices (+inf without any)
    };
    /// The index of `mesh` (any cell types) for `distances` (one per point; a
    /// missing value counts as 0). An empty index for a null mesh.
    static CellIndex indexCells(vtkPolyData* mesh, const std::vector<double>& distances);

    /// Band mask (1 per band cell) flooded from `seedCells` through edge
    /// neighbours that straddle the ribbon (a vertex with distance >= 0 and one
    /// below 0). A seed that does not straddle starts the flood next to it.
    static std::vector<char> bandCellMask(
        vtkPolyData* mesh, const std::vector<double>& distances, const std::vector<vtkIdType>& seedCells);
    /// The same flood for an open curve: cells flagged in `nearMask` are
    /// admitted too, and cells lying wholly more than `limit` past an end of
    /// the curve stay out.
    static std::vector<char> trimmedBandCellMask(vtkPolyData* mesh, const std::vector<double>& distances,
        const std::vector<vtkIdType>& seedCells, vtkPoints* curvePoints, const std::vector<char>* nearMask,
        double limit);
    /// The same from a prepared index: the cells admitted besides the
    /// straddling ones are those with a vertex whose |distance| < nearTolerance
    /// (none for nearTolerance <= 0). Reads `index` only.
    static std::vector<char> trimmedBandCellMask(const CellIndex& index,
        const std::vector<vtkIdType>& seedCells, vtkPoints* curvePoints, double nearTolerance, double limit);
    /// 1 for every cell with a vertex whose |distance| < tolerance.
    static std::vector<char> nearBandCellMask(
        vtkPolyData* mesh, const std::vector<double>& distances, double tolerance);
    /// Side label of every cell: +1 or -1 for cells outside the band, grown
    /// from the band's edge neighbours (sign of their farthest vertex), and
    /// parts not reached from the band labelled from their lowest cell; band
    /// cells keep 0.
    static std::vector<signed char> labelWholeSides(
        vtkPolyData* mesh, const std::vector<double>& distances, const std::vector<char>& bandMask);

private:
    static std::vector<char> floodBandMask(const CellIndex& index, const std::vector<vtkIdType>& seedCells,
        const EndTrim* trim, const std::vector<char>* nearMask, double nearTolerance);
};

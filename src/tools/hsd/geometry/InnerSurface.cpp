/*
 * Cuts the cavity-side skin out of a thick-walled shell and thins a surface to a target point
 * count; both results are new meshes. The extraction orients the shell's normals out of the
 * material, tabulates its cells, marks triangles that face the point centroid and have an opposite
 * skin behind them, smooths that marking and keeps the largest connected patch. The tables, the
 * marking and the patch are indexed by the cell ids of the oriented mesh, so they hold only as
 * long as that mesh keeps its cells. The links built while orienting are needed before the
 * neighbour table can be filled.
 */
#include "tools/hsd/geometry/InnerSurface.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellLocator.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkDecimatePro.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;
using TrianglePoints = std::array<vtkIdType, 3>;

// Compared with the dot product of two unit normals, so the skins may deviate from exactly
// opposite by about 26 degrees; a tilt of 30 degrees gives -0.87 and fails.
constexpr double kOppositeSkinDot = -0.9; ///< the ray must leave through a skin facing the other way
constexpr double kRayStartMm = 0.001; ///< the ray starts this far behind the candidate
// Fraction of the bounding box diagonal searched behind a triangle, so the reach scales with the
// part: a 400 mm diagonal gives 100 mm, and a thicker wall finds no opposite skin.
constexpr double kRayLengthOfDiagonal = 0.25;

double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// The shell triangulated, its cells ordered consistently and their normals
/// pointing out of the solid; null when that leaves no usable cell normals.
vtkSmartPointer<vtkPolyData> orientedShell(vtkPolyData* shell)
{
    vtkNew<vtkTriangleFilter> triangulate;
    triangulate->SetInputData(shell);
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputConnection(triangulate->GetOutputPort());
    // Splitting would duplicate points along sharp edges; neighbours are matched by shared point
    // ids, so each such edge would then look like an open rim.
    normals->SplittingOff();
    normals->ConsistencyOn();
    // With normals pointing out of the material, those of the inner skin point into the cavity and
    // a step against them enters the wall. The facing test and the ray direction both depend on
    // this.
    normals->AutoOrientNormalsOn();
    normals->ComputePointNormalsOff();
    normals->ComputeCellNormalsOn();
    normals->Update();
    // The smart pointer keeps the output alive after the filters go out of scope.
    vtkSmartPointer<vtkPolyData> oriented = normals->GetOutput();
    if (!oriented || oriented->GetNumberOfCells() == 0 || !oriented->GetPoints())
        return nullptr;
    // Normals are later read by cell id, so exactly one three-component tuple per cell is
    // required.
    vtkDataArray* cellNormals = oriented->GetCellData()->GetNormals();
    if (!cellNormals || cellNormals->GetNumberOfComponents() != 3
        || cellNormals->GetNumberOfTuples() != oriented->GetNumberOfCells())
        return nullptr;
    // GetPointCells in edgeNeighbour needs these point-to-cell links.
    oriented->BuildLinks();
    return oriented;
}

/// The working view of the oriented shell: per cell its three points (or
/// none), its normal, and its neighbour across each edge (-1 when the edge has
/// no single other cell).
struct ShellCells {
    std::vector<char> triangle;
    std::vector<TrianglePoints> points;
    std::vector<Vec3> normals;
    // Entry e lies across the edge from point e to point (e + 1) % 3.
    std::vector<std::array<vtkIdType, 3>> neighbours;
};

bool cellHasPoint(vtkPolyData* mesh, vtkIdType cell, vtkIdType point)
{
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    mesh->GetCellPoints(cell, count, ids);
    for (vtkIdType i = 0; i < count; ++i)
        if (ids[i] == point)
            return true;
    return false;
}

/// The one cell other than `self` that shares the edge (a, b), or -1.
vtkIdType edgeNeighbour(vtkPolyData* mesh, vtkIdType self, vtkIdType a, vtkIdType b)
{
    vtkIdType count = 0;
    vtkIdType* cells = nullptr;
    // A cell on the edge must contain a, so looking through the cells around a is enough.
    mesh->GetPointCells(a, count, cells);
    vtkIdType found = -1;
    int shared = 0;
    for (vtkIdType i = 0; i < count; ++i) {
        if (cells[i] != self && cellHasPoint(mesh, cells[i], b)) {
            found = cells[i];
            ++shared;
        }
    }
    // A rim edge has no other cell and an edge where three cells meet has two; both give -1, so
    // smoothing and patch growth do not cross them.
    return shared == 1 ? found : -1;
}

ShellCells readCells(vtkPolyData* mesh)
{
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    ShellCells cells;
    cells.triangle.assign(static_cast<std::size_t>(cellCount), 0);
    cells.points.assign(static_cast<std::size_t>(cellCount), TrianglePoints {-1, -1, -1});
    cells.normals.resize(static_cast<std::size_t>(cellCount));
    cells.neighbours.assign(static_cast<std::size_t>(cellCount), {-1, -1, -1});
    vtkDataArray* normals = mesh->GetCellData()->GetNormals();
    for (vtkIdType c = 0; c < cellCount; ++c) {
        const auto i = static_cast<std::size_t>(c);
        normals->GetTuple(c, cells.normals[i].data());
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(c, count, ids);
        // Other cells keep triangle 0 and point ids of -1, which the later steps skip.
        if (count != 3)
            continue;
        cells.triangle[i] = 1;
        cells.points[i] = {ids[0], ids[1], ids[2]};
    }
    for (vtkIdType c = 0; c < cellCount; ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (!cells.triangle[i])
            continue;
        const TrianglePoints& p = cells.points[i];
        for (int e = 0; e < 3; ++e)
            cells.neighbours[i][static_cast<std::size_t>(e)] = edgeNeighbour(mesh, c, p[e], p[(e + 1) % 3]);
    }
    return cells;
}

Vec3 centroidOf(vtkPoints* points, const TrianglePoints& ids)
{
    Vec3 c {0.0, 0.0, 0.0};
    for (vtkIdType id : ids) {
        Vec3 p {};
        points->GetPoint(id, p.data());
        for (int k = 0; k < 3; ++k)
            c[k] += p[k] / 3.0;
    }
    return c;
}

/// Triangles facing the shell's point centroid whose backward ray leaves
/// through the opposite skin.
std::vector<char> facingThroughWall(vtkPolyData* mesh, const ShellCells& cells, double threshold)
{
    vtkPoints* points = mesh->GetPoints();
    // Plain mean of the points, not weighted by area: densely meshed regions pull the centre
    // towards themselves.
    Vec3 centre {0.0, 0.0, 0.0};
    const vtkIdType pointCount = points->GetNumberOfPoints();
    for (vtkIdType i = 0; i < pointCount; ++i) {
        Vec3 p {};
        points->GetPoint(i, p.data());
        for (int k = 0; k < 3; ++k)
            centre[k] += p[k];
    }
    if (pointCount > 0)
        for (double& v : centre)
            v /= static_cast<double>(pointCount);

    // An octree locator: the static locator of this VTK version clears a flag
    // per cell on every line query, which costs seconds on a 1M-triangle shell.
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(mesh);
    locator->CacheCellBoundsOn();
    locator->SetNumberOfCellsPerNode(8);
    locator->BuildLocator();
    const double rayLength = kRayLengthOfDiagonal * mesh->GetLength();
    vtkNew<vtkGenericCell> hitCell;
    std::vector<char> selected(cells.triangle.size(), 0);
    for (std::size_t i = 0; i < selected.size(); ++i) {
        if (!cells.triangle[i])
            continue;
        const Vec3& n = cells.normals[i];
        const Vec3 c = centroidOf(points, cells.points[i]);
        const Vec3 d {centre[0] - c[0], centre[1] - c[1], centre[2] - c[2]};
        const double length = std::sqrt(dot(d, d));
        // The quotient is the cosine of the angle between normal and direction to the centre; a
        // threshold of 0.5 would accept angles below 60 degrees. The length check avoids dividing
        // by zero, and testing here spares rejected triangles the costlier ray query.
        if (length < 1e-9 || dot(n, d) / length <= threshold)
            continue;
        // Starting slightly inside the wall keeps the ray from hitting the candidate triangle
        // itself.
        const Vec3 start {c[0] - kRayStartMm * n[0], c[1] - kRayStartMm * n[1], c[2] - kRayStartMm * n[2]};
        const Vec3 end {
            start[0] - rayLength * n[0], start[1] - rayLength * n[1], start[2] - rayLength * n[2]};
        double t = 0.0;
        Vec3 x {}, pcoords {};
        int subId = 0;
        vtkIdType hit = -1;
        if (!locator->IntersectWithLine(
                start.data(), end.data(), 1e-9, t, x.data(), pcoords.data(), subId, hit, hitCell)
            || hit < 0)
            continue;
        // Normal (0, 0, 1) against a hit with (0, 0, -1) gives -1 and is selected; a hit on a skin
        // facing the same way gives about 1 and is not.
        selected[i] = dot(n, cells.normals[static_cast<std::size_t>(hit)]) <= kOppositeSkinDot ? 1 : 0;
    }
    return selected;
}

/// One pass of the selection smoothing: `fill` selects a triangle with at
/// least two selected neighbours; otherwise a selected triangle with an
/// unselected neighbour is dropped.
std::vector<char> smoothSelection(const ShellCells& cells, const std::vector<char>& in, bool fill)
{
    // Decisions read the old selection and go to a separate one, so the result does not depend on
    // cell order.
    std::vector<char> out(in.size(), 0);
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (!cells.triangle[i])
            continue;
        int selectedNeighbours = 0, unselectedNeighbours = 0;
        for (vtkIdType n : cells.neighbours[i]) {
            // A missing neighbour counts as neither kind, so a rim edge alone never causes a
            // triangle to be dropped.
            if (n < 0)
                continue;
            (in[static_cast<std::size_t>(n)] ? selectedNeighbours : unselectedNeighbours)++;
        }
        if (fill)
            out[i] = in[i] || selectedNeighbours >= 2 ? 1 : 0;
        else
            out[i] = in[i] && unselectedNeighbours == 0 ? 1 : 0;
    }
    return out;
}

/// The largest edge-connected patch of selected triangles, in cell order
/// (the first found of equal patches).
std::vector<vtkIdType> largestPatch(const ShellCells& cells, const std::vector<char>& selected)
{
    std::vector<int> patchOf(selected.size(), -1);
    std::vector<vtkIdType> stack;
    int patches = 0, best = -1;
    std::size_t bestSize = 0;
    for (std::size_t seed = 0; seed < selected.size(); ++seed) {
        if (!selected[seed] || patchOf[seed] >= 0)
            continue;
        std::size_t size = 0;
        // Cells are marked when pushed, not when popped, so none enters the stack twice or is
        // counted twice.
        patchOf[seed] = patches;
        stack.push_back(static_cast<vtkIdType>(seed));
        while (!stack.empty()) {
            const auto cell = static_cast<std::size_t>(stack.back());
            stack.pop_back();
            ++size;
            for (vtkIdType n : cells.neighbours[cell]) {
                if (n >= 0 && selected[static_cast<std::size_t>(n)]
                    && patchOf[static_cast<std::size_t>(n)] < 0) {
                    patchOf[static_cast<std::size_t>(n)] = patches;
                    stack.push_back(n);
                }
            }
        }
        // The strict comparison lets the earlier of two equal patches win.
        if (size > bestSize) {
            bestSize = size;
            best = patches;
        }
        ++patches;
    }
    std::vector<vtkIdType> patch;
    patch.reserve(bestSize);
    for (std::size_t i = 0; i < patchOf.size(); ++i)
        if (best >= 0 && patchOf[i] == best)
            patch.push_back(static_cast<vtkIdType>(i));
    return patch;
}

/// The patch's triangles as a new polydata with compacted points.
vtkSmartPointer<vtkPolyData> patchSurface(
    vtkPolyData* mesh, const ShellCells& cells, const std::vector<vtkIdType>& patch)
{
    vtkPoints* source = mesh->GetPoints();
    vtkNew<vtkPoints> points;
    // Keeps the source precision; the default float points would round double coordinates.
    points->SetDataType(source->GetDataType());
    vtkNew<vtkCellArray> triangles;
    triangles->AllocateExact(static_cast<vtkIdType>(patch.size()), static_cast<vtkIdType>(patch.size()) * 3);
    // Maps old point ids to new ones, -1 until first use. Triangles (7, 9, 4) and (4, 9, 12)
    // become (0, 1, 2) and (2, 1, 3): shared points stay shared and the vertex order, hence the
    // orientation, is kept.
    std::vector<vtkIdType> compact(static_cast<std::size_t>(source->GetNumberOfPoints()), -1);
    for (vtkIdType cell : patch) {
        std::array<vtkIdType, 3> ids {};
        for (int k = 0; k < 3; ++k) {
            const vtkIdType original = cells.points[static_cast<std::size_t>(cell)][k];
            vtkIdType& id = compact[static_cast<std::size_t>(original)];
            if (id < 0)
                id = points->InsertNextPoint(source->GetPoint(original));
            ids[static_cast<std::size_t>(k)] = id;
        }
        triangles->InsertNextCell(3, ids.data());
    }
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    surface->SetPolys(triangles);
    return surface;
}

} // namespace

vtkSmartPointer<vtkPolyData> extractInnerSurface(vtkPolyData* shell, double facingThreshold)
{
    if (!shell || shell->GetNumberOfCells() == 0)
        return nullptr;
    const vtkSmartPointer<vtkPolyData> oriented = orientedShell(shell);
    if (!oriented)
        return nullptr;
    const ShellCells cells = readCells(oriented);
    std::vector<char> selected = facingThroughWall(oriented, cells, facingThreshold);
    // Filling comes first because a single unselected triangle inside the skin would otherwise
    // cost its three neighbours in the first drop and more in the second. The two drops cut thin
    // bridges and specks, and the last fill regains part of the border they removed.
    selected = smoothSelection(cells, selected, true);
    selected = smoothSelection(cells, selected, false);
    selected = smoothSelection(cells, selected, false);
    selected = smoothSelection(cells, selected, true);
    const std::vector<vtkIdType> patch = largestPatch(cells, selected);
    // The patch must hold at least a twentieth of the cells, in integer division: of 1,000 cells
    // 50 pass and 49 do not. Below 20 cells the limit is 0 and only the empty check counts.
    if (patch.empty() || static_cast<vtkIdType>(patch.size()) < oriented->GetNumberOfCells() / 20)
        return nullptr;
    return patchSurface(oriented, cells, patch);
}

// Returns null only for a null or pointless surface; otherwise the caller gets an independent
// copy, even when nothing had to be reduced.
vtkSmartPointer<vtkPolyData> decimateForFlatten(vtkPolyData* surface, vtkIdType targetPoints)
{
    if (!surface || surface->GetNumberOfPoints() == 0)
        return nullptr;
    const auto copyOf = [](vtkPolyData* source) {
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(source);
        return copy;
    };
    const vtkIdType pointCount = surface->GetNumberOfPoints();
    if (targetPoints <= 0 || pointCount <= targetPoints)
        return copyOf(surface);
    vtkNew<vtkDecimatePro> decimate;
    decimate->SetInputData(surface);
    // The filter counts this reduction in triangles while the ratio comes from points, so the
    // target is met approximately: 10,000 points to 2,500 asks for 0.75.
    decimate->SetTargetReduction(1.0 - static_cast<double>(targetPoints) / static_cast<double>(pointCount));
    // Keeping the topology and the boundary vertices takes precedence over the target, so the
    // result may stay above it.
    decimate->PreserveTopologyOn();
    decimate->BoundaryVertexDeletionOff();
    decimate->SplittingOff();
    decimate->SetFeatureAngle(60.0);
    decimate->Update();
    if (decimate->GetOutput()->GetNumberOfCells() == 0)
        return copyOf(surface);
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(decimate->GetOutputPort());
    clean->PointMergingOn();
    // Makes the tolerance a length instead of a fraction of the bounding box, so only practically
    // coincident points merge.
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(1e-9);
    clean->Update();
    return copyOf(clean->GetOutput());
}

/*
 * Measures shell meshes through VTK and builds small polydata from points, paths and matrices.
 * computeBraceMetrics ties the measuring functions together: it looks for boundary edges first,
 * because the answer decides how both area and weight are derived, and then adds height and girth.
 * The edge count and the rim count work from the same extracted edge list. For the measuring
 * functions, a null mesh means a result of zero before any filter runs.
 */
#include "tools/scoliosis/geometry/BraceShell.h"

#include "tools/geom/BoundaryLoops.h"

#include <vtkCellArray.h>
#include <vtkDataSet.h>
#include <vtkMassProperties.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace scoliosis {

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

bool hasCells(vtkPolyData* mesh)
{
    return mesh != nullptr && mesh->GetNumberOfCells() > 0;
}

/// Root of `i` in a union-find forest, halving the path on the way.
vtkIdType findRoot(std::vector<vtkIdType>& parent, vtkIdType i)
{
    // Needs a forest in which a root is its own parent, which countBoundaryLoops sets up before
    // the first call. Each step points a node at its grandparent: the chain 0, 1, 2, 3 with root 3
    // is walked as 0, 2, 3, and 0 then points at 2.
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

/// |enclosed volume| of the triangulated shell, mm³.
double enclosedVolume(vtkPolyData* shell)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(shell);
    // Mass properties are defined for triangles, so loose vertices and lines are dropped here
    // instead of reaching that filter.
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputConnection(triangles->GetOutputPort());
    mass->Update();
    return std::abs(mass->GetVolume());
}

} // namespace

void reportShellProgress(const ShellProgress& progress, int percent, const std::string& key)
{
    // Calling an empty std::function throws, so this test is what lets callers pass no callback.
    if (progress)
        progress(percent, key);
}

vtkSmartPointer<vtkPolyData> boundaryEdgeLines(vtkPolyData* mesh)
{
    return geom::boundaryEdgePolyData(mesh);
}

std::int64_t countBoundaryEdges(vtkPolyData* mesh)
{
    // A mesh without cells gives the same 0 as a closed one, so a caller that reads 0 as
    // watertight has to rule out the empty mesh first, as computeBraceMetrics does.
    if (!hasCells(mesh))
        return 0;
    // The same edges boundaryEdgeLines gives, counted without building their polydata.
    return static_cast<std::int64_t>(geom::extractBoundaryEdges(mesh, false).size());
}

int countBoundaryLoops(vtkPolyData* mesh)
{
    if (!hasCells(mesh))
        return 0;
    const std::vector<geom::DirectedEdge> edges = geom::extractBoundaryEdges(mesh, false);
    if (edges.empty())
        return 0;
    // Connected pieces of the edge graph: a union-find over the points the edges touch.
    std::vector<vtkIdType> parent(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    // Each point starts as its own root. The used flags are needed beside that, or every point
    // away from a rim would count as a piece of its own.
    std::iota(parent.begin(), parent.end(), vtkIdType {0});
    std::vector<char> used(parent.size(), 0);
    // Joins the two ends of each edge. With edges 0-1, 1-2, 2-0 and 5-6, 6-7, 7-5 the roots left
    // are 2 and 7, so the result is 2. Two rims that share a point become one piece.
    for (const auto& [a, b] : edges) {
        used[a] = used[b] = 1;
        const vtkIdType ra = findRoot(parent, a), rb = findRoot(parent, b);
        if (ra != rb)
            parent[ra] = rb;
    }
    int pieces = 0;
    for (std::size_t i = 0; i < parent.size(); ++i)
        if (used[i] && findRoot(parent, static_cast<vtkIdType>(i)) == static_cast<vtkIdType>(i))
            ++pieces;
    return pieces;
}

double maxGirth(vtkDataSet* mesh, int heightBands, int angleBins)
{
    if (mesh == nullptr || mesh->GetNumberOfPoints() < 16)
        return 0.0;
    double b[6];
    mesh->GetBounds(b);
    const double zSpan = b[5] - b[4];
    // Written as a negated comparison so that a NaN span also returns here and never becomes a
    // divisor below.
    if (!(zSpan > 1e-6))
        return 0.0;
    const int m = std::max(heightBands, 1), n = std::max(angleBins, 8);
    const double cx = 0.5 * (b[0] + b[1]), cy = 0.5 * (b[2] + b[3]);
    // -1 marks an empty bin. A real radius is 0 or more, so a point exactly on the centre still
    // counts as occupying its bin.
    std::vector<double> radius(static_cast<std::size_t>(m) * n, -1.0);
    double p[3];
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        mesh->GetPoint(i, p);
        double angle = std::atan2(p[1] - cy, p[0] - cx);
        // atan2 gives -180 to 180 degrees; the bins count from 0 to 360. With 180 bins, -89
        // degrees becomes 271 and lands in bin 135.
        if (angle < 0.0)
            angle += kTwoPi;
        const int bin = std::clamp(static_cast<int>(std::floor(angle / kTwoPi * n)), 0, n - 1);
        // The topmost point gives exactly m, one past the last band, and the clamp puts it in band
        // m - 1.
        const int band = std::clamp(static_cast<int>(std::floor((p[2] - b[4]) / zSpan * m)), 0, m - 1);
        double& cell = radius[static_cast<std::size_t>(band) * n + bin];
        cell = std::max(cell, std::hypot(p[0] - cx, p[1] - cy));
    }
    double best = 0.0;
    for (int band = 0; band < m; ++band) {
        const double* row = radius.data() + static_cast<std::size_t>(band) * n;
        if (std::count_if(row, row + n, [](double r) { return r >= 0.0; }) < 8)
            continue;
        double perimeter = 0.0, firstX = 0.0, firstY = 0.0, lastX = 0.0, lastY = 0.0;
        bool started = false;
        for (int bin = 0; bin < n; ++bin) {
            if (row[bin] < 0.0)
                continue;
            // With 180 bins, bin 0 is placed at 1 degree. Coordinates are relative to the centre,
            // which leaves distances unchanged. An empty bin is bridged by the straight chord
            // between its occupied neighbours.
            const double a = (bin + 0.5) * kTwoPi / n;
            const double x = row[bin] * std::cos(a), y = row[bin] * std::sin(a);
            if (started)
                perimeter += std::hypot(x - lastX, y - lastY);
            else
                firstX = x, firstY = y, started = true;
            lastX = x, lastY = y;
        }
        // Closes the polygon from the last occupied bin back to the first.
        perimeter += std::hypot(firstX - lastX, firstY - lastY);
        best = std::max(best, perimeter);
    }
    return best;
}

vtkSmartPointer<vtkPolyData> transformPolyData(vtkPolyData* mesh, const std::array<double, 16>& matrix)
{
    if (mesh == nullptr)
        return nullptr;
    auto m = vtkSmartPointer<vtkMatrix4x4>::New();
    m->DeepCopy(matrix.data());
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(m);
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

vtkSmartPointer<vtkPolyData> polylineToPolyData(const std::vector<Vec3>& points, bool closed)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    auto pts = vtkSmartPointer<vtkPoints>::New();
    // vtkPoints stores floats unless told otherwise, which would round the coordinates.
    pts->SetDataTypeToDouble();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    if (points.size() >= 2) {
        const auto n = static_cast<vtkIdType>(points.size());
        for (const Vec3& p : points)
            pts->InsertNextPoint(p.data());
        // The announced size must match the ids inserted below. Four closed points give the five
        // ids 0, 1, 2, 3, 0: the first point is shared, not duplicated.
        lines->InsertNextCell(closed ? n + 1 : n);
        for (vtkIdType i = 0; i < n; ++i)
            lines->InsertCellPoint(i);
        if (closed)
            lines->InsertCellPoint(0);
    }
    out->SetPoints(pts);
    out->SetLines(lines);
    return out;
}

std::vector<Vec3> spinePathPoints(const TorsoLandmarks& landmarks)
{
    std::vector<Vec3> path;
    path.reserve(2 + landmarks.thoracicLevels.size() + landmarks.lumbarLevels.size());
    path.push_back(landmarks.c7);
    path.insert(path.end(), landmarks.thoracicLevels.begin(), landmarks.thoracicLevels.end());
    path.insert(path.end(), landmarks.lumbarLevels.begin(), landmarks.lumbarLevels.end());
    path.push_back(landmarks.s1);
    return path;
}

double polygonSurfaceArea(vtkPolyData* mesh)
{
    if (mesh == nullptr)
        return 0.0;
    vtkCellArray* polys = mesh->GetPolys();
    vtkPoints* points = mesh->GetPoints();
    if (polys == nullptr || points == nullptr)
        return 0.0;
    double sum = 0.0;
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
        if (count < 3)
            continue;
        double p0[3], a[3], b[3];
        points->GetPoint(ids[0], p0);
        points->GetPoint(ids[1], a);
        for (vtkIdType i = 2; i < count; ++i) {
            points->GetPoint(ids[i], b);
            const double u[3] = {a[0] - p0[0], a[1] - p0[1], a[2] - p0[2]};
            const double v[3] = {b[0] - p0[0], b[1] - p0[1], b[2] - p0[2]};
            const double c[3]
                = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            sum += 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            // The current point becomes the previous one of the next fan triangle. A unit square
            // thus adds two triangles of 0.5.
            std::copy(b, b + 3, a);
        }
    }
    return sum;
}

double meshHeight(vtkDataSet* mesh)
{
    if (mesh == nullptr || mesh->GetNumberOfPoints() == 0)
        return 0.0;
    double b[6];
    // A scan's stray vertices, which no face uses, are not part of its height.
    auto* polyData = vtkPolyData::SafeDownCast(mesh);
    if (polyData != nullptr && polyData->GetNumberOfCells() > 0)
        polyData->GetCellsBounds(b);
    else
        mesh->GetBounds(b);
    return b[5] - b[4];
}

BraceMetrics computeBraceMetrics(vtkPolyData* shell, double wallMm, double densityGPerCm3)
{
    BraceMetrics metrics;
    if (!hasCells(shell))
        return metrics;
    metrics.heightMm = meshHeight(shell);
    const double area = polygonSurfaceArea(shell);
    metrics.watertight = countBoundaryEdges(shell) == 0;
    double volumeCm3 = 0.0;
    if (metrics.watertight) {
        // 0.001 turns mm³ into cm³, and 0.01 below turns mm² into cm².
        volumeCm3 = enclosedVolume(shell) * 0.001;
        // A closed shell is both of its faces; one side is half of it.
        metrics.areaCm2 = area * 0.5 * 0.01;
    } else {
        metrics.areaCm2 = area * 0.01;
    }
    // Uses areaCm2, so it must follow the branch above. Without a usable volume, a 4 mm wall over
    // 1500 cm² is 0.4 x 1500 = 600 cm³, which at 0.9 g/cm³ weighs 540 g.
    metrics.weightG = (volumeCm3 > 1e-6 ? volumeCm3 : wallMm * 0.1 * metrics.areaCm2) * densityGPerCm3;
    metrics.maxGirthMm = maxGirth(shell, 24, 180);
    return metrics;
}

} // namespace scoliosis

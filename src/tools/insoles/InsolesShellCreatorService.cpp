/*
 * Builds the walls and the flat base that hang under the open edges of a surface. createShell
 * refuses unusable input, merges duplicate points, collects the open edges as rings, makes one
 * wall and one base outline per ring, caps the outlines together, then merges again and
 * subdivides. The first merge has to come before the edge search, because edges are recognised by
 * shared points; the second joins walls and cap along the base. One tolerance serves both merges
 * and the closing of rings. Nothing is kept between calls.
 */
#include "tools/insoles/InsolesShellCreatorService.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/BoundaryLoops.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkContourTriangulator.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using ShellRing = std::vector<std::array<double, 3>>;

// Triangulates first, then merges points that lie within `tolerance` of each other. Without the
// merge, triangles that carry their own copies of a shared corner would seem to have open edges on
// each side. The deep copy frees the result from the filters, which end with this function.
vtkSmartPointer<vtkPolyData> cleanShellInput(vtkPolyData* input, double tolerance)
{
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputData(input);
    // Walls of no height (where the open edge touches the base) collapse into
    // lines in the cleaning; the shell keeps triangles only.
    triangles->PassLinesOff();
    triangles->PassVertsOff();
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(triangles->GetOutputPort());
    // By default vtkCleanPolyData takes its tolerance as a fraction of the bounding box; absolute
    // mode keeps the merge distance the same for small and large scans.
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(tolerance);
    clean->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(clean->GetOutput());
    return out;
}

// The open edges of `surface` as rings of points in walking order, each
// without a repeated closing point; rings under three points are dropped.
std::vector<ShellRing> openEdgeRings(vtkPolyData* surface, double tolerance)
{
    std::vector<ShellRing> rings;
    for (const geom::BoundaryLoop& loop : geom::extractBoundaryLoops(surface, false)) {
        if (loop.ids.size() <= 2)
            continue;
        ShellRing ring;
        ring.reserve(loop.ids.size());
        for (vtkIdType id : loop.ids) {
            std::array<double, 3> p {};
            surface->GetPoint(id, p.data());
            ring.push_back(p);
        }
        const auto& first = ring.front();
        const auto& last = ring.back();
        // The closing test is wider than the merge distance: at a tolerance of 1e-6, ends up to
        // 1e-5 apart count as one point.
        const double gap = std::sqrt((first[0] - last[0]) * (first[0] - last[0])
            + (first[1] - last[1]) * (first[1] - last[1]) + (first[2] - last[2]) * (first[2] - last[2]));
        // An open chain whose ends meet is already closed: its last point is the first one.
        if (gap <= 10.0 * tolerance)
            ring.pop_back();
        // Checked again because the closing point may have gone: a chain of four whose last point
        // repeats the first leaves a usable ring of three, a chain of three leaves two and is
        // dropped.
        if (ring.size() >= 3)
            rings.push_back(std::move(ring));
    }
    return rings;
}

// Joins the ring to its projection on z = zBase with two triangles per ring edge. Points are
// stored in pairs, so ring point i has its top at 2i and its foot at 2i + 1; the triangle indices
// depend on that order.
vtkSmartPointer<vtkPolyData> wallOf(const ShellRing& ring, double zBase)
{
    vtkNew<vtkPoints> points;
    // vtkPoints holds floats by default. Near 100 mm these step by about 7.6e-6, coarser than a
    // merge tolerance of 1e-6, so wall and cap could fail to meet.
    points->SetDataTypeToDouble();
    vtkNew<vtkCellArray> triangles;
    const auto k = static_cast<vtkIdType>(ring.size());
    for (const auto& q : ring) {
        points->InsertNextPoint(q.data());
        points->InsertNextPoint(q[0], q[1], zBase);
    }
    for (vtkIdType i = 0; i < k; ++i) {
        // The remainder closes the ring. With k = 4, edge 3 leads back to point 0 and gives the
        // triangles (6, 0, 1) and (6, 1, 7).
        const vtkIdType j = i, n = (i + 1) % k;
        const vtkIdType topJ = 2 * j, bottomJ = 2 * j + 1, topN = 2 * n, bottomN = 2 * n + 1;
        // The shared diagonal runs in opposite directions in the two triangles, so both face the
        // same side.
        const vtkIdType a[3] = {topJ, topN, bottomN}, b[3] = {topJ, bottomN, bottomJ};
        triangles->InsertNextCell(3, a);
        triangles->InsertNextCell(3, b);
    }
    auto wall = vtkSmartPointer<vtkPolyData>::New();
    wall->SetPoints(points);
    wall->SetPolys(triangles);
    return wall;
}

// Drops the ring onto z = zBase as one closed polyline. Its points have the same coordinates as
// the feet made by wallOf, which lets the final cleaning merge cap and wall.
vtkSmartPointer<vtkPolyData> baseOutlineOf(const ShellRing& ring, double zBase)
{
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    vtkNew<vtkCellArray> lines;
    // The announced size must equal the number of ids inserted below. The extra one is the first
    // id repeated to close the line: four points give 0, 1, 2, 3, 0.
    lines->InsertNextCell(static_cast<vtkIdType>(ring.size()) + 1);
    for (const auto& q : ring)
        lines->InsertCellPoint(points->InsertNextPoint(q[0], q[1], zBase));
    lines->InsertCellPoint(0);
    auto outline = vtkSmartPointer<vtkPolyData>::New();
    outline->SetPoints(points);
    outline->SetLines(lines);
    return outline;
}

} // namespace

// The general point check comes before the stray point search, so that search sees only surfaces
// that passed it. The texts are string literals: the caller does not free them. Since an empty
// surface also answers null, a caller must test for emptiness itself, as createShell does.
const char* insoles::shellSourceRefusal(vtkPolyData* source)
{
    if (!source || source->GetNumberOfPoints() == 0)
        return nullptr;
    if (!geom::pointsUsable(source))
        return "the surface has a point that is not finite, beyond the coordinate bound or too wide";
    if (geom::withoutFarPoints(source).farPointCount > 0)
        return "the surface has a stray point far from the sole";
    return nullptr;
}

// Each stage that leaves nothing to work on ends in null. The base height is taken from the
// cleaned surface, so points dropped by the cleaning do not lower it: a lowest z of 2 and a
// thickness of 3 put the base at -1.
vtkSmartPointer<vtkPolyData> InsolesShellCreatorService::createShell(
    vtkPolyData* source, const InsolesShellParameters& parameters) const
{
    // A tolerance that is not a number would keep every duplicate point.
    const double tolerance = geom::clampFinite(parameters.tolerance, 1e-9, geom::kMaxExtentMm, 1e-6);
    if (!source || source->GetNumberOfPoints() == 0 || insoles::shellSourceRefusal(source))
        return nullptr;
    const vtkSmartPointer<vtkPolyData> surface = cleanShellInput(source, tolerance);
    if (surface->GetNumberOfPoints() == 0)
        return nullptr;
    const std::vector<ShellRing> rings = openEdgeRings(surface, tolerance);
    if (rings.empty())
        return nullptr;

    // Under the lowest point, not at it: a flat sole would otherwise get a
    // base in its own plane, a shell of no thickness.
    const double zBase = surface->GetBounds()[4]
        - geom::clampFinite(parameters.baseThicknessMm, 0.0, 50.0, kInsoleBaseThicknessMm);
    // Walls and outlines are gathered apart because only the outlines go to the triangulator.
    vtkNew<vtkAppendPolyData> walls;
    vtkNew<vtkAppendPolyData> outlines;
    for (const ShellRing& ring : rings) {
        walls->AddInputData(wallOf(ring, zBase));
        outlines->AddInputData(baseOutlineOf(ring, zBase));
    }
    walls->Update();
    outlines->Update();

    vtkNew<vtkAppendPolyData> combined;
    combined->AddInputData(walls->GetOutput());
    if (parameters.closeBase) {
        // All outlines enter one triangulator, so a ring inside another can be cut out as a hole.
        // Capping ring by ring would cover it.
        vtkNew<vtkContourTriangulator> cap;
        cap->SetInputData(outlines->GetOutput());
        cap->Update();
        // If the triangulator yields nothing, the walls go on without a cap.
        if (cap->GetOutput()->GetNumberOfPoints() > 0) {
            auto capCopy = vtkSmartPointer<vtkPolyData>::New();
            capCopy->DeepCopy(cap->GetOutput());
            combined->AddInputData(capCopy);
        }
    }
    combined->Update();
    if (combined->GetOutput()->GetNumberOfPoints() == 0)
        return nullptr;

    vtkSmartPointer<vtkPolyData> result = cleanShellInput(combined->GetOutput(), tolerance);
    // The merge can turn triangles into lines after the triangle filter inside cleanShellInput has
    // already run. This second pass removes them, since the subdivision accepts triangles only.
    vtkNew<vtkTriangleFilter> trianglesOnly;
    trianglesOnly->SetInputData(result);
    trianglesOnly->PassLinesOff();
    trianglesOnly->PassVertsOff();
    trianglesOnly->Update();
    result = trianglesOnly->GetOutput();
    // Only the upper end needs a limit here, as zero and negative levels skip the subdivision.
    // Each level splits a triangle into four, so 100 triangles become 6400 at level 3.
    const int levels = std::min(parameters.subdivisionLevels, 3);
    if (levels > 0) {
        vtkNew<vtkLinearSubdivisionFilter> subdivide;
        subdivide->SetInputData(result);
        subdivide->SetNumberOfSubdivisions(levels);
        subdivide->Update();
        if (subdivide->GetOutput()->GetNumberOfPoints() > 0)
            result = subdivide->GetOutput();
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(result);
    return out->GetNumberOfPoints() > 0 ? out : nullptr;
}

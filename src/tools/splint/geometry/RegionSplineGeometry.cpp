/*
 * Turns the open borders of a mesh into closed outline curves that can be edited point by point.
 * generateRegionSplines extracts the boundary edges, joins each connected border into a loop,
 * resamples it to control points and may shift those inwards. Each outline then goes through
 * buildRegionSpline, which fits a spline, samples it and relaxes the samples onto the surface.
 * Moving one control point runs that same build again, so the curve follows from the control
 * points and the surface alone. A mesh without open borders gets ellipses derived from its
 * bounding box instead.
 */
#include "tools/splint/geometry/RegionSplineGeometry.h"

#include "scene/GeometryInputChecks.h"

#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/Vec3Math.h"
#include "tools/splint/geometry/SplintInputChecks.h"

#include <vtkCellArray.h>
#include <vtkCellLocator.h>
#include <vtkDataArray.h>
#include <vtkGenericCell.h>
#include <vtkKochanekSpline.h>
#include <vtkNew.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPointData.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataNormals.h>
#include <vtkStripper.h>

#include <algorithm>
#include <cmath>

namespace regionspline {
namespace {

using geom::vec3::Vec3;

constexpr double kRegionPi = 3.14159265358979323846;

// The locator must already be built on the target surface. Only the position is handed back; cell
// id, sub id and squared distance are required outputs of the call that are dropped here.
Vec3 closestOnSurface(vtkCellLocator* locator, const Vec3& p)
{
    Vec3 q {};
    vtkIdType cellId = -1;
    int subId = 0;
    double d2 = 0.0;
    vtkNew<vtkGenericCell> cell;
    locator->FindClosestPoint(p.data(), q.data(), cell, cellId, subId, d2);
    return q;
}

/// The longest polyline (most points, the first on a tie) of border region `r`, joined into loops.
std::vector<Vec3> borderPolyline(vtkPolyData* border, int r)
{
    // Region numbers come from the connectivity filter itself. They match those counted in
    // generateRegionSplines because both runs see the same unmodified border.
    vtkNew<vtkPolyDataConnectivityFilter> region;
    region->SetInputData(border);
    region->SetExtractionModeToSpecifiedRegions();
    region->AddSpecifiedRegion(r);
    vtkNew<vtkStripper> stripper;
    stripper->SetInputConnection(region->GetOutputPort());
    // The stripper's default limit of 1000 would cut a long border into several polylines, and all
    // but the longest piece would be lost in the loop below.
    stripper->SetMaximumLength(1000000);
    stripper->Update();
    vtkPolyData* lines = stripper->GetOutput();
    std::vector<Vec3> best;
    vtkCellArray* cells = lines->GetLines();
    cells->InitTraversal();
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    while (cells->GetNextCell(n, ids)) {
        if (static_cast<std::size_t>(n) <= best.size())
            continue;
        best.clear();
        for (vtkIdType k = 0; k < n; ++k) {
            Vec3 p {};
            lines->GetPoint(ids[k], p.data());
            best.push_back(p);
        }
    }
    // A closed polyline ends on the point id it began with, so exact comparison finds the repeat.
    // resampleLoop closes the loop cyclically and would otherwise see an extra segment of zero
    // length.
    if (best.size() > 1 && best.front() == best.back())
        best.pop_back();
    return best;
}

/// `points` (a closed loop) resampled to evenly spaced control points about `spacing` apart.
std::vector<RegionControlPoint> resampleLoop(const std::vector<Vec3>& points, double spacing)
{
    // Needs a non-empty loop and a spacing above zero; the caller skips loops under three points
    // and replaces tiny spacings.
    const std::size_t n = points.size();
    std::vector<double> end(n, 0.0); // arc length at the end of segment j (j to j + 1, cyclic)
    double length = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        length += geom::vec3::distance(points[j], points[(j + 1) % n]);
        end[j] = length;
    }
    // A spacing far below the outline's length would give a spline of
    // millions of points, each laid onto the surface eleven times.
    const double wanted = std::round(length / spacing);
    // The limit is applied while the value is still a double, since casting a huge quotient to int
    // would be undefined. A 95 mm loop at spacing 10 gives round(9.5) = 10 points, which then lie
    // 9.5 mm apart.
    const int m
        = std::max(3, static_cast<int>(std::min(wanted, static_cast<double>(kMaxRegionControlPoints))));
    std::vector<RegionControlPoint> out;
    for (int i = 0; i < m; ++i) {
        // Dividing by m and not m - 1 leaves the last point one step short of the start, so the
        // closed loop has no doubled point.
        const double s = i * length / m;
        std::size_t j = 0;
        while (j < n && end[j] < s)
            ++j;
        if (j == n)
            j = 0;
        const double start = j == 0 ? 0.0 : end[j - 1];
        const double segment = end[j] - start;
        // With segment ends at 4 and 10, s = 7 falls in segment 1: start is 4, the segment is 6
        // long and t = 0.5. A segment of no length uses its first point instead of dividing by
        // zero.
        const double t = segment < 1e-12 ? 0.0 : (s - start) / segment;
        const Vec3 p = geom::vec3::madd(points[j], t, geom::vec3::sub(points[(j + 1) % n], points[j]));
        out.push_back({p[0], p[1], p[2], -1, 0});
    }
    return out;
}

/// Moves the loop's points `offset` mm into the region they enclose, along the surface.
void offsetInwards(std::vector<RegionControlPoint>& points, vtkPolyData* mesh, double offset)
{
    using namespace geom::vec3;
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(mesh);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    // Splitting would duplicate points along sharp edges, each copy with its own normal. With it
    // off, every mesh point has a single averaged normal for the lookup below.
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->Update();
    vtkPolyData* withNormals = normals->GetOutput();
    vtkDataArray* pointNormals = withNormals->GetPointData()->GetNormals();
    if (!pointNormals)
        return;
    // Built on the filter's output and not on `mesh`, so the ids it finds index pointNormals
    // directly.
    vtkNew<vtkPointLocator> pointLocator;
    pointLocator->SetDataSet(withNormals);
    pointLocator->BuildLocator();
    vtkNew<vtkCellLocator> cellLocator;
    cellLocator->SetDataSet(mesh);
    cellLocator->BuildLocator();
    // Taken once from the starting outline and kept for all steps as the reference for which side
    // is inwards.
    Vec3 centroid {0.0, 0.0, 0.0};
    for (const auto& p : points)
        centroid = add(centroid, Vec3 {p.x, p.y, p.z});
    centroid = scale(centroid, 1.0 / static_cast<double>(points.size()));
    // An offset of 5 mm becomes three steps of about 1.67 mm. Each step runs straight and is then
    // projected back, so short steps with fresh tangents and normals follow a curved surface
    // better than one long move.
    const int steps = std::max(1, static_cast<int>(std::ceil(offset / 2.0)));
    const double step = offset / steps;
    const std::size_t n = points.size();
    for (int k = 0; k < steps; ++k) {
        // New positions go into a copy so that every tangent in this step is measured on the same
        // outline. Points skipped below keep their old position.
        std::vector<RegionControlPoint> moved = points;
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3 p {points[i].x, points[i].y, points[i].z};
            const auto& prev = points[(i + n - 1) % n];
            const auto& next = points[(i + 1) % n];
            const Vec3 t = sub(Vec3 {next.x, next.y, next.z}, Vec3 {prev.x, prev.y, prev.z});
            if (norm(t) < 1e-9)
                continue;
            Vec3 nrm {};
            pointNormals->GetTuple(pointLocator->FindClosestPoint(p.data()), nrm.data());
            if (norm(nrm) < 1e-9)
                continue;
            // Tangent cross normal lies along the surface and across the outline. Its sign depends
            // on the direction the loop happens to run in, hence the test against the centroid.
            Vec3 d = cross(scale(t, 1.0 / norm(t)), scale(nrm, 1.0 / norm(nrm)));
            if (norm(d) < 1e-9)
                continue;
            if (dot(sub(centroid, p), d) < 0.0)
                d = scale(d, -1.0);
            const Vec3 q = closestOnSurface(cellLocator, madd(p, step / norm(d), d));
            moved[i].x = q[0];
            moved[i].y = q[1];
            moved[i].z = q[2];
        }
        points = std::move(moved);
    }
}

} // namespace

std::vector<RegionSpline> generateRegionSplines(vtkPolyData* mesh, double offset, double spacing)
{
    std::vector<RegionSpline> out;
    if (!mesh || splint::pointsRefusal(mesh) || !std::isfinite(offset) || !std::isfinite(spacing))
        return out;
    // Applied after the finite check and before offsetInwards turns the offset into an integer
    // number of steps.
    offset = std::min(offset, kMaxRegionOffsetMm);
    vtkSmartPointer<vtkPolyData> borderEdges = geom::boundaryEdgePolyData(mesh);
    vtkPolyData* border = borderEdges;
    if (border->GetNumberOfPoints() == 0)
        return defaultRegionSplines(mesh->GetBounds(), 4);
    vtkNew<vtkPolyDataConnectivityFilter> regions;
    regions->SetInputData(border);
    regions->SetExtractionModeToAllRegions();
    regions->Update();
    const int regionCount = std::max(1, regions->GetNumberOfExtractedRegions());
    // Also catches zero and negative values, which resampleLoop could not divide by.
    if (spacing < 0.001)
        spacing = 10.0;
    for (int r = 0; r < regionCount; ++r) {
        const std::vector<Vec3> loop = borderPolyline(border, r);
        if (loop.size() < 3)
            continue;
        std::vector<RegionControlPoint> points = resampleLoop(loop, spacing);
        if (offset > 0.0 && points.size() > 2)
            offsetInwards(points, mesh, offset);
        // The index is the position in `out`, not the region number, so skipped borders leave no
        // gaps in the numbering.
        out.push_back(buildRegionSpline(points, static_cast<int>(out.size()), mesh));
    }
    return out;
}

std::vector<RegionSpline> defaultRegionSplines(const double bounds[6], int count)
{
    std::vector<RegionSpline> out;
    if (count <= 1 || !std::all_of(bounds, bounds + 6, [](double b) { return std::isfinite(b); }))
        return out;
    count = std::min(count, kMaxRegionControlPoints);
    const double cx = 0.5 * (bounds[0] + bounds[1]);
    const double cy = 0.5 * (bounds[2] + bounds[3]);
    const double rx = 1.1 * 0.5 * (bounds[1] - bounds[0]);
    const double ry = 1.1 * 0.5 * (bounds[3] - bounds[2]);
    for (int k = 0; k < count; ++k) {
        // For z from 0 to 50 and four splines the heights are 10, 20, 30 and 40; none lies on the
        // top or bottom of the box.
        const double z = bounds[4] + (k + 1) * (bounds[5] - bounds[4]) / (count + 1);
        std::vector<RegionControlPoint> points;
        for (int j = 0; j < 8; ++j) {
            // Steps of 45 degrees, stopping at 315, because the closed spline joins the last point
            // to the first by itself.
            const double a = j * 2.0 * kRegionPi / 8.0;
            points.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a), z, -1, 0});
        }
        out.push_back(buildRegionSpline(points, k, nullptr));
    }
    return out;
}

vtkSmartPointer<vtkParametricSpline> makeControlSpline(
    const std::vector<RegionControlPoint>& points, bool closed)
{
    vtkNew<vtkPoints> controls;
    for (const auto& p : points)
        controls->InsertNextPoint(p.x, p.y, p.z);
    auto spline = vtkSmartPointer<vtkParametricSpline>::New();
    // Each coordinate needs its own spline object, as one holds the values of a single coordinate.
    // Setting them replaces the cardinal splines VTK would use by default.
    spline->SetXSpline(vtkSmartPointer<vtkKochanekSpline>::New());
    spline->SetYSpline(vtkSmartPointer<vtkKochanekSpline>::New());
    spline->SetZSpline(vtkSmartPointer<vtkKochanekSpline>::New());
    spline->SetPoints(controls);
    spline->SetClosed(closed ? 1 : 0);
    return spline;
}

vtkSmartPointer<vtkPolyData> sampleControlSpline(vtkParametricSpline* spline, int resolution)
{
    vtkNew<vtkParametricFunctionSource> source;
    source->SetParametricFunction(spline);
    source->SetUResolution(resolution);
    source->Update();
    auto curve = vtkSmartPointer<vtkPolyData>::New();
    // The copy gives the caller its own point data, which relaxCurveOnSurface can then edit in
    // place.
    curve->DeepCopy(source->GetOutput());
    return curve;
}

RegionSpline buildRegionSpline(const std::vector<RegionControlPoint>& points, int index, vtkPolyData* surface)
{
    RegionSpline out;
    out.index = index;
    out.controlPoints = points;
    const bool closed = points.size() > 2;
    out.spline = makeControlSpline(points, closed);
    // Four control points still get 50, eight get 80.
    out.curve = sampleControlSpline(out.spline, std::max(50, 10 * static_cast<int>(points.size())));
    // Relaxing changes only the sampled curve. The control points and the parametric spline keep
    // their positions, even where those are off the surface.
    if (surface)
        relaxCurveOnSurface(out.curve, surface, points, closed);
    return out;
}

void moveRegionControlPoint(RegionSpline& spline, int i, double x, double y, double z, vtkPolyData* surface)
{
    if (i < 0 || i >= static_cast<int>(spline.controlPoints.size()))
        return;
    // Checked before anything is written, so a refused move leaves the spline as it was.
    if (!splint::allUsable({{x, y, z}}))
        return;
    RegionControlPoint& p = spline.controlPoints[static_cast<std::size_t>(i)];
    p.x = x;
    p.y = y;
    p.z = z;
    const int index = spline.index;
    // The list is passed by reference out of the object being replaced; this works because the
    // result is complete before the assignment starts.
    spline = buildRegionSpline(spline.controlPoints, index, surface);
}

void relaxCurveOnSurface(
    vtkPolyData* curve, vtkPolyData* surface, const std::vector<RegionControlPoint>& points, bool closed)
{
    using namespace geom::vec3;
    if (!curve || !curve->GetPoints() || !surface || surface->GetNumberOfCells() == 0)
        return;
    if (splint::pointsRefusal(surface) || splint::pointsRefusal(curve))
        return;
    for (const RegionControlPoint& c : points)
        if (!splint::allUsable({{c.x, c.y, c.z}}))
            return;
    const vtkIdType n = curve->GetNumberOfPoints();
    if (n < 3)
        return;
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(surface);
    locator->BuildLocator();
    std::vector<Vec3> p(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i)
        curve->GetPoint(i, p[static_cast<std::size_t>(i)].data());
    // Marks samples held by a control point; pulling and smoothing both skip them. If two control
    // points pick the same sample, the later one sets its position.
    std::vector<char> fixed(p.size(), 0);
    for (const auto& c : points) {
        const Vec3 control {c.x, c.y, c.z};
        std::size_t nearest = 0;
        double best = distance2(p[0], control);
        for (std::size_t i = 1; i < p.size(); ++i)
            if (const double d = distance2(p[i], control); d < best) {
                best = d;
                nearest = i;
            }
        p[nearest] = closestOnSurface(locator, control);
        fixed[nearest] = 1;
    }
    // A sample 2 mm off the surface ends up 0.3 mm off it.
    for (std::size_t i = 0; i < p.size(); ++i)
        if (!fixed[i])
            p[i] = add(scale(closestOnSurface(locator, p[i]), 0.85), scale(p[i], 0.15));
    const std::size_t last = p.size() - 1;
    for (int round = 0; round < 10; ++round) {
        // Smoothing reads `p` and writes the copy, so the result does not depend on the order of
        // the samples. The surface pull afterwards needs no neighbours and can work in place.
        std::vector<Vec3> smoothed = p;
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (fixed[i])
                continue;
            const Vec3& prev = i == 0 ? (closed ? p[last] : p[0]) : p[i - 1];
            const Vec3& next = i == last ? (closed ? p[0] : p[last]) : p[i + 1];
            smoothed[i] = add(scale(p[i], 0.75), scale(add(prev, next), 0.125));
        }
        for (std::size_t i = 0; i < p.size(); ++i)
            if (!fixed[i])
                smoothed[i] = scale(add(smoothed[i], closestOnSurface(locator, smoothed[i])), 0.5);
        p = std::move(smoothed);
    }
    for (vtkIdType i = 0; i < n; ++i)
        curve->GetPoints()->SetPoint(i, p[static_cast<std::size_t>(i)].data());
    // SetPoint does not update the modification time, so without these calls VTK could keep
    // showing the old curve.
    curve->GetPoints()->Modified();
    curve->Modified();
}

} // namespace regionspline

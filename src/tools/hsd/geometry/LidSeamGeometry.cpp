/*
 * Turns a plane through a mesh into seam polylines, tells whether a seam is already cut, and cuts
 * or previews one. The plane section is joined into long polylines, which can then be split into
 * runs by a stop predicate; a run is kept for its length or for spanning the band from open edge
 * to open edge. A polyline to be cut is resampled finely, put back on the surface and given
 * normals before the pattern cutter gets it. Open edges of the mesh serve both as the rim and as
 * the evidence of an existing cut. No function keeps state between calls.
 */
#include "tools/hsd/geometry/LidSeamGeometry.h"

#include "scene/SegmentChains.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/SerialVtkSmp.h"
#include "tools/hsd/geometry/LidCellQueries.h"
#include "tools/hsd/geometry/PatternCuttingService.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkFeatureEdges.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkStaticCellLocator.h>
#include <vtkTubeFilter.h>

#include <algorithm>
#include <cmath>

using lidmath::Vec3;

namespace {

/// Ends closer than this (squared, mm²) are one point: 0.75 mm.
constexpr double kSectionJoinDistance2 = 0.5625;
/// An end of a seam piece lies on the rim within this (squared, mm²): 0.5 mm.
constexpr double kOnRimDistance2 = 0.25;
/// A piece crossing the band from rim to rim is kept from this length on.
constexpr double kRimToRimMinimumMm = 3.0;
/// Open-edge segments farther than this (squared, mm²) from the anchor do not
/// count for an existing cut: 30 mm.
constexpr double kCutSearchRadius2 = 900.0;

/// The filter's output (owned by the filter), or null.
vtkSmartPointer<vtkFeatureEdges> boundaryEdgeFilter(vtkPolyData* mesh)
{
    // The filter is returned rather than its output, so a caller must hold it for as long as it
    // reads the edges. The other edge kinds are switched off explicitly because vtkFeatureEdges
    // extracts feature and non-manifold edges by default, and those are neither rim nor cut.
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(mesh);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ColoringOff();
    edges->Update();
    return edges;
}

double seamPolylineLength(const SeamPolyline& line)
{
    // An empty or single-point line has length 0, since the loop starts at the second point.
    double length = 0.0;
    for (std::size_t i = 1; i < line.size(); ++i)
        length += std::sqrt(lidmath::distance2(line[i - 1], line[i]));
    return length;
}

bool seamEndsTouch(const SeamPoint& a, const SeamPoint& b)
{
    // Strict comparison of squared distances: ends 0.7 mm apart touch (0.49 < 0.5625), ends
    // exactly 0.75 mm apart do not.
    return lidmath::distance2(a, b) < kSectionJoinDistance2;
}

/// Joins `front` onto `back` when one of their ends touch; false otherwise.
bool joinTouchingEnds(SeamPolyline& back, const SeamPolyline& front)
{
    // Both lines must be non-empty. The four cases cover each pairing of ends, and in each the
    // touching point of one line is dropped so the joint is not doubled: 5 points joined with 4
    // give 8.
    if (seamEndsTouch(back.back(), front.front())) {
        back.insert(back.end(), front.begin() + 1, front.end());
    } else if (seamEndsTouch(back.back(), front.back())) {
        // The tails meet, so `front` is appended backwards, starting from its last point but one.
        back.insert(back.end(), front.rbegin() + 1, front.rend());
    } else if (seamEndsTouch(back.front(), front.back())) {
        SeamPolyline joined(front);
        joined.insert(joined.end(), back.begin() + 1, back.end());
        back = std::move(joined);
    } else if (seamEndsTouch(back.front(), front.front())) {
        // The heads meet, so `front` is reversed to end where `back` begins.
        SeamPolyline joined(front.rbegin(), front.rend());
        joined.insert(joined.end(), back.begin() + 1, back.end());
        back = std::move(joined);
    } else {
        return false;
    }
    return true;
}

/// Joins any two polylines whose ends touch until no pair does.
void joinSectionPolylines(SeamPolylines& polylines)
{
    bool joined = true;
    while (joined) {
        joined = false;
        // `i - 1` is the receiving line and `j` starts one past it, so a line is never compared
        // with itself and a closed loop is left alone. A join ends both loops and the search
        // starts over, because the merged line has new ends and the indices have shifted. Each
        // join removes one line, so the outer loop terminates.
        for (std::size_t i = 1; i <= polylines.size() && !joined; ++i)
            for (std::size_t j = i; j < polylines.size() && !joined; ++j)
                if (joinTouchingEnds(polylines[i - 1], polylines[j])) {
                    polylines.erase(polylines.begin() + static_cast<std::ptrdiff_t>(j));
                    joined = true;
                }
    }
}

/// Decides whether one run of a section is kept as seam.
class SeamRunJudge {
public:
    SeamRunJudge(vtkPolyData* mesh, double minimumLengthMm)
        : minimumLengthMm_(minimumLengthMm)
    {
        // The open edges are extracted once per judge and held as a member because the locator
        // searches them. A mesh without open edges leaves `locator_` null, and then length alone
        // decides.
        edges_ = boundaryEdgePolyData(mesh);
        if (edges_ && edges_->GetNumberOfCells() > 0) {
            locator_ = vtkSmartPointer<vtkStaticCellLocator>::New();
            locator_->SetDataSet(edges_);
            geom::buildLocatorSerially(locator_);
        }
    }

    bool keep(const SeamPolyline& run) const
    {
        // Also rejects the empty runs that arise when a section starts, ends or continues with
        // stopped points.
        if (run.size() < 2)
            return false;
        const double length = seamPolylineLength(run);
        if (length >= minimumLengthMm_)
            return true;
        // A short run still counts when it crosses the whole band. With a minimum of 10 mm, a 4 mm
        // run is kept if both its ends lie within 0.5 mm of an open edge; a 2.9 mm run is dropped
        // wherever it ends.
        return length >= kRimToRimMinimumMm && locator_ && onRim(run.front()) && onRim(run.back());
    }

private:
    bool onRim(const SeamPoint& p) const
    {
        Vec3 closest;
        vtkIdType cellId = -1;
        if (!lidmath::closestSurfacePoint(locator_, cell_, p, closest, cellId))
            return false;
        return lidmath::distance2(p, closest) <= kOnRimDistance2;
    }

    double minimumLengthMm_;
    vtkSmartPointer<vtkPolyData> edges_;
    vtkSmartPointer<vtkStaticCellLocator> locator_;
    // Scratch cell overwritten by each rim query even though `keep` is const, so one judge must
    // not be used by several threads at once.
    vtkNew<vtkGenericCell> cell_;
};

} // namespace

vtkSmartPointer<vtkPolyData> boundaryEdgePolyData(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return nullptr;
    auto edges = boundaryEdgeFilter(mesh);
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy detaches the edges from the filter, which is released on return. A mesh with
    // no open edges gives an empty polydata, not null.
    copy->DeepCopy(edges->GetOutput());
    return copy;
}

SeamPoint seamSurfaceNormal(vtkPolyData* mesh, vtkAbstractCellLocator* locator,
    const SeamPoint& referenceCentre, const SeamPoint& point)
{
    // Fallback direction when there is no mesh, no locator, or no cell with three points to define
    // a plane.
    Vec3 normal {0.0, 0.0, 1.0};
    if (!mesh || !locator)
        return normal;
    vtkNew<vtkGenericCell> cell;
    Vec3 closest = point;
    vtkIdType cellId = -1;
    if (lidmath::closestSurfacePoint(locator, cell, point, closest, cellId)) {
        Vec3 plane;
        if (lidmath::cellPlaneNormal(cell, plane) >= 3)
            normal = lidmath::normalized(plane, 1e-9);
    }
    // The winding of the triangles is not relied on: the normal is turned to point away from the
    // reference centre. With the centre at the origin, a closest point (0, 0, -5) and normal (0,
    // 0, 1) give -5, so the result is (0, 0, -1).
    if (lidmath::dot(lidmath::sub(closest, referenceCentre), normal) < 0.0)
        normal = lidmath::scale(normal, -1.0);
    return normal;
}

SeamPolylines seamPlaneSections(vtkPolyData* mesh, const SeamPoint& origin, const SeamPoint& normal)
{
    SeamPolylines polylines;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return polylines;
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(origin.data());
    plane->SetNormal(normal.data());
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(mesh);
    cutter->SetCutFunction(plane);
    cutter->GenerateCutScalarsOff();
    cutter->Update();
    // Joined by the project's segment joiner, which has no length limit, so a
    // long section stays in one piece.
    vtkSmartPointer<vtkPolyData> lines = mesh::joinLineSegments(cutter->GetOutput());
    vtkPoints* points = lines->GetPoints();
    polydata_cells::forEachCellIn(lines->GetLines(), [&](vtkIdType n, const vtkIdType* ids) {
        // Dropping cells of fewer than two points also guarantees the non-empty lines that the
        // joining below needs.
        if (n < 2)
            return;
        SeamPolyline line(static_cast<std::size_t>(n));
        for (vtkIdType k = 0; k < n; ++k)
            points->GetPoint(ids[k], line[static_cast<std::size_t>(k)].data());
        polylines.push_back(std::move(line));
    });
    // Closes the gaps under 0.75 mm that remain between the joined pieces.
    joinSectionPolylines(polylines);
    return polylines;
}

SeamPolylines traceSeamBand(
    vtkPolyData* mesh, const SeamPolylines& sections, const SeamStopPredicate& stop, double minimumLengthMm)
{
    SeamPolylines kept;
    if (!mesh)
        return kept;
    const SeamRunJudge judge(mesh, minimumLengthMm);
    for (const SeamPolyline& section : sections) {
        SeamPolyline run;
        // Judges the run collected so far and empties it for the next one. `kept` receives a copy,
        // so clearing does not affect it.
        auto finish = [&] {
            if (judge.keep(run))
                kept.push_back(run);
            run.clear();
        };
        for (const SeamPoint& p : section) {
            // A stopped point belongs to neither neighbouring run. An empty predicate stops
            // nothing, so each section is judged whole.
            if (stop && stop(p))
                finish();
            else
                run.push_back(p);
        }
        // The last run has no stopped point after it, and ending it here also keeps runs from
        // spanning two sections.
        finish();
    }
    return kept;
}

bool isSeamCutPresent(vtkPolyData* mesh, const SeamPoint& anchor, const SeamPoint& planeNormal,
    double toleranceMm, double minimumLengthMm)
{
    if (!mesh)
        return false;
    auto filter = boundaryEdgeFilter(mesh);
    vtkPolyData* edges = filter->GetOutput();
    if (!edges || !edges->GetPoints())
        return false;
    vtkPoints* points = edges->GetPoints();
    double positive = 0.0;
    double negative = 0.0;
    polydata_cells::forEachCellIn(edges->GetLines(), [&](vtkIdType n, const vtkIdType* ids) {
        for (vtkIdType k = 1; k < n; ++k) {
            Vec3 p, q;
            points->GetPoint(ids[k - 1], p.data());
            points->GetPoint(ids[k], q.data());
            const Vec3 mid = lidmath::scale(lidmath::add(p, q), 0.5);
            // The midpoint decides whether a segment is near enough, so cuts elsewhere along the
            // same plane are ignored.
            if (lidmath::distance2(mid, anchor) > kCutSearchRadius2)
                continue;
            const double dp = lidmath::dot(planeNormal, lidmath::sub(p, anchor));
            const double dq = lidmath::dot(planeNormal, lidmath::sub(q, anchor));
            // Both ends must lie close to the plane; this drops edges that merely cross it, such
            // as the rim running across the seam. The sign of `dp + dq` then picks the side: 0.4
            // and 0.6 count as positive, and a sum of exactly zero counts as negative.
            if (std::fabs(dp) >= toleranceMm || std::fabs(dq) >= toleranceMm)
                continue;
            (dp + dq > 0.0 ? positive : negative) += std::sqrt(lidmath::distance2(p, q));
        }
    });
    // A cut leaves two lips, one on each side of the plane, so each side must exceed the minimum
    // by itself. A single open border beside the plane is not enough.
    return positive > minimumLengthMm && negative > minimumLengthMm;
}

bool hasOpenEdgeOutsideBoxes(vtkPolyData* mesh, const std::vector<SeamBox>& boxes)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return false;
    auto filter = boundaryEdgeFilter(mesh);
    vtkPoints* points = filter->GetOutput() ? filter->GetOutput()->GetPoints() : nullptr;
    if (!points)
        return false;
    // Box order is min and max of x, then y, then z, with the faces counted as inside.
    auto inside = [](const double* p, const SeamBox& box) {
        return p[0] >= box[0] && p[0] <= box[1] && p[1] >= box[2] && p[1] <= box[3] && p[2] >= box[4]
            && p[2] <= box[5];
    };
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        // One point outside all boxes settles the answer. With no boxes, any open-edge point does.
        if (std::none_of(boxes.begin(), boxes.end(), [&](const SeamBox& box) { return inside(p, box); }))
            return true;
    }
    return false;
}

vtkSmartPointer<vtkPolyData> cutSeamPolyline(vtkPolyData* mesh, const SeamPolyline& polyline,
    std::function<void(int)> progress, const std::atomic<bool>* cancel, double cutWidthMm)
{
    if (!mesh || polyline.size() < 2 || mesh->GetNumberOfCells() == 0)
        return nullptr;
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh);
    geom::buildLocatorSerially(locator);
    double bounds[6];
    mesh->GetBounds(bounds);
    const Vec3 centre = lidmath::boundsCentre(bounds);
    // The half-width never falls below 0.25 mm, which also keeps `step` above zero for the
    // division below.
    const double halfWidth = std::max(cutWidthMm / 2.0, 0.25);
    const double step = 0.6 * halfWidth;

    vtkNew<vtkGenericCell> cell;
    std::vector<PatternPoint> samples;
    samples.push_back({polyline.front(), seamSurfaceNormal(mesh, locator, centre, polyline.front()), -1.0});
    for (std::size_t s = 1; s < polyline.size(); ++s) {
        const Vec3& a = polyline[s - 1];
        const Vec3& b = polyline[s];
        const double length = std::sqrt(lidmath::distance2(a, b));
        // Rounded up so the spacing along the segment never exceeds `step`. For a 2 mm cut the
        // step is 0.6 mm, and a 1.5 mm segment gets 3 parts of 0.5 mm. Coincident points still
        // give one part, which avoids dividing by zero.
        const int parts = std::max(1, static_cast<int>(std::ceil(length / step)));
        // Starts at 1 because the segment's first point was already added as the end of the
        // previous one.
        for (int i = 1; i <= parts; ++i) {
            const Vec3 along = lidmath::madd(a, static_cast<double>(i) / parts, lidmath::sub(b, a));
            // A chord between two polyline points can leave a curved surface, so each sample is
            // moved to the closest surface point before its normal is taken.
            Vec3 snapped = along;
            vtkIdType cellId = -1;
            lidmath::closestSurfacePoint(locator, cell, along, snapped, cellId);
            samples.push_back({snapped, seamSurfaceNormal(mesh, locator, centre, snapped), -1.0});
        }
    }
    // Checked once after sampling; from here the same flag is handed to the cutter.
    if (cancel && cancel->load())
        return nullptr;
    auto input = vtkSmartPointer<vtkPolyData>(mesh);
    return PatternCuttingService().cut(
        input, samples, halfWidth, halfWidth, halfWidth, PatternShape::Circle, std::move(progress), cancel);
}

std::vector<vtkSmartPointer<vtkActor>> makeSeamTubeActors(const SeamPolyline& polyline, double cutWidthMm)
{
    std::vector<vtkSmartPointer<vtkActor>> actors;
    if (polyline.size() < 2)
        return actors;
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    line->InsertNextCell(static_cast<vtkIdType>(polyline.size()));
    for (const SeamPoint& p : polyline)
        line->InsertCellPoint(points->InsertNextPoint(p.data()));
    auto path = vtkSmartPointer<vtkPolyData>::New();
    path->SetPoints(points);
    path->SetLines(line);

    auto tube = vtkSmartPointer<vtkTubeFilter>::New();
    tube->SetInputData(path);
    // Same half-width rule as in `cutSeamPolyline`, so the preview matches the width passed to the
    // cutter: a 0.3 mm setting shows a radius of 0.25 mm, not 0.15 mm.
    tube->SetRadius(std::max(cutWidthMm / 2.0, 0.25));
    tube->SetNumberOfSides(20);
    tube->CappingOn();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(tube->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(0.05, 0.95, 0.35);
    actor->GetProperty()->SetOpacity(0.7);
    actors.push_back(actor);
    return actors;
}

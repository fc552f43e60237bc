// Measurements of one head slice about the point (0, 0) of its plane: AP and
// ML chords, the two diagonal extents, the shortest and longest chord, the
// convex hull perimeter, and the props that show them.

#include "tools/headanalysis/HeadSlicer.h"

#include "tools/headanalysis/SliceContour.h"
#include "tools/geom/ConvexHull2d.h"

#include <vtkAlgorithmOutput.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkLineSource.h>
#include <vtkNew.h>
#include <vtkPlaneSource.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkSphereSource.h>
#include <vtkTextProperty.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Point = HeadSlicer::Point;
using Colour = std::array<double, 3>;

constexpr double kPi = 3.14159265358979323846;
constexpr double kLift = 0.5; ///< lines are drawn this far above the plane, mm

double dist3(const Point& a, const Point& b)
{
    return std::sqrt(
        (b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]) + (b[2] - a[2]) * (b[2] - a[2]));
}

Point raised(const Point& p, double dz = kLift)
{
    return {p[0], p[1], p[2] + dz};
}

/// The contour's closed loop as points in order (the polyline repeats its first id at the end).
std::vector<Point> loopPoints(vtkPolyData* contour)
{
    std::vector<Point> pts;
    vtkCellArray* lines = contour ? contour->GetLines() : nullptr;
    if (!lines)
        return pts;
    vtkNew<vtkIdList> ids;
    lines->InitTraversal();
    // Only the first cell is read, which is enough for the single polyline that closedPolyline
    // makes.
    if (!lines->GetNextCell(ids))
        return pts;
    for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) {
        Point p;
        contour->GetPoint(ids->GetId(i), p.data());
        pts.push_back(p);
    }
    return pts;
}

/// The chord of the contour through `c` at `angle` (radians), backward end first.
std::pair<Point, Point> chordThroughCentre(vtkPolyData* contour, const Point& c, double angle)
{
    return headanalysis::chordThroughPoint(contour, c.data(), angle);
}

/// Perimeter of the convex hull of planar points.
double hullPerimeter(std::vector<std::array<double, 2>> pts)
{
    // Fewer than three points enclose nothing; the hull is tested again below because collinear
    // points can collapse it.
    if (pts.size() < 3)
        return 0.0;
    const std::vector<geom::PlanePoint> hull = geom::convexHull2d(std::move(pts));
    if (hull.size() < 3)
        return 0.0;
    double perimeter = 0.0;
    for (std::size_t i = 1; i < hull.size(); ++i)
        perimeter += std::hypot(hull[i][0] - hull[i - 1][0], hull[i][1] - hull[i - 1][1]);
    // Adds the edge from the last hull point back to the first, unless the hull already repeats
    // its first point. For a unit square given as four points the loop sums 3 and this edge makes
    // it 4; with the first point repeated the loop sums 4 and the gap is 0.
    const double closing = std::hypot(hull.front()[0] - hull.back()[0], hull.front()[1] - hull.back()[1]);
    if (closing > 1e-6)
        perimeter += closing;
    return perimeter;
}

/// Shows a line from p1 to p2: moves the existing line source, or builds a new actor.
void showLine(
    vtkSmartPointer<vtkActor>& actor, const Point& p1, const Point& p2, const Colour& colour, double width)
{
    // Moving the end points of the existing source keeps the same actor, so a renderer that holds
    // it shows the new line. Colour and width are applied only when the actor is first built.
    if (vtkLineSource* source = lineSourceOfActor(actor)) {
        source->SetPoint1(p1.data());
        source->SetPoint2(p2.data());
        source->Update();
        actor->GetMapper()->Update();
        return;
    }
    vtkNew<vtkLineSource> source;
    source->SetPoint1(p1.data());
    source->SetPoint2(p2.data());
    source->Update();
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(source->GetOutputPort());
    actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    vtkProperty* p = actor->GetProperty();
    p->SetColor(colour[0], colour[1], colour[2]);
    p->SetLineWidth(static_cast<float>(width));
    p->RenderLinesAsTubesOn();
    p->LightingOff();
    p->SetAmbient(1.0);
    p->SetDiffuse(0.0);
}

void showDiagonal(vtkSmartPointer<vtkActor>& line, vtkSmartPointer<vtkTextActor3D>& label, const Point& s,
    const Point& e, const char* text, const Colour& colour)
{
    // Must be read before showLine, which gives the line an actor with a source; afterwards the
    // test could no longer tell a first build from a move, and the label would not be created.
    const bool existed = lineSourceOfActor(line) != nullptr;
    showLine(line, raised(s), raised(e), colour, 5.0);
    if (existed) {
        if (label)
            label->SetPosition(0.5 * (s[0] + e[0]), 0.5 * (s[1] + e[1]), 0.5 * (s[2] + e[2]));
        return;
    }
    label = vtkSmartPointer<vtkTextActor3D>::New();
    label->SetInput(text);
    label->SetPosition(e[0], e[1], e[2] + kLift);
    vtkTextProperty* tp = label->GetTextProperty();
    tp->SetFontSize(24);
    tp->SetColor(colour[0], colour[1], colour[2]);
    tp->BoldOn();
}

// The square is centred on the axis (0, 0), not on the contour, and its side is 1.2 times the
// larger extent. A contour of 180 by 150 mm gives half = 108 and a side of 216 mm.
vtkSmartPointer<vtkActor> referenceSquare(vtkPolyData* contour, double h)
{
    double b[6];
    contour->GetBounds(b);
    const double half = 0.6 * std::max(b[1] - b[0], b[3] - b[2]);
    vtkNew<vtkPlaneSource> square;
    // A plane source is defined by one corner and the two corners next to it, so these three
    // points fix the whole square.
    square->SetOrigin(-half, -half, h);
    square->SetPoint1(half, -half, h);
    square->SetPoint2(-half, half, h);
    square->SetResolution(1, 1);
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(square->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(1.0, 1.0, 1.0);
    actor->GetProperty()->SetOpacity(0.08);
    actor->GetProperty()->LightingOff();
    actor->PickableOff();
    return actor;
}

// Follows the actor through its mapper to the algorithm that feeds it. If that is a sphere source
// it is moved and the actor kept; at any break in the chain a new sphere and actor are built.
void placeCentreSphere(vtkSmartPointer<vtkActor>& actor, double h)
{
    vtkMapper* mapper = actor ? actor->GetMapper() : nullptr;
    vtkAlgorithmOutput* port
        = mapper && mapper->GetNumberOfInputConnections(0) > 0 ? mapper->GetInputConnection(0, 0) : nullptr;
    if (auto* sphere = port ? vtkSphereSource::SafeDownCast(port->GetProducer()) : nullptr) {
        sphere->SetCenter(0.0, 0.0, h);
        sphere->Update();
        mapper->Update();
        return;
    }
    vtkNew<vtkSphereSource> sphere;
    sphere->SetRadius(2.2);
    sphere->SetThetaResolution(18);
    sphere->SetPhiResolution(18);
    sphere->SetCenter(0.0, 0.0, h);
    vtkNew<vtkPolyDataMapper> sphereMapper;
    sphereMapper->SetInputConnection(sphere->GetOutputPort());
    actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(sphereMapper);
    vtkProperty* p = actor->GetProperty();
    p->SetColor(1.0, 0.85, 0.0);
    p->LightingOff();
    p->SetAmbient(1.0);
    p->SetDiffuse(0.0);
    actor->PickableOff();
}

} // namespace

// Fills the lengths, end points and props of the slice in place and needs the outline from
// buildContour. The AP and ML chords must be computed before the hull step at the end, which uses
// them to judge the loop.
void HeadSlicer::computeMeasurements(SliceRecord& s)
{
    if (!s.hasContour || !s.contourPolyData)
        return;
    const double h = s.heightMm;
    s.center = {0.0, 0.0, h};
    const std::vector<Point> loop = loopPoints(s.contourPolyData);

    const auto [apBack, apFront] = chordThroughCentre(s.contourPolyData, s.center, kPi / 2.0);
    // The length comes from the ends on the contour; raised() only shifts the drawn line.
    s.apChordMm = dist3(apBack, apFront);
    showLine(s.apLineActor, raised(apBack), raised(apFront), {0.0, 1.0, 0.0}, 5.0);
    const auto [mlBack, mlFront] = chordThroughCentre(s.contourPolyData, s.center, 0.0);
    s.mlChordMm = dist3(mlBack, mlFront);
    showLine(s.mlLineActor, raised(mlBack), raised(mlFront), {1.0, 0.85, 0.0}, 5.0);

    // Diagonals: extents of the contour along 60° and 120°, drawn through the centre.
    double zMean = 0.0;
    for (vtkIdType i = 0; i < s.contourPolyData->GetNumberOfPoints(); ++i)
        zMean += s.contourPolyData->GetPoint(i)[2];
    // The divisor is at least 1, so an outline without points does not divide by zero.
    zMean /= std::max<vtkIdType>(1, s.contourPolyData->GetNumberOfPoints());
    // Projects every contour point onto the direction and returns the spread, so this is a full
    // width and not a chord. At 60 degrees the point (80, 46.2) gives t = 40 + 40 = 80 and a drawn
    // end at (40, 69.3), which need not lie on the contour.
    auto extent = [&](double degrees, Point& start, Point& end) {
        const double dx = std::cos(degrees * kPi / 180.0);
        const double dy = std::sin(degrees * kPi / 180.0);
        // The first point replaces both start values. A contour from buildContour has at least one
        // point, because empty chains are turned away there.
        double tMin = 1e30;
        double tMax = -1e30;
        for (vtkIdType i = 0; i < s.contourPolyData->GetNumberOfPoints(); ++i) {
            const double* p = s.contourPolyData->GetPoint(i);
            const double t = p[0] * dx + p[1] * dy;
            tMin = std::min(tMin, t);
            tMax = std::max(tMax, t);
        }
        start = {tMin * dx, tMin * dy, zMean};
        end = {tMax * dx, tMax * dy, zMean};
        return tMax - tMin;
    };
    s.diagonal1Mm = extent(60.0, s.diagonal1Start, s.diagonal1End);
    s.diagonal2Mm = extent(120.0, s.diagonal2Start, s.diagonal2End);
    showDiagonal(
        s.diagonal1Actor, s.diagonal1Label, s.diagonal1Start, s.diagonal1End, "Diag1", {1.0, 0.5, 0.0});
    showDiagonal(
        s.diagonal2Actor, s.diagonal2Label, s.diagonal2Start, s.diagonal2End, "Diag2", {0.0, 0.5, 1.0});

    // Shortest and longest chord, swept in half-degree steps.
    // A contour that gives no chord at all (a flat fragment through the
    // centre) leaves both lengths 0 with zero ends, never a sentinel value.
    double minLen = std::numeric_limits<double>::max();
    double maxLen = 0.0;
    s.rminStart = s.rminEnd = s.rmaxStart = s.rmaxEnd = Point {0.0, 0.0, 0.0};
    // The steps run over a whole turn, from 0 to 359.5 degrees; i = 180 is 90 degrees. The
    // comparisons below are strict, so of equal lengths the first one found stays.
    for (int i = 0; i < 720; ++i) {
        const auto [b, f] = chordThroughCentre(s.contourPolyData, s.center, i * 0.5 * kPi / 180.0);
        const double len = dist3(b, f);
        // A length this small means that no chord was found at the angle; counting it would pull
        // the minimum to 0.
        if (len < 1e-6)
            continue;
        if (len < minLen) {
            minLen = len;
            s.rminStart = b;
            s.rminEnd = f;
        }
        if (len > maxLen) {
            maxLen = len;
            s.rmaxStart = b;
            s.rmaxEnd = f;
        }
    }
    // If no chord was found, minLen still holds the largest double, and maxLen at 0 is the sign of
    // it.
    s.rminMm = maxLen > 0.0 ? minLen : 0.0;
    s.rmaxMm = maxLen;
    // The height is set from h and not from the stored ends, because the zero ends of a contour
    // without chords would otherwise be drawn near z = 0.
    showLine(s.rminLineActor, {s.rminStart[0], s.rminStart[1], h + kLift},
        {s.rminEnd[0], s.rminEnd[1], h + kLift}, {0.0, 1.0, 1.0}, 4.0);
    showLine(s.rmaxLineActor, {s.rmaxStart[0], s.rmaxStart[1], h + kLift},
        {s.rmaxEnd[0], s.rmaxEnd[1], h + kLift}, {1.0, 0.0, 1.0}, 4.0);

    if (!s.referencePlaneActor)
        s.referencePlaneActor = referenceSquare(s.contourPolyData, h);
    placeCentreSphere(s.centerActor, h);

    // Hull perimeter, gated by the open length of the loop against the chords.
    std::vector<std::array<double, 2>> planar;
    for (const Point& p : loop)
        planar.push_back({p[0], p[1]});
    // Drops the repeated closing point, so that the count below is of real corners and the open
    // length leaves out the closing edge.
    if (planar.size() > 1 && std::abs(planar.front()[0] - planar.back()[0]) < 1e-9
        && std::abs(planar.front()[1] - planar.back()[1]) < 1e-9)
        planar.pop_back();
    s.hullPerimeterMm = 0.0;
    if (planar.size() >= 3) {
        // This is half the circumference of a circle whose diameter is the mean of the two chords.
        // AP 180 and ML 150 give 330 * pi / 4, about 259 mm, against a full circle of about 518
        // mm.
        const double expected = (s.apChordMm + s.mlChordMm) * kPi / 4.0;
        double open = 0.0;
        for (std::size_t i = 1; i < planar.size(); ++i)
            open += std::hypot(planar[i][0] - planar[i - 1][0], planar[i][1] - planar[i - 1][1]);
        // A loop shorter than that limit is taken as a fragment and its perimeter stays 0. With
        // both chords at 0 there is nothing to compare against, and the hull is measured anyway.
        if (!(expected > 0.0 && open < expected))
            s.hullPerimeterMm = hullPerimeter(planar);
    }
}

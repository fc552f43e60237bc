/*
 * Draws a lasso as 2D props in display pixels, first as a growing stroke and then as a polygon
 * with movable handles, and turns its shape into a set of mesh points. A finished stroke is
 * thinned by resampleClosedPolyline, edited in LassoEditOverlay, and its polygon can then be
 * passed to selectPointsInLasso, which projects the mesh into the same pixel space. Both overlays
 * create their VTK objects on first use and release them in clear or hide, so null pointers mean
 * that nothing is shown. Nothing here renders; the caller has to do so after a change.
 */
#include "tools/splint/LassoOverlay.h"

#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCoordinate.h>
#include <vtkMath.h>
#include <vtkMatrix4x4.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkWindow.h>

#include <cmath>

namespace splint {
namespace {

constexpr double kLassoLineColour[3] = {0.12, 0.85, 0.45};
// Size of the drawn disc; the distance at which a handle can be grabbed is passed to handleAt
// separately.
constexpr double kHandleRadiusPx = 6.0;

struct LassoLineParts {
    vtkSmartPointer<vtkPolyData> data;
    vtkSmartPointer<vtkPolyDataMapper2D> mapper;
    vtkSmartPointer<vtkActor2D> actor;
};

// Makes the mapper read point coordinates as window pixels. Without the transform coordinate it
// would take them as viewport coordinates, which are offset when the viewport does not start at
// the window's lower left corner.
vtkSmartPointer<vtkPolyDataMapper2D> displayMapper(vtkPolyData* data)
{
    auto coordinate = vtkSmartPointer<vtkCoordinate>::New();
    coordinate->SetCoordinateSystemToDisplay();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
    mapper->SetInputData(data);
    mapper->SetTransformCoordinate(coordinate);
    return mapper;
}

LassoLineParts makeLassoLine()
{
    LassoLineParts parts;
    parts.data = vtkSmartPointer<vtkPolyData>::New();
    parts.data->SetPoints(vtkSmartPointer<vtkPoints>::New());
    parts.data->SetLines(vtkSmartPointer<vtkCellArray>::New());
    parts.mapper = displayMapper(parts.data);
    parts.actor = vtkSmartPointer<vtkActor2D>::New();
    parts.actor->SetMapper(parts.mapper);
    parts.actor->GetProperty()->SetColor(kLassoLineColour[0], kLassoLineColour[1], kLassoLineColour[2]);
    parts.actor->GetProperty()->SetLineWidth(2.0f);
    return parts;
}

/// A closed polyline through `points` (the first repeated at the end); empty below `minimum` points.
void fillClosedLine(vtkPolyData* data, const std::vector<DisplayPoint>& points, std::size_t minimum)
{
    // Fresh arrays replace the old ones even when there are too few points, and that is what
    // erases an earlier line.
    auto pts = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    if (points.size() >= minimum) {
        for (const DisplayPoint& p : points)
            pts->InsertNextPoint(p[0], p[1], 0.0);
        // Three input points give four line points, with the cell running through indices 0 to 3
        // and ending where it began.
        pts->InsertNextPoint(points[0][0], points[0][1], 0.0);
        const vtkIdType count = pts->GetNumberOfPoints();
        lines->InsertNextCell(count);
        for (vtkIdType i = 0; i < count; ++i)
            lines->InsertCellPoint(i);
    }
    data->SetPoints(pts);
    data->SetLines(lines);
    data->Modified();
}

// Tolerates a null renderer or actor, so an overlay that was never shown can be cleared or hidden.
void removeProp(vtkRenderer* renderer, vtkActor2D* actor)
{
    if (renderer && actor && renderer->HasViewProp(actor))
        renderer->RemoveViewProp(actor);
}

} // namespace

vtkActor2D* LassoOverlay::actor() const
{
    return actor_;
}

vtkPolyData* LassoEditOverlay::handles() const
{
    return handleData_;
}

vtkPolyData* LassoEditOverlay::outline() const
{
    return outlineData_;
}

// Does nothing while an actor exists, so a repeated start reuses the same line. After clear the
// next call builds a new one.
void LassoOverlay::ensureCreated(vtkRenderer* renderer)
{
    if (!renderer || actor_)
        return;
    LassoLineParts parts = makeLassoLine();
    polyData_ = parts.data;
    mapper_ = parts.mapper;
    actor_ = parts.actor;
    renderer->AddViewProp(actor_);
}

void LassoOverlay::start(vtkRenderer* renderer, double x, double y)
{
    if (!renderer)
        return;
    ensureCreated(renderer);
    points_.clear();
    points_.push_back({x, y});
    drawing_ = true;
    // Draws nothing yet, as a line needs two points.
    rebuild();
}

// Points that arrive before start or after clear are ignored.
void LassoOverlay::addPoint(double x, double y)
{
    if (!drawing_ || !polyData_)
        return;
    points_.push_back({x, y});
    rebuild();
}

void LassoOverlay::rebuild()
{
    if (!polyData_ || points_.size() < 2)
        return;
    fillClosedLine(polyData_, points_, 2);
}

void LassoOverlay::clear(vtkRenderer* renderer)
{
    drawing_ = false;
    points_.clear();
    // The prop has to leave the renderer while actor_ still points to it.
    removeProp(renderer, actor_);
    actor_ = nullptr;
    mapper_ = nullptr;
    polyData_ = nullptr;
}

void LassoEditOverlay::show(vtkRenderer* renderer, const std::vector<DisplayPoint>& polygon)
{
    if (!renderer)
        return;
    // The objects are built once per showing; a second show without hide keeps them and just
    // replaces the polygon and the highlight.
    if (!outlineActor_ || !handleActor_) {
        LassoLineParts parts = makeLassoLine();
        outlineData_ = parts.data;
        outlineMapper_ = parts.mapper;
        outlineActor_ = parts.actor;
        handleData_ = vtkSmartPointer<vtkPolyData>::New();
        handleData_->SetPoints(vtkSmartPointer<vtkPoints>::New());
        handleData_->SetPolys(vtkSmartPointer<vtkCellArray>::New());
        auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
        colours->SetNumberOfComponents(3);
        colours->SetName("MarkerColors");
        // Holds one RGB colour per handle cell. rebuildHandles looks this array up again and
        // refills it, and returns early if it is absent.
        handleData_->GetCellData()->SetScalars(colours);
        handleMapper_ = displayMapper(handleData_);
        // The array holds finished colours, so they are used directly instead of passing through a
        // lookup table.
        handleMapper_->SetColorModeToDirectScalars();
        handleMapper_->SetScalarModeToUseCellData();
        handleMapper_->ScalarVisibilityOn();
        handleActor_ = vtkSmartPointer<vtkActor2D>::New();
        handleActor_->SetMapper(handleMapper_);
        // The outline is added before the handles so that the discs are drawn over the line.
        renderer->AddViewProp(outlineActor_);
        renderer->AddViewProp(handleActor_);
    }
    polygon_ = polygon;
    highlighted_ = -1;
    visible_ = true;
    rebuildOutline();
    rebuildHandles();
}

void LassoEditOverlay::rebuildOutline()
{
    if (outlineData_)
        fillClosedLine(outlineData_, polygon_, 2);
}

void LassoEditOverlay::rebuildHandles()
{
    if (!handleData_)
        return;
    auto* colours = vtkUnsignedCharArray::SafeDownCast(handleData_->GetCellData()->GetScalars());
    if (!colours)
        return;
    auto pts = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    // Emptied so that colour i again belongs to cell i, which is the disc of polygon vertex i. A
    // polygon of 24 vertices gives 24 cells, 24 colours and 384 points.
    colours->SetNumberOfTuples(0);
    for (std::size_t i = 0; i < polygon_.size(); ++i) {
        // Each disc is a 16-sided polygon with corners 22.5 degrees apart. Around (100, 50),
        // corner 0 lies at (106, 50) and corner 4 at (100, 56).
        polys->InsertNextCell(16);
        for (int k = 0; k < 16; ++k) {
            const double angle = vtkMath::RadiansFromDegrees(22.5 * k);
            const vtkIdType id = pts->InsertNextPoint(polygon_[i][0] + kHandleRadiusPx * std::cos(angle),
                polygon_[i][1] + kHandleRadiusPx * std::sin(angle), 0.0);
            polys->InsertCellPoint(id);
        }
        const bool lit = static_cast<int>(i) == highlighted_;
        const unsigned char colour[3] = {static_cast<unsigned char>(lit ? 249 : 255),
            static_cast<unsigned char>(lit ? 115 : 255), static_cast<unsigned char>(lit ? 22 : 255)};
        colours->InsertNextTypedTuple(colour);
    }
    handleData_->SetPoints(pts);
    handleData_->SetPolys(polys);
    // The colours were rewritten in place, so the array has to be marked as changed by hand.
    colours->Modified();
    handleData_->Modified();
}

// Empties the polygon as well, so a caller that needs it must copy it first.
void LassoEditOverlay::hide(vtkRenderer* renderer)
{
    visible_ = false;
    polygon_.clear();
    highlighted_ = -1;
    removeProp(renderer, outlineActor_);
    removeProp(renderer, handleActor_);
    outlineData_ = nullptr;
    outlineMapper_ = nullptr;
    outlineActor_ = nullptr;
    handleData_ = nullptr;
    handleMapper_ = nullptr;
    handleActor_ = nullptr;
}

// An index outside the polygon is ignored; a valid move rebuilds the outline and all handles,
// keeping the highlight.
void LassoEditOverlay::moveHandle(int index, double x, double y)
{
    if (index < 0 || index >= static_cast<int>(polygon_.size()))
        return;
    polygon_[static_cast<std::size_t>(index)] = {x, y};
    rebuildOutline();
    rebuildHandles();
}

// An index without a vertex, such as -1, leaves every handle white.
void LassoEditOverlay::setHighlighted(int index)
{
    if (index == highlighted_)
        return;
    highlighted_ = index;
    rebuildHandles();
}

int LassoEditOverlay::handleAt(double x, double y, double radius) const
{
    int best = -1;
    // Squared distances avoid a root. With a radius of 12 the limit is 144, so an offset of (12,
    // 0) still hits and (9, 8), at 145, misses.
    double bestDistance = radius * radius;
    for (std::size_t i = 0; i < polygon_.size(); ++i) {
        const double dx = polygon_[i][0] - x;
        const double dy = polygon_[i][1] - y;
        const double d = dx * dx + dy * dy;
        if (d <= bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

std::vector<DisplayPoint> resampleClosedPolyline(const std::vector<DisplayPoint>& points, int count)
{
    const std::size_t n = points.size();
    if (n == 0 || count <= 0)
        return {};
    if (n <= static_cast<std::size_t>(count))
        return points;
    auto side
        = [](const DisplayPoint& a, const DisplayPoint& b) { return std::hypot(a[0] - b[0], a[1] - b[1]); };
    // Entry k is the length along the line up to point k; the extra entry n adds the closing side
    // and is the full length.
    std::vector<double> cumulative(n + 1, 0.0);
    for (std::size_t k = 1; k < n; ++k)
        cumulative[k] = cumulative[k - 1] + side(points[k - 1], points[k]);
    cumulative[n] = cumulative[n - 1] + side(points[n - 1], points[0]);
    const double total = cumulative[n];
    if (total <= 0.0)
        return {points[0]};
    std::vector<DisplayPoint> out;
    out.reserve(static_cast<std::size_t>(count));
    std::size_t j = 0;
    for (int i = 0; i < count; ++i) {
        // For the square (0,0), (10,0), (10,10), (0,10) and a count of 3, the total is 40 and the
        // steps fall at 0, 13.33 and 26.67, giving (0,0), (10,3.33) and (3.33,10).
        const double s = static_cast<double>(i) * total / static_cast<double>(count);
        // The distance s grows with i, so j moves forward from where it was and the sides are
        // walked once. The bound keeps j + 1 within the n + 1 entries.
        while (j + 1 <= n && s > cumulative[j + 1])
            ++j;
        const double e = j == n ? total : cumulative[j + 1];
        const double f = cumulative[std::min(j, n)];
        // Repeated points make a side of zero length; t is then 0 instead of a division by zero.
        const double t = e > f ? (s - f) / (e - f) : 0.0;
        const DisplayPoint& a = points[j % n];
        // The modulo lets the last side run from point n - 1 back to point 0.
        const DisplayPoint& b = points[(j + 1) % n];
        out.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
    }
    return out;
}

std::vector<vtkIdType> selectPointsInLasso(
    vtkPolyData* polyData, vtkRenderer* renderer, const std::vector<DisplayPoint>& polygon)
{
    std::vector<vtkIdType> selected;
    if (!polyData || !renderer || polyData->GetNumberOfPoints() == 0 || polygon.size() < 3)
        return selected;
    // One composite world-to-view matrix and the viewport's view-to-display
    // mapping, as vtkRenderer::WorldToDisplay does, without a renderer round
    // trip (and a matrix rebuild) per point.
    vtkCamera* camera = renderer->GetActiveCamera();
    vtkWindow* window = renderer->GetVTKWindow();
    if (!camera || !window)
        return selected;
    double m[16];
    vtkMatrix4x4::DeepCopy(
        m, camera->GetCompositeProjectionTransformMatrix(renderer->GetTiledAspectRatio(), 0, 1));
    const double* vp = renderer->GetViewport();
    const int* windowSize = window->GetSize();
    const double sizeX = windowSize[0];
    const double sizeY = windowSize[1];
    const std::size_t count = polygon.size();
    const vtkIdType n = polyData->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        // The matrix is stored row by row, so its last row gives the divisor w. A point with w of
        // 0 has no projection and is skipped.
        const double w = m[12] * p[0] + m[13] * p[1] + m[14] * p[2] + m[15];
        if (w == 0.0)
            continue;
        const double vx = (m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3]) / w;
        const double vy = (m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7]) / w;
        // Maps view coordinates from -1 to 1 onto the viewport's pixels. In a window 800 wide with
        // a viewport from 0.5 to 1, vx = -1 gives 400 and vx = 0 gives 600.
        const double px = (vx + 1.0) * (sizeX * (vp[2] - vp[0])) / 2.0 + sizeX * vp[0];
        const double py = (vy + 1.0) * (sizeY * (vp[3] - vp[1])) / 2.0 + sizeY * vp[1];
        bool inside = false;
        // Counts the edges crossed by a ray from the point towards larger x; an odd number means
        // inside. Starting a at the last vertex brings in the closing edge first.
        for (std::size_t a = count - 1, b = 0; b < count; a = b++) {
            const double xa = polygon[a][0], ya = polygon[a][1];
            const double xb = polygon[b][0], yb = polygon[b][1];
            // True when the edge's ends lie on different sides of the ray. An end exactly at py
            // counts as below, so a shared vertex is not counted twice where the outline passes
            // through, and horizontal edges drop out.
            if ((py < ya) != (py < yb)) {
                const double dy = ya - yb == 0.0 ? 1e-12 : ya - yb;
                const double xc = (py - yb) * (xa - xb) / dy + xb;
                if (px < xc)
                    inside = !inside;
            }
        }
        if (inside)
            selected.push_back(i);
    }
    return selected;
}

} // namespace splint

/*
 * Finds the outline where a plane crosses the mesh, draws it as a green tube, and lets it be slid
 * along the plane's normal or pulled by hand. Placement, plane choice and height set planeNormal_
 * and offset_, from which buildCircleLoop derives centre, unit normal and loop. After a drag has
 * set handEdited_, slideCircle shifts the existing loop instead of taking a new section, which
 * keeps the hand-made shape. A drag runs from beginCircleDrag through dragCircle to endCircleDrag,
 * and each move starts again from the loop saved at the beginning.
 */
#include "tools/crop/CropHandler.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkGenericCell.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkStaticCellLocator.h>
#include <vtkTubeFilter.h>

#include "scene/Mesh.h"
#include "tools/crop/CropEvents.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/VtkWidget.h"

namespace {

using Point = CropHandler::Point;

double dot(const Point& a, const Point& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double length(const Point& a)
{
    return std::sqrt(dot(a, a));
}

// Centre of the bounding box, not of mass. Circle offsets are measured from this point, so it must
// be computed the same way wherever offset_ is turned into a position.
Point boxCentre(vtkPolyData* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    return {0.5 * (b[0] + b[1]), 0.5 * (b[2] + b[3]), 0.5 * (b[4] + b[5])};
}

double boxDiagonal(vtkPolyData* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    return std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
}

} // namespace

// Gives the largest offset allowed either way along n, which must have unit length. The factor
// 0.45 instead of 0.5 keeps the plane inside the box: for a box 40 high and n = (0, 0, 1) the
// limit is 18, while the box reaches 20 from its centre.
double CropHandler::circleHalfRange(vtkPolyData* mesh, const Point& n) const
{
    double b[6];
    mesh->GetBounds(b);
    return 0.45 * (std::abs((b[1] - b[0]) * n[0]) + std::abs((b[3] - b[2]) * n[1]) + std::abs((b[5] - b[4]) * n[2]));
}

void CropHandler::placeCircle(const Point& point, const Point& normal)
{
    if (!strategy_ || !strategy_->supportsCircleCut())
        return;
    // Recorded even when auto-placing is off or no mesh is loaded, so setCircleAutoPlace can
    // replay the placement later.
    placementPoint_ = point;
    placementNormal_ = normal;
    placementRecorded_ = true;
    Mesh* mesh = layer("default");
    if (!autoPlace_ || !mesh || !mesh->polyData)
        return;
    endBandCut();
    const Point c = boxCentre(mesh->polyData);
    planeNormal_ = normal;
    // For a unit normal this is the signed height of the point above the box centre. baseOffset_
    // remembers it as the zero of setCircleHeightOffset: placed at 5, a height of 3 gives offset
    // 8.
    offset_ = baseOffset_ = dot({point[0] - c[0], point[1] - c[1], point[2] - c[2]}, normal);
    handEdited_ = false;
    circleMode_ = true;
    buildCircleLoop();
    publish(CropLoopClosedEvent{true});
}

// Changes the plane's direction but keeps offset_, which then counts along the new normal and is
// clamped again by buildCircleLoop.
void CropHandler::pickCirclePlane(const Point& normal)
{
    planeNormal_ = normal;
    handEdited_ = false;
    circleMode_ = true;
    buildCircleLoop();
    publish(CropLoopClosedEvent{true});
}

// The height counts from the placed position and does not add up over calls: passing 3 twice gives
// the same plane. It takes a fresh section, so hand edits are lost.
void CropHandler::setCircleHeightOffset(double offset)
{
    if (!circleMode_)
        return;
    offset_ = offset + baseOffset_;
    handEdited_ = false;
    buildCircleLoop();
}

void CropHandler::setCircleAutoPlace(bool enabled)
{
    autoPlace_ = enabled;
    if (enabled) {
        if (placementRecorded_)
            placeCircle(placementPoint_, placementNormal_);
        return;
    }
    clearCircle();
    // clearCircle may just have announced an open loop. It does not change loopClosed_, so if that
    // is set the closed state is announced again.
    if (loopClosed_)
        publish(CropLoopClosedEvent{true});
}

void CropHandler::buildCircleLoop()
{
    Mesh* mesh = layer("default");
    if (!mesh || !mesh->polyData)
        return;
    const double len = length(planeNormal_);
    // A normal too short to give a direction falls back to the z axis, which avoids a division by
    // almost zero.
    const Point n = len < 1e-9 ? Point{0, 0, 1} : Point{planeNormal_[0] / len, planeNormal_[1] / len, planeNormal_[2] / len};
    const double half = circleHalfRange(mesh->polyData, n);
    // The clamped value is stored back, so the next slide starts from where the circle is and not
    // from a position beyond the limit.
    offset_ = std::clamp(offset_, -half, half);
    const Point c = boxCentre(mesh->polyData);
    circleCentre_ = {c[0] + offset_ * n[0], c[1] + offset_ * n[1], c[2] + offset_ * n[2]};
    circleUnitNormal_ = n;
    circleLoop_ = geom::sectionLoopAtPlane(mesh->polyData, circleCentre_, n);
    drawCircleLoop();
    refreshLineConsumed();
}

void CropHandler::drawCircleLoop()
{
    vtkRenderer* r = renderer();
    if (circleActor_ && r)
        r->RemoveActor(circleActor_);
    circleActor_ = nullptr;
    // With fewer than three points there is no loop to draw; circleActor_ then stays null.
    if (circleLoop_.size() > 2) {
        auto tube = vtkSmartPointer<vtkTubeFilter>::New();
        tube->SetInputData(geom::polylineFromPoints(circleLoop_));
        tube->SetRadius(1.5);
        tube->SetNumberOfSides(12);
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputConnection(tube->GetOutputPort());
        circleActor_ = vtkSmartPointer<vtkActor>::New();
        circleActor_->SetMapper(mapper);
        circleActor_->GetProperty()->SetColor(0.1, 0.9, 0.25);
        if (r)
            r->AddActor(circleActor_);
    }
    // The interactor style must get the new actor after each redraw, or null, because the tube it
    // knew has just left the renderer.
    if (context_.viewport && context_.viewport->interactorStyle())
        context_.viewport->interactorStyle()->cropCircleHandleActor = circleActor_;
    render();
}

// Resets loop, drag, locator and offset, but keeps the recorded placement for a later
// setCircleAutoPlace. The loop event goes out only if the circle was on.
void CropHandler::clearCircle()
{
    const bool wasOn = circleMode_;
    if (circleActor_ && renderer())
        renderer()->RemoveActor(circleActor_);
    circleActor_ = nullptr;
    if (context_.viewport && context_.viewport->interactorStyle())
        context_.viewport->interactorStyle()->cropCircleHandleActor = nullptr;
    circleLoop_.clear();
    dragStartLoop_.clear();
    snapLocator_ = nullptr;
    locatorPolyData_ = nullptr;
    dragIndex_ = -1;
    handEdited_ = false;
    offset_ = 0;
    circleMode_ = false;
    if (wasOn) {
        publish(CropLoopClosedEvent{false});
        refreshLineConsumed();
    }
    render();
}

void CropHandler::ensureSnapLocator(vtkPolyData* polyData)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0)
        return;
    // The points and polygons are compared by their own time stamps, so new scalars on the mesh do
    // not force a rebuild, while an edit made in place does.
    const std::uint64_t pointsTime = polyData->GetPoints() ? polyData->GetPoints()->GetMTime() : 0;
    const std::uint64_t polysTime = polyData->GetPolys() ? polyData->GetPolys()->GetMTime() : 0;
    if (snapLocator_ && locatorPolyData_ == polyData && locatorPointsMTime_ == pointsTime
        && locatorPolysMTime_ == polysTime)
        return;
    snapLocator_ = vtkSmartPointer<vtkStaticCellLocator>::New();
    snapLocator_->SetDataSet(polyData);
    snapLocator_->BuildLocator();
    locatorPolyData_ = polyData;
    locatorPointsMTime_ = pointsTime;
    locatorPolysMTime_ = polysTime;
}

namespace {

/// Replaces each point by its closest point on the located surface (points
/// for which no cell is found stay).
void snapToSurface(std::vector<Point>& loop, vtkStaticCellLocator* locator)
{
    if (!locator)
        return;
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    for (Point& p : loop) {
        double q[3], d2;
        // Reset for each point, so a search that finds nothing is not taken for the previous
        // point's hit.
        vtkIdType cellId = -1;
        int subId;
        locator->FindClosestPoint(p.data(), q, cell, cellId, subId, d2);
        if (cellId >= 0)
            p = {q[0], q[1], q[2]};
    }
}

} // namespace

void CropHandler::slideCircle(double delta)
{
    Mesh* mesh = layer("default");
    if (!circleMode_ || !mesh || !mesh->polyData)
        return;
    const double len = length(planeNormal_);
    Point n = planeNormal_;
    if (len > 1e-9)
        n = {n[0] / len, n[1] / len, n[2] / len};
    const double half = circleHalfRange(mesh->polyData, n);
    // One unit of delta is 1.5 percent of the box diagonal: with a diagonal of 200, delta 1 moves
    // the plane by 3.
    const double newOffset = std::clamp(offset_ + delta * 0.015 * boxDiagonal(mesh->polyData), -half, half);
    const double oldOffset = offset_;
    offset_ = newOffset;
    if (handEdited_ && circleLoop_.size() > 2) {
        ensureSnapLocator(mesh->polyData);
        // The step actually taken after clamping, not the one asked for, so at the limit the loop
        // stops together with the plane.
        const double step = newOffset - oldOffset;
        for (Point& p : circleLoop_)
            p = {p[0] + step * n[0], p[1] + step * n[1], p[2] + step * n[2]};
        // A plain shift takes the points off the surface wherever the mesh widens or narrows, so
        // they are put back on it.
        snapToSurface(circleLoop_, snapLocator_);
        const Point c = boxCentre(mesh->polyData);
        // dragCircle meets its view ray with the plane given by these two values, so they must
        // follow the shifted loop.
        circleCentre_ = {c[0] + newOffset * n[0], c[1] + newOffset * n[1], c[2] + newOffset * n[2]};
        circleUnitNormal_ = n;
        drawCircleLoop();
        return;
    }
    buildCircleLoop();
}

void CropHandler::beginCircleDrag(double x, double y)
{
    vtkRenderer* r = renderer();
    if (!circleMode_ || circleLoop_.size() <= 2 || !r)
        return;
    // The nearest loop point in screen pixels wins at any distance; unlike beginSegmentDrag, there
    // is no pick radius.
    double best = std::numeric_limits<double>::infinity();
    int index = -1;
    for (std::size_t i = 0; i < circleLoop_.size(); ++i) {
        const Point& p = circleLoop_[i];
        r->SetWorldPoint(p[0], p[1], p[2], 1.0);
        r->WorldToDisplay();
        const double* d = r->GetDisplayPoint();
        const double dd = (d[0] - x) * (d[0] - x) + (d[1] - y) * (d[1] - y);
        if (dd < best) {
            best = dd;
            index = static_cast<int>(i);
        }
    }
    dragIndex_ = index;
    dragStartLoop_ = circleLoop_;
    if (Mesh* mesh = layer("default"))
        ensureSnapLocator(mesh->polyData);
}

void CropHandler::dragCircle(double x, double y)
{
    vtkRenderer* r = renderer();
    if (dragIndex_ < 0 || dragStartLoop_.size() < 3 || !r)
        return;
    // Depth 0 lies on the near clipping plane and depth 1 on the far one. Together they give the
    // view ray under the cursor; dividing by w undoes the perspective.
    auto unproject = [r, x, y](double depth) {
        r->SetDisplayPoint(x, y, depth);
        r->DisplayToWorld();
        double w[4];
        r->GetWorldPoint(w);
        if (w[3] != 0.0)
            return Point{w[0] / w[3], w[1] / w[3], w[2] / w[3]};
        return Point{w[0], w[1], w[2]};
    };
    const Point nearP = unproject(0.0);
    const Point farP = unproject(1.0);
    const Point ray{farP[0] - nearP[0], farP[1] - nearP[1], farP[2] - nearP[2]};
    const double denominator = dot(ray, circleUnitNormal_);
    // The ray runs parallel to the circle's plane and has no single meeting point, so the loop
    // stays as it was.
    if (std::abs(denominator) < 1e-9)
        return;
    // Position of the plane along the ray. From z = 10 to z = -10 with the plane at z = 4, t = (4
    // - 10) / -20 = 0.3, which gives z = 10 - 6 = 4.
    const double t = dot({circleCentre_[0] - nearP[0], circleCentre_[1] - nearP[1], circleCentre_[2] - nearP[2]},
                         circleUnitNormal_)
                     / denominator;
    Point target{nearP[0] + t * ray[0], nearP[1] + t * ray[1], nearP[2] + t * ray[2]};

    Point centroid{0, 0, 0};
    for (const Point& p : dragStartLoop_)
        for (int k = 0; k < 3; ++k)
            centroid[k] += p[k] / static_cast<double>(dragStartLoop_.size());
    double meanRadius = 0;
    for (const Point& p : dragStartLoop_)
        meanRadius += length({p[0] - centroid[0], p[1] - centroid[1], p[2] - centroid[2]})
                      / static_cast<double>(dragStartLoop_.size());
    const Point fromCentre{target[0] - centroid[0], target[1] - centroid[1], target[2] - centroid[2]};
    const double rr = length(fromCentre);
    if (rr > 1e-6) {
        // Limits the pull to between 0.35 and 2 mean radii from the centroid, keeping its
        // direction. With mean radius 10, a target at 30 is drawn in to 20 and one at 2 is pushed
        // out to 3.5.
        const double scale = std::clamp(rr, 0.35 * meanRadius, 2.0 * meanRadius) / rr;
        target = {centroid[0] + fromCentre[0] * scale, centroid[1] + fromCentre[1] * scale,
                  centroid[2] + fromCentre[2] * scale};
    }
    // Computed from the saved loop and the full displacement, so repeated mouse moves do not pile
    // up deformation.
    circleLoop_ = geom::dragLoopPoint(dragStartLoop_, dragIndex_, target, 0.28);
    snapToSurface(circleLoop_, snapLocator_);
    handEdited_ = true;
    drawCircleLoop();
}

// Ends the drag but keeps circleLoop_ and handEdited_, so the shape stays. The index of -1 makes
// dragCircle ignore later moves.
void CropHandler::endCircleDrag()
{
    dragIndex_ = -1;
    dragStartLoop_.clear();
}

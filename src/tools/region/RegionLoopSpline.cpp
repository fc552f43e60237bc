/*
 * Turns loop markers into a drawn curve in two steps: one Kochanek spline per axis feeds a
 * parametric spline, which is sampled and, where a locator exists, projected onto the scan.
 * setControlPoints runs this chain and chooses which result the mapper gets. setSurface only
 * prepares the locator, so a new surface affects the drawing at the next setControlPoints. The
 * closing preview has its own source, mapper and actor and can change on hover without touching
 * the curve.
 */
#include "tools/region/RegionLoopSpline.h"

#include "scene/GeometryInputChecks.h"
#include "tools/cut/SurfaceCurve.h"
#include "tools/region/LoopMarkerEditing.h"

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkKochanekSpline.h>
#include <vtkLineSource.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

namespace {

constexpr double kCurveColour[3] = {0.13, 0.77, 0.37};

} // namespace

RegionLoopSpline::RegionLoopSpline()
    : xSpline_(vtkSmartPointer<vtkKochanekSpline>::New())
    , ySpline_(vtkSmartPointer<vtkKochanekSpline>::New())
    , zSpline_(vtkSmartPointer<vtkKochanekSpline>::New())
    , spline_(vtkSmartPointer<vtkParametricSpline>::New())
    , functionSource_(vtkSmartPointer<vtkParametricFunctionSource>::New())
    , curveMapper_(vtkSmartPointer<vtkPolyDataMapper>::New())
    , curveActor_(vtkSmartPointer<vtkActor>::New())
    , previewSource_(vtkSmartPointer<vtkLineSource>::New())
    , previewMapper_(vtkSmartPointer<vtkPolyDataMapper>::New())
    , previewActor_(vtkSmartPointer<vtkActor>::New())
{
    spline_->SetXSpline(xSpline_);
    spline_->SetYSpline(ySpline_);
    spline_->SetZSpline(zSpline_);
    functionSource_->SetParametricFunction(spline_);
    // The number of steps is fixed for the whole curve, so the step grows with the loop: about 0.5
    // mm on a 200 mm loop, 1 mm on a 400 mm one.
    functionSource_->SetUResolution(400);

    // Keep the curve drawn on top of the surface it lies on (the resolution
    // switch is VTK's global one; polygon offset is also VTK's default).
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    // Added to the global offset for this mapper's lines only; the negative units pull them toward
    // the camera.
    curveMapper_->SetRelativeCoincidentTopologyLineOffsetParameters(0, -66000);
    curveActor_->SetMapper(curveMapper_);
    curveActor_->GetProperty()->SetColor(kCurveColour[0], kCurveColour[1], kCurveColour[2]);
    curveActor_->GetProperty()->SetLineWidth(3.5);
    curveActor_->VisibilityOff();
    // A VTK pick passes over the curve, which would otherwise cover the markers and the surface
    // beneath it.
    curveActor_->PickableOff();

    previewMapper_->SetInputConnection(previewSource_->GetOutputPort());
    previewActor_->SetMapper(previewMapper_);
    previewActor_->GetProperty()->SetColor(kCurveColour[0], kCurveColour[1], kCurveColour[2]);
    previewActor_->GetProperty()->SetLineWidth(2.5);
    previewActor_->GetProperty()->SetOpacity(0.35);
    previewActor_->VisibilityOff();
    previewActor_->PickableOff();
}

RegionLoopSpline::~RegionLoopSpline() = default;

void RegionLoopSpline::setClosed(bool closed)
{
    closed_ = closed;
    spline_->SetClosed(closed);
}

void RegionLoopSpline::setSurface(vtkPolyData* surface)
{
    if (surface == surface_.Get())
        return;
    surface_ = surface;
    // Dropped before the checks, so a refused surface cannot leave the locator of the previous one
    // in use.
    surfaceLocator_ = nullptr;
    // A surface with points that are not finite or out of scale gets no
    // locator: its buckets would not hold and the curve is drawn unprojected.
    if (surface && surface->GetNumberOfCells() > 0 && geom::pointsUsable(surface)) {
        surfaceLocator_ = vtkSmartPointer<vtkCellLocator>::New();
        surfaceLocator_->SetDataSet(surface);
        surfaceLocator_->BuildLocator();
    }
}

void RegionLoopSpline::setLineWidth(double width)
{
    curveActor_->GetProperty()->SetLineWidth(static_cast<float>(width));
}

void RegionLoopSpline::setControlPoints(vtkSmartPointer<vtkPoints> points)
{
    // Hides the curve without emptying the spline; the next usable set of points replaces the old
    // ones and shows it again.
    if (!points || points->GetNumberOfPoints() < 2 || !geom::pointsUsable(points)) {
        curveActor_->VisibilityOff();
        return;
    }
    spline_->SetPoints(points);
    spline_->SetClosed(closed_);
    functionSource_->SetParametricFunction(spline_);
    functionSource_->Update();

    vtkPolyData* sampled = functionSource_->GetOutput();
    geom::SurfaceCurve projected;
    if (surfaceLocator_ && sampled->GetNumberOfPoints() > 2)
        projected = geom::projectCurveToSurface(surface_, sampled, surfaceLocator_);
    // An empty projection falls back to the sampled spline. Both calls replace the mapper's single
    // input, so switching between them leaves nothing of the earlier curve.
    if (projected.polyline && projected.points && projected.points->GetNumberOfPoints() >= 2)
        curveMapper_->SetInputData(projected.polyline);
    else
        curveMapper_->SetInputConnection(functionSource_->GetOutputPort());
    curveActor_->VisibilityOn();
}

void RegionLoopSpline::clear()
{
    // The mapper keeps its input, so drawnCurve can still return the last projected polyline while
    // the actor is hidden.
    spline_->SetPoints(vtkSmartPointer<vtkPoints>::New());
    curveActor_->VisibilityOff();
    hidePreviewLine();
}

void RegionLoopSpline::showPreviewLine(const double start[3], const double end[3])
{
    previewSource_->SetPoint1(start[0], start[1], start[2]);
    previewSource_->SetPoint2(end[0], end[1], end[2]);
    previewSource_->Update();
    previewActor_->VisibilityOn();
    previewShown_ = true;
}

void RegionLoopSpline::hidePreviewLine()
{
    // Hover handling calls this repeatedly; the flag, which mirrors the actor's visibility, turns
    // the repeats into no-ops.
    if (!previewShown_)
        return;
    previewActor_->VisibilityOff();
    previewShown_ = false;
}

void RegionLoopSpline::updateClosingPreview(
    const std::vector<std::array<double, 3>>& centres, const std::array<double, 3>* hover)
{
    // With the first marker's nearest spacing at 10 mm the preview shows within 9 mm of it, while
    // a click closes the loop only within 6 mm.
    if (centres.size() > 2 && hover
        && loopedit::nearFirstMarker(centres, *hover, loopedit::kPreviewRadiusFactor))
        showPreviewLine(centres.back().data(), centres.front().data());
    else
        hidePreviewLine();
}

vtkPolyData* RegionLoopSpline::drawnCurve() const
{
    // Works for both kinds of input and gives null before the first curve was set.
    return vtkPolyData::SafeDownCast(curveMapper_->GetInputDataObject(0, 0));
}

/*
 * Turns rotation drag events into a pie-shaped gauge with an angle label. Each event goes to the
 * strategy first, and refresh() then compares its state with the last one drawn, so text and
 * geometry are rebuilt only on a change. The props sit in at most one renderer at a time, the
 * caller's or a private overlay, which also supplies the camera that orients the gauge.
 * setWorldFrame() only stores the placement, so it belongs before the events that are to use it.
 */
#include "viewport/RotationAngleIndicator.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCoordinate.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkTextProperty.h>

#include "scene/GizmoAxisColours.h"
#include "viewport/IndicatorOverlay.h"

// ---- strategy -------------------------------------------------------------------------

void TransientRotationAngleStrategy::onRotationStarted(int axisIn)
{
    axis = axisIn;
    value = 0.0;
    active = axisIn >= 0 && axisIn <= 2;
}

void TransientRotationAngleStrategy::onRotationDelta(int axisIn, double deltaDegrees)
{
    if (axisIn < 0 || axisIn > 2)
        return;
    if (axisIn == axis) {
        // fmod keeps the sign of the sum, so 350 + 20 gives 10 and -350 - 20 gives -10; a full
        // turn starts the sector again from 0.
        value = std::fmod(value + deltaDegrees, 360.0);
    } else {
        // Also taken by a delta that comes without a start, because stopping leaves the axis at
        // -1.
        axis = axisIn;
        value = std::fmod(deltaDegrees, 360.0);
    }
    active = true;
}

void TransientRotationAngleStrategy::onRotationStopped()
{
    active = false;
    value = 0.0;
    axis = -1;
}

void TransientRotationAngleStrategy::onReset() { onRotationStopped(); }

RotationAngleDisplayState TransientRotationAngleStrategy::state() const
{
    RotationAngleDisplayState s;
    if (!active || axis < 0 || axis > 2)
        return s;
    s.visible = true;
    s.axis = axis;
    s.value = value;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f\xC2\xB0", value);
    s.label = buffer;
    s.color = ortivex::gizmoAxisColour(axis);
    return s;
}

// ---- indicator ------------------------------------------------------------------------

namespace {

// Unlit, so the colour does not depend on the view angle, and not pickable, so that picks reach
// what lies behind. It starts hidden because its mapper has no input until setInput(); a line
// width of 0 keeps VTK's default.
vtkSmartPointer<vtkActor> makeUnlitActor(double opacity, double lineWidth)
{
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(vtkSmartPointer<vtkPolyDataMapper>::New());
    vtkProperty* property = actor->GetProperty();
    property->LightingOff();
    property->SetOpacity(opacity);
    if (lineWidth > 0.0)
        property->SetLineWidth(static_cast<float>(lineWidth));
    actor->VisibilityOff();
    actor->PickableOff();
    return actor;
}

void setInput(vtkActor* actor, vtkPolyData* polyData)
{
    vtkPolyDataMapper::SafeDownCast(actor->GetMapper())->SetInputData(polyData);
}

} // namespace

RotationAngleIndicator::RotationAngleIndicator(std::unique_ptr<IRotationAngleDisplayStrategy> strategy,
                                               double radius)
    : strategy_(std::move(strategy)), radius_(radius)
{
    textActor_ = vtkSmartPointer<vtkTextActor>::New();
    textActor_->SetInput("");
    textActor_->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    textActor_->GetPositionCoordinate()->SetValue(0.5, 0.5);
    ortivex::indicator::styleLabel(textActor_->GetTextProperty());
    textActor_->GetTextProperty()->SetLineSpacing(1.15);
    textActor_->VisibilityOff();
    textActor_->PickableOff();
    fillActor_ = makeUnlitActor(0.45, 0.0);
    outlineActor_ = makeUnlitActor(0.95, 1.6);
}

// The renderer holds its own references to the props, so letting the members go would not take
// them off the screen.
RotationAngleIndicator::~RotationAngleIndicator() { detach(); }

void RotationAngleIndicator::addProps(vtkRenderer* renderer)
{
    renderer_ = renderer;
    renderer->AddViewProp(fillActor_);
    renderer->AddViewProp(outlineActor_);
    renderer->AddViewProp(textActor_);
    refresh();
}

void RotationAngleIndicator::attach(vtkRenderer* renderer)
{
    if (renderer && renderer == renderer_.GetPointer() && !overlay_)
        return;
    detach();
    if (renderer)
        addProps(renderer);
}

void RotationAngleIndicator::attachOverlay(vtkRenderer* renderer)
{
    if (!renderer || !renderer->GetRenderWindow()) {
        detach();
        return;
    }
    // The caller's renderer may have been given another camera since the overlay was made, so the
    // camera is shared again on each call.
    if (overlay_) {
        overlay_->SetActiveCamera(renderer->GetActiveCamera());
        return;
    }
    detach();
    overlay_ = ortivex::indicator::addOverlayRenderer(renderer);
    addProps(overlay_);
}

void RotationAngleIndicator::detach()
{
    // The weak pointer reads null once the renderer is gone, which skips the removal.
    if (vtkRenderer* renderer = renderer_.GetPointer()) {
        renderer->RemoveViewProp(fillActor_);
        renderer->RemoveViewProp(outlineActor_);
        renderer->RemoveViewProp(textActor_);
    }
    renderer_ = nullptr;
    ortivex::indicator::removeOverlayRenderer(overlay_);
}

void RotationAngleIndicator::setWorldFrame(const double* point, const double* axis, double size)
{
    // The size test is written as a negation so that NaN is rejected too.
    if (!point || !axis || !(size > 0.0))
        return;
    centre_ = {point[0], point[1], point[2]};
    normal_ = {axis[0], axis[1], axis[2]};
    const double length = vtkMath::Normalize(normal_.data());
    if (length < 1e-9)
        return;
    radius_ = size;
    frameValid_ = true;
    // VTK projects a world position at each render, so the label stays on the centre when the
    // camera moves.
    textActor_->GetPositionCoordinate()->SetCoordinateSystemToWorld();
    textActor_->GetPositionCoordinate()->SetValue(centre_[0], centre_[1], centre_[2]);
}

void RotationAngleIndicator::rotationStarted(int axis)
{
    if (strategy_)
        strategy_->onRotationStarted(axis);
    refresh();
}

void RotationAngleIndicator::rotationDelta(int axis, double deltaDegrees)
{
    if (strategy_)
        strategy_->onRotationDelta(axis, deltaDegrees);
    refresh();
}

void RotationAngleIndicator::rotationStopped()
{
    if (strategy_)
        strategy_->onRotationStopped();
    if (refresh())
        ortivex::indicator::renderWindowOf(renderer_.GetPointer());
}

bool RotationAngleIndicator::refresh()
{
    if (!strategy_)
        return false;
    const RotationAngleDisplayState s = strategy_->state();
    // Camera and world frame take no part in this test. The first refresh() of an idle strategy
    // also ends here, as last_ starts as the hidden default state.
    if (s.visible == last_.visible && s.axis == last_.axis && s.label == last_.label
        && std::abs(s.value - last_.value) < 1e-6)
        return false;
    last_ = s;
    const bool showText = s.visible && !s.label.empty();
    textActor_->SetInput(showText ? s.label.c_str() : "");
    textActor_->SetVisibility(showText ? 1 : 0);
    rebuildGauge(s);
    return true;
}

// Leaves the text alone: in a drag that is still at 0 the label shows while the sector is hidden.
void RotationAngleIndicator::hideGauge()
{
    fillActor_->VisibilityOff();
    outlineActor_->VisibilityOff();
}

void RotationAngleIndicator::rebuildGauge(const RotationAngleDisplayState& s)
{
    double forward[3];
    double up[3];
    double right[3];
    vtkRenderer* renderer = renderer_.GetPointer();
    if (!ortivex::indicator::screenBasis(renderer, forward, up, right) || !s.visible || s.axis < 0
        || s.axis > 2 || std::abs(s.value) < 0.05) {
        hideGauge();
        return;
    }
    std::array<double, 3> n{0.0, 0.0, 0.0};
    std::array<double, 3> c{0.0, 0.0, 0.0};
    // Without a frame the dial sits at the origin around a world axis, (0, 1, 0) for axis 1.
    if (frameValid_) {
        n = normal_;
        c = centre_;
    } else {
        n[static_cast<std::size_t>(s.axis)] = 1.0;
    }
    const double R = radius_;
    // With a frame the sizes scale: radius 50 gives a fill to 49.6 and ticks to 55.9. Without one
    // fixed distances apply: radius 10 gives 9.94 and 10.9. The fill ends just inside the outline
    // in both cases.
    const double fillRadius = frameValid_ ? 0.992 * R : R - 0.06;
    const double tickRadius = frameValid_ ? 1.118 * R : R + 0.9;
    const double m = std::min(std::abs(s.value), 360.0);
    // 12.5° gives 13 segments, 0.3° the minimum of 2.
    const int segments = std::max(2, static_cast<int>(std::ceil(m)));

    // Turn the sector the way the object turns as the viewer sees it.
    double eye[3];
    double focal[3];
    renderer->GetActiveCamera()->GetPosition(eye);
    renderer->GetActiveCamera()->GetFocalPoint(focal);
    // The sign of the dot product below tells whether the rotation axis points at the viewer. If
    // so, a positive turn looks counter-clockwise; seen from behind it looks clockwise, so 30
    // becomes a sweep of -30.
    const double towardsEye[3] = {eye[0] - focal[0], eye[1] - focal[1], eye[2] - focal[2]};
    const double clamped = std::clamp(s.value, -360.0, 360.0);
    const double sweep = vtkMath::Dot(towardsEye, n.data()) >= 0.0 ? clamped : -clamped;

    // θ = 0 is straight up on screen; positive θ runs counter-clockwise.
    auto pointAt = [&](double degrees, double rho) {
        // The gauge lies in the screen plane; at 90° the cosine is 0 and the sine 1, which leads
        // to -right, the viewer's left.
        const double t = vtkMath::RadiansFromDegrees(degrees);
        const double cu = std::cos(t);
        const double sr = std::sin(t);
        return std::array<double, 3>{c[0] + rho * (cu * up[0] - sr * right[0]),
                                     c[1] + rho * (cu * up[1] - sr * right[1]),
                                     c[2] + rho * (cu * up[2] - sr * right[2])};
    };

    auto fillPoints = vtkSmartPointer<vtkPoints>::New();
    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    fillPoints->InsertNextPoint(c.data());
    for (int i = 0; i <= segments; ++i)
        fillPoints->InsertNextPoint(pointAt(sweep * i / segments, fillRadius).data());
    // Point 0 is the centre and 1 to segments + 1 the arc, so the last triangle ends on the last
    // arc point.
    for (vtkIdType i = 1; i <= segments; ++i) {
        const vtkIdType tri[3] = {0, i, i + 1};
        triangles->InsertNextCell(3, tri);
    }
    auto fill = vtkSmartPointer<vtkPolyData>::New();
    fill->SetPoints(fillPoints);
    fill->SetPolys(triangles);

    auto outlinePoints = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    outlinePoints->InsertNextPoint(c.data());
    // Announces the size of the arc's polyline, so exactly segments + 1 cell points must follow.
    lines->InsertNextCell(segments + 1);
    for (int i = 0; i <= segments; ++i)
        lines->InsertCellPoint(outlinePoints->InsertNextPoint(pointAt(sweep * i / segments, R).data()));
    const vtkIdType first[2] = {0, 1};
    const vtkIdType lastEdge[2] = {0, static_cast<vtkIdType>(segments) + 1};
    lines->InsertNextCell(2, first);
    lines->InsertNextCell(2, lastEdge);
    // 12.5° gets ticks at 5 and 10. The tolerance keeps the tick at 15 when summed deltas end a
    // hair below it.
    for (int t = 5; t <= m + 1e-9; t += 5) {
        const double theta = sweep >= 0.0 ? t : -t;
        const vtkIdType a = outlinePoints->InsertNextPoint(pointAt(theta, R).data());
        const vtkIdType b = outlinePoints->InsertNextPoint(pointAt(theta, tickRadius).data());
        const vtkIdType tick[2] = {a, b};
        lines->InsertNextCell(2, tick);
    }
    auto outline = vtkSmartPointer<vtkPolyData>::New();
    outline->SetPoints(outlinePoints);
    outline->SetLines(lines);

    setInput(fillActor_, fill);
    setInput(outlineActor_, outline);
    double colour[3] = {s.color[0], s.color[1], s.color[2]};
    fillActor_->GetProperty()->SetColor(colour);
    outlineActor_->GetProperty()->SetColor(colour);
    fillActor_->VisibilityOn();
    outlineActor_->VisibilityOn();
}

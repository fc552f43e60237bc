/*
 * Draws a ruler with a distance label for a translation drag. The strategy adds up drag deltas
 * into a display state; the indicator forwards events to it, and refresh compares the new state
 * with last_ and calls rebuildRuler only when they differ. rebuildRuler lays the ruler out in
 * world space from the frame given to setWorldFrame and the camera of the attached renderer, then
 * placeLabel puts the text beside it. Overlay and frame therefore have to be in place before the
 * first delta that is to be seen.
 */
#include "viewport/TranslationDistanceIndicator.h"

#include <cmath>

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

#include "scene/MeasurementUnits.h"
#include "scene/GizmoAxisColours.h"
#include "viewport/IndicatorOverlay.h"

// ---- strategy -------------------------------------------------------------------------

void TransientTranslationDistanceStrategy::onTranslationStarted(int axisIn)
{
    // The axis is stored even when it is out of range, but the state then stays inactive until a
    // delta with a valid axis arrives.
    axis = axisIn;
    value = 0.0;
    active = axisIn >= 0 && axisIn <= 2;
}

void TransientTranslationDistanceStrategy::onTranslationDelta(int axisIn, double deltaMm)
{
    if (axisIn < 0 || axisIn > 2)
        return;
    // Deltas of 1.5 and 2.0 on axis 0 give 3.5; a following 0.4 on axis 1 starts over at 0.4.
    // After a stop the axis is -1, so a delta without a start call also begins a fresh value.
    if (axisIn == axis) {
        value += deltaMm;
    } else {
        axis = axisIn;
        value = deltaMm;
    }
    active = true;
}

void TransientTranslationDistanceStrategy::onTranslationStopped()
{
    active = false;
    value = 0.0;
    axis = -1;
}

void TransientTranslationDistanceStrategy::onReset() { onTranslationStopped(); }

TranslationDistanceDisplayState TransientTranslationDistanceStrategy::state() const
{
    TranslationDistanceDisplayState s;
    // The default state is invisible with axis -1, which refresh sees as a change once a drag
    // ends.
    if (!active || axis < 0 || axis > 2)
        return s;
    s.visible = true;
    s.axis = axis;
    s.value = value;
    // The value stays in mm; only the text is converted to the user's unit.
    const QString text = ortivex::measure::lengthValue(value, 1) + QStringLiteral(" ") + ortivex::measure::unitSuffix();
    s.label = text.toStdString();
    s.color = ortivex::gizmoAxisColour(axis);
    return s;
}

// ---- indicator ------------------------------------------------------------------------

namespace {

/// Tick spacing in mm: the first of the steps that gives at most 12 ticks.
double tickStep(double distance)
{
    for (double step : {1.0, 2.0, 5.0, 10.0, 25.0, 50.0}) {
        // 12 mm gives step 1, 12.3 mm gives 2 and 100 mm gives 10. Above 600 mm the step stays at
        // 100, so from there the number of ticks grows with the distance.
        if (std::abs(distance) / step <= 12.0)
            return step;
    }
    return 100.0;
}

} // namespace

TranslationDistanceIndicator::TranslationDistanceIndicator(
    std::unique_ptr<ITranslationDistanceDisplayStrategy> strategy)
    : strategy_(std::move(strategy))
{
    textActor_ = vtkSmartPointer<vtkTextActor>::New();
    textActor_->SetInput("");
    // World coordinates let placeLabel position the text in the same mm space as the ruler,
    // leaving the projection to VTK.
    textActor_->GetPositionCoordinate()->SetCoordinateSystemToWorld();
    ortivex::indicator::styleLabel(textActor_->GetTextProperty());
    textActor_->VisibilityOff();
    textActor_->PickableOff();

    rulerActor_ = vtkSmartPointer<vtkActor>::New();
    // rebuildRuler casts this mapper to vtkPolyDataMapper and uses the result unchecked, so the
    // type set here must stay.
    rulerActor_->SetMapper(vtkSmartPointer<vtkPolyDataMapper>::New());
    rulerActor_->GetProperty()->LightingOff();
    rulerActor_->GetProperty()->SetLineWidth(2.0f);
    rulerActor_->GetProperty()->SetOpacity(0.95);
    rulerActor_->VisibilityOff();
    rulerActor_->PickableOff();
}

TranslationDistanceIndicator::~TranslationDistanceIndicator() { detach(); }

void TranslationDistanceIndicator::attachOverlay(vtkRenderer* renderer)
{
    if (!renderer || !renderer->GetRenderWindow()) {
        detach();
        return;
    }
    // A repeated call keeps the props where they are and takes over only the camera, since the
    // renderer may have been given a new one.
    if (overlay_) {
        overlay_->SetActiveCamera(renderer->GetActiveCamera());
        return;
    }
    detach();
    overlay_ = ortivex::indicator::addOverlayRenderer(renderer);
    // renderer_ is a weak pointer to the overlay that overlay_ owns; the drawing code goes through
    // renderer_ and finds null after a detach.
    renderer_ = overlay_;
    overlay_->AddViewProp(rulerActor_);
    overlay_->AddViewProp(textActor_);
    refresh();
}

void TranslationDistanceIndicator::detach()
{
    // The props leave the renderer before the overlay is dropped. Both actors belong to this
    // object and can be attached again later.
    if (vtkRenderer* renderer = renderer_.GetPointer()) {
        renderer->RemoveViewProp(rulerActor_);
        renderer->RemoveViewProp(textActor_);
    }
    renderer_ = nullptr;
    ortivex::indicator::removeOverlayRenderer(overlay_);
}

void TranslationDistanceIndicator::setWorldFrame(const double* point, const double* axis, double size)
{
    // Written as a negation so that a NaN size is rejected too.
    if (!point || !axis || !(size > 0.0))
        return;
    origin_ = {point[0], point[1], point[2]};
    direction_ = {axis[0], axis[1], axis[2]};
    // Normalize scales in place and returns the former length: (0, 0, 2) becomes (0, 0, 1) and
    // returns 2. rebuildRuler needs the unit length, because it takes the distance in mm as the
    // factor along this direction.
    if (vtkMath::Normalize(direction_.data()) < 1e-9)
        return;
    length_ = size;
    frameValid_ = true;
}

void TranslationDistanceIndicator::translationStarted(int axis)
{
    if (strategy_)
        strategy_->onTranslationStarted(axis);
    refresh();
}

void TranslationDistanceIndicator::translationDelta(int axis, double deltaMm)
{
    if (strategy_)
        strategy_->onTranslationDelta(axis, deltaMm);
    refresh();
}

void TranslationDistanceIndicator::translationStopped()
{
    if (strategy_)
        strategy_->onTranslationStopped();
    // The stop makes the state invisible. If the ruler state had been visible, refresh reports a
    // change and the window is rendered to wipe it; a second stop in a row renders nothing.
    if (refresh())
        ortivex::indicator::renderWindowOf(renderer_.GetPointer());
}

bool TranslationDistanceIndicator::refresh()
{
    if (!strategy_)
        return false;
    const TranslationDistanceDisplayState s = strategy_->state();
    // The label is compared as well because a unit change alters the text but not the value. Tiny
    // deltas are not lost: last_ stays put until the sum differs by 1e-6. A camera move or a new
    // frame alone does not count as a change.
    if (s.visible == last_.visible && s.axis == last_.axis && s.label == last_.label
        && std::abs(s.value - last_.value) < 1e-6)
        return false;
    last_ = s;
    rebuildRuler(s);
    return true;
}

void TranslationDistanceIndicator::hideRuler()
{
    rulerActor_->VisibilityOff();
    textActor_->VisibilityOff();
    textActor_->SetInput("");
}

void TranslationDistanceIndicator::rebuildRuler(const TranslationDistanceDisplayState& s)
{
    vtkRenderer* renderer = renderer_.GetPointer();
    vtkCamera* camera = renderer ? renderer->GetActiveCamera() : nullptr;
    // placeLabel uses the renderer without a check, so this test must stay ahead of it.
    if (!frameValid_ || !camera) {
        hideRuler();
        return;
    }
    double eye[3];
    double focal[3];
    double viewUp[3];
    camera->GetPosition(eye);
    camera->GetFocalPoint(focal);
    camera->GetViewUp(viewUp);
    double towardsEye[3] = {eye[0] - focal[0], eye[1] - focal[1], eye[2] - focal[2]};
    if (vtkMath::Normalize(towardsEye) < 1e-9) {
        hideRuler();
        return;
    }
    // Caps and ticks lie across the ruler, facing the viewer; a ruler along
    // the line of sight takes the view-up instead.
    double side[3];
    vtkMath::Cross(direction_.data(), towardsEye, side);
    // Both inputs have unit length, so the result before scaling is the sine of the angle between
    // them and drops to zero when the ruler points at the viewer. With direction (1, 0, 0) and
    // towardsEye (0, 0, 1), side is (0, -1, 0).
    if (vtkMath::Normalize(side) <= 1e-6) {
        vtkMath::Cross(direction_.data(), viewUp, side);
        if (vtkMath::Normalize(side) <= 1e-6) {
            hideRuler();
            return;
        }
    }
    if (!s.visible || std::abs(s.value) < 0.05) {
        hideRuler();
        return;
    }

    // With 12.3 mm and length_ 8: step 2, capHalf 2.24, tickHalf 1.04, and six ticks at 2, 4, 6,
    // 8, 10 and 12 mm. For -12.3 mm, sign puts the same ticks on the other side of the origin.
    const double step = tickStep(s.value);
    const double capHalf = 0.28 * length_;
    const double tickHalf = 0.13 * length_;
    const double sign = s.value >= 0.0 ? 1.0 : -1.0;
    auto along = [&](double t, double across) {
        return std::array<double, 3>{origin_[0] + t * direction_[0] + across * side[0],
                                     origin_[1] + t * direction_[1] + across * side[1],
                                     origin_[2] + t * direction_[2] + across * side[2]};
    };

    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    auto segment = [&](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        const vtkIdType ids[2] = {points->InsertNextPoint(a.data()), points->InsertNextPoint(b.data())};
        lines->InsertNextCell(2, ids);
    };
    segment(along(0.0, 0.0), along(s.value, 0.0));
    segment(along(0.0, -capHalf), along(0.0, capHalf));
    segment(along(s.value, -capHalf), along(s.value, capHalf));
    // The small margin leaves out a tick that would fall on the end cap: 10 mm has step 1 and
    // ticks at 1 to 9.
    for (double t = step; t <= std::abs(s.value) - 1e-9; t += step)
        segment(along(sign * t, -tickHalf), along(sign * t, tickHalf));

    auto ruler = vtkSmartPointer<vtkPolyData>::New();
    ruler->SetPoints(points);
    ruler->SetLines(lines);
    vtkPolyDataMapper::SafeDownCast(rulerActor_->GetMapper())->SetInputData(ruler);
    rulerActor_->GetProperty()->SetColor(s.color[0], s.color[1], s.color[2]);
    rulerActor_->VisibilityOn();
    placeLabel(s, side, capHalf, tickHalf);
}

void TranslationDistanceIndicator::placeLabel(const TranslationDistanceDisplayState& s, const double side[3],
                                              double capHalf, double tickHalf)
{
    vtkRenderer* renderer = renderer_.GetPointer();
    double mid[3];
    for (int i = 0; i < 3; ++i)
        mid[i] = origin_[static_cast<std::size_t>(i)] + 0.5 * s.value * direction_[static_cast<std::size_t>(i)];
    auto toDisplay = [renderer](const double p[3], double out[3]) {
        renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer->WorldToDisplay();
        renderer->GetDisplayPoint(out);
    };
    // side is a unit vector, so this point lies 1 mm from the middle and its distance on screen
    // gives the pixels per mm.
    const double beside[3] = {mid[0] + side[0], mid[1] + side[1], mid[2] + side[2]};
    double a[3];
    double b[3];
    toDisplay(mid, a);
    toDisplay(beside, b);
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double pixelsPerMm = std::sqrt(dx * dx + dy * dy);
    // Push the label off the ruler by its half extent across the ruler (in pixels, then mm).
    double offset = 1.9 * capHalf;
    if (pixelsPerMm >= 1e-6) {
        const double font = textActor_->GetTextProperty()->GetFontSize();
        const double bytes = static_cast<double>(s.label.size());
        // The text is estimated at 0.6 font sizes per byte in width and 1.2 in height, and half of
        // each is weighted by the screen direction of side. "12.3 mm" has 7 bytes: at font size 20
        // with side horizontal, that is 42 + 6 = 48 pixels, or 6 mm at 8 pixels per mm, plus
        // tickHalf.
        offset = (std::abs(dx / pixelsPerMm) * 0.3 * font * bytes + std::abs(dy / pixelsPerMm) * 0.6 * font + 6.0)
                / pixelsPerMm
            + tickHalf;
    }
    textActor_->GetPositionCoordinate()->SetValue(mid[0] + offset * side[0], mid[1] + offset * side[1],
                                                  mid[2] + offset * side[2]);
    textActor_->SetInput(s.label.c_str());
    textActor_->VisibilityOn();
}

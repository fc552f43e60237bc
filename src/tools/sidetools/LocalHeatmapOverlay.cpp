/*
 * Draws a coloured, fading overlay of one point array on top of a mesh. attach() builds the lookup
 * table, mapper and actor on first use and binds them to a polydata and renderer, with the actor
 * still hidden. showRange() then sets the value scale and shows it at full opacity, and fadeOut()
 * starts a timer that lowers the opacity until the actor is hidden. The derived classes differ in
 * array name, colour function and base opacity.
 */
#include "tools/sidetools/LocalHeatmapOverlay.h"

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFadeIntervalMs = 40;
constexpr double kFadeTicks = 75.0; ///< 3 s at 40 ms

std::array<double, 4> smoothEntry(double t)
{
    return {0.25, 0.7, 1.0, 0.28 * t};
}

std::array<double, 4> inflateEntry(double t)
{
    return {1.0, 0.42, 0.08, 0.95 * std::sqrt(t)};
}

std::array<double, 4> remeshEntry(double t)
{
    // The root lifts low values: t = 0.25 gives s = 0.5 and so the colour (0.8, 0.425, 0.425) with
    // alpha 0.625. The alpha cap of 0.9 takes effect from about t = 0.75.
    const double s = std::sqrt(t);
    return {1.0 - 0.4 * s, 0.85 * (1.0 - s), 0.85 * (1.0 - s), std::min(0.25 + 0.75 * s, 0.9)};
}

} // namespace

LocalHeatmapOverlay::LocalHeatmapOverlay(std::string arrayName, EntryColour entryColour, double baseOpacity)
    : arrayName_(std::move(arrayName))
    , entryColour_(entryColour)
    , baseOpacity_(baseOpacity)
    , currentOpacity_(baseOpacity)
{
    fadeTimer_.setInterval(kFadeIntervalMs);
    fadeTimer_.setSingleShot(false);
    QObject::connect(&fadeTimer_, &QTimer::timeout, this, [this] { fadeStep(); });
}

LocalHeatmapOverlay::~LocalHeatmapOverlay()
{
    fadeTimer_.stop();
    if (actor_ && renderer_)
        renderer_->RemoveActor(actor_);
}

void LocalHeatmapOverlay::ensurePipeline()
{
    // The lookup table doubles as the sign that the whole pipeline exists.
    if (lookupTable_)
        return;
    lookupTable_ = vtkSmartPointer<vtkLookupTable>::New();
    lookupTable_->SetNumberOfTableValues(256);
    lookupTable_->SetTableRange(0.0, 1.0);
    for (int i = 0; i < 256; ++i) {
        // Entry 0 is fully transparent, so points with a value of zero leave the mesh uncovered
        // whatever the colour function returns at 0.
        const auto c = i == 0 ? std::array<double, 4> {0.0, 0.0, 0.0, 0.0} : entryColour_(i / 255.0);
        lookupTable_->SetTableValue(i, c[0], c[1], c[2], c[3]);
    }
    lookupTable_->Build();

    mapper_ = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper_->SetScalarModeToUsePointFieldData();
    mapper_->SelectColorArray(arrayName_.c_str());
    mapper_->SetLookupTable(lookupTable_);
    mapper_->SetColorModeToMapScalars();
    mapper_->ScalarVisibilityOn();
    mapper_->InterpolateScalarsBeforeMappingOn();
    // Lets the range set on the mapper decide the scaling; the table's own 0 to 1 range would
    // override showRange().
    mapper_->UseLookupTableScalarRangeOff();
    mapper_->SetScalarRange(0.0, 1.0);
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    // The overlay lies exactly on the mesh surface; the negative offset draws it in front and
    // prevents flicker between the two.
    mapper_->SetRelativeCoincidentTopologyPolygonOffsetParameters(-66000, -66000);

    actor_ = vtkSmartPointer<vtkActor>::New();
    actor_->SetMapper(mapper_);
    actor_->GetProperty()->SetOpacity(baseOpacity_);
    actor_->GetProperty()->LightingOff();
    actor_->PickableOff();
    actor_->VisibilityOff();
}

void LocalHeatmapOverlay::attach(vtkRenderer* renderer, vtkPolyData* polyData, vtkActor* meshActor)
{
    if (!renderer || !polyData)
        return;
    ensurePipeline();
    mapper_->SetInputData(polyData);
    mapper_->SetScalarRange(0.0, 1e-6);
    if (meshActor) {
        vtkNew<vtkMatrix4x4> matrix;
        // This is a snapshot: if the mesh actor moves later, the overlay follows only after
        // another attach().
        matrix->DeepCopy(meshActor->GetMatrix());
        actor_->SetUserMatrix(matrix);
    }
    if (renderer != renderer_.GetPointer()) {
        if (renderer_)
            renderer_->RemoveActor(actor_);
        renderer_ = renderer;
        renderer->AddActor(actor_);
    }
}

void LocalHeatmapOverlay::showRange(double maximum)
{
    if (!actor_ || !mapper_)
        return;
    fadeTimer_.stop();
    // The floor keeps the range from collapsing when maximum is 0; zeros then still map to the
    // transparent entry.
    mapper_->SetScalarRange(0.0, std::max(maximum, 1e-6));
    currentOpacity_ = baseOpacity_;
    actor_->GetProperty()->SetOpacity(currentOpacity_);
    actor_->VisibilityOn();
}

void LocalHeatmapOverlay::fadeOut()
{
    if (!actor_)
        return;
    // Starts from the full value, so a second call during a fade begins it anew. A hidden actor
    // stays hidden.
    currentOpacity_ = baseOpacity_;
    actor_->GetProperty()->SetOpacity(currentOpacity_);
    fadeTimer_.start();
}

void LocalHeatmapOverlay::hide()
{
    fadeTimer_.stop();
    if (actor_)
        actor_->VisibilityOff();
    if (renderWindow_)
        renderWindow_->Render();
}

void LocalHeatmapOverlay::fadeStep()
{
    currentOpacity_ -= baseOpacity_ / kFadeTicks;
    // The small threshold absorbs rounding left after 75 subtractions. With a base of 0.55, each
    // tick takes off about 0.0073.
    if (currentOpacity_ <= 1e-12 || !actor_) {
        fadeTimer_.stop();
        if (actor_)
            actor_->VisibilityOff();
    } else {
        actor_->GetProperty()->SetOpacity(currentOpacity_);
    }
    if (renderWindow_)
        renderWindow_->Render();
}

void LocalHeatmapOverlay::setRenderWindow(vtkRenderWindow* window)
{
    renderWindow_ = window;
}

vtkActor* LocalHeatmapOverlay::actor() const
{
    return actor_;
}

vtkPolyDataMapper* LocalHeatmapOverlay::mapper() const
{
    return mapper_;
}

vtkLookupTable* LocalHeatmapOverlay::lookupTable() const
{
    return lookupTable_;
}

bool LocalHeatmapOverlay::visible() const
{
    // Stays true during a fade, until its last tick hides the actor.
    return actor_ && actor_->GetVisibility() != 0;
}

LocalSmoothHeatmapOverlay::LocalSmoothHeatmapOverlay()
    : LocalHeatmapOverlay("localSmoothDisplacement", &smoothEntry, 0.55)
{
}

LocalInflateHeatmapOverlay::LocalInflateHeatmapOverlay()
    : LocalHeatmapOverlay("localInflateHeight", &inflateEntry, 0.9)
{
}

LocalRemeshHeatmapOverlay::LocalRemeshHeatmapOverlay()
    : LocalHeatmapOverlay("localRemeshCoverage", &remeshEntry, 0.85)
{
}

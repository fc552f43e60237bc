// Head clinical controller: the focused top-down view of one slice, the
// edit-mode camera, the measurement overlays with their HUD legend, the hover
// read-out and the reaction to a unit change.

#include "app/HeadClinicalController.h"

#include "app/HeadClinicalEvents.h"
#include "core/EventBus.h"
#include "scene/HeadLayerHandler.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/VtkWidget.h"

#include <QVariantMap>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include <algorithm>

namespace application {

namespace {

// Passed to activateTool once a slice is focused, so that focusing also switches the active tool.
constexpr int kHeadSlicerTool = 14;

struct LegendRow {
    const char* key;
    const char* label;
    const char* colour;
};
// The position of a row is also its index in overlayOn: refreshHudLegend reads the flags by row,
// and applyOverlayFlags ties indexes 0 to 5 to fixed actors. A reordered or inserted row therefore
// has to be matched there, or a legend entry switches the wrong line.
constexpr std::array<LegendRow, 6> kLegendRows {{
    {"AP", "AP", "#00ff00"},
    {"ML", "ML", "#ffd900"},
    {"D1", "Diag1", "#ff8000"},
    {"D2", "Diag2", "#0080ff"},
    {"Rmin", "Rmin", "#00ffff"},
    {"Rmax", "Rmax", "#ff00ff"},
}};

// Turns a legend key into its index in overlayOn, for example "D2" into 3. The comparison is exact
// and case-sensitive, and an unknown key gives -1, which callers must test before indexing.
int overlayIndex(const QString& key)
{
    for (std::size_t i = 0; i < kLegendRows.size(); ++i) {
        if (key == QLatin1String(kLegendRows[i].key))
            return static_cast<int>(i);
    }
    return -1;
}

// Puts back position, focal point and view up only. Projection mode, parallel scale and view angle
// stay as they are, so a caller that changed them has to restore them itself.
void restorePose(vtkCamera* camera, const HeadClinicalController::CameraState& state)
{
    camera->SetPosition(state.position.data());
    camera->SetFocalPoint(state.focalPoint.data());
    camera->SetViewUp(state.viewUp.data());
}

// A negative onlyId shows every layer again; otherwise only the layer with that id stays visible.
// Entries without a layer or actor are skipped.
void setLayersVisible(IMeshModule* module, int onlyId)
{
    HeadLayerHandler* layers = module ? module->getHeadLayerHandler() : nullptr;
    if (!layers)
        return;
    for (auto& [id, layer] : layers->layers) {
        if (layer && layer->actor)
            layer->actor->SetVisibility(onlyId < 0 || id == onlyId);
    }
}

} // namespace

// Without a renderer or camera the state keeps its former content, so the saved flags are set by
// the callers and not here.
void HeadClinicalController::saveCamera(CameraState& state) const
{
    vtkRenderer* ren = renderer();
    vtkCamera* camera = ren ? ren->GetActiveCamera() : nullptr;
    if (!camera)
        return;
    camera->GetPosition(state.position.data());
    camera->GetFocalPoint(state.focalPoint.data());
    camera->GetViewUp(state.viewUp.data());
    state.parallel = camera->GetParallelProjection() != 0;
    state.parallelScale = camera->GetParallelScale();
    state.viewAngle = camera->GetViewAngle();
}

// Moves the view straight above the slice at z, clips the head over it and leaves only that
// slice's props in the renderer. The call stops before touching the scene when no slice matches z.
// It may be called again while another slice is focused.
void HeadClinicalController::onFocusSliceRequested(double z)
{
    if (HeadSlicerTool* panel = slicerPanel())
        panel->setFocusedZ(z);
    HeadSlicer* s = slicer();
    const int id = sliceIdAt(z);
    vtkRenderer* ren = renderer();
    if (!s || id < 0 || !ren)
        return;
    HeadSlicer::SliceRecord& slice = *s->findSlice(id);
    vtkCamera* camera = ren->GetActiveCamera();
    // Only the first focus saves the camera. Going from one slice directly to another would
    // otherwise overwrite the free view with the top-down one, and leaving focus could not return
    // to it.
    if (!sliceFocused) {
        saveCamera(focusCamera);
        focusCameraSaved = true;
    }
    // The larger of the contour's x and y widths sets the camera distance: bounds 150 wide and 190
    // deep give 190. Without a contour the extent stays 0 and focusCameraDistance has to cope with
    // that.
    double extent = 0.0;
    if (slice.contourPolyData) {
        double b[6];
        slice.contourPolyData->GetBounds(b);
        extent = std::max(b[1] - b[0], b[3] - b[2]);
    }
    const double d = focusCameraDistance(extent, camera->GetViewAngle());
    const double cx = slice.center[0];
    const double cy = slice.center[1];
    // The camera looks down the z axis, so view up has to be another axis; y is used because a
    // vector parallel to the line of sight gives no orientation.
    camera->SetPosition(cx, cy, z + d);
    camera->SetFocalPoint(cx, cy, z);
    camera->SetViewUp(0.0, 1.0, 0.0);
    coordinateAxesOn = false;
    showCoordinateAxes(false);
    if (HeadSlicerTool* panel = slicerPanel())
        panel->setCoordinatesChecked(false);

    // Cut the head away above the slice.
    if (Mesh* mesh = defaultMesh(); mesh && mesh->mapper) {
        // Old planes go first, since they would add up when the focus moves from slice to slice
        // and the lowest one would win.
        mesh->mapper->RemoveAllClippingPlanes();
        vtkNew<vtkPlane> clip;
        // VTK keeps the side the normal points to, here everything below the origin. For z = 80
        // the mesh is kept up to 80.5, so the surface at the slice height itself remains.
        clip->SetOrigin(0.0, 0.0, z + 0.5);
        clip->SetNormal(0.0, 0.0, -1.0);
        mesh->mapper->AddClippingPlane(clip);
    }

    // All slices leave the renderer before the focused one is added back. focusProps remembers
    // exactly what was added, so that unfocusing can take out the same props even if the slice
    // record has changed since.
    removeAllSliceActors();
    focusProps = s->sliceActors(id);
    if (slice.diagonal1Label)
        focusProps.emplace_back(slice.diagonal1Label);
    if (slice.diagonal2Label)
        focusProps.emplace_back(slice.diagonal2Label);
    for (const auto& prop : focusProps)
        ren->AddViewProp(prop);

    // These fields have to be set before the legend and overlay calls below, because both return
    // early or clear the legend while sliceFocused is false.
    focusedSliceId = id;
    focusedZ = z;
    sliceFocused = true;
    hoverTargets = s->measurementLabels(id);
    hoveredProp = nullptr;
    setLayersVisible(deps.meshModule, id);

    refreshHudLegend();
    applyOverlayFlags();
    activateTool(kHeadSlicerTool);
    // The camera and the set of props have both changed, so the near and far planes are recomputed
    // or parts of the slice could be cut off.
    ren->ResetCameraClippingRange();
    // One render with the next paint: a focus followed at once by a picture
    // (the photo step's slice captures) renders the focused slice only there.
    deps.viewport->requestRender();
}

// Undoes focus and edit mode together: clipping, props, hover state, layers, cursor and camera. It
// also runs when nothing is focused, and then leaves the camera pose alone.
void HeadClinicalController::onUnfocusSliceRequested()
{
    vtkRenderer* ren = renderer();
    vtkCamera* camera = ren ? ren->GetActiveCamera() : nullptr;
    if (!camera)
        return;
    // Kept in a local because sliceFocused is cleared well before the camera step at the end needs
    // it.
    const bool wasFocused = sliceFocused;
    if (HeadSlicerTool* panel = slicerPanel())
        panel->setFocusedZ(-1.0);
    if (Mesh* mesh = defaultMesh(); mesh && mesh->mapper)
        mesh->mapper->RemoveAllClippingPlanes();
    if (!focusProps.empty()) {
        for (const auto& prop : focusProps)
            ren->RemoveViewProp(prop);
        focusProps.clear();
    } else {
        removeAllSliceActors();
    }

    focusedSliceId = -1;
    focusedZ = 0.0;
    sliceFocused = false;
    hoverTargets.clear();
    // A hide event is sent only if a read-out is showing; this must come before hoveredProp is
    // cleared.
    if (hoveredProp && deps.eventBus)
        deps.eventBus->publish(HeadSlicerHoverInfoEvent {false, std::string(), 0.0, 0.0});
    hoveredProp = nullptr;
    refreshHudLegend();
    setLayersVisible(deps.meshModule, -1);

    const bool wasEditing = editMode;
    // Only the lens settings come from editCamera here. After a focus, the pose comes from
    // focusCamera further down.
    if (editMode && editCameraSaved) {
        camera->SetViewAngle(editCamera.viewAngle);
        camera->SetParallelProjection(editCamera.parallel);
        if (editCamera.parallel)
            camera->SetParallelScale(editCamera.parallelScale);
    }
    editMode = false;
    editCameraSaved = false;
    if (CustomInteractorStyle* style = deps.viewport->interactorStyle()) {
        style->headSlicerShown = false;
        style->headSliceDragging = false;
        style->headSlicerThirdDrag = false;
    }
    if (wasEditing)
        deps.viewport->unsetCursor();

    if (wasFocused) {
        if (focusCameraSaved) {
            restorePose(camera, focusCamera);
        } else {
            // Fallback view from the front side along y with z up. ResetCamera keeps this
            // direction and only adapts the distance to the visible props.
            camera->SetPosition(0.0, -400.0, 200.0);
            camera->SetFocalPoint(0.0, 0.0, 100.0);
            camera->SetViewUp(0.0, 0.0, 1.0);
            ren->ResetCamera();
        }
        focusCameraSaved = false;
    }
    ren->ResetCameraClippingRange();
    deps.viewport->requestRender();
}

// Entering saves the camera and switches to a parallel view from above; leaving restores pose and
// lens settings from that copy. Interactor style and cursor follow the mode in both cases.
void HeadClinicalController::onEditModeToggled(bool enabled)
{
    editMode = enabled;
    vtkRenderer* ren = renderer();
    vtkCamera* camera = ren ? ren->GetActiveCamera() : nullptr;
    if (camera && enabled) {
        saveCamera(editCamera);
        editCameraSaved = true;
        // Half the longest side of the mesh: 160 x 200 x 240 gives r = 120, so the camera sits 300
        // above the target height. The parallel scale becomes 144, which is half the visible
        // height in world units. The default of 200 serves when there is no mesh or it has no
        // size.
        double r = 200.0;
        if (Mesh* mesh = defaultMesh(); mesh && mesh->polyData && mesh->polyData->GetNumberOfPoints() > 0) {
            double b[6];
            mesh->polyData->GetBounds(b);
            r = 0.5 * std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
            if (r < 1e-6)
                r = 200.0;
        }
        const double h = sliceFocused ? focusedZ : 0.0;
        camera->SetFocalPoint(0.0, 0.0, h);
        camera->SetPosition(0.0, 0.0, 2.5 * r + h);
        camera->SetViewUp(0.0, 1.0, 0.0);
        camera->ParallelProjectionOn();
        camera->SetParallelScale(1.2 * r);
    } else if (camera && editCameraSaved) {
        restorePose(camera, editCamera);
        camera->SetParallelProjection(editCamera.parallel);
        camera->SetParallelScale(editCamera.parallelScale);
        camera->SetViewAngle(editCamera.viewAngle);
        editCameraSaved = false;
    }
    if (!deps.viewport)
        return;
    if (CustomInteractorStyle* style = deps.viewport->interactorStyle()) {
        style->headSlicerShown = editMode;
        if (!enabled)
            style->headSliceDragging = false;
    }
    if (enabled)
        deps.viewport->setCursor(Qt::OpenHandCursor);
    else
        deps.viewport->unsetCursor();
    render();
}

// Copies overlayOn to the actors of the focused slice, a diagonal's label following its line. It
// does not render, so callers do that afterwards.
void HeadClinicalController::applyOverlayFlags()
{
    HeadSlicer* s = slicer();
    HeadSlicer::SliceRecord* slice = sliceFocused && s ? s->findSlice(focusedSliceId) : nullptr;
    if (!slice || !slice->hasContour)
        return;
    auto show = [](vtkProp* prop, bool on) {
        if (prop)
            prop->SetVisibility(on);
    };
    show(slice->apLineActor, overlayOn[0]);
    show(slice->mlLineActor, overlayOn[1]);
    show(slice->diagonal1Actor, overlayOn[2]);
    show(slice->diagonal1Label, overlayOn[2]);
    show(slice->diagonal2Actor, overlayOn[3]);
    show(slice->diagonal2Label, overlayOn[3]);
    show(slice->rminLineActor, overlayOn[4]);
    show(slice->rmaxLineActor, overlayOn[5]);
}

void HeadClinicalController::onOverlayVisibilityChanged(const QString& key, bool visible)
{
    const int i = overlayIndex(key);
    if (i < 0)
        return;
    overlayOn[static_cast<std::size_t>(i)] = visible;
    applyOverlayFlags();
    refreshHudLegend();
    render();
    if (deps.viewport)
        deps.viewport->update();
}

void HeadClinicalController::refreshHudLegend()
{
    if (!deps.viewport)
        return;
    if (!legendVisible || !sliceFocused) {
        // An empty title with no rows clears the legend whenever it is switched off or no slice is
        // focused.
        deps.viewport->setHudLegend(QString(), QVariantList());
        return;
    }
    QVariantList rows;
    for (std::size_t i = 0; i < kLegendRows.size(); ++i) {
        QVariantMap row;
        row.insert(QStringLiteral("key"), QString::fromLatin1(kLegendRows[i].key));
        row.insert(QStringLiteral("label"), QString::fromLatin1(kLegendRows[i].label));
        row.insert(QStringLiteral("color"), QString::fromLatin1(kLegendRows[i].colour));
        row.insert(QStringLiteral("on"), overlayOn[i]);
        rows.append(row);
    }
    deps.viewport->setHudLegend(Lang::tr("head_slicer_legend_title"), rows);
}

void HeadClinicalController::onLegendToggled(bool visible)
{
    legendVisible = visible;
    refreshHudLegend();
}

// Clicks count only while the legend can be showing. The flip goes through
// onOverlayVisibilityChanged, which updates actors, legend and picture together.
void HeadClinicalController::onLegendRowToggled(const QString& key)
{
    const int i = overlayIndex(key);
    if (!legendVisible || !sliceFocused || i < 0)
        return;
    onOverlayVisibilityChanged(key, !overlayOn[static_cast<std::size_t>(i)]);
}

void HeadClinicalController::refreshSelectedSliceDetails()
{
    HeadSlicer* s = slicer();
    HeadSlicer::SliceRecord* slice = sliceFocused && s ? s->findSlice(focusedSliceId) : nullptr;
    if (!slice || !slice->hasContour)
        return;
    fillPanelRow(slice->heightMm, *slice);
    applyOverlayFlags();
    render();
    if (deps.viewport)
        deps.viewport->update();
}

// Publishes when the picked prop changes, not on each move: the read-out keeps the coordinates at
// which the pointer entered a label.
void HeadClinicalController::onHoverMove(int x, int y)
{
    vtkRenderer* ren = renderer();
    if (!deps.eventBus || !sliceFocused || hoverTargets.empty() || !ren)
        return;
    if (!hoverPicker)
        hoverPicker = vtkSmartPointer<vtkPropPicker>::New();
    hoverPicker->PickProp(x, y, ren);
    vtkProp* picked = hoverPicker->GetViewProp();
    if (picked == hoveredProp)
        return;
    // The test on picked keeps an empty pick from matching a target whose pointer is null.
    auto target = std::find_if(hoverTargets.begin(), hoverTargets.end(),
        [picked](const auto& entry) { return picked && entry.first.GetPointer() == picked; });
    if (target != hoverTargets.end()) {
        hoveredProp = picked;
        deps.eventBus->publish(HeadSlicerHoverInfoEvent {true, target->second, double(x), double(y)});
    } else {
        hoveredProp = nullptr;
        deps.eventBus->publish(HeadSlicerHoverInfoEvent {false, std::string(), double(x), double(y)});
    }
}

void HeadClinicalController::onUnitChanged()
{
    // The label texts are fetched again after the change. Clearing hoveredProp below makes the
    // next move over the same label count as new and publish its new text.
    HeadSlicer* s = slicer();
    if (sliceFocused && focusedSliceId >= 0 && s)
        hoverTargets = s->measurementLabels(focusedSliceId);
    if (hoveredProp && deps.eventBus)
        deps.eventBus->publish(HeadSlicerHoverInfoEvent {false, std::string(), 0.0, 0.0});
    hoveredProp = nullptr;
}

} // namespace application

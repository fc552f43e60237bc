/*
 * Creates, recolours, shows and removes the handler's scene actors. The two update methods bring
 * the actors in line with the landmarks, the rectified torso and the feature layout, and finish
 * with updateOverlayVisibility, which applies the rules of the current step. Colouring is kept
 * apart from building, so a change of preview options needs no new actors. clearOverlays takes
 * everything down and gives the scene back to the working mesh.
 */
#include "tools/scoliosis/ScoliosisHandler.h"

#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/scoliosis/ScoliosisOverlayStyle.h"

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

// The handler's own actors beside the working mesh: the spine path, the
// coloured brace preview with the scan's ghost and the feature outlines, and
// which of them (and whether the working mesh) each step shows. Main thread.

namespace scoliosis {

namespace {

constexpr Rgb kSpineColour {0.95, 0.85, 0.20};
constexpr Rgb kGhostColour {0.80, 0.78, 0.74};
constexpr Rgb kFeatureColour {0.12, 0.14, 0.18};
constexpr double kGhostOpacity = 0.22;
constexpr double kFeatureLiftMm = 0.8; ///< outlines float above the preview so they are not z-fought

// Takes null, so callers may pass actors that were not made yet or have been dropped.
void setVisible(vtkActor* actor, bool visible)
{
    if (actor)
        actor->SetVisibility(visible ? 1 : 0);
}

/// A flat, unlit overlay that ignores any scalars of its data.
vtkSmartPointer<vtkActor> makeFlatActor(vtkPolyData* data, const Rgb& colour)
{
    vtkSmartPointer<vtkActor> actor = makeOverlayActor(data, colour, false);
    actor->GetMapper()->ScalarVisibilityOff();
    actor->GetProperty()->LightingOff();
    return actor;
}

} // namespace

void ScoliosisHandler::updateSpineOverlay()
{
    vtkRenderer* scene = renderer();
    // The old path goes before the early returns, so lost landmarks leave no stale line in the
    // scene.
    dropOverlayActor(scene, spineActor_);
    if (!landmarksEstimated_ || !scene)
        return;
    vtkSmartPointer<vtkPolyData> path = polylineToPolyData(spinePathPoints(analysisLandmarks_), false);
    if (!path)
        return;
    spineActor_ = makeFlatActor(path, kSpineColour);
    spineActor_->GetProperty()->SetLineWidth(3.0f);
    scene->AddActor(spineActor_);
    // A new vtkActor is visible by default; this hides it at once if the step does not show the
    // spine.
    updateOverlayVisibility();
}

// The preview and ghost actors are reused between calls, while the feature outlines are rebuilt
// each time.
void ScoliosisHandler::updateBracePreview()
{
    vtkRenderer* scene = renderer();
    if (!scene)
        return;
    const bool ready = rectifiedReady();
    if (ready) {
        if (!bracePreviewActor_) {
            bracePreviewActor_ = makeOverlayActor(rectified_.torso, Rgb {1.0, 1.0, 1.0}, true);
            bracePreviewActor_->GetProperty()->SetInterpolationToPhong();
            bracePreviewActor_->GetProperty()->SetSpecular(0.15);
            scene->AddActor(bracePreviewActor_);
        }
        // Set on each call, so a replaced rectified torso reaches the actor that was kept.
        vtkPolyDataMapper::SafeDownCast(bracePreviewActor_->GetMapper())->SetInputData(rectified_.torso);
        applyPreviewColouring();
    } else {
        dropOverlayActor(scene, bracePreviewActor_);
    }
    // The ghost keeps the torso it was made with until it is removed.
    if (ready && torso_) {
        if (!torsoGhostActor_) {
            torsoGhostActor_ = makeOverlayActor(torso_, kGhostColour, false);
            // VTK mappers colour by scalars by default, which would override the ghost colour.
            torsoGhostActor_->GetMapper()->ScalarVisibilityOff();
            torsoGhostActor_->GetProperty()->SetOpacity(kGhostOpacity);
            scene->AddActor(torsoGhostActor_);
        }
    } else {
        dropOverlayActor(scene, torsoGhostActor_);
    }

    // The outlines are geometry derived from the layout, so they are made anew; an empty layout
    // leaves none.
    dropOverlayActor(scene, featureActor_);
    if (ready && !featureLayout_.features.empty()) {
        vtkSmartPointer<vtkPolyData> outlines
            = BraceFeatureCutter::previewPolyData(featureLayout_, kFeatureLiftMm);
        if (outlines && outlines->GetNumberOfPoints() > 0) {
            featureActor_ = makeFlatActor(outlines, kFeatureColour);
            scene->AddActor(featureActor_);
        }
    }
    updateOverlayVisibility();
}

// Does nothing without a preview actor, so options can be set before the first preview.
// updateBracePreview calls it again once there is one.
void ScoliosisHandler::applyPreviewColouring()
{
    auto* mapper
        = bracePreviewActor_ ? vtkPolyDataMapper::SafeDownCast(bracePreviewActor_->GetMapper()) : nullptr;
    if (!mapper)
        return;
    // A null name means that the mode has no map; the preview then takes the plain colour of the
    // design.
    if (const char* array = previewMapArray(previewColourMode_)) {
        mapper->SetScalarModeToUsePointFieldData();
        mapper->SelectColorArray(array);
        mapper->SetColorModeToMapScalars();
        mapper->SetLookupTable(makePreviewLookupTable());
        // The range is symmetric, so on a linear scale a value of 0 falls at (0 + R) / 2R = 0.5,
        // the middle of the table, and both signs are scaled alike.
        mapper->SetScalarRange(-kPreviewMapRangeMm, kPreviewMapRangeMm);
        mapper->ScalarVisibilityOn();
    } else {
        mapper->ScalarVisibilityOff();
        const auto& rgb = design_.appearance.rgb;
        // From 0..255 to VTK's 0..1: 51 becomes 0.2 and 255 becomes 1.0. Dividing by 255.0 avoids
        // integer division.
        bracePreviewActor_->GetProperty()->SetColor(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
    }
    mapper->Modified();
}

// Gathers the flags and lets overlayVisibility decide. A change to one of these flags shows only
// after this has run. The comparison scan is not covered; showComparisonScan adds and removes its
// actor.
void ScoliosisHandler::updateOverlayVisibility()
{
    OverlayState state;
    state.designStep = isDesignStep(currentStep_);
    state.rectifiedReady = rectifiedReady();
    state.shellCurrent = shellCurrent();
    state.showTorso = showTorso_;
    state.showFeatures = showFeatures_;
    const OverlayVisibility visible = overlayVisibility(currentStep_, state);

    if (Mesh* mesh = scene::defaultMesh(context_ ? context_->meshModule : nullptr))
        setVisible(mesh->actor, visible.workingMesh);
    setVisible(bracePreviewActor_, visible.preview);
    setVisible(torsoGhostActor_, visible.ghost);
    setVisible(featureActor_, visible.features);
    for (const auto& marker : landmarkActors_)
        setVisible(marker, visible.landmarks);
    setVisible(spineActor_, visible.spine);
}

void ScoliosisHandler::clearOverlays()
{
    vtkRenderer* scene = renderer();
    // Drops the markers one by one; the container keeps its size.
    for (auto& marker : landmarkActors_)
        dropOverlayActor(scene, marker);
    dropOverlayActor(scene, spineActor_);
    dropOverlayActor(scene, bracePreviewActor_);
    dropOverlayActor(scene, torsoGhostActor_);
    dropOverlayActor(scene, featureActor_);
    dropOverlayActor(scene, compareActor_);
    // Goes with the comparison actor, or later visit states would still name a comparison that is
    // not drawn.
    comparedVisitId_.clear();
    // A step may have hidden the working mesh in favour of the preview, so it is shown again here.
    if (Mesh* mesh = scene::defaultMesh(context_ ? context_->meshModule : nullptr))
        setVisible(mesh->actor, true);
}

void ScoliosisHandler::setPreviewOptions(int colourMode, bool showScan, bool showFeatures)
{
    // Clamped before it is stored, so the colouring and the report captures work with the clamped
    // mode.
    previewColourMode_ = clampPreviewColourMode(colourMode);
    showTorso_ = showScan;
    showFeatures_ = showFeatures;
    applyPreviewColouring();
    updateOverlayVisibility();
    requestRender();
}

} // namespace scoliosis

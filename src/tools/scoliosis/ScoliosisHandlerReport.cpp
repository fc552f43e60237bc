/*
 * Gathers the handler's state into one report record with pictures, and answers requests for a
 * cross-section or the deviation map. prepareReportData copies the numbers, has captureReportViews
 * render the pictures, and publishes the record on the bus. The captures borrow the live scene:
 * they change camera, visibility and preview colours, then set them back. Report and section
 * requests share the same level limits and outline helpers, so both cut the torso alike.
 */
#include "tools/scoliosis/ScoliosisHandler.h"

#include "core/EventBus.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/cranial/CranialSnapshotService.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisReportData.h"
#include "tools/scoliosis/geometry/BraceMapData.h"
#include "tools/scoliosis/geometry/CorrectionField.h"
#include "tools/scoliosis/geometry/VisitStore.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace scoliosis {

namespace {

constexpr int kReportPage = 7; ///< shell and exports
constexpr int kFirstSectionLevel = 1; ///< T1: C7 and S1 have no section of their own
constexpr int kLastSectionLevel = kThoracicLevelCount + kLumbarLevelCount; ///< L5

/// Trunk rotation of the sample nearest in height to `z` (the first of equal
/// distances); 0 without samples.
double rotationNear(const std::vector<RotationSample>& samples, double z)
{
    double angle = 0.0;
    double best = std::numeric_limits<double>::infinity();
    for (const RotationSample& s : samples) {
        const double d = std::abs(s.z - z);
        // Strictly less: with samples at 100 and 110 and z = 105, both are 5 away and the angle of
        // the first one stays. Starting from infinity lets the first sample win over the initial
        // 0.
        if (d < best) {
            best = d;
            angle = s.angle;
        }
    }
    return angle;
}

/// The outline of the rectified torso at `z` when its surface is usable, else empty.
std::vector<std::array<double, 2>> rectifiedSectionAt(const RectifiedTorso& rectified, double z)
{
    // An error text rules the surface out even when a torso is set.
    if (rectified.torso == nullptr || !rectified.error.empty())
        return {};
    return sectionOutlineAt(rectified.torso, z);
}

/// The visibility of one actor before the captures.
struct SavedVisibility {
    vtkActor* actor = nullptr;
    int visible = 0;
};

} // namespace

void ScoliosisHandler::prepareReportData()
{
    auto data = std::make_shared<ScoliosisReportData>();
    vtkPolyData* mesh = currentMesh();
    EventBus* bus = context_ ? context_->bus : nullptr;
    // The event goes out without a mesh too, with a record left at its defaults, so a waiting
    // listener still gets an answer.
    if (mesh == nullptr) {
        publishStatus(kReportPage, false, trStd("scs_mesh_not_found"));
        if (bus)
            bus->publish(ScoliosisReportDataReadyEvent {data});
        return;
    }
    ScoliosisReportData& d = *data;
    d.curves = curves_;
    d.surfaceCurves = surfaceCurves_;
    d.clinical = clinical_;
    d.treatment = treatment_;
    d.design = design_;
    d.padHeights = padHeights_;
    d.validation = validateCurrentDesign();
    d.analysisLandmarks = analysisLandmarks_;
    d.pelvicObliquityDeg = pelvicObliquityDeg_;
    d.trunkTiltDeg = trunkTiltDeg_;
    d.aligned = aligned_;
    d.analysisReady = analysisReady_;

    // Stricter than rectifiedReady() alone: the design must be valid as well.
    d.rectifiedReady = design_.valid && rectifiedReady();
    // Built means that the working mesh is the shell object itself, compared by pointer. Current
    // also needs the design it was built from to equal design_. After an edit shellBuilt can stay
    // true while shellCurrent turns false, and the metrics are then left out.
    d.shellBuilt = shellMesh_ != nullptr && shellMesh_.Get() == mesh;
    d.shellCurrent = d.shellBuilt && shellDesign_ == design_;
    if (d.shellCurrent)
        d.shellMetrics = shellMetrics_;
    d.maxPressureMm = rectified_.maxPressureMm;
    d.maxReliefMm = rectified_.maxReliefMm;
    d.holeCount = featureLayout_.holeCount;
    d.slotCount = featureLayout_.strapSlotCount;
    d.openAreaRatio = openAreaRatio();
    d.strapLevels = strapLevels_;

    if (torso_ != nullptr && landmarksEstimated_) {
        // Ties go to the main thoracic curve.
        const Curve& major = curves_.thoracolumbar.cobb > curves_.mainThoracic.cobb ? curves_.thoracolumbar
                                                                                    : curves_.mainThoracic;
        // Clamped before the height is looked up, so level and height agree: an apex level of 0
        // becomes 1, and the cut is made at T1. Both outlines use the same height and can be laid
        // over each other.
        d.apexLevel = std::clamp(major.apexLevel, kFirstSectionLevel, kLastSectionLevel);
        d.apexZ = spineLevelHeight(analysisLandmarks_, d.apexLevel);
        d.apexSection = sectionContourAt(torso_, d.apexZ);
        d.rectifiedApexSection = rectifiedSectionAt(rectified_, d.apexZ);
    }
    if (torso_ != nullptr)
        d.pressureMap = deviationMapData(rectified_, kReportMapColumns, kReportMapRowMm);

    d.meshPointCount = mesh->GetNumberOfPoints();
    d.meshCellCount = mesh->GetNumberOfCells();
    d.meshHeightMm = meshHeight(mesh);
    d.scanName = loadedScanName();

    d.views = captureReportViews();

    d.mouldExported = exportMould_.ok;
    // A finished export wins over the last mould job. d.mould is a copy, so clearing its solid
    // below does not touch the source.
    d.mould = exportMould_.ok ? exportMould_ : mould_;
    d.mould.mould = nullptr; // the report prints numbers; the solid stays with the export
    // The patient last given to publishVisitState; with an empty key the report has no visits.
    if (!visitKey_.empty())
        d.visits = loadStoredVisits(QString::fromStdString(visitKey_));

    // Set last, when the fields and pictures are filled in.
    d.ready = true;
    if (bus)
        bus->publish(ScoliosisReportDataReadyEvent {data});
}

// Gives up to six pictures: four of the main actor and two pressure views. With a current shell
// but no preview there are at most four, with neither none. Without a renderer the list is empty
// and the report still goes out.
std::vector<ReportView> ScoliosisHandler::captureReportViews()
{
    std::vector<ReportView> views;
    vtkRenderer* ren = renderer();
    if (ren == nullptr || ren->GetActiveCamera() == nullptr)
        return views;

    Mesh* working = context_ ? scene::defaultMesh(context_->meshModule) : nullptr;
    const bool previewReady = bracePreviewActor_ != nullptr && rectifiedReady();
    vtkActor* mainActor = nullptr;
    vtkPolyData* mainData = nullptr;
    // The shell is preferred while it matches the design; otherwise the rectified torso stands in
    // for it.
    if (shellCurrent() && working != nullptr && working->actor != nullptr) {
        mainActor = working->actor;
        mainData = working->polyData;
    } else if (previewReady) {
        mainActor = bracePreviewActor_;
        mainData = rectified_.torso;
    }

    vtkNew<vtkCamera> savedCamera;
    // A copy, because the presets move the renderer's own camera.
    savedCamera->DeepCopy(ren->GetActiveCamera());
    const int savedColourMode = previewColourMode_;
    std::vector<SavedVisibility> saved;
    // Noted before the first capture, since captureReportView switches on the actor it draws.
    for (vtkActor* actor : {bracePreviewActor_.Get(), torsoGhostActor_.Get(), featureActor_.Get(),
             working ? working->actor.Get() : nullptr})
        if (actor != nullptr)
            saved.push_back({actor, actor->GetVisibility()});

    if (mainActor != nullptr) {
        // Only the preview actor follows the colour mode, so a shell needs no change here. Setting
        // the member alone does not touch the mapper; applyPreviewColouring has to follow.
        if (mainActor == bracePreviewActor_) {
            previewColourMode_ = 2;
            applyPreviewColouring();
        }
        captureReportView(views, mainActor, mainData, "front", "front", "scs_view_front", {});
        captureReportView(views, mainActor, mainData, "back", "back", "scs_view_back", {});
        captureReportView(views, mainActor, mainData, "right", "right", "scs_view_right", {});
        captureReportView(views, mainActor, mainData, "left", "left", "scs_view_left", {});
    }
    // Runs also when the shell was the main actor, as the pressure map is drawn on the rectified
    // torso.
    if (previewReady) {
        previewColourMode_ = 0;
        applyPreviewColouring();
        captureReportView(views, bracePreviewActor_, rectified_.torso, "back", "pressure_back",
            "scs_view_pressure_back", {});
        captureReportView(views, bracePreviewActor_, rectified_.torso, "front", "pressure_front",
            "scs_view_pressure_front", {});
    }

    previewColourMode_ = savedColourMode;
    applyPreviewColouring();
    for (const SavedVisibility& s : saved)
        s.actor->SetVisibility(s.visible);
    // Copied back into the same camera object, so others that hold it keep the right one. The
    // clipping range depends on the visible actors and is therefore reset after their visibility
    // is restored.
    ren->GetActiveCamera()->DeepCopy(savedCamera);
    ren->ResetCameraClippingRange();
    requestRender();
    return views;
}

// Appends at most one picture and leaves the actor visible; the caller restores it. preset picks
// the camera direction, while id names the picture in the report.
void ScoliosisHandler::captureReportView(std::vector<ReportView>& views, vtkActor* actor, vtkPolyData* data,
    const std::string& preset, const std::string& id, const std::string& labelKey,
    const std::vector<vtkActor*>& keepVisible)
{
    if (actor == nullptr || data == nullptr || context_ == nullptr)
        return;
    actor->VisibilityOn();
    const CranialSnapshotService snapshots;
    // The preset without a render of its own: the capture renders the view once.
    snapshots.setCameraPreset(context_->viewport, data, QString::fromStdString(preset));
    std::vector<vtkSmartPointer<vtkProp>> keep(keepVisible.begin(), keepVisible.end());
    QImage picture = snapshots.captureView(context_->viewport, actor, keep);
    // A failed capture is left out, so find views by id and not by position.
    if (picture.isNull())
        return;
    views.push_back({id, trStd(labelKey.c_str()), std::move(picture)});
}

// A level outside the range is moved to the nearest end, and the event carries the level really
// used. Without a torso or landmarks it is still published, with just the level filled in.
void ScoliosisHandler::requestSection(int level)
{
    ScoliosisSectionReadyEvent event;
    event.level = std::clamp(level, kFirstSectionLevel, kLastSectionLevel);
    sectionLevel_ = event.level;
    if (torso_ != nullptr && landmarksEstimated_) {
        event.z = spineLevelHeight(analysisLandmarks_, event.level);
        event.scanOutline = sectionContourAt(torso_, event.z);
        event.rectifiedOutline = rectifiedSectionAt(rectified_, event.z);
        event.rotationDeg = rotationNear(curves_.rotation, event.z);
    }
    if (context_ && context_->bus)
        context_->bus->publish(event);
}

void ScoliosisHandler::publishMapData()
{
    if (context_ == nullptr || context_->bus == nullptr)
        return;
    // Until a mould job made one, an empty (invalid) record: the panel shows its empty-map text.
    std::shared_ptr<const BraceMapData> data = mapData_;
    if (data == nullptr)
        data = std::make_shared<const BraceMapData>();
    // Listeners share one read-only record; the map is not copied for them.
    context_->bus->publish(ScoliosisMapDataEvent {data});
}

} // namespace scoliosis

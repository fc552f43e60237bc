// Alignment of the scan to the landmark frame, the landmark estimate, the
// working copy of the torso and the curve analysis. Main thread only.

#include "tools/scoliosis/ScoliosisHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/DisplayCount.h"
#include "scene/Lang.h"
#include "tools/geom/Vec3Math.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/geometry/BraceShell.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoBody.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"

#include <QString>

#include <vtkBoundingBox.h>
#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>

namespace scoliosis {

namespace {

/// The alignment counts as unchanged while the landmark frame of an aligned
/// scan stays within these of the identity.
constexpr double kRealignAngleDeg = 0.5;
constexpr double kRealignShiftMm = 2.0;

bool frameFromLandmarks(const TorsoFrame& frame)
{
    return frame.valid && frame.source >= FrameSource::Landmarks;
}

/// Whether a landmark frame of an aligned scan moved off the identity: the
/// largest angle of one of its axes to the matching world axis, or the
/// distance of its origin from the world origin.
bool frameMovedFromIdentity(const TorsoFrame& frame)
{
    const double smallest = std::max(-1.0, std::min({1.0, frame.xAxis[0], frame.yAxis[1], frame.zAxis[2]}));
    const double angle = vtkMath::DegreesFromRadians(std::acos(smallest));
    const double shift = geom::vec3::norm(frame.origin);
    return angle > kRealignAngleDeg || shift > kRealignShiftMm;
}

/// Points the camera at the aligned torso from the front (+y), z up, far
/// enough for the whole box to show.
void lookFromTheFront(vtkRenderer* view, vtkPolyData* surface)
{
    if (!view || !view->GetActiveCamera())
        return;
    vtkBoundingBox box(surface->GetBounds());
    double centre[3];
    box.GetCenter(centre);
    vtkCamera* camera = view->GetActiveCamera();
    camera->SetFocalPoint(centre);
    camera->SetPosition(centre[0], centre[1] + std::max(1.6 * box.GetDiagonalLength(), 1.0), centre[2]);
    camera->SetViewUp(0.0, 0.0, 1.0);
    view->ResetCameraClippingRange();
}

/// Every figure of `curves` the panel and the report print is a number.
bool figuresFinite(const CurveSummary& curves)
{
    const double figures[]
        = {curves.proximalThoracic.cobb, curves.mainThoracic.cobb, curves.thoracolumbar.cobb, curves.kyphosis,
            curves.lordosis, curves.coronalOffset, curves.sagittalOffset, curves.atr, curves.ribHump};
    return std::all_of(std::begin(figures), std::end(figures), [](double v) { return std::isfinite(v); });
}

vtkSmartPointer<vtkTransform> transformOf(const FrameMatrix& m)
{
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            matrix->SetElement(row, col, m[std::size_t(4 * row + col)]);
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Identity();
    transform->Concatenate(matrix);
    return transform;
}

} // namespace

void ScoliosisHandler::alignToLandmarks()
{
    vtkPolyData* mesh = currentMesh();
    if (!mesh) {
        publishLandmarkState(trStd("scs_import_scan_first"));
        return;
    }
    if (!landmarks_.hasTriplet()) {
        publishLandmarkState(trStd("scs_align_needs_triplet"));
        return;
    }
    // While another operation holds the history (a shell build's lease) the
    // alignment command would be refused after the landmarks had followed
    // the scan and the design had been cleared; so nothing changes at all.
    if (!context_->commands || context_->commands->isHistoryLocked()) {
        publishStatus(1, false, trStd("scs_align_busy"));
        return;
    }

    refreshPrincipalCache();
    const TorsoFrame frame = torsoFrame(mesh, principalCache_, landmarks_, 4);
    if (!frameFromLandmarks(frame)) {
        publishLandmarkState(trStd("scs_align_frame_failed"));
        if (context_->bus)
            context_->bus->publish(
                ScoliosisAlignedEvent {false, 0.0, 0.0, trStd("scs_align_frame_failed_short")});
        return;
    }
    const FrameMatrix matrix = frameToMatrix(frame);
    vtkSmartPointer<vtkPolyData> alignedSurface = transformPolyData(mesh, matrix);
    if (!alignedSurface) {
        publishLandmarkState(trStd("scs_align_transform_failed"));
        return;
    }

    const LandmarkSet clicked = landmarks_;
    landmarks_ = transformLandmarks(matrix, landmarks_);
    updateLandmarkActors();
    const bool firstAlignment = !aligned_;
    resetDerivedState();
    if (!executeMeshCommand(alignedSurface, "ScoliosisAlignCommand", transformOf(matrix))) {
        // Unreachable after the lock check unless the manager refuses for a
        // reason of its own: the clicks go back onto the unmoved scan.
        landmarks_ = clicked;
        updateLandmarkActors();
        publishStatus(1, false, trStd("scs_align_busy"));
        return;
    }
    aligned_ = true;

    // Later alignments keep the user's camera.
    if (firstAlignment)
        lookFromTheFront(renderer(), alignedSurface);

    analysisLandmarks_ = estimateLandmarks(currentMesh(), landmarks_);
    landmarksEstimated_ = analysisLandmarks_.ready;
    prepareTorso();
    updateSpineOverlay();
    requestRender();

    pelvicObliquityDeg_ = frame.pelvicObliquity;
    trunkTiltDeg_ = frame.trunkTilt;
    const std::string message = Lang::tr("scs_align_done")
                                    .arg(QString::fromStdString(formatFixed1(frame.pelvicObliquity)),
                                        QString::fromStdString(formatFixed1(frame.trunkTilt)))
                                    .toStdString();
    if (context_->bus)
        context_->bus->publish(ScoliosisAlignedEvent {true, frame.pelvicObliquity, frame.trunkTilt, message});
    publishLandmarkState(
        trStd(landmarksEstimated_ ? "scs_aligned_estimated" : "scs_aligned_estimate_failed"));
    publishStatus(1, true, message);
    publishCropSuggestion();
}

void ScoliosisHandler::publishCropSuggestion()
{
    if (!context_ || !context_->bus)
        return;
    ScoliosisTrunkCropSuggestedEvent event;
    if (aligned_ && landmarksEstimated_) {
        const TrunkCropSuggestion suggestion = suggestTrunkCrop(currentMesh(), analysisLandmarks_);
        event.ready = suggestion.ready;
        event.params = suggestion.params;
        event.armsFound = suggestion.armsFound;
    }
    context_->bus->publish(event);
}

void ScoliosisHandler::cropToTrunk(const TrunkCropParams& params)
{
    vtkPolyData* mesh = currentMesh();
    if (!mesh) {
        publishStatus(1, false, trStd("scs_import_scan_first"));
        return;
    }
    // The cuts are heights and sides of the torso frame: only an aligned scan has them.
    if (!aligned_) {
        publishStatus(1, false, trStd("scs_trunk_crop_needs_alignment"));
        return;
    }
    if (!context_->commands || context_->commands->isHistoryLocked()) {
        publishStatus(1, false, trStd("scs_trunk_crop_busy"));
        return;
    }
    const TrunkCropResult crop = cropTrunk(mesh, params);
    if (crop.error) {
        publishStatus(1, false, trStd(crop.error));
        return;
    }
    resetDerivedState();
    if (!executeMeshCommand(crop.torso, "ScoliosisTrunkCropCommand", nullptr)) {
        publishStatus(1, false, trStd("scs_trunk_crop_busy"));
        return;
    }
    analysisLandmarks_ = estimateLandmarks(currentMesh(), landmarks_);
    landmarksEstimated_ = analysisLandmarks_.ready;
    prepareTorso();
    if (context_->bus)
        context_->bus->publish(ScoliosisCaseClearedEvent {true});
    updateSpineOverlay();
    requestRender();
    publishMeshInfo();
    publishLandmarkState(
        trStd(landmarksEstimated_ ? "scs_aligned_estimated" : "scs_aligned_estimate_failed"));
    publishStatus(1, true,
        Lang::tr("scs_trunk_crop_done")
            .arg(ortivex::measure::count(crop.torso->GetNumberOfPolys()),
                ortivex::measure::count(crop.droppedPieces))
            .toStdString());
}

void ScoliosisHandler::estimateLandmarkSet()
{
    if (!currentMesh()) {
        publishLandmarkState(trStd("scs_import_scan_first"));
        return;
    }
    if (!landmarks_.hasTriplet()) {
        publishLandmarkState(trStd("scs_estimate_needs_triplet"));
        return;
    }
    if (!aligned_) {
        alignToLandmarks(); // estimates on the aligned scan itself
        return;
    }
    analysisLandmarks_ = estimateLandmarks(torso_ ? torso_.GetPointer() : currentMesh(), landmarks_);
    landmarksEstimated_ = analysisLandmarks_.ready;
    analysisReady_ = false;
    if (landmarksEstimated_)
        prepareTorso();
    updateSpineOverlay();
    requestRender();
    if (landmarksEstimated_) {
        publishLandmarkState(trStd("scs_landmark_set_ready"));
        publishStatus(1, true, trStd("scs_landmark_estimate_done"));
    } else {
        publishLandmarkState(trStd("scs_landmark_estimate_failed_short"));
        publishStatus(1, false, trStd("scs_landmark_estimate_failed"));
    }
}

void ScoliosisHandler::onLandmarkEdited(int index)
{
    vtkPolyData* mesh = currentMesh();
    if (!mesh)
        return;
    // C7, both ASIS and the pubis define the frame: moving one of them on the
    // aligned scan tilts or shifts the landmark frame off the identity.
    if (index >= 0 && index <= 3) {
        refreshPrincipalCache();
        const TorsoFrame frame = torsoFrame(mesh, principalCache_, landmarks_, 4);
        if (frame.valid && frame.source >= FrameSource::Landmarks && frameMovedFromIdentity(frame)) {
            alignToLandmarks();
            return;
        }
    }
    const bool wasAnalysed = analysisReady_;
    estimateLandmarkSet();
    if (!landmarksEstimated_)
        return;
    if (wasAnalysed)
        runAnalysis();
    if (design_.valid)
        requestMouldJob();
}

void ScoliosisHandler::resetDerivedState()
{
    torso_ = nullptr;
    mouldInput_ = nullptr;
    ++mouldRequestId_; // a mould result of the old input is dropped
    torsoProfile_.clear();
    torsoNormals_ = nullptr;
    surfaceCurves_ = CurveSummary {};
    curves_ = CurveSummary {};
    treatment_ = TreatmentIndication {};
    analysisReady_ = false;
    moreThanTrunk_ = false;
    design_ = BraceDesign {};
    committedDesign_ = BraceDesign {};
    rectified_ = RectifiedTorso {};
    featureLayout_ = BraceFeatureLayout {};
    rectifiedArea_ = 0.0;
    padHeights_.clear();
    strapLevels_.clear();
    updateBracePreview();
}

void ScoliosisHandler::prepareTorso()
{
    vtkPolyData* mesh = currentMesh();
    if (!mesh)
        return;
    torso_ = vtkSmartPointer<vtkPolyData>::New();
    torso_->DeepCopy(mesh);
    // Colours, normals and scalars of earlier tools would travel into the
    // rectified torso and the mould; the jobs write their own arrays.
    torso_->GetPointData()->Initialize();
    mouldInput_ = vtkSmartPointer<vtkPolyData>::New();
    mouldInput_->DeepCopy(torso_);
    ++mouldRequestId_;
    if (landmarksEstimated_) {
        torsoProfile_ = buildTorsoProfile(torso_, analysisLandmarks_, 10.0);
        torsoNormals_
            = std::make_shared<const std::vector<Vec3>>(outwardVertexNormals(torso_, torsoProfile_));
    } else {
        torsoProfile_.clear();
        torsoNormals_ = nullptr;
    }
}

void ScoliosisHandler::runAnalysis()
{
    if (!landmarksEstimated_ && landmarks_.hasTriplet() && currentMesh())
        estimateLandmarkSet();
    if (!landmarksEstimated_) {
        publishStatus(2, false, trStd("scs_analysis_align_first"));
        return;
    }
    if (!torso_)
        prepareTorso();

    std::vector<SectionBand> bands;
    std::vector<double> heights;
    sliceTorsoContours(torso_, analysisLandmarks_, bands, heights, 15.0);
    // Arms beside the trunk or a second body in the sections would read as
    // a rib hump, a trunk rotation and a coronal shift that are not there.
    moreThanTrunk_ = sectionsHoldMoreThanTrunk(bands);
    if (moreThanTrunk_) {
        surfaceCurves_ = CurveSummary {};
        curves_ = CurveSummary {};
        treatment_ = TreatmentIndication {};
        analysisReady_ = false;
        if (context_->bus)
            context_->bus->publish(ScoliosisCaseClearedEvent {true});
        publishStatus(2, false, trStd("scs_analysis_more_than_trunk"));
        updateSpineOverlay();
        requestRender();
        return;
    }
    surfaceCurves_ = classifyCurves(analysisLandmarks_);
    surfaceCurves_.rotation = sectionRotationProfile(torso_, analysisLandmarks_);
    const SectionRotation largest = maxSectionRotation(bands, heights);
    if (largest.found) {
        surfaceCurves_.atr = largest.angle;
        surfaceCurves_.ribHump = largest.humpHeight;
    }
    const std::vector<Vec3>& lumbar = analysisLandmarks_.lumbarLevels;
    if (!lumbar.empty()) {
        const int level = std::clamp(surfaceCurves_.thoracolumbar.apexLevel, 13, 17);
        const std::size_t at = std::min(std::size_t(level - 13), lumbar.size() - 1);
        const double shift = lumbar[at][0] - analysisLandmarks_.s1[0];
        const double width = geom::vec3::distance(analysisLandmarks_.asisLeft, analysisLandmarks_.asisRight);
        surfaceCurves_.lumbarShiftGrade = gradeRelativeShift(shift, width);
    }
    analysisReady_ = surfaceCurves_.valid;
    publishAnalysis();
    updateSpineOverlay();
    requestRender();
}

void ScoliosisHandler::publishAnalysis()
{
    if (!analysisReady_)
        return;
    if (!figuresFinite(surfaceCurves_)) {
        // A figure of no number is not printed as a measure of the patient.
        analysisReady_ = false;
        curves_ = CurveSummary {};
        treatment_ = TreatmentIndication {};
        if (context_->bus)
            context_->bus->publish(ScoliosisCaseClearedEvent {true});
        publishStatus(2, false, trStd("scs_analysis_not_finite"));
        return;
    }
    curves_ = mergeRadiographCurves(surfaceCurves_, clinical_);
    curves_.proximalStructural = curves_.proximalThoracic.cobb >= 25.0;
    curves_.lenkeType = lenkeCurveType(curves_);
    curves_.rigoType
        = clinical_.rigoOverride >= 0 ? std::uint8_t(clinical_.rigoOverride) : rigoClassification(curves_);
    treatment_ = assessTreatmentIndication(curves_, clinical_);
    const std::string message
        = Lang::tr(curves_.radiographMerged ? "scs_analysis_result_rx" : "scs_analysis_result")
              .arg(QString::fromStdString(formatFixed1(curves_.mainThoracic.cobb)),
                  QString::fromStdString(formatFixed1(curves_.thoracolumbar.cobb)),
                  QString::fromStdString(formatFixed1(curves_.atr)))
              .toStdString();
    if (context_->bus)
        context_->bus->publish(
            ScoliosisAnalysisReadyEvent {clinical_, surfaceCurves_, curves_, treatment_, message});
    publishStatus(2, true, message);
    if (design_.valid)
        requestMouldJob();
}

void ScoliosisHandler::onClinicalDataChanged(const ClinicalData& clinical)
{
    clinical_ = clinical;
    if (analysisReady_)
        publishAnalysis(); // the surface analysis stays; only the merge and grading change
    else if (landmarksEstimated_)
        runAnalysis();
}

} // namespace scoliosis

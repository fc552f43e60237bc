#include "tools/scoliosis/ScoliosisHandler.h"

#include "core/EventBus.h"
#include "scene/Lang.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "tools/scoliosis/ScoliosisOverlayStyle.h"

#include <QString>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <algorithm>

// Landmark picking: arming one landmark at a time, the click that places it
// (with the C7 and side checks), the markers and the camera that turns to
// the landmark asked for. Main thread, inside bus deliveries.

namespace scoliosis {

namespace {

/// The three landmarks the alignment needs, in the order they are asked for.
constexpr int kTriplet[] = {0, 1, 2};

QString landmarkLabel(int index)
{
    return Lang::tr(landmarkNameKey(static_cast<unsigned>(index)));
}

void appendSentence(std::string& message, const std::string& sentence)
{
    message += ' ';
    message += sentence;
}

/// Bounding-box diagonal of `mesh`, 0 without one or without points (an
/// empty polydata reports uninitialised bounds whose "diagonal" is not 0).
double diagonalOf(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 0 ? mesh->GetLength() : 0.0;
}

} // namespace

void ScoliosisHandler::requestLandmark(int index, const std::string& prefix)
{
    EventBus* bus = context_ ? context_->bus : nullptr;
    // Negative indices are read as "none" like those above 9: the panel's
    // "no landmark" must not leave a pick armed under a bogus index.
    if (index < 0 || index >= kLandmarkCount) {
        activeLandmark_ = -1;
        if (bus)
            bus->publish(ScoliosisActiveLandmarkEvent {-1});
        return;
    }
    if (!currentMesh()) {
        publishLandmarkState(trStd("scs_import_scan_first"));
        return;
    }
    activePad_ = -1;
    activeLandmark_ = index;
    if (autoCamera_)
        pointCameraAtLandmark(index);
    if (bus)
        bus->publish(ScoliosisActiveLandmarkEvent {index});
    std::string message = Lang::tr("scs_pick_landmark_prompt").arg(landmarkLabel(index)).toStdString();
    if (!prefix.empty())
        message = prefix + ' ' + message;
    publishLandmarkState(message);
}

void ScoliosisHandler::placeLandmark(double x, double y, double z)
{
    if (activeLandmark_ < 0)
        return;
    const int i = activeLandmark_;
    activeLandmark_ = -1;
    const Vec3 point {x, y, z};
    landmarks_.placed[static_cast<std::size_t>(i)] = true;
    landmarks_.point[static_cast<std::size_t>(i)] = point;
    refreshPrincipalCache();

    std::string message = Lang::tr("scs_landmark_placed").arg(landmarkLabel(i)).toStdString();
    const bool isC7 = i == static_cast<int>(LandmarkIndex::C7);
    // An implausible C7 is only reported: the clinician may know better (a
    // scan cut at the shoulders), so the point stays where it was clicked.
    if (isC7 && !isPlausibleC7(principalCache_, point))
        appendSentence(message, trStd("scs_c7_implausible"));
    const TorsoFrame frame = torsoFrame(currentMesh(), principalCache_, landmarks_, 2);
    if (!fixLandmarkSides(frame, landmarks_).empty())
        appendSentence(message, trStd("scs_landmark_side_fixed"));
    if (isC7 && frame.source == FrameSource::PrincipalAxesC7 && !aligned_)
        appendSentence(message, trStd("scs_stage_c7"));

    updateLandmarkActors();
    EventBus* bus = context_ ? context_->bus : nullptr;
    if (bus)
        bus->publish(ScoliosisLandmarkPlacedEvent {i});

    if (aligned_) {
        if (bus)
            bus->publish(ScoliosisActiveLandmarkEvent {-1});
        publishLandmarkState(message);
        onLandmarkEdited(i);
        return;
    }
    landmarksEstimated_ = false;
    if (landmarks_.hasTriplet()) {
        if (bus)
            bus->publish(ScoliosisActiveLandmarkEvent {-1});
        alignToLandmarks();
        return;
    }
    updateOverlayVisibility();
    const int* next = std::find_if(std::begin(kTriplet), std::end(kTriplet),
        [this](int t) { return !landmarks_.placed[static_cast<std::size_t>(t)]; });
    requestLandmark(*next, message);
    requestRender();
}

void ScoliosisHandler::publishLandmarkState(const std::string& message)
{
    if (!context_ || !context_->bus)
        return;
    ScoliosisLandmarkStateEvent event;
    event.placed.assign(landmarks_.placed.begin(), landmarks_.placed.end());
    event.canAlign = landmarks_.hasTriplet() && currentMesh() != nullptr;
    event.aligned = aligned_;
    event.estimated = landmarksEstimated_;
    event.message = message;
    context_->bus->publish(event);
}

void ScoliosisHandler::refreshPrincipalCache()
{
    vtkPolyData* mesh = currentMesh();
    if (!mesh) {
        principalCache_ = PrincipalFrame {};
        principalCacheMesh_ = nullptr;
        return;
    }
    // The modification time covers the points too, so an in-place edit of
    // the scan is seen; a new polydata at a freed one's address has a later
    // time as well.
    const vtkMTimeType mtime = mesh->GetMTime();
    if (mesh == principalCacheMesh_ && mtime == principalCacheMTime_)
        return;
    principalCache_ = principalFrame(mesh);
    principalCacheMesh_ = mesh;
    principalCacheMTime_ = mtime;
}

void ScoliosisHandler::pointCameraAtLandmark(int index)
{
    vtkPolyData* mesh = currentMesh();
    vtkRenderer* scene = renderer();
    if (!mesh || !scene || index < 0 || index >= kLandmarkCount)
        return;
    vtkCamera* camera = scene->GetActiveCamera();
    if (!camera)
        return;
    refreshPrincipalCache();
    if (!principalCache_.valid)
        return;
    const TorsoFrame frame = torsoFrame(mesh, principalCache_, landmarks_, 4);
    double position[3];
    double focal[3];
    camera->GetPosition(position);
    camera->GetFocalPoint(focal);
    const Vec3 offset {position[0] - focal[0], position[1] - focal[1], position[2] - focal[2]};
    const double distance = std::max(1.0, camera->GetDistance());
    const CameraPose pose
        = landmarkCameraPose(frame, principalCache_, static_cast<unsigned>(index), offset, distance);
    camera->SetFocalPoint(pose.focalPoint.data());
    camera->SetPosition(pose.position.data());
    camera->SetViewUp(pose.viewUp.data());
    camera->OrthogonalizeViewUp();
    scene->ResetCameraClippingRange();
    requestRender();
}

void ScoliosisHandler::updateLandmarkActors()
{
    vtkRenderer* scene = renderer();
    for (int i = 0; i < kLandmarkCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        if (landmarks_.placed[slot])
            showLandmarkMarker(i, landmarks_.point[slot]);
        else
            dropOverlayActor(scene, landmarkActors_[slot]);
    }
}

void ScoliosisHandler::showLandmarkMarker(int index, const Vec3& point)
{
    vtkRenderer* scene = renderer();
    if (index < 0 || index >= kLandmarkCount || !scene)
        return;
    auto& marker = landmarkActors_[static_cast<std::size_t>(index)];
    dropOverlayActor(scene, marker);

    const double diagonal = torso_ ? diagonalOf(torso_) : diagonalOf(currentMesh());
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(point[0], point[1], point[2]);
    sphere->SetRadius(landmarkMarkerRadius(diagonal));
    sphere->SetThetaResolution(24);
    sphere->SetPhiResolution(24);
    sphere->Update();
    marker = makeOverlayActor(sphere->GetOutput(), landmarkMarkerColour(static_cast<unsigned>(index)), false);
    // A marker placed in a step that hides them must not flash up until the
    // next visibility pass.
    marker->SetVisibility(overlayVisibility(currentStep_, {}).landmarks ? 1 : 0);
    scene->AddActor(marker);
}

void ScoliosisHandler::clearLandmarks()
{
    vtkRenderer* scene = renderer();
    for (auto& marker : landmarkActors_)
        dropOverlayActor(scene, marker);
    landmarks_ = LandmarkSet {};
    analysisLandmarks_ = TorsoLandmarks {};
    aligned_ = false;
    landmarksEstimated_ = false;
    activeLandmark_ = -1;
    activePad_ = -1;
    resetDerivedState();
    updateSpineOverlay();
    if (context_ && context_->bus)
        context_->bus->publish(ScoliosisActiveLandmarkEvent {-1});
    requestRender();
}

} // namespace scoliosis

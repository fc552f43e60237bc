/*
 * Turns panel requests and clicks on the scan into foot landmarks, pose changes and measurements,
 * and draws the result. Clicks go to the landmark store, whose change event comes back here to
 * redraw the spheres and lines and republish the alignment state and the measurements. Align,
 * rearfoot angle and flip each build a rigid transform and share one path that bakes it into a
 * copy of the scan and runs it as an undoable command. The rearfoot preview instead sets a
 * temporary transform on the actors, which has to be dropped before a mesh change, or the foot
 * would show the turn twice.
 */
#include "tools/insoles/InsolesLandmarkHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/GeometryInputChecks.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/geom/Vec3Math.h"
#include "tools/insoles/FootGeometry.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesFootPoseCommand.h"
#include "tools/insoles/InsolesLandmarkEvents.h"
#include "tools/lowerextremity/AfoAlignEvents.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkLineSource.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProp3D.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <array>
#include <cmath>

namespace {

constexpr int kLandmarkToolId = 63;

// Entry i colours landmark i, and kLandmarkNameKeys below uses the same index; a table in another
// order would pair a sphere with the wrong prompt.
constexpr std::array<std::array<double, 3>, insoles::kFootLandmarkCount> kLandmarkColours {{
    {0.25, 0.85, 0.35},
    {0.95, 0.30, 0.20},
    {0.25, 0.65, 0.95},
    {0.05, 0.60, 0.55},
    {0.98, 0.78, 0.10},
    {0.95, 0.45, 0.75},
    {0.55, 0.90, 0.95},
    {0.97, 0.55, 0.10},
    {0.66, 0.33, 0.97},
}};
constexpr std::array<const char*, insoles::kFootLandmarkCount> kLandmarkNameKeys {
    "ins_lm_heel",
    "ins_lm_first_met",
    "ins_lm_fifth_met",
    "ins_lm_heel_posterior",
    "ins_lm_navicular",
    "ins_lm_fifth_styloid",
    "ins_lm_longest_toe",
    "ins_lm_medial_malleolus",
    "ins_lm_lateral_malleolus",
};
constexpr double kMeasureLineColour[3] = {0.96, 0.62, 0.04};

std::string trText(const char* key)
{
    return Lang::tr(key).toStdString();
}

vtkSmartPointer<vtkPolyData> segmentGeometry(const insoles::FootPoint& a, const insoles::FootPoint& b)
{
    vtkNew<vtkLineSource> line;
    line->SetPoint1(a.data());
    line->SetPoint2(b.data());
    line->Update();
    return line->GetOutput();
}

vtkSmartPointer<vtkPolyData> closedLoopGeometry(const std::vector<insoles::FootPoint>& points)
{
    vtkNew<vtkPoints> loopPoints;
    vtkNew<vtkCellArray> lines;
    // The cell is announced with one id more than there are points, as point 0 is inserted again
    // to close the loop: 4 points give the 5 ids 0, 1, 2, 3, 0. The list must not be empty,
    // because the closing id refers to point 0.
    lines->InsertNextCell(static_cast<vtkIdType>(points.size()) + 1);
    for (const auto& p : points)
        lines->InsertCellPoint(loopPoints->InsertNextPoint(p.data()));
    lines->InsertCellPoint(0);
    auto loop = vtkSmartPointer<vtkPolyData>::New();
    loop->SetPoints(loopPoints);
    loop->SetLines(lines);
    return loop;
}

} // namespace

InsolesLandmarkHandler::InsolesLandmarkHandler(InsolesLandmarkContext context)
    : context_(std::move(context))
{
}

// The subscribed lambdas capture this, so they are removed first. The actors and the overlay
// renderer are then taken out of the scene, since renderers and window hold their own references
// and would go on drawing them.
InsolesLandmarkHandler::~InsolesLandmarkHandler()
{
    if (context_.bus)
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
    removeVisuals();
    if (overlayRenderer_ && overlayRenderer_->GetRenderWindow())
        overlayRenderer_->GetRenderWindow()->RemoveRenderer(overlayRenderer_);
}

void InsolesLandmarkHandler::subscribeEvents()
{
    EventBus* bus = context_.bus;
    if (!bus || !subscriptions_.empty())
        return;
    subscriptions_.push_back(bus->subscribe<InsolesLandmarkPickRequestedEvent>(
        [this](InsolesLandmarkPickRequestedEvent& e) { startPicking(e.index, true); }));
    subscriptions_.push_back(
        bus->subscribe<AfoAlignPointPickedEvent>([this](AfoAlignPointPickedEvent& e) { onPointPicked(e); }));
    subscriptions_.push_back(bus->subscribe<InsolesLandmarksClearRequestedEvent>(
        [this](InsolesLandmarksClearRequestedEvent&) { onClearRequested(); }));
    subscriptions_.push_back(
        bus->subscribe<InsolesFootSideChangedEvent>([this](InsolesFootSideChangedEvent& e) {
            if (context_.store)
                context_.store->setFootSide(e.side);
        }));
    subscriptions_.push_back(
        bus->subscribe<InsolesAlignRequestedEvent>([this](InsolesAlignRequestedEvent&) { align(); }));
    subscriptions_.push_back(bus->subscribe<InsolesRearfootAngleRequestedEvent>(
        [this](InsolesRearfootAngleRequestedEvent& e) { applyRearfootAngle(e.angle); }));
    subscriptions_.push_back(bus->subscribe<InsolesRearfootPreviewEvent>(
        [this](InsolesRearfootPreviewEvent& e) { previewRearfootAngle(e.angle); }));
    subscriptions_.push_back(
        bus->subscribe<InsolesFlipRequestedEvent>([this](InsolesFlipRequestedEvent&) { flip(); }));
    subscriptions_.push_back(bus->subscribe<InsolesOptionalLandmarksToggledEvent>(
        [this](InsolesOptionalLandmarksToggledEvent& e) { optionalShown_ = e.shown; }));
    subscriptions_.push_back(bus->subscribe<InsolesMeasurementsRequestedEvent>(
        [this](InsolesMeasurementsRequestedEvent&) { publishMeasurements(); }));
    subscriptions_.push_back(
        bus->subscribe<InsolesMeasureOverlayToggledEvent>([this](InsolesMeasureOverlayToggledEvent& e) {
            overlayShown_ = e.shown;
            refreshVisuals();
        }));
    subscriptions_.push_back(bus->subscribe<InsolesLandmarkStepActiveEvent>(
        [this](InsolesLandmarkStepActiveEvent& e) { onStepActive(e.landmarkStep, e.measureStep); }));
    subscriptions_.push_back(bus->subscribe<insoles::InsolesLandmarksChangedEvent>(
        [this](insoles::InsolesLandmarksChangedEvent&) { onLandmarksChanged(); }));
}

// A request from the panel also makes the landmark tool the active one; the automatic advance
// passes false and leaves the tool as it is. An index outside 0..8 has no name key and shows as
// "?" in the prompt.
void InsolesLandmarkHandler::startPicking(int index, bool byUser)
{
    if (byUser && context_.bus)
        context_.bus->publish(ActiveToolChangedEvent {kLandmarkToolId});
    activeLandmark_ = index;
    const QString name = index >= 0 && index < insoles::kFootLandmarkCount
        ? Lang::tr(kLandmarkNameKeys[static_cast<std::size_t>(index)])
        : QStringLiteral("?");
    publishAlignState(Lang::tr("ins_lm_pick_on_surface").arg(name).toStdString());
}

void InsolesLandmarkHandler::onPointPicked(const AfoAlignPointPickedEvent& event)
{
    if (activeLandmark_ < 0)
        return;
    const int index = activeLandmark_;
    // Reset before the store is changed, so one request takes one click and a state published
    // during the change no longer shows the landmark as awaited.
    activeLandmark_ = -1;
    pendingStatus_.clear();
    const bool placed = context_.store && context_.store->setLandmark(index, event.point, event.cellId);
    // Only a stored landmark is announced; the advance runs either way so the
    // next required landmark is still offered.
    if (placed && context_.bus)
        context_.bus->publish(InsolesLandmarkPlacedEvent {index});
    // The three required landmarks lead on to the next missing one, a malleolus only while the
    // optional landmarks are shown. Another optional landmark, such as the navicular, ends the
    // picking after its click.
    const bool advances = index <= insoles::FifthMetatarsalHead
        || (optionalShown_ && (index == insoles::MedialMalleolus || index == insoles::LateralMalleolus));
    if (landmarkStepActive_ && advances) {
        const int next = nextLandmark();
        if (next >= 0)
            startPicking(next, false);
    }
}

// The first gap in fixed order wins, whichever landmark was just placed: with heel and fifth
// metatarsal head set, the first metatarsal head comes next. A result of -1 ends the advance.
// Without a store everything counts as missing, so the heel is returned.
int InsolesLandmarkHandler::nextLandmark() const
{
    const auto missing = [this](int i) { return !context_.store || !context_.store->isSet(i); };
    for (int i : {insoles::Heel, insoles::FirstMetatarsalHead, insoles::FifthMetatarsalHead})
        if (missing(i))
            return i;
    if (!optionalShown_)
        return -1;
    for (int i : {insoles::MedialMalleolus, insoles::LateralMalleolus})
        if (missing(i))
            return i;
    return -1;
}

void InsolesLandmarkHandler::onClearRequested()
{
    activeLandmark_ = -1;
    // Set before the clear, because onLandmarksChanged publishes pendingStatus_ and then empties
    // it; set afterwards, the text would miss a notice raised by the clear.
    pendingStatus_ = trText("ins_lm_cleared");
    if (context_.store)
        context_.store->clear();
}

void InsolesLandmarkHandler::onLandmarksChanged()
{
    // The preview was built for the pose before the change, so it goes first; refreshVisuals would
    // otherwise put it on the new spheres again.
    if (previewTransform_) {
        previewTransform_ = nullptr;
        applyPreviewTransform(nullptr);
    }
    refreshVisuals();
    publishSharedLandmarks();
    publishAlignState(pendingStatus_);
    // A pose step announces the moved mesh and then the new pose: its text
    // rides on both, and is dropped when the step is done.
    if (!poseStepRunning_)
        pendingStatus_.clear();
    publishMeasurements();
}

void InsolesLandmarkHandler::publishSharedLandmarks()
{
    if (!context_.bus || !context_.store)
        return;
    // Other foot tools (the toe cap) take the three required landmarks.
    FootLandmarksSharedEvent shared;
    shared.fromInsoles = true;
    const auto heel = context_.store->position(0);
    const auto first = context_.store->position(1);
    const auto fifth = context_.store->position(2);
    if (heel && first && fifth) {
        shared.valid = true;
        shared.heel = *heel;
        shared.firstMetatarsal = *first;
        shared.fifthMetatarsal = *fifth;
    }
    context_.bus->publish(shared);
}

void InsolesLandmarkHandler::onStepActive(bool landmarkStep, bool measureStep)
{
    landmarkStepActive_ = landmarkStep;
    measureStepActive_ = measureStep;
    // Moving on to the measurement step also ends a pending pick and an unapplied preview. The
    // spheres stay there, as refreshVisuals draws them in both steps.
    if (!landmarkStep) {
        activeLandmark_ = -1;
        if (previewTransform_) {
            previewTransform_ = nullptr;
            applyPreviewTransform(nullptr);
        }
    }
    refreshVisuals();
    if (landmarkStep || measureStep) {
        publishAlignState({});
        publishMeasurements();
    }
}

// Everything but the text and the awaited landmark is read fresh from the store. With heel and
// fifth metatarsal head placed, the mask is 1 + 4 = 5, requiredPlaced is 2 and canAlign false.
// Without a store the defaults go out, and 0 of 3 keeps canAlign false too.
void InsolesLandmarkHandler::publishAlignState(const std::string& status)
{
    if (!context_.bus)
        return;
    InsolesAlignStateChangedEvent state;
    if (const insoles::FootLandmarkStore* store = context_.store) {
        state.requiredPlaced = store->requiredCount();
        state.aligned = store->isAligned();
        state.rearfootAngle = store->rearfootAngle();
        for (int i = 0; i < insoles::kFootLandmarkCount; ++i)
            state.placedMask |= store->isSet(i) ? (1 << i) : 0;
    }
    state.canAlign = state.requiredPlaced == state.requiredTotal;
    state.activeLandmark = activeLandmark_;
    state.status = status;
    context_.bus->publish(state);
}

vtkPolyData* InsolesLandmarkHandler::defaultPolyData() const
{
    Mesh* mesh = scene::findMesh(context_.meshModule, "default");
    return mesh ? mesh->polyData.Get() : nullptr;
}

// Ends in one of three ways: no frame from the required landmarks, measurements refused, or values
// with suggestions derived from them. In the first two the values stay at their defaults and the
// message says why, with a separate text when landmarks lie off the sole.
void InsolesLandmarkHandler::publishMeasurements()
{
    if (!context_.bus)
        return;
    InsolesMeasurementsUpdatedEvent event;
    const auto frame = context_.store ? context_.store->footFrame() : std::nullopt;
    if (frame) {
        const insoles::FootLandmarkSnapshot snapshot = context_.store->snapshot();
        const insoles::FootMeasurementResult measured
            = insoles::computeFootMeasurements(snapshot, *frame, defaultPolyData());
        if (measured.ok) {
            event.measurements = measured.measurements;
            event.suggestions = insoles::suggestInsoleValues(snapshot, *frame, event.measurements);
        } else {
            event.message
                = trText(measured.offSoleLandmarks.empty() ? "ins_meas_refused" : "ins_lm_off_sole");
        }
    } else {
        event.message = trText("ins_meas_need_required");
    }
    context_.bus->publish(event);
}

void InsolesLandmarkHandler::removeVisuals()
{
    // Each group is removed from the renderer it was added to. That one is remembered because the
    // current renderer may differ by now, and the overlay lines may have gone into the main
    // renderer.
    if (sphereRenderer_)
        for (const auto& actor : landmarkActors_)
            sphereRenderer_->RemoveActor(actor);
    if (overlayTarget_)
        for (const auto& actor : overlayActors_)
            overlayTarget_->RemoveActor(actor);
    landmarkActors_.clear();
    overlayActors_.clear();
}

void InsolesLandmarkHandler::refreshVisuals()
{
    removeVisuals();
    vtkRenderer* renderer = context_.renderer ? context_.renderer() : nullptr;
    if (!renderer)
        return;
    if (landmarkStepActive_ || measureStepActive_)
        addSpheres(renderer);
    if (measureStepActive_ && overlayShown_ && context_.store && context_.store->footFrame()) {
        overlayTarget_ = overlayRenderer(renderer);
        addMeasurementLines(overlayTarget_);
    }
    // The actors just made carry no transform, so a running preview is set on them again; without
    // this they would stay at the applied pose while the scan shows the turned one.
    if (previewTransform_)
        applyPreviewTransform(previewTransform_);
    if (renderer->GetRenderWindow())
        renderer->GetRenderWindow()->Render();
}

void InsolesLandmarkHandler::addSpheres(vtkRenderer* renderer)
{
    if (!context_.store)
        return;
    // Sphere size follows the scan: a bounding box diagonal of 300 gives a radius of 1.8. A
    // missing or empty scan, or one of almost no size, falls back to 2.
    double radius = 2.0;
    if (vtkPolyData* polyData = defaultPolyData(); polyData && polyData->GetNumberOfPoints() > 0) {
        const double diagonal = polyData->GetLength();
        if (diagonal > 1e-6)
            radius = 0.006 * diagonal;
    }
    sphereRenderer_ = renderer;
    for (int i = 0; i < insoles::kFootLandmarkCount; ++i) {
        const auto position = context_.store->position(i);
        if (!position)
            continue;
        vtkNew<vtkSphereSource> sphere;
        sphere->SetCenter(position->data());
        sphere->SetRadius(radius);
        sphere->SetThetaResolution(20);
        sphere->SetPhiResolution(20);
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputConnection(sphere->GetOutputPort());
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        const auto& colour = kLandmarkColours[static_cast<std::size_t>(i)];
        actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
        // A sphere must not take the click meant for the scan under it, for instance when its
        // landmark is placed again.
        actor->PickableOff();
        renderer->AddActor(actor);
        landmarkActors_.push_back(actor);
    }
}

void InsolesLandmarkHandler::addOverlayActor(vtkRenderer* overlay, vtkPolyData* geometry)
{
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputData(geometry);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(kMeasureLineColour[0], kMeasureLineColour[1], kMeasureLineColour[2]);
    actor->GetProperty()->SetLineWidth(3.0f);
    actor->PickableOff();
    overlay->AddActor(actor);
    overlayActors_.push_back(actor);
}

// Relies on refreshVisuals having found a store and a foot frame, as both are used here without a
// test. The measurements are computed again rather than taken from the published event, and
// refused ones draw nothing.
void InsolesLandmarkHandler::addMeasurementLines(vtkRenderer* overlay)
{
    using namespace geom::vec3;
    const insoles::FootFrame frame = *context_.store->footFrame();
    const insoles::FootLandmarkSnapshot s = context_.store->snapshot();
    vtkPolyData* scan = defaultPolyData();
    const insoles::FootMeasurementResult measured = insoles::computeFootMeasurements(s, frame, scan);
    if (!measured.ok)
        return;
    const insoles::FootMeasurements& m = measured.measurements;
    const auto segment = [&](const insoles::FootPoint& a, const insoles::FootPoint& b) {
        addOverlayActor(overlay, segmentGeometry(a, b));
    };
    // Drops a line from the landmark against the up direction: a height of 25 ends it 25 below the
    // landmark.
    const auto down
        = [&](int landmark, double height) { segment(*s[landmark], madd(*s[landmark], -height, frame.up)); };
    if (m.footLengthPresent && s.present(insoles::HeelPosterior))
        segment(*s[insoles::HeelPosterior], madd(*s[insoles::HeelPosterior], m.footLength, frame.forward));
    if (s.present(insoles::FirstMetatarsalHead) && s.present(insoles::FifthMetatarsalHead))
        segment(*s[insoles::FirstMetatarsalHead], *s[insoles::FifthMetatarsalHead]);
    if (m.heelWidthPresent)
        segment(madd(frame.origin, -0.5 * m.heelWidth, frame.medial),
            madd(frame.origin, 0.5 * m.heelWidth, frame.medial));
    if (m.archHeightPresent && s.present(insoles::Navicular))
        down(insoles::Navicular, m.archHeight);
    if (m.medialMalleolusHeightPresent && s.present(insoles::MedialMalleolus))
        down(insoles::MedialMalleolus, m.medialMalleolusHeight);
    if (m.lateralMalleolusHeightPresent && s.present(insoles::LateralMalleolus))
        down(insoles::LateralMalleolus, m.lateralMalleolusHeight);

    const auto reference = insoles::malleolusReference(s);
    if (!reference)
        return;
    // A loop is drawn at a height only if its girth was measured; a malleolus height alone is not
    // enough.
    std::vector<double> heights;
    if (m.medialMalleolusGirthPresent)
        heights.push_back(m.medialMalleolusHeight);
    if (m.lateralMalleolusGirthPresent)
        heights.push_back(m.lateralMalleolusHeight);
    if (m.ankleGirthPresent)
        heights.push_back(m.ankleGirthHeight);
    if (heights.empty())
        return;
    const insoles::FootSection section = insoles::prepareFootSection(scan, frame);
    for (double height : heights) {
        const insoles::SectionHull hull = insoles::sectionHullAt(section, *reference, height);
        // Fewer than three points enclose no area, and closedLoopGeometry cannot take an empty
        // list, so this height is skipped and the others still get their loops.
        if (hull.size() <= 2)
            continue;
        addOverlayActor(overlay, closedLoopGeometry(insoles::sectionHullToWorld(frame, hull, height)));
    }
}

// Lines on layer 1 are drawn after the scan on layer 0 and so stay visible inside or behind it.
// The renderer is reused as long as the window is the same; without a window the lines go into the
// main renderer, where the scan can hide them.
vtkRenderer* InsolesLandmarkHandler::overlayRenderer(vtkRenderer* mainRenderer)
{
    vtkRenderWindow* window = mainRenderer->GetRenderWindow();
    if (!window)
        return mainRenderer;
    if (overlayRenderer_ && overlayRenderer_->GetRenderWindow() == window)
        return overlayRenderer_;
    if (window->GetNumberOfLayers() <= 1)
        window->SetNumberOfLayers(2);
    overlayRenderer_ = vtkSmartPointer<vtkRenderer>::New();
    overlayRenderer_->SetLayer(1);
    // The shared camera keeps the lines on the foot as the view turns, and InteractiveOff leaves
    // mouse input to the main renderer.
    overlayRenderer_->SetActiveCamera(mainRenderer->GetActiveCamera());
    overlayRenderer_->InteractiveOff();
    window->AddRenderer(overlayRenderer_);
    return overlayRenderer_;
}

vtkTransform* InsolesLandmarkHandler::previewTransform() const
{
    return previewTransform_;
}

namespace {

// The given mesh is left untouched, as undo brings it back; the deep copy gives the command a mesh
// that shares nothing with the filter's output.
vtkSmartPointer<vtkPolyData> transformedCopy(vtkPolyData* polyData, vtkTransform* transform)
{
    vtkNew<vtkTransformPolyDataFilter> filter;
    filter->SetInputData(polyData);
    filter->SetTransform(transform);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(filter->GetOutput());
    return out;
}

// Turn by `changeDeg` about the heel axis (through the heel along forward),
// mirrored for a left foot.
vtkSmartPointer<vtkTransform> rotationAboutHeelAxis(const insoles::FootFrame& frame, double changeDeg)
{
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // With PostMultiply each step acts after the ones before it: heel to the origin, turn, back
    // again. A frame origin of (0, -80, 10) goes to (0, 0, 0), is unchanged by the turn and
    // returns to its place. In the default order the two translations would swap roles and the
    // axis would miss the heel.
    transform->PostMultiply();
    transform->Translate(-frame.origin[0], -frame.origin[1], -frame.origin[2]);
    transform->RotateWXYZ(insoles::signedRearfootAngle(frame, changeDeg), frame.forward.data());
    transform->Translate(frame.origin.data());
    return transform;
}

vtkSmartPointer<vtkTransform> transformOfRows(const std::array<double, 16>& rows)
{
    vtkNew<vtkMatrix4x4> matrix;
    matrix->DeepCopy(rows.data());
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->Identity();
    transform->Concatenate(matrix);
    return transform;
}

// The rigid map that puts the plantar plane on z = 0 with the landmark
// centroid at the origin, forward along +y and the side of `reference` up.
std::optional<std::array<double, 16>> plantarPlaneMatrix(const insoles::FootPoint& heel,
    const insoles::FootPoint& first, const insoles::FootPoint& fifth, const insoles::FootPoint& reference)
{
    using namespace geom::vec3;
    const Vec3 centroid = scale(add(add(heel, first), fifth), 1.0 / 3.0);
    const auto frame = insoles::footFrameFromLandmarks(heel, first, fifth, sub(reference, centroid));
    if (!frame)
        return std::nullopt;
    // Forward cross up gives the third axis of a right-handed set (+y cross +z is +x), so the map
    // turns the foot and does not mirror it.
    const Vec3 x = cross(frame->forward, frame->up);
    const Vec3 rows[3] = {x, frame->forward, frame->up};
    std::array<double, 16> m {};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m[static_cast<std::size_t>(r * 4 + c)] = rows[r][static_cast<std::size_t>(c)];
        // The last column moves the centroid to the origin after the turn: with unturned axes and
        // a centroid of (10, 20, 5) it holds -10, -20 and -5.
        m[static_cast<std::size_t>(r * 4 + 3)] = -dot(rows[r], centroid);
    }
    m[15] = 1.0;
    return m;
}

} // namespace

void InsolesLandmarkHandler::align()
{
    insoles::FootLandmarkStore* store = context_.store;
    const auto heel = store ? store->position(insoles::Heel) : std::nullopt;
    const auto first = store ? store->position(insoles::FirstMetatarsalHead) : std::nullopt;
    const auto fifth = store ? store->position(insoles::FifthMetatarsalHead) : std::nullopt;
    if (!heel || !first || !fifth) {
        publishAlignState(trText("ins_lm_need_required"));
        return;
    }
    vtkPolyData* polyData = defaultPolyData();
    if (!polyData || polyData->GetNumberOfPoints() == 0) {
        publishAlignState(trText("ins_mesh_not_found"));
        return;
    }
    // The mean of all scan points tells which side of the plantar plane is up, since the bulk of
    // the foot lies above its sole. It is not the landmark centroid that the map puts at the
    // origin.
    geom::vec3::Vec3 centroid {0, 0, 0};
    for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i) {
        double p[3];
        polyData->GetPoint(i, p);
        centroid = geom::vec3::add(centroid, {p[0], p[1], p[2]});
    }
    centroid = geom::vec3::scale(centroid, 1.0 / static_cast<double>(polyData->GetNumberOfPoints()));
    const auto matrix = plantarPlaneMatrix(*heel, *first, *fifth, centroid);
    if (!matrix) {
        publishAlignState(trText("ort_afo_align_collinear"));
        return;
    }
    const auto frame = store->footFrame();
    // A pick on the top of the foot tilts the plantar plane or turns the foot
    // over; the alignment would put that on the floor without a word.
    if (frame
        && !insoles::landmarksOffTheSole(store->snapshot(), *frame, geom::withoutFarPoints(polyData).mesh)
                .empty()) {
        publishAlignState(trText("ins_lm_off_sole"));
        return;
    }

    std::string message = trText("ins_lm_aligned");
    // A side mismatch only adds a warning, and the foot is aligned all the same. A frame that
    // looks left while the store holds side 0 gives true != false and so the warning.
    if (frame && insoles::frameIndicatesLeftFoot(*frame) != (store->footSide() == 1))
        message += " " + trText("ins_lm_side_warning");
    // With the mean point closer than 5 to the plane, 3.2 for example, the choice of the upper
    // side rests on little, so the message says so.
    if (insoles::distanceToLandmarkPlane(*heel, *first, *fifth, centroid) < 5.0)
        message += " " + trText("ins_lm_dorsal_ambiguous");
    // The new alignment starts with a rearfoot angle of 0, as the plantar plane is level again.
    // The camera moves only after success, so a refused step leaves the view alone.
    if (runPoseCommand(transformOfRows(*matrix), InsolesFootPose {true, 0.0}, "InsolesAlignCommand", message))
        resetCameraAndRender();
}

std::optional<insoles::FootFrame> InsolesLandmarkHandler::alignedFrameOrRefuse()
{
    insoles::FootLandmarkStore* store = context_.store;
    if (!store || !store->isAligned()) {
        publishAlignState(trText("ins_lm_align_first"));
        return std::nullopt;
    }
    auto frame = store->footFrame();
    if (!frame)
        publishAlignState(trText("ins_lm_required_missing"));
    return frame;
}

void InsolesLandmarkHandler::renderWindow()
{
    vtkRenderer* renderer = context_.renderer ? context_.renderer() : nullptr;
    if (renderer && renderer->GetRenderWindow())
        renderer->GetRenderWindow()->Render();
}

void InsolesLandmarkHandler::applyRearfootAngle(double angleDeg)
{
    const auto frame = alignedFrameOrRefuse();
    if (!frame)
        return;
    insoles::FootLandmarkStore* store = context_.store;
    // The scan already carries the stored angle, so only the difference is turned: going from 4 to
    // 6 degrees rotates by 2, while the pose records 6. A difference below 0.001 would just add an
    // undo step with no visible effect.
    const double change = angleDeg - store->rearfootAngle();
    if (std::abs(change) < 0.001)
        return;
    if (!defaultPolyData()) {
        publishAlignState(trText("ins_mesh_not_found"));
        return;
    }
    if (runPoseCommand(rotationAboutHeelAxis(*frame, change), InsolesFootPose {true, angleDeg},
            "InsolesRearfootAngleCommand", {}))
        renderWindow();
}

void InsolesLandmarkHandler::previewRearfootAngle(double angleDeg)
{
    insoles::FootLandmarkStore* store = context_.store;
    const auto frame = store && store->isAligned() ? store->footFrame() : std::nullopt;
    Mesh* mesh = scene::findMesh(context_.meshModule, "default");
    if (!frame || !mesh || !mesh->actor)
        return;
    // Another tool's transform on the scan: no preview over it.
    if (mesh->actor->GetUserTransform() && mesh->actor->GetUserTransform() != previewTransform_.Get())
        return;
    const double change = angleDeg - store->rearfootAngle();
    if (std::abs(change) < 0.001)
        dropPreview();
    else {
        // Each preview starts from the applied pose, not from the preview before it: at an applied
        // 4 degrees, slider values 5 and 7 give turns of 1 and then 3.
        previewTransform_ = rotationAboutHeelAxis(*frame, change);
        applyPreviewTransform(previewTransform_);
    }
    renderWindow();
}

void InsolesLandmarkHandler::flip()
{
    const auto frame = alignedFrameOrRefuse();
    if (!frame)
        return;
    if (!defaultPolyData()) {
        publishAlignState(trText("ins_mesh_not_found"));
        return;
    }
    if (runPoseCommand(transformOfRows(insoles::halfTurnMatrix(frame->origin, frame->forward)),
            InsolesFootPose {true, 0.0}, "InsolesFlipCommand", trText("ins_lm_flipped")))
        resetCameraAndRender();
}

bool InsolesLandmarkHandler::runPoseCommand(
    vtkTransform* transform, const InsolesFootPose& after, const char* typeId, const std::string& status)
{
    // Needs a store and a scan; align, applyRearfootAngle and flip check both before they call.
    // The pose is read before the command runs, since executing it overwrites the store's values
    // and undo has to return to them.
    insoles::FootLandmarkStore* store = context_.store;
    const InsolesFootPose before {store->isAligned(), store->rearfootAngle()};
    auto command = std::make_unique<InsolesFootPoseCommand>(context_.meshModule, context_.sceneView,
        context_.bus, store, transformedCopy(defaultPolyData(), transform), before, after, typeId);
    pendingStatus_ = status;
    // The new mesh already contains the turn. Left in place, a previewed change of 2 degrees would
    // be added by the actor to the 2 in the points and show 4.
    dropPreview();
    // The change notices arrive while the command is executing, so the flag goes up before it;
    // onLandmarksChanged then keeps pendingStatus_ for the second notice.
    poseStepRunning_ = true;
    const bool executed = context_.commands && context_.commands->executeCommand(std::move(command));
    poseStepRunning_ = false;
    if (executed) {
        pendingStatus_.clear();
        return true;
    }
    // Refused (another operation holds the history): nothing changed, and
    // nothing may claim it did.
    pendingStatus_.clear();
    publishAlignState(trText("ins_shell_busy"));
    return false;
}

void InsolesLandmarkHandler::dropPreview()
{
    if (!previewTransform_)
        return;
    previewTransform_ = nullptr;
    applyPreviewTransform(nullptr);
}

// Scan, spheres and measurement lines take the same transform and so stay together; null puts them
// back at their stored coordinates. Only the actors change, so there is nothing to undo.
void InsolesLandmarkHandler::applyPreviewTransform(vtkTransform* transform)
{
    if (Mesh* mesh = scene::findMesh(context_.meshModule, "default"); mesh && mesh->actor)
        mesh->actor->SetUserTransform(transform);
    for (const auto& actor : landmarkActors_)
        actor->SetUserTransform(transform);
    for (const auto& actor : overlayActors_)
        actor->SetUserTransform(transform);
}

// Align and flip can carry the foot out of view, so the camera is framed again. The rearfoot angle
// turns the foot in place and uses renderWindow, which keeps the user's view.
void InsolesLandmarkHandler::resetCameraAndRender()
{
    vtkRenderer* renderer = context_.renderer ? context_.renderer() : nullptr;
    if (!renderer)
        return;
    renderer->ResetCamera();
    renderer->ResetCameraClippingRange();
    if (renderer->GetRenderWindow())
        renderer->GetRenderWindow()->Render();
}

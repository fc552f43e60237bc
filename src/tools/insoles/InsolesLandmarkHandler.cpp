#include "tools/insoles/InsolesLandmarkHandler.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/ToolClickEvents.h"
#include "tools/geom/Vec3Math.h"
#include "tools/insoles/FootGeometry.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesLandmarkEvents.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkLineSource.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <array>
#include <cmath>

namespace {

constexpr int kLandmarkToolId = 63;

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
    activeLandmark_ = -1;
    pendingStatus_.clear();
    const bool placed = context_.store && context_.store->setLandmark(index, event.point, event.cellId);
    // Only a stored landmark is announced; the advance runs either way so the
    // next required landmark is still offered.
    if (placed && context_.bus)
        context_.bus->publish(InsolesLandmarkPlacedEvent {index});
    const bool advances = index <= insoles::FifthMetatarsalHead
        || (optionalShown_ && (index == insoles::MedialMalleolus || index == insoles::LateralMalleolus));
    if (landmarkStepActive_ && advances) {
        const int next = nextLandmark();
        if (next >= 0)
            startPicking(next, false);
    }
}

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
    pendingStatus_ = trText("ins_lm_cleared");
    if (context_.store)
        context_.store->clear();
}

void InsolesLandmarkHandler::onLandmarksChanged()
{
    refreshVisuals();
    publishAlignState(pendingStatus_);
    pendingStatus_.clear();
    publishMeasurements();
}

void InsolesLandmarkHandler::onStepActive(bool landmarkStep, bool measureStep)
{
    landmarkStepActive_ = landmarkStep;
    measureStepActive_ = measureStep;
    if (!landmarkStep)
        activeLandmark_ = -1;
    refreshVisuals();
    if (landmarkStep || measureStep) {
        publishAlignState({});
        publishMeasurements();
    }
}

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

void InsolesLandmarkHandler::publishMeasurements()
{
    if (!context_.bus)
        return;
    InsolesMeasurementsUpdatedEvent event;
    const auto frame = context_.store ? context_.store->footFrame() : std::nullopt;
    if (frame) {
        const insoles::FootLandmarkSnapshot snapshot = context_.store->snapshot();
        event.measurements = insoles::computeFootMeasurements(snapshot, *frame, defaultPolyData());
        event.suggestions = insoles::suggestInsoleValues(snapshot, *frame, event.measurements);
    } else {
        event.message = trText("ins_meas_need_required");
    }
    context_.bus->publish(event);
}

void InsolesLandmarkHandler::removeVisuals()
{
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
    if (renderer->GetRenderWindow())
        renderer->GetRenderWindow()->Render();
}

void InsolesLandmarkHandler::addSpheres(vtkRenderer* renderer)
{
    if (!context_.store)
        return;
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

void InsolesLandmarkHandler::addMeasurementLines(vtkRenderer* overlay)
{
    using namespace geom::vec3;
    const insoles::FootFrame frame = *context_.store->footFrame();
    const insoles::FootLandmarkSnapshot s = context_.store->snapshot();
    vtkPolyData* scan = defaultPolyData();
    const insoles::FootMeasurements m = insoles::computeFootMeasurements(s, frame, scan);
    const auto segment = [&](const insoles::FootPoint& a, const insoles::FootPoint& b) {
        addOverlayActor(overlay, segmentGeometry(a, b));
    };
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
        if (hull.size() <= 2)
            continue;
        addOverlayActor(overlay, closedLoopGeometry(insoles::sectionHullToWorld(frame, hull, height)));
    }
}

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
    overlayRenderer_->SetActiveCamera(mainRenderer->GetActiveCamera());
    overlayRenderer_->InteractiveOff();
    window->AddRenderer(overlayRenderer_);
    return overlayRenderer_;
}

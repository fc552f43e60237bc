/*
 * Turns panel, pick and scene events into a closed trim loop for the crop tool. Choosing a kind
 * creates the strategy, picked points fill references_, and generate() runs the strategy on the
 * first usable mesh layer and publishes the loop. loopHandedOver_ remembers that the crop tool was
 * given a loop, so that a toggle, a clear, a new kind or a newly loaded mesh can withdraw it. The
 * private methods are reached through bus subscriptions, so they publish without checking the bus.
 */
#include "tools/trimline/TrimLineHandler.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/FileManagerEvents.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/ToolClickEvents.h"
#include "scene/TrimLineEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/trimline/TrimLineStrategy.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/ISceneView.h"
#include "viewport/VtkWidget.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

namespace {

constexpr double kReferenceMarkerRadiusMm = 4.0;

} // namespace

TrimLineHandler::TrimLineHandler(const TrimLineToolContext& context)
    : context_(context)
{
}

TrimLineHandler::~TrimLineHandler()
{
    // The history and the bus outlive a workspace's tools: nothing may call
    // back into a destroyed handler.
    if (context_.bus) {
        for (std::uint64_t id : subscriptions_)
            context_.bus->unsubscribe(id);
    }
    // The actors are taken out directly and not through removeMarkers(), which would also ask the
    // viewport for a redraw.
    if (markerRenderer_) {
        for (const auto& actor : markers_) {
            if (actor)
                markerRenderer_->RemoveActor(actor);
        }
    }
}

// Keeps the subscription id for the destructor. The bus must not be null here; subscribeToEvents()
// checks that before its first call.
template <typename E, typename F> void TrimLineHandler::on(F handler)
{
    subscriptions_.push_back(context_.bus->subscribe<E>(std::function<void(E&)>(std::move(handler))));
}

void TrimLineHandler::activate()
{
    active_ = true;
    subscribeToEvents();
}

void TrimLineHandler::subscribeToEvents()
{
    // A non-empty id list doubles as the mark that subscribing is done, so repeated activation
    // does not make events arrive twice.
    if (!context_.bus || !subscriptions_.empty())
        return;
    on<TrimLineKindSelectedEvent>([this](TrimLineKindSelectedEvent& e) { selectKind(e.kind); });
    on<TrimLinePickRefRequestedEvent>([this](TrimLinePickRefRequestedEvent& e) { requestPick(e.slot); });
    on<TrimLinePointPickedEvent>([this](TrimLinePointPickedEvent& e) {
        if (pendingPick_ >= 0)
            pointPicked(e.point);
    });
    on<TrimLineGenerateRequestedEvent>([this](TrimLineGenerateRequestedEvent&) { generate(); });
    on<TrimLineToggleRequestedEvent>([this](TrimLineToggleRequestedEvent&) { toggle(); });
    // Values sent before a kind is chosen are dropped, since the parameters live in the strategy.
    on<TrimLineParamsChangedEvent>([this](TrimLineParamsChangedEvent& e) {
        if (strategy_)
            strategy_->setParameters(e.values);
    });
    on<TrimLineClearRequestedEvent>([this](TrimLineClearRequestedEvent&) { clear(); });
    on<CropApplyFinishedEvent>([this](CropApplyFinishedEvent& e) {
        if (e.success)
            forgetReferences();
    });
    on<DefaultMeshLoadedEvent>([this](DefaultMeshLoadedEvent&) {
        forgetReferences();
        if (loopHandedOver_) {
            context_.bus->publish(CropNewRequestedEvent {});
            loopHandedOver_ = false;
        }
    });
}

// The new strategy must be in place before forgetReferences(), which publishes the required count
// of the current strategy. Parameters held by the old strategy go with it, even when the same kind
// is selected again. An unknown kind leaves no strategy, and picking or generating then does
// nothing.
void TrimLineHandler::selectKind(int kind)
{
    strategy_ = createTrimLineStrategy(kind, context_.scene, context_.footFrames);
    forgetReferences();
    if (loopHandedOver_) {
        context_.bus->publish(CropNewRequestedEvent {});
        loopHandedOver_ = false;
    }
}

void TrimLineHandler::requestPick(int slot)
{
    if (!strategy_)
        return;
    pendingPick_ = slot;
    // The current mode is saved so that pointPicked() can return to it. If the pick mode is
    // already on, as after a second request without a click, the earlier saved mode stays;
    // otherwise the user would be returned to picking. Without a style, mode 0 is saved.
    CustomInteractorStyle* style = context_.viewport ? context_.viewport->interactorStyle() : nullptr;
    const int pickMode = toolId(ToolType::TrimLinePick);
    if (!style)
        savedInteractionMode_ = 0;
    else if (style->interactionMode() != pickMode)
        savedInteractionMode_ = style->interactionMode();
    context_.bus->publish(ActiveToolChangedEvent {pickMode});
    publishReady(true, strategy_->statusKeys().pickPrompt, 0);
}

void TrimLineHandler::pointPicked(const std::array<double, 3>& point)
{
    const int slot = pendingPick_;
    // Reset before anything is published, so one request takes one point and later clicks are
    // ignored.
    pendingPick_ = -1;
    if (static_cast<std::size_t>(slot) >= references_.size())
        references_.resize(static_cast<std::size_t>(slot) + 1, {0.0, 0.0, 0.0});
    references_[static_cast<std::size_t>(slot)] = point;
    showMarker(slot, point);
    context_.bus->publish(ActiveToolChangedEvent {savedInteractionMode_});
    publishRefState();
    if (strategy_)
        publishReady(true, strategy_->statusKeys().referenceSet, 0);
}

// Returns the first layer in kLayers order that has points, so the inner shell wins over the
// target and the target over the default mesh. layerKey is written only on success.
vtkPolyData* TrimLineHandler::targetMesh(std::string& layerKey) const
{
    MeshHandler* handler = context_.scene ? context_.scene->getMeshHandler() : nullptr;
    if (!handler)
        return nullptr;
    static constexpr std::pair<const char*, const char*> kLayers[] = {
        {"helmetShellInner", "hsd_lines_status_ready_inner"},
        {"helmetTarget", "hsd_lines_status_ready_target"},
        {"default", "hsd_lines_status_ready_scan"},
    };
    for (const auto& [name, key] : kLayers) {
        auto it = handler->meshes.find(name);
        if (it == handler->meshes.end() || !it->second)
            continue;
        vtkPolyData* poly = it->second->polyData;
        if (poly && poly->GetNumberOfPoints() > 0) {
            layerKey = key;
            return poly;
        }
    }
    return nullptr;
}

// A failure leaves loopHandedOver_ as it was, so a loop handed over earlier can still be withdrawn
// and a toggle without one simply tries again.
void TrimLineHandler::generate()
{
    if (!strategy_)
        return;
    // The leg kind without a picked point stops here (0 < 1); a kind that needs no reference
    // passes (0 < 0 is false).
    if (static_cast<int>(references_.size()) < strategy_->requiredReferenceCount()) {
        publishReady(false, strategy_->statusKeys().notReady, 0);
        return;
    }
    std::string layerKey;
    vtkPolyData* mesh = targetMesh(layerKey);
    if (!mesh) {
        publishReady(false, "hsd_lines_status_no_mesh", 0);
        return;
    }
    TrimLineResult result;
    try {
        result = strategy_->generate(mesh, references_);
    } catch (const std::exception&) {
        // A geometry failure (e.g. out of memory) is a failed generation,
        // never an exception out of an event handler.
        result = TrimLineResult {};
        result.statusKey = strategy_->statusKeys().notReady;
    }
    if (!result.ok || result.points.size() <= 2) {
        publishReady(false, result.statusKey, 0);
        return;
    }
    context_.bus->publish(CropInjectLoopRequestedEvent {result.points});
    if (result.hasCircle)
        context_.bus->publish(CropCirclePlaceRequestedEvent {result.circleCentre, result.circleNormal});
    loopHandedOver_ = true;
    // The last argument is 1 once a loop is handed over, 2 after it is removed or cleared, and 0
    // for failures and prompts. Without keepOwnStatus the text names the layer that was used.
    publishReady(true, result.keepOwnStatus ? result.statusKey : layerKey, 1);
}

void TrimLineHandler::toggle()
{
    if (loopHandedOver_)
        withdrawLoop();
    else
        generate();
}

// Keeps the references, unlike clear(), so the next toggle can rebuild the loop without another
// pick.
void TrimLineHandler::withdrawLoop()
{
    context_.bus->publish(CropNewRequestedEvent {});
    loopHandedOver_ = false;
    if (strategy_)
        publishReady(true, strategy_->statusKeys().removed, 2);
}

void TrimLineHandler::clear()
{
    if (loopHandedOver_) {
        context_.bus->publish(CropNewRequestedEvent {});
        loopHandedOver_ = false;
    }
    forgetReferences();
    if (strategy_)
        publishReady(true, strategy_->statusKeys().cleared, 2);
}

// Also drops a waiting pick, so a later click cannot store a point for the previous kind or mesh.
void TrimLineHandler::forgetReferences()
{
    references_.clear();
    pendingPick_ = -1;
    removeMarkers();
    publishRefState();
}

void TrimLineHandler::publishRefState()
{
    const int picked = static_cast<int>(references_.size());
    const int required = strategy_ ? strategy_->requiredReferenceCount() : 0;
    context_.bus->publish(TrimLineRefStateEvent {picked, required, strategy_ && picked >= required});
}

void TrimLineHandler::publishReady(bool ok, const std::string& key, int loopState)
{
    context_.bus->publish(TrimLineReadyEvent {ok, key, loopState});
}

void TrimLineHandler::showMarker(int slot, const std::array<double, 3>& point)
{
    CustomInteractorStyle* style = context_.viewport ? context_.viewport->interactorStyle() : nullptr;
    vtkRenderer* renderer = style ? style->sceneRenderer() : nullptr;
    if (!renderer || slot < 0)
        return;
    // Actors must be removed from the renderer they were added to, so when it changes the markers
    // of all slots go.
    if (markerRenderer_ && markerRenderer_ != renderer)
        removeMarkers();
    markerRenderer_ = renderer;
    // Indexed by slot like references_; a slot without a sphere holds null, hence the checks
    // before RemoveActor.
    if (markers_.size() <= static_cast<std::size_t>(slot))
        markers_.resize(static_cast<std::size_t>(slot) + 1);
    auto& actor = markers_[static_cast<std::size_t>(slot)];
    if (actor)
        renderer->RemoveActor(actor);
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetCenter(point.data());
    sphere->SetRadius(kReferenceMarkerRadiusMm);
    sphere->SetThetaResolution(24);
    sphere->SetPhiResolution(24);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(sphere->GetOutputPort());
    actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(1.0, 0.55, 0.1);
    // VTK pickers skip the sphere, so it does not block another pick at the same place.
    actor->PickableOff();
    renderer->AddActor(actor);
    render();
}

void TrimLineHandler::removeMarkers()
{
    if (markers_.empty())
        return;
    if (markerRenderer_) {
        for (const auto& actor : markers_) {
            if (actor)
                markerRenderer_->RemoveActor(actor);
        }
    }
    markers_.clear();
    markerRenderer_ = nullptr;
    render();
}

void TrimLineHandler::render()
{
    if (ortivex::ISceneView* view = context_.viewport ? context_.viewport->sceneView() : nullptr)
        view->requestRender();
}

// The viewport widget: construction, bus subscriptions, invokables, keyboard,
// camera framing and the head-slicer tooltip. Desktop settings and the FPS
// overlay live in VtkWidgetDesktopSettings.cpp.

#include "viewport/VtkWidget.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <vtkAxesActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkNew.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkProp.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include "core/AppSessionEvents.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/Axes.h"
#include "scene/Lang.h"
#include "scene/SceneEvents.h"
#include "scene/SettingsStore.h"
#include "viewport/BusyOverlay.h"
#include "viewport/CaptionStacking.h"
#include "viewport/AngleMeasurementCard.h"
#include "viewport/DistanceMeasurementCard.h"
#include "viewport/PerimeterRingCard.h"
#include "viewport/VolumeMeasurementCard.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/FrameTraceObserver.h"
#include "viewport/GizmoAngleInputBox.h"
#include "viewport/NavigationCube.h"
#include "viewport/RenderingHandler.h"
#include "core/ToolType.h"
#include "core/ViewportEvents.h"
#include "viewport/VtkSceneViewAdapter.h"

namespace {

// Gap in pixels that the measurement cards keep from the right and bottom edges of the view.
constexpr int kCardMargin = 16;

// Yields the value of the activeToolMode property. A tool without a case gives an empty string, so
// switching to it clears the mode.
QString modeStringFor(int toolId)
{
    switch (static_cast<ToolType>(toolId)) {
    case ToolType::ImportCleanup: return QStringLiteral("cleanup");
    case ToolType::DistanceMeasure: return QStringLiteral("distance");
    case ToolType::PerimeterMeasure: return QStringLiteral("perimeter");
    case ToolType::AngleMeasure: return QStringLiteral("angle");
    case ToolType::VolumeMeasure: return QStringLiteral("volume");
    case ToolType::LocalSmooth: return QStringLiteral("smooth");
    case ToolType::LocalRemesh: return QStringLiteral("remesh");
    case ToolType::LocalInflate: return QStringLiteral("inflate");
    case ToolType::Defeature: return QStringLiteral("defeature");
    case ToolType::LassoCleanup: return QStringLiteral("lassocleanup");
    default: return {};
    }
}

// Counterpart of modeStringFor for the altGatedToolLabel property. The two sets of tools do not
// overlap, so at most one of the two strings is non-empty for a given tool.
QString altGatedLabelFor(int toolId)
{
    switch (static_cast<ToolType>(toolId)) {
    case ToolType::FingerRotationSelection: return Lang::tr("altkey_tool_finger_axis");
    case ToolType::Constriction: return Lang::tr("altkey_tool_constriction");
    case ToolType::DrawingPlane: return Lang::tr("altkey_tool_drawing_plane");
    default: return {};
    }
}

} // namespace

// Drops the event when there is no bus, so the invokables below can publish without checking
// first.
template <typename E>
void VtkWidget::publish(E event)
{
    if (bus_)
        bus_->publish(std::move(event));
}

// The order of the steps matters. The window must exist before observers and layers are added, and
// the layers before the interactor style, which takes the scene renderer. The cards, the style and
// the busy overlay must all exist before attachEventBus, which uses them without null checks.
VtkWidget::VtkWidget(QWidget* parent, EventBus* bus, bool withChrome, BusHookup hookup)
    : VtkOpenGLWidget(parent)
    , withChrome_(withChrome)
{
    // The adapter only stores the pointer here, so it can be built before there is a window or a
    // layer.
    sceneViewAdapter_ = std::make_unique<ortivex::VtkSceneViewAdapter>(this);
    createRenderWindow();
    if (FrameTraceObserver::enabledByEnvironment()) {
        vtkNew<FrameTraceObserver> trace; // the window keeps it alive
        renderWindow()->AddObserver(vtkCommand::StartEvent, trace, 0.0f);
        renderWindow()->AddObserver(vtkCommand::EndEvent, trace, 0.0f);
    }
    renderWindow()->SetMultiSamples(0);
    // VTK draws only renderers whose layer number is below this count, so the overlay on layer 1
    // needs a count of 2.
    renderWindow()->SetNumberOfLayers(2);
    createLayers();
    createInteractorStyle();
    createNavigationCube();
    connect(SettingsStore::instance(), &SettingsStore::languageChanged, this, &VtkWidget::onLanguageChanged);
    createCornerAxes();
    setupFpsOverlay();
    setupAltKeyHintOverlay();
    setupChromeOverlay();
    createMeasurementCards();
    angleInputBox_ = new GizmoAngleInputBox(this);
    angleInputBox_->setDarkMode(darkMode_);
    busyOverlay_ = new BusyOverlay(this);
    if (hookup == BusHookup::Now)
        attachEventBus(bus);
    connectBridge();
    applyDesktopSettings();
}

// Only the first call has an effect. A null bus counts as joining too: the flag is set, and a
// later call with a real bus returns at once.
void VtkWidget::attachEventBus(EventBus* bus)
{
    if (busHooked_)
        return;
    busHooked_ = true;
    // Every part of the viewport that publishes takes its bus here and nowhere
    // earlier: a viewport built ahead of its workspace has none until it joins.
    bus_ = bus;
    interactorStyle_->eventBus = bus_;
    // The cards and the busy overlay listen on the process-wide bus, which is separate from the
    // bus passed in. If there is no such instance they stay unregistered.
    if (auto processBus = EventBus::TryGetInstance()) {
        busyOverlay_->registerEvents(*processBus);
        angleCard_->registerEvents(*processBus);
        distanceCard_->registerEvents(*processBus);
        perimeterCard_->registerEvents(*processBus);
        volumeCard_->registerEvents(*processBus);
    }
    if (bus_)
        subscribeToEvents();
}

// Runs before the members are destroyed, so whatever could still call into the widget is detached
// here while the window, the layers and the interactor style exist.
VtkWidget::~VtkWidget()
{
    if (chrome_ && chrome_->parentWidget() != this)
        delete chrome_; // hosted by the parent, which would otherwise keep it
    if (cornerAxes_) {
        // The marker is disabled while it still has its interactor, then cut off from it.
        cornerAxes_->SetEnabled(0);
        cornerAxes_->SetInteractor(nullptr);
        cornerAxes_ = nullptr;
    }
    // The handlers capture this widget, so each must leave the bus before the widget is gone. The
    // ids are valid only for the bus they came from, which subscribedBus_ remembers.
    if (subscribedBus_) {
        for (std::uint64_t id : subscriptionIds_)
            subscribedBus_->unsubscribe(id);
        subscriptionIds_.clear();
        subscribedBus_ = nullptr;
    }
    if (fpsTimer_) {
        fpsTimer_->stop();
        delete fpsTimer_;
        fpsTimer_ = nullptr;
    }
    if (sceneLayer_ && frameCounter_)
        sceneLayer_->renderer()->RemoveObserver(frameCounter_);
    // The style's link to the cube is cleared before the cube is destroyed, so the style cannot
    // reach a dead object.
    if (interactorStyle_)
        interactorStyle_->navigationCube = nullptr;
    navigationCube_.reset();
    if (interactor())
        interactor()->SetInteractorStyle(nullptr);
}

ortivex::ISceneView* VtkWidget::sceneView() const { return sceneViewAdapter_.get(); }
vtkCamera* VtkWidget::camera() const { return camera_; }
CustomInteractorStyle* VtkWidget::interactorStyle() const { return interactorStyle_; }
vtkOrientationMarkerWidget* VtkWidget::cornerAxes() const { return cornerAxes_; }
vtkTextActor* VtkWidget::fpsText() const { return fpsText_; }

// ---- construction steps ------------------------------------------------------------

void VtkWidget::createRenderWindow()
{
    setRenderWindow(vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New());
    setEnableTouchEventProcessing(false);
    // Of the gestures named here only the pinch is grabbed; pan, tap, tap-and-hold and swipe are
    // released.
    grabGesture(Qt::PinchGesture);
    ungrabGesture(Qt::PanGesture);
    ungrabGesture(Qt::TapGesture);
    ungrabGesture(Qt::TapAndHoldGesture);
    ungrabGesture(Qt::SwipeGesture);
    // With WA_Hover set, Qt would repaint the widget each time the mouse enters or leaves it.
    setAttribute(Qt::WA_Hover, false);
}

void VtkWidget::createLayers()
{
    sceneLayer_ = std::make_unique<RenderingHandler>();
    overlayLayer_ = std::make_unique<RenderingHandler>();
    vtkRenderer* scene = sceneLayer_->renderer();
    vtkRenderer* overlay = overlayLayer_->renderer();
    overlay->SetLayer(1);
    // VTK passes over non-interactive renderers when it looks for the one under the pointer, so
    // mouse input reaches the scene renderer although the overlay lies on top.
    overlay->InteractiveOff();
    overlay->PreserveColorBufferOn();  // draws over the scene's picture
    overlay->PreserveDepthBufferOff(); // and in front of it
    CaptionStackingObserver::attachTo(overlay); // labels of close rings stay readable
    renderWindow()->AddRenderer(scene);
    renderWindow()->AddRenderer(overlay);

    // Both renderers hold the same camera object, so gizmos and guides follow the meshes without
    // any copying. The clipping range belongs to the camera as well, so resetting it for one layer
    // changes it for the other.
    camera_ = vtkSmartPointer<vtkCamera>::New();
    camera_->SetPosition(0.0, 0.0, 1.0);
    camera_->SetFocalPoint(0.0, 0.0, 0.0);
    camera_->SetViewUp(0.0, 1.0, 0.0);
    scene->SetActiveCamera(camera_);
    overlay->SetActiveCamera(camera_);
    scene->SetLayer(0);
}

void VtkWidget::createInteractorStyle()
{
    interactorStyle_ = vtkSmartPointer<CustomInteractorStyle>::New();
    interactorStyle_->renderWindowInteractor = interactor();
    interactorStyle_->setSceneRenderer(sceneLayer_->renderer());
    // Frames the style asks for take the requestRender path, not the immediate renderNow. The
    // callback captures this widget, so the style must not call it after the widget is gone.
    interactorStyle_->requestFrame = [this] { requestRender(); };
    interactor()->SetInteractorStyle(interactorStyle_);
}

void VtkWidget::createCornerAxes()
{
    Axes axes;
    axes.planes.reset(); // only the axes actor is shown in the corner
    cornerAxes_ = vtkSmartPointer<vtkOrientationMarkerWidget>::New();
    // The marker widget keeps its own reference, so the actor outlives the local axes object.
    cornerAxes_->SetOrientationMarker(axes.actor);
    cornerAxes_->KeyPressActivationOff(); // no VTK "i" key: only the program's keys act
    cornerAxes_->SetInteractor(interactor());
    // Ties the marker to the scene renderer; without a default, VTK picks the renderer under the
    // pointer when the marker is enabled.
    cornerAxes_->SetDefaultRenderer(sceneLayer_->renderer());
    // Fractions of the window with the origin at the bottom left: in a 1000 by 500 view the marker
    // takes the 200 by 100 pixels at the bottom right.
    cornerAxes_->SetViewport(0.8, 0.0, 1.0, 0.2);
    cornerAxes_->SetOutlineColor(0.118, 0.161, 0.231);
    // The marker starts hidden; it already has its interactor, which VTK needs before it can be
    // enabled.
    cornerAxes_->SetEnabled(0);
    renderWindow()->Render();
}

void VtkWidget::createMeasurementCards()
{
    angleCard_ = new AngleMeasurementCard(this);
    distanceCard_ = new DistanceMeasurementCard(this);
    perimeterCard_ = new PerimeterRingCard(this);
    volumeCard_ = new VolumeMeasurementCard(this);
    // The cards take mouse events themselves and do not let them fall through to the viewport
    // behind.
    for (QWidget* card : std::initializer_list<QWidget*>{angleCard_, distanceCard_, perimeterCard_, volumeCard_})
        card->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    placeMeasurementCards();
}

// Puts all four cards in the same bottom right corner. In a 1000 by 700 view a 240 by 120 card
// lands at x = 1000 - 240 - 16 = 744 and y = 700 - 120 - 16 = 564. Where several are shown, the
// one raised last, the volume card, is on top.
void VtkWidget::placeMeasurementCards()
{
    for (QWidget* card : std::initializer_list<QWidget*>{angleCard_, distanceCard_, perimeterCard_, volumeCard_}) {
        // resizeEvent calls this too, and the pointers are null until createMeasurementCards has
        // run.
        if (!card)
            continue;
        // The position is worked out from the card's size, so the size has to be settled first.
        card->adjustSize();
        card->move(width() - card->width() - kCardMargin, height() - card->height() - kCardMargin);
        card->raise();
    }
}

// ---- bus ---------------------------------------------------------------------------

void VtkWidget::subscribeToEvents()
{
    // A second call does nothing, which keeps each handler from being registered twice.
    if (!bus_ || subscribedBus_)
        return;
    subscribedBus_ = bus_;
    auto& ids = subscriptionIds_;
    // Props requested over the bus go to the overlay layer, and neither adding nor removing one
    // renders; the sender has to ask for a frame.
    ids.push_back(bus_->subscribe<PropAddRequestedEvent>([this](PropAddRequestedEvent& e) {
        if (e.prop)
            overlayLayer_->renderer()->AddViewProp(e.prop);
    }));
    ids.push_back(bus_->subscribe<PropRemoveRequestedEvent>([this](PropRemoveRequestedEvent& e) {
        if (e.prop)
            overlayLayer_->renderer()->RemoveViewProp(e.prop);
    }));
    // Unlike the two prop events, this one works on the scene layer and renders at once, even when
    // the event carries no actor.
    ids.push_back(bus_->subscribe<ActorRemoveRequestedEvent>([this](ActorRemoveRequestedEvent& e) {
        if (e.actor)
            sceneLayer_->renderer()->RemoveActor(e.actor);
        renderNow();
    }));
    // A render request draws before the handler returns, while a frame request goes through
    // requestRender.
    ids.push_back(bus_->subscribe<RenderRequestedEvent>([this](RenderRequestedEvent&) { renderNow(); }));
    ids.push_back(bus_->subscribe<FrameRequestedEvent>([this](FrameRequestedEvent&) { requestRender(); }));
    ids.push_back(bus_->subscribe<ActiveToolChangedEvent>(
        [this](ActiveToolChangedEvent& e) { onActiveToolChanged(e.toolId); }));
    ids.push_back(bus_->subscribe<ToolsDeactivatedEvent>([this](ToolsDeactivatedEvent&) {
        if (activeToolMode_.isEmpty())
            return;
        activeToolMode_.clear();
        Q_EMIT activeToolModeChanged(activeToolMode_);
    }));
    ids.push_back(bus_->subscribe<OverlayHintRequestedEvent>(
        [this](OverlayHintRequestedEvent& e) { showOverlayHint(e); }));
}

// Each string is compared before it is stored, so a signal is sent only on a real change. Going
// from LocalSmooth to Constriction changes both: the mode turns from "smooth" to empty, and the
// label from empty to the constriction text.
void VtkWidget::onActiveToolChanged(int toolId)
{
    const QString mode = modeStringFor(toolId);
    if (mode != activeToolMode_) {
        activeToolMode_ = mode;
        Q_EMIT activeToolModeChanged(mode);
    }
    const QString label = altGatedLabelFor(toolId);
    if (label != altGatedToolLabel_) {
        altGatedToolLabel_ = label;
        Q_EMIT altGatedToolLabelChanged(label);
    }
}

// Draws immediately on the calling thread, without the throttle that the scene view adapter may
// apply.
void VtkWidget::renderNow()
{
    if (vtkRenderWindow* window = renderWindow())
        window->Render();
}

void VtkWidget::onLanguageChanged(QString)
{
    if (navigationCube_)
        navigationCube_->refreshLabels();
}

// ---- invokables --------------------------------------------------------------------

void VtkWidget::armLeakedClickGuard()
{
    // Needed when a tool is switched on from the chrome: the press that did it must not also count
    // as the tool's first click in the scene.
    if (interactorStyle_)
        interactorStyle_->ignoreNextChromePress = true;
}

void VtkWidget::setAngleMeasurementEnabled(bool enabled)
{
    if (interactorStyle_) {
        // Angle picking is switched by a flag in the interactor style and not by an event. The
        // signal below goes out on each call, with or without a style and also when the value is
        // unchanged.
        interactorStyle_->anglePickingEnabled = enabled;
        if (enabled)
            armLeakedClickGuard();
    }
    Q_EMIT angleMeasurementEnabledChanged(enabled);
}

void VtkWidget::setDistanceMeasurementEnabled(bool enabled)
{
    // No tool is started and nothing is published here; besides arming the guard, the call only
    // reports the new state through its signal. The perimeter, volume and rotate switches work the
    // same way.
    if (enabled)
        armLeakedClickGuard();
    Q_EMIT distanceMeasurementEnabledChanged(enabled);
}

void VtkWidget::setPerimeterMeasurementEnabled(bool enabled)
{
    if (enabled)
        armLeakedClickGuard();
    Q_EMIT perimeterMeasurementEnabledChanged(enabled);
}

void VtkWidget::setVolumeMeasurementEnabled(bool enabled)
{
    if (enabled)
        armLeakedClickGuard();
    Q_EMIT volumeMeasurementEnabledChanged(enabled);
}

void VtkWidget::setRotateToolEnabled(bool enabled)
{
    if (enabled)
        armLeakedClickGuard();
    Q_EMIT rotateToolEnabledChanged(enabled);
}

void VtkWidget::setVolumeRegionBounds(double xMin, double xMax, double yMin, double yMax, double zMin,
                                      double zMax)
{
    publish(VolumeMeasureBoxChangedEvent{xMin, xMax, yMin, yMax, zMin, zMax});
}

// Switching off counts only while this tool is still the active one. When the user goes from
// smooth to remesh and the "off" for smooth arrives last, the mode is already remesh, so the late
// call leaves it alone.
void VtkWidget::brushToolSwitch(int toolId, bool enabled)
{
    if (interactorStyle_) {
        if (enabled) {
            armLeakedClickGuard();
            publish(SetActiveToolEvent{toolId});
        } else if (interactorStyle_->interactionMode() == toolId) {
            publish(SetActiveToolEvent{0});
            // Published after the tool change, so the frame is requested once the deactivation has
            // gone out.
            publish(RenderRequestedEvent{});
        }
    } else if (enabled) {
        // Without a style there is no current mode to compare with, so a request to switch on
        // still goes out and a request to switch off is dropped.
        publish(SetActiveToolEvent{toolId});
    }
}

// Follows the same rule for switching off as brushToolSwitch. Arming the guard does nothing when
// there is no style, so switching on needs no separate branch.
void VtkWidget::plainToolSwitch(int toolId, bool enabled)
{
    if (enabled) {
        armLeakedClickGuard();
        publish(SetActiveToolEvent{toolId});
    } else if (interactorStyle_ && interactorStyle_->interactionMode() == toolId) {
        publish(SetActiveToolEvent{0});
        publish(RenderRequestedEvent{});
    }
}

// Changes the style's own cursor through the reference. The screen radius depends on the world
// radius, so it must be refreshed after each change or the cursor keeps its old size.
void VtkWidget::setBrushRadius(BrushCursor& cursor, double value)
{
    cursor.worldRadius = value;
    cursor.updateScreenRadius();
}

void VtkWidget::setLocalSmoothEnabled(bool enabled)
{
    brushToolSwitch(toolId(ToolType::LocalSmooth), enabled);
    // Sent even if the switch above had nothing to do, for example on a late "off", so listeners
    // learn the requested state and not the active tool.
    Q_EMIT localSmoothEnabledChanged(enabled);
}

void VtkWidget::setLocalSmoothBrushSize(double value)
{
    // The size is needed twice: by the cursor drawn in the view and, through the event, by whoever
    // handles the brush. Strength has no cursor counterpart and goes out as an event only. Remesh,
    // inflate and cleanup sizes follow the same pattern.
    if (interactorStyle_)
        setBrushRadius(interactorStyle_->localSmoothCursor, value);
    publish(LocalSmoothBrushSizeChangedEvent{value});
}

void VtkWidget::setLocalSmoothBrushStrength(double value) { publish(LocalSmoothBrushStrengthChangedEvent{value}); }

void VtkWidget::setLocalRemeshEnabled(bool enabled)
{
    brushToolSwitch(toolId(ToolType::LocalRemesh), enabled);
    Q_EMIT localRemeshEnabledChanged(enabled);
}

void VtkWidget::setLocalRemeshBrushSize(double value)
{
    if (interactorStyle_)
        setBrushRadius(interactorStyle_->localRemeshCursor, value);
    publish(LocalRemeshBrushSizeChangedEvent{value});
}

void VtkWidget::setLocalRemeshTargetDensity(double value) { publish(LocalRemeshTargetDensityChangedEvent{value}); }

void VtkWidget::setLocalInflateEnabled(bool enabled)
{
    brushToolSwitch(toolId(ToolType::LocalInflate), enabled);
    Q_EMIT localInflateEnabledChanged(enabled);
}

void VtkWidget::setLocalInflateBrushSize(double value)
{
    if (interactorStyle_)
        setBrushRadius(interactorStyle_->localInflateCursor, value);
    publish(LocalInflateBrushSizeChangedEvent{value});
}

void VtkWidget::setLocalInflateAmount(double value) { publish(LocalInflateAmountChangedEvent{value}); }

void VtkWidget::setManualCleanupEnabled(bool enabled)
{
    plainToolSwitch(toolId(ToolType::ImportCleanup), enabled);
    Q_EMIT manualCleanupEnabledChanged(enabled);
}

void VtkWidget::setLassoCleanupEnabled(bool enabled)
{
    plainToolSwitch(toolId(ToolType::LassoCleanup), enabled);
    Q_EMIT lassoCleanupEnabledChanged(enabled);
}

void VtkWidget::setCleanupBrushSize(double value)
{
    if (interactorStyle_)
        setBrushRadius(interactorStyle_->cleanupCursor, value);
    publish(ImportCleanupBrushSizeChangedEvent{value});
}

void VtkWidget::setCleanupSmoothMode(bool on) { publish(ImportCleanupSmoothModeChangedEvent{on}); }
void VtkWidget::setCleanupApply() { publish(ImportCleanupApplyRequestedEvent{}); }
void VtkWidget::setCleanupReset() { publish(ImportCleanupResetRequestedEvent{}); }
// Has no enabled signal of its own; the tool shows in activeToolMode as "defeature" once the
// active tool change comes back over the bus.
void VtkWidget::setDefeatureEnabled(bool enabled) { plainToolSwitch(toolId(ToolType::Defeature), enabled); }
void VtkWidget::applyDefeature() { publish(DefeatureApplyRequestedEvent{}); }
void VtkWidget::clearDefeature() { publish(DefeatureClearRequestedEvent{}); }

void VtkWidget::setBodyPreviewVisible(bool enabled)
{
    // Stops a repeated value here, so a listener that writes the same state back does not start
    // another round of signal and event.
    if (enabled == bodyPreviewVisible_)
        return;
    bodyPreviewVisible_ = enabled;
    Q_EMIT bodyPreviewVisibleChanged(enabled);
    publish(BodyPreviewVisibilityToggledEvent{enabled});
}

void VtkWidget::duplicateActiveLayer() { publish(HsdLayerDuplicateActiveRequestedEvent{}); }

// Passes the click on without touching the stored legend rows; the legend changes only through
// setHudLegend.
void VtkWidget::toggleHudLegendRow(const QString& key) { Q_EMIT hudLegendRowToggled(key); }

// ---- operations of other classes -----------------------------------------------------

void VtkWidget::setDarkMode(bool enabled)
{
    // Stored before the signal is sent, so a binding that reads darkMode in response gets the new
    // value.
    darkMode_ = enabled;
    Q_EMIT darkModeChanged(enabled);
    applyToolDockStyle(enabled);
    if (angleInputBox_)
        angleInputBox_->setDarkMode(enabled);
    applyDesktopSettings();
}

void VtkWidget::setHeadAlignmentMode(int mode)
{
    if (interactorStyle_)
        interactorStyle_->headAlignmentMode = mode;
}

void VtkWidget::setBodyPreviewAvailable(bool available)
{
    // Availability does not affect visibility: bodyPreviewVisible_ keeps its value when the
    // preview becomes unavailable.
    if (available == bodyPreviewAvailable_)
        return;
    bodyPreviewAvailable_ = available;
    Q_EMIT bodyPreviewAvailableChanged(available);
}

void VtkWidget::resetCameraToScene()
{
    vtkRenderer* renderer = sceneLayer_ ? sceneLayer_->renderer() : nullptr;
    if (!camera_ || !renderer)
        return;
    double b[6];
    renderer->ComputeVisiblePropBounds(b);
    // VTK reports bounds with the minimum above the maximum when no prop is visible, and the
    // camera then stays where it is.
    if (b[0] > b[1])
        return;
    const double c[3] = {(b[0] + b[1]) * 0.5, (b[2] + b[3]) * 0.5, (b[4] + b[5]) * 0.5};
    const double diagonal = std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2])
                                      + (b[5] - b[4]) * (b[5] - b[4]));
    // 1.5 diagonals frame a head-sized scan with room around it; a long limb
    // needs more so that its whole height (z) and width (x) stay in view:
    // the near face of the bounds (+y) must fit the view angle across the
    // view's narrower extent, with a tenth to spare (compact scans keep their
    // 1.5 diagonals).
    const double halfTan = std::tan(0.5 * camera_->GetViewAngle() * std::numbers::pi / 180.0);
    // Before the widget has a size the view counts as square, which avoids a division by zero.
    const double aspect = width() > 0 && height() > 0 ? double(width()) / double(height()) : 1.0;
    // Half the depth is added because the distance is measured from the centre, while the near
    // face is that much closer to the camera. For bounds of 200 by 100 by 1000 (x, y, z), a 30
    // degree angle and a square view, the height needs 500 / 0.268 = 1866, so the result is 50 +
    // 1.1 * 1866, about 2103.
    const double fitted = 0.5 * (b[3] - b[2])
        + 1.1 * std::max(0.5 * (b[5] - b[4]) / halfTan, 0.5 * (b[1] - b[0]) / (halfTan * aspect));
    // In that example 1.5 diagonals are only about 1537, so the fitted distance wins; for a cube
    // of side 200 it is 520 against 511 and the diagonal wins. The floor of 1.0 keeps the camera
    // off its focal point when the bounds shrink to a point, where it would have no viewing
    // direction.
    const double d = std::max({1.5 * diagonal, fitted, 1.0});
    camera_->SetPosition(c[0], c[1] + d, c[2]);
    camera_->SetFocalPoint(c);
    camera_->SetViewUp(0.0, 0.0, 1.0);
    camera_->OrthogonalizeViewUp();
    // The near and far planes still match the old position, so without this the scene could be cut
    // off after the move.
    renderer->ResetCameraClippingRange();
    renderNow();
}

void VtkWidget::showHeadSlicerHoverTooltip(bool show, const QString& text, double x, double y)
{
    if (!show || text.isEmpty()) {
        if (headSlicerTooltip_)
            headSlicerTooltip_->hide();
        return;
    }
    // The label is created on first use and kept; later calls only change its text and place.
    if (!headSlicerTooltip_) {
        headSlicerTooltip_ = new QLabel(this);
        headSlicerTooltip_->setObjectName(QStringLiteral("headSlicerHoverTooltip"));
        headSlicerTooltip_->setStyleSheet(QStringLiteral(
            "QLabel { background: rgba(15, 23, 42, 230); color: #f1f5f9; border: 1px solid rgba(148, 163, "
            "184, 120); border-radius: 5px; padding: 4px 8px; font-size: 12px; font-weight: 600; }"));
        // Keeps the label from taking the mouse moves meant for the view under it.
        headSlicerTooltip_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    }
    headSlicerTooltip_->setText(text);
    headSlicerTooltip_->resize(headSlicerTooltip_->sizeHint());
    // std::clamp needs an upper limit no lower than the lower one, so a label larger than the view
    // gets a limit of 0 and starts at the edge.
    const int maxX = std::max(0, width() - headSlicerTooltip_->width());
    const int maxY = std::max(0, height() - headSlicerTooltip_->height());
    // In a view 800 wide with a label 120 wide, the limit is 680, so x = 700 gives 716 and is
    // pulled back to 680.
    const int px = std::clamp(static_cast<int>(std::trunc(x)) + 16, 0, maxX);
    // VTK counts y from the bottom and Qt from the top: in a view 600 high, y = 500.7 becomes 600
    // - 500 + 12 = 112.
    const int py = std::clamp(height() - static_cast<int>(std::trunc(y)) + 12, 0, maxY);
    headSlicerTooltip_->move(px, py);
    headSlicerTooltip_->show();
    headSlicerTooltip_->raise();
}

// ---- widget events ---------------------------------------------------------------------

bool VtkWidget::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ParentChange:
        // The chrome may be hosted by the parent, so a new parent means it has to be placed again.
        if (chrome_)
            layoutChromeOverlay();
        return VtkOpenGLWidget::event(e);
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // Calls QOpenGLWidget directly, so touch events bypass the handling in VtkOpenGLWidget.
        return QOpenGLWidget::event(e);
    default:
        return VtkOpenGLWidget::event(e);
    }
}

bool VtkWidget::eventFilter(QObject* watched, QEvent* e)
{
    // A layout request from the docked content means its size wishes may have changed, so the card
    // is laid out again. The event is not consumed; it still goes on to the base class.
    if (watched && watched == watchedDockContent_ && e->type() == QEvent::LayoutRequest)
        layoutToolDock();
    return VtkOpenGLWidget::eventFilter(watched, e);
}

void VtkWidget::moveEvent(QMoveEvent* e)
{
    VtkOpenGLWidget::moveEvent(e);
    // A chrome that is a child of this widget moves along with it; one hosted by the parent stays
    // behind and must be placed again.
    if (chrome_ && chrome_->parentWidget() != this)
        layoutChromeOverlay();
}

void VtkWidget::resizeEvent(QResizeEvent* e)
{
    // The base class handles the new size first; the overlays are then placed against it.
    VtkOpenGLWidget::resizeEvent(e);
    layoutHintOverlay();
    layoutChromeOverlay();
    layoutToolDock();
    // The slot is all zeros until one is set, so a zero width or height means there is nothing to
    // apply again.
    if (navCubeSlot_[2] > 0 && navCubeSlot_[3] > 0)
        setNavCubeSlot(navCubeSlot_[0], navCubeSlot_[1], navCubeSlot_[2], navCubeSlot_[3]);
    layoutHudSlots();
    placeMeasurementCards();
    if (busyOverlay_ && busyOverlay_->isVisible())
        busyOverlay_->setGeometry(rect());
}

void VtkWidget::keyPressEvent(QKeyEvent* e)
{
    // Only a plain C is taken, so Ctrl+C and Shift+C go to the base class. The accepted key stops
    // here and reaches neither VTK nor the parent widget.
    if (e->key() == Qt::Key_C && e->modifiers() == Qt::NoModifier) {
        publish(ContrastColorToggleRequestedEvent{});
        e->accept();
        return;
    }
    VtkOpenGLWidget::keyPressEvent(e);
}

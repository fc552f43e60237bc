// Viewport preferences, cursor, performance HUD and corner axes of the
// viewport widget.

#include "viewport/VtkWidget.h"

#include <QTimer>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMapper.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include "scene/SettingsStore.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/NavigationCube.h"
#include "viewport/RenderingHandler.h"

namespace {

// The timer period is longer than the shortest accepted window, so a normal tick always yields a
// reading. A tick that follows a delayed one too closely is skipped, and its frames stay in the
// running window.
constexpr int kFpsTimerMs = 500;
constexpr int kFpsMinWindowMs = 400;

} // namespace

// Both handlers reread the whole store, so the signals' own values are not needed. Switches,
// sensitivities and the cursor act at once; the lighting and quality values go through the
// deferred path because several of them can change together.
void VtkWidget::connectBridge()
{
    SettingsStore* store = SettingsStore::instance();
    if (!store)
        return;
    const auto now = [this] { applyDesktopSettings(); };
    const auto later = [this] { scheduleDesktopSettings(); };
    connect(store, &SettingsStore::viewportDarkPlaneChanged, this, now);
    connect(store, &SettingsStore::invertOrbitXChanged, this, now);
    connect(store, &SettingsStore::invertOrbitYChanged, this, now);
    connect(store, &SettingsStore::invertZoomChanged, this, now);
    connect(store, &SettingsStore::showNavCubeChanged, this, now);
    connect(store, &SettingsStore::showCornerAxesChanged, this, now);
    connect(store, &SettingsStore::viewportCursorChanged, this, now);
    connect(store, &SettingsStore::orbitSensitivityChanged, this, now);
    connect(store, &SettingsStore::zoomSensitivityChanged, this, now);
    connect(store, &SettingsStore::inputDeviceChanged, this, now);
    connect(store, &SettingsStore::showPerfHudChanged, this, now);
    connect(store, &SettingsStore::lightIntensityChanged, this, later);
    connect(store, &SettingsStore::fillLightRatioChanged, this, later);
    connect(store, &SettingsStore::warmthChanged, this, later);
    connect(store, &SettingsStore::ambientChanged, this, later);
    connect(store, &SettingsStore::diffuseChanged, this, later);
    connect(store, &SettingsStore::specularChanged, this, later);
    connect(store, &SettingsStore::specularPowerChanged, this, later);
    connect(store, &SettingsStore::ssaoEnabledChanged, this, later);
    connect(store, &SettingsStore::ssaoRadiusChanged, this, later);
    connect(store, &SettingsStore::antiAliasingChanged, this, later);
}

// Pushes every preference, not only the one that changed, so it can run at any time and in any
// number. It also overwrites what setNavCubeVisible, setCornerAxesVisible or setPerfHudVisible
// set, because those do not write to the store.
void VtkWidget::applyDesktopSettings()
{
    const DesktopSettings s = desktopSettingsFrom(SettingsStore::instance());
    if (interactorStyle_) {
        interactorStyle_->invertOrbitX = s.invertOrbitX;
        interactorStyle_->invertOrbitY = s.invertOrbitY;
        interactorStyle_->invertZoom = s.invertZoom;
        interactorStyle_->orbitSensitivity = s.orbitSensitivity;
        interactorStyle_->zoomSensitivity = s.zoomSensitivity;
        interactorStyle_->trackpadMode = s.trackpad;
    }
    // Only on a real change: applyPerfHud restarts the measuring window, which any unrelated
    // setting would otherwise do too.
    if (s.perfHud != perfHud_)
        applyPerfHud(s.perfHud);
    // Kept even while there is no cube, because the deferred setup in createNavigationCube reads
    // it.
    navCubeVisible_ = s.navCube;
    if (navigationCube_)
        navigationCube_->setVisible(s.navCube);
    if (cornerAxes_)
        cornerAxes_->SetEnabled(s.cornerAxes ? 1 : 0);
    switch (s.cursor) {
    case DesktopSettings::Cursor::Crosshair: setDefaultCursor(Qt::CrossCursor); break;
    case DesktopSettings::Cursor::OpenHand: setDefaultCursor(Qt::OpenHandCursor); break;
    default: setDefaultCursor(std::nullopt); break;
    }
    // Input, HUD and cursor settings above take effect without a renderer; everything below needs
    // one, and so does the final frame.
    if (!sceneLayer_ || !sceneLayer_->renderer())
        return;
    sceneLayer_->setBackdrop(s.darkPlane);
    overlayLayer_->setBackdrop(s.darkPlane);
    sceneLayer_->applyViewportSettings(s.render, s.darkPlane, s.fxaa);
    overlayLayer_->applyViewportSettings(s.render, s.darkPlane, s.fxaa);
    if (navigationCube_)
        navigationCube_->setDarkMode(s.darkPlane); // the cube follows the viewport plane, not the app theme
    renderNow();
}

// Merges a burst of changes into one pass of the event loop: if ambient, diffuse and specular
// change in one call, three signals lead to one apply and one frame.
void VtkWidget::scheduleDesktopSettings()
{
    if (settingsPending_)
        return;
    settingsPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before applying, so that a change signalled during the apply schedules another
        // pass instead of being dropped.
        settingsPending_ = false;
        applyDesktopSettings();
    });
}

void VtkWidget::setNavCubeVisible(bool visible, bool render)
{
    navCubeVisible_ = visible;
    if (navigationCube_)
        navigationCube_->setVisible(visible);
    if (render)
        renderNow();
}

void VtkWidget::setCornerAxesVisible(bool visible)
{
    if (cornerAxes_)
        cornerAxes_->SetEnabled(visible ? 1 : 0);
}

// ---- FPS overlay ---------------------------------------------------------------------

void VtkWidget::setupFpsOverlay()
{
    fpsText_ = vtkSmartPointer<vtkTextActor>::New();
    fpsText_->SetInput("FPS: --");
    fpsText_->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    // Right-justified at 99% of the width, so the text grows to the left and a longer triangle
    // count does not run off the edge.
    fpsText_->SetPosition(0.99, 0.015);
    fpsText_->SetVisibility(perfHud_ ? 1 : 0);
    vtkTextProperty* text = fpsText_->GetTextProperty();
    text->SetJustificationToRight();
    text->SetFontSize(16);
    text->SetFontFamilyToArial();
    text->BoldOn();
    text->ShadowOn();
    text->SetShadowOffset(1, -1);
    text->SetColor(0.2, 0.8, 0.2);
    sceneLayer_->renderer()->AddActor2D(fpsText_);

    frameCounter_ = vtkSmartPointer<vtkCallbackCommand>::New();
    // A lambda that converts to a plain callback cannot capture, so the widget travels as client
    // data. The pointer is not owned: the observer must not fire after the widget is gone.
    frameCounter_->SetClientData(this);
    frameCounter_->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
        ++static_cast<VtkWidget*>(self)->frames_;
    });
    sceneLayer_->renderer()->AddObserver(vtkCommand::EndEvent, frameCounter_);

    windowStart_ = std::chrono::steady_clock::now();
    fpsTimer_ = new QTimer(this);
    connect(fpsTimer_, &QTimer::timeout, this, &VtkWidget::updateFpsDisplay);
    if (perfHud_)
        fpsTimer_->start(kFpsTimerMs);
}

// May run before setupFpsOverlay, which then takes the state from perfHud_.
void VtkWidget::applyPerfHud(bool visible, bool render)
{
    perfHud_ = visible;
    if (fpsText_)
        fpsText_->SetVisibility(visible ? 1 : 0);
    if (fpsTimer_) {
        if (visible) {
            // The observer goes on counting while the HUD is hidden; without this reset the first
            // reading would average over the hidden time.
            frames_ = 0;
            windowStart_ = std::chrono::steady_clock::now();
            fpsTimer_->start(kFpsTimerMs);
        } else {
            fpsTimer_->stop();
        }
    }
    if (render)
        renderNow();
}

void VtkWidget::setPerfHudVisible(bool visible, bool render) { applyPerfHud(visible, render); }

// For example, 59.7 and 12345 give "FPS: 60  ·  12.3k tri"; 999 triangles stay "999 tri" and 1000
// become "1.0k tri".
QString VtkWidget::fpsTextFor(double fps, long long triangles)
{
    QString text = QStringLiteral("FPS: ") + QString::number(fps, 'f', 0) + QStringLiteral("  \u00B7  ");
    if (triangles < 1000)
        text += QString::number(triangles) + QStringLiteral(" tri");
    else
        text += QString::number(triangles / 1000.0, 'f', 1) + QStringLiteral("k tri");
    return text;
}

// Requests no frame itself: the new text appears with the next one drawn for another reason. A
// render here would be counted as a frame and keep an idle view drawing.
void VtkWidget::updateFpsDisplay()
{
    if (!perfHud_ || !fpsText_)
        return;
    const auto now = std::chrono::steady_clock::now();
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - windowStart_).count();
    if (elapsedMs < kFpsMinWindowMs)
        return;
    // A window without frames keeps the last rate instead of showing 0. The rate counts frames
    // drawn, not how fast one could be: 24 frames in 500 ms give 48, but 3 quick frames in the
    // same time give 6 and a red text.
    if (frames_ > 0) {
        fps_ = frames_ * 1000.0 / static_cast<double>(elapsedMs);
        lastFps_ = fps_;
    }
    frames_ = 0;
    windowStart_ = now;
    triangles_ = countSceneTriangles();
    fpsText_->SetInput(fpsTextFor(fps_, triangles_).toUtf8().constData());
    vtkTextProperty* text = fpsText_->GetTextProperty();
    // Compares the unrounded rate, so 29.6 reads "30" but is yellow.
    if (fps_ >= 30.0)
        text->SetColor(0.2, 0.85, 0.2);
    else if (fps_ >= 15.0)
        text->SetColor(0.95, 0.85, 0.1);
    else
        text->SetColor(0.95, 0.2, 0.2);
}

// Counts polygon cells, which equals triangles when the meshes are triangulated; a quad adds one.
// Only visible actors of the scene layer's renderer count, not those of the overlay layer.
long long VtkWidget::countSceneTriangles() const
{
    vtkRenderer* renderer = sceneLayer_ ? sceneLayer_->renderer() : nullptr;
    if (!renderer)
        return 0;
    vtkActorCollection* actors = renderer->GetActors();
    if (!actors)
        return 0;
    long long total = 0;
    // The traversal position lives in this local iterator, so the loop does not disturb another
    // one over the same collection.
    vtkCollectionSimpleIterator it;
    actors->InitTraversal(it);
    while (vtkActor* actor = actors->GetNextActor(it)) {
        if (!actor->GetVisibility() || !actor->GetMapper())
            continue;
        auto* polyData = vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
        if (polyData && polyData->GetPolys())
            total += polyData->GetPolys()->GetNumberOfCells();
    }
    return total;
}

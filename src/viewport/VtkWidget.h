#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <QPair>
#include <QPointer>
#include <QQuickWidget>
#include <QString>
#include <QVariantList>

#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include "viewport/BodyPreviewLayer.h"
#include "viewport/BrushCursors.h"
#include "viewport/DesktopSettings.h"
#include "viewport/VtkOpenGLWidget.h"

class AngleMeasurementCard;
class BusyOverlay;
class CustomInteractorStyle;
class DistanceMeasurementCard;
class EventBus;
class GizmoAngleInputBox;
class NavigationCube;
struct OverlayHintRequestedEvent;
class PerimeterRingCard;
class QLabel;
class QTimer;
class RenderingHandler;
class VolumeMeasurementCard;
class vtkCallbackCommand;
class vtkCamera;
class vtkObject;
class vtkOrientationMarkerWidget;
class vtkTextActor;

namespace ortivex {
class ISceneView;
class VtkSceneViewAdapter;
} // namespace ortivex

/// The 3D viewport of a workspace window (and of each scan panel of the model
/// comparison workspace).
///
/// Owns the rendering set-up: the render window, two render layers sharing
/// one camera (the scene layer with the meshes, and an overlay layer drawn on
/// top for gizmos and guides), the interactor style with its brush cursors,
/// the corner axes marker and the FPS/polygon overlay. Exposes read-only
/// properties and invokable operations for the QML chrome and the side-tool
/// panels; most invokables turn a click into an event on the bus.
///
/// The bus is not owned and must outlive the widget; without a bus the widget
/// renders and shows its overlays but publishes nothing and reacts to no
/// event. Viewport preferences come from the QML bridge through
/// `applyDesktopSettings` only. Main thread only.
class VtkWidget : public VtkOpenGLWidget {
    Q_OBJECT
    Q_PROPERTY(bool darkMode READ darkMode NOTIFY darkModeChanged FINAL)
    Q_PROPERTY(QString altGatedToolLabel READ altGatedToolLabel NOTIFY altGatedToolLabelChanged FINAL)
    Q_PROPERTY(QString activeToolMode READ activeToolMode NOTIFY activeToolModeChanged FINAL)
    Q_PROPERTY(bool bodyPreviewAvailable READ bodyPreviewAvailable NOTIFY bodyPreviewAvailableChanged FINAL)
    Q_PROPERTY(bool bodyPreviewVisible READ bodyPreviewVisible NOTIFY bodyPreviewVisibleChanged FINAL)
    Q_PROPERTY(QString hudInfoText READ hudInfoText NOTIFY hudInfoTextChanged FINAL)
    Q_PROPERTY(QString hudLegendTitle READ hudLegendTitle NOTIFY hudLegendChanged FINAL)
    Q_PROPERTY(QVariantList hudLegendRows READ hudLegendRows NOTIFY hudLegendChanged FINAL)
    Q_PROPERTY(int dockRightInset READ dockRightInset NOTIFY dockRightInsetChanged FINAL)

public:
    /// When the widget joins the buses: at construction, or with attachEventBus
    /// (a viewport prepared ahead of its workspace must not hold subscriptions
    /// that the previous workspace's teardown clears).
    enum class BusHookup { Now, Later };

    explicit VtkWidget(QWidget* parent = nullptr, EventBus* bus = nullptr, bool withChrome = true,
                       BusHookup hookup = BusHookup::Now);
    ~VtkWidget() override;

    /// Joins `bus` once: the widget, its interactor style (tool clicks, drags,
    /// keys) and its bus subscriptions; the busy overlay and the measurement
    /// cards join the process-wide bus. Before this the widget publishes
    /// nothing. Runs from the constructor with BusHookup::Now; a widget built
    /// with BusHookup::Later calls it when it joins its workspace.
    void attachEventBus(EventBus* bus);

    /// The scene view commands render through (non-owning; lives as long as the widget).
    ortivex::ISceneView* sceneView() const;
    RenderingHandler* sceneLayer() const { return sceneLayer_.get(); }
    RenderingHandler* overlayLayer() const { return overlayLayer_.get(); }
    vtkCamera* camera() const;
    CustomInteractorStyle* interactorStyle() const;
    vtkOrientationMarkerWidget* cornerAxes() const;
    vtkTextActor* fpsText() const;
    BodyPreviewLayer& bodyPreview() { return bodyPreview_; }
    AngleMeasurementCard* angleCard() const { return angleCard_; }
    DistanceMeasurementCard* distanceCard() const { return distanceCard_; }
    PerimeterRingCard* perimeterCard() const { return perimeterCard_; }
    VolumeMeasurementCard* volumeCard() const { return volumeCard_; }
    BusyOverlay* busyOverlay() const { return busyOverlay_; }
    bool withChrome() const { return withChrome_; }
    /// The QML chrome over the picture; null while the viewport has none.
    QQuickWidget* chromeView() const { return chrome_; }
    /// Pixels by which a parent-hosted chrome extends above the viewport (the
    /// workspace window passes 52 when it reserves its toolbar band, else 0);
    /// re-places the chrome.
    void setChromeTopInset(int inset);
    int chromeTopInset() const { return chromeTopInset_; }
    /// Whether the chrome currently covers anything (it is hidden otherwise).
    bool chromeVisible() const { return chromeVisible_; }
    /// The Alt-key hint banner over the top of the view.
    QQuickWidget* altHintOverlay() const { return altHintOverlay_; }
    /// The orientation cube (owned; set up once the render window is ready).
    NavigationCube* navigationCube() const { return navigationCube_.get(); }
    /// The typed angle field of rotation gizmos (child widget).
    GizmoAngleInputBox* angleInputBox() const { return angleInputBox_; }
    /// The rounded card that holds a docked tool panel; null while undocked.
    QWidget* dockCard() const { return dockCard_; }

    /// Places the chrome: over the viewport, or (with a top inset and a parent)
    /// on the parent covering the viewport plus the band above it; shows it
    /// only while it has opaque rectangles; re-applies the cube and HUD slots.
    void layoutChromeOverlay();
    /// Sets a context property on the chrome's root QML context; nothing without chrome.
    void setChromeContextProperty(const QString& name, QObject* value);
    /// The chrome's context property "workspaceModel"; nothing without chrome.
    void setWorkspaceModel(QObject* model);
    /// Sets (or, with empty text, removes) one section of the HUD text; the
    /// sections are joined with "<br>" in insertion order into hudInfoText.
    void setHudInfoSection(const QString& key, const QString& text);
    /// The HUD legend: rows are maps with "key", "label", "color" and "on".
    /// Emits hudLegendChanged only when the title or a row differs.
    void setHudLegend(const QString& title, const QVariantList& rows);
    /// Binds a VTK object with a SetViewport(xmin, ymin, xmax, ymax) operation
    /// (an orientation marker widget or a renderer) to a HUD slot, weakly.
    void bindHudSlot(const QString& id, vtkObject* target);
    /// Moves every bound, living target into its slot; renders when one moved.
    void layoutHudSlots();

    /// Shows `panel` as a card docked along the right edge of the viewport
    /// (the viewport becomes its parent); `dockRightInset` becomes its width.
    void dockToolPanel(QWidget* panel);
    /// Forgets the docked panel (its new owner has re-parented it) and clears the inset.
    void undockToolPanel();
    /// Sizes and centres the card along the right edge from the panel's wishes
    /// and the view size; publishes dockRightInset. Guarded against re-entry.
    void layoutToolDock();
    /// The card's light or dark style sheet; nothing without card.
    void applyToolDockStyle(bool dark);

    bool darkMode() const { return darkMode_; }
    QString altGatedToolLabel() const { return altGatedToolLabel_; }
    QString activeToolMode() const { return activeToolMode_; }
    bool bodyPreviewAvailable() const { return bodyPreviewAvailable_; }
    bool bodyPreviewVisible() const { return bodyPreviewVisible_; }
    QString hudInfoText() const { return hudInfoText_; }
    QString hudLegendTitle() const { return hudLegendTitle_; }
    QVariantList hudLegendRows() const { return hudLegendRows_; }
    int dockRightInset() const { return dockRightInset_; }

    /// Stores the application dark mode and emits darkModeChanged (always);
    /// then re-applies the desktop settings. The backdrop follows the viewport
    /// plane preference, not this flag.
    void setDarkMode(bool enabled);
    /// 1 while the head alignment tool is active, 0 otherwise.
    void setHeadAlignmentMode(int mode);
    /// Frames all visible props of the scene layer, looking from +Y with +Z up
    /// at 1.5 times the bounds' diagonal (at least 1 mm), or farther where the
    /// bounds' x-z extent would not fit the view otherwise; then renders.
    /// Nothing changes when no prop is visible.
    void resetCameraToScene();
    /// Stores and emits bodyPreviewAvailableChanged when the value changes.
    void setBodyPreviewAvailable(bool available);
    /// Shows `text` next to display position (x, y) (VTK pixels, origin bottom
    /// left), kept inside the widget; hides it when `show` is false or the text empty.
    void showHeadSlicerHoverTooltip(bool show, const QString& text, double x, double y);

    /// Performance HUD: shows or hides the FPS text, restarting its counter and
    /// its 500 ms timer when shown; renders unless `render` is false (the
    /// caller renders the frame itself).
    void setPerfHudVisible(bool visible, bool render = true);
    /// Enables or disables the corner axes marker (no render).
    void setCornerAxesVisible(bool visible);
    /// Navigation cube visibility, then renders unless `render` is false.
    void setNavCubeVisible(bool visible, bool render = true);

    /// The one hook that pushes the viewport preferences of the QML bridge
    /// into the interactor style, the overlays, the cursor and both render
    /// layers, then renders.
    void applyDesktopSettings();
    /// Coalesces a burst of preference changes into one applyDesktopSettings
    /// on the next event-loop turn.
    void scheduleDesktopSettings();
    /// Polygons of the visible polydata actors of the scene layer (the overlay
    /// layer is not counted).
    long long countSceneTriangles() const;
    /// The FPS text for a frame rate and polygon count ("FPS: 58  ·  12.4k tri").
    static QString fpsTextFor(double fps, long long triangles);

    /// The seven bus subscriptions; run by the constructor when a bus was given.
    void subscribeToEvents();

    // ---- invokables of the chrome and the side-tool panels -----------------
    Q_INVOKABLE void setAngleMeasurementEnabled(bool enabled);
    Q_INVOKABLE void setDistanceMeasurementEnabled(bool enabled);
    Q_INVOKABLE void setPerimeterMeasurementEnabled(bool enabled);
    Q_INVOKABLE void setVolumeMeasurementEnabled(bool enabled);
    Q_INVOKABLE void setRotateToolEnabled(bool enabled);
    Q_INVOKABLE void setVolumeRegionBounds(double xMin, double xMax, double yMin, double yMax, double zMin,
                                           double zMax);
    Q_INVOKABLE void setLocalSmoothEnabled(bool enabled);
    Q_INVOKABLE void setLocalSmoothBrushSize(double value);
    Q_INVOKABLE void setLocalSmoothBrushStrength(double value);
    Q_INVOKABLE void setLocalRemeshEnabled(bool enabled);
    Q_INVOKABLE void setLocalRemeshBrushSize(double value);
    Q_INVOKABLE void setLocalRemeshTargetDensity(double value);
    Q_INVOKABLE void setLocalInflateEnabled(bool enabled);
    Q_INVOKABLE void setLocalInflateBrushSize(double value);
    Q_INVOKABLE void setLocalInflateAmount(double value);
    Q_INVOKABLE void setManualCleanupEnabled(bool enabled);
    Q_INVOKABLE void setLassoCleanupEnabled(bool enabled);
    Q_INVOKABLE void setCleanupBrushSize(double value);
    Q_INVOKABLE void setCleanupSmoothMode(bool on);
    Q_INVOKABLE void setCleanupApply();
    Q_INVOKABLE void setCleanupReset();
    Q_INVOKABLE void setDefeatureEnabled(bool enabled);
    Q_INVOKABLE void applyDefeature();
    Q_INVOKABLE void clearDefeature();
    Q_INVOKABLE void setBodyPreviewVisible(bool enabled);
    Q_INVOKABLE void duplicateActiveLayer();
    /// Opaque chrome rectangles (Qt pixels {x, y, width, height}); a press on
    /// them right after a tool was switched on from the chrome is ignored.
    Q_INVOKABLE void setChromeOpaqueRects(const QVariantList& rects);
    Q_INVOKABLE void setNavCubeSlot(double x, double y, double w, double h);
    Q_INVOKABLE void toggleHudLegendRow(const QString& key);
    Q_INVOKABLE void setHudSlot(const QString& id, double x, double y, double w, double h);

signals:
    void darkModeChanged(bool enabled);
    void angleMeasurementEnabledChanged(bool enabled);
    void distanceMeasurementEnabledChanged(bool enabled);
    void perimeterMeasurementEnabledChanged(bool enabled);
    void volumeMeasurementEnabledChanged(bool enabled);
    void rotateToolEnabledChanged(bool enabled);
    void localSmoothEnabledChanged(bool enabled);
    void localRemeshEnabledChanged(bool enabled);
    void localInflateEnabledChanged(bool enabled);
    void manualCleanupEnabledChanged(bool enabled);
    void lassoCleanupEnabledChanged(bool enabled);
    void altGatedToolLabelChanged(QString label);
    void activeToolModeChanged(QString mode);
    void bodyPreviewAvailableChanged(bool available);
    void bodyPreviewVisibleChanged(bool visible);
    void hudInfoTextChanged();
    void hudLegendChanged();
    void hudLegendRowToggled(QString key);
    void dockRightInsetChanged();

private slots:
    void updateFpsDisplay();
    void onLanguageChanged(QString lang);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    struct HudSlot {
        double x = 0, y = 0, w = 0, h = 0; ///< Qt pixels, chrome coordinates
        vtkWeakPointer<vtkObject> target;  ///< may be null or gone
    };

    void createRenderWindow();
    void createLayers();
    void createInteractorStyle();
    void createCornerAxes();
    void setupFpsOverlay();
    void createMeasurementCards();
    void placeMeasurementCards();
    void connectBridge();
    void applyPerfHud(bool visible, bool render = true);
    void onActiveToolChanged(int toolId);
    void armLeakedClickGuard();
    void brushToolSwitch(int toolId, bool enabled);
    void plainToolSwitch(int toolId, bool enabled);
    void setBrushRadius(BrushCursor& cursor, double value);
    void renderNow();
    QQuickWidget* createQmlLayer();
    void setupAltKeyHintOverlay();
    /// Places the hint banner: below the patient bar in a workspace window,
    /// whose chrome stacks above this widget's children and would cover it.
    void layoutHintOverlay();
    void setupChromeOverlay();
    int chromeOffset() const;
    void showOverlayHint(const OverlayHintRequestedEvent& hint);
    void createNavigationCube();
    template <typename E>
    void publish(E event);

    bool withChrome_ = true;
    EventBus* bus_ = nullptr;
    EventBus* subscribedBus_ = nullptr;
    bool busHooked_ = false; ///< attachEventBus ran
    std::vector<std::uint64_t> subscriptionIds_;

    int chromeTopInset_ = 0;
    bool chromeVisible_ = false;
    bool hasWorkspaceModel_ = false;
    double navCubeSlot_[4] = {0, 0, 0, 0};
    QString hudInfoText_;
    std::vector<QPair<QString, QString>> hudSections_;
    QString hudLegendTitle_;
    QVariantList hudLegendRows_;
    std::map<QString, HudSlot> hudSlots_;
    int dockRightInset_ = 0;
    bool darkMode_ = false;
    QString altGatedToolLabel_;
    QString activeToolMode_;
    bool bodyPreviewAvailable_ = false;
    bool bodyPreviewVisible_ = false;
    BodyPreviewLayer bodyPreview_;
    bool navCubeVisible_ = true;

    std::unique_ptr<ortivex::VtkSceneViewAdapter> sceneViewAdapter_;
    std::unique_ptr<RenderingHandler> sceneLayer_;
    std::unique_ptr<RenderingHandler> overlayLayer_;
    vtkSmartPointer<vtkCamera> camera_;
    vtkSmartPointer<CustomInteractorStyle> interactorStyle_;
    vtkSmartPointer<vtkOrientationMarkerWidget> cornerAxes_;

    // FPS overlay
    vtkSmartPointer<vtkTextActor> fpsText_;
    vtkSmartPointer<vtkCallbackCommand> frameCounter_;
    QTimer* fpsTimer_ = nullptr;
    int frames_ = 0;
    std::chrono::steady_clock::time_point windowStart_{};
    double lastFps_ = 60.0;
    double fps_ = 60.0;
    bool perfHud_ = false;
    long long triangles_ = 0;
    bool settingsPending_ = false;

    AngleMeasurementCard* angleCard_ = nullptr;
    DistanceMeasurementCard* distanceCard_ = nullptr;
    PerimeterRingCard* perimeterCard_ = nullptr;
    VolumeMeasurementCard* volumeCard_ = nullptr;
    QLabel* headSlicerTooltip_ = nullptr;
    QPointer<QQuickWidget> chrome_; ///< may be hosted (and deleted first) by the parent
    QQuickWidget* altHintOverlay_ = nullptr;
    QPointer<QWidget> dockedPanel_;
    QWidget* dockCard_ = nullptr;
    QMetaObject::Connection dockConnection_;
    QPointer<QWidget> watchedDockContent_;
    bool inDockLayout_ = false;
    GizmoAngleInputBox* angleInputBox_ = nullptr;
    std::unique_ptr<NavigationCube> navigationCube_; ///< destroyed first, while the window lives
    BusyOverlay* busyOverlay_ = nullptr;
};

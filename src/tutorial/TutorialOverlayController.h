#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QUrl>

class QQuickWidget;
class QWidget;

namespace ortivex::tutorial {

class TutorialBridge;

/// What the overlay's input mask is computed from, in overlay pixels.
struct OverlayMaskSnapshot {
    QRect overlay; ///< (0, 0, overlay width, overlay height)
    QRect card; ///< the callout card as QML reports it; (0, 0, 0, 0) while hidden
    QRectF target;
    int targetPadding = 0;
    QList<QRectF> extraTargets;
    QRect help;
    bool clickThrough = false;
    bool targetMissing = false;
};

/// The region where the overlay takes mouse input; with `apply` false the
/// overlay takes input everywhere (no mask).
struct OverlayMask {
    bool apply = false;
    QRegion region;
};

/// The overlay's input region: the whole overlay minus the padded target and
/// the extra click-through rectangles (only for a click-through step with a
/// target), minus the help button grown by 4 px, plus the card. While the
/// target is missing only the card takes input (or everything, before the
/// card has reported itself). Pure.
OverlayMask computeInputMask(const OverlayMaskSnapshot& snapshot);

/// Lays the tutorial overlay (qrc:/qml_ui/OrtivexTutorial/TutorialOverlay.qml)
/// over one host window: a transparent QQuickWidget child that always fills
/// the host, stacks above its siblings (the OpenGL viewport included), shows
/// only while the bridge is active and masks its input so that clicks reach
/// the step's target and the help button. Emits geometrySynced after the
/// overlay took a new host size. The overlay belongs to the controller and
/// is dropped with it or with its host. Main thread only.
class TutorialOverlayController : public QObject {
    Q_OBJECT
public:
    explicit TutorialOverlayController(QObject* parent = nullptr);
    ~TutorialOverlayController() override;

    /// Watched; call once before attachToHost.
    void setBridge(TutorialBridge* bridge);
    /// Builds the overlay on `host`, or resyncs and raises it when already
    /// there. False for a null host or when the QML does not load (logged at
    /// critical level; a later call retries).
    bool attachToHost(QWidget* host);

    QQuickWidget* overlay() const { return overlay_.data(); }
    QUrl overlaySource() const { return source_; }
    /// For tests: another root document (a broken one, say).
    void setOverlaySource(const QUrl& source) { source_ = source; }

    bool eventFilter(QObject* watched, QEvent* event) override;

public Q_SLOTS:
    void updateInputMask();

Q_SIGNALS:
    void geometrySynced();

private:
    void applyActiveState();
    void syncGeometry();
    void detach();

    QUrl source_;
    QPointer<TutorialBridge> bridge_;
    QPointer<QWidget> host_;
    QPointer<QQuickWidget> overlay_;
};

} // namespace ortivex::tutorial

/*
 * Keeps a transparent QML layer at the size of its host window and decides where that layer takes
 * the mouse. Bridge signals and host events lead to the same private steps: applyActiveState shows
 * or hides, syncGeometry resizes, and updateInputMask gathers the bridge's rectangles for
 * computeInputMask, which turns them into a region. Bridge, host and overlay are held through
 * QPointer, so these steps test them again on each call. setBridge has to come before
 * attachToHost, because the signal connections are made while the overlay is built.
 */
#include "tutorial/TutorialOverlayController.h"

#include "scene/QmlModules.h"
#include "tutorial/TutorialBridge.h"
#include "tutorial/TutorialClipImageProvider.h"
#include "ui/components/dialogs/QmlCardContext.h"

#include <QDebug>
#include <QEvent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <limits>

namespace ortivex::tutorial {

namespace {

const char* const kOverlaySource = "qrc:/qml_ui/OrtivexTutorial/TutorialOverlay.qml";

int roundClamped(double v)
{
    const double r = std::round(v); // half away from zero
    // The negated test is also true for NaN, which therefore becomes the lowest int instead of
    // reaching the cast, where a value outside int's range is undefined behaviour.
    if (!(r > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (r > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

/// The padded target in whole pixels: the edges round, and the size keeps
/// half of what the rounding of the edge moved.
QRect paddedTarget(const QRectF& target, int padding)
{
    const double x = target.x() - padding;
    const double y = target.y() - padding;
    const double w = target.width() + 2.0 * padding;
    const double h = target.height() + 2.0 * padding;
    const int left = roundClamped(x);
    const int top = roundClamped(y);
    // With x 10.5, width 20.5 and padding 4, the padded edge is 6.5 and the width 28.5. The edge
    // rounds to 7 and the width to round(28.25) = 28, so the right side stays at 35.
    return QRect(left, top, roundClamped(w + (x - left) / 2.0), roundClamped(h + (y - top) / 2.0));
}

bool isValid(const QRect& r)
{
    return r.width() >= 1 && r.height() >= 1;
}

const char* statusName(QQuickWidget::Status status)
{
    switch (status) {
    case QQuickWidget::Null:
        return "null";
    case QQuickWidget::Ready:
        return "ready";
    case QQuickWidget::Loading:
        return "loading";
    case QQuickWidget::Error:
        return "error";
    }
    return "unknown";
}

} // namespace

OverlayMask computeInputMask(const OverlayMaskSnapshot& s)
{
    OverlayMask mask;
    // Without a usable card rectangle the mask stays off, so the overlay keeps all input instead
    // of being left with an empty region.
    if (s.targetMissing) {
        if (isValid(s.card)) {
            mask.apply = true;
            mask.region = QRegion(s.card);
        }
        return mask;
    }
    QRegion region(s.overlay);
    // The extra rectangles depend on the main target: if it has no area, none of them is cut out
    // either. They get no padding and round outwards, so x 3.2 with width 10.5 covers pixels 3 to
    // 13.
    if (s.clickThrough && s.target.width() > 0 && s.target.height() > 0) {
        region -= QRegion(paddedTarget(s.target, s.targetPadding));
        for (const QRectF& extra : s.extraTargets) {
            if (extra.width() > 0 && extra.height() > 0)
                region -= QRegion(extra.toAlignedRect());
        }
    }
    if (isValid(s.help))
        region -= QRegion(s.help.adjusted(-4, -4, 4, 4));
    // Added after the cuts, so the card still takes clicks where it overlaps the target or the
    // help button.
    if (isValid(s.card))
        region += QRegion(s.card);
    // Nothing was cut, or the card covers every cut, so no mask is needed.
    if (region == QRegion(s.overlay))
        return mask;
    mask.apply = true;
    mask.region = region;
    return mask;
}

TutorialOverlayController::TutorialOverlayController(QObject* parent)
    : QObject(parent)
    , source_(QString::fromLatin1(kOverlaySource))
{
}

TutorialOverlayController::~TutorialOverlayController()
{
    detach();
}

void TutorialOverlayController::setBridge(TutorialBridge* bridge)
{
    bridge_ = bridge;
}

// Copes with pointers that are already null: a destroyed host clears host_ and, as the parent,
// takes the overlay with it. The overlay is hidden first because deleteLater removes it only in a
// later turn of the event loop.
void TutorialOverlayController::detach()
{
    if (host_)
        host_->removeEventFilter(this);
    host_ = nullptr;
    if (overlay_) {
        overlay_->hide();
        overlay_->deleteLater();
    }
    overlay_ = nullptr;
}

bool TutorialOverlayController::attachToHost(QWidget* host)
{
    if (!host)
        return false;
    if (host == host_ && overlay_) {
        syncGeometry();
        overlay_->raise();
        return true;
    }
    // After a failed load host_ is still set with the filter installed, so a retry on the same
    // host goes straight to building a new overlay.
    if (host != host_) {
        detach();
        host_ = host;
        host->installEventFilter(this);
    }

    auto* overlay = new QQuickWidget(host);
    overlay->setAttribute(Qt::WA_AlwaysStackOnTop);
    overlay->setAttribute(Qt::WA_TranslucentBackground);
    qmlmodules::registerAll();
    ui::prepareQmlCard(overlay, bridge_.data(), true);
    overlay->engine()->addImageProvider(QStringLiteral("tutorialclip"), new TutorialClipImageProvider);
    if (bridge_)
        overlay->rootContext()->setContextProperty(QStringLiteral("_tutorialBridge"), bridge_.data());

    // The image provider and context property must be in place by now, because a local document is
    // loaded within this call and its bindings may already use them.
    overlay->setSource(source_);
    if (overlay->status() == QQuickWidget::Error) {
        qCritical().noquote() << "[Tutorial] overlay QML failed to load:" << source_.toString();
        for (const QQmlError& error : overlay->errors())
            qCritical().noquote() << "  " + error.toString();
        overlay->hide();
        overlay->deleteLater();
        return false;
    }
    // Set only after a successful load; until then the early return above cannot mistake a broken
    // overlay for an attached one.
    overlay_ = overlay;
    if (QQuickItem* root = overlay->rootObject(); root && bridge_)
        root->setProperty("bridge", QVariant::fromValue<QObject*>(bridge_.data()));

    // These connections outlive a single overlay, and attaching to another host runs this again;
    // UniqueConnection keeps each slot from being called twice per signal.
    if (bridge_) {
        connect(bridge_, &TutorialBridge::activeChanged, this, &TutorialOverlayController::applyActiveState,
            Qt::UniqueConnection);
        for (auto signal : {&TutorialBridge::stepActivated, &TutorialBridge::cardRectChanged,
                 &TutorialBridge::targetMissingChanged, &TutorialBridge::targetRectChanged,
                 &TutorialBridge::extraTargetRectsChanged, &TutorialBridge::helpRectChanged})
            connect(bridge_, signal, this, &TutorialOverlayController::updateInputMask, Qt::UniqueConnection);
    }
    applyActiveState();
    updateInputMask();
    // A new overlay may not have the host's size yet; when the size changes here, the mask is
    // computed again for the new one.
    syncGeometry();
    overlay->raise();
    qInfo().noquote() << QStringLiteral(
        "[Tutorial] overlay attached, host=%1x%2, qml status=%3, initial visible=%4")
                             .arg(host->width())
                             .arg(host->height())
                             .arg(QLatin1String(statusName(overlay->status())))
                             .arg(overlay->isVisible() ? 1 : 0);
    return true;
}

void TutorialOverlayController::applyActiveState()
{
    if (!overlay_)
        return;
    if (bridge_ && bridge_->active()) {
        overlay_->show();
        overlay_->raise();
        updateInputMask();
    } else {
        overlay_->clearMask();
        overlay_->hide();
    }
}

void TutorialOverlayController::syncGeometry()
{
    if (!overlay_ || !host_)
        return;
    // Only the size is compared, since a child at (0, 0) moves along with its host. An unchanged
    // size emits no signal and leaves the mask alone.
    if (overlay_->width() == host_->width() && overlay_->height() == host_->height())
        return;
    overlay_->setGeometry(0, 0, host_->width(), host_->height());
    updateInputMask();
    Q_EMIT geometrySynced();
}

void TutorialOverlayController::updateInputMask()
{
    if (!overlay_)
        return;
    if (!bridge_ || !bridge_->active()) {
        overlay_->clearMask();
        return;
    }
    OverlayMaskSnapshot s;
    s.overlay = QRect(0, 0, overlay_->width(), overlay_->height());
    s.card = bridge_->cardRect().toAlignedRect();
    // Stays fractional so that the padding is added before rounding, while the card and help
    // rectangles are widened to whole pixels here.
    s.target = bridge_->targetRect();
    s.targetPadding = bridge_->targetPadding();
    for (const QVariant& r : bridge_->extraTargetRects())
        s.extraTargets.append(r.toRectF());
    s.help = bridge_->helpRect().toAlignedRect();
    s.clickThrough = bridge_->clickThrough();
    s.targetMissing = bridge_->targetMissing();
    const OverlayMask mask = computeInputMask(s);
    if (mask.apply)
        overlay_->setMask(mask.region);
    else
        overlay_->clearMask();
}

bool TutorialOverlayController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != host_ || !overlay_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        if (overlay_->isVisible()) {
            syncGeometry();
            overlay_->raise();
        }
        break;
    case QEvent::Show:
        // The overlay was hidden explicitly, so Qt does not show it together with the host; the
        // bridge's state decides again.
        applyActiveState();
        if (overlay_->isVisible()) {
            syncGeometry();
            overlay_->raise();
            // The host's final size is known only once the show has completed.
            QTimer::singleShot(0, this, [this] {
                // Tested again because the host or overlay may be gone, or the tour inactive, by
                // the time this runs. With the controller as context object, the call is dropped
                // if the controller is destroyed first.
                if (host_ && overlay_ && overlay_->isVisible()) {
                    syncGeometry();
                    overlay_->raise();
                }
            });
        }
        break;
    case QEvent::Hide:
        overlay_->hide();
        break;
    default:
        break;
    }
    // The base class returns false, so the host still handles every event watched here.
    return QObject::eventFilter(watched, event);
}

} // namespace ortivex::tutorial

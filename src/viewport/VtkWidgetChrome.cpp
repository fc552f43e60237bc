// The viewport's QML layers (chrome and Alt-key hint banner), the click mask
// of the chrome, the slots where VTK draws the navigation cube and HUD
// elements, the HUD texts and the temporary hints.

#include "viewport/VtkWidget.h"

#include <algorithm>
#include <cmath>

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRegion>
#include <QTimer>

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkRenderer.h>
#include <vtkViewport.h>

#include "core/AppSessionEvents.h"
#include "scene/SettingsStore.h"
#include "scene/QmlModules.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/NavigationCube.h"

namespace {

const QString kChromeSource = QStringLiteral("qrc:/qml_ui/workspace/WorkspaceChrome.qml");
const QString kHintSource = QStringLiteral("qrc:/src/ui/components/tools/sidetools/AltKeyHintOverlay.qml");
constexpr int kHintBannerHeight = 90;
// The patient bar of a workspace window ends 44 px below the top of the view
// (12 px margin, 32 px bar); the banner's pill starts 18 px into the banner.
constexpr int kPatientBarClearance = 36;
constexpr int kDefaultHintMs = 3000;

/// A rectangle from QML: a rect value (Qt.rect) or an object with x, y, width, height.
QRect rectFromVariant(const QVariant& value)
{
    const QRect rect = value.toRect();
    if (!rect.isEmpty())
        return rect;
    const QVariantMap map = value.toMap();
    if (map.isEmpty())
        return {};
    return QRectF(map.value(QStringLiteral("x")).toDouble(), map.value(QStringLiteral("y")).toDouble(),
                  map.value(QStringLiteral("width")).toDouble(), map.value(QStringLiteral("height")).toDouble())
        .toRect();
}

/// Calls SetViewport on the VTK objects that have one; false for others.
bool setTargetViewport(vtkObject* target, const double vp[4])
{
    if (auto* marker = vtkOrientationMarkerWidget::SafeDownCast(target)) {
        marker->SetViewport(vp[0], vp[1], vp[2], vp[3]);
        return true;
    }
    if (auto* viewport = vtkViewport::SafeDownCast(target)) {
        viewport->SetViewport(vp[0], vp[1], vp[2], vp[3]);
        return true;
    }
    return false;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

} // namespace

// ---- creating the layers ----------------------------------------------------------------

QQuickWidget* VtkWidget::createQmlLayer()
{
    ortivex::qmlmodules::registerAll(); // the layers' QML imports the shell's bridge module
    auto* layer = new QQuickWidget(this);
    layer->setResizeMode(QQuickWidget::SizeRootObjectToView);
    layer->setClearColor(Qt::transparent);
    layer->setAttribute(Qt::WA_AlwaysStackOnTop, true);
    layer->setAttribute(Qt::WA_TranslucentBackground, true);
    layer->engine()->addImportPath(QStringLiteral("qrc:/qml_ui"));
    QQmlContext* context = layer->rootContext();
    SettingsStore* settings = SettingsStore::instance();
    context->setContextProperty(QStringLiteral("vtkWidget"), this);
    context->setContextProperty(QStringLiteral("translationsData"), QVariant(settings->translations()));
    context->setContextProperty(QStringLiteral("_langBridge"), settings); // language and translations for OrtivexLang
    return layer;
}

void VtkWidget::setupAltKeyHintOverlay()
{
    altHintOverlay_ = createQmlLayer();
    altHintOverlay_->setObjectName(QStringLiteral("altKeyHintOverlay"));
    altHintOverlay_->setSource(QUrl(kHintSource));
    layoutHintOverlay();
    altHintOverlay_->hide();
    connect(this, &VtkWidget::altGatedToolLabelChanged, altHintOverlay_, [this](const QString& label) {
        altHintOverlay_->setVisible(!label.isEmpty());
        if (!label.isEmpty())
            altHintOverlay_->raise();
    });
}

void VtkWidget::layoutHintOverlay()
{
    if (!altHintOverlay_)
        return;
    const int top = chrome_ && hasWorkspaceModel_ ? kPatientBarClearance : 0;
    altHintOverlay_->setGeometry(0, top, width(), kHintBannerHeight);
}

void VtkWidget::setupChromeOverlay()
{
    if (!withChrome_)
        return;
    chrome_ = createQmlLayer();
    chrome_->setObjectName(QStringLiteral("workspaceChrome"));
    layoutChromeOverlay();
    chrome_->hide();
    chrome_->setSource(QUrl(kChromeSource));
    if (QQuickItem* root = chrome_->rootObject())
        root->setSize(chrome_->size());
    if (chrome_->status() == QQuickWidget::Error) {
        for (const QQmlError& error : chrome_->errors())
            qWarning().noquote() << QStringLiteral("[VtkWidget] WorkspaceChrome.qml yükleme hatası:")
                                 << error.toString();
    }
}

// ---- placing the chrome -------------------------------------------------------------------

int VtkWidget::chromeOffset() const
{
    return (chrome_ && chrome_->parentWidget() != this) ? chromeTopInset_ : 0;
}

void VtkWidget::setChromeTopInset(int inset)
{
    chromeTopInset_ = inset;
    layoutChromeOverlay();
}

void VtkWidget::layoutChromeOverlay()
{
    if (!chrome_)
        return;
    QWidget* host = (chromeTopInset_ > 0 && parentWidget()) ? parentWidget() : this;
    if (chrome_->parentWidget() != host) {
        chrome_->setParent(host);
        chrome_->setAttribute(Qt::WA_AlwaysStackOnTop, true);
    }
    if (host == this) {
        chrome_->setGeometry(0, 0, width(), height());
    } else {
        const QRect g = geometry();
        chrome_->setGeometry(QRect(QPoint(g.left(), g.top() - chromeTopInset_), g.bottomRight()));
        chrome_->raise();
    }
    // A hidden widget gets its resize event only when shown: size the QML
    // root now so that the rectangles it reports while hidden are right.
    if (QQuickItem* root = chrome_->rootObject())
        root->setSize(chrome_->size());
    chrome_->setVisible(chromeVisible_); // re-parenting hides a widget
    if (navCubeSlot_[2] > 0 && navCubeSlot_[3] > 0)
        setNavCubeSlot(navCubeSlot_[0], navCubeSlot_[1], navCubeSlot_[2], navCubeSlot_[3]);
    layoutHudSlots();
}

void VtkWidget::setChromeOpaqueRects(const QVariantList& rects)
{
    if (!chrome_)
        return;
    QRegion region;
    if (interactorStyle_)
        interactorStyle_->chromeOpaqueRects.clear();
    const int offset = chromeOffset();
    const QRect viewportRect(0, 0, width(), height());
    // The style compares its rectangles with the interactor's event positions
    // unchanged, so they are stored in interactor pixels (device pixels, origin
    // at the bottom left).
    const double dpr = devicePixelRatioF();
    const int heightPx = static_cast<int>(height() * dpr + 0.5);
    for (const QVariant& value : rects) {
        const QRect rect = rectFromVariant(value);
        if (rect.isEmpty())
            continue;
        region += rect;
        const QRect local = rect.translated(0, -offset).intersected(viewportRect);
        if (local.isEmpty() || !interactorStyle_)
            continue;
        const int px = static_cast<int>(std::floor(local.x() * dpr));
        const int pw = static_cast<int>(std::ceil(local.width() * dpr));
        const int ph = static_cast<int>(std::ceil(local.height() * dpr));
        const int py = heightPx - static_cast<int>(std::floor(local.y() * dpr)) - ph;
        interactorStyle_->chromeOpaqueRects.push_back({px, py, pw, ph});
    }
    chromeVisible_ = !region.isEmpty();
    if (!chromeVisible_) {
        chrome_->hide();
        return;
    }
    chrome_->setMask(region); // outside it, mouse events reach the 3D view
    chrome_->show();
}

// ---- slots for VTK-drawn elements ----------------------------------------------------------

void VtkWidget::setNavCubeSlot(double x, double y, double w, double h)
{
    navCubeSlot_[0] = x;
    navCubeSlot_[1] = y;
    navCubeSlot_[2] = w;
    navCubeSlot_[3] = h;
    // The chrome reports the slot on every layout of its own: a frame only when the cube moved.
    if (navigationCube_ && w > 0 && h > 0
        && navigationCube_->setViewportSlot(x, y - chromeOffset(), w, h, width(), height()))
        requestRender();
}

void VtkWidget::setHudSlot(const QString& id, double x, double y, double w, double h)
{
    HudSlot& slot = hudSlots_[id];
    slot.x = x;
    slot.y = y;
    slot.w = w;
    slot.h = h;
    layoutHudSlots();
}

void VtkWidget::bindHudSlot(const QString& id, vtkObject* target)
{
    hudSlots_[id].target = target;
    layoutHudSlots();
}

void VtkWidget::layoutHudSlots()
{
    const double W = width();
    const double H = height();
    const int offset = chromeOffset();
    bool changed = false;
    for (auto& [id, slot] : hudSlots_) {
        vtkObject* target = slot.target.Get();
        if (!target || slot.w <= 0 || slot.h <= 0)
            continue;
        double vp[4] = {0, 0, 0, 0};
        if (W > 0 && H > 0) {
            const double y = slot.y - offset;
            vp[0] = clamp01(slot.x / W);
            vp[1] = clamp01(1.0 - (y + slot.h) / H);
            vp[2] = clamp01((slot.x + slot.w) / W);
            vp[3] = clamp01(1.0 - y / H);
        }
        if (vp[0] < vp[2] && vp[1] < vp[3] && setTargetViewport(target, vp))
            changed = true;
    }
    // The chrome reports its slots while it lays itself out (a step change
    // moves several at once): one frame follows them all.
    if (changed)
        requestRender();
}

// ---- context properties ----------------------------------------------------------------------

void VtkWidget::setChromeContextProperty(const QString& name, QObject* value)
{
    if (chrome_)
        chrome_->rootContext()->setContextProperty(name, value);
}

void VtkWidget::setWorkspaceModel(QObject* model)
{
    setChromeContextProperty(QStringLiteral("workspaceModel"), model);
    hasWorkspaceModel_ = model != nullptr;
    layoutHintOverlay();
}

// ---- HUD texts ----------------------------------------------------------------------------------

void VtkWidget::setHudInfoSection(const QString& key, const QString& text)
{
    auto it = std::find_if(hudSections_.begin(), hudSections_.end(),
                           [&key](const QPair<QString, QString>& s) { return s.first == key; });
    if (!text.isEmpty()) {
        if (it != hudSections_.end())
            it->second = text;
        else
            hudSections_.push_back({key, text});
    } else if (it != hudSections_.end()) {
        hudSections_.erase(it);
    }
    QStringList texts;
    for (const auto& section : hudSections_)
        texts << section.second;
    const QString joined = texts.join(QStringLiteral("<br>"));
    if (joined == hudInfoText_)
        return;
    hudInfoText_ = joined;
    Q_EMIT hudInfoTextChanged();
}

void VtkWidget::setHudLegend(const QString& title, const QVariantList& rows)
{
    if (title == hudLegendTitle_ && rows == hudLegendRows_)
        return;
    hudLegendTitle_ = title;
    hudLegendRows_ = rows;
    Q_EMIT hudLegendChanged();
}

// ---- temporary hints ------------------------------------------------------------------------------

void VtkWidget::showOverlayHint(const OverlayHintRequestedEvent& hint)
{
    altGatedToolLabel_ = QString::fromUtf8(hint.text.data(), static_cast<qsizetype>(hint.text.size()));
    Q_EMIT altGatedToolLabelChanged(altGatedToolLabel_);
    // Every hint has its own timer and a firing timer always clears the banner,
    // so an earlier hint's timer also ends a later one.
    QTimer::singleShot(hint.durationMs > 0 ? hint.durationMs : kDefaultHintMs, this, [this] {
        altGatedToolLabel_.clear();
        Q_EMIT altGatedToolLabelChanged(altGatedToolLabel_);
    });
}

// ---- navigation cube ---------------------------------------------------------------------------------

void VtkWidget::createNavigationCube()
{
    navigationCube_ = std::make_unique<NavigationCube>();
    if (interactorStyle_)
        interactorStyle_->navigationCube = navigationCube_.get();
    // The render window is only ready once the constructor has returned.
    QTimer::singleShot(0, this, [this] {
        if (!navigationCube_)
            return;
        navigationCube_->setup(sceneLayer_->renderer(), renderWindow());
        // The shell's setting, applied since construction, decides whether it shows.
        navigationCube_->setVisible(navCubeVisible_);
        navigationCube_->refreshLabels();
    });
}

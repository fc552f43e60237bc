#include "ui/components/dialogs/AppDialog.h"

#include "ui/components/dialogs/QmlCardContext.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>
#include <limits>

namespace {
int roundToInt(double v)
{
    const double r = std::round(v);
    if (!(r > std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (!(r < std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}
} // namespace

AppDialog::AppDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

AppDialog::~AppDialog()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool AppDialog::closesOnOutsideClick() const { return true; }

/// A press beside a popup dialog, and the release that followed it while the
/// popup was still up, handed to the widget under the pointer afterwards.
struct AppDialog::PressReplay {
    QPoint at; ///< global, whole pixels
    QPointF global;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    bool released = false;
    bool handed = false; ///< a later release goes its normal way

    void handOn()
    {
        handed = true;
        QWidget* target = QApplication::widgetAt(at);
        if (!target || QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return;
        const QPointF local = target->mapFromGlobal(global);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, button, buttons, modifiers);
        QCoreApplication::sendEvent(target, &press);
        if (!released)
            return; // the real release follows
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(target, &release);
    }
};

bool AppDialog::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonRelease && replay_ && !replay_->handed && !replay_->released) {
        replay_->released = true; // handed on with its press
        return true;
    }
    if (type != QEvent::MouseButtonPress)
        return false;
    if (!closesOnOutsideClick() || !isVisible())
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF global = mouse->globalPosition();
    const QPoint press(roundToInt(global.x()), roundToInt(global.y()));
    const QRect area(mapToGlobal(QPoint(0, 0)), size());
    if (area.contains(press))
        return false;
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    if (windowType() != Qt::Popup)
        return false;
    if (replay_)
        return true; // one press closes it; it is handed on already
    replay_ = std::make_shared<PressReplay>(
        PressReplay {press, global, mouse->button(), mouse->buttons(), mouse->modifiers()});
    QTimer::singleShot(0, qApp, [replay = replay_] { replay->handOn(); });
    return true;
}

void AppDialog::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

QQuickWidget* AppDialog::buildQmlCard(const QString& source, bool withTranslations,
                                      const std::function<void(QQuickWidget*)>& beforeLoad)
{
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* quick = new QQuickWidget(this);
    ortivex::ui::prepareQmlCard(quick, this, withTranslations);
    if (beforeLoad)
        beforeLoad(quick);
    quick->setSource(QUrl(source));
    ortivex::ui::reportQmlCardErrors(quick, metaObject()->className());
    layout->addWidget(quick);
    // The card takes the keys as soon as the dialog shows: the field the card
    // gives focus gets what the user types without a click first.
    quick->setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(quick);
    quick->setFocus(); // taken when the dialog's window becomes active
    return quick;
}

void AppDialog::fitToCard(QQuickWidget* quick)
{
    adjustSize();
    QQuickItem* root = quick ? quick->rootObject() : nullptr;
    if (!root)
        return;
    const auto fit = [this, root] {
        const int cardHeight = qCeil(root->implicitHeight());
        if (cardHeight <= 0 || cardHeight == height())
            return;
        resize(width(), cardHeight);
        centreOnParentOrScreen();
    };
    // Queued: the card settles inside the scene's render, which must not be
    // resized under it.
    connect(root, &QQuickItem::implicitHeightChanged, this, fit, Qt::QueuedConnection);
    fit();
}

void AppDialog::centreOnParentOrScreen()
{
    QRect area;
    if (QWidget* owner = parentWidget())
        area = owner->window()->geometry();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    else
        return;
    move(area.center() - rect().center());
}

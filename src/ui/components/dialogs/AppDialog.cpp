#include "ui/components/dialogs/AppDialog.h"

#include "ui/components/dialogs/QmlCardContext.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWidget>
#include <QScreen>
#include <QStyleOption>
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

bool AppDialog::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched);
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    if (!closesOnOutsideClick() || !isVisible())
        return false;
    const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
    const QPoint press(roundToInt(global.x()), roundToInt(global.y()));
    const QRect area(mapToGlobal(QPoint(0, 0)), size());
    if (!area.contains(press))
        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    return false;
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

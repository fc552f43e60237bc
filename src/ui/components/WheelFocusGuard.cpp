/*
 * Filters the application's events so that an unfocused value control neither takes the wheel nor
 * gains focus from it. The filter acts on two event types: polish adjusts the focus policy of
 * controls created later, while install handles those already there, and wheel is redirected to an
 * enclosing scroll area or ignored.
 */
#include "ui/components/WheelFocusGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

constexpr const char* kGuardName = "ortivexWheelFocusGuard";

bool isValueControl(const QObject* object)
{
    if (qobject_cast<const QAbstractSpinBox*>(object) || qobject_cast<const QComboBox*>(object))
        return true;
    // QScrollBar derives from QAbstractSlider, so it has to be excluded explicitly.
    return qobject_cast<const QAbstractSlider*>(object) && !qobject_cast<const QScrollBar*>(object);
}

void lowerWheelFocus(QWidget* widget)
{
    // Only this exact policy is lowered; a control set to click, tab or no focus keeps its
    // setting.
    if (widget->focusPolicy() == Qt::WheelFocus)
        widget->setFocusPolicy(Qt::StrongFocus);
}

QAbstractScrollArea* enclosingScrollArea(QWidget* widget)
{
    for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(parent))
            return area;
        // Stops at the window, so a dialog never scrolls an area of its parent window. The test
        // follows the cast, so a window that is itself a scroll area still counts.
        if (parent->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

WheelFocusGuard::WheelFocusGuard(QObject* parent)
    : QObject(parent)
{
    setObjectName(QString::fromLatin1(kGuardName));
}

void WheelFocusGuard::install()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // The object name marks the installed guard, which is how a second call finds it.
    if (!app || app->findChild<WheelFocusGuard*>(QString::fromLatin1(kGuardName), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new WheelFocusGuard(app));
    for (QWidget* widget : QApplication::allWidgets()) {
        if (isValueControl(widget))
            lowerWheelFocus(widget);
    }
}

bool WheelFocusGuard::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::Polish)
        return false;
    if (!watched->isWidgetType() || !isValueControl(watched))
        return false;
    auto* control = static_cast<QWidget*>(watched);
    if (type == QEvent::Polish) {
        lowerWheelFocus(control);
        return false;
    }
    if (control->hasFocus())
        return false;

    auto* wheel = static_cast<QWheelEvent*>(event);
    if (QAbstractScrollArea* area = enclosingScrollArea(control)) {
        QWidget* viewport = area->viewport();
        const QPointF global = wheel->globalPosition();
        // The position is mapped anew because the viewport has its own coordinates.
        QWheelEvent forwarded(viewport->mapFromGlobal(global), global, wheel->pixelDelta(),
            wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
            wheel->source());
        QCoreApplication::sendEvent(viewport, &forwarded);
        wheel->setAccepted(true);
        return true;
    }
    // Outside a scroll area: refuse it here; a real wheel event then travels on to the parents.
    wheel->ignore();
    return true;
}

/*
 * Filters the mouse events of a spin box's line edit and turns horizontal drags into value
 * changes. A press records position and value, a move past the threshold starts the drag, and each
 * further move computes the value afresh from that start; the release ends it. Presses and plain
 * clicks are passed on to the line edit.
 */
#include "ui/components/SpinScrubber.h"

#include <QAbstractSpinBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int kDragThresholdPx = 4;
constexpr int kPixelsPerStep = 6;
const char* const kAttachedProperty = "spinScrubber";

QLineEdit* editOf(QObject* box)
{
    return box ? box->findChild<QLineEdit*>() : nullptr;
}
} // namespace

SpinScrubber::SpinScrubber(QAbstractSpinBox* box)
    : QObject(box)
    , target(box)
{
}

void SpinScrubber::attach(QAbstractSpinBox* box, const QString& hint)
{
    if (!box || box->property(kAttachedProperty).toBool())
        return;
    QLineEdit* edit = editOf(box);
    if (!edit)
        return;
    box->setProperty(kAttachedProperty, true);
    // The filter sits on the line edit because the mouse events over the text go there, not to the
    // box.
    edit->installEventFilter(new SpinScrubber(box));
    edit->setCursor(Qt::SizeHorCursor);
    if (!hint.isEmpty())
        box->setToolTip(box->toolTip().isEmpty() ? hint : box->toolTip() + QLatin1Char('\n') + hint);
}

void SpinScrubber::attachAll(QWidget* root, const QString& hint)
{
    if (!root)
        return;
    for (QAbstractSpinBox* box : root->findChildren<QAbstractSpinBox*>()) {
        // Other QAbstractSpinBox types, such as date editors, are left out since applyOffset can
        // set only these two.
        if (qobject_cast<QDoubleSpinBox*>(box) || qobject_cast<QSpinBox*>(box))
            attach(box, hint);
    }
}

bool SpinScrubber::eventFilter(QObject* watched, QEvent* event)
{
    // Only presses, moves and releases scrub. Other events also arrive while the
    // spin box is being destroyed (its line edit goes last), when the box may
    // no longer be asked anything.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    if (!target || !target->isEnabled() || target->isReadOnly())
        return false;
    auto* edit = qobject_cast<QLineEdit*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        pressed = true;
        dragging = false;
        pressPos = mouse->globalPosition().toPoint();
        if (auto* d = qobject_cast<QDoubleSpinBox*>(target))
            startValue = d->value();
        else if (auto* i = qobject_cast<QSpinBox*>(target))
            startValue = static_cast<double>(i->value());
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        pressed = false;
        if (!dragging)
            return false;
        dragging = false;
        // Pairs with the single setOverrideCursor at drag start; override cursors stack, so the
        // calls must balance.
        QGuiApplication::restoreOverrideCursor();
        if (edit)
            edit->deselect();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressed || !(mouse->buttons() & Qt::LeftButton))
            return false;
        const QPoint pos = mouse->globalPosition().toPoint();
        if (!dragging) {
            const int dx = std::abs(pos.x() - pressPos.x());
            const int dy = std::abs(pos.y() - pressPos.y());
            // A move of 5 across and 6 down does not start a drag; 4 across and 4 down does.
            if (dx < kDragThresholdPx || dx < dy)
                return false;
            dragging = true;
            QGuiApplication::setOverrideCursor(Qt::SizeHorCursor);
            // Measuring from here avoids a jump at the start; the first step comes 6 pixels
            // further on.
            pressPos = pos;
        }
        if (edit)
            edit->deselect();
        // The offset is total, not incremental: moving back restores the start value, and changing
        // a modifier mid-drag rescales the whole offset.
        applyOffset(pos.x() - pressPos.x(), mouse->modifiers());
        return true;
    }
    default:
        return false;
    }
}

void SpinScrubber::applyOffset(int dx, Qt::KeyboardModifiers modifiers)
{
    const double factor = (modifiers & Qt::ControlModifier) ? 10.0 : (modifiers & Qt::ShiftModifier) ? 0.1 : 1.0;
    // Offsets of -5..5 give no step, 20 gives 3 and -20 gives -3.
    const int steps = dx / kPixelsPerStep; // truncates toward zero
    if (auto* d = qobject_cast<QDoubleSpinBox*>(target)) {
        // Never finer than the last shown decimal: with 2 decimals and a step of 0.05, Shift gives
        // 0.005, raised to 0.01.
        const double step = std::max(std::pow(10.0, -d->decimals()), factor * d->singleStep());
        d->setValue(startValue + steps * step);
    } else if (auto* i = qobject_cast<QSpinBox*>(target)) {
        // Whole steps of at least 1: a step of 1 with Shift gives 0.1, rounded to 0 and raised to
        // 1.
        const double step = std::max(std::round(factor * i->singleStep()), 1.0);
        i->setValue(static_cast<int>(std::lround(startValue + steps * step)));
    }
}

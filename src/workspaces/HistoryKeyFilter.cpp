#include "workspaces/HistoryKeyFilter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

/// The text field of a focusable widget: a line edit, or the editor of a
/// number field (which keeps the focus itself); null for anything else.
QLineEdit* textFieldOf(QObject* object)
{
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return edit;
    if (auto* box = qobject_cast<QAbstractSpinBox*>(object))
        return box->findChild<QLineEdit*>();
    return nullptr;
}

} // namespace

HistoryKeyFilter::HistoryKeyFilter(QWidget* scope)
    : QObject(scope)
    , scope_(scope)
{
    qApp->installEventFilter(this);
}

bool HistoryKeyFilter::isUndoKey(const QKeyEvent& event)
{
    const auto mods = event.modifiers() & ~Qt::KeypadModifier;
    return event.key() == Qt::Key_Z && mods == Qt::ControlModifier;
}

bool HistoryKeyFilter::isRedoKey(const QKeyEvent& event)
{
    const auto mods = event.modifiers() & ~Qt::KeypadModifier;
    return (event.key() == Qt::Key_Y && mods == Qt::ControlModifier)
        || (event.key() == Qt::Key_Z && mods == (Qt::ControlModifier | Qt::ShiftModifier));
}

void HistoryKeyFilter::follow(QLineEdit* edit)
{
    disconnect(typed_);
    disconnect(committed_);
    field_ = edit;
    edited_ = false;
    if (!edit)
        return;
    typed_ = connect(edit, &QLineEdit::textEdited, this, [this] { edited_ = true; });
    // A number field sends returnPressed from its editor when Return applies the value.
    committed_ = connect(edit, &QLineEdit::returnPressed, this, [this] { edited_ = false; });
}

bool HistoryKeyFilter::fieldKeeps(const QKeyEvent& event) const
{
    if (!field_ || !edited_ || textFieldOf(QApplication::focusWidget()) != field_)
        return false;
    return isUndoKey(event) ? field_->isUndoAvailable() : field_->isRedoAvailable();
}

bool HistoryKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn: {
        QLineEdit* edit = textFieldOf(watched);
        if (edit && scope_->isAncestorOf(edit))
            follow(edit);
        break;
    }
    case QEvent::FocusOut:
        if (field_ && textFieldOf(watched) == field_)
            follow(nullptr);
        break;
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isUndoKey(*key) && !isRedoKey(*key))
            break;
        QLineEdit* field = textFieldOf(QApplication::focusWidget());
        if (!field || !scope_->isAncestorOf(field) || fieldKeeps(*key))
            break;
        // Neither the field nor its number box may claim the key on its way
        // up: left unaccepted, it goes to the window's undo and redo shortcuts.
        key->ignore();
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QLineEdit;
class QWidget;

/// Lets undo and redo (Ctrl+Z; Ctrl+Y and Ctrl+Shift+Z) reach the workspace
/// window's shortcuts wherever the focus is inside `scope`, number fields
/// included. A text field keeps them for its own text only while the user is
/// editing it: it has the focus, its text was typed since it got the focus
/// (or since Return), and it has that step to undo or redo.
///
/// Watches the application's events (child of `scope`, removed with it).
/// Main thread only.
class HistoryKeyFilter : public QObject {
public:
    explicit HistoryKeyFilter(QWidget* scope);

    /// Whether `event` is one of the undo or redo keys.
    static bool isUndoKey(const QKeyEvent& event);
    static bool isRedoKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QLineEdit* edit);
    bool fieldKeeps(const QKeyEvent& event) const;

    QWidget* scope_ = nullptr;
    QPointer<QLineEdit> field_; ///< the focused text field inside the scope
    bool edited_ = false; ///< its text was typed since focus or Return
    QMetaObject::Connection typed_;
    QMetaObject::Connection committed_;
};

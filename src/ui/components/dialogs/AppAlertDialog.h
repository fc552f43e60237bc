#pragma once

#include "ui/components/dialogs/AppDialog.h"

#include <QString>

class QQuickWidget;

/// Modal alert: title, message, an icon for the kind of message and one OK
/// button, drawn by "qrc:/src/ui/components/dialogs/AppAlertDialog.qml".
/// Accepted by OK and the close button; rejected by an outside press or Escape.
class AppAlertDialog : public AppDialog {
    Q_OBJECT
    Q_PROPERTY(QString title READ titleText CONSTANT)
    Q_PROPERTY(QString message READ messageText CONSTANT)
    Q_PROPERTY(QString type READ typeText CONSTANT)
public:
    /// Kind of alert; any other value shows as a warning.
    enum Kind { Info = 0, Warning = 1, Error = 2 };

    /// `type` is "info", "warning" or "error".
    AppAlertDialog(const QString& title, const QString& message, const QString& type,
                   QWidget* parent = nullptr);

    /// Shows the alert modally (through the dialog provider, so tests can answer
    /// it) and returns when it closes. Callers pass translated texts.
    static void alert(QWidget* parent, const QString& title, const QString& message, Kind kind);

    /// "info" for Info, "error" for Error, "warning" for every other value.
    static QString typeForKind(int kind);

    QString titleText() const { return title; }
    QString messageText() const { return message; }
    QString typeText() const { return type; }

    Q_INVOKABLE void requestClose();

private:
    QString title;
    QString message;
    QString type;
    QQuickWidget* quickWidget = nullptr;
};

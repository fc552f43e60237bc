#pragma once

#include "ui/components/dialogs/AppDialog.h"

#include <QString>

class QQuickWidget;

/// Modal yes/no question: title, message, a cancel and a confirm button,
/// drawn by "qrc:/src/ui/components/dialogs/AppConfirmDialog.qml".
/// Accepted only by the confirm button; the cancel and close buttons, an
/// outside press and Escape reject it.
class AppConfirmDialog : public AppDialog {
    Q_OBJECT
    Q_PROPERTY(QString title READ titleText CONSTANT)
    Q_PROPERTY(QString message READ messageText CONSTANT)
    Q_PROPERTY(QString confirmText READ confirmButtonText CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelButtonText CONSTANT)
public:
    AppConfirmDialog(const QString& title, const QString& message, const QString& confirmText,
                     const QString& cancelText, QWidget* parent = nullptr);

    /// Asks `message` under `title` (through the dialog provider, so tests can
    /// answer it); true exactly when the user confirmed. Empty button texts
    /// become the translated "Yes" and "No".
    static bool ask(QWidget* parent, const QString& title, const QString& message,
                    const QString& confirmText = {}, const QString& cancelText = {});

    QString titleText() const { return title; }
    QString messageText() const { return message; }
    QString confirmButtonText() const { return confirmText; }
    QString cancelButtonText() const { return cancelText; }

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

private:
    QString title;
    QString message;
    QString confirmText;
    QString cancelText;
    QQuickWidget* quickWidget = nullptr;
};

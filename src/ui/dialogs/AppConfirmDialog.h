#pragma once

#include <QString>

class QWidget;

/// The program's modal confirmation question.
class AppConfirmDialog {
public:
    /// Asks `message` under `title`; true when the user confirmed.
    ///
    /// Shown through the dialog provider as a question with the standard Yes
    /// and No buttons, whose texts the button translator gives in the
    /// interface language. Custom button texts (`confirmText`, `cancelText`)
    /// are not shown yet: the answer is the same either way.
    static bool ask(QWidget* parent, const QString& title, const QString& message,
                    const QString& confirmText = {}, const QString& cancelText = {});
};

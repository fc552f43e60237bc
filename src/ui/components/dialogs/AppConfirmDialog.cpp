/*
 * Puts a yes/no question to the user: the static entry passes its texts to the dialog provider,
 * while an instance shows them in a QML card whose buttons end it as accepted or rejected.
 */
#include "ui/components/dialogs/AppConfirmDialog.h"

#include "scene/Lang.h"
#include "ui/dialogs/DialogProvider.h"

AppConfirmDialog::AppConfirmDialog(const QString& title_, const QString& message_, const QString& confirmText_,
                                   const QString& cancelText_, QWidget* parent)
    : AppDialog(parent)
    , title(title_)
    , message(message_)
    , confirmText(confirmText_)
    , cancelText(cancelText_)
{
    quickWidget = buildQmlCard(QStringLiteral("qrc:/src/ui/components/dialogs/AppConfirmDialog.qml"), false);
    // The card must exist before it is measured, and centring relies on the size set here.
    fitToCard(quickWidget);
    centreOnParentOrScreen();
}

bool AppConfirmDialog::ask(QWidget* parent, const QString& title, const QString& message,
                           const QString& confirmText, const QString& cancelText)
{
    const QString yes = confirmText.isEmpty() ? Lang::tr("yes") : confirmText;
    const QString no = cancelText.isEmpty() ? Lang::tr("no") : cancelText;
    return ortivex::ui::DialogProvider::instance().confirm(parent, title, message, yes, no);
}

void AppConfirmDialog::confirm() { accept(); }

void AppConfirmDialog::cancel() { reject(); }

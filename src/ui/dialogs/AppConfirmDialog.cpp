/*
 * Asks a yes/no question through the shared DialogProvider and returns true only for Yes; No is
 * passed as the default, and the two trailing strings are ignored.
 */
#include "ui/dialogs/AppConfirmDialog.h"

#include "ui/dialogs/DialogProvider.h"

bool AppConfirmDialog::ask(QWidget* parent, const QString& title, const QString& message, const QString&,
                           const QString&)
{
    const auto answer = ortivex::ui::DialogProvider::instance().question(
        parent, title, message, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

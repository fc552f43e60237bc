#include "ui/components/dialogs/AppAlertDialog.h"

#include "ui/dialogs/DialogProvider.h"

AppAlertDialog::AppAlertDialog(const QString& title_, const QString& message_, const QString& type_,
                               QWidget* parent)
    : AppDialog(parent)
    , title(title_)
    , message(message_)
    , type(type_)
{
    // A popup sees the press beside it while it waits for its answer: that
    // press closes it and then reaches what it was aimed at, where a modal
    // dialog would drop it.
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_NoMouseReplay); // AppDialog passes the press on itself
    quickWidget = buildQmlCard(QStringLiteral("qrc:/src/ui/components/dialogs/AppAlertDialog.qml"), true);
    fitToCard(quickWidget);
    centreOnParentOrScreen();
}

void AppAlertDialog::alert(QWidget* parent, const QString& title, const QString& message, Kind kind)
{
    ortivex::ui::DialogProvider::instance().alert(parent, title, message, static_cast<int>(kind));
}

QString AppAlertDialog::typeForKind(int kind)
{
    switch (kind) {
    case Info:
        return QStringLiteral("info");
    case Error:
        return QStringLiteral("error");
    default:
        return QStringLiteral("warning");
    }
}

void AppAlertDialog::requestClose() { accept(); }

/*
 * Gives a caller's progress bar a blue or a red look by filling two colours into one style sheet.
 * initTaskProgressBar has to run first: the other functions rely on its 0 to 100 range and hidden
 * text and don't set them again.
 */
#include "ui/components/tools/TaskProgressBar.h"

#include <QProgressBar>
#include <QString>

namespace {

QString taskBarStyle(const char* groove, const char* chunk)
{
    return QStringLiteral(
        "QProgressBar{background:%1;border:none;border-radius:5px;min-height:10px;max-height:10px;}"
        "QProgressBar::chunk{background:%2;border-radius:5px;}")
        .arg(QLatin1String(groove), QLatin1String(chunk));
}

} // namespace

void initTaskProgressBar(QProgressBar* bar)
{
    if (!bar)
        return;
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setStyleSheet(taskBarStyle("#e2e8f0", "#3b82f6"));
    bar->hide();
}

void setTaskProgressActive(QProgressBar* bar, bool active)
{
    if (!bar)
        return;
    if (active) {
        // The theme pass may have replaced the look since the last run.
        bar->setStyleSheet(taskBarStyle("#e2e8f0", "#3b82f6"));
        // Drops the 100 left by the queued look, so a new run starts empty.
        bar->setValue(0);
    }
    bar->setVisible(active);
}

void showTaskProgressQueued(QProgressBar* bar)
{
    if (!bar)
        return;
    bar->setStyleSheet(taskBarStyle("#fee2e2", "#ef4444"));
    bar->setValue(100);
    bar->show();
}

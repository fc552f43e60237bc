// The import page's surface preparation before a scan is open, in the program
// started as main() starts it: the refusal puts its hint on the screen the user
// sees (the 3D view has nothing to render for it) and takes it off again when
// its time is up.
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/ScriptedDialogProvider.h"

#include "scene/Lang.h"
#include "ui/components/tools/ImportTool.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QImage>
#include <QPushButton>
#include <QQuickWidget>
#include <QScreen>

#include <algorithm>
#include <functional>

namespace {

/// What the screen shows over `area` (global pixels).
QImage screenOver(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

int differingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

/// Shows the program's real open dialog; once it is up, `look` sees it and
/// it is cancelled.
class RealOpenDialog : public testsupport::ScriptedDialogProvider {
public:
    std::function<void(QFileDialog*)> look;

protected:
    QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override
    {
        auto* poll = new QTimer;
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll->deleteLater();
            poll->stop();
            look(dialog);
            dialog->reject();
        });
        poll->start();
        return ortivex::ui::DialogProvider::chooseOpenFile(parent, caption, dir, filter);
    }
};

} // namespace

// The open dialog of the import page belongs to the workspace's window: it
// opens over the middle of the window, not in the middle of the screen over
// the import panel at the window's side.
TEST(ImportWithoutScan, TheOpenDialogOpensOverTheWindowAndLeavesThePanelInSight)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started());
    WorkspaceTemplate* workspace = program.openWorkspace(QStringLiteral("Lower Extremity"));
    ASSERT_NE(workspace, nullptr);
    QWidget* window = workspace->window();
    window->setGeometry(40, 40, 1366, 740);
    auto* open = program.find<QAbstractButton>(QStringLiteral("tutorial.import.openFileButton"));
    ASSERT_TRUE(program.waitUntil([&] { return open && open->isVisible(); }));
    program.settle(500);
    auto* page = program.find<ImportTool>();
    ASSERT_NE(page, nullptr);

    auto provider = std::make_shared<RealOpenDialog>();
    bool seen = false;
    provider->look = [&](QFileDialog* dialog) {
        seen = true;
        EXPECT_EQ(dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr, window);
        const QRect onScreen = dialog->frameGeometry();
        const QRect panel(page->mapToGlobal(QPoint(0, 0)), page->size());
        EXPECT_FALSE(onScreen.intersects(panel)) << "the dialog covers the import panel";
        // Qt puts it over the middle, then nudges it as it settles its size.
        const QRect frame = window->frameGeometry();
        const QRect middle = frame.adjusted(frame.width() / 4, frame.height() / 4, -frame.width() / 4, -frame.height() / 4);
        EXPECT_TRUE(middle.contains(onScreen.center())) << "the dialog is not over the window's middle";
    };
    const auto previous = ortivex::ui::DialogProvider::setInstance(provider);
    QTest::mouseClick(open, Qt::LeftButton);
    ortivex::ui::DialogProvider::setInstance(previous);
    EXPECT_TRUE(seen) << "no open dialog showed";
}

// The smoothing of the import page pressed with the mouse in an AFO workspace
// that holds no scan.
TEST(ImportWithoutScan, SmoothingSaysOnScreenThatAScanIsNeeded)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started());
    WorkspaceTemplate* workspace = program.openWorkspace(QStringLiteral("AFO"), QStringLiteral("3d"));
    ASSERT_NE(workspace, nullptr);
    workspace->window()->resize(1440, 900);
    VtkWidget* viewport = program.viewport();
    auto* banner = viewport->findChild<QQuickWidget*>(QStringLiteral("altKeyHintOverlay"));
    ASSERT_NE(banner, nullptr);
    QPushButton* smoothing = nullptr;
    ASSERT_TRUE(program.waitUntil([&] {
        auto* page = program.find<ImportTool>();
        smoothing = page ? testsupport::buttonWithText(page, "apply_smoothing") : nullptr;
        return smoothing && smoothing->isVisible() && smoothing->isEnabled();
    })) << "no smoothing on the import page";
    program.settle(1000);
    const QRect area(banner->mapToGlobal(QPoint(0, 0)), banner->size());
    const QImage before = screenOver(area);

    ASSERT_TRUE(program.clickOn(smoothing, smoothing->rect().center()));
    ASSERT_TRUE(program.waitUntil([&] { return !viewport->altGatedToolLabel().isEmpty(); }));
    EXPECT_EQ(viewport->altGatedToolLabel(), Lang::tr("import_action_needs_scan"));
    program.settle(500);
    // The pill holds a line of text some 38 px high and hundreds wide.
    EXPECT_GT(differingPixels(before, screenOver(area)), 2000) << "the hint is not on the screen";

    ASSERT_TRUE(program.waitUntil([&] { return viewport->altGatedToolLabel().isEmpty(); }, 8000));
    program.settle(500);
    EXPECT_LT(differingPixels(before, screenOver(area)), 50) << "the hint stays on the screen after its time";
}

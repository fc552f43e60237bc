// The import page's surface preparation before a scan is open, in the program
// started as main() starts it: the refusal puts its hint on the screen the user
// sees (the 3D view has nothing to render for it) and takes it off again when
// its time is up.
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"

#include "scene/Lang.h"
#include "ui/components/tools/ImportTool.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPushButton>
#include <QQuickWidget>
#include <QScreen>

#include <algorithm>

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

} // namespace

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

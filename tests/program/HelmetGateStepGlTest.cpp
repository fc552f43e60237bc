// The helmet design workspace's last step as a user sees it, in the program
// started as main() starts it: the manufacturing gate page instead of a
// placeholder, every control inside the window, and the treatment timeline
// strip in the window's main layout.
#include "support/ProgramHarness.h"

#include "ui/components/cranial/CranialTimelineBarWidget.h"
#include "ui/components/tools/HelmetGateState.h"
#include "ui/components/tools/HelmetValidateExportTool.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

/// Whether `widget` lies wholly inside `window` horizontally (it may be scrolled out vertically).
bool insideHorizontally(QWidget* widget, QWidget* window)
{
    const QPoint topLeft = widget->mapTo(window, QPoint(0, 0));
    return topLeft.x() >= 0 && topLeft.x() + widget->width() <= window->width();
}

} // namespace

TEST(HelmetGateStep, TheLastHelmetStepShowsTheManufacturingGateAndTheTimelineStrip)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    WorkspaceTemplate* workspace = program.openWorkspace(QStringLiteral("Head Socket Design"));
    ASSERT_NE(workspace, nullptr);
    QWidget* window = workspace->window();
    window->resize(1440, 900);
    program.settle(200);

    auto* timeline = program.find<CranialTimelineBarWidget>(QStringLiteral("CranialTimelineBar"));
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(timeline->items().isEmpty()); // nothing fills it yet
    EXPECT_FALSE(timeline->isVisible()) << "an empty timeline leaves a blank band above the view";

    // The helmet steps open on a scan only.
    ASSERT_TRUE(program.openScanFromImportPage(testsupport::ProgramHarness::writeHeadScan()));
    WorkspaceModel* model = workspace->workspaceModel();
    model->gotoStep(model->stepCount() - 1);
    program.settle(300);
    ASSERT_EQ(model->currentStepKey(), QStringLiteral("hsd_validate_export"));
    auto* gate = program.find<HelmetValidateExportTool>();
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(program.waitUntil([&] { return gate->isVisible(); }, 5000)) << "the gate page is not shown";

    // A blocked design with the longest values the rows show.
    HelmetGateState state;
    state.shellBuilt = state.railMeasured = state.shellClosed = true;
    state.partsCount = 3;
    state.lockPartsCount = 2;
    state.thinnestWallMm = 2.5;
    state.donningAssessed = true;
    state.undercutMm = 2.0;
    state.synostosisFlagged = state.lambdoidFinding = state.sagittalFinding = true;
    state.blockers = [] { return QStringList {QStringLiteral("No orthotist approval")}; };
    gate->applySessionState(state);
    program.settle(100);

    EXPECT_GT(gate->height(), 500) << "the page is framed by its content, not by the inner scroll area";
    for (QWidget* control : std::initializer_list<QWidget*> {gate->measureButton(),
             gate->exportHelmetButton(), gate->reportButton(), gate->exportLocksButton(),
             gate->exportScanButton(), gate->approvalCheck(), gate->readinessBadge()})
        EXPECT_TRUE(insideHorizontally(control, window)) << control->metaObject()->className();
    // The page scrolls vertically only; nothing is cut off at the side.
    auto* scroll = gate->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
}

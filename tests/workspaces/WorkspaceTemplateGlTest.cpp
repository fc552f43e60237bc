/*
 * Checks when a workspace moves its Toolbox between the side column and the viewport, using real
 * widgets. Docking takes a workspace that supports it, a step that allows it and an attached
 * viewport, and a step change in the model can dock or undock it. The tests set the steps first,
 * then add the viewport to the card's layout and attach it. Parentage shows where the toolbox is,
 * and the layout's margins show whether the viewport kept its inset.
 */
#include "workspaces/WorkspaceTemplate.h"

#include "support/TestUtils.h"
#include "ui/components/Toolbox.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>

#include <set>

namespace {

/// Docks its Toolbox everywhere except on the steps in `noDock`.
class DockingWorkspace : public WorkspaceTemplate {
public:
    // Looked up at each query, so a test fills it before the step change that needs it; left
    // empty, it allows docking on every step.
    std::set<int> noDock;
    bool supportsToolboxDocking() const override { return true; }
    bool allowsDockedToolbox(int step) const override { return noDock.count(step) == 0; }
};

} // namespace

TEST(WorkspaceTemplateDocking, ToolboxMovesBackBeforeAndDocksAfterThePageChange)
{
    DockingWorkspace workspace;
    workspace.noDock = {1};
    workspace.setSteps({"import", "hsd_cranial", "crop"});
    Toolbox* toolbox = workspace.toolbox();
    // The pages may arrive through the event loop, so the test runs it until all three exist, for
    // at most 2000 ms.
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return toolbox->count() == 3; }, 2000));
    workspace.resize(1600, 900);
    workspace.show();

    auto* viewport = new VtkWidget(nullptr, nullptr, false);
    workspace.viewportCardLayout()->addWidget(viewport);
    EXPECT_FALSE(workspace.isToolboxDocked()); // nothing docks before a viewport exists
    workspace.attachViewport(viewport);
    EXPECT_TRUE(workspace.isToolboxDocked());
    EXPECT_TRUE(viewport->isAncestorOf(toolbox));
    EXPECT_TRUE(toolbox->isFullPageMode());
    EXPECT_FALSE(workspace.sideColumn()->isVisible());

    std::vector<bool> dockedAtPageChange;
    // Connected after the first docking, so that just the two page changes below are recorded.
    QObject::connect(toolbox, &QStackedWidget::currentChanged, toolbox,
                     [&] { dockedAtPageChange.push_back(viewport->isAncestorOf(toolbox)); });

    workspace.workspaceModel()->gotoStep(1); // forbids docking: back to the side column first
    EXPECT_FALSE(workspace.isToolboxDocked());
    EXPECT_TRUE(workspace.sideColumn()->isAncestorOf(toolbox));
    EXPECT_TRUE(workspace.sideColumn()->isVisible());
    EXPECT_FALSE(toolbox->isFullPageMode());

    workspace.workspaceModel()->gotoStep(2); // docks again: the page changes first
    EXPECT_TRUE(workspace.isToolboxDocked());
    EXPECT_TRUE(viewport->isAncestorOf(toolbox));
    // Both entries are false: on the way to step 1 the toolbox has left the viewport before the
    // page changes, and on the way to step 2 it enters only afterwards. Either order reversed
    // would record a true.
    EXPECT_EQ(dockedAtPageChange, (std::vector<bool>{false, false}));
    EXPECT_EQ(toolbox->currentIndex(), 2);
}

TEST(WorkspaceTemplateDocking, AThemeChangeLeavesTheDockedViewWhereItIs)
{
    DockingWorkspace workspace;
    workspace.noDock = {1};
    workspace.setSteps({"import", "hsd_cranial", "crop"});
    workspace.resize(1600, 900);
    workspace.show();
    auto* viewport = new VtkWidget(nullptr, nullptr, false);
    workspace.viewportCardLayout()->addWidget(viewport);
    workspace.attachViewport(viewport);
    ASSERT_TRUE(workspace.isToolboxDocked());
    const QMargins docked = workspace.viewportCardLayout()->contentsMargins();
    // Both themes are applied in turn and the margins compared after each, so a style change that
    // resets the docked inset would show.
    for (bool dark : {true, false}) {
        workspace.setDarkMode(dark);
        EXPECT_EQ(workspace.viewportCardLayout()->contentsMargins(), docked) << (dark ? "dark" : "light");
    }
    // A step without docking and back (as the comparison page does): the same margins.
    workspace.workspaceModel()->gotoStep(1);
    // Docking a second time has to arrive at the same margins, so an inset added on top of the old
    // one would fail here.
    workspace.workspaceModel()->gotoStep(2);
    EXPECT_EQ(workspace.viewportCardLayout()->contentsMargins(), docked);
}

TEST(WorkspaceTemplateDocking, WorkspaceWithoutDockingKeepsTheSideColumn)
{
    WorkspaceTemplate workspace;
    workspace.setSteps({"import", "crop"});
    auto* viewport = new VtkWidget(nullptr, nullptr, false);
    workspace.viewportCardLayout()->addWidget(viewport);
    workspace.attachViewport(viewport);
    workspace.workspaceModel()->nextStep();
    EXPECT_FALSE(workspace.isToolboxDocked());
    // The window is not shown in this test, so the check uses parentage; isVisible would be false
    // wherever the toolbox sits.
    EXPECT_TRUE(workspace.sideColumn()->isAncestorOf(workspace.toolbox()));
    int left = 0, top = 0, right = 0, bottom = 0;
    workspace.viewportCardLayout()->getContentsMargins(&left, &top, &right, &bottom);
    EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({4, 4, 4, 4})); // no chrome: no inset
}

#include "tutorial/WorkspaceTemplateController.h"

#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace {

using ortivex::tutorial::WorkspaceTemplateController;

class KeyedWorkspace : public WorkspaceTemplate {
public:
    QString workspaceKey() const override { return QStringLiteral("UE"); }
};

TEST(WorkspaceTemplateController, AnswersFromTheWindowsStepsAndStopsWithIt)
{
    auto workspace = std::make_unique<KeyedWorkspace>();
    workspace->setSteps({QStringLiteral("scan_import"), QStringLiteral("trim"), QStringLiteral("export")});
    WorkspaceModel* model = workspace->workspaceModel();
    model->setStepNames({QStringLiteral("1. Import"), QStringLiteral("2."), QStringLiteral("Export")});
    WorkspaceTemplateController controller(workspace.get());

    EXPECT_EQ(controller.currentWorkspaceKey(), "UE");
    EXPECT_EQ(controller.currentWorkflowStepKey(), "scan_import");
    EXPECT_TRUE(controller.hasWorkflowStep("trim"));
    EXPECT_FALSE(controller.hasWorkflowStep("Trim")); // exact comparison
    EXPECT_FALSE(controller.hasWorkflowStep("Import")); // a name is not a key
    EXPECT_EQ(controller.workflowStepTitle("scan_import"), "Import");
    EXPECT_EQ(controller.workflowStepTitle("trim"), "trim"); // only a numbering: the key
    EXPECT_EQ(controller.workflowStepTitle("unknown"), "unknown");

    QSignalSpy changes(model, &WorkspaceModel::currentStepChanged);
    EXPECT_TRUE(controller.gotoWorkflowStep("scan_import")); // already there
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(controller.gotoWorkflowStep("Import"));
    EXPECT_TRUE(controller.gotoWorkflowStep("export"));
    EXPECT_EQ(controller.currentWorkflowStepKey(), "export");

    workspace.reset();
    EXPECT_EQ(controller.currentWorkspaceKey(), "");
    EXPECT_EQ(controller.currentWorkflowStepKey(), "");
    EXPECT_FALSE(controller.hasWorkflowStep("trim"));
    EXPECT_FALSE(controller.gotoWorkflowStep("trim"));
    EXPECT_EQ(controller.prerequisiteFor("trim"), "");
}

} // namespace

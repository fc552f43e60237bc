// Closing a workspace gives back what it made, in the program started as
// main() starts it: a workspace is opened with a scan, its steps are worked
// and it is closed, five times in a row; after each close the scene's meshes
// with their actors, mappers and pick locators, the 3D view with its
// renderers and render window, the workspace page with its panels and the
// workspace's services (mesh module, command history, tools) are gone, and
// the only 3D view left is the one built ahead for the next workspace.
// Signing out from inside a workspace releases it the same way, and the
// helmet's process-wide baseline head goes with the workspace that made it.
#include "support/LimbFlowSteps.h"
#include "support/MeshFactory.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"

#include "app/WorkspaceRuntime.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "shell/AppShellWindow.h"
#include "shell/QmlBridge.h"
#include "tools/helmet/HelmetSession.h"
#include "ui/components/Toolbox.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWeakPointer.h>

#include <functional>
#include <vector>

using testsupport::MeshFactory;
using testsupport::ProgramFlow;
using testsupport::ProgramHarness;

namespace {

/// What one open workspace made, watched without keeping any of it alive.
struct Watched {
    std::vector<vtkWeakPointer<vtkObject>> vtkObjects;
    std::vector<QPointer<QObject>> qtObjects;

    void add(vtkObject* object)
    {
        if (object)
            vtkObjects.emplace_back(object);
    }
    void watch(const ProgramHarness& program)
    {
        const WorkspaceRuntime& runtime = program.runtime();
        if (runtime.meshModule)
            for (const auto& [name, mesh] : runtime.meshModule->getMeshHandler()->meshes) {
                add(mesh->polyData);
                add(mesh->mapper);
                add(mesh->actor);
            }
        if (VtkWidget* view = runtime.viewport) {
            vtkRenderer* scene = view->sceneLayer()->renderer();
            add(scene);
            add(scene ? scene->GetRenderWindow() : nullptr);
            add(view->overlayLayer() ? view->overlayLayer()->renderer() : nullptr);
            qtObjects.emplace_back(view);
        }
        qtObjects.emplace_back(runtime.workspace);
        qtObjects.emplace_back(runtime.workspace ? runtime.workspace->toolbox() : nullptr);
    }
    int aliveVtk() const
    {
        int alive = 0;
        for (const auto& object : vtkObjects)
            alive += object ? 1 : 0;
        return alive;
    }
    int aliveQt() const
    {
        int alive = 0;
        for (const auto& object : qtObjects)
            alive += object ? 1 : 0;
        return alive;
    }
};

template <typename T> int widgetsOfType()
{
    int n = 0;
    for (QWidget* widget : QApplication::allWidgets())
        n += qobject_cast<T*>(widget) ? 1 : 0;
    return n;
}

/// After a close: the runtime holds no workspace service and nothing the
/// workspace made is alive.
void expectReleased(const ProgramHarness& program, const Watched& made)
{
    const WorkspaceRuntime& runtime = program.runtime();
    EXPECT_EQ(runtime.workspace, nullptr);
    EXPECT_EQ(runtime.viewport, nullptr);
    EXPECT_EQ(runtime.meshModule, nullptr);
    EXPECT_EQ(runtime.commandManager, nullptr);
    EXPECT_EQ(runtime.toolContainer, nullptr);
    EXPECT_EQ(runtime.toolManager, nullptr);
    EXPECT_EQ(made.aliveVtk(), 0) << "meshes, mappers, actors, renderers or the render window stayed";
    EXPECT_EQ(made.aliveQt(), 0) << "the page, its Toolbox or its 3D view stayed";
    EXPECT_EQ(widgetsOfType<WorkspaceTemplate>(), 0);
    // The view built ahead for the next workspace, once prepared, is the only one.
    EXPECT_LE(widgetsOfType<VtkWidget>(), 1);
}

struct WorkspaceCase {
    const char* name;
    /// Loads the scan and works the main steps; whether they came up.
    std::function<bool(ProgramHarness&, ProgramFlow&)> work;
};

bool workHead(ProgramHarness& program, ProgramFlow& flow)
{
    return testsupport::openWorkspaceWithScan(program, flow, QStringLiteral("Head Socket Analyses"),
               MeshFactory::ellipsoidHead(), QStringLiteral("teardown-head.ply"))
        && flow.goToStep(QStringLiteral("head_slicer")) && flow.goToStep(QStringLiteral("cranial_capture"));
}

bool workLeg(ProgramHarness& program, ProgramFlow& flow)
{
    return testsupport::openWorkspaceWithScan(program, flow, QStringLiteral("Lower Extremity"),
               MeshFactory::taperedLegWithFoot(), QStringLiteral("teardown-leg.ply"))
        && testsupport::alignRimUpFromPage(program, flow) && flow.goToStep(QStringLiteral("limb_lengthening"))
        && flow.goToStep(QStringLiteral("ring"));
}

class WorkspaceTeardown : public testing::TestWithParam<WorkspaceCase> { };

} // namespace

TEST_P(WorkspaceTeardown, FiveOpenAndCloseCyclesLeaveNoSceneNoPipelineAndNoPage)
{
    ProgramHarness program;
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    ProgramFlow flow(program, QStringLiteral("teardown-screens"));
    for (int cycle = 1; cycle <= 5; ++cycle) {
        SCOPED_TRACE(testing::Message() << "cycle " << cycle);
        ASSERT_TRUE(GetParam().work(program, flow)) << "the workspace's steps did not come up";
        Watched made;
        made.watch(program);
        ASSERT_GE(made.aliveVtk(), 6) << "the scan, its pipeline and the view's renderers";

        ASSERT_TRUE(program.closeWorkspace()) << "the welcome page did not come back";
        expectReleased(program, made);
    }
}

TEST(WorkspaceTeardownOnSignOut, SigningOutInsideAWorkspaceReleasesItAsClosingDoes)
{
    ProgramHarness program;
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    ProgramFlow flow(program, QStringLiteral("teardown-screens"));
    ASSERT_TRUE(workHead(program, flow)) << "the workspace's steps did not come up";
    Watched made;
    made.watch(program);
    ASSERT_GE(made.aliveVtk(), 6) << "the scan, its pipeline and the view's renderers";

    QmlBridge::instance()->logout();
    ASSERT_TRUE(program.waitUntil([&] {
        return program.shell()->isShowingWelcome() && !program.shell()->currentWorkspaceWidget();
    })) << "the workspace page stayed after signing out";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    program.settle(100);
    expectReleased(program, made);
}

TEST(WorkspaceTeardownOfHelmetBaseline, ClosingTheWorkspaceEmptiesTheBaselineHeadSlot)
{
    ProgramHarness program;
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    ProgramFlow flow(program, QStringLiteral("teardown-screens"));
    ASSERT_TRUE(testsupport::openWorkspaceWithScan(program, flow, QStringLiteral("Head Socket Design"),
        MeshFactory::ellipsoidHead(), QStringLiteral("teardown-helmet-head.ply")));
    // What the target step leaves there: a copy of the head it started from.
    vtkWeakPointer<vtkPolyData> baseline;
    {
        auto head = MeshFactory::ellipsoidHead();
        baseline = head;
        setHelmetBaselineHead(head);
    }
    ASSERT_TRUE(baseline);

    ASSERT_TRUE(program.closeWorkspace()) << "the welcome page did not come back";
    EXPECT_EQ(helmetBaselineHead(), nullptr);
    EXPECT_FALSE(baseline) << "the baseline head outlived its workspace";
}

INSTANTIATE_TEST_SUITE_P(Program, WorkspaceTeardown,
    testing::Values(WorkspaceCase {"HeadAnalysis", workHead}, WorkspaceCase {"LowerExtremity", workLeg}),
    [](const testing::TestParamInfo<WorkspaceCase>& info) { return std::string(info.param.name); });

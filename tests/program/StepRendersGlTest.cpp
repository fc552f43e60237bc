// A step change draws the 3D view once, in the program started as main()
// starts it: every handler that changes the scene on a step change asks for
// the frame, and the one paint that follows draws them all. On a
// million-triangle scan and the software renderer each extra frame is a
// pause of seconds.
#include "support/LimbFlowSteps.h"
#include "support/MeshFactory.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"

#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>

#include <cstdio>
#include <string>
#include <utility>

namespace {

/// Counts the frames the render window starts.
struct FrameCounter {
    explicit FrameCounter(vtkRenderWindow* window)
        : window_(window)
    {
        auto command = vtkSmartPointer<vtkCallbackCommand>::New();
        command->SetClientData(&frames);
        command->SetCallback(
            [](vtkObject*, unsigned long, void* count, void*) { ++*static_cast<int*>(count); });
        tag_ = window_->AddObserver(vtkCommand::StartEvent, command);
    }
    ~FrameCounter() { window_->RemoveObserver(tag_); }
    int frames = 0;

private:
    vtkRenderWindow* window_;
    unsigned long tag_ = 0;
};

/// Until a second passes without a frame (at most 90 s): whether the view came to rest.
bool waitForRest(testsupport::ProgramHarness& program, FrameCounter& counter)
{
    for (int second = 0; second < 90; ++second) {
        counter.frames = 0;
        program.settle(1000);
        if (counter.frames == 0)
            return true;
    }
    return false;
}

/// Goes to step `key` as the step rail does, and checks the change drew no
/// frame itself and the paint that follows drew one (`frames`: a step whose
/// tool reads the scan on a worker draws what it read when it comes, which
/// a quick worker may bring before that paint).
void expectOneFrameEntering(testsupport::ProgramHarness& program, WorkspaceTemplate* workspace,
    FrameCounter& counter, const QString& key, std::pair<int, int> frames = {1, 1})
{
    const int step = static_cast<int>(workspace->toolIds().indexOf(key));
    ASSERT_GE(step, 0) << key.toStdString();
    counter.frames = 0;
    std::printf("entering step %s\n", key.toStdString().c_str());
    std::fflush(stdout);
    workspace->workspaceModel()->gotoStep(step);
    ASSERT_EQ(workspace->workspaceModel()->currentStep(), step) << key.toStdString();
    EXPECT_EQ(counter.frames, 0) << "a frame was drawn inside the change to " << key.toStdString();
    EXPECT_TRUE(program.waitUntil([&] { return counter.frames > 0; }, 10000)) << key.toStdString() << ": no frame";
    program.settle(200);
    EXPECT_GE(counter.frames, frames.first) << "frames drawn on entering " << key.toStdString();
    EXPECT_LE(counter.frames, frames.second) << "frames drawn on entering " << key.toStdString();
}

} // namespace

TEST(StepRenders, AStepChangeOverTheScanDrawsTheViewOnce)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    WorkspaceTemplate* workspace = program.openWorkspace(QStringLiteral("Head Socket Analyses"));
    ASSERT_NE(workspace, nullptr);
    const QString scan = testsupport::ProgramHarness::writeHeadScan();
    ASSERT_FALSE(scan.isEmpty());
    ASSERT_TRUE(program.openScanFromImportPage(scan));
    program.settle(500);
    VtkWidget* view = program.viewport();
    ASSERT_NE(view, nullptr);
    WorkspaceModel* model = workspace->workspaceModel();
    const QStringList steps = workspace->toolIds();

    FrameCounter counter(view->renderWindow());
    // Forth and back over the steps that show the scan as it is. (The photo
    // capture step draws a picture of each standard view as its work, and
    // the comparison step is a page of its own.)
    const QStringList shown {
        QStringLiteral("import"), QStringLiteral("head_align"), QStringLiteral("head_slicer")};
    QList<int> order;
    for (const QString& key : shown.mid(1))
        order << static_cast<int>(steps.indexOf(key));
    order << static_cast<int>(steps.indexOf(shown.at(1))) << static_cast<int>(steps.indexOf(shown.at(0)));
    ASSERT_FALSE(order.contains(-1)) << steps.join(QLatin1Char(' ')).toStdString();
    // The slicer places its automatic slices once per scan, drawing each as
    // it comes (work of that step, not of the step change): that visit is
    // made first, and the view left to come to rest.
    model->gotoStep(order.at(1));
    ASSERT_TRUE(waitForRest(program, counter)) << "the slicer step kept drawing";
    model->gotoStep(0);
    ASSERT_TRUE(waitForRest(program, counter));
    for (int step : order) {
        ASSERT_TRUE(workspace->stepUsesViewport(step)) << steps.at(step).toStdString();
        expectOneFrameEntering(program, workspace, counter, steps.at(step));
    }
}

TEST(StepRenders, TheLimbStepsAfterTheLengtheningDrawTheViewOnce)
{
    testsupport::ProgramHarness program;
    testsupport::ProgramFlow flow(program, QStringLiteral("step-renders-limb"));
    ASSERT_TRUE(testsupport::openWorkspaceWithScan(program, flow, QStringLiteral("Lower Extremity"),
        testsupport::MeshFactory::taperedLegWithFoot(), QStringLiteral("step-renders-leg.ply")));
    ASSERT_TRUE(flow.goToStep(QStringLiteral("limb_lengthening")));
    VtkWidget* view = program.viewport();
    ASSERT_NE(view, nullptr);
    FrameCounter counter(view->renderWindow());
    // The lengthening builds its preview on a worker and draws it when it comes.
    ASSERT_TRUE(waitForRest(program, counter)) << "the lengthening step kept drawing";
    WorkspaceTemplate* workspace = program.workspace();
    ASSERT_NE(workspace, nullptr);
    // Crop again after the grow: the grow's panel leaves the dock and Crop's
    // comes in, repaints of the view that ask for no frame.
    for (const char* key : {"sculpt", "ring", "crop", "leg_edge_curl", "splint_grow", "crop"}) {
        const bool readsTheScan = std::string(key) == "leg_edge_curl";
        expectOneFrameEntering(program, workspace, counter, QString::fromLatin1(key),
            readsTheScan ? std::pair {1, 2} : std::pair {1, 1});
        ASSERT_TRUE(waitForRest(program, counter)) << key;
    }
    // The same in the dark theme, whose panels and cards are styled anew.
    workspace->workspaceModel()->setDarkMode(true);
    ASSERT_TRUE(view->darkMode());
    ASSERT_TRUE(waitForRest(program, counter)) << "the theme change kept drawing";
    for (const char* key : {"splint_grow", "crop"}) {
        SCOPED_TRACE("dark theme");
        expectOneFrameEntering(program, workspace, counter, QString::fromLatin1(key));
        ASSERT_TRUE(waitForRest(program, counter)) << key;
    }
}

/*
 * Runs ApplyInsolesShellCommand on a small scene and checks what it leaves in the mesh map, the
 * view and the undo stack. The fixture stores a grid as "default", and its commands put the shell
 * they get from a service under "insoles_shell". Tests choose the outcome by swapping
 * `service.shell` before the command runs, since the command asks for the shell only on execution.
 * Callbacks land in `results`, so both the outcome and the number of reports can be checked.
 */
#include "tools/insoles/ApplyInsolesShellCommand.h"
#include "core/CommandManager.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/FakeInsolesShellCreatorService.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <stdexcept>

namespace {

// Fails by exception, where the fake service can only fail by handing back a null or empty shell.
class ThrowingShellService : public IInsolesShellCreatorService {
public:
    vtkSmartPointer<vtkPolyData> createShell(vtkPolyData*, const InsolesShellParameters&) const override
    {
        throw std::runtime_error("shell build failed");
    }
};

class ApplyInsolesShellCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Mesh foot(testsupport::MeshFactory::flatGrid(8, 4, 10.0));
        // Values unlike VTK's defaults (white, specular 0), so a shell that shows them must have
        // taken them from the scan.
        foot.actor->GetProperty()->SetColor(0.9, 0.7, 0.5);
        foot.actor->GetProperty()->SetSpecular(0.4);
        scene.getMeshHandler()->setMesh("default", foot);
        service.shell = testsupport::MeshFactory::cube(20.0, 1);
    }

    // Looks the shell up afresh on each call, with find so that a missing entry gives null and is
    // not inserted. The map owns the mesh: fetch it again after execute, undo or redo instead of
    // keeping the pointer.
    Mesh* shellMesh()
    {
        auto& meshes = scene.getMeshHandler()->meshes;
        auto it = meshes.find("insoles_shell");
        return it == meshes.end() ? nullptr : it->second.get();
    }
    std::unique_ptr<ApplyInsolesShellCommand> command(const IInsolesShellCreatorService* shellService)
    {
        auto cmd = std::make_unique<ApplyInsolesShellCommand>(
            &scene, &view, shellService, InsolesShellParameters {}, "default", "insoles_shell");
        // The callback writes to the fixture, so the command must not run after the fixture is
        // gone.
        cmd->onFinished = [this](bool ok) { results.push_back(ok); };
        return cmd;
    }

    MeshModule scene;
    testsupport::SceneViewSpy view;
    testsupport::FakeInsolesShellCreatorService service;
    // Declared after the scene, view and service, so it is destroyed before them: the commands in
    // its history were given their addresses.
    CommandManager manager;
    std::vector<bool> results;
};

TEST_F(ApplyInsolesShellCommandTest, NewShellLooksLikeTheScanAndUndoRemovesIt)
{
    ASSERT_TRUE(manager.executeCommand(command(&service)));
    EXPECT_EQ(results, std::vector<bool> {true});
    EXPECT_EQ(service.lastSource, scene.getMeshHandler()->meshes.at("default")->polyData.Get());
    EXPECT_EQ(service.lastParameters.subdivisionLevels, 1);
    ASSERT_TRUE(shellMesh());
    // Kept to ask the view about this very actor after undo, when the mesh entry is gone.
    vtkActor* created = shellMesh()->actor;
    EXPECT_TRUE(view.hasProp(created));
    EXPECT_DOUBLE_EQ(created->GetProperty()->GetColor()[0], 0.9);
    EXPECT_DOUBLE_EQ(created->GetProperty()->GetSpecular(), 0.4);
    EXPECT_EQ(manager.undoStack().size(), 1u);

    manager.undo();
    EXPECT_FALSE(shellMesh());
    EXPECT_FALSE(view.hasProp(created));
    manager.redo();
    ASSERT_TRUE(shellMesh());
    EXPECT_EQ(shellMesh()->polyData->GetNumberOfPoints(), service.shell->GetNumberOfPoints());
    EXPECT_TRUE(view.hasProp(shellMesh()->actor));
    EXPECT_EQ(service.calls, 1) << "redo reuses the built shell";
    EXPECT_EQ(results.size(), 1u) << "redo does not report again";
}

TEST_F(ApplyInsolesShellCommandTest, ShellOverAnEarlierOneComesBackOnUndo)
{
    manager.executeCommand(command(&service));
    // Read before the second command replaces the entry; cubes with 1 and 3 subdivisions tell the
    // two shells apart by point count.
    const vtkIdType earlierPoints = shellMesh()->polyData->GetNumberOfPoints();
    service.shell = testsupport::MeshFactory::cube(20.0, 3);
    manager.executeCommand(command(&service));
    EXPECT_EQ(shellMesh()->polyData->GetNumberOfPoints(), service.shell->GetNumberOfPoints());
    EXPECT_EQ(view.shown.size(), 1u) << "the earlier shell's actor left the view";

    manager.undo();
    ASSERT_TRUE(shellMesh());
    EXPECT_EQ(shellMesh()->polyData->GetNumberOfPoints(), earlierPoints);
    EXPECT_TRUE(view.hasProp(shellMesh()->actor));
    EXPECT_EQ(view.shown.size(), 1u);
}

TEST_F(ApplyInsolesShellCommandTest, FailedBuildsChangeNothingAndAreNotRecorded)
{
    service.shell = vtkSmartPointer<vtkPolyData>::New(); // no points
    manager.executeCommand(command(&service));
    service.shell = nullptr;
    manager.executeCommand(command(&service));
    MeshModule noScan;
    // Run directly instead of through the manager, so that the command is still at hand to be
    // asked whether it records itself.
    ApplyInsolesShellCommand withoutSource(&noScan, &view, &service, {}, "default", "insoles_shell");
    // Starts as true, so the false expected below also proves that the callback ran.
    bool reported = true;
    withoutSource.onFinished = [&](bool ok) { reported = ok; };
    withoutSource.execute();

    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(results, (std::vector<bool> {false, false}));
    EXPECT_FALSE(reported);
    EXPECT_FALSE(withoutSource.recordsInHistory());
    EXPECT_FALSE(shellMesh());
    EXPECT_TRUE(manager.undoStack().empty());
    EXPECT_TRUE(view.shown.empty());
}

TEST_F(ApplyInsolesShellCommandTest, ExceptionReportsFailureAndPropagates)
{
    ThrowingShellService throwing;
    auto cmd = command(&throwing);
    // The callback has to report before the exception leaves execute(): the caller gets the
    // exception and `results` still holds one false.
    EXPECT_THROW(cmd->execute(), std::runtime_error);
    EXPECT_EQ(results, std::vector<bool> {false});
    EXPECT_FALSE(cmd->recordsInHistory());
}

} // namespace

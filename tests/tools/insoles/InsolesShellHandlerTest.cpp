/*
 * Checks the handler that builds the insole shell from the "default" mesh and keeps it in the
 * scene as "insoles_shell". An apply request replaces the shell as one undoable step and is
 * answered with an applied event that carries success and a message. A refresh request rebuilds a
 * shell that already exists, with no history step and no answer. The fixture collects the answers,
 * and the tests compare them with the scene, the view and the undo stack.
 */
#include "tools/insoles/InsolesShellHandler.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"
#include "tools/insoles/InsolesShellEvents.h"
#include "tools/sculpt/SculptEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyData.h>

#include <string>
#include <vector>

namespace {

// A cropped sole stand-in: an open plate, tilted so that its walls have height.
vtkSmartPointer<vtkPolyData> sole(double lift)
{
    // The height grows by 2 for every 10 in x. The lift moves the whole plate, so shells built
    // from different soles can be told apart by their top.
    auto plate = testsupport::MeshFactory::flatGrid(6, 4, 10.0);
    for (vtkIdType i = 0; i < plate->GetNumberOfPoints(); ++i) {
        double p[3];
        plate->GetPoint(i, p);
        p[2] = lift + 0.2 * p[0];
        plate->GetPoints()->SetPoint(i, p);
    }
    return plate;
}

class InsolesShellHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.getMeshHandler()->setMesh("default", Mesh(sole(0.0)));
        handler.subscribeToEvents();
        bus.subscribe<InsolesShellAppliedEvent>(
            [this](InsolesShellAppliedEvent& e) { applied.push_back(e); });
    }

    // Looks the shell up afresh each time and returns null when there is none, so no test keeps a
    // pointer to a mesh that an apply or undo has replaced.
    Mesh* shell() const
    {
        auto& meshes = scene.getMeshHandler()->meshes;
        const auto it = meshes.find("insoles_shell");
        return it == meshes.end() ? nullptr : it->second.get();
    }
    // Element 5 of the bounds is the largest z. The shell is dereferenced unchecked, so a test has
    // to make sure that it exists.
    double shellTop() const { return shell()->polyData->GetBounds()[5]; }
    // Looks at the latest answer alone. The ASSERT leaves just this helper, so the calling test
    // carries on after a failure.
    void expectLast(bool success, const char* key) const
    {
        ASSERT_FALSE(applied.empty());
        EXPECT_EQ(applied.back().success, success);
        EXPECT_EQ(applied.back().message, Lang::tr(key).toStdString());
    }

    // Mutable so that the const helpers above can reach the mesh handler.
    mutable MeshModule scene;
    testsupport::SceneViewSpy view;
    CommandManager commands;
    EventBus bus;
    InsolesShellHandler handler {InsolesShellContext {&scene, &view, &commands, &bus}};
    std::vector<InsolesShellAppliedEvent> applied;
};

TEST_F(InsolesShellHandlerTest, ApplyTwiceReplacesTheShellAndUndoWalksBack)
{
    bus.publish(ApplyInsolesShellRequestedEvent {});
    expectLast(true, "ins_shell_done");
    ASSERT_TRUE(shell());
    EXPECT_TRUE(view.hasProp(shell()->actor));
    const double firstTop = shellTop();

    scene.getMeshHandler()->meshes.at("default")->replacePolyData(sole(10.0));
    bus.publish(ApplyInsolesShellRequestedEvent {});
    expectLast(true, "ins_shell_done");
    // The sole was lifted from 0 to 10, so a shell made from the new sole is higher by the same
    // amount; an unchanged top would mean the old shell was kept.
    EXPECT_NEAR(shellTop(), firstTop + 10.0, 1e-9);
    // There is one shell in the scene but two steps in the history, since replacing it is a step
    // of its own.
    EXPECT_EQ(commands.undoStack().size(), 2u);

    // The first undo must bring back the earlier shell, not just remove the newer one; the second
    // returns to a scene without a shell.
    commands.undo();
    ASSERT_TRUE(shell());
    EXPECT_NEAR(shellTop(), firstTop, 1e-9);
    commands.undo();
    EXPECT_FALSE(shell());
}

TEST_F(InsolesShellHandlerTest, RefusalsReportAndChangeNothing)
{
    // The cube is closed and has no rim for walls, so the build itself fails.
    scene.getMeshHandler()->meshes.at("default")->replacePolyData(testsupport::MeshFactory::cube(40.0, 2));
    bus.publish(ApplyInsolesShellRequestedEvent {});
    expectLast(false, "ins_shell_failed");
    EXPECT_FALSE(shell());
    EXPECT_TRUE(commands.undoStack().empty());

    // A usable sole is put back first, so that the refusal below can come from nothing but the
    // lease.
    scene.getMeshHandler()->meshes.at("default")->replacePolyData(sole(0.0));
    {
        // While the lease is held, the history takes no new step and the handler has to refuse
        // before it touches the scene. The lease ends with this block, so it cannot influence the
        // case after it.
        auto lease = commands.acquireHistoryLease();
        ASSERT_TRUE(lease);
        bus.publish(ApplyInsolesShellRequestedEvent {});
        expectLast(false, "ins_shell_busy");
        EXPECT_FALSE(shell());
    }

    scene.getMeshHandler()->meshes.erase("default");
    bus.publish(ApplyInsolesShellRequestedEvent {});
    expectLast(false, "ins_shell_no_mesh");
    // Three requests gave three answers: a refusal is reported once and never silently dropped.
    EXPECT_EQ(applied.size(), 3u);
    EXPECT_TRUE(commands.undoStack().empty());
}

TEST_F(InsolesShellHandlerTest, SculptingTheSoleRebuildsOnlyAnExistingShell)
{
    bus.publish(InsolesShellRefreshRequestedEvent {});
    EXPECT_FALSE(shell()) << "a sculpt does not create a shell";

    bus.publish(ApplyInsolesShellRequestedEvent {});
    const double firstTop = shellTop();
    const vtkSmartPointer<vtkActor> firstActor = shell()->actor; // kept alive: no address reuse
    scene.getMeshHandler()->meshes.at("default")->replacePolyData(sole(7.0));
    bus.publish(InsolesShellRefreshRequestedEvent {});
    ASSERT_TRUE(shell());
    EXPECT_NEAR(shellTop(), firstTop + 7.0, 1e-9);
    // The rebuild brings a new actor, so the old one must leave the view or both shells would be
    // drawn.
    EXPECT_FALSE(view.hasProp(firstActor));
    EXPECT_TRUE(view.hasProp(shell()->actor));
    EXPECT_EQ(commands.undoStack().size(), 1u) << "the rebuild is part of the sculpt's own step";
    // The single answer is the one to the apply request; the refreshes publish none.
    EXPECT_EQ(applied.size(), 1u);

    // A sole the service cannot build from keeps the shown shell.
    scene.getMeshHandler()->meshes.at("default")->replacePolyData(testsupport::MeshFactory::cube(40.0, 2));
    bus.publish(InsolesShellRefreshRequestedEvent {});
    ASSERT_TRUE(shell());
    // The top is still the one from the sole lifted by 7: the failed rebuild neither removed nor
    // changed the shell.
    EXPECT_NEAR(shellTop(), firstTop + 7.0, 1e-9);
}

} // namespace

/*
 * Exercises two undoable commands, one that swaps the surface of the default mesh and one that
 * writes a tool value through a pointer. They run through the command history as well as directly,
 * since a direct call can reach orders the history would not allow. For the surface swap, each
 * effective step must publish one event and render once, while a step that cannot act does
 * neither. For the tool value, a shared liveness flag decides whether undo and redo may still
 * touch the target.
 */
#include "tools/hsd/ApplyPatternCommand.h"
#include "tools/hsd/HsdToolStateCommand.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

// Gives x, y, z of all points in one flat list, empty for a null surface. GetPoint returns a
// buffer that the next call overwrites, so the values are copied at once.
std::vector<double> coordinates(vtkPolyData* surface)
{
    std::vector<double> out;
    for (vtkIdType i = 0; surface && i < surface->GetNumberOfPoints(); ++i) {
        const double* p = surface->GetPoint(i);
        out.insert(out.end(), p, p + 3);
    }
    return out;
}

class ApplyPatternCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The bus must be the global instance before a command runs, because the replaced counter
        // only sees events published on this bus.
        EventBus::SetInstance(bus);
        bus->subscribe<DefaultMeshSurfaceReplacedEvent>([this](auto&) { ++replaced; });
        module.getMeshHandler()->meshes["default"]
            = std::make_shared<Mesh>(testsupport::MeshFactory::cube(40.0, 1));
    }
    // The subscription captures this fixture. Clearing the global instance keeps later tests from
    // publishing into a counter that no longer exists.
    void TearDown() override { EventBus::SetInstance(nullptr); }

    // Dereferences the default mesh without a check, so it may only be called while that mesh
    // exists.
    vtkPolyData* surface() { return scene::defaultMesh(&module)->polyData; }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    testsupport::SceneViewSpy view;
    CommandManager history;
    // Same size as the starting cube but built with a different second argument. The two must
    // differ in their coordinates, or the alternation checks would prove nothing.
    vtkSmartPointer<vtkPolyData> cut = testsupport::MeshFactory::cube(40.0, 3);
    int replaced = 0;
};

// The cut goes in as the very object; every undo and redo after it installs a
// fresh copy, and the surface alternates between the cut and the uncut state.
TEST_F(ApplyPatternCommandTest, ExecuteUndoRedoUndoAlternatesBetweenCutAndUncutSurfaces)
{
    const vtkSmartPointer<vtkPolyData> uncutObject = surface(); // held, so its address stays its own
    const std::vector<double> uncut = coordinates(surface());
    const std::vector<double> cutPoints = coordinates(cut);

    ASSERT_TRUE(history.executeCommand(std::make_unique<ApplyPatternCommand>(&module, &view, cut)));
    ASSERT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(history.undoStack().back()->typeId(), "ApplyPatternCommand");
    EXPECT_EQ(history.undoStack().back()->category(), "");
    EXPECT_EQ(surface(), cut.Get());
    EXPECT_EQ(scene::defaultMesh(&module)->mapper->GetInput(), cut.Get());

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(coordinates(surface()), uncut);
    // Held by a smart pointer so that its memory cannot be freed and reused. Otherwise the later
    // address comparison could find a new object at the old address.
    const vtkSmartPointer<vtkPolyData> firstUndo = surface();
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(coordinates(surface()), cutPoints);
    EXPECT_NE(surface(), cut.Get()) << "redo installs a copy, not the result object";
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(coordinates(surface()), uncut);
    EXPECT_NE(surface(), uncutObject.Get());
    EXPECT_NE(surface(), firstUndo.Get());
    // The result object itself must keep its points through all the swaps.
    EXPECT_EQ(coordinates(cut), cutPoints);
    // Execute, undo, redo and undo make four steps, each with one event and one render.
    EXPECT_EQ(replaced, 4);
    EXPECT_EQ(view.renders, 4);
}

TEST_F(ApplyPatternCommandTest, NothingChangesOrIsRecordedWithoutDefaultMeshModuleOrResult)
{
    struct Case {
        std::string name;
        bool withModule;
        bool withDefault;
        bool withResult;
    };
    for (const Case& c : std::vector<Case> {{"no default mesh", true, false, true},
             {"no mesh module", false, true, true}, {"no result", true, true, false}}) {
        SCOPED_TRACE(c.name);
        // The loop shares one fixture, so the counters restart for each case. The history is not
        // reset and must stay empty throughout.
        replaced = 0;
        view.renders = 0;
        auto& meshes = module.getMeshHandler()->meshes;
        meshes.clear();
        // A second mesh is present in each case to show that the command does not fall back to
        // another one when the default is missing.
        meshes["other"] = std::make_shared<Mesh>(testsupport::MeshFactory::cube(40.0, 1));
        if (c.withDefault)
            meshes["default"] = std::make_shared<Mesh>(testsupport::MeshFactory::cube(40.0, 1));
        vtkPolyData* before = c.withDefault ? surface() : nullptr;

        auto command = std::make_unique<ApplyPatternCommand>(
            c.withModule ? &module : nullptr, &view, c.withResult ? cut : nullptr);
        history.executeCommand(std::move(command));

        EXPECT_TRUE(history.undoStack().empty());
        EXPECT_EQ(replaced, 0);
        EXPECT_EQ(view.renders, 0);
        EXPECT_NE(scene::findMesh(&module, "other")->polyData.Get(), cut.Get());
        if (c.withDefault) {
            EXPECT_EQ(surface(), before);
        }
    }
}

TEST_F(ApplyPatternCommandTest, UndoBeforeExecuteAndRedoBeforeUndoDoNothing)
{
    vtkPolyData* before = surface();
    ApplyPatternCommand command(&module, &view, cut);
    // Before execute there is no earlier surface to restore, and redo has no undo to reverse.
    command.undo();
    command.redo();
    EXPECT_EQ(surface(), before);
    ASSERT_TRUE(command.execute());
    EXPECT_TRUE(command.recordsInHistory());
    // Redo without an undo before it is ignored: the surface is still the result object and not a
    // copy, and no second event is published.
    command.redo();
    EXPECT_EQ(surface(), cut.Get());
    EXPECT_EQ(replaced, 1);
}

TEST_F(ApplyPatternCommandTest, UndoChangesNothingOnceTheDefaultMeshIsGone)
{
    ApplyPatternCommand command(&module, &view, cut);
    ASSERT_TRUE(command.execute());
    module.getMeshHandler()->meshes.erase("default");
    // With its target erased, undo neither recreates the mesh nor publishes, so the count stays at
    // the one event from execute.
    command.undo();
    command.redo();
    EXPECT_EQ(scene::defaultMesh(&module), nullptr);
    EXPECT_EQ(replaced, 1);
}

using LinePoints = std::vector<std::array<double, 3>>;

// A tool-state edit is undoable while its handler lives; once the handler's
// liveness token is false, undo and redo neither write nor call back.
TEST(HsdToolStateCommandTest, WritesFollowHistoryUntilTheOwnerDies)
{
    CommandManager history;
    auto alive = std::make_shared<std::atomic<bool>>(true);
    LinePoints line;
    int refreshes = 0;
    const LinePoints after {{1.0, 2.0, 3.0}};
    history.executeCommand(std::make_unique<HsdToolStateCommand<LinePoints>>(
        &line, LinePoints {}, after, alive, [&refreshes] { ++refreshes; }, "HsdHingeLinePointsCommand",
        "hsd_hinge_line"));
    ASSERT_EQ(history.undoStack().size(), 1u);
    EXPECT_EQ(history.undoStack().back()->typeId(), "HsdHingeLinePointsCommand");
    EXPECT_EQ(history.undoStack().back()->category(), "hsd_hinge_line");
    EXPECT_EQ(line, after);
    ASSERT_TRUE(history.undo());
    EXPECT_TRUE(line.empty());
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(line, after);
    // The callback runs after execute, undo and redo alike, hence 3.
    EXPECT_EQ(refreshes, 3);

    // The handler is gone: later history steps must leave the value alone.
    alive->store(false);
    // This value differs from both the old state, which is empty, and the new one, so a write by
    // either step would be noticed.
    line = {{9.0, 9.0, 9.0}};
    const LinePoints untouched = line;
    // The history still moves and reports success. Only the write and the callback are suppressed.
    ASSERT_TRUE(history.undo());
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(line, untouched);
    EXPECT_EQ(refreshes, 3);

    history.removeCommandsByCategory("hsd_hinge_line");
    EXPECT_TRUE(history.undoStack().empty());
}

TEST(HsdToolStateCommandTest, WithoutTokenOrTargetTheCommandStillBehaves)
{
    LinePoints line;
    // A null token means there is no lifetime to check, so writes go through. The empty callback
    // is simply not called.
    HsdToolStateCommand<LinePoints> noToken(&line, {}, {{1.0, 0.0, 0.0}}, nullptr, {}, "n", "c");
    EXPECT_TRUE(noToken.execute());
    EXPECT_EQ(line.size(), 1u);
    noToken.undo();
    EXPECT_TRUE(line.empty());

    int calls = 0;
    // Without a target the callback is skipped as well, since nothing was changed that would need
    // a refresh.
    HsdToolStateCommand<LinePoints> noTarget(
        nullptr, {}, {{1.0, 0.0, 0.0}}, nullptr, [&calls] { ++calls; }, "n", "c");
    noTarget.execute();
    noTarget.undo();
    EXPECT_EQ(calls, 0);
}

} // namespace

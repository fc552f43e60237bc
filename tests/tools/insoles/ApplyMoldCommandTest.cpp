/*
 * Checks that ApplyMoldCommand swaps the scan's surface for a given one, can be undone and redone,
 * and refuses to run when either surface is missing. The test scene supplies the command history,
 * and its recorder counts the replacement events.
 */
#include "tools/insoles/ApplyMoldCommand.h"

#include "scene/SceneEvents.h"
#include "support/MeshFactory.h"
#include "tools/MeshToolTestScene.h"

#include <gtest/gtest.h>

namespace {

TEST(ApplyMoldCommand, ReplacesTheScanInOneUndoableStep)
{
    testsupport::MeshToolTestScene test;
    test.recorder.watch<DefaultMeshSurfaceReplacedEvent>("replaced");
    auto scan = testsupport::MeshFactory::cube(10.0, 2);
    test.setScan(scan);
    const auto before = testsupport::pointsOf(scan);
    auto mould = testsupport::MeshFactory::cube(12.0, 2);

    ASSERT_TRUE(
        test.commands.executeCommand(std::make_unique<ApplyMoldCommand>(&test.scene, &test.view, mould)));
    // Compares pointers: the scan takes the given surface itself. After undo and redo only the
    // coordinates are compared.
    EXPECT_EQ(test.scan()->polyData.Get(), mould.Get());
    EXPECT_EQ(test.recorder.count<DefaultMeshSurfaceReplacedEvent>(), 1u);

    test.commands.undo();
    EXPECT_EQ(testsupport::pointsOf(test.scan()->polyData), before);
    test.commands.redo();
    EXPECT_EQ(testsupport::pointsOf(test.scan()->polyData), testsupport::pointsOf(mould));
    // One event each for execute, undo and redo, so listeners hear of every change of surface.
    EXPECT_EQ(test.recorder.count<DefaultMeshSurfaceReplacedEvent>(), 3u);
}

TEST(ApplyMoldCommand, RefusesWithoutAScanOrASurface)
{
    testsupport::MeshToolTestScene test;
    auto mould = testsupport::MeshFactory::cube(12.0, 2);
    // Must execute before setScan below, while the scene is still empty.
    ApplyMoldCommand noScan(&test.scene, &test.view, mould);
    EXPECT_FALSE(noScan.execute());
    EXPECT_FALSE(noScan.recordsInHistory());
    test.setScan(testsupport::MeshFactory::cube(10.0, 2));
    ApplyMoldCommand noSurface(&test.scene, &test.view, nullptr);
    EXPECT_FALSE(noSurface.execute());
    EXPECT_NE(test.scan()->polyData.Get(), mould.Get());
}

} // namespace

/*
 * Runs the placement, move and Apply commands of the anchor extension on a small open cylinder and
 * checks what they leave in the handler and in the "default" mesh. The fixture's handler has no
 * event bus, so the tests drive the commands directly or through a local CommandManager and read
 * the handler's fields afterwards. Merged meshes are judged by a tag on each cell, 0 for the limb
 * and 1 for added geometry. The last two tests call the tagging and normal helpers on their own,
 * including with null input.
 */
#include "core/CommandManager.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"
#include "tools/lowerextremity/AnchorExtensionHandler.h"
#include "tools/lowerextremity/ApplyAnchorExtensionCommand.h"
#include "tools/lowerextremity/PlaceAnchorExtensionCommand.h"
#include "tools/lowerextremity/geometry/PointNormals.h"
#include "tools/lowerextremity/TranslateAnchorExtensionCommand.h"
#include "tools/volume/AnchorExtensionPart.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

namespace {

// A 30 mm cube moved down by 20 mm spans z = -35 to -5, clear of a limb that starts at z = 0. The
// returned smart pointer keeps the output alive after the filter is gone.
vtkSmartPointer<vtkPolyData> blockBelow()
{
    auto t = vtkSmartPointer<vtkTransform>::New();
    t->Translate(0.0, 0.0, -20.0);
    auto f = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    f->SetInputData(testsupport::MeshFactory::cube(30.0, 1));
    f->SetTransform(t);
    f->Update();
    return f->GetOutput();
}

/// Cells tagged 0 and 1 in "AnchorExtensionPart" (-1 when the array is missing).
std::pair<int, int> partCounts(vtkPolyData* pd)
{
    vtkDataArray* part = pd->GetCellData()->GetArray("AnchorExtensionPart");
    if (!part)
        return {-1, -1};
    // Whatever is not exactly 0 counts as a one, so the two numbers always add up to the number of
    // tuples.
    int zeros = 0;
    int ones = 0;
    for (vtkIdType i = 0; i < part->GetNumberOfTuples(); ++i)
        (part->GetTuple1(i) == 0.0 ? zeros : ones)++;
    return {zeros, ones};
}

class AnchorExtensionCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.getMeshHandler()->setMesh("default", Mesh(limb));
        view.addActor(mesh()->actor);
    }
    std::shared_ptr<Mesh> mesh() { return scene.getMeshHandler()->meshes.at("default"); }
    // Builds the command without running it, so a test can execute it itself or hand it to a
    // CommandManager. Either part may be null.
    std::unique_ptr<ApplyAnchorExtensionCommand> apply(
        vtkSmartPointer<vtkPolyData> block, vtkSmartPointer<vtkPolyData> shell)
    {
        return std::make_unique<ApplyAnchorExtensionCommand>(&handler, &scene, &view, block, shell);
    }

    MeshModule scene;
    testsupport::SceneViewSpy view;
    AnchorExtensionHandler handler {AnchorExtensionToolContext {nullptr, &scene}};
    vtkSmartPointer<vtkPolyData> limb = testsupport::MeshFactory::openCylinder(20.0, 100.0, 16, 10);
    vtkSmartPointer<vtkPolyData> shell = testsupport::MeshFactory::openCylinder(15.0, 5.0, 16, 1);
};

TEST_F(AnchorExtensionCommandsTest, PlacementAndMovesAreUndoneInOrder)
{
    CommandManager manager;
    manager.executeCommand(std::make_unique<PlaceAnchorExtensionCommand>(&handler));
    // The arguments are the old centre followed by the new one: undo returns to (0, 0) and redo
    // goes to (4, -2).
    manager.executeCommand(std::make_unique<TranslateAnchorExtensionCommand>(&handler, 0.0, 0.0, 4.0, -2.0));
    EXPECT_TRUE(handler.placed);
    EXPECT_DOUBLE_EQ(handler.centreX, 4.0);
    EXPECT_DOUBLE_EQ(handler.centreY, -2.0);

    // The first undo takes back the move alone and leaves the block placed; the second removes the
    // placement. The two redos then run in the opposite order, since a move needs a placed block.
    manager.undo();
    EXPECT_DOUBLE_EQ(handler.centreX, 0.0);
    EXPECT_DOUBLE_EQ(handler.centreY, 0.0);
    EXPECT_TRUE(handler.placed);
    manager.undo();
    EXPECT_FALSE(handler.placed);
    manager.redo();
    manager.redo();
    EXPECT_DOUBLE_EQ(handler.centreX, 4.0);
    ASSERT_TRUE(handler.preview().blockActor());
    double b[6];
    handler.preview().blockActor()->GetBounds(b);
    // The middle of the actor's bounds shows where the block is drawn, which the stored centre
    // alone would not prove.
    EXPECT_NEAR((b[0] + b[1]) / 2, 4.0, 1e-9) << "the redone move rebuilt the block there";
    EXPECT_NEAR((b[2] + b[3]) / 2, -2.0, 1e-9);

    EXPECT_EQ(PlaceAnchorExtensionCommand(nullptr).typeId(), "PLACE_ANCHOR_EXTENSION");
    EXPECT_EQ(TranslateAnchorExtensionCommand(nullptr, 0, 0, 0, 0).typeId(), "TRANSLATE_ANCHOR_EXTENSION");
    EXPECT_EQ(apply(nullptr, nullptr)->typeId(), "APPLY_ANCHOR_EXTENSION");
    PlaceAnchorExtensionCommand orphan(nullptr); // no handler: nothing to call, no crash
    orphan.execute();
    orphan.undo();
}

TEST_F(AnchorExtensionCommandsTest, ApplyMergesTaggedPartsAndUndoRestores)
{
    const vtkIdType limbCells = limb->GetNumberOfCells();
    // Kept as a raw pointer to show that Apply fills the existing object, so whoever holds it sees
    // the merged geometry.
    vtkPolyData* polyData = mesh()->polyData;
    auto block = blockBelow();
    auto cmd = apply(block, shell);
    cmd->execute();

    EXPECT_EQ(mesh()->polyData.Get(), polyData) << "the geometry is copied in place";
    // The cell counts simply add up: the parts are appended, with no cells cut away or merged.
    EXPECT_EQ(mesh()->polyData->GetNumberOfCells(),
        limbCells + block->GetNumberOfCells() + shell->GetNumberOfCells());
    const auto [zeros, ones] = partCounts(mesh()->polyData);
    EXPECT_EQ(zeros, limbCells);
    EXPECT_EQ(ones, block->GetNumberOfCells() + shell->GetNumberOfCells());
    EXPECT_TRUE(mesh()->polyData->GetPointData()->GetNormals());
    EXPECT_FALSE(handler.placed) << "the preview goes away";

    cmd->undo();
    EXPECT_EQ(mesh()->polyData->GetNumberOfCells(), limbCells);
    // Undo takes the tag array away as well, as the limb had none before the first Apply.
    EXPECT_EQ(partCounts(mesh()->polyData).first, -1);
    EXPECT_TRUE(handler.placed) << "the preview comes back";
    cmd->redo();
    EXPECT_EQ(partCounts(mesh()->polyData).second, ones);
    EXPECT_FALSE(handler.placed);
    // One render each for execute, undo and redo is the minimum; the preview may ask for more.
    EXPECT_GE(view.renders, 3);
}

TEST_F(AnchorExtensionCommandsTest, EmptyShellIsLeftOutAndASecondApplyKeepsEarlierTags)
{
    auto block = blockBelow();
    auto first = apply(block, vtkSmartPointer<vtkPolyData>::New());
    first->execute();
    const auto [zeros, ones] = partCounts(mesh()->polyData);
    // Read after the merge, this still gives the bare limb's count, so the merge must not write
    // into the fixture's `limb`.
    EXPECT_EQ(zeros, limb->GetNumberOfCells());
    EXPECT_EQ(ones, block->GetNumberOfCells());

    auto second = apply(nullptr, shell);
    second->execute();
    const auto [zeros2, ones2] = partCounts(mesh()->polyData);
    // Tagging the whole current mesh as limb again would raise this count to zeros + ones.
    EXPECT_EQ(zeros2, zeros) << "cells tagged 1 by the first apply stay 1";
    EXPECT_EQ(ones2, ones + shell->GetNumberOfCells());
}

TEST_F(AnchorExtensionCommandsTest, WithoutDefaultMeshNothingChanges)
{
    scene.getMeshHandler()->meshes.clear();
    CommandManager manager;
    manager.executeCommand(apply(blockBelow(), shell));
    EXPECT_TRUE(manager.undoStack().empty()) << "a command that applied nothing is not recorded";
    // With nothing recorded, undo and redo have no command to run, and the checks below confirm
    // that they leave the handler and the view alone.
    manager.undo();
    manager.redo();
    EXPECT_FALSE(handler.placed);
    EXPECT_EQ(view.renders, 0);
}

TEST(AnchorExtensionPartTest, TagsACopyOnceAndLeavesTheInputAlone)
{
    auto input = testsupport::MeshFactory::cube(10.0, 1);
    auto tagged = tagAnchorExtensionPart(input, 1);
    EXPECT_EQ(partCounts(tagged), (std::pair<int, int> {0, static_cast<int>(input->GetNumberOfCells())}));
    EXPECT_EQ(partCounts(input).first, -1) << "the input gets no array";
    // Both objects hold the same vtkPoints, so moving points in the copy would move them in the
    // input too. Just the cell data is separate.
    EXPECT_EQ(tagged->GetPoints(), input->GetPoints()) << "a shallow copy";

    auto again = tagAnchorExtensionPart(tagged, 0);
    EXPECT_EQ(partCounts(again).second, static_cast<int>(input->GetNumberOfCells()))
        << "existing tags are kept";
    // Null gives an empty surface instead of a null pointer, so a missing part can be passed on
    // without a check.
    EXPECT_EQ(tagAnchorExtensionPart(nullptr, 1)->GetNumberOfPoints(), 0);
}

TEST(PointNormalsTest, AddsNormalsOnlyWhenMissing)
{
    auto plain = testsupport::MeshFactory::cube(10.0, 2);
    auto withNormals = withPointNormals(plain);
    ASSERT_TRUE(withNormals->GetPointData()->GetNormals());
    // VTK's normals filter by default duplicates points along sharp edges, and a cube is full of
    // them. An equal count shows that splitting was off.
    EXPECT_EQ(withNormals->GetNumberOfPoints(), plain->GetNumberOfPoints()) << "no splitting";
    EXPECT_FALSE(plain->GetPointData()->GetNormals());
    auto again = withPointNormals(withNormals);
    // The same array object comes back, so existing normals are reused and not computed again.
    EXPECT_EQ(again->GetPointData()->GetNormals(), withNormals->GetPointData()->GetNormals());
    EXPECT_EQ(withPointNormals(nullptr)->GetNumberOfPoints(), 0);
}

} // namespace

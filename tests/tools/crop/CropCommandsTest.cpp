/*
 * Runs the crop commands through the command history and checks what execute, undo and redo leave
 * in the markers, the spline and the scan. The commands work on objects of the fixture through raw
 * pointers, so each test reads the outcome straight from those objects. A command that could not
 * apply anything must leave no undo step, which the tests see from undo() returning false.
 */
#include "tools/crop/CropCommands.h"

#include "scene/SceneEvents.h"
#include "tools/crop/CropTestScene.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

using croptest::Point;

namespace {

// Keeps the container's order, so a comparison with {1, 2, 3} checks the numbering for gaps as
// well as the count.
std::vector<int> ids(const MarkerHandler& handler)
{
    std::vector<int> out;
    for (const auto& [id, marker] : handler.markers)
        out.push_back(id);
    return out;
}

class CropCommandsTest : public testing::Test, protected croptest::CropScene {
protected:
    // Subscribed before a test runs its first command, so the counts read through
    // recorder.labels() start at zero.
    CropCommandsTest() { recorder.watch<DefaultMeshSurfaceReplacedEvent>("replaced"); }
};

} // namespace

TEST_F(CropCommandsTest, InsertAndCloseRebuildTheSplineAndUndoBack)
{
    bool closed = false;
    // The insert position is the current marker count (0, 1, 2), so each point is appended.
    for (const Point& p : std::vector<Point>{{15, 15, 0}, {45, 15, 0}, {45, 45, 0}})
        commands.executeCommand(std::make_unique<InsertMarkerCommand>(
            markers(), &view, &spline, static_cast<int>(markers()->markers.size()), p, 4.0));
    EXPECT_EQ(ids(*markers()), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(spline.anchorSamples().size(), 3u);
    EXPECT_TRUE(view.hasProp(spline.curveActor));
    EXPECT_TRUE(view.hasProp(markers()->markers.at(3)->mesh->actor));

    // Opens the spline explicitly, so that the isClosed() check below can only pass through the
    // command.
    spline.setClosed(false);
    commands.executeCommand(std::make_unique<CloseCropLoopCommand>(&closed, markers(), &view, &spline));
    EXPECT_TRUE(closed);
    EXPECT_TRUE(spline.isClosed());
    // This undo takes back the closing alone; the next one removes the third marker, and redo
    // brings it back under the same id.
    commands.undo();
    EXPECT_FALSE(closed);
    EXPECT_FALSE(spline.isClosed());
    commands.undo();
    EXPECT_EQ(ids(*markers()), (std::vector<int>{1, 2}));
    commands.redo();
    EXPECT_EQ(ids(*markers()), (std::vector<int>{1, 2, 3}));
}

TEST_F(CropCommandsTest, InjectBuildsAClosedLoopInOneStepAndTwoPointsAreNotRecorded)
{
    bool closed = false;
    // Two points make no loop: the command leaves the markers alone and does not enter the
    // history.
    commands.executeCommand(std::make_unique<InjectCropLoopCommand>(
        markers(), &view, &spline, &closed, std::vector<Point>{{10, 10, 0}, {20, 10, 0}}));
    EXPECT_TRUE(markers()->markers.empty());
    EXPECT_FALSE(commands.undo()); // nothing recorded

    commands.executeCommand(std::make_unique<InjectCropLoopCommand>(
        markers(), &view, &spline, &closed,
        std::vector<Point>{{15, 15, 0}, {45, 15, 0}, {45, 45, 0}, {15, 45, 0}}));
    EXPECT_EQ(ids(*markers()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(closed);
    // One undo removes all four markers and resets the flag, since the whole loop was a single
    // command.
    ASSERT_TRUE(commands.undo());
    EXPECT_TRUE(markers()->markers.empty());
    EXPECT_FALSE(closed);
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(ids(*markers()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(closed);
}

TEST_F(CropCommandsTest, AdjustSegmentIsRefusedAfterTheSplineWasRebuilt)
{
    spline.setControlPoints(points({{15, 15, 0}, {45, 15, 0}, {45, 45, 0}, {15, 45, 0}}));
    CropSpline::SegmentAdjustment edit;
    // A record made by hand: it moves sample 5 down by 3 in y and carries the revision of the
    // curve it belongs to.
    edit.valid = true;
    edit.revision = spline.revision();
    edit.sampleIndices = {5};
    double p[3];
    // Copies the coordinates into p, because the command is about to change the curve's own
    // points.
    spline.curve()->GetPoint(5, p);
    edit.before = {Point{p[0], p[1], p[2]}};
    edit.after = {Point{p[0], p[1] - 3, p[2]}};
    commands.executeCommand(std::make_unique<AdjustCropSegmentCommand>(&spline, edit));
    EXPECT_NEAR(spline.curve()->GetPoint(5)[1], p[1] - 3, 1e-12);
    commands.undo();
    EXPECT_NEAR(spline.curve()->GetPoint(5)[1], p[1], 1e-12);
    // The rebuild raises the revision, and index 5 may now name another place on the curve. Redo
    // must therefore leave the sample where it is.
    spline.setControlPoints(points({{15, 15, 0}, {45, 15, 0}, {45, 45, 0}}));
    const double now = spline.curve()->GetPoint(5)[1];
    commands.redo();
    EXPECT_DOUBLE_EQ(spline.curve()->GetPoint(5)[1], now);

    // An invalid record is not kept.
    commands.executeCommand(std::make_unique<AdjustCropSegmentCommand>(&spline, CropSpline::SegmentAdjustment{}));
    // The refused redo still put its command back on the undo stack, so exactly one undo is left.
    EXPECT_TRUE(commands.undo()); // the earlier adjust command, not the invalid one
    EXPECT_FALSE(commands.undo());
}

TEST_F(CropCommandsTest, ApplyKeepsOneRegionAndUndoRestoresANewMeshObject)
{
    // Two plates side by side: the band-cut rule keeps the one without cell 0.
    auto left = testsupport::MeshFactory::flatGrid(11, 11, 1.0);
    // The left plate spans x = 0 to 11 and the shifted one x = 20 to 26, so they share no point
    // and form two regions.
    auto shift = vtkSmartPointer<vtkTransform>::New();
    shift->Translate(20, 0, 0);
    auto moved = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    moved->SetInputData(testsupport::MeshFactory::flatGrid(6, 6, 1.0));
    moved->SetTransform(shift);
    auto both = vtkSmartPointer<vtkAppendPolyData>::New();
    // Appended first, so cell 0 belongs to the left plate; the other order would make the command
    // keep the wrong one.
    both->AddInputData(left);
    both->AddInputConnection(moved->GetOutputPort());
    // VTK filters run on demand, so GetOutput() holds no geometry before this call.
    both->Update();
    const vtkIdType originalCells = scan()->polyData->GetNumberOfCells();
    Mesh* const original = scan();

    commands.executeCommand(std::make_unique<ApplyCroppedPolyDataCommand>(&module, &view, both->GetOutput(), "default"));
    EXPECT_EQ(scan(), original); // the same mesh object, new geometry
    // The kept plate has 6 x 6 squares of two triangles each, 72 cells, on 7 x 7 = 49 points.
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), 6 * 6 * 2);
    EXPECT_EQ(scan()->polyData->GetNumberOfPoints(), 7 * 7); // no point of the dropped plate stays
    EXPECT_GE(scan()->polyData->GetBounds()[0], 20.0 - 1e-9);
    EXPECT_EQ(recorder.labels().size(), 1u);
    EXPECT_EQ(view.focuses, 1);

    ASSERT_TRUE(commands.undo());
    // Undo puts a new Mesh in place, so a pointer taken before it no longer names the scan. Fetch
    // it again through scan() after each undo.
    EXPECT_NE(scan(), original);
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), originalCells);
    EXPECT_TRUE(view.hasProp(scan()->actor));
    EXPECT_EQ(recorder.labels().size(), 2u);
    EXPECT_EQ(view.focuses, 2);
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), 72);
}

TEST_F(CropCommandsTest, ApplyOnAMissingLayerIsNotRecordedAndChangesNothing)
{
    const vtkIdType cells = scan()->polyData->GetNumberOfCells();
    // The scene has no mesh under this name, so there is nothing to replace.
    commands.executeCommand(std::make_unique<ApplyCroppedPolyDataCommand>(
        &module, &view, testsupport::MeshFactory::flatGrid(3, 3, 1.0), "helmetTarget"));
    EXPECT_FALSE(commands.undo()); // a command that applied nothing leaves no undo step
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cells);
    EXPECT_TRUE(recorder.labels().empty());
}

#include "tools/crop/MarkerCommand.h"

#include "core/CommandManager.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "support/RecordingSceneView.h"
#include "tools/crop/CropSpline.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>

namespace {

using Point = std::array<double, 3>;

/// The loop's control points as the spline holds them, rounded to mm.
std::vector<Point> loopPoints(const CropSpline& spline)
{
    std::vector<Point> out;
    vtkPoints* points = spline.parametricSpline->GetPoints();
    for (vtkIdType i = 0; points && i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        out.push_back({std::round(p[0]), std::round(p[1]), std::round(p[2])});
    }
    return out;
}

std::vector<int> ids(const MarkerHandler& handler)
{
    std::vector<int> out;
    for (const auto& [id, marker] : handler.markers)
        out.push_back(id);
    return out;
}

class MarkerCommandTest : public testing::Test {
protected:
    MarkerCommand& run(Point p)
    {
        commands.push_back(std::make_unique<MarkerCommand>(&markers, &view, &spline, p));
        commands.back()->execute();
        return *commands.back();
    }

    MarkerHandler markers;
    CropSpline spline;
    testsupport::RecordingSceneView view;
    std::vector<std::unique_ptr<MarkerCommand>> commands;
};

} // namespace

// Ids continue after the largest one (gaps stay); every marker is 4 mm
// whatever the shape, and the loop runs through the markers in id order.
TEST_F(MarkerCommandTest, NumbersAfterTheLargestIdAndRebuildsTheLoop)
{
    run({0, 0, 0});
    EXPECT_EQ(ids(markers), (std::vector<int>{1}));
    EXPECT_EQ(view.shown(spline.curveActor), 0); // one point makes no loop
    markers.addMarker(5, 50, 0, 0, 4.0);
    markers.addMarker(2, 20, 0, 0, 4.0);
    markers.markerShape = 1;
    run({60, 10, 0});
    EXPECT_EQ(ids(markers), (std::vector<int>{1, 2, 5, 6}));
    double b[6];
    markers.markers[6]->mesh->polyData->GetBounds(b);
    EXPECT_NEAR(b[1] - b[0], 2 * MarkerCommand::kMarkerSize, 1e-9); // cube edge 2 x 4 mm
    EXPECT_EQ(loopPoints(spline), (std::vector<Point>{{0, 0, 0}, {20, 0, 0}, {50, 0, 0}, {60, 10, 0}}));
    EXPECT_EQ(view.shown(spline.curveActor), 1);
    EXPECT_EQ(view.shown(markers.markers[6]->mesh->actor), 1);
}

// Undo removes the marker and rebuilds the loop; with one marker left the
// loop leaves the view. Redo puts the marker back under its old id, and so at
// its old place in the loop, even after other markers were added.
TEST_F(MarkerCommandTest, UndoAndRedoKeepTheIdAndTheLoopOrder)
{
    run({0, 0, 0});
    MarkerCommand& second = run({10, 0, 0});
    MarkerCommand& third = run({20, 0, 0});
    third.undo();
    EXPECT_EQ(ids(markers), (std::vector<int>{1, 2}));
    EXPECT_EQ(loopPoints(spline), (std::vector<Point>{{0, 0, 0}, {10, 0, 0}}));
    second.undo();
    EXPECT_EQ(view.shown(spline.curveActor), 0);

    run({30, 0, 0}); // id 2 again: the largest present is 1
    third.redo();
    EXPECT_EQ(ids(markers), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(loopPoints(spline), (std::vector<Point>{{0, 0, 0}, {30, 0, 0}, {20, 0, 0}}));
    EXPECT_EQ(view.shown(spline.curveActor), 1);
}

TEST_F(MarkerCommandTest, WorksWithoutLoopAndIsDroppedWithTheMarkers)
{
    MarkerCommand noLoop(&markers, &view, nullptr, Point{1, 2, 3});
    noLoop.execute();
    EXPECT_EQ(ids(markers), (std::vector<int>{1}));
    noLoop.undo();
    EXPECT_TRUE(markers.markers.empty());

    MarkerCommand noPosition(&markers, &view, &spline, std::nullopt);
    noPosition.execute();
    noPosition.undo();
    EXPECT_TRUE(markers.markers.empty());

    CommandManager manager;
    manager.executeCommand(std::make_unique<MarkerCommand>(&markers, &view, &spline, Point{0, 0, 0}));
    EXPECT_EQ(manager.undoStack().size(), 1u);
    manager.removeCommandsByCategory("marker");
    EXPECT_TRUE(manager.undoStack().empty());
}

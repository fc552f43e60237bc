/*
 * Checks how landmark spheres are placed, replaced and restored, first on the marker handler alone
 * and then through the undoable command. The command tests run execute, undo and redo against a
 * handler and a recording view, and compare the handler's marker list with what the view shows.
 * The order of that list is checked too, because replacing a landmark moves its type to the end.
 * The last test covers the JSON record, the command manager's history and the None type.
 */
#include "tools/alignment/PlaceHeadMarkerCommand.h"

#include "core/CommandManager.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"
#include "support/RecordingSceneView.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <vtkProperty.h>

namespace {

// Takes the middle of the bounding box, which equals the sphere's centre only while the geometry
// is symmetric, so it suits freshly placed markers.
std::array<double, 3> centreOf(const HeadMarker& marker)
{
    double b[6];
    marker.mesh->polyData->GetBounds(b);
    return {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
}

std::vector<int> typesInOrder(const HeadMarkerHandler& handler)
{
    std::vector<int> types;
    for (const auto& m : handler.markers)
        types.push_back(m->type);
    return types;
}

} // namespace

// Each landmark type has its own colour; placing a type replaces only that
// type and keeps the order of the others; a type outside 0..5 only removes.
TEST(HeadMarkerHandler, PlacesOneSphereOfEachTypeInItsColour)
{
    // Indexed by the marker type's number, so the rows must stay in the order 0 to 5.
    const double colours[6][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    HeadMarkerHandler handler;
    for (int type = 0; type < 6; ++type) {
        handler.placeMarker(type, type * 10.0, 0, 0);
        const auto marker = handler.firstMarkerOfType(type);
        ASSERT_TRUE(marker);
        double rgb[3];
        marker->mesh->actor->GetProperty()->GetColor(rgb);
        EXPECT_EQ(rgb[0], colours[type][0]);
        EXPECT_EQ(rgb[1], colours[type][1]);
        EXPECT_EQ(rgb[2], colours[type][2]);
        double b[6];
        marker->mesh->polyData->GetBounds(b);
        EXPECT_NEAR(b[5] - b[4], 2 * HeadMarkerHandler::kMarkerRadius, 1e-9); // pole to pole
    }
    handler.placeMarker(1, 5, 5, 5);
    // Type 1 was second in the list; placing it again removes it there and appends it, hence 1 at
    // the end.
    EXPECT_EQ(typesInOrder(handler), (std::vector<int>{0, 2, 3, 4, 5, 1}));

    // Type 7 is pushed in by hand because placeMarker creates nothing outside 0..5. The next call
    // then removes it, and the call with 6 finds nothing to remove, so the list ends as it was.
    handler.markers.push_back(std::make_shared<HeadMarker>(HeadMarker::Type(7), 0, 0, 0, 1.5));
    handler.placeMarker(7, 1, 1, 1);
    handler.placeMarker(6, 1, 1, 1);
    EXPECT_EQ(typesInOrder(handler), (std::vector<int>{0, 2, 3, 4, 5, 1}));
}

class PlaceHeadMarkerCommandTest : public testing::Test {
protected:
    HeadMarkerHandler handler;
    testsupport::RecordingSceneView view;
};

TEST_F(PlaceHeadMarkerCommandTest, PlacingWhereNoneExistedIsUndoneCompletely)
{
    // A bystander of another type, which must survive the undo.
    handler.placeMarker(4, 30, 0, 0);
    PlaceHeadMarkerCommand command(&handler, &view, HeadMarker::Type(2), 1, 2, 3);
    command.execute();
    // Kept so that its actor can still be looked up in the view after undo has taken the marker
    // out of the handler.
    auto placed = handler.firstMarkerOfType(2);
    ASSERT_TRUE(placed);
    EXPECT_EQ(view.shown(placed->mesh->actor), 1);
    const auto c = centreOf(*placed);
    EXPECT_NEAR(c[0], 1, 1e-6);
    EXPECT_NEAR(c[2], 3, 1e-6);

    command.undo();
    EXPECT_FALSE(handler.firstMarkerOfType(2));
    EXPECT_EQ(view.shown(placed->mesh->actor), 0);
    EXPECT_EQ(typesInOrder(handler), (std::vector<int>{4}));

    command.redo();
    ASSERT_TRUE(handler.firstMarkerOfType(2));
    // Looked up afresh, so the check holds whether redo reuses the earlier marker or builds a new
    // one.
    EXPECT_NEAR(centreOf(*handler.firstMarkerOfType(2))[1], 2, 1e-6);
}

// Undo brings back the replaced landmark with its exact geometry (here a
// geometry moved away from its sphere centre by an earlier alignment).
TEST_F(PlaceHeadMarkerCommandTest, UndoRestoresTheReplacedLandmarkExactly)
{
    handler.placeMarker(3, -30, 0, 0);
    // Type 2 starts between 3 and 5 so that a change of order shows: 3, 2, 5 becomes 3, 5, 2 on
    // execute.
    handler.placeMarker(2, 10, 10, 10);
    handler.placeMarker(5, 0, 40, 0);
    auto earlier = handler.firstMarkerOfType(2);
    vtkPoints* pts = earlier->mesh->polyData->GetPoints();
    pts->SetPoint(0, 12.5, 11.0, 9.0); // an irregular shape keeps the test honest
    auto earlierCopy = deepCopyPolyData(earlier->mesh->polyData);
    // The marker was placed straight through the handler, so the view is told of its actor here;
    // otherwise the check that execute hides it would prove nothing.
    view.addActor(earlier->mesh->actor);

    PlaceHeadMarkerCommand command(&handler, &view, HeadMarker::Type(2), 50, 50, 50);
    command.execute();
    EXPECT_EQ(view.shown(earlier->mesh->actor), 0);
    EXPECT_EQ(typesInOrder(handler), (std::vector<int>{3, 5, 2}));

    command.undo();
    auto restored = handler.firstMarkerOfType(2);
    ASSERT_TRUE(restored);
    vtkPolyData* geometry = restored->mesh->polyData;
    ASSERT_EQ(geometry->GetNumberOfPoints(), earlierCopy->GetNumberOfPoints());
    for (vtkIdType i = 0; i < geometry->GetNumberOfPoints(); ++i) {
        double a[3];
        double b[3];
        geometry->GetPoint(i, a);
        earlierCopy->GetPoint(i, b);
        EXPECT_EQ(a[0], b[0]);
        EXPECT_EQ(a[1], b[1]);
        EXPECT_EQ(a[2], b[2]);
    }
    EXPECT_EQ(view.shown(restored->mesh->actor), 1);
    // Undo restores the geometry but not the place in the list: type 2 stays last instead of
    // returning between 3 and 5.
    EXPECT_EQ(typesInOrder(handler), (std::vector<int>{3, 5, 2}));
}

TEST_F(PlaceHeadMarkerCommandTest, HistoryRecordAndTypeSix)
{
    PlaceHeadMarkerCommand command(&handler, &view, HeadMarker::Type(4), 1.5, -2.25, 3);
    // Read before any execute, so the record depends only on the constructor's arguments.
    const QJsonObject record = command.parameters();
    EXPECT_EQ(record.value("type").toString(), "PLACE_HEAD_MARKER");
    EXPECT_TRUE(record.value("markerType").isDouble());
    EXPECT_EQ(record.value("markerType").toInt(), 4);
    EXPECT_EQ(record.value("x").toDouble(), 1.5);
    EXPECT_EQ(record.value("y").toDouble(), -2.25);
    EXPECT_EQ(record.value("z").toDouble(), 3.0);
    EXPECT_EQ(command.typeId(), "PLACE_HEAD_MARKER");

    // Through the history: the command is recorded and listed for the alignment history.
    CommandManager manager;
    // Executing through the manager also leaves one type 4 marker in the handler, which the count
    // at the end relies on.
    manager.executeCommand(std::make_unique<PlaceHeadMarkerCommand>(&handler, &view, HeadMarker::Type(4), 1, 2, 3));
    const QJsonArray history = manager.historyJson({"PLACE_HEAD_MARKER"});
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history.at(0).toObject().value("type").toString(), "PLACE_HEAD_MARKER");

    PlaceHeadMarkerCommand none(&handler, &view, HeadMarker::None, 1, 2, 3);
    // Compared with a snapshot rather than zero, since the command run by the manager used the
    // same view.
    const int renders = view.renders;
    none.execute();
    // The one marker is still the type 4 from above: None neither adds a marker nor removes
    // another type, and requests no render.
    EXPECT_EQ(handler.markers.size(), 1u);
    EXPECT_EQ(view.renders, renders);
}

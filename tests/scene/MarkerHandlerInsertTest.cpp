/*
 * Checks that a marker handler keeps its ids running from 1 without gaps when markers are inserted
 * in the middle or removed with renumbering. Each marker gets its own x coordinate, which shows
 * which marker an id stands for after a shift.
 */
#include "scene/MarkerHandler.h"

#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/SceneEvents.h"
#include "support/EventRecorder.h"

#include <gtest/gtest.h>

#include <vtkActor.h>

#include <vector>

namespace {

/// x coordinate of each marker's centre, in id order, and the ids themselves.
std::vector<int> ids(const MarkerHandler& h)
{
    std::vector<int> out;
    for (const auto& [id, m] : h.markers)
        out.push_back(id);
    return out;
}

double xOf(const MarkerHandler& h, int id)
{
    // at() throws for an absent id, so a wrong id fails the test and does not add an entry.
    return h.markers.at(id)->mesh->actor->GetCenter()[0];
}

} // namespace

TEST(MarkerHandlerInsertTest, InsertShiftsLaterIdsAndRemoveAtClosesTheGap)
{
    auto bus = std::make_shared<EventBus>();
    EventBus::SetInstance(bus);
    testsupport::EventRecorder recorder(*bus);
    recorder.watch<ActorRemoveRequestedEvent>("removed");

    MarkerHandler h;
    // The first argument is the id to insert after, with 0 meaning the front; the new id is that
    // number plus one.
    EXPECT_EQ(h.insertMarker(0, 10, 0, 0, 1.5), 1);
    EXPECT_EQ(h.insertMarker(1, 30, 0, 0, 1.5), 2);
    EXPECT_EQ(h.insertMarker(1, 20, 0, 0, 1.5), 2); // between 1 and the old 2
    EXPECT_EQ(ids(h), (std::vector<int> {1, 2, 3}));
    EXPECT_DOUBLE_EQ(xOf(h, 1), 10);
    EXPECT_DOUBLE_EQ(xOf(h, 2), 20);
    EXPECT_DOUBLE_EQ(xOf(h, 3), 30);
    EXPECT_EQ(h.insertMarker(3, 40, 0, 0, 1.5), 4); // append
    EXPECT_TRUE(recorder.labels().empty()) << "inserting publishes nothing";

    // Taken before the removal, because afterwards id 2 stands for the marker that was 3.
    vtkActor* removedActor = h.markers.at(2)->mesh->actor;
    h.removeMarkerAt(2);
    EXPECT_EQ(ids(h), (std::vector<int> {1, 2, 3}));
    EXPECT_DOUBLE_EQ(xOf(h, 2), 30);
    EXPECT_DOUBLE_EQ(xOf(h, 3), 40);
    ASSERT_EQ(recorder.count<ActorRemoveRequestedEvent>(), 1u);
    EXPECT_EQ(recorder.all<ActorRemoveRequestedEvent>()[0].actor.Get(), removedActor);

    h.removeMarkerAt(9); // absent: nothing renumbered, nothing published
    EXPECT_EQ(ids(h), (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(recorder.count<ActorRemoveRequestedEvent>(), 1u);
}

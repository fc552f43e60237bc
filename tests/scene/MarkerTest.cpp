/*
 * Checks the shape a marker builds from its kind and what its handler does on removal. Removing by
 * id detaches the marker's attachments, asks over the bus for its actor to be dropped and leaves
 * the other ids as they are. The fixture fills the handler's map directly, so these tests do not
 * depend on how markers are inserted.
 */
#include "core/EventBus.h"
#include "scene/Attachment.h"
#include "scene/Marker.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/SceneEvents.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The smallest concrete attachment: it has no prop and does nothing, since the test watches only
// its lifetime.
class TestAttachment : public Attachment {
public:
    TestAttachment() : Attachment("label") {}
    void update() override {}
    vtkProp* getProp() const override { return nullptr; }
};

TEST(MarkerTest, ShapeKindOneIsACubeAnyOtherKindASphere)
{
    struct Case {
        int kind;
        bool cube;
    };
    const Case cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const Marker marker(c.kind, 10.0, 20.0, 30.0, 4.0);
        ASSERT_TRUE(marker.mesh);
        ASSERT_TRUE(marker.mesh->actor);
        // Exactly one of the two sources is set, the one that matches the kind.
        EXPECT_EQ(marker.cubeSource != nullptr, c.cube);
        EXPECT_EQ(marker.sphereSource != nullptr, !c.cube);
        // Both shapes span centre ± size on every axis (cube edge 2 × size, sphere radius size).
        double b[6];
        marker.mesh->polyData->GetBounds(b);
        // The sphere's coarse default tessellation reaches the full radius only at its poles (z).
        const double tol = c.cube ? 1e-9 : 0.25;
        // With centre (10, 20, 30) and size 4, x runs from 6 to 14 and z from 26 to 34. The sphere
        // gets slack in x because none of its rings of points lies on the equator; in z its poles
        // are exact.
        EXPECT_NEAR(b[0], 6.0, tol);
        EXPECT_NEAR(b[1], 14.0, tol);
        EXPECT_NEAR(b[4], 26.0, 1e-9);
        EXPECT_NEAR(b[5], 34.0, 1e-9);
        const double* centre = marker.mesh->actor->GetCenter();
        EXPECT_NEAR(centre[0], 10.0, 1e-9);
        EXPECT_NEAR(centre[1], 20.0, 1e-9);
        EXPECT_NEAR(centre[2], 30.0, 1e-9);
    }
}

class MarkerHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bus = std::make_shared<EventBus>();
        EventBus::SetInstance(bus);
        bus->subscribe<ActorRemoveRequestedEvent>(
            [this](ActorRemoveRequestedEvent& e) { removed.push_back(e.actor); });
        for (int id : {1, 2, 3})
            handler.markers[id] = std::make_shared<Marker>(0, id, 0, 0, 4.0);
    }
    void TearDown() override { EventBus::SetInstance(nullptr); }

    std::shared_ptr<EventBus> bus;
    std::vector<vtkSmartPointer<vtkProp>> removed;
    MarkerHandler handler;
};

TEST_F(MarkerHandlerTest, RemoveMarkerReleasesAttachmentsAndAsksToDropTheActor)
{
    // Holding the marker here keeps its mesh and actor alive after the removal. The attachment can
    // therefore expire only if the handler clears the list, not because the marker was destroyed.
    std::shared_ptr<Marker> second = handler.markers.at(2);
    auto label = std::make_shared<TestAttachment>();
    std::weak_ptr<Attachment> watch = label;
    // Moved, so that the mesh becomes the sole owner and the weak pointer shows the moment of
    // release.
    second->mesh->attachments.push_back(std::move(label));

    EXPECT_EQ(handler.removeMarker(2), 1);

    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].Get(), second->mesh->actor.Get());
    EXPECT_TRUE(watch.expired());
    // The other markers keep their ids.
    ASSERT_EQ(handler.markers.size(), 2u);
    EXPECT_EQ(handler.markers.count(1), 1u);
    EXPECT_EQ(handler.markers.count(3), 1u);
}

TEST_F(MarkerHandlerTest, RemovingAnAbsentOrNullMarkerChangesNothing)
{
    // An entry without a marker counts as nothing to remove: the result is 0 and the entry stays,
    // which makes four with the fixture's three.
    handler.markers[7] = nullptr;
    EXPECT_EQ(handler.removeMarker(5), 0);
    EXPECT_EQ(handler.removeMarker(7), 0);
    EXPECT_TRUE(removed.empty());
    EXPECT_EQ(handler.markers.size(), 4u);
}

TEST_F(MarkerHandlerTest, RemoveMarkerWorksWithoutABus)
{
    bus.reset();
    EXPECT_EQ(handler.removeMarker(1), 1);
    EXPECT_EQ(handler.markers.count(1), 0u);
}

} // namespace

/*
 * Checks the selection of foot regions by markers and the alignment of the scan from three of
 * them. A region is selected first, and the next marker request then belongs to it; Apply reads
 * the heel and the two metatarsal markers, turns and shifts the scan, and moves the regions and
 * their visuals along. Marker changes go through the command manager, so they can be undone. The
 * tests send everything over the bus and read the result from the handler's regions, the scene and
 * the marker actors.
 */
#include "tools/insoles/InsolesRegionSelectionHandler.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/MarkerEvents.h"
#include "scene/Marker.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"
#include "tools/insoles/InsolesRegionSelectionEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <array>
#include <cmath>
#include <string>

namespace {

using P3 = std::array<double, 3>;

// The scene, view, history and bus are declared before the handler, which gets their addresses in
// its context.
class InsolesRegionSelectionHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::flatGrid(6, 4, 10.0)));
        handler.subscribeToEvents();
    }

    // The order of the two events matters: the marker request carries no region name and is
    // assigned to the region selected last.
    void mark(const std::string& region, const P3& p)
    {
        bus.publish(SelectedInsolesRegionEvent {region});
        bus.publish(InsolesRegionSelectionMarkerRequestedEvent {p[0], p[1], p[2], 4.0});
    }
    // Throws for an unknown name, so a misspelt region fails the test instead of yielding a
    // default position.
    const FootRegion& region(const std::string& name) const
    {
        for (const FootRegion& r : handler.regions())
            if (r.name == name)
                return r;
        throw std::runtime_error("no region " + name);
    }
    MarkerHandler& markers() { return *scene.getSecondaryMarkerHandler(); }
    P3 markerCentre(int id)
    {
        const double* c = markers().markers.at(id)->mesh->actor->GetCenter();
        return {c[0], c[1], c[2]};
    }
    // Serves as a probe for movement: if the scan is transformed, its first vertex shows it.
    P3 firstMeshPoint()
    {
        P3 p;
        scene.getMeshHandler()->meshes.at("default")->polyData->GetPoint(0, p.data());
        return p;
    }

    MeshModule scene;
    testsupport::SceneViewSpy view;
    CommandManager commands;
    EventBus bus;
    // Starts at -1 so that a mode set through the callback can be told from none at all; it is
    // declared before the handler whose callback writes to it.
    int lastMode = -1;
    InsolesRegionSelectionHandler handler {InsolesRegionSelectionContext {
        &scene, &view, &commands, &bus, [this](int mode) { lastMode = mode; }}};
};

TEST_F(InsolesRegionSelectionHandlerTest, ClicksWithoutARegionAreIgnoredAndARepeatedClickReplacesTheMarker)
{
    // No region has been selected yet, so the request has no owner and leaves no marker.
    bus.publish(InsolesRegionSelectionMarkerRequestedEvent {1.0, 2.0, 3.0, 4.0});
    EXPECT_TRUE(markers().markers.empty());

    mark("heel", {1.0, 2.0, 3.0});
    EXPECT_EQ(lastMode, 29);
    mark("heel", {5.0, 6.0, 7.0});
    ASSERT_EQ(markers().markers.size(), 1u);
    // The id is read back from the region, since a replaced marker need not keep the id of the
    // first.
    const int id = region("heel").markerId;
    ASSERT_TRUE(markers().markers.count(id));
    const P3 centre = markerCentre(id);
    // The second click was at (5, 6, 7), which is 5 + k for each axis.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(centre[k], 5.0 + k, 1e-6);
    double rgb[3];
    markers().markers.at(id)->mesh->actor->GetProperty()->GetColor(rgb);
    EXPECT_DOUBLE_EQ(rgb[0], 1.0);
    EXPECT_DOUBLE_EQ(rgb[1], 0.0);

    // Undo takes the second marker away and does not bring the first back.
    ASSERT_TRUE(commands.undo());
    EXPECT_TRUE(markers().markers.empty());
}

TEST_F(InsolesRegionSelectionHandlerTest, ApplyWithAMissingOrCollinearMarkerChangesNothing)
{
    const P3 before = firstMeshPoint();
    // Two of the three markers are set, which does not define a plane, so Apply must leave the
    // scan alone.
    mark("heel", {0.0, 0.0, 0.0});
    mark("firstMetatarsal", {10.0, 40.0, 2.0});
    bus.publish(ApplyInsolesRegionSelectionRequestedEvent {false});
    EXPECT_EQ(firstMeshPoint(), before);

    // From the heel at the origin, this point is exactly twice the first metatarsal (10, 40, 2).
    // The cross product of the two directions is zero, so there is no normal to level by.
    mark("fifthMetatarsal", {20.0, 80.0, 4.0}); // on the line through the other two
    bus.publish(ApplyInsolesRegionSelectionRequestedEvent {true});
    EXPECT_EQ(firstMeshPoint(), before);
    EXPECT_EQ(region("heel").position, (P3 {0.0, 0.0, 0.0}));
}

TEST_F(InsolesRegionSelectionHandlerTest, ApplyLevelsTheMarkersAndPointsTheForefootAlongY)
{
    struct Case {
        bool reverse;
        P3 heel, first, fifth;
    };
    // The last two cases are the limits of the rotation. For heel (0, 0, 1) the edges (-10, -50,
    // 0) and (10, -50, 0) have the cross product (0, 0, 1000), so n is +z. Turning that to -z is a
    // half turn, where the cross product of n and the target vanishes and gives no axis; with
    // reverse set, no tilt is needed.
    const Case cases[] = {
        {false, {3.0, 2.0, 5.0}, {30.0, 20.0, 9.0}, {40.0, -5.0, 1.0}}, // tilted, forefoot along +x
        {true, {3.0, 2.0, 5.0}, {30.0, 20.0, 9.0}, {40.0, -5.0, 1.0}},
        {false, {0.0, 0.0, 1.0}, {-10.0, -50.0, 1.0},
            {10.0, -50.0, 1.0}}, // level, n = +z: opposite to the target
        {true, {0.0, 0.0, 1.0}, {-10.0, -50.0, 1.0}, {10.0, -50.0, 1.0}}, // n already equals the target
    };
    // The cases share one scene, so each starts from the scan as the previous one left it; the new
    // markers are absolute positions and replace the old ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reverse " << c.reverse << " heel x " << c.heel[0]);
        mark("heel", c.heel);
        mark("firstMetatarsal", c.first);
        mark("fifthMetatarsal", c.fifth);
        bus.publish(ApplyInsolesRegionSelectionRequestedEvent {c.reverse});

        const P3 h = region("heel").position, f1 = region("firstMetatarsal").position,
                 f5 = region("fifthMetatarsal").position;
        // The centroid of the three markers ends at height zero.
        EXPECT_NEAR((h[2] + f1[2] + f5[2]) / 3.0, 0.0, 1e-9);
        const P3 a {f1[0] - h[0], f1[1] - h[1], f1[2] - h[2]}, b {f5[0] - h[0], f5[1] - h[1], f5[2] - h[2]};
        // The normal is (first - heel) x (fifth - heel); swapping the two heads would flip its
        // sign and with it the expected direction.
        const P3 n {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        const double nz = n[2] / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        EXPECT_NEAR(nz, c.reverse ? 1.0 : -1.0, 1e-9);
        // The forefoot direction runs from the heel to the midpoint between the two heads. It must
        // have no x part, and it points to -y normally and to +y when reversed.
        const double dx = 0.5 * (f1[0] + f5[0]) - h[0], dy = 0.5 * (f1[1] + f5[1]) - h[1];
        EXPECT_NEAR(dx, 0.0, 1e-9);
        EXPECT_GT(c.reverse ? dy : -dy, 0.0);
        // The marker visuals moved with the scan.
        const P3 shown = markerCentre(region("heel").markerId);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(shown[k], h[k], 1e-4); // the visual is single precision
    }
}

} // namespace

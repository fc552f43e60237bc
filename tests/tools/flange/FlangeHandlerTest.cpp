/*
 * Drives the flange handler over an event bus: tests publish select, region-change and apply
 * requests, then check the loop, preview actors, mesh and undo stack. The fixture records apply
 * outcomes and hint texts, and expectations directly after a publish rely on handlers running
 * before it returns. Selection has to come before apply, which works on the stored loop and leaves
 * none behind when it succeeds. The last test calls the strip helper directly, without the bus.
 */
#include "tools/flange/FlangeHandler.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"
#include "tools/flange/FlangeRequestEvents.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class FlangeHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler is constructed without a bus, so the shared instance has to be in place
        // before it subscribes.
        EventBus::SetInstance(bus);
        flange.subscribeToEvents();
        bus->subscribe<FlangeApplyFinishedEvent>(
            [this](FlangeApplyFinishedEvent& e) { finished.push_back(e.applied); });
        bus->subscribe<OverlayHintRequestedEvent>(
            [this](OverlayHintRequestedEvent& e) { hints.push_back(e.text); });
    }
    void TearDown() override { EventBus::SetInstance(nullptr); }

    // Has to run before a selection is published. The key matches the one defaultMesh() looks up,
    // which throws if nothing was loaded.
    void load(vtkSmartPointer<vtkPolyData> model)
    {
        scene.getMeshHandler()->setMesh("default", Mesh(model));
        view.addActor(defaultMesh()->actor);
    }
    Mesh* defaultMesh() { return scene.getMeshHandler()->meshes.at("default").get(); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    testsupport::SceneViewSpy view;
    CommandManager commands;
    // Holds the addresses of the three members above; declared after them, it is destroyed before
    // they are.
    FlangeHandler flange {&scene, &view, &commands};
    std::vector<bool> finished;
    std::vector<std::string> hints;
};

TEST_F(FlangeHandlerTest, ClosedModelHasNoEdgeAndNothingToApply)
{
    load(testsupport::MeshFactory::cube(100.0, 2));
    bus->publish(SelectFlangeEdgesRequestedEvent {});
    EXPECT_TRUE(flange.loop.empty());
    ASSERT_EQ(hints.size(), 1u);
    bus->publish(ApplyFlangeRequestedEvent {});
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_FALSE(finished[0]);
    EXPECT_EQ(hints.size(), 2u);
    EXPECT_TRUE(flange.previewActors.empty());
}

TEST_F(FlangeHandlerTest, SelectsTheTopRimPreviewsAppliesAndUndoes)
{
    load(testsupport::MeshFactory::openCylinder(50.0, 300.0, 64, 30));
    const vtkIdType pointsBefore = defaultMesh()->polyData->GetNumberOfPoints();
    bus->publish(SelectFlangeEdgesRequestedEvent {});
    ASSERT_EQ(flange.loop.size(), 64u);
    for (std::int64_t id : flange.loop)
        EXPECT_DOUBLE_EQ(defaultMesh()->polyData->GetPoint(id)[2], 300.0)
            << "the top rim, not the bottom one";
    ASSERT_EQ(flange.angleMaps.size(), 1u);
    EXPECT_EQ(flange.angleMaps[0].size(), 64u);
    EXPECT_EQ(flange.previewActors.size(), 2u) << "rim tube and flange surface of the one closed run";

    bus->publish(FlangeRegionChangedEvent {{}, FlangeProfileConfig {}});
    // Still two actors: a region change replaces the preview instead of adding to it.
    EXPECT_EQ(flange.previewActors.size(), 2u);

    bus->publish(ApplyFlangeRequestedEvent {});
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished[0]);
    const vtkIdType pointsFlanged = defaultMesh()->polyData->GetNumberOfPoints();
    EXPECT_GT(pointsFlanged, pointsBefore);
    double bounds[6];
    defaultMesh()->polyData->GetBounds(bounds);
    // VTK orders bounds as min and max per axis, so index 5 is the highest z, which was 300
    // before.
    EXPECT_GT(bounds[5], 301.0) << "the flange rises above the rim";
    EXPECT_TRUE(flange.previewActors.empty());

    bus->publish(ApplyFlangeRequestedEvent {}); // the loop is gone: select edges first
    EXPECT_FALSE(finished.back());
    // The refused apply adds no command. The older of the two commands carries the geometry: after
    // both undos, a single redo brings the flanged point count back.
    EXPECT_EQ(commands.undoStack().size(), 2u);

    commands.undo();
    commands.undo();
    EXPECT_EQ(defaultMesh()->polyData->GetNumberOfPoints(), pointsBefore);
    EXPECT_TRUE(flange.loop.empty()) << "a replaced model needs Select Edges again";
    commands.redo();
    EXPECT_EQ(defaultMesh()->polyData->GetNumberOfPoints(), pointsFlanged);
    EXPECT_EQ(finished.size(), 2u) << "redo does not build again";
}

TEST_F(FlangeHandlerTest, ADenseRimIsSelectedWhole)
{
    load(testsupport::MeshFactory::openCylinder(50.0, 300.0, 2400, 2));
    bus->publish(SelectFlangeEdgesRequestedEvent {});
    EXPECT_EQ(flange.loop.size(), 2400u) << "a rim of more than a thousand points comes as one loop";
}

TEST_F(FlangeHandlerTest, JoinStripNeedsMatchingRows)
{
    // Two rows (z = 0 and 1) of two columns, stored row by row. The strip joins the last column of
    // a (x = 1) to the first of b (x = 2), alternating sides: 4 points, 2 triangles.
    const std::vector<std::array<double, 3>> a {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
    const std::vector<std::array<double, 3>> b {{2, 0, 0}, {3, 0, 0}, {2, 0, 1}, {3, 0, 1}};
    auto strip = flange::joinStrip(a, 2, 2, b, 2, 2);
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->GetNumberOfPoints(), 4);
    EXPECT_EQ(strip->GetNumberOfPolys(), 2);
    double p[3];
    strip->GetPoint(0, p);
    EXPECT_EQ(p[0], 1.0);
    strip->GetPoint(1, p);
    EXPECT_EQ(p[0], 2.0);
    // The same four points declared as one row of four no longer pair up with two rows, so the
    // result is null.
    EXPECT_FALSE(flange::joinStrip(a, 2, 2, b, 1, 4));
}

} // namespace

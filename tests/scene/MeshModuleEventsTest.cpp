/*
 * Publishes events on a bus and checks how a MeshModule reacts, partly by the events it sends back
 * and partly by the state of its handlers. The fixture puts a real mesh and camera behind the
 * clicks, so a display position goes through projection and picking before an answer appears. The
 * recorder sits on the same bus and keeps the watched events in order under short labels. Its
 * record grows until it is cleared, so tests with several steps clear it between them. Markers and
 * rings are set up directly through the handlers, and the events under test follow.
 */
#include "scene/MeshModule.h"

#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceConnectionEvents.h"
#include "scene/HeadMarkerHandler.h"
#include "core/MarkerEvents.h"
#include "scene/MarkerHandler.h"
#include "scene/MeshHandler.h"
#include "scene/RingHandler.h"
#include "scene/SceneEvents.h"
#include "scene/SplineMarkerHandler.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "scene/ToolClickEvents.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

namespace {

/// A 100 x 100 mm grid as "default" seen from +z in a 400 x 400 view, with
/// the module wired to a process-wide bus that a recorder listens to.
class MeshModuleEventsTest : public testing::Test {
protected:
    // The camera stands 300 mm above the grid centre. With VTK's default 30 degree view angle it
    // sees about 161 mm in 400 px, roughly 2.49 px per mm at z = 0. The grid therefore covers
    // about pixels 76 to 324 on both axes, and a click at (2, 2) misses it.
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        grid = std::make_shared<Mesh>(testsupport::MeshFactory::flatGrid(100, 100, 1.0));
        module.getMeshHandler()->meshes["default"] = grid;
        renderer->AddActor(grid->actor);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(50, 50, 0);
        camera->SetPosition(50, 50, 300);
        camera->SetViewUp(0, 1, 0);
        // Placing the camera by hand leaves the near and far planes as they were. They are fitted
        // here, after the actor is added, so that the grid lies between them for projection and
        // picking.
        renderer->ResetCameraClippingRange();
        module.subscribeToEvents(*bus);
        recorder.watch<SelectedMarkerForInteractorEvent>("selected")
            .watch<MarkerInsertOnSplineRequestedEvent>("insert")
            .watch<InsolesRegionSelectionMarkerRequestedEvent>("region")
            .watch<MeshInteractionEvent>("interaction")
            .watch<MarkersBeingDeletedEvent>("deleted")
            .watch<ActorRemoveRequestedEvent>("actorRemoved");
    }

    // Runs before the fixture's members are destroyed, so the bus no longer refers to the module
    // or the recorder while they go away.
    void TearDown() override { bus->clearSubscriptions(); }

    // Projects a world point to pixels counted from the lower left corner and drops the depth;
    // (50, 50, 0) gives about (200, 200). The result is copied out because the renderer's own
    // buffer changes with the next projection.
    std::array<double, 2> display(double x, double y, double z)
    {
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        const double* d = renderer->GetDisplayPoint();
        return {d[0], d[1]};
    }

    // Has to stay declared before the recorder, whose initializer dereferences it; members are
    // initialized in declaration order.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    MeshModule module;
    std::shared_ptr<Mesh> grid;
    testsupport::EventRecorder recorder{*bus};
};

} // namespace

// A step change removes every loop marker (ids 0..5 for markers 0, 1, 5),
// announces how many, hides the landmarks without removing them and removes
// the rings; with nothing placed nothing is announced.
TEST_F(MeshModuleEventsTest, StepChangeClearsMarkersAndRings)
{
    // The module holds no markers yet, so this first publish covers the empty case. The recorder
    // is not cleared afterwards, so the counts further down span both publishes.
    bus->publish(workspaceStepChangedEvent{});
    EXPECT_EQ(recorder.count<MarkersBeingDeletedEvent>(), 0u);

    MarkerHandler* markers = module.getMarkerHandler();
    for (int id : {0, 1, 5})
        markers->addMarker(id, id, 0, 0, 4.0);
    // Keeps the actor alive past the removal of its marker, so its visibility can still be read
    // once the map is empty.
    auto firstActor = markers->markers[0]->mesh->actor;
    module.getHeadMarkerHandler()->placeMarker(3, 0, 0, 0);
    RingHandler* rings = module.getRingHandler();
    for (int id : {1, 3})
        rings->insertRing(id, Ring({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, 1.0, 30.0));

    bus->publish(workspaceStepChangedEvent{});
    EXPECT_TRUE(markers->markers.empty());
    EXPECT_EQ(firstActor->GetVisibility(), 0);
    // One event covers the whole batch of three markers. The assertion stops the test before
    // element 0 of an empty list would be read.
    ASSERT_EQ(recorder.count<MarkersBeingDeletedEvent>(), 1u);
    EXPECT_EQ(recorder.all<MarkersBeingDeletedEvent>()[0].count, 3);
    ASSERT_EQ(module.getHeadMarkerHandler()->markers.size(), 1u);
    EXPECT_EQ(module.getHeadMarkerHandler()->markers[0]->mesh->actor->GetVisibility(), 0);
    EXPECT_TRUE(rings->rings.empty());
    EXPECT_EQ(recorder.count<ActorRemoveRequestedEvent>(), 5u); // three markers, two rings
}

// With the splint pattern tool active a grab closer than 18 px to a projected
// spline marker selects it; at 18 px the general marker pick decides.
TEST_F(MeshModuleEventsTest, SplineMarkerGrabRadius)
{
    // The two markers are about 57 mm apart, or some 141 px, so a probe near marker 7 can't be
    // within reach of marker 8.
    module.getSplineMarkerHandler()->markers = {{7, 30, 30, 0}, {8, 70, 70, 0}};
    const auto spot = display(30, 30, 0);
    // The limit is exclusive: 17.9 px selects and 18.0 px does not. In the second case the general
    // pick finds nothing either, because no loop marker was placed. Tool 0 at 5 px shows that
    // being close is not enough without the right tool.
    const struct {
        int tool;
        double offset;
        bool selected;
    } cases[] = {{34, 17.9, true}, {34, 18.0, false}, {0, 5.0, false}};
    for (const auto& c : cases) {
        // The tool changes before the clear, so only events caused by the probe are counted.
        bus->publish(ActiveToolChangedEvent{c.tool});
        recorder.clear();
        bus->publish(MarkerGrabProbeEvent{spot[0] + c.offset, spot[1], renderer});
        EXPECT_EQ(recorder.count<SelectedMarkerForInteractorEvent>(), c.selected ? 1u : 0u)
            << "tool " << c.tool << " offset " << c.offset;
        if (c.selected) {
            EXPECT_EQ(recorder.all<SelectedMarkerForInteractorEvent>()[0].markerId, 7);
        }
    }
}

// A click on a marker only selects it; a click on the scan asks for a loop
// marker there; a click beside the scan publishes nothing.
TEST_F(MeshModuleEventsTest, MarkerClicks)
{
    // At z = 5 the marker lies between the camera and the grid, so a click at its centre meets it
    // before the scan.
    module.getMarkerHandler()->addMarker(4, 50, 50, 5, 4.0);
    renderer->AddActor(module.getMarkerHandler()->markers[4]->mesh->actor);
    renderer->ResetCameraClippingRange();

    const auto onMarker = display(50, 50, 5);
    bus->publish(ClickedOnObjectForMarkerEvent{onMarker[0], onMarker[1], 0, renderer});
    // Comparing the whole label list also proves that no insert or interaction event accompanied
    // the selection.
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"selected"}));
    EXPECT_EQ(recorder.all<SelectedMarkerForInteractorEvent>()[0].markerId, 4);

    recorder.clear();
    const auto onScan = display(20, 80, 0);
    bus->publish(ClickedOnObjectForMarkerEvent{onScan[0], onScan[1], 0, renderer});
    // The order counts here: the interaction is reported before the insert is requested.
    EXPECT_EQ(recorder.labels(), (std::vector<std::string>{"interaction", "insert"}));
    const auto insert = recorder.all<MarkerInsertOnSplineRequestedEvent>()[0];
    EXPECT_NEAR(insert.x, 20, 0.5);
    EXPECT_NEAR(insert.y, 80, 0.5);
    EXPECT_EQ(insert.markerSize, 4.0);
    const auto interaction = recorder.all<MeshInteractionEvent>()[0];
    EXPECT_EQ(interaction.target, "marker");
    EXPECT_EQ(interaction.action, "click");

    recorder.clear();
    // Both kinds of click are tried beside the grid, and the shared check below expects silence
    // from the two together.
    bus->publish(ClickedOnObjectForMarkerEvent{2, 2, 0, renderer});
    bus->publish(ClickedOnObjectForInsolesRegionSelectionEvent{2, 2, 0, renderer});
    EXPECT_TRUE(recorder.labels().empty());

    // Reuses the position that hit the scan above, so the region request differs from the insert
    // request only by the event published.
    bus->publish(ClickedOnObjectForInsolesRegionSelectionEvent{onScan[0], onScan[1], 0, renderer});
    ASSERT_EQ(recorder.count<InsolesRegionSelectionMarkerRequestedEvent>(), 1u);
    EXPECT_EQ(recorder.all<InsolesRegionSelectionMarkerRequestedEvent>()[0].markerSize, 4.0);
}

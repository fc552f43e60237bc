/*
 * Drives the defeature tool through the event bus as a user would, then reads back the markers,
 * the loop, the command history and the scan. The fixture puts a bumped plate in a real VTK
 * renderer under a fixed camera, so a world point can be turned into the pixel to press. Marker
 * edits take effect as soon as their event is published. Applying does not: a worker computes the
 * patch and its result comes back through the Qt event loop, so those tests pump events before
 * they check.
 */
#include "tools/defeature/DefeatureHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/TestUtils.h"
#include "tools/hsd/HsdLayerEvents.h"
#include "viewport/ISceneView.h"
#include "scene/ToolClickEvents.h"
#include "core/ViewportEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Point = std::array<double, 3>;

/// Shows props in the renderer itself, so marker spheres really lie in front
/// of the scan when it is picked.
class RendererSceneView : public ortivex::ISceneView {
public:
    explicit RendererSceneView(vtkRenderer* r)
        : renderer(r)
    {
    }
    void requestRender() override { ++renders; }
    void addActor(vtkProp* prop) override { renderer->AddViewProp(prop); }
    void removeActor(vtkProp* prop) override { renderer->RemoveViewProp(prop); }
    bool hasProp(vtkProp* prop) override { return renderer->HasViewProp(prop); }
    // Left empty so the camera stays where the fixture put it; a moved camera would not harm
    // display(), but the scale the distances rely on would change.
    void focusCameraOnBounds(const double*) override { }

    // Not owned. The fixture declares its renderer before the view, so the pointer stays valid for
    // the view's whole life.
    vtkRenderer* renderer;
    int renders = 0;
};

/// Height of the test scan: a flat 60 x 60 mm plate with a 5 mm Gaussian bump at (30, 30).
double bumpHeight(double x, double y)
{
    // Sigma is 3 mm, so the bump fades fast: 5 mm at (30, 30), but at (30, 15), 15 mm away, r2 is
    // 225 and the height is 5 * exp(-12.5), about 0.00002 mm. Markers placed there stand on
    // practically flat plate.
    const double r2 = (x - 30.0) * (x - 30.0) + (y - 30.0) * (y - 30.0);
    return 5.0 * std::exp(-r2 / (2.0 * 3.0 * 3.0));
}

vtkSmartPointer<vtkPolyData> plateWithBump()
{
    // With 1 mm spacing a vertex lies right on the peak, which is what lets the tests expect a top
    // of 5.0 to within 1e-6.
    auto grid = testsupport::MeshFactory::flatGrid(60, 60, 1.0);
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        double p[3];
        grid->GetPoint(i, p);
        grid->GetPoints()->SetPoint(i, p[0], p[1], bumpHeight(p[0], p[1]));
    }
    return grid;
}

double maxZ(vtkPolyData* mesh)
{
    // VTK orders bounds as xmin, xmax, ymin, ymax, zmin, zmax, so index 5 is the top: 5 with the
    // bump, near 0 once it is faired.
    double b[6];
    mesh->GetBounds(b);
    return b[5];
}

double distance(const Point& a, const Point& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

/// The plate seen from +z in a 400 x 400 view; display positions are computed
/// from world points.
class DefeatureHandlerTest : public testing::Test {
protected:
    DefeatureHandlerTest()
    {
        // The same bus is made the global instance and handed over in the context, so code that
        // reaches it either way meets on one bus.
        EventBus::SetInstance(bus);
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        module.getMeshHandler()->setMesh("default", Mesh(plateWithBump()));
        renderer->AddActor(scan()->actor);
        // With VTK's default 30 degree view angle, a camera 300 mm up sees 2 * 300 * tan(15),
        // about 161 mm, across 400 pixels. The 60 mm plate fits, at roughly 2.5 pixels per mm.
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(30, 30, 0);
        camera->SetPosition(30, 30, 300);
        camera->SetViewUp(0, 1, 0);
        // The clipping range comes from the visible props and the camera, so this has to follow
        // both adding the scan and placing the camera.
        renderer->ResetCameraClippingRange();

        DefeatureToolContext context;
        context.bus = bus.get();
        context.meshModule = &module;
        context.commandManager = &commands;
        context.dispatcher = &dispatcher;
        context.sceneView = &view;
        handler = std::make_unique<DefeatureHandler>(context);
        handler->subscribeToEvents();
        handler->subscribeToEvents(); // a second call subscribes nothing more
        handler->activate();
        // Watching starts after the scan is set and the tool activated, so events from the setup
        // are not counted.
        recorder.watch<DefaultMeshSurfaceReplacedEvent>("replaced")
            .watch<HsdLayersChangedEvent>("layers")
            .watch<HistoryMutationRejectedEvent>("rejected");
    }
    ~DefeatureHandlerTest() override
    {
        // The handler goes first, while the bus, scene view and history it was given still exist;
        // then the remaining subscriptions are dropped before the members behind them are
        // destroyed.
        handler.reset();
        bus->clearSubscriptions();
    }

    // Looks the scan up anew on each call, so a mesh swapped in by an apply is seen; at() throws
    // when there is no "default" mesh.
    Mesh* scan() { return module.getMeshHandler()->meshes.at("default").get(); }

    std::array<double, 2> display(double x, double y, double z)
    {
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        // Points into the renderer's own storage, which the next conversion overwrites, hence the
        // copy into an array.
        const double* d = renderer->GetDisplayPoint();
        return {d[0], d[1]};
    }
    // Aims at the surface height, not at z = 0: in a perspective view the two project to different
    // pixels wherever the bump rises.
    void press(double x, double y) { pressAt(display(x, y, bumpHeight(x, y))); }
    void pressAt(std::array<double, 2> d) { bus->publish(DefeaturePressEvent {d[0], d[1], renderer}); }
    void dragTo(double x, double y)
    {
        const auto d = display(x, y, bumpHeight(x, y));
        bus->publish(DefeatureDragEvent {d[0], d[1], renderer});
    }
    void hover(double x, double y)
    {
        const auto d = display(x, y, bumpHeight(x, y));
        bus->publish(DefeatureHoverEvent {d[0], d[1], renderer});
    }
    Point centreOf(int id)
    {
        // Reads the centre from the actor's bounds, so the tests check where the marker is drawn.
        // Ids count from 1 along the loop.
        const double* c = handler->markers().markers.at(id)->mesh->actor->GetCenter();
        return {c[0], c[1], c[2]};
    }
    std::array<double, 2> displayOfMarker(int id)
    {
        const Point c = centreOf(id);
        return display(c[0], c[1], c[2]);
    }
    /// Four markers around the bump, closed by a press near the first one.
    void placeClosedSquare()
    {
        press(15, 15);
        press(45, 15);
        press(45, 45);
        press(15, 45);
        press(20, 20);
        ASSERT_TRUE(handler->isLoopClosed());
    }
    bool historyHasMarkerCommands()
    {
        // Looks at the redo stack too: an undone marker edit left there could still be redone
        // after an apply.
        for (const auto* stack : {&commands.undoStack(), &commands.redoStack()})
            for (const auto& c : *stack)
                if (c->category() == "defeature_marker")
                    return true;
        return false;
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    MeshModule module;
    CommandManager commands;
    QtMainThreadDispatcher dispatcher;
    RendererSceneView view {renderer};
    testsupport::EventRecorder recorder {*bus};
    // Declared last, so it is built on top of the members above and would also be destroyed before
    // them.
    std::unique_ptr<DefeatureHandler> handler;
};

} // namespace

TEST_F(DefeatureHandlerTest, PressesAppendCloseAndInsertMarkers)
{
    // The curve actor is in the view from activation on, before there is a marker.
    EXPECT_TRUE(view.hasProp(handler->loop().curveActor()));
    press(15, 15);
    press(45, 15);
    press(17, 19); // near the first marker, but closing needs 3 markers: appended
    ASSERT_EQ(handler->markers().markers.size(), 3u);
    EXPECT_FALSE(handler->isLoopClosed());
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(handler->markers().markers.size(), 2u);

    press(45, 45);
    press(15, 45);
    hover(
        15, 35); // 20 mm from the first marker: inside the preview radius (27), outside the press radius (18)
    EXPECT_TRUE(handler->loop().isPreviewShown());
    // (45, 30) is about 33.5 mm from the first marker, beyond the 27 mm preview radius.
    hover(45, 30);
    EXPECT_FALSE(handler->loop().isPreviewShown());

    press(20, 20); // 7 mm from the first marker, outside its 1.5 mm sphere
    EXPECT_TRUE(handler->isLoopClosed());
    EXPECT_EQ(handler->markers().markers.size(), 4u);
    // Two markers left after the undo, two more, and the closing itself, which is a command of its
    // own.
    EXPECT_EQ(commands.undoStack().size(), 5u);

    press(30, 14); // nearest segment 1 -> 2: the new marker becomes id 2
    ASSERT_EQ(handler->markers().markers.size(), 5u);
    // The insert shifts the later ids up by one: the marker at (45, 15) was id 2 and is now id 3.
    EXPECT_NEAR(centreOf(2)[0], 30.0, 0.2);
    EXPECT_NEAR(centreOf(3)[0], 45.0, 0.2);
    press(14, 30); // nearest is the closing segment 5 -> 1: the new marker is the last, id 6
    ASSERT_EQ(handler->markers().markers.size(), 6u);
    EXPECT_NEAR(centreOf(6)[1], 30.0, 0.2);

    for (const auto& c : commands.undoStack())
        EXPECT_EQ(c->category(), "defeature_marker");
}

TEST_F(DefeatureHandlerTest, DragMovesAMarkerAndReleaseRecordsTheMove)
{
    press(15, 15);
    press(45, 15);
    press(45, 45);
    const std::size_t commandsBefore = commands.undoStack().size();

    // Press and release on a marker without moving: nothing recorded.
    pressAt(displayOfMarker(3));
    EXPECT_EQ(handler->draggedMarkerId(), 3);
    bus->publish(DefeatureReleaseEvent {});
    EXPECT_EQ(handler->draggedMarkerId(), -1);
    EXPECT_EQ(commands.undoStack().size(), commandsBefore);

    vtkProperty* property = handler->markers().markers.at(3)->mesh->actor->GetProperty();
    // Copied by value before the press, because the highlight changes this same property object in
    // place.
    const double colour[3] = {property->GetColor()[0], property->GetColor()[1], property->GetColor()[2]};
    pressAt(displayOfMarker(3));
    EXPECT_NEAR(property->GetColor()[1], 0.55, 1e-9); // highlighted while dragged
    dragTo(45.5, 45.5); // still under the marker's own sphere: the drag looks through it
    // The point is 0.7 mm from the old centre. A pick that hit the 1.5 mm sphere would return a
    // point about 1.3 mm above the plate and miss this tolerance.
    EXPECT_LT(distance(centreOf(3), {45.5, 45.5, 0.0}), 0.1);
    dragTo(50, 40);
    bus->publish(DefeatureReleaseEvent {});
    EXPECT_DOUBLE_EQ(property->GetColor()[1], colour[1]);
    EXPECT_LT(distance(centreOf(3), {50, 40, 0}), 0.1);
    ASSERT_EQ(commands.undoStack().size(), commandsBefore + 1);
    EXPECT_EQ(commands.undoStack().back()->typeId(), "RegionSelectMoveMarkerCommand");

    ASSERT_TRUE(commands.undo());
    EXPECT_LT(distance(centreOf(3), {45, 45, 0}), 0.1);
}

TEST_F(DefeatureHandlerTest, InactiveHandlerIgnoresPointerButClears)
{
    press(15, 15);
    handler->deactivate();
    EXPECT_TRUE(handler->markers().markers.empty());
    // Leaving the tool takes the curve out of the view as well as dropping the markers.
    EXPECT_FALSE(view.hasProp(handler->loop().curveActor()));
    press(45, 15);
    EXPECT_TRUE(handler->markers().markers.empty());

    handler->activate();
    press(15, 15);
    press(45, 15);
    handler->deactivate();
    handler->activate();
    EXPECT_TRUE(handler->markers().markers.empty());
    press(15, 15);
    bus->publish(DefeatureClearRequestedEvent {});
    EXPECT_TRUE(handler->markers().markers.empty());
    EXPECT_FALSE(handler->isLoopClosed());
}

TEST_F(DefeatureHandlerTest, ApplyReplacesTheBumpAndDropsTheMarkerEdits)
{
    placeClosedSquare();
    press(30, 14); // an insert on the closed loop is a marker edit too
    bus->publish(DefeatureApplyRequestedEvent {});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return handler->markers().markers.empty(); }, 60000));

    EXPECT_LT(maxZ(scan()->polyData), 1.0) << "the bump is faired away";
    EXPECT_FALSE(handler->isLoopClosed());
    EXPECT_FALSE(historyHasMarkerCommands());
    // Four markers, the closing and the insert made six commands; they are gone and the apply is
    // the single entry left.
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(recorder.count<DefaultMeshSurfaceReplacedEvent>(), 1u);
    EXPECT_EQ(recorder.count<HsdLayersChangedEvent>(), 1u);

    ASSERT_TRUE(commands.undo());
    EXPECT_NEAR(maxZ(scan()->polyData), 5.0, 1e-6);
    ASSERT_TRUE(commands.redo());
    EXPECT_LT(maxZ(scan()->polyData), 1.0);
}

TEST_F(DefeatureHandlerTest, ApplyNeedsThreeMarkersAndAScan)
{
    press(15, 15);
    press(45, 15);
    bus->publish(DefeatureApplyRequestedEvent {});
    handler->waitForApply();
    // The condition is never true, so this pumps events for the whole wait and gives an unwanted
    // result the chance to arrive.
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(handler->markers().markers.size(), 2u);
    EXPECT_NEAR(maxZ(scan()->polyData), 5.0, 1e-6);

    press(45, 45);
    // A second owner keeps the mesh alive when the map is emptied. From here on scan() cannot be
    // used, as its lookup would throw.
    auto kept = module.getMeshHandler()->meshes.at("default");
    module.getMeshHandler()->meshes.clear();
    bus->publish(DefeatureApplyRequestedEvent {});
    handler->waitForApply();
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(handler->markers().markers.size(), 3u);
    EXPECT_EQ(recorder.count<DefaultMeshSurfaceReplacedEvent>(), 0u);
}

// A result that comes back after the tool was left, or for a scan that was
// edited meanwhile, is not installed; leaving the tool does not wait for it.
TEST_F(DefeatureHandlerTest, ALateResultForALeftToolOrAnEditedScanIsNotInstalled)
{
    struct Case {
        const char* name;
        std::function<void()> meanwhile;
        std::size_t markersLeft;
    };
    const std::vector<Case> cases {
        {"tool left", [this] { handler->deactivate(); }, 0u},
        {"scan edited", [this] { scan()->polyData->Modified(); }, 4u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        handler->activate();
        placeClosedSquare();
        recorder.clear();
        // Read after the loop is placed, so the marker commands are included and a difference
        // later can come only from the apply or from what happened meanwhile.
        const std::size_t history = commands.undoStack().size();
        bus->publish(DefeatureApplyRequestedEvent {});
        c.meanwhile();
        // Waits for the worker only; its result still sits in the Qt queue until the posted events
        // are sent, so the change above comes before delivery.
        handler->waitForApply();
        QCoreApplication::sendPostedEvents(); // delivers the worker's result
        EXPECT_EQ(recorder.count<DefaultMeshSurfaceReplacedEvent>(), 0u);
        EXPECT_EQ(commands.undoStack().size(), history);
        EXPECT_NEAR(maxZ(scan()->polyData), 5.0, 1e-6);
        EXPECT_EQ(handler->markers().markers.size(), c.markersLeft);
        // The edited scan keeps its closed loop, and presses of a further case would insert into
        // it instead of starting a new one.
        handler->clear();
    }
}

// When the history refuses the result, nothing is applied and the user's
// loop is kept for another try.
TEST_F(DefeatureHandlerTest, RefusedApplyKeepsTheLoop)
{
    placeClosedSquare();
    // Taken after the square is placed, since the marker edits must still be recorded, and held to
    // the end of the test so the history is locked when the result arrives.
    CommandManager::HistoryLease lease = commands.acquireHistoryLease();
    bus->publish(DefeatureApplyRequestedEvent {});
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return recorder.count<HistoryMutationRejectedEvent>() == 1; }, 60000));
    EXPECT_EQ(handler->markers().markers.size(), 4u);
    EXPECT_TRUE(handler->isLoopClosed());
    EXPECT_TRUE(historyHasMarkerCommands());
    EXPECT_NEAR(maxZ(scan()->polyData), 5.0, 1e-6);
}

// The tool system's routes on a hidden viewport with a real scene model,
// command manager and tool container.

#include "app/ToolSystem.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/ToolManager.h"
#include "infrastructure/connections/SideToolToggleEvents.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/LineHandler.h"
#include "core/MarkerEvents.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/PlaneHandler.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropSpline.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "scene/ToolClickEvents.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPlaneSource.h>
#include <vtkRenderer.h>

namespace {

class CountingTool : public ITool {
public:
    void activate() override { active = true; }
    void deactivate() override { active = false; }
    void refresh() override {}
    bool isActive() const override { return active; }
    bool active = false;
};

/// A 100 x 100 mm grid as "default", seen from +z in a hidden 400 x 400
/// viewport; display (200, 200) looks at world (50, 50, 0).
class ToolSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        viewport = std::make_unique<VtkWidget>(nullptr, bus.get(), false);
        viewport->renderWindow()->SetSize(400, 400);
        renderer = viewport->sceneLayer()->renderer();
        grid = std::make_shared<Mesh>(testsupport::MeshFactory::flatGrid(100, 100, 1.0));
        module.getMeshHandler()->meshes["default"] = grid;
        renderer->AddActor(grid->actor);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(50, 50, 0);
        camera->SetPosition(50, 50, 300);
        camera->SetViewUp(0, 1, 0);
        renderer->ResetCameraClippingRange();

        auto alignment = std::make_unique<HeadAlignmentHandler>();
        headAlignment = alignment.get();
        container.tools[13] = std::move(alignment);
        for (int id : {20, 22, 27, 28}) {
            auto tool = std::make_unique<CountingTool>();
            tools[id] = tool.get();
            container.tools[id] = std::move(tool);
        }
        auto spline = std::make_unique<CropSpline>();
        cropSpline = spline.get();
        container.supportTools[0] = std::move(spline);

        system.toolContainer = &container;
        system.toolManager = &manager;
        system.viewport = viewport.get();
        system.meshModule = &module;
        system.commandFactory = &commands;
        system.commandManager = &commands;
        system.bus = bus.get();
        system.init(*bus);
    }

    void TearDown() override
    {
        bus->clearSubscriptions();
        viewport.reset();
    }

    CustomInteractorStyle* style() { return viewport->interactorStyle(); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::unique_ptr<VtkWidget> viewport;
    vtkRenderer* renderer = nullptr;
    std::shared_ptr<Mesh> grid;
    MeshModule module;
    CommandManager commands;
    ToolContainer container;
    HeadAlignmentHandler* headAlignment = nullptr;
    std::map<int, CountingTool*> tools;
    CropSpline* cropSpline = nullptr;
    ToolManager manager{&container, bus.get()};
    ToolSystem system{nullptr};
    testsupport::EventRecorder recorder{*bus};
};

} // namespace

// The interaction mode follows every switch; the landmarks show in head
// alignment, hide in head slices and stay as they are for other tools.
TEST_F(ToolSystemTest, ModeFollowsTheActiveToolAndLandmarksFollowTheHeadTools)
{
    module.getHeadMarkerHandler()->placeMarker(3, 0, 0, 0);
    vtkActor* landmark = module.getHeadMarkerHandler()->markers[0]->mesh->actor;
    manager.setActiveTool(14);
    EXPECT_EQ(style()->interactionMode(), 14);
    EXPECT_EQ(landmark->GetVisibility(), 0);
    manager.setActiveTool(22);
    EXPECT_EQ(style()->interactionMode(), 22);
    EXPECT_EQ(landmark->GetVisibility(), 0);
    manager.setActiveTool(13);
    EXPECT_EQ(landmark->GetVisibility(), 1);
}

// Toggles switch tools; turning off a tool that is not active changes nothing.
TEST_F(ToolSystemTest, SideToolToggles)
{
    recorder.watch<RenderRequestedEvent>("render");
    bus->publish(AngleMeasurementToolToggleRequestedEvent{true});
    bus->publish(DistanceMeasurementToolToggleRequestedEvent{true});
    EXPECT_FALSE(tools[22]->active);
    EXPECT_TRUE(tools[20]->active);
    EXPECT_EQ(manager.activeToolId, 20);
    EXPECT_EQ(recorder.count<RenderRequestedEvent>(), 2u);

    bus->publish(AngleMeasurementToolToggleRequestedEvent{false});
    EXPECT_EQ(manager.activeToolId, 20);
    EXPECT_EQ(recorder.count<RenderRequestedEvent>(), 2u);
    bus->publish(DistanceMeasurementToolToggleRequestedEvent{false});
    EXPECT_EQ(manager.activeToolId, 0);
    EXPECT_FALSE(tools[20]->active);
    EXPECT_EQ(recorder.count<RenderRequestedEvent>(), 3u);
}

// The segment rotation panel's two tools: each request switches to its tool;
// switching one off ends nothing while the other is active.
TEST_F(ToolSystemTest, SegmentSelectionAndRotationToggles)
{
    bus->publish(FingerRotationActivateRequestedEvent{true});
    EXPECT_EQ(manager.activeToolId, 28);
    bus->publish(FingerRotationSelectionToggleRequestedEvent{true});
    EXPECT_EQ(manager.activeToolId, 27);
    EXPECT_FALSE(tools[28]->active);
    bus->publish(FingerRotationActivateRequestedEvent{false});
    EXPECT_EQ(manager.activeToolId, 27);
    bus->publish(FingerRotationSelectionToggleRequestedEvent{false});
    EXPECT_EQ(manager.activeToolId, 0);
}

// A marker request becomes an undoable marker command; dragging a marker
// moves its actor onto the scan and rebuilds the loop in ascending id order.
TEST_F(ToolSystemTest, MarkerInsertionAndDrag)
{
    bus->publish(MarkerAddRequestedEvent{10, 10, 0});
    bus->publish(MarkerAddRequestedEvent{90, 10, 0});
    bus->publish(MarkerAddRequestedEvent{90, 90, 0});
    MarkerHandler* markers = module.getMarkerHandler();
    ASSERT_EQ(markers->markers.size(), 3u);
    EXPECT_EQ(commands.undoStack().size(), 3u);

    bus->publish(MarkerMouseMoveEvent{2, 200, 200}); // marker 2 onto world (50, 50)
    const double* centre = markers->markers[2]->mesh->actor->GetCenter();
    EXPECT_NEAR(centre[0], 50, 0.5);
    EXPECT_NEAR(centre[1], 50, 0.5);
    vtkPoints* loop = cropSpline->parametricSpline->GetPoints();
    ASSERT_EQ(loop->GetNumberOfPoints(), 3);
    EXPECT_NEAR(loop->GetPoint(0)[0], 10, 0.5);
    EXPECT_NEAR(loop->GetPoint(1)[0], 50, 0.5);
    EXPECT_NEAR(loop->GetPoint(2)[1], 90, 0.5);

    const auto revision = cropSpline->revision();
    bus->publish(MarkerMouseMoveEvent{9, 200, 200});
    EXPECT_EQ(cropSpline->revision(), revision);
}

// A landmark click is placed only in head alignment mode with a chosen type
// and on the scan; then it is recorded and announced.
TEST_F(ToolSystemTest, HeadLandmarkPlacement)
{
    recorder.watch<MeshInteractionEvent>("interaction")
        .watch<AlignmentOperationCompletedEvent>("completed")
        .watch<HeadMarkerPlacedEvent>("placed");
    manager.setActiveTool(13);
    bus->publish(HeadMarkerPlaceRequestedEvent{200, 200}); // no type chosen yet
    headAlignment->pendingMarkerType = HeadMarker::RightEar;
    bus->publish(HeadMarkerPlaceRequestedEvent{2, 2}); // beside the scan
    EXPECT_TRUE(recorder.labels().empty());
    EXPECT_TRUE(module.getHeadMarkerHandler()->markers.empty());

    bus->publish(HeadMarkerPlaceRequestedEvent{200, 200});
    ASSERT_EQ(recorder.labels(), (std::vector<std::string>{"interaction", "completed", "placed"}));
    EXPECT_EQ(recorder.all<HeadMarkerPlacedEvent>()[0].markerType, 4);
    EXPECT_EQ(recorder.all<MeshInteractionEvent>()[0].target, "head_marker");
    auto placed = module.getHeadMarkerHandler()->firstMarkerOfType(4);
    ASSERT_TRUE(placed);
    EXPECT_TRUE(renderer->HasViewProp(placed->mesh->actor));
    const QJsonArray history = commands.historyJson({"PLACE_HEAD_MARKER"});
    ASSERT_EQ(history.size(), 1);
    EXPECT_NEAR(history.at(0).toObject().value("x").toDouble(), 50.0, 0.5);

    recorder.clear();
    manager.setActiveTool(14);
    bus->publish(HeadMarkerPlaceRequestedEvent{200, 200});
    EXPECT_TRUE(recorder.labels().empty());
}

// An Alt-drag draws a line that becomes plane 0 through it, away from the
// viewer; a later drawing replaces plane 0; without the scan the line stays.
TEST_F(ToolSystemTest, DrawsAndReplacesTheCuttingPlane)
{
    auto& lines = module.getLineHandler()->lines;
    auto& planes = module.getPlaneHandler()->planes;
    bus->publish(PlaneDrawStartedEvent{100, 200});
    bus->publish(PlaneDrawUpdatedEvent{300, 200, 0, 0});
    ASSERT_EQ(lines.count("drawing_plane"), 1u);
    bus->publish(PlaneDrawFinishedEvent{300, 200, 0, 0});
    EXPECT_EQ(lines.count("drawing_plane"), 0u);
    ASSERT_EQ(planes.count(0), 1u);
    auto first = planes[0];
    double origin[3];
    double p1[3];
    double p2[3];
    first->source->GetOrigin(origin);
    first->source->GetPoint1(p1);
    first->source->GetPoint2(p2);
    EXPECT_LT(origin[0], p1[0]);          // spans the drawn line from left to right
    EXPECT_NEAR(origin[1], p1[1], 1e-6);
    EXPECT_LT(p2[2], origin[2]);          // and steps away from the viewer at +z
    EXPECT_TRUE(renderer->HasViewProp(first->mesh->actor));

    bus->publish(PlaneDrawStartedEvent{200, 100});
    bus->publish(PlaneDrawUpdatedEvent{200, 300, 0, 0});
    bus->publish(PlaneDrawFinishedEvent{200, 300, 0, 0});
    EXPECT_NE(planes[0], first);
    EXPECT_FALSE(renderer->HasViewProp(first->mesh->actor));

    module.getMeshHandler()->meshes.erase("default");
    bus->publish(PlaneDrawStartedEvent{100, 100});
    bus->publish(PlaneDrawFinishedEvent{100, 100, 0, 0});
    EXPECT_EQ(lines.count("drawing_plane"), 1u);
}

// Style probes answered through the tool system: the selected marker and the
// crop segment drag state are written into the style.
TEST_F(ToolSystemTest, WritesProbeAnswersIntoTheStyle)
{
    bus->publish(SelectedMarkerForInteractorEvent{3});
    EXPECT_EQ(style()->grabbedMarker, 3);
    bus->publish(CropSegmentDragStateChangedEvent{true});
    EXPECT_TRUE(style()->cropSegmentDragging);
}

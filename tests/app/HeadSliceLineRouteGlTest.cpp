// Head slice line editing through the tool system's routes, on a hidden
// viewport: press in mode 14, drag, release, then undo.

#include "app/ToolSystem.h"

#include "app/HeadClinicalController.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolManager.h"
#include "scene/MeshModule.h"
#include "support/SliceLineFactory.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "scene/ToolClickEvents.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderer.h>

namespace {

using P = HeadSlicer::Point;

/// A top-down parallel view of 200 x 200 pixels, one pixel per millimetre:
/// display (100 + x, 100 + y) looks at world (x, y).
class HeadSliceLineRouteTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The test's own bus becomes the shared instance before the viewport is built on it, so
        // code that asks for the instance and code handed the pointer meet on one bus.
        EventBus::SetInstance(bus);
        viewport = std::make_unique<VtkWidget>(nullptr, bus.get(), false);
        viewport->renderWindow()->SetSize(200, 200);
        vtkCamera* camera = viewport->sceneLayer()->renderer()->GetActiveCamera();
        camera->ParallelProjectionOn();
        // The parallel scale is half the view height in world units: 100 mm over 100 pixels gives
        // the one-to-one mapping the tests' coordinates rely on.
        camera->SetParallelScale(100.0);
        camera->SetFocalPoint(0, 0, 0);
        camera->SetPosition(0, 0, 300);
        camera->SetViewUp(0, 1, 0);
        camera->SetClippingRange(1.0, 1000.0);

        HeadSlicer::SliceRecord slice;
        slice.id = 0;
        slice.heightMm = 0.0;
        slice.mlLineActor = testsupport::sliceLine({-40, 0, 0.5}, {40, 0, 0.5});
        service.slicer()->slices[0] = slice;
        container.headSlicerService = &service;
        controller.focusedSliceId = 0;
        controller.editMode = true;

        system.toolContainer = &container;
        system.toolManager = &manager;
        system.viewport = viewport.get();
        system.meshModule = &module;
        // One CommandManager fills both roles, so a recorded drag lands on the undo stack that the
        // tests read.
        system.commandFactory = &commands;
        system.commandManager = &commands;
        system.headClinicalController = &controller;
        system.init(*bus);
        viewport->interactorStyle()->setInteractionMode(14);
    }

    // Subscriptions go first, while the viewport still exists, so no handler can run against a
    // destroyed one. The viewport goes before the bus it holds by raw pointer.
    void TearDown() override
    {
        bus->clearSubscriptions();
        viewport.reset();
        EventBus::SetInstance(nullptr);
    }

    // Looks the actor up at each call, so a line replaced by a drag or an undo is seen as well.
    vtkActor* mlLine() { return service.slicer()->slices[0].mlLineActor; }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::unique_ptr<VtkWidget> viewport;
    MeshModule module;
    CommandManager commands;
    ToolContainer container;
    HeadSlicerService service;
    application::HeadClinicalController controller;
    ToolManager manager{&container, bus.get()};
    // Declared last and so destroyed first, because it keeps raw pointers to the members above.
    ToolSystem system{nullptr};
};

TEST_F(HeadSliceLineRouteTest, DragOfAnEndpointIsRecordedAndUndone)
{
    // World (38, 3) is 3 from the line and about 3.6 from its end at (40, 0), so that end is
    // grabbed.
    bus->publish(ClickedOnObjectEvent{100.0 + 38.0, 100.0 + 3.0, 0.0}); // near ML's second end
    EXPECT_TRUE(system.sliceLineDrag.sliceDragging);
    EXPECT_TRUE(viewport->interactorStyle()->headSliceDragging);
    EXPECT_EQ(viewport->cursor().shape(), Qt::ClosedHandCursor);

    // World (25, 9): the 9 mm sideways are dropped and the end lands at (25, 0).
    bus->publish(HeadSlicerMouseMoveEvent{100 + 25, 100 + 9});
    bus->publish(HeadSlicerLeftButtonUpEvent{});
    // After a drag the moved end comes first and the fixed one second, unlike the original order.
    const auto [moved, fixed] = testsupport::lineEnds(mlLine());
    EXPECT_NEAR(moved[0], 25.0, 1e-6);
    EXPECT_NEAR(moved[1], 0.0, 1e-9);
    EXPECT_NEAR(fixed[0], -40.0, 1e-9);
    EXPECT_FALSE(viewport->interactorStyle()->headSliceDragging);
    EXPECT_EQ(viewport->cursor().shape(), Qt::OpenHandCursor);
    ASSERT_EQ(commands.undoStack().size(), 1u);

    commands.undo();
    // Compared exactly, so undo must restore the stored points, with their order and their 0.5
    // height.
    EXPECT_EQ(testsupport::lineEnds(mlLine()), std::make_pair(P{-40, 0, 0.5}, P{40, 0, 0.5}));
}

TEST_F(HeadSliceLineRouteTest, PressOutsideModeFourteenStartsNothing)
{
    viewport->interactorStyle()->setInteractionMode(13);
    // The same spot as in the drag test, so only the mode can make the difference.
    bus->publish(ClickedOnObjectEvent{138.0, 103.0, 0.0});
    EXPECT_FALSE(system.sliceLineDrag.sliceDragging);
    bus->publish(HeadSlicerLeftButtonUpEvent{});
    EXPECT_TRUE(commands.undoStack().empty());
}

} // namespace

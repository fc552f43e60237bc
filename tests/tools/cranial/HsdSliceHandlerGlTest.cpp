// The slice tool on a real viewport: the workspace background is saved and
// restored, the axial outline sits on an overlay renderer of layer 1, the
// plane quads follow the symmetry toggle and the cutting planes' outlines
// leave the scene with the step.

#include "tools/cranial/HsdSliceHandler.h"

#include "core/EventBus.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/QueuedDispatcher.h"
#include "tools/cranial/CranialEvents.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include <memory>

namespace {

// Runs the tool in a shown widget. Work handed to the dispatcher waits there until a test calls
// prepare().
class HsdSliceHandlerGlTest : public testing::Test {
protected:
    HsdSliceHandlerGlTest()
    {
        // The members are built before this body runs, so the widget and the context already hold
        // the bus when it also becomes the global instance.
        EventBus::SetInstance(bus);
        widget.resize(400, 400);
        widget.show();
        module.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 6000})));
        handler = std::make_unique<HsdSliceHandler>(&context);
        handler->subscribeToEvents();
    }
    ~HsdSliceHandlerGlTest() override
    {
        // The handler goes first, while the widget, the module and the bus it uses still exist.
        // Running workers are then waited for and posted events delivered, and only after that is
        // the global bus cleared.
        handler.reset();
        bus->clearSubscriptions();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        EventBus::SetInstance(nullptr);
    }
    vtkRenderer* renderer() { return widget.sceneLayer()->renderer(); }
    void prepare()
    {
        // A dispatched task can start a worker, whose result is queued on the dispatcher again, so
        // the two are run in turn. The last runAll below picks up what the final worker left.
        for (int round = 0; round < 4; ++round) {
            dispatcher.runAll();
            QThreadPool::globalInstance()->waitForDone();
        }
        dispatcher.runAll();
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    VtkWidget widget{nullptr, bus.get(), false};
    MeshModule module;
    testsupport::QueuedDispatcher dispatcher;
    HsdSliceContext context{bus.get(), &module, &widget, &dispatcher};
    std::unique_ptr<HsdSliceHandler> handler;
};

TEST_F(HsdSliceHandlerGlTest, ViewportStateComesAndGoesWithTheStep)
{
    // Values unlike the tool's own background, so that the checks after the step can tell a real
    // restore from colours left behind.
    renderer()->GradientBackgroundOn();
    renderer()->SetBackground(0.1, 0.2, 0.3);
    renderer()->SetBackground2(0.4, 0.5, 0.6);

    bus->publish(HsdCranialStepActiveChangedEvent{true});
    prepare();
    ASSERT_TRUE(handler->isPrepDone());
    EXPECT_FALSE(renderer()->GetGradientBackground());
    double background[3];
    renderer()->GetBackground(background);
    // The first channel of the tool's own background, which replaces the saved one during the
    // step.
    EXPECT_NEAR(background[0], 0.913, 1e-9);
    vtkRenderer* overlay = handler->overlayRenderer();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->GetLayer(), 1);
    // Both renderers share one camera, so the outline stays in line with the head when the view
    // moves.
    EXPECT_EQ(overlay->GetActiveCamera(), renderer()->GetActiveCamera());
    EXPECT_TRUE(overlay->HasViewProp(handler->outlineActor()));
    // VTK draws layers 0 up to the window's layer count minus one, so a renderer on layer 1 needs
    // a count of at least 2.
    EXPECT_GE(widget.renderWindow()->GetNumberOfLayers(), 2);
    auto* outline = vtkPolyData::SafeDownCast(handler->outlineActor()->GetMapper()->GetInput());
    ASSERT_NE(outline, nullptr);
    EXPECT_GT(outline->GetNumberOfLines(), 0); // the axial section of the head

    bus->publish(HsdSymmetryToggleRequestedEvent{true});
    // The symmetry toggle creates a quad for each of the three axes and puts it in the scene
    // renderer, not the overlay.
    for (int axis = 0; axis < 3; ++axis) {
        ASSERT_NE(handler->planeQuadActor(axis), nullptr);
        EXPECT_TRUE(renderer()->HasViewProp(handler->planeQuadActor(axis)));
    }
    bus->publish(HsdCranialAddCuttingPlaneEvent{});
    vtkActor* cut = handler->cuttingPlanes().at(0).actor;
    EXPECT_TRUE(renderer()->HasViewProp(cut));

    // Ending the step has to undo all of it: overlay, plane quads, outlines in the scene and the
    // background.
    bus->publish(HsdCranialStepActiveChangedEvent{false});
    EXPECT_EQ(handler->overlayRenderer(), nullptr);
    EXPECT_FALSE(renderer()->HasViewProp(cut));
    EXPECT_EQ(handler->planeQuadActor(0), nullptr);
    EXPECT_TRUE(renderer()->GetGradientBackground());
    renderer()->GetBackground(background);
    // 0.3 is the third channel set at the start of the test, so the colour was restored along with
    // the gradient switch.
    EXPECT_DOUBLE_EQ(background[2], 0.3);
    EXPECT_EQ(handler->cuttingPlanes().size(), 1u); // the planes survive; their outlines come back only when re-added
}

} // namespace

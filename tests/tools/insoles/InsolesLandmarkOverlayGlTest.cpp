/*
 * Checks how the measurement lines are layered in a real, off-screen render window. The handler
 * lives in an inner scope: landmarks go into the store, the measurement step and the overlay are
 * switched on by events, and the window's renderers are inspected. After the scope ends, the
 * window must be back to the scene renderer and its single scan actor.
 */
#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/SyntheticFoot.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesLandmarkEvents.h"
#include "tools/insoles/InsolesLandmarkHandler.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>

namespace {

// The measurement lines draw in a second renderer on layer 1 of the real
// window, sharing the scene camera, and leave with the handler.
TEST(InsolesLandmarkOverlayGlTest, MeasurementLinesDrawOverTheSceneInTheirOwnLayer)
{
    MeshModule scene;
    EventBus bus;
    scene.getMeshHandler()->setMesh("default", Mesh(testsupport::SyntheticFoot::build(48, 60)));
    insoles::FootLandmarkStore store {&scene, &bus};

    vtkNew<vtkRenderWindow> window;
    window->SetOffScreenRendering(1);
    window->SetSize(640, 480);
    vtkNew<vtkRenderer> sceneRenderer;
    window->AddRenderer(sceneRenderer);
    // The test adds the scan actor itself, which is the 1 in the actor counts further down.
    sceneRenderer->AddActor(scene.getMeshHandler()->meshes.at("default")->actor);
    sceneRenderer->GetActiveCamera()->SetPosition(100, -600, 150);
    sceneRenderer->GetActiveCamera()->SetFocalPoint(100, 0, 100);
    sceneRenderer->GetActiveCamera()->SetViewUp(0, 0, 1);

    {
        // The inner braces set the handler's lifetime, so that its destructor has run before the
        // final two checks.
        InsolesLandmarkHandler handler {
            InsolesLandmarkContext {&scene, &bus, &store, [&] { return sceneRenderer.Get(); }}};
        handler.subscribeEvents();
        store.setLandmark(insoles::Heel, {20, 0, 0});
        store.setLandmark(insoles::FirstMetatarsalHead, {180, 30, 8});
        store.setLandmark(insoles::FifthMetatarsalHead, {180, -30, 8});
        store.setLandmark(insoles::LateralMalleolus, {testsupport::SyntheticFoot::kLegX, -52, 72});

        bus.publish(InsolesLandmarkStepActiveEvent {false, true});
        bus.publish(InsolesMeasureOverlayToggledEvent {true});
        ASSERT_EQ(window->GetRenderers()->GetNumberOfItems(), 2);
        // VTK draws a renderer on layer 1 only if the window has at least two layers, so the
        // handler has to raise this number as well as add the renderer.
        EXPECT_EQ(window->GetNumberOfLayers(), 2);
        vtkRenderer* overlay = nullptr;
        window->GetRenderers()->InitTraversal();
        // With exactly two renderers in the window, the one that is not the scene renderer must be
        // the overlay.
        while (vtkRenderer* r = window->GetRenderers()->GetNextItem())
            if (r != sceneRenderer.Get())
                overlay = r;
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->GetLayer(), 1);
        // The same camera object is compared, not equal settings, so turning the scene turns the
        // lines with it.
        EXPECT_EQ(overlay->GetActiveCamera(), sceneRenderer->GetActiveCamera());
        EXPECT_EQ(
            static_cast<std::size_t>(overlay->GetActors()->GetNumberOfItems()), handler.overlayActorCount());
        EXPECT_GT(handler.overlayActorCount(), 2u);
        EXPECT_EQ(sceneRenderer->GetActors()->GetNumberOfItems(), 1 + 4) << "the scan and four spheres";
        // Draws both layers once; no pixels are compared.
        window->Render();
    }
    // The destructor has to take out the overlay renderer and also its four spheres from a scene
    // renderer that outlives it.
    EXPECT_EQ(window->GetRenderers()->GetNumberOfItems(), 1);
    EXPECT_EQ(sceneRenderer->GetActors()->GetNumberOfItems(), 1);
}

} // namespace

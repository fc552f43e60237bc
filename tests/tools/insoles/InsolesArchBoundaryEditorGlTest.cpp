/*
 * Drives the arch boundary editor with published click and drag events against an off-screen
 * render, without real mouse input. World points from the handler are projected to display pixels
 * and sent back as event coordinates, so picking, surface lookup and curve insertion all depend on
 * the same camera. The three landmarks have to be stored before the step becomes active, and the
 * step before spline editing, because the handles come from the region suggested at that moment.
 * The steps share one handler, and the later ones build on the boundary the earlier ones left
 * behind.
 */
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/ToolClickEvents.h"
#include "support/ArchedSole.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesArchFillEvents.h"
#include "tools/insoles/InsolesArchFillHandler.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using insoles::FootPoint;
using insoles::InsolesArchRegion;

// Projects a world point to display pixels through the renderer's current camera. The fourth
// coordinate 1.0 marks a position in homogeneous coordinates. The values are copied out because
// the returned pointer refers to storage inside the renderer that the next projection overwrites.
std::array<double, 2> onScreen(vtkRenderer* renderer, const FootPoint& p)
{
    renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    return {d[0], d[1]};
}

// Linear search for the closest sample in 3D. A tie keeps the earlier index, and an empty list
// gives 0, so callers must check for samples first.
std::size_t nearestSample(const std::vector<FootPoint>& samples, const FootPoint& p)
{
    std::size_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double d = std::hypot(samples[i][0] - p[0], samples[i][1] - p[1], samples[i][2] - p[2]);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// The medial boundary seen from above in a real window: handles are picked,
// dragged across the surface and inserted on the curve by display position.
TEST(InsolesArchBoundaryEditorGlTest, HandlesArePickedDraggedAndInsertedOnTheCurve)
{
    MeshModule scene;
    EventBus bus;
    CommandManager commands;
    scene.getMeshHandler()->setMesh("default", Mesh(testsupport::archedSole(80)));
    insoles::FootLandmarkStore store {&scene, &bus};

    vtkNew<vtkRenderWindow> window;
    window->SetOffScreenRendering(1);
    window->SetSize(800, 600);
    vtkNew<vtkRenderer> renderer;
    window->AddRenderer(renderer);
    renderer->AddActor(scene.getMeshHandler()->meshes.at("default")->actor);
    // The camera looks straight down from 500 mm above the sole. With VTK's default view angle of
    // 30 degrees the 600 pixel height covers about 268 mm at z = 0, roughly 2.2 pixels per
    // millimetre.
    renderer->GetActiveCamera()->SetFocalPoint(100, 0, 0);
    renderer->GetActiveCamera()->SetPosition(100, 0, 500);
    renderer->GetActiveCamera()->SetViewUp(1, 0, 0);
    renderer->ResetCameraClippingRange();
    window->Render();

    std::vector<int> tools;
    bus.subscribe<ActiveToolChangedEvent>([&](ActiveToolChangedEvent& e) { tools.push_back(e.toolId); });
    // Starts at -1 so that a callback which never ran can be told from one that reported handle 0.
    int grabbed = -1;
    InsolesArchFillHandler handler {InsolesArchFillContext {&commands, &bus, &scene, nullptr, &store, nullptr,
        [&] { return renderer.Get(); }, [&](int h) { grabbed = h; }}};
    handler.subscribeToEvents();
    ASSERT_TRUE(store.setLandmark(insoles::Heel, {2, 0, 0}));
    ASSERT_TRUE(store.setLandmark(insoles::FirstMetatarsalHead, {180, 30, 0}));
    ASSERT_TRUE(store.setLandmark(insoles::FifthMetatarsalHead, {170, -30, 0}));
    bus.publish(InsolesArchFillStepActiveEvent {true});
    bus.publish(InsolesArchFillSplineEditEvent {true});
    ASSERT_TRUE(handler.editing());
    EXPECT_EQ(tools, std::vector<int> {64});

    const auto handles = handler.regionHandlePositions(InsolesArchRegion::Medial);
    // Three or more handles are needed so that handle 1 is neither the first nor the last, which
    // the wrap check further down uses.
    ASSERT_GT(handles.size(), 2u);

    // Far from every handle and from the curve: nothing is selected.
    bus.publish(InsolesArchFillClickedEvent {5, 5});
    EXPECT_EQ(handler.selectedHandle(), -1);
    EXPECT_EQ(grabbed, -1);

    // A click on handle 1 grabs it; a drag moves it onto the surface point under the pointer.
    const auto at = onScreen(renderer, handles[1]);
    // The click misses the handle's centre by about 3.6 pixels, so the pick has to work with a
    // tolerance.
    bus.publish(InsolesArchFillClickedEvent {at[0] + 3, at[1] - 2});
    EXPECT_EQ(handler.selectedHandle(), 1);
    EXPECT_EQ(grabbed, 1);
    // The target lies at z = 0 while the surface there may be higher, so the ray meets the dome a
    // little nearer the view axis. At 5 mm height and 50 mm from the axis the shift is 50 * 5 /
    // 500 = 0.5 mm, within the 1 mm allowed below.
    const FootPoint target {handles[1][0] + 10, handles[1][1] + 4, 0};
    const auto to = onScreen(renderer, target);
    bus.publish(InsolesArchFillHandleDragEvent {1, to[0], to[1]});
    const FootPoint moved = handler.regionHandlePositions(InsolesArchRegion::Medial)[1];
    EXPECT_NEAR(moved[0], target[0], 1.0);
    EXPECT_NEAR(moved[1], target[1], 1.0);
    EXPECT_NEAR(moved[2], testsupport::archDomeHeight(moved[0], moved[1]), 0.5) << "on the surface";
    // Off the mesh the handle stays where it was.
    const FootPoint kept = handler.region(InsolesArchRegion::Medial).controlPoints[1];
    bus.publish(InsolesArchFillHandleDragEvent {1, 5, 5});
    EXPECT_EQ(handler.region(InsolesArchRegion::Medial).controlPoints[1], kept);
    bus.publish(InsolesArchFillHandleDragEndEvent {1});
    EXPECT_EQ(handler.selectedHandle(), -1);

    // A click on the curve between the last and the first handle inserts a
    // point after the last one (the interval wraps).
    const auto now = handler.regionHandlePositions(InsolesArchRegion::Medial);
    const auto samples = handler.regionSplineSamples(InsolesArchRegion::Medial);
    ASSERT_FALSE(samples.empty());
    const std::size_t lastSample = nearestSample(samples, now.back());
    const std::size_t firstSample = nearestSample(samples, now.front());
    // Number of samples from the last handle forward to the first, across the end of the list.
    // With 96 samples, last at 90 and first at 3, it is (3 + 96 - 90) % 96 = 9, and the click goes
    // to sample (90 + 4) % 96 = 94. Adding the size before subtracting keeps the unsigned value
    // from running below zero.
    const std::size_t span = (firstSample + samples.size() - lastSample) % samples.size();
    // With a shorter span the middle sample would fall on or beside a handle, and the click could
    // grab that handle instead of inserting a point.
    ASSERT_GT(span, 2u);
    const auto mid = onScreen(renderer, samples[(lastSample + span / 2) % samples.size()]);
    bus.publish(InsolesArchFillClickedEvent {mid[0], mid[1]});
    EXPECT_EQ(handler.region(InsolesArchRegion::Medial).controlPoints.size(), now.size() + 1);
    // The new point is appended, so its index equals the old handle count, and it is selected at
    // once.
    EXPECT_EQ(handler.selectedHandle(), static_cast<int>(now.size()));

    // Another tool taking over ends the editing.
    bus.publish(ActiveToolChangedEvent {12});
    EXPECT_FALSE(handler.editing());
}

} // namespace

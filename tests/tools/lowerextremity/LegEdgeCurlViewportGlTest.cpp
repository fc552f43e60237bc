// The leg edge curl overlay and the tool's viewport editing with a real,
// offscreen render window of fixed size and a fixed camera.

#include "tools/lowerextremity/LegEdgeCurlHandler.h"
#include "tools/lowerextremity/LegEdgeCurlOverlay.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/ToolClickEvents.h"
#include "support/SceneViewSpy.h"
#include "tools/lowerextremity/LegEdgeCurlStatusEvents.h"
#include "tools/lowerextremity/LegEdgeStepEvents.h"
#include "viewport/LegEdgeCurlEvents.h"

#include "LegEdgeFixtures.h"

#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Offscreen window with fixed size and camera, so a world point projects to the same pixel in each
// run. The tests turn mesh positions into cursor positions this way.
struct Window {
    vtkSmartPointer<vtkRenderWindow> window = vtkSmartPointer<vtkRenderWindow>::New();
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    Window()
    {
        window->OffScreenRenderingOn();
        window->SetSize(800, 600);
        window->AddRenderer(renderer);
        // Looking at the tube's rim (z = 200) from the side, slightly above.
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetPosition(0.0, -400.0, 260.0);
        camera->SetFocalPoint(0.0, 0.0, 190.0);
        camera->SetViewUp(0.0, 0.0, 1.0);
        // The bounds enclose the tube of radius 40 and height 200 with 20 mm to spare, so arrows
        // standing out from the rim lie inside the clipping range too.
        renderer->ResetCameraClippingRange(-60, 60, -60, 60, 0, 220);
    }
    // Converts a world point to display coordinates, in pixels from the lower left corner, with
    // the depth as third value. The renderer reuses the memory behind the returned pointer, so the
    // values are copied out.
    std::array<double, 3> project(const std::array<double, 3>& p)
    {
        renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
        renderer->WorldToDisplay();
        const double* d = renderer->GetDisplayPoint();
        return {d[0], d[1], d[2]};
    }
};

TEST(LegEdgeCurlOverlayGl, LayersLinesColoursArrowsAndReadout)
{
    Window w;
    LegEdgeCurlOverlay overlay;
    overlay.attach(w.renderer);
    overlay.attach(w.renderer);
    EXPECT_EQ(w.window->GetNumberOfLayers(), 2);
    ASSERT_NE(overlay.layerRenderer(), nullptr);
    // The overlay layer shares the camera, so its lines stay on the mesh when the view turns.
    EXPECT_EQ(overlay.layerRenderer()->GetActiveCamera(), w.renderer->GetActiveCamera());
    EXPECT_EQ(w.window->GetRenderers()->GetNumberOfItems(), 2) << "attaching twice keeps one layer renderer";

    // The triangle counts four points because its first point is repeated to close the loop; the
    // 2-point entry adds none.
    overlay.setRimLines({{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
    EXPECT_EQ(overlay.rimLinePointCount(), 4) << "a 2-point loop is left out, a triangle closes";

    std::vector<LegEdgeCurlOverlay::Polyline> segments(10, {{0, 0, 0}, {1, 1, 1}});
    segments[4] = {{0, 0, 0}};
    // -1 means that no segment is active. The shortened entry 4 is skipped, which leaves nine of
    // ten lines.
    overlay.setSegments(segments, -1);
    EXPECT_EQ(overlay.shownSegmentLines(), 9) << "a 1-point segment is not drawn";
    EXPECT_FALSE(overlay.activeSegmentShown());
    // The colours repeat after eight segments, so index 8 takes the colour of index 0.
    EXPECT_EQ(LegEdgeCurlOverlay::segmentColour(8), LegEdgeCurlOverlay::segmentColour(0));
    overlay.setSegments(segments, 2);
    const auto c = overlay.activeSegmentColour();
    EXPECT_NEAR(c[0], 0.766, 1e-9);
    EXPECT_NEAR(c[1], 0.935, 1e-9);
    EXPECT_NEAR(c[2], 0.4865, 1e-9);

    // Two anchors meet three directions. The third direction has no anchor and the second is zero,
    // so one arrow remains.
    overlay.setArrows({{0, 0, 0}, {5, 0, 0}}, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, 0, 7.2);
    EXPECT_EQ(overlay.visibleArrowCount(), 1) << "two anchors; the zero direction is hidden";
    // A new call replaces the former arrows. Without an active index the arrow is still shown.
    overlay.setArrows({{0, 0, 0}}, {{0, 0, 1}}, -1, 7.2);
    EXPECT_EQ(overlay.visibleArrowCount(), 1);

    overlay.setReadout("CURL", 100, 50);
    EXPECT_TRUE(overlay.readoutShown());
    // The text is set off from the given point by 18 px to the right and 14 px up: 100 + 18 and 50
    // + 14.
    EXPECT_EQ(overlay.readoutPosition()[0], 118.0);
    EXPECT_EQ(overlay.readoutPosition()[1], 64.0);
    // A null text hides the readout.
    overlay.setReadout(nullptr, 0, 0);
    EXPECT_FALSE(overlay.readoutShown());

    overlay.setStartMarkers({{0, 0, 0}, {1, 0, 0}}, 1);
    EXPECT_EQ(overlay.startMarkerCount(), 2);
    overlay.clear();
    EXPECT_EQ(overlay.startMarkerCount(), 0);
    EXPECT_EQ(overlay.visibleArrowCount(), 0);
    EXPECT_EQ(overlay.rimLinePointCount(), 4) << "clear keeps the rims";
    // Draws once with the overlay attached; the pixels are not compared.
    w.window->Render();

    overlay.detach(w.renderer);
    EXPECT_EQ(overlay.layerRenderer(), nullptr);
    EXPECT_EQ(w.window->GetRenderers()->GetNumberOfItems(), 1);
}

// Runs the handler with a real renderer. The window is declared before the handler, so it outlives
// the handler and the getter's renderer stays valid.
class LegEdgeViewportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        // Keeps every answer to a press in order, so grabs.back() tells whether the latest press
        // hit something.
        bus->subscribe<LegEdgeHandleGrabbedEvent>(
            [this](LegEdgeHandleGrabbedEvent& e) { grabs.push_back(e.grabbed); });
        bus->subscribe<LegEdgeStatusEvent>([this](LegEdgeStatusEvent& e) { status = e; });
        scene.getMeshHandler()->setMesh(
            "default", Mesh(legedgetest::legTube(40.0, 200.0, 64, 40).polyData()));
        // The recorders above are subscribed first, so the status sent on entering is caught.
        curl.subscribeToEvents();
        bus->publish(LegEdgeStepActiveChangedEvent {true});
    }
    void TearDown() override
    {
        // Leaves the step while the bus, scene and window still exist, since the members are
        // destroyed only after this.
        bus->publish(LegEdgeStepActiveChangedEvent {false});
        EventBus::SetInstance(nullptr);
    }
    double angle() const { return curl.rimStates()[0].segments.values[0].angle; }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    testsupport::SceneViewSpy view;
    CommandManager commands;
    Window w;
    LegEdgeCurlHandler curl {
        LegEdgeCurlContext {&scene, bus.get(), &view, &commands, [this] { return w.renderer.Get(); }, {}}};
    std::vector<bool> grabs;
    LegEdgeStatusEvent status;
};

TEST_F(LegEdgeViewportTest, ArrowDragSetsTheAngleAndEscapePutsItBack)
{
    ASSERT_TRUE(curl.overlay().attached());
    EXPECT_EQ(curl.overlay().visibleArrowCount(), 1);
    // The one arrow sits at the middle of the whole-rim segment (rim vertex 32
    // of 64, at (-40, 0, 200)); at 0° the rim moves along the surface normal,
    // so the arrow points radially out and its tip is 11.52 mm beyond.
    const auto& rim = curl.rims()[0];
    double base[3];
    scene.getMeshHandler()->meshes.at("default")->polyData->GetPoint(rim.vertexIds[32], base);
    ASSERT_NEAR(base[0], -40.0, 1e-9);
    const auto b = w.project({base[0], base[1], base[2]});
    const auto tip = w.project({base[0] - 11.52, base[1], base[2]});
    // On-screen length of the arrow in pixels. Dividing by it gives a unit direction for the drag.
    const double len = std::hypot(tip[0] - b[0], tip[1] - b[1]);
    bus->publish(LegEdgePressEvent {tip[0], tip[1], w.renderer});
    // Read before the drag is sent, so a later grab event cannot change the answer.
    const bool pressed = !grabs.empty() && grabs.back();
    // Moves the cursor 40 px beyond the tip along the arrow as it appears on screen. At the limit
    // of 0.5° per pixel this gives 20°.
    bus->publish(LegEdgeDragEvent {
        tip[0] + 40.0 * (tip[0] - b[0]) / len, tip[1] + 40.0 * (tip[1] - b[1]) / len, w.renderer});
    ASSERT_TRUE(pressed) << "an arrow tip was hit";
    EXPECT_GT(angle(), 1.0);
    EXPECT_NEAR(angle(), 20.0, 0.01) << "at most 0.5° per pixel of a 40 px drag along the arrow";
    EXPECT_TRUE(curl.overlay().readoutShown());
    EXPECT_NE(curl.overlay().readoutText().find("20.0"), std::string::npos) << curl.overlay().readoutText();

    EXPECT_TRUE(curl.stepBack()) << "Escape during the drag";
    // Stepping back in mid-drag returns to the angle the drag began with, here 0°, and ends the
    // readout without a release event.
    EXPECT_EQ(angle(), 0.0);
    EXPECT_FALSE(curl.overlay().readoutShown());
}

TEST_F(LegEdgeViewportTest, ArrowSeenEndOnBlocksTheDrag)
{
    // Look along the arrow (radially in at rim vertex 32, from -x).
    vtkCamera* camera = w.renderer->GetActiveCamera();
    camera->SetPosition(-400.0, 0.0, 200.0);
    camera->SetFocalPoint(0.0, 0.0, 200.0);
    camera->SetViewUp(0.0, 0.0, 1.0);
    // The camera has moved, so the clipping range from the constructor no longer fits and is
    // computed again.
    w.renderer->ResetCameraClippingRange(-60, 60, -60, 60, 0, 220);
    // Camera, arrow base and tip lie on one line, so base and tip fall on the same pixel. The
    // arrow has no direction on screen along which a drag could be measured.
    const auto tip = w.project({-40.0 - 11.52, 0.0, 200.0});
    bus->publish(LegEdgePressEvent {tip[0], tip[1], w.renderer});
    // The press itself still counts as a hit; only the drag has no effect.
    ASSERT_TRUE(grabs.back());
    bus->publish(LegEdgeDragEvent {tip[0] + 30.0, tip[1] + 30.0, w.renderer});
    EXPECT_EQ(angle(), 0.0);
    EXPECT_TRUE(curl.overlay().readoutShown());
    EXPECT_EQ(curl.overlay().readoutText().find("°"), std::string::npos)
        << "the rotate-the-model text, not an angle";
    bus->publish(LegEdgeReleaseEvent {});
    EXPECT_FALSE(curl.overlay().readoutShown());
}

TEST_F(LegEdgeViewportTest, SplitModePlacesPointsOnTheRimAndHoverMarksIt)
{
    // The rim vertex facing the camera, at (0, -40, 200).
    const auto& rim = curl.rims()[0];
    double p[3] = {0.0, 0.0, 0.0};
    // Finds the rim vertex with the smallest y, which is nearest to the camera at y = -400. On 64
    // vertices this is number 48, at 270°.
    for (int id : rim.vertexIds) {
        double q[3];
        scene.getMeshHandler()->meshes.at("default")->polyData->GetPoint(id, q);
        if (q[1] < p[1])
            std::copy(q, q + 3, p);
    }
    const auto d = w.project({p[0], p[1], p[2]});
    bus->publish(LegEdgeHoverEvent {d[0], d[1], w.renderer});
    EXPECT_TRUE(curl.overlay().hoverShown());

    bus->publish(LegEdgeSplitBeginEvent {});
    EXPECT_EQ(curl.overlay().visibleArrowCount(), 0) << "no arrows in split mode";
    bus->publish(LegEdgePressEvent {d[0], d[1], w.renderer});
    ASSERT_TRUE(grabs.back());
    EXPECT_EQ(status.pendingSplitCount, 1);
    EXPECT_EQ(curl.overlay().splitPointCount(), 1);
    // The secondary press uses the same pixel, so it hits the point just placed and also reports a
    // grab.
    bus->publish(LegEdgeSecondaryPressEvent {d[0], d[1], w.renderer});
    EXPECT_TRUE(grabs.back());
    EXPECT_EQ(status.pendingSplitCount, 0) << "a right press removes the split point";
    // A corner of the window, away from the rim. A miss is answered as well, with false.
    bus->publish(LegEdgePressEvent {5.0, 5.0, w.renderer});
    EXPECT_FALSE(grabs.back()) << "nothing under the cursor";
}

} // namespace

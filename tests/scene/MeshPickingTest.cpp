/*
 * Checks what lies under a display position, first for one given mesh and then for the scene as a
 * whole. The fixture gives a real camera and grid, and the tests place a marker or a ring in front
 * to see which query is blocked and which looks through. A further test counts locator builds by
 * reading trace output from stderr. Actors are added to the renderer by hand, and the clipping
 * range is refitted after each addition.
 */
#include "scene/AlignRingHandler.h"
#include "scene/MarkerHandler.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/RingHandler.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkRenderer.h>

namespace {

/// A 100 x 100 mm grid in the z = 0 plane seen from +z, centred in a 400 x 400
/// view, so display (200, 200) looks at world (50, 50).
class MeshPickingTest : public testing::Test {
protected:
    // Seen from 300 mm with VTK's default 30 degree view angle, one millimetre of the grid takes
    // about 2.49 px. The grid therefore ends near pixel 76 on the left and bottom, which leaves
    // (2, 2) outside it.
    void SetUp() override
    {
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        mesh = std::make_shared<Mesh>(testsupport::MeshFactory::flatGrid(100, 100, 1.0));
        module.getMeshHandler()->meshes["default"] = mesh;
        renderer->AddActor(mesh->actor);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(50, 50, 0);
        camera->SetPosition(50, 50, 300);
        camera->SetViewUp(0, 1, 0);
        renderer->ResetCameraClippingRange();
    }

    /// A marker sphere floating 10 mm in front of the grid's centre.
    std::shared_ptr<Marker> addMarkerInFront(int id)
    {
        // The id goes in only as the map key, so an id read from a hit later must come from that
        // key. The clipping range was fitted to the flat grid alone and is refitted so that the
        // sphere in front is not cut away.
        auto marker = std::make_shared<Marker>(0, 50.0, 50.0, 10.0, 3.0);
        module.getMarkerHandler()->markers[id] = marker;
        renderer->AddActor(marker->mesh->actor);
        renderer->ResetCameraClippingRange();
        return marker;
    }

    vtkNew<vtkGenericOpenGLRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    MeshModule module;
    std::shared_ptr<Mesh> mesh;
};

} // namespace

// Contrasts two queries at the same pixel. getInteractionPoint() answers only while the given mesh
// is what the cursor meets first, whereas pickPointOnMesh() ignores other actors and still finds
// the grid at z = 0. A miss, a null mesh and a null renderer each give an empty result.
TEST_F(MeshPickingTest, PickPointOnMeshSeesThroughWhatLiesInFront)
{
    MeshHandler* handler = module.getMeshHandler();
    auto onGrid = handler->getInteractionPoint(mesh.get(), renderer, 200, 200);
    ASSERT_TRUE(onGrid);
    EXPECT_NEAR((*onGrid)[0], 50.0, 0.5);
    EXPECT_NEAR((*onGrid)[2], 0.0, 1e-6);

    addMarkerInFront(1);
    EXPECT_FALSE(handler->getInteractionPoint(mesh.get(), renderer, 200, 200)); // the marker is hit
    auto behind = handler->pickPointOnMesh(mesh.get(), renderer, 200, 200);
    ASSERT_TRUE(behind);
    EXPECT_NEAR((*behind)[2], 0.0, 1e-6);

    EXPECT_FALSE(handler->pickPointOnMesh(mesh.get(), renderer, 2, 2)); // off the grid
    EXPECT_FALSE(handler->pickPointOnMesh(nullptr, renderer, 200, 200));
    EXPECT_FALSE(handler->pickPointOnMesh(mesh.get(), nullptr, 200, 200));
    EXPECT_FALSE(module.getInteractionPoint(nullptr, 200, 200, renderer));
}

// The frame-trace line shows each locator build of the single-mesh picker.
TEST_F(MeshPickingTest, BuildsTheLocatorOncePerGeometry)
{
    MeshHandler* handler = module.getMeshHandler();
    ::setenv("ORTIVEX_FRAME_TRACE", "1", 1);
    // Capturing starts before the first pick, since that pick is expected to build the locator and
    // write the first trace line.
    testing::internal::CaptureStderr();
    handler->pickPointOnMesh(mesh.get(), renderer, 200, 200);
    // Another position on unchanged geometry has to reuse the locator and add no line.
    handler->pickPointOnMesh(mesh.get(), renderer, 210, 190);
    double p[3];
    mesh->polyData->GetPoints()->GetPoint(0, p);
    mesh->polyData->GetPoints()->SetPoint(0, p[0], p[1], p[2] - 1.0);
    // SetPoint() does not touch the modification time, so the edit has to be announced for VTK's
    // time stamps to show it. Only a corner point moved, so the pick at the centre still meets the
    // grid.
    mesh->polyData->GetPoints()->Modified();
    handler->pickPointOnMesh(mesh.get(), renderer, 200, 200);
    const std::string log = testing::internal::GetCapturedStderr();
    ::unsetenv("ORTIVEX_FRAME_TRACE");

    // The 100 x 100 squares split into two triangles each, which gives the 20000 cells in the
    // text. The match is exact, so a change to the trace wording has to be repeated here.
    const std::string line = "[FrameTrace] pick lokatoru kuruldu: 20000 hucre\n";
    std::size_t count = 0;
    // Resumes one character past each match, so the same line is not counted twice. Two are
    // expected: one for the first pick and one for the pick after the edit.
    for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 2u) << log;
}

TEST_F(MeshPickingTest, SceneQueriesReportMeshesMarkersAndRings)
{
    auto onMesh = module.getInteractionWithAnyMesh(200, 200, renderer);
    ASSERT_TRUE(onMesh);
    EXPECT_NEAR((*onMesh)[1], 50.0, 0.5);
    // The grid is under the cursor here, yet a mesh alone must not count as a marker.
    EXPECT_FALSE(module.getInteractionWithAnyMarker(200, 200, renderer).found);
    EXPECT_FALSE(module.getInteractionWithAnyAlignRing(200, 200, renderer).found); // no rings

    addMarkerInFront(7);
    const MarkerHit marker = module.getInteractionWithAnyMarker(200, 200, renderer);
    EXPECT_TRUE(marker.found);
    EXPECT_EQ(marker.id, 7);
    EXPECT_FALSE(module.getInteractionWithAnyMesh(200, 200, renderer)); // the marker hides the mesh

    // Asks for the raw pick to confirm that the marker's own actor is the one in front, which
    // explains the empty mesh result above.
    vtkCellPicker* picker = module.pickSceneAt(200, 200, renderer);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->GetActor(), module.getMarkerHandler()->markers[7]->mesh->actor.Get());
    EXPECT_FALSE(module.getInteractionWithAnyMesh(200, 200, nullptr));
}

TEST_F(MeshPickingTest, ARingUnderTheCursorCountsAsAMarkerHit)
{
    // Traces a circle of radius 5 around (60, 50) at z = 5, with a length of 2 x 3.14 x 5, about
    // 31.4. Index 0 gives (65, 50), the right edge that is aimed at below.
    std::vector<Ring::Point> outline;
    for (int i = 0; i < 32; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / 32;
        outline.push_back({60.0 + 5.0 * std::cos(a), 50.0 + 5.0 * std::sin(a), 5.0});
    }
    auto ring = std::make_shared<Ring>(outline, 1.0, 31.4);
    ASSERT_TRUE(ring->visual);
    module.getRingHandler()->rings[3] = ring;
    renderer->AddActor(ring->visual->actor);
    renderer->ResetCameraClippingRange();

    // Display x of world x = 65 (the ring's right edge) in this view.
    renderer->SetWorldPoint(65.0, 50.0, 5.0, 1.0);
    // The edge is 15 mm right of the view centre at a depth of 295 mm, where a millimetre takes
    // about 2.53 px, so x comes out near 238. Aiming at the ring's centre would look through its
    // opening at the grid.
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    const MarkerHit hit = module.getInteractionWithAnyMarker(d[0], d[1], renderer);
    EXPECT_TRUE(hit.found);
    EXPECT_EQ(hit.id, 3);
}

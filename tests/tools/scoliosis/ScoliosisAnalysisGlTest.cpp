// The alignment on a real viewport: the first one frames the aligned torso
// from the front, later ones keep the camera the user chose.

#include "ScoliosisHandlerGlFixture.h"

#include <vtkBoundingBox.h>
#include <vtkCamera.h>
#include <vtkRenderer.h>

namespace scoliosis_test {
namespace {

using ScoliosisAnalysisGlTest = ScoliosisHandlerGlFixture;

void expectVector(const double* actual, const double (&expected)[3], double tolerance, const char* what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << what << " " << k;
}

TEST_F(ScoliosisAnalysisGlTest, FirstAlignmentFramesTheTorsoFromTheFrontLaterOnesKeepTheCamera)
{
    Mesh* mesh = loadTorso();
    sceneRenderer()->AddActor(mesh->actor);
    sceneRenderer()->ResetCamera();
    scoliosis::LandmarkSet& clicked = Access::landmarks(*handler);
    for (int i = 0; i < 3; ++i)
        clicked.place(scoliosis::LandmarkIndex(i), scanPoint(i));
    bus->publish(scoliosis::ScoliosisAlignRequestedEvent {});
    ASSERT_TRUE(Access::aligned(*handler));

    vtkCamera* camera = sceneRenderer()->GetActiveCamera();
    vtkBoundingBox box(workingMesh()->polyData->GetBounds());
    double centre[3];
    box.GetCenter(centre);
    const double front[3] = {centre[0], centre[1] + 1.6 * box.GetDiagonalLength(), centre[2]};
    expectVector(camera->GetFocalPoint(), centre, 1e-6, "focal point");
    expectVector(camera->GetPosition(), front, 1e-6, "position");
    expectVector(camera->GetViewUp(), {0.0, 0.0, 1.0}, 1e-9, "view-up");

    // The user turns the view; a second alignment leaves it alone.
    camera->SetPosition(900.0, -700.0, 300.0);
    camera->SetViewUp(0.0, 1.0, 0.0);
    bus->publish(scoliosis::ScoliosisAlignRequestedEvent {});
    EXPECT_EQ(commands.undoStack().size(), 2u);
    expectVector(camera->GetPosition(), {900.0, -700.0, 300.0}, 1e-9, "kept position");
}

} // namespace
} // namespace scoliosis_test

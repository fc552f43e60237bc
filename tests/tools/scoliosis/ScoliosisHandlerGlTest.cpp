// The handler on a real viewport: its mesh commands install surfaces and
// swap whole meshes in the viewport's own scene and body preview layer.

#include "ScoliosisHandlerGlFixture.h"

#include "support/TransformedMesh.h"
#include "viewport/BodyPreviewLayer.h"

#include <vtkActor.h>
#include <vtkTransform.h>

namespace scoliosis_test {
namespace {

using ScoliosisHandlerGlTest = ScoliosisHandlerGlFixture;

// Point 0 stands for the whole preview body: it has to follow the same transform as the scan, and
// one undo has to take both back.
TEST_F(ScoliosisHandlerGlTest, AlignmentStepMovesScanAndPreviewInTheViewportAndUndoSwapsTheActor)
{
    EXPECT_EQ(Access::renderer(*handler), sceneRenderer());
    Mesh* scan = loadTorso();
    // Holds its own reference, so the actor can still be looked up after the command has replaced
    // the mesh; scan is not read again after that.
    vtkSmartPointer<vtkActor> scanActor = scan->actor;
    ASSERT_TRUE(inScene(scanActor));
    BodyPreviewLayer& preview = widget->bodyPreview();
    preview.polyData = posedTorso();
    preview.active = true;
    double before[3];
    preview.polyData->GetPoint(0, before);

    auto frame = vtkSmartPointer<vtkTransform>::New();
    // vtkTransform pre-multiplies by default, so points are translated first and rotated second:
    // (120, -40, 300) goes to the origin.
    frame->RotateX(-30.0);
    frame->Translate(-120.0, 40.0, -300.0);
    auto aligned = testsupport::transformedCopy(scan->polyData, frame);
    ASSERT_TRUE(Access::executeMeshCommand(*handler, aligned, "ScoliosisAlignCommand", frame));
    EXPECT_EQ(workingMesh()->polyData.GetPointer(), aligned.GetPointer());
    double moved[3];
    frame->TransformPoint(before, moved);
    EXPECT_NEAR(preview.polyData->GetPoint(0)[2], moved[2], 1e-6);

    ASSERT_TRUE(commands.undo());
    EXPECT_FALSE(inScene(scanActor));
    EXPECT_TRUE(inScene(workingMesh()->actor));
    EXPECT_NEAR(preview.polyData->GetPoint(0)[2], before[2], 1e-6);
}

} // namespace
} // namespace scoliosis_test

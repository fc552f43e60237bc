/*
 * Checks that the limb lengthening command puts a given surface into the "default" mesh, sets the
 * mapper to suit its colours, and takes both back on undo. The tests run the command directly and
 * count two effects of each change: a render on the view spy and a render request that the handler
 * publishes on the bus. A null result and a missing mesh are covered too.
 */
#include "tools/lowerextremity/ApplyLimbLengtheningCommand.h"
#include "core/EventBus.h"
#include "core/ViewportEvents.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"
#include "tools/lowerextremity/LimbLengtheningHandler.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

namespace {

class ApplyLimbLengtheningCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Mesh limb(testsupport::MeshFactory::openCylinder(20.0, 100.0, 16, 10));
        // Scalars start switched on although the limb has no colours, so the check after undo
        // shows that visibility follows the restored data, not the earlier setting.
        limb.mapper->ScalarVisibilityOn();
        scene.getMeshHandler()->setMesh("default", limb);
        recorder.watch<RenderRequestedEvent>("render");
    }
    // The tool's refresh after each change ends in one render request.
    std::size_t refreshes() const { return recorder.all<RenderRequestedEvent>().size(); }
    std::shared_ptr<Mesh> mesh() { return scene.getMeshHandler()->meshes.at("default"); }
    ApplyLimbLengtheningCommand command(vtkSmartPointer<vtkPolyData> result)
    {
        return ApplyLimbLengtheningCommand(&handler, &scene, &view, result);
    }

    MeshModule scene;
    testsupport::SceneViewSpy view;
    EventBus bus;
    LimbLengtheningHandler handler {LimbLengtheningToolContext {&bus}};
    testsupport::EventRecorder recorder {bus};
};

TEST_F(ApplyLimbLengtheningCommandTest, ColouredResultShowsItsColoursAndUndoRestores)
{
    auto lengthened = testsupport::MeshFactory::coloredMesh(2000); // RGB unsigned char point scalars
    // Cell colours named "Colors" stand for the preview's highlighting. They sit beside the point
    // colours, so the test can tell which of the two reaches the mesh.
    auto preview = vtkSmartPointer<vtkUnsignedCharArray>::New();
    preview->SetName("Colors");
    preview->SetNumberOfComponents(3);
    preview->SetNumberOfTuples(lengthened->GetNumberOfCells());
    preview->FillValue(200);
    lengthened->GetCellData()->AddArray(preview);
    const vtkIdType before = mesh()->polyData->GetNumberOfPoints();

    auto cmd = command(lengthened);
    cmd.execute();
    EXPECT_EQ(mesh()->polyData->GetNumberOfPoints(), lengthened->GetNumberOfPoints());
    EXPECT_FALSE(mesh()->polyData->GetCellData()->GetArray("Colors")) << "the preview colouring is dropped";
    EXPECT_TRUE(lengthened->GetCellData()->GetArray("Colors")) << "the command's result stays as given";
    EXPECT_TRUE(mesh()->mapper->GetScalarVisibility());
    EXPECT_EQ(mesh()->mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_DATA);
    // Direct scalars draw the RGB bytes as they are; otherwise VTK could send them through a
    // lookup table.
    EXPECT_EQ(mesh()->mapper->GetColorMode(), VTK_COLOR_MODE_DIRECT_SCALARS);

    cmd.undo();
    EXPECT_EQ(mesh()->polyData->GetNumberOfPoints(), before);
    EXPECT_FALSE(mesh()->mapper->GetScalarVisibility()) << "an uncoloured limb is drawn in the actor colour";
    cmd.redo();
    EXPECT_EQ(mesh()->polyData->GetNumberOfPoints(), lengthened->GetNumberOfPoints());
    // Execute, undo and redo each refresh the tool once.
    EXPECT_EQ(refreshes(), 3u);
    EXPECT_EQ(view.renders, 3);
    EXPECT_EQ(cmd.typeId(), "APPLY_LIMB_LENGTHENING");
}

TEST_F(ApplyLimbLengtheningCommandTest, NullResultOrMissingMeshChangesNothing)
{
    const vtkIdType before = mesh()->polyData->GetNumberOfPoints();
    auto nullResult = command(nullptr);
    nullResult.execute();
    // Redo with a null result does not refresh the tool, unlike execute, which is why the final
    // count is 1.
    nullResult.redo();
    EXPECT_EQ(mesh()->polyData->GetNumberOfPoints(), before);
    EXPECT_EQ(view.renders, 0);

    scene.getMeshHandler()->meshes.clear();
    auto noMesh = command(testsupport::MeshFactory::cube(10.0, 1));
    noMesh.execute();
    // With the mesh gone, neither execute nor undo asks for a refresh, and the lookup has to cope
    // with the missing entry.
    noMesh.undo();
    EXPECT_EQ(refreshes(), 1u) << "only the null-result execute refreshed the tool";
}

} // namespace

// The committed sand stroke: execute leaves the mesh alone, undo and redo
// write only the recorded vertices, and vertices a smaller mesh no longer
// has are skipped.

#include "tools/cranial/CranialSandStrokeCommand.h"

#include "core/EventBus.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "tools/hsd/HsdLayerEvents.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

namespace {

using Vec3 = std::array<double, 3>;

Vec3 pointOf(vtkPolyData* mesh, vtkIdType i)
{
    Vec3 p;
    mesh->GetPoint(i, p.data());
    return p;
}

TEST(CranialSandStrokeCommandTest, UndoAndRedoWriteOnlyTheRecordedVerticesInRange)
{
    EventBus bus;
    MeshModule module;
    testsupport::EventRecorder events{bus};
    events.watch<HsdLayersChangedEvent>("layers");
    module.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::cube(10.0, 1))); // 8 points
    vtkPolyData* mesh = module.getMeshHandler()->meshes.at("default")->polyData;
    const Vec3 third = pointOf(mesh, 3);
    const Vec3 beforeOne = pointOf(mesh, 1);
    const Vec3 afterOne{beforeOne[0], beforeOne[1], beforeOne[2] + 2.0};
    mesh->GetPoints()->SetPoint(1, afterOne.data()); // the brush's work, already on the mesh

    CranialSandStrokeCommand command(&module, nullptr, &bus,
                                     {{1, beforeOne, afterOne}, {100, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}}});
    ASSERT_TRUE(command.execute());
    EXPECT_EQ(pointOf(mesh, 1), afterOne);
    EXPECT_EQ(events.count<HsdLayersChangedEvent>(), 0u);

    command.undo();
    EXPECT_EQ(pointOf(mesh, 1), beforeOne);
    command.redo();
    EXPECT_EQ(pointOf(mesh, 1), afterOne);
    EXPECT_EQ(pointOf(mesh, 3), third); // never recorded, never written
    EXPECT_EQ(mesh->GetNumberOfPoints(), 8); // index 100 skipped
    EXPECT_EQ(events.count<HsdLayersChangedEvent>(), 2u);
}

} // namespace

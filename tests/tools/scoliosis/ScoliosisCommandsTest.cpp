/*
 * Runs the mesh and design commands through a real CommandManager and checks what execute, undo
 * and redo leave behind. The fixture owns the scene, a viewport spy and a preview layer, and
 * execute() passes them to a ScoliosisMeshCommand with the new surface and an optional transform.
 * Results are read from point coordinates, actor identity and the events on a bus that is the
 * global instance while a test runs. The design command needs no mesh and is judged by the
 * ScoliosisDesignApplyEvent it publishes.
 */
#include "tools/scoliosis/ScoliosisCommands.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "scene/SceneEvents.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "viewport/BodyPreviewLayer.h"

#include "support/EventRecorder.h"
#include "support/SceneViewSpy.h"
#include "support/TransformedMesh.h"

#include "ScoliosisTestMeshes.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPoints.h>

#include <memory>

namespace {

using scoliosis::ScoliosisDesignApplyEvent;
using scoliosis::ScoliosisDesignCommand;
using scoliosis::ScoliosisMeshCommand;

vtkSmartPointer<vtkPolyData> sphere(double radius)
{
    return scoliosis_test::closedSphere(radius, 16);
}

// Point 0 stands for the whole mesh in the comparisons below, so the mesh must hold at least one
// point.
std::array<double, 3> firstPoint(vtkPolyData* mesh)
{
    std::array<double, 3> p {};
    mesh->GetPoint(0, p.data());
    return p;
}

/// The scan moved into a torso frame: a turn about z and a shift, as the
/// alignment gives it.
vtkSmartPointer<vtkTransform> frameTransform()
{
    auto t = vtkSmartPointer<vtkTransform>::New();
    // With PostMultiply the steps act in the order written: turn first, then shift. For example
    // (100, 0, 0) turns to about (90.6, 42.3, 0) and ends at (50.6, 54.3, -300). VTK's default
    // order would turn the shift as well.
    t->PostMultiply();
    t->RotateZ(25.0);
    t->Translate(-40.0, 12.0, -300.0);
    return t;
}

class ScoliosisCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The commands are given no bus, so it is installed globally for their events to reach the
        // recorder, which listens on the same object.
        EventBus::SetInstance(bus);
        events.watch<DefaultMeshSurfaceReplacedEvent>("replaced").watch<ScoliosisDesignApplyEvent>("apply");
    }
    void TearDown() override { EventBus::SetInstance(nullptr); }

    // The actor is put in the view by hand, so that the test can see undo take it out again.
    Mesh* loadScan()
    {
        scene.getMeshHandler()->setMesh("default", Mesh(sphere(100.0)));
        view.addActor(working()->actor);
        return working();
    }
    // Looked up anew on each call, because undo and redo can put another mesh or actor in place.
    // Null when no scan is loaded.
    Mesh* working() { return scene::defaultMesh(&scene); }
    /// The layer holding a preview of the scan.
    void activatePreview()
    {
        // A sphere of its own with the scan's radius: both start with the same points but share no
        // data, so a move of the layer is seen apart from a move of the scan.
        layer.polyData = sphere(100.0);
        layer.active = true;
    }
    // A null transform means the surface changes without a move of the frame, and the preview
    // layer then stays as it is.
    bool execute(
        vtkSmartPointer<vtkPolyData> surface, vtkSmartPointer<vtkTransform> transform, const char* typeId)
    {
        return commands.executeCommand(std::make_unique<ScoliosisMeshCommand>(
            &scene, &view, &layer, std::move(surface), std::move(transform), typeId));
    }

    // Declared before the recorder, which is built from it.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    testsupport::EventRecorder events {*bus};
    MeshModule scene;
    testsupport::SceneViewSpy view;
    BodyPreviewLayer layer;
    // Declared last and so destroyed first: the recorded commands hold pointers to the scene, the
    // view and the layer above.
    CommandManager commands;
};

TEST_F(ScoliosisCommandsTest, AlignmentMovesScanAndPreviewAndUndoRedoSwapWholeMeshes)
{
    Mesh* original = loadScan();
    const auto scanPoint = firstPoint(original->polyData);
    vtkSmartPointer<vtkActor> originalActor = original->actor; // kept alive: its address is not reused
    activatePreview();
    auto transform = frameTransform();
    // A transformed copy, so the scan keeps its old coordinates until the command runs.
    auto aligned = testsupport::transformedCopy(original->polyData, transform);

    ASSERT_TRUE(execute(aligned, transform, "ScoliosisAlignCommand"));
    EXPECT_EQ(working(), original) << "execute keeps the mesh and its actor";
    EXPECT_EQ(working()->polyData.GetPointer(), aligned.GetPointer()) << "the surface object itself goes in";
    double moved[3];
    transform->TransformPoint(scanPoint.data(), moved);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(firstPoint(layer.polyData)[k], moved[k], 1e-9) << "the preview moves with the scan";

    // A later in-place edit of the aligned scan (a smoothing, say) is what
    // redo must bring back, not the surface execute installed.
    working()->polyData->GetPoints()->SetPoint(0, 1.0, 2.0, 3.0);
    ASSERT_TRUE(commands.undo());
    Mesh* undone = working();
    EXPECT_NE(undone->actor.GetPointer(), originalActor);
    EXPECT_TRUE(view.hasProp(undone->actor));
    EXPECT_FALSE(view.hasProp(originalActor)) << "the new actor replaces the old one";
    EXPECT_EQ(firstPoint(undone->polyData), scanPoint);
    // Compared exactly: turning the points back with an inverse transform could miss them by
    // rounding.
    EXPECT_EQ(firstPoint(layer.polyData), scanPoint);

    ASSERT_TRUE(commands.redo());
    EXPECT_NE(working()->actor.GetPointer(), undone->actor.GetPointer());
    EXPECT_EQ(firstPoint(working()->polyData), (std::array<double, 3> {1.0, 2.0, 3.0}))
        << "redo shows the mesh as it was when undo was called";
    // The preview returns to the transformed position, not to the (1, 2, 3) edit, which was made
    // on the scan alone.
    EXPECT_NEAR(firstPoint(layer.polyData)[0], moved[0], 1e-9);
    // One event each for execute, undo and redo.
    EXPECT_EQ(events.count<DefaultMeshSurfaceReplacedEvent>(), 3u);
}

TEST_F(ScoliosisCommandsTest, PreviewLayerIsTouchedOnlyWhileActiveAndOnlyWithATransform)
{
    struct Case {
        const char* what;
        bool active;
        const char* typeId;
        bool withTransform;
    };
    const Case cases[] = {
        {"inactive layer", false, "ScoliosisAlignCommand", true},
        {"shell command", true, "ScoliosisShellCommand", false},
    };
    // The history is shared by the cases, but undo and redo act on its newest entry, which is the
    // one the case has just added.
    for (const Case& c : cases) {
        scene.getMeshHandler()->meshes.clear();
        Mesh* scan = loadScan();
        layer.polyData = sphere(100.0);
        layer.active = c.active;
        // Kept to show that the layer still holds the same object, not an equal copy.
        vtkPolyData* layerObject = layer.polyData;
        auto transform = c.withTransform ? frameTransform() : nullptr;
        // The shell case takes a larger sphere, 120 against 100, so that the change of the scan
        // can be seen without a transform.
        auto surface
            = c.withTransform ? testsupport::transformedCopy(scan->polyData, transform) : sphere(120.0);
        ASSERT_TRUE(execute(surface, transform, c.typeId)) << c.what;
        // Something else moves the layer meanwhile; undo and redo keep that.
        layerObject->GetPoints()->SetPoint(0, 7.0, 8.0, 9.0);
        ASSERT_TRUE(commands.undo()) << c.what;
        ASSERT_TRUE(commands.redo()) << c.what;
        EXPECT_EQ(layer.polyData.GetPointer(), layerObject) << c.what;
        EXPECT_EQ(firstPoint(layerObject), (std::array<double, 3> {7.0, 8.0, 9.0})) << c.what;
        EXPECT_EQ(firstPoint(working()->polyData), firstPoint(surface))
            << c.what << ": the scan still changes";
    }
}

// The layer is active and a transform is given, so only the absent scan can keep the preview
// still. The command still succeeds and enters the history, so undo and redo must cope with a null
// working mesh too.
TEST_F(ScoliosisCommandsTest, WithoutAWorkingMeshNothingChangesButTheStepIsRecorded)
{
    activatePreview();
    const auto layerPoint = firstPoint(layer.polyData);
    EXPECT_TRUE(execute(sphere(50.0), frameTransform(), "ScoliosisAlignCommand"));
    EXPECT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(working(), nullptr);
    EXPECT_EQ(firstPoint(layer.polyData), layerPoint);
    EXPECT_TRUE(commands.undo());
    EXPECT_TRUE(commands.redo());
    EXPECT_EQ(working(), nullptr);
    EXPECT_EQ(firstPoint(layer.polyData), layerPoint);
    EXPECT_EQ(events.count<DefaultMeshSurfaceReplacedEvent>(), 0u);
}

TEST_F(ScoliosisCommandsTest, DesignCommandAppliesEachSideAndSkipsTheHistoryWhenNothingChanged)
{
    scoliosis::BraceDesign before;
    before.valid = true;
    scoliosis::BraceDesign after = before;
    after.wearMode = scoliosis::WearMode::NightTime;

    // Equal sides: the design is applied by execute, but no entry is kept that undo would step
    // through without effect.
    EXPECT_TRUE(commands.executeCommand(std::make_unique<ScoliosisDesignCommand>(before, before)));
    EXPECT_EQ(events.count<ScoliosisDesignApplyEvent>(), 1u) << "an unchanged design is still applied once";
    EXPECT_TRUE(commands.undoStack().empty());

    events.clear();
    EXPECT_TRUE(commands.executeCommand(std::make_unique<ScoliosisDesignCommand>(before, after)));
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(commands.undoStack().back()->typeId(), "ScoliosisDesignCommand");
    ASSERT_TRUE(commands.undo());
    ASSERT_TRUE(commands.redo());
    const auto applied = events.all<ScoliosisDesignApplyEvent>();
    // Execute applies the new design, undo the old one and redo the new one again.
    ASSERT_EQ(applied.size(), 3u);
    EXPECT_TRUE(applied[0].design == after);
    EXPECT_TRUE(applied[1].design == before);
    EXPECT_TRUE(applied[2].design == after);
}

} // namespace

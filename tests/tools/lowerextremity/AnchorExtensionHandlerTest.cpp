// The anchor extension tool: placement, size and offset, the snapping slide,
// Apply through the history (also refused), and the adapter model.

#include "tools/lowerextremity/AnchorExtensionHandler.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/GizmoDragEvents.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"
#include "tools/lowerextremity/AnchorExtensionEvents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <vtkActor.h>
#include <vtkCubeSource.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSTLWriter.h>

namespace {

// Drives the tool as its panel would, by publishing events on the bus, and reads the outcome from
// recorded status events, the undo stack and the handler's public state.
class AnchorExtensionHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A limb 300 mm long standing on its open distal end at z = 0.
        scene.getMeshHandler()->setMesh(
            "default", Mesh(testsupport::MeshFactory::openCylinder(40.0, 300.0, 48, 60)));
        recorder.watch<AnchorExtensionStatusEvent>("status").watch<AnchorExtensionInitialSizeEvent>("size");
    }
    // Each test builds its own handler, so it can empty the scene or name an adapter folder first.
    // Without subscribeToEvents the published events would not reach it. The renderer lambda
    // captures the fixture, which outlives the handler held by the test body.
    std::unique_ptr<AnchorExtensionHandler> makeHandler(std::string adapterDirectory = {})
    {
        auto h = std::make_unique<AnchorExtensionHandler>(AnchorExtensionToolContext {&bus, &scene, &commands,
            &view, [this]() -> vtkRenderer* { return renderer; }, {}, {}, std::move(adapterDirectory)});
        h->subscribeToEvents();
        return h;
    }
    // Needs an earlier status event, since back() on an empty vector is undefined.
    AnchorExtensionStatusEvent status() { return recorder.all<AnchorExtensionStatusEvent>().back(); }
    // Entry 4 of the bounds is the lowest z. The preview must hold a block, so this is for use
    // after placement.
    double blockBottom(AnchorExtensionHandler& h)
    {
        double b[6];
        h.preview().blockActor()->GetBounds(b);
        return b[4];
    }

    EventBus bus;
    MeshModule scene;
    CommandManager commands;
    testsupport::SceneViewSpy view;
    vtkNew<vtkRenderer> renderer;
    testsupport::EventRecorder recorder {bus};
};

TEST_F(AnchorExtensionHandlerTest, PlacementSizeAndOffset)
{
    auto handler = makeHandler();
    bus.publish(AnchorExtensionXSizeChangedEvent {40.0});
    bus.publish(AnchorExtensionYSizeChangedEvent {30.0});
    EXPECT_FALSE(handler->placed) << "sizes are only stored until placed";
    bus.publish(AnchorExtensionActivateRequestedEvent {});
    ASSERT_TRUE(handler->placed);
    EXPECT_DOUBLE_EQ(handler->cutHeight, 60.0) << "a fifth of 300 mm";
    EXPECT_EQ(status().state, "placed");
    EXPECT_EQ(status().messageKey, "") << "a connection shell was built";
    EXPECT_TRUE(handler->preview().shell);
    EXPECT_DOUBLE_EQ(recorder.all<AnchorExtensionInitialSizeEvent>().back().sizeX, 40.0);
    // Storing the two sizes added nothing to the history; the placement is its single entry.
    EXPECT_EQ(commands.undoStack().size(), 1u);

    bus.publish(AnchorExtensionOffsetZChangedEvent {10.0});
    EXPECT_NEAR(blockBottom(*handler), -10.0, 1e-9) << "a positive offset lowers the block";

    // One undo removes the block even though the offset changed after placement, so the offset is
    // not a history step of its own.
    ASSERT_TRUE(commands.undo());
    EXPECT_FALSE(handler->placed) << "undoing the placement removes the block";
}

TEST_F(AnchorExtensionHandlerTest, NoScanBlocksAndSmallModelsCutOneMillimetreUp)
{
    scene.getMeshHandler()->meshes.clear();
    auto handler = makeHandler();
    bus.publish(AnchorExtensionActivateRequestedEvent {});
    EXPECT_EQ(status().state, "blocked");
    EXPECT_EQ(status().messageKey, "anchor_status_no_scan");
    EXPECT_TRUE(commands.undoStack().empty());
    // The scene is still empty here, but the missing placement is what gets reported.
    bus.publish(ApplyAnchorExtensionRequestedEvent {});
    EXPECT_EQ(status().messageKey, "anchor_status_not_placed");

    scene.getMeshHandler()->setMesh(
        "default", Mesh(testsupport::MeshFactory::openCylinder(40.0, 3.0, 16, 1)));
    // A fifth of 3 mm would be 0.6 mm, so the lower limit of 1 mm applies. The same handler now
    // finds the new mesh, so it looks the scan up at each activation.
    bus.publish(AnchorExtensionActivateRequestedEvent {});
    EXPECT_DOUBLE_EQ(handler->cutHeight, 1.0);
}

TEST_F(AnchorExtensionHandlerTest, SlideSnapsToFiveMillimetresAndIsOneUndoableStep)
{
    auto handler = makeHandler();
    bus.publish(AnchorExtensionActivateRequestedEvent {});
    // Moving the block needs translate mode, which brings up the arrows.
    bus.publish(TranslateAnchorExtensionRequestedEvent {true});
    EXPECT_TRUE(handler->arrows().shown);
    const double x0 = handler->centreX;

    bus.publish(AnchorExtensionArrowDragStartedEvent {0});
    // Pointer moves along x and where the block's centre ends up from its origin.
    const struct {
        double move;
        double offset;
    } steps[] = {{1.0, 1.0}, {1.0, 2.0}, {1.0, 3.0}, {1.7, 5.0}, // 4.7: locks on 5.0
        {1.6, 5.0}, // 6.3: released, still held this step
        {0.2, 5.3}}; // follows again, its lag of 1.3 shrinking by half of each movement
    for (const auto& s : steps) {
        // The raw pointer distance runs 1, 2, 3, 4.7, 6.3, 6.5. At 4.7 the block is 0.3 from the 5
        // mm mark and jumps onto it; at 6.3 the pointer is 1.3 past the mark and lets go. The last
        // 0.2 moves the block by 0.2 plus half of that again, 5.0 + 0.2 + 0.1 = 5.3, so the lag
        // falls from 1.3 to 1.2.
        bus.publish(AnchorExtensionArrowDragEvent {s.move, 0.0});
        EXPECT_NEAR(handler->centreX - x0, s.offset, 1e-9) << s.move;
    }
    bus.publish(AnchorExtensionArrowDragStoppedEvent {x0, 0.0, handler->centreX, 0.0});
    // Six drag events moved the block without touching the history. The stop event records the
    // whole slide as one step, next to the placement.
    EXPECT_EQ(commands.undoStack().size(), 2u);
    ASSERT_TRUE(commands.undo());
    EXPECT_DOUBLE_EQ(handler->centreX, x0);
    ASSERT_TRUE(commands.redo());
    EXPECT_NEAR(handler->centreX - x0, 5.3, 1e-9);

    bus.publish(AnchorExtensionArrowDragStartedEvent {1});
    // The centre differs by just 0.0005 mm, which counts as no movement, so a click on an arrow
    // leaves no empty undo step.
    bus.publish(AnchorExtensionArrowDragStoppedEvent {handler->centreX, 0.0, handler->centreX + 0.0005, 0.0});
    EXPECT_EQ(commands.undoStack().size(), 2u) << "a drag ending at its start records nothing";
}

TEST_F(AnchorExtensionHandlerTest, ApplyMergesUndoRebuildsAndARefusalKeepsTheBlock)
{
    auto handler = makeHandler();
    bus.publish(AnchorExtensionActivateRequestedEvent {});
    // This raw pointer stays usable through Apply and undo because the geometry is replaced inside
    // the same object.
    vtkPolyData* model = scene.getMeshHandler()->meshes.at("default")->polyData;
    const vtkIdType before = model->GetNumberOfCells();
    {
        // The inner scope ends the lease right after the refused request, so the next Apply finds
        // the history free.
        CommandManager::HistoryLease lease = commands.acquireHistoryLease();
        bus.publish(ApplyAnchorExtensionRequestedEvent {});
    }
    EXPECT_EQ(status().state, "blocked");
    EXPECT_EQ(status().messageKey, "history_locked_hint");
    EXPECT_TRUE(handler->placed);
    EXPECT_EQ(model->GetNumberOfCells(), before);

    bus.publish(ApplyAnchorExtensionRequestedEvent {});
    EXPECT_EQ(status().state, "applied");
    EXPECT_FALSE(handler->placed);
    EXPECT_GT(model->GetNumberOfCells(), before);
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(model->GetNumberOfCells(), before);
    EXPECT_TRUE(handler->placed) << "undo of Apply rebuilds the block";
    EXPECT_FALSE(handler->arrows().shown) << "translate mode ended with Apply";
}

TEST_F(AnchorExtensionHandlerTest, AdapterModelKeepsItsOwnSizeUntilBothSizesAreSet)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The handler is given the parent folder and finds the model as adapters/adapter.stl below it.
    ASSERT_TRUE(QDir(folder.path()).mkdir("adapters"));
    vtkNew<vtkCubeSource> adapter;
    adapter->SetXLength(10.0);
    adapter->SetYLength(20.0);
    adapter->SetZLength(5.0);
    vtkNew<vtkSTLWriter> writer;
    writer->SetInputConnection(adapter->GetOutputPort());
    // SetFileName copies the characters, so the temporary string may end with this statement.
    writer->SetFileName((folder.path() + "/adapters/adapter.stl").toStdString().c_str());
    ASSERT_EQ(writer->Write(), 1);

    auto handler = makeHandler(folder.path().toStdString());
    // Just one of the two sizes is set before placement, so the model is not scaled: the reported
    // size is its own 10 by 20, not 40.
    bus.publish(AnchorExtensionXSizeChangedEvent {40.0});
    bus.publish(AnchorExtensionActivateRequestedEvent {});
    const auto size = recorder.all<AnchorExtensionInitialSizeEvent>().back();
    // The looser tolerance allows for STL, which stores coordinates in single precision.
    EXPECT_NEAR(size.sizeX, 10.0, 1e-4);
    EXPECT_NEAR(size.sizeY, 20.0, 1e-4);
    EXPECT_NEAR(handler->blockHeight, 5.0, 1e-4);
    // The cube source is centred on its origin, from z = -2.5 to 2.5, so it has to be raised by
    // 2.5 to stand at 0.
    EXPECT_NEAR(blockBottom(*handler), 0.0, 1e-4) << "its base sits on the model's lowest point";

    bus.publish(AnchorExtensionXSizeChangedEvent {30.0});
    // With Y given as well, both sizes are known and the model is scaled to 30 by 25; the new size
    // is published again.
    bus.publish(AnchorExtensionYSizeChangedEvent {25.0});
    EXPECT_NEAR(recorder.all<AnchorExtensionInitialSizeEvent>().back().sizeX, 30.0, 1e-4);
    EXPECT_NEAR(recorder.all<AnchorExtensionInitialSizeEvent>().back().sizeY, 25.0, 1e-4);
}

} // namespace

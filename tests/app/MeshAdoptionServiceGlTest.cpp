/*
 * Checks what adopting a scanned mesh does to a workspace: the mesh is centred, in some workspaces
 * turned so that its long axis lies along z, and put in place of the mesh that was there. Each
 * test builds a scene that wires a real event bus, command manager, tool container and tool
 * manager around one viewport, then calls the service and inspects the returned polydata, the
 * scene, the history and the recorded events. The workspace name given to the scene decides which
 * alignment and preview are expected. Markers, layers, slices and undo steps added between two
 * adoptions show what a second scan clears.
 */
#include "app/MeshAdoptionService.h"

#include "core/AppSessionEvents.h"
#include "app/CommandFactory.h"
#include "workspaces/GlobalContext.h"
#include "app/MeshAdoptionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ICommand.h"
#include "core/ToolManager.h"
#include "scene/HeadLayerHandler.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/FrustumMesh.h"
#include "tools/alignment/AlignmentHandler.h"
#include "tools/alignment/AlignmentPersistenceService.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceKind.h"

#include <gtest/gtest.h>

#include <vtkCubeSource.h>
#include <vtkRenderer.h>

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace {

// Returns a deep copy, so the mesh shares no arrays with the cube source that goes out of scope
// here.
vtkSmartPointer<vtkPolyData> box(double x0, double x1, double y0, double y1, double z0, double z1)
{
    auto source = vtkSmartPointer<vtkCubeSource>::New();
    source->SetBounds(x0, x1, y0, y1, z0, z1);
    source->Update();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(source->GetOutput());
    return copy;
}

/// A 200 mm socket-like frustum along `direction`, wide end at its head,
/// placed away from the origin.
vtkSmartPointer<vtkPolyData> frustum(double dx, double dy, double dz)
{
    const double direction[3] = {dx, dy, dz};
    const double centre[3] = {50.0, -30.0, 12.0};
    return testsupport::frustum(direction, centre);
}

// The order is VTK's: x min, x max, y min, y max, z min, z max. The tests therefore read the x
// extent as b[1] - b[0] and the z extent as b[5] - b[4].
std::array<double, 6> boundsOf(vtkPolyData* mesh)
{
    std::array<double, 6> b{};
    mesh->GetBounds(b.data());
    return b;
}

/// The services of one workspace around a hidden viewport.
class AdoptionScene {
public:
    // The order follows the dependencies: the context is filled before the container gets its
    // address, the tool manager takes the container, and the service takes both.
    explicit AdoptionScene(const QString& workspace)
        : name(workspace)
    {
        EventBus::SetInstance(bus);
        viewport = std::make_unique<VtkWidget>(nullptr, bus.get(), false);
        viewport->resize(640, 480);
        context.eventBus = bus.get();
        context.vtkWidget = viewport.get();
        context.meshModule = &scene;
        context.commandManager = &commands;
        container = std::make_unique<ToolContainer>(bus.get(), &context, workspaceKindFromName(workspace));
        toolManager = std::make_unique<ToolManager>(container.get(), bus.get());
        // The service gets the workspace name as a callable that reads `name` through `this`, so
        // the scene has to stay at one address. The declared destructor and the unique_ptr members
        // already rule out moving or copying it.
        service = std::make_unique<MeshAdoptionService>(&scene, viewport.get(), &commands, &factory,
                                                        toolManager.get(), container.get(), [this] { return name; });
    }
    // This body runs before the members are destroyed, so the global instance is already empty
    // while the service, the tools and the viewport go away. The `bus` member itself still exists
    // at that point.
    ~AdoptionScene() { EventBus::SetInstance(nullptr); }

    vtkRenderer* renderer() const { return viewport->sceneLayer()->renderer(); }
    // Null until a mesh has been adopted.
    Mesh* adopted() { return scene::defaultMesh(&scene); }

    QString name;
    // Declared ahead of the recorder, viewport, container and tool manager, which get a reference
    // or raw pointer to it. Members are destroyed in reverse order, so the bus outlives them.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    testsupport::EventRecorder recorder{*bus};
    std::unique_ptr<VtkWidget> viewport;
    MeshModule scene;
    CommandManager commands;
    CommandFactory factory;
    GlobalContext context;
    std::unique_ptr<ToolContainer> container;
    std::unique_ptr<ToolManager> toolManager;
    std::unique_ptr<MeshAdoptionService> service;
};

} // namespace

TEST(MeshAdoptionService, CentresTheScanAndKeepsHeadOrientation)
{
    AdoptionScene s("Head Socket Analyses");
    s.recorder.watch<MeshImportCenteredEvent>("centred");
    // The centre of this box is ((10 + 30) / 2, (0 + 4) / 2, (-6 - 2) / 2) = (20, 2, -4). The
    // expected offset is its negation, (-20, -2, 4), and the box then spans -10..10, -2..2 and
    // -2..2.
    auto scan = box(10, 30, 0, 4, -6, -2);

    vtkSmartPointer<vtkPolyData> result = s.service->adoptMesh(scan);
    ASSERT_NE(result, nullptr);
    // Compares addresses: the caller gets the very polydata the scene holds, not a copy of it.
    EXPECT_EQ(result, s.adopted()->polyData);
    const auto centred = s.recorder.all<MeshImportCenteredEvent>();
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_DOUBLE_EQ(centred[0].x, -20.0);
    EXPECT_DOUBLE_EQ(centred[0].y, -2.0);
    EXPECT_DOUBLE_EQ(centred[0].z, 4.0);
    EXPECT_EQ(s.service->lastCenteringOffset(), (std::array<double, 3>{-20.0, -2.0, 4.0}));
    EXPECT_EQ(boundsOf(result), (std::array<double, 6>{-10, 10, -2, 2, -2, 2})); // orientation kept
    EXPECT_EQ(boundsOf(scan)[0], 10.0);                                         // the scan itself unchanged
    EXPECT_TRUE(s.renderer()->HasViewProp(s.adopted()->actor));

    // The head analysis workspace shows no body preview.
    EXPECT_FALSE(s.viewport->bodyPreview().active);
    EXPECT_FALSE(s.viewport->bodyPreviewAvailable());
    EXPECT_FALSE(s.viewport->bodyPreviewVisible());
}

TEST(MeshAdoptionService, ImportAlignmentFollowsTheWorkspace)
{
    struct Row {
        QString workspace;
        bool aligned;   ///< the long axis ends up along z
        // Read only when `aligned` is true; the other rows leave the loop body before it is
        // checked.
        bool wideEndUp;
    };
    const std::vector<Row> table{
        {"Lower Extremity", true, true},
        {"AFO", true, false},
        {"Head Socket Design", false, false},
    };
    for (const Row& row : table) {
        AdoptionScene s(row.workspace);
        // Wide end towards -x, slightly tilted.
        vtkSmartPointer<vtkPolyData> result = s.service->adoptMesh(frustum(-1.0, 0.0, -0.05));
        const auto b = boundsOf(result);
        const std::string label = row.workspace.toStdString();
        if (!row.aligned) {
            // The frustum is 200 mm long and tilted by about three degrees, which shortens its x
            // extent by less than a millimetre, so 190 leaves ample room.
            EXPECT_GT(b[1] - b[0], 190.0) << label; // still along x
            continue;
        }
        EXPECT_GT(b[5] - b[4], 190.0) << label;
        EXPECT_EQ(testsupport::wideEndUp(result), row.wideEndUp) << label;
        // After an aligned import the preview is ready for use but stays hidden until something
        // shows it.
        EXPECT_TRUE(s.viewport->bodyPreview().active) << label;
        EXPECT_TRUE(s.viewport->bodyPreviewAvailable()) << label;
        EXPECT_FALSE(s.viewport->bodyPreviewVisible()) << label;
        EXPECT_TRUE(s.commands.undoStack().empty()) << label; // outside the history
    }
}

TEST(MeshAdoptionService, LeavesNoToolActive)
{
    AdoptionScene s("AFO");
    s.recorder.watch<ToolsDeactivatedEvent>("deactivated");
    // A tool is made active first, so that the adoption has one to switch off.
    s.toolManager->setActiveTool(toolId(ToolType::Densify));
    s.service->adoptMesh(frustum(0, 1, 0));
    EXPECT_EQ(s.toolManager->activeToolId, 0);
    // This workspace aligns on import, so the alignment tool is checked as well: the automatic
    // alignment must not leave it active.
    EXPECT_FALSE(s.container->getTool<AlignmentHandler>(toolId(ToolType::Alignment))->isActive());
    EXPECT_EQ(s.recorder.count<ToolsDeactivatedEvent>(), 1u);
}

TEST(MeshAdoptionService, ASecondScanReplacesEverythingOfTheFirst)
{
    AdoptionScene s("Head Socket Analyses");
    s.recorder.watch<HeadMarkersResetEvent>("markers").watch<HeadSlicesResetEvent>("slices");
    s.service->adoptMesh(box(0, 10, 0, 10, 0, 10));
    vtkSmartPointer<vtkActor> firstActor = s.adopted()->actor; // kept alive: addresses are not reused

    HeadMarkerHandler* markers = s.scene.getHeadMarkerHandler();
    markers->placeMarker(HeadMarker::LeftEar, 1, 2, 3);
    vtkSmartPointer<vtkActor> markerActor = markers->markers.front()->mesh->actor;
    // Marker and layer actors are put into the renderer by hand, so the checks after the second
    // adoption prove that it removes them.
    s.renderer()->AddActor(markerActor);
    auto layer = storeHeadLayer(s.scene.getHeadLayerHandler()->layers, 0, nullptr, 5.0);
    s.renderer()->AddActor(layer->actor);
    HeadSlicer* slicer = s.container->headSlicerService->slicer();
    slicer->slices[0] = {};
    // Matches the one slice stored under id 0. A reset has to bring the counter back to 0 as well
    // as empty the map.
    slicer->nextId = 1;

    s.service->adoptMesh(box(0, 20, 0, 20, 0, 20));
    EXPECT_FALSE(s.renderer()->HasViewProp(firstActor));
    EXPECT_FALSE(s.renderer()->HasViewProp(markerActor));
    EXPECT_FALSE(s.renderer()->HasViewProp(layer->actor));
    EXPECT_TRUE(markers->markers.empty());
    EXPECT_TRUE(s.scene.getHeadLayerHandler()->layers.empty());
    EXPECT_TRUE(slicer->slices.empty());
    EXPECT_EQ(slicer->nextId, 0);
    EXPECT_EQ(s.recorder.count<HeadMarkersResetEvent>(), 1u); // the first adoption had no markers
    // Unlike the marker event, this one is sent by both adoptions, even by the first, which had no
    // slices to clear.
    EXPECT_EQ(s.recorder.count<HeadSlicesResetEvent>(), 2u);
    EXPECT_EQ(s.scene.getMeshHandler()->meshes.count("default"), 1u);
    // A cube of side 20 ends at 10 once centred, the first cube of side 10 would end at 5, so this
    // tells the two meshes apart.
    EXPECT_EQ(boundsOf(s.adopted()->polyData)[1], 10.0);
}

/// A recorded alignment operation as the history stores it.
class RecordedOperation : public ICommand {
public:
    explicit RecordedOperation(QJsonObject record)
        : record_(std::move(record))
    {
    }
    // Succeeds without touching a mesh, so running one leaves nothing behind but its record in the
    // history.
    bool execute() override { return true; }
    void undo() override { }
    void redo() override { }
    QJsonObject parameters() const override { return record_; }

private:
    QJsonObject record_;
};

// The history stored for a scan holds that scan's landmarks only: what the scan opened before
// recorded, replayed or placed, is forgotten when the next one is adopted, and so is every
// undo step of it.
TEST(MeshAdoptionService, TheNextScanStartsItsOwnAlignmentHistory)
{
    AdoptionScene s("Head Socket Analyses");
    s.service->adoptMesh(box(0, 10, 0, 10, 0, 10));
    const QJsonObject replayed {{"type", "PLACE_HEAD_MARKER"}, {"markerType", 3}, {"x", 1.0}};
    s.commands.setBaseHistory(QJsonArray {replayed});
    for (int type : {4, 5})
        s.commands.executeCommand(std::make_unique<RecordedOperation>(
            QJsonObject {{"type", "PLACE_HEAD_MARKER"}, {"markerType", type}, {"x", 2.0}}));
    const QStringList types = AlignmentPersistenceService::historyCommandTypes();
    // One replayed record from the base history plus the two commands just executed.
    ASSERT_EQ(s.commands.historyJson(types).size(), 3);

    // Other steps of the scan, one undone, and a step on another page: none may act on the next scan.
    s.commands.executeCommand(std::make_unique<RecordedOperation>(QJsonObject {{"type", "SCULPT"}}));
    s.commands.executeCommand(std::make_unique<RecordedOperation>(QJsonObject {{"type", "CROP"}}));
    // Undoing CROP gives the redo stack an entry, so the later check that it is empty proves
    // something.
    ASSERT_TRUE(s.commands.undo());
    s.commands.setActivePage(1);
    s.commands.executeCommand(std::make_unique<RecordedOperation>(QJsonObject {{"type", "SMOOTH"}}));
    s.commands.setActivePage(0);

    s.service->adoptMesh(box(0, 20, 0, 20, 0, 20));
    EXPECT_TRUE(s.commands.historyJson(types).isEmpty());
    EXPECT_TRUE(s.commands.undoStack().empty());
    EXPECT_TRUE(s.commands.redoStack().empty());
    // The undo stack is seen per page, so the page has to be switched to look at the SMOOTH step.
    s.commands.setActivePage(1);
    EXPECT_TRUE(s.commands.undoStack().empty()) << "the other page's steps went with the scan";
    s.commands.setActivePage(0);
    // Same marker type as the replayed record but another x, so a leftover of the first scan could
    // not pass for it.
    const QJsonObject own {{"type", "PLACE_HEAD_MARKER"}, {"markerType", 3}, {"x", 7.0}};
    s.commands.executeCommand(std::make_unique<RecordedOperation>(own));
    EXPECT_EQ(s.commands.historyJson(types), QJsonArray {own});
}

TEST(MeshAdoptionService, LockedHistorySkipsOnlyTheAlignment)
{
    AdoptionScene s("AFO");
    s.recorder.watch<HistoryMutationRejectedEvent>("rejected");
    // The history stays locked for as long as this object holds the lease, here through the whole
    // adoption.
    CommandManager::HistoryLease lease = s.commands.acquireHistoryLease();
    ASSERT_TRUE(lease);
    vtkSmartPointer<vtkPolyData> result = s.service->adoptMesh(frustum(1, 0, 0));
    const auto rejected = s.recorder.all<HistoryMutationRejectedEvent>();
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].operation, "executeCommandSilently");
    // The alignment runs as a silent command through the command manager, which refuses it under
    // the lock and reports that with this event.
    EXPECT_EQ(rejected[0].commandType, "ALIGNMENT");
    const auto b = boundsOf(result);
    EXPECT_GT(b[1] - b[0], 190.0);             // centred but not aligned
    EXPECT_NEAR(b[0] + b[1], 0.0, 1e-9);
    EXPECT_TRUE(s.viewport->bodyPreview().active); // adoption went on
    EXPECT_EQ(s.toolManager->activeToolId, 0);
}

TEST(MeshAdoptionService, PreparedCopyIsCentredAndAlignedWithoutTouchingTheScene)
{
    AdoptionScene s("AFO");
    EXPECT_EQ(s.service->prepareImportedMesh(nullptr), nullptr);
    auto scan = frustum(1, 0, 0);
    vtkSmartPointer<vtkPolyData> copy = s.service->prepareImportedMesh(scan);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, scan);
    const auto b = boundsOf(copy);
    EXPECT_GT(b[5] - b[4], 190.0);
    EXPECT_EQ(s.adopted(), nullptr);
    // The frustum lies away from the origin, so the copy did need an offset; it is just not
    // recorded, because only an adoption updates this value.
    EXPECT_EQ(s.service->lastCenteringOffset(), (std::array<double, 3>{0.0, 0.0, 0.0}));
}

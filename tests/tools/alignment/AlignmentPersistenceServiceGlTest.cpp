// The alignment persistence service with a real scene, command manager, tool
// container and (hidden) viewport: files through scripted dialogs, the
// autosave, and the three ways of applying a history from the backend.

#include "tools/alignment/AlignmentPersistenceService.h"

#include "ClinicSchema.h"
#include "TestBackend.h"

#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "core/ToolEvents.h"
#include "core/ToolManager.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "infrastructure/backend/AuthEvents.h"
#include "infrastructure/backend/HeadAlignmentHistoryManager.h"
#include "infrastructure/backend/HeadAlignmentHistorySyncService.h"
#include "infrastructure/backend/SupabaseConfig.h"
#include "infrastructure/backend/User.h"
#include "infrastructure/backend/UserManager.h"
#include "scene/FileManager.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "tools/alignment/RotateMeshCommand.h"
#include "viewport/BodyPreviewLayer.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPolyDataMapper.h>

#include <cmath>

namespace {

QJsonObject marker(int type, double x, double y, double z)
{
    return {{"type", "PLACE_HEAD_MARKER"}, {"markerType", type}, {"x", x}, {"y", y}, {"z", z}};
}

std::string text(const QJsonArray& array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

/// A cube scan of edge `edge` mm centred at the origin as "default", the head
/// alignment tool filed as 13, autosave directory in a temporary folder.
class PersistenceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataHome.isValid());
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        viewport = std::make_unique<VtkWidget>(nullptr, bus.get(), false);
        viewport->renderWindow()->SetSize(200, 200);
        useCube(100.0);
        auto head = std::make_unique<HeadAlignmentHandler>();
        container.tools[13] = std::move(head);
        service.setDependencies(&commands, &module, viewport.get(), &container, &manager);
        service.subscribeToEvents(bus.get());
    }
    void TearDown() override
    {
        bus->clearSubscriptions();
        viewport.reset();
        qunsetenv("XDG_DATA_HOME");
    }

    void useCube(double edge)
    {
        module.getMeshHandler()->meshes["default"] = std::make_shared<Mesh>(testsupport::MeshFactory::cube(edge, 8));
    }
    Mesh* scan() { return module.getMeshHandler()->meshes["default"].get(); }
    HeadMarkerHandler* markers() { return module.getHeadMarkerHandler(); }
    std::optional<std::array<double, 3>> markerAt(int type)
    {
        return scene::headMarkerWorldPosition(markers()->firstMarkerOfType(type));
    }
    void deliver(const QJsonArray& operations, const std::string& matrix = {}, const std::string& requester = {})
    {
        bus->publish(HeadAlignmentHistoryLoadedEvent{text(operations), matrix, true, true, requester, {}, {}, {}});
    }
    QJsonArray autosaved()
    {
        QFile file(AlignmentPersistenceService::autoSavePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }

    QTemporaryDir dataHome;
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::unique_ptr<VtkWidget> viewport;
    MeshModule module;
    CommandManager commands;
    ToolContainer container;
    ToolManager manager{&container, bus.get()};
    AlignmentPersistenceService service;
    testsupport::ScopedDialogProvider dialogs;
};

} // namespace

// Nothing to save: a message, no file, and the autosave keeps the old file.
TEST_F(PersistenceTest, EmptyHistoryIsNeverWritten)
{
    QFile old(AlignmentPersistenceService::autoSavePath());
    QDir().mkpath(QFileInfo(old).absolutePath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[\"old\"]");
    old.close();

    dialogs->fileAnswers.push_back(dataHome.filePath("saved.json"));
    service.saveToFile();
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].text, "No head alignment operation found to save.");
    EXPECT_FALSE(QFile::exists(dataHome.filePath("saved.json")));
    bus->publish(AlignmentOperationCompletedEvent{});
    EXPECT_EQ(autosaved(), QJsonArray{"old"});
}

// Each committed rotation autosaves the whole history; a saved file holds it
// too, and the message says where it went.
TEST_F(PersistenceTest, TwoRotationsGiveTwoAutosavesAndASavedFile)
{
    for (int i = 0; i < 2; ++i) {
        commands.executeCommand(std::make_unique<RotateMeshCommand>(&module, nullptr, nullptr, 0, 10.0 * (i + 1), 0, 0, 0));
        bus->publish(AlignmentOperationCompletedEvent{});
        EXPECT_EQ(autosaved().size(), i + 1);
    }
    EXPECT_EQ(autosaved()[1].toObject()["angleDegrees"].toDouble(), 20.0);

    const QString path = dataHome.filePath("saved.json");
    dialogs->fileAnswers.push_back(path);
    service.saveToFile();
    EXPECT_EQ(dialogs->asked.back().text,
              QStringLiteral("Alignment history saved.\n") + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).array(), autosaved());

    // A file that cannot be written is reported with its path.
    dialogs->fileAnswers.push_back(dataHome.filePath("missing-folder/saved.json"));
    service.saveToFile();
    EXPECT_EQ(dialogs->asked.back().icon, QMessageBox::Critical);
    EXPECT_TRUE(dialogs->asked.back().text.contains(QStringLiteral("missing-folder")));
}

// Loading: an object is rejected; an array is replayed (its markers placed,
// outside the undo history) and reported even when entries are unknown.
TEST_F(PersistenceTest, LoadingRejectsAnObjectAndReplaysAnArray)
{
    const QString bad = dataHome.filePath("bad.json");
    QFile badFile(bad);
    ASSERT_TRUE(badFile.open(QIODevice::WriteOnly));
    badFile.write("{\"type\":\"ROTATE_MESH\"}");
    badFile.close();
    dialogs->fileAnswers.push_back(bad);
    service.loadFromFile();
    EXPECT_EQ(dialogs->asked.back().text, "Invalid JSON format.");
    EXPECT_TRUE(markers()->markers.empty());

    const QString good = dataHome.filePath("good.json");
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::WriteOnly));
    goodFile.write(QJsonDocument(QJsonArray{marker(3, -50, 0, 0), QJsonObject{{"type", "rotate_mesh"}}}).toJson());
    goodFile.close();
    dialogs->fileAnswers.push_back(good);
    int replayed = 0;
    bus->subscribe<HeadAlignmentHistoryReplayedEvent>([&](HeadAlignmentHistoryReplayedEvent&) { ++replayed; });
    service.loadFromFile();
    EXPECT_EQ(dialogs->asked.back().text, "Alignment history applied.");
    EXPECT_EQ(replayed, 1);
    ASSERT_TRUE(markerAt(3));
    EXPECT_NEAR((*markerAt(3))[0], -50, 1e-4);
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_EQ(manager.activeToolId, 13);
    // The lower-case entry stays in the base history and is written back.
    EXPECT_EQ(commands.historyJson(AlignmentPersistenceService::historyCommandTypes()).size(), 2);
}

// A recorded marker 8 mm off the scan: with a 150 mm diagonal (tolerance
// 7.5 mm) the scan counts as stored aligned and only the markers are put
// back, mapped by the final matrix; with 200 mm (tolerance 10 mm) the history
// is replayed at the recorded place.
TEST_F(PersistenceTest, AlreadyAlignedScanOnlyGetsItsMarkersBack)
{
    struct Case {
        double diagonal;
        bool restoredOnly;
    };
    for (const Case& c : {Case{150.0, true}, Case{200.0, false}}) {
        SCOPED_TRACE(c.diagonal);
        markers()->markers.clear();
        const double half = c.diagonal / std::sqrt(3.0) / 2.0;
        useCube(2 * half);
        // 8 mm outside the middle of the +x face; the matrix moves it back onto the face.
        const QJsonArray operations{marker(3, half + 8, 0, 0)};
        deliver(operations, "[1,0,0,-8, 0,1,0,0, 0,0,1,0, 0,0,0,1]");
        const auto ear = markerAt(3);
        ASSERT_TRUE(ear);
        EXPECT_NEAR((*ear)[0], c.restoredOnly ? half : half + 8, 1e-3);
        EXPECT_EQ(commands.historyJson(AlignmentPersistenceService::historyCommandTypes()), operations);
    }
}

// A mapped marker farther than 25 mm from the scan is not placed.
TEST_F(PersistenceTest, MarkerFarFromTheAlignedScanIsNotRestored)
{
    const QJsonArray operations{marker(3, 80, 0, 0), marker(4, -60, 0, 0)};
    deliver(operations, "[1,0,0,26, 0,1,0,0, 0,0,1,0, 0,0,0,1]");
    EXPECT_FALSE(markerAt(3)); // 80 + 26 lies 56 mm outside the 100 mm cube
    ASSERT_TRUE(markerAt(4));  // -60 + 26 = -34: inside, snapped to the nearest point
}

// Ignored: failed fetches, the comparison workspace, and workspaces that turn
// scans onto their principal axes on import.
TEST_F(PersistenceTest, IgnoredHistories)
{
    const QJsonArray operations{marker(3, 50, 0, 0)};
    bus->publish(HeadAlignmentHistoryLoadedEvent{text(operations), "", false, true, "", {}, {}, {}});
    deliver(operations, "", "compare_workspace");
    bus->publish(WorkspaceSelectedEvent{"Lower Extremity"});
    deliver(operations);
    EXPECT_TRUE(markers()->markers.empty());
    bus->publish(WorkspaceSelectedEvent{"Head Socket Design"});
    deliver(operations);
    EXPECT_FALSE(markers()->markers.empty());
}

// A stored final matrix: applied once as one undo step (the ears' midpoint
// ends at the origin); a matrix that is not rigid, or has 15 numbers, is not
// applied and the operations are replayed instead.
TEST_F(PersistenceTest, FinalMatrixIsAppliedAsOneUndoStepOnlyWhenRigid)
{
    const QJsonArray operations{marker(3, -50, 10, 0), marker(4, 50, 10, 0)};
    double before[6];
    scan()->polyData->GetBounds(before);
    // The body preview, a copy of the scan, turns with it and comes back on undo.
    BodyPreviewLayer& preview = viewport->bodyPreview();
    preview.polyData = vtkSmartPointer<vtkPolyData>::New();
    preview.polyData->DeepCopy(scan()->polyData);
    preview.mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    preview.active = true;
    double corner[3];
    preview.polyData->GetPoint(0, corner);
    deliver(operations, "[0,-1,0,0, 1,0,0,0, 0,0,1,0, 0,0,0,1]"); // 90° about z
    ASSERT_EQ(commands.undoStack().size(), 1u);
    auto left = markerAt(3);
    ASSERT_TRUE(left);
    EXPECT_NEAR((*left)[0], 0.0, 1e-3); // the ears now lie along y, centred on the origin
    EXPECT_NEAR((*left)[1], -50.0, 1e-3);
    double turned[3];
    preview.polyData->GetPoint(0, turned);
    EXPECT_NEAR(turned[0], scan()->polyData->GetPoint(0)[0], 1e-4);
    EXPECT_NEAR(turned[1], scan()->polyData->GetPoint(0)[1], 1e-4);
    EXPECT_GT(std::hypot(turned[0] - corner[0], turned[1] - corner[1]), 10.0);
    ASSERT_TRUE(commands.undo());
    double after[6];
    scan()->polyData->GetBounds(after);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(after[i], before[i], 1e-4);
    EXPECT_NEAR((*markerAt(3))[0], -50.0, 1e-3);
    double restored[3];
    preview.polyData->GetPoint(0, restored);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(restored[i], corner[i], 1e-4);
    preview = BodyPreviewLayer {};

    for (const char* matrix : {"[2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1]", "[0,-1,0,0, 1,0,0,0, 0,0,1,0, 0,0,0]"}) {
        SCOPED_TRACE(matrix);
        markers()->markers.clear();
        const std::size_t undoBefore = commands.undoStack().size();
        deliver(operations, matrix);
        EXPECT_EQ(commands.undoStack().size(), undoBefore); // replayed silently
        EXPECT_NEAR((*markerAt(3))[0], -50.0, 1e-3);
        scan()->polyData->GetBounds(after);
        EXPECT_NEAR(after[1] - after[0], before[1] - before[0], 1e-4);
    }
}

// From the program's side: the history of a scan is stored on the backend
// when the alignment step is left, and loading that scan's file again
// replays it (through the history store's answer, HeadAlignmentHistoryLoadedEvent).
TEST_F(PersistenceTest, AStoredHistoryIsReplayedWhenItsScanIsLoadedAgain)
{
    testbackend::TestBackend backend;
    testbackend::installClinicSchema(backend);
    ASSERT_NE(backend.start(), 0);
    const QString doctor = backend.addUser(QStringLiteral("doc@clinic.invalid"), QStringLiteral("pw"));
    UserManager users(nullptr);
    UserLoggedInEvent login {std::make_shared<User>(doctor.toStdString(), "doc@clinic.invalid",
        backend.issueAccessToken(doctor).toStdString(), "t-1", "Klinik", std::vector<std::string> {"doktor"},
        "")};
    users.handleUserLoggedIn(login);
    HeadAlignmentHistoryManager store(
        bus.get(), &users, nullptr, SupabaseConfig(backend.baseUrl(), backend.anonKey()));
    store.subscribeToEvents();
    FileManager files(bus.get());
    HeadAlignmentHistorySyncService sync(bus.get(), nullptr);
    sync.setFileManager(&commands, &files);
    sync.subscribeToEvents();
    int replayed = 0;
    bus->subscribe<HeadAlignmentHistoryReplayedEvent>(
        [&](HeadAlignmentHistoryReplayedEvent&) { ++replayed; });

    Q_EMIT files.fileLoaded("/scans/infant head.ply", scan()->polyData);
    testsupport::processEventsUntil([] { return false; }, 200); // nothing stored yet: no replay
    EXPECT_EQ(replayed, 0);
    double corner[3];
    scan()->polyData->GetPoint(0, corner);
    commands.executeCommand(std::make_unique<RotateMeshCommand>(&module, nullptr, nullptr, 2, 90.0, 0, 0, 0));
    bus->publish(HeadAlignmentPersistRequestedEvent {});
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return backend.rows("operation_histories").size() == 1; }, 2000));

    // The same file is opened again: a fresh scan turns as the stored matrix says.
    ASSERT_TRUE(commands.undo());
    commands.clearRedoHistory();
    useCube(100.0);
    Q_EMIT files.fileLoaded("/scans/infant head.ply", scan()->polyData);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return replayed == 1; }, 2000));
    double turned[3];
    scan()->polyData->GetPoint(0, turned);
    EXPECT_NEAR(turned[0], -corner[1], 1e-6); // 90 degrees about Z: (x, y) -> (-y, x)
    EXPECT_NEAR(turned[1], corner[0], 1e-6);
    EXPECT_NEAR(turned[2], corner[2], 1e-6);
}

// A viewport deleted without the teardown notice is never reached: the
// service does nothing rather than replay into freed memory.
TEST_F(PersistenceTest, ADeletedViewportIsNeverReached)
{
    viewport.reset();
    const QJsonArray operations {marker(3, -50, 0, 0)};
    service.replayHistory(operations);
    deliver(operations);
    dialogs->fileAnswers.push_back(dataHome.filePath("never-asked.json"));
    service.loadFromFile();
    EXPECT_TRUE(markers()->markers.empty());
    EXPECT_TRUE(dialogs->asked.empty());
}

// While the history is locked (a background job runs) a delivered history
// changes nothing, with or without a final matrix: every replayed command is
// refused with a rejection, and no undo step appears.
TEST_F(PersistenceTest, ReplayIsRefusedWhileTheHistoryIsLocked)
{
    EventBus::SetInstance(bus);
    std::vector<std::string> refused;
    bus->subscribe<HistoryMutationRejectedEvent>(
        [&](HistoryMutationRejectedEvent& e) { refused.push_back(e.operation); });
    const QJsonArray operations {marker(3, -50, 10, 0), marker(4, 50, 10, 0),
        QJsonObject {{"type", "ROTATE_MESH"}, {"axisId", 2}, {"angleDegrees", 30.0}}};
    double before[3];
    scan()->polyData->GetPoint(0, before);
    for (const char* matrix : {"", "[0,-1,0,0, 1,0,0,0, 0,0,1,0, 0,0,0,1]"}) {
        SCOPED_TRACE(matrix);
        refused.clear();
        CommandManager::HistoryLease lease = commands.acquireHistoryLease();
        ASSERT_TRUE(lease);
        deliver(operations, matrix);
        EXPECT_FALSE(refused.empty());
        for (const std::string& operation : refused)
            EXPECT_EQ(operation, "executeCommandSilently");
        EXPECT_TRUE(markers()->markers.empty());
        EXPECT_TRUE(commands.undoStack().empty());
        double now[3];
        scan()->polyData->GetPoint(0, now);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(now[i], before[i]);
    }
    EventBus::SetInstance(nullptr);
}

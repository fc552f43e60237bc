// The local history store behind the head alignment history: a stored
// history comes back as one HeadAlignmentHistoryLoadedEvent (on the next turn
// of the event loop, as a reply would), a store that cannot be written keeps
// the last stored file; and the sync service asks for a loaded file's
// history and stores what was aligned when the alignment step is left.

#include "infrastructure/backend/HeadAlignmentHistoryManager.h"
#include "infrastructure/backend/HeadAlignmentHistorySyncService.h"

#include "core/AppSessionEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ICommand.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/io/AtomicFileWrite.h"
#include "infrastructure/backend/HeadAlignmentHistoryEvents.h"
#include "scene/FileManager.h"
#include "support/EventRecorder.h"
#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <vtkPolyData.h>

namespace {

using testsupport::EventRecorder;

/// A command recorded in the history with the given parameters.
class RecordedCommand : public ICommand {
public:
    explicit RecordedCommand(QJsonObject parameters)
        : parameters_(std::move(parameters))
    {
    }
    bool execute() override { return true; }
    void undo() override { }
    void redo() override { }
    QJsonObject parameters() const override { return parameters_; }

private:
    QJsonObject parameters_;
};

class HeadAlignmentHistoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        store.setFolder(folder.filePath("histories"));
        store.subscribeToEvents();
        recorder.watch<HeadAlignmentHistoryLoadedEvent>("loaded")
            .watch<HeadAlignmentHistoryFetchRequestedEvent>("fetch")
            .watch<HeadAlignmentHistorySaveRequestedEvent>("save")
            .watch<OverlayHintRequestedEvent>("hint");
    }
    void TearDown() override { bus.clearSubscriptions(); }

    HeadAlignmentHistoryLoadedEvent fetch(const std::string& key)
    {
        const std::size_t before = recorder.count<HeadAlignmentHistoryLoadedEvent>();
        bus.publish(HeadAlignmentHistoryFetchRequestedEvent {{}, key, {}, "compare_workspace"});
        EXPECT_EQ(recorder.count<HeadAlignmentHistoryLoadedEvent>(), before); // not inside the request
        EXPECT_TRUE(testsupport::processEventsUntil(
            [&] { return recorder.count<HeadAlignmentHistoryLoadedEvent>() > before; }, 2000));
        return recorder.all<HeadAlignmentHistoryLoadedEvent>().back();
    }

    QTemporaryDir folder;
    EventBus bus;
    HeadAlignmentHistoryManager store {&bus, nullptr, nullptr};
    EventRecorder recorder {bus};
};

// Compact JSON as the store writes it back (keys in order).
const std::string kOperations = R"([{"angleDegrees":15,"axisId":2,"type":"ROTATE_MESH"}])";

TEST_F(HeadAlignmentHistoryTest, AStoredHistoryComesBackOnceAndAnUnknownScanHasNone)
{
    bus.publish(HeadAlignmentHistorySaveRequestedEvent {{}, "head_1.vtp", {}, kOperations, "[1,0,0,0]"});
    const HeadAlignmentHistoryLoadedEvent found = fetch("head_1.vtp");
    EXPECT_TRUE(found.success);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.operationsJson, kOperations);
    EXPECT_EQ(found.finalTransformJson, "[1,0,0,0]");
    EXPECT_EQ(found.requester, "compare_workspace");

    const HeadAlignmentHistoryLoadedEvent none = fetch("other.vtp");
    EXPECT_TRUE(none.success);
    EXPECT_FALSE(none.found);
    // A key that would leave the store's folder is refused, never looked up.
    const HeadAlignmentHistoryLoadedEvent refused = fetch("../head_1.vtp");
    EXPECT_FALSE(refused.success);
    EXPECT_EQ(recorder.count<HeadAlignmentHistoryLoadedEvent>(), 3u);
}

TEST_F(HeadAlignmentHistoryTest, AStoreThatCannotBeWrittenKeepsTheLastStoredHistory)
{
    bus.publish(HeadAlignmentHistorySaveRequestedEvent {{}, "head.vtp", {}, kOperations, {}});
    const std::string longer = R"([{"type":"TRANSLATE_MESH","tx":1,"ty":2,"tz":3},)" + kOperations.substr(1);
    {
        ortivex::io::testing::ScopedDiskFull full(40);
        bus.publish(HeadAlignmentHistorySaveRequestedEvent {{}, "head.vtp", {}, longer, {}});
    }
    EXPECT_EQ(fetch("head.vtp").operationsJson, kOperations);
    ASSERT_EQ(recorder.count<OverlayHintRequestedEvent>(), 1u);
    EXPECT_EQ(recorder.all<OverlayHintRequestedEvent>()[0].text,
        "The alignment history could not be stored; the last stored copy is kept.");

    // The store's folder cannot be created under a regular file.
    QFile blocker(folder.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    store.setFolder(folder.filePath("blocker/histories"));
    EXPECT_FALSE(store.saveHistory({{}, "head.vtp", {}, kOperations, {}}));
    EXPECT_EQ(recorder.count<OverlayHintRequestedEvent>(), 2u);
}

TEST_F(HeadAlignmentHistoryTest, TheSyncServiceAsksForALoadedFilesHistoryAndStoresNewAlignments)
{
    FileManager files(&bus);
    CommandManager commands;
    HeadAlignmentHistorySyncService sync(&bus, nullptr);
    sync.setFileManager(&commands, &files);
    sync.subscribeToEvents();

    Q_EMIT files.fileLoaded("/scans/Head scan (1).ply", vtkSmartPointer<vtkPolyData>::New());
    ASSERT_EQ(recorder.count<HeadAlignmentHistoryFetchRequestedEvent>(), 1u);
    EXPECT_EQ(recorder.all<HeadAlignmentHistoryFetchRequestedEvent>()[0].meshFileName, "Head_scan_1.vtp");

    // Only loaded, nothing aligned since: not stored again.
    commands.setBaseHistory(QJsonDocument::fromJson(QByteArray::fromStdString(kOperations)).array());
    bus.publish(HeadAlignmentPersistRequestedEvent {});
    EXPECT_EQ(recorder.count<HeadAlignmentHistorySaveRequestedEvent>(), 0u);

    commands.executeCommand(
        std::make_unique<RecordedCommand>(QJsonObject {{"type", "TRANSLATE_MESH"}, {"tx", 4.0}}));
    bus.publish(HeadAlignmentPersistRequestedEvent {});
    ASSERT_EQ(recorder.count<HeadAlignmentHistorySaveRequestedEvent>(), 1u);
    EXPECT_EQ(fetch("Head_scan_1.vtp").operationsJson,
        R"([{"angleDegrees":15,"axisId":2,"type":"ROTATE_MESH"},{"tx":4,"type":"TRANSLATE_MESH"}])");

    // After the workspace's teardown its command manager and file manager are let go.
    bus.publish(WorkspaceTeardownEvent {});
    Q_EMIT files.fileLoaded("/scans/next.ply", vtkSmartPointer<vtkPolyData>::New());
    bus.publish(HeadAlignmentPersistRequestedEvent {});
    EXPECT_EQ(
        recorder.count<HeadAlignmentHistoryFetchRequestedEvent>(), 2u); // the load and the test's own fetch
    EXPECT_EQ(recorder.count<HeadAlignmentHistorySaveRequestedEvent>(), 1u);
}

TEST(HeadAlignmentHistoryKeys, MeshKeysAreFileNamesOfTheirOwn)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/scans/Head scan (1).ply", "Head_scan_1.vtp"},
        {"/a/b/head.v2.stl", "head.v2.vtp"},
        {"https://host/o/head%20scan.ply?token=abc/../x", "head20scan.vtp"},
        {"/scans/()!.ply", "mesh.vtp"},
        {"/scans/..\\..\\evil.ply", "....evil.vtp"},
    };
    for (const auto& [path, key] : cases)
        EXPECT_EQ(HeadAlignmentHistorySyncService::meshKeyForPath(path), key) << path;
}

} // namespace

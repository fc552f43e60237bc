// The alignment persistence service without a viewport: a history file that
// cannot be written (full disk, a folder that cannot exist) is reported and
// the last good file stays; after the workspace's teardown the service
// reaches none of that workspace's objects.

#include "tools/alignment/AlignmentPersistenceService.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/ToolEvents.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/io/AtomicFileWrite.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/ScriptedDialogProvider.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vtkMatrix4x4.h>

namespace {

const QByteArray kLastGood = "[\"last good history\"]";

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writePlain(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class AlignmentPersistenceFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // Two rotations: the history is a few hundred bytes.
        commands->setBaseHistory(QJsonArray {
            QJsonObject {{"type", "ROTATE_MESH"}, {"axisId", 0}, {"angleDegrees", 10.0}},
            QJsonObject {{"type", "ROTATE_MESH"}, {"axisId", 1}, {"angleDegrees", 20.0}},
        });
        service.setDependencies(commands.get(), module.get(), nullptr, nullptr, nullptr);
        service.subscribeToEvents(&bus);
        recorder.watch<OverlayHintRequestedEvent>("hint");
    }
    void TearDown() override { bus.clearSubscriptions(); }

    QString lastMessage() { return dialogs->asked.empty() ? QString() : dialogs->asked.back().text; }

    EventBus bus;
    std::unique_ptr<CommandManager> commands = std::make_unique<CommandManager>();
    std::unique_ptr<MeshModule> module = std::make_unique<MeshModule>();
    AlignmentPersistenceService service;
    testsupport::ScopedDialogProvider dialogs;
    testsupport::EventRecorder recorder {bus};
};

// Saving to a chosen file: a short write or a folder that cannot be written
// says "File could not be saved." with the path and the reason (never
// "Alignment history saved.") and the last good file is left as it was; a
// save says where it wrote.
TEST_F(AlignmentPersistenceFiles, AFailedSaveSaysSoAndKeepsTheLastGoodFile)
{
    const QString saved = QDir(QDir::tempPath()).filePath("history.json");
    writePlain(saved, kLastGood);
    {
        ortivex::io::testing::ScopedDiskFull full(64);
        dialogs->fileAnswers.push_back(saved);
        service.saveToFile();
    }
    const QString where = QDir::toNativeSeparators(QFileInfo(saved).absoluteFilePath());
    EXPECT_TRUE(lastMessage().startsWith("File could not be saved.\n" + where)) << lastMessage().toStdString();
    EXPECT_TRUE(lastMessage().contains("No space left on device")) << lastMessage().toStdString();
    EXPECT_EQ(contentOf(saved), kLastGood);

    // Tests run as root: a folder under a regular file cannot be written.
    dialogs->fileAnswers.push_back(saved + "/inside.json");
    service.saveToFile();
    EXPECT_TRUE(lastMessage().startsWith("File could not be saved.\n")) << lastMessage().toStdString();

    dialogs->fileAnswers.push_back(saved);
    service.saveToFile();
    EXPECT_EQ(lastMessage(), "Alignment history saved.\n" + where);
    EXPECT_EQ(QJsonDocument::fromJson(contentOf(saved)).array().size(), 2);
    EXPECT_EQ(QDir(QDir::tempPath()).entryList({"*.json*"}, QDir::Files | QDir::Hidden),
        QStringList {"history.json"});
}

// The autosave after an operation: a short write keeps the last autosave
// whole and is announced in the viewport's banner; the next good one replaces it.
TEST_F(AlignmentPersistenceFiles, AFailedAutosaveKeepsTheLastAutosaveAndIsAnnounced)
{
    const QString path = AlignmentPersistenceService::autoSavePath();
    writePlain(path, kLastGood);
    {
        ortivex::io::testing::ScopedDiskFull full(64);
        bus.publish(AlignmentOperationCompletedEvent {});
    }
    EXPECT_EQ(contentOf(path), kLastGood);
    ASSERT_EQ(recorder.count<OverlayHintRequestedEvent>(), 1u);
    EXPECT_EQ(recorder.all<OverlayHintRequestedEvent>()[0].text,
        "The alignment history could not be autosaved; the last saved copy is kept.");
    EXPECT_TRUE(dialogs->asked.empty()); // no dialog after every operation

    bus.publish(AlignmentOperationCompletedEvent {});
    EXPECT_EQ(QJsonDocument::fromJson(contentOf(path)).array().size(), 2);
    EXPECT_EQ(recorder.count<OverlayHintRequestedEvent>(), 1u);
}

// After the teardown the old command manager and mesh module are gone: every
// entry point does nothing (no dialog, no file, no crash) until a new
// workspace binds the service again.
TEST_F(AlignmentPersistenceFiles, NothingOfAClosedWorkspaceIsReachedAfterItsTeardown)
{
    bus.publish(WorkspaceTeardownEvent {});
    commands.reset();
    module.reset();

    const QString path = AlignmentPersistenceService::autoSavePath();
    QFile::remove(path);
    const QJsonArray operations {QJsonObject {{"type", "PLACE_HEAD_MARKER"}, {"markerType", 3}, {"x", 1.0}}};
    auto rotation = vtkSmartPointer<vtkMatrix4x4>::New();
    rotation->SetElement(0, 3, 5.0);
    dialogs->fileAnswers.push_back(QDir(QDir::tempPath()).filePath("never.json"));
    service.saveToFile();
    service.loadFromFile();
    service.autoSave();
    bus.publish(AlignmentOperationCompletedEvent {});
    service.replayHistory(operations);
    service.applyHistoryDirect(operations, rotation);
    service.restoreMarkersOnAlignedMesh(operations, rotation);
    bus.publish(HeadAlignmentHistoryLoadedEvent {
        QJsonDocument(operations).toJson(QJsonDocument::Compact).toStdString(), "", true, true, "", {}, {}, {}});
    EXPECT_EQ(service.defaultMeshPolyData(), nullptr);
    EXPECT_TRUE(dialogs->asked.empty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(QDir(QDir::tempPath()).filePath("never.json")));

    // A new workspace binds it again.
    CommandManager next;
    next.setBaseHistory(operations);
    service.setDependencies(&next, nullptr, nullptr, nullptr, nullptr);
    service.autoSave();
    EXPECT_TRUE(QFile::exists(path));
}

} // namespace

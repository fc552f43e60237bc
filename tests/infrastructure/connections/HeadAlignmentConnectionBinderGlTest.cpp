// The head alignment page's requests reach their services: its "load
// alignment history" button opens a history file through the alignment persistence service and replays
// it onto the scan, "save alignment history" writes it to the file chosen; the
// PDF button starts the cranial PDF flow.

#include "infrastructure/connections/HeadAlignmentConnectionBinder.h"

#include "app/HeadClinicalController.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "core/ToolManager.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"
#include "tools/alignment/AlignmentPersistenceService.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>

namespace {

// Sends one history on a round trip: a file with a single rotation is loaded by the button,
// becomes a command in the history, and is saved again. Input, command history and saved file must
// all be equal, so a loss at either end shows.
TEST(HeadAlignmentConnectionBinder, HistoryButtonsLoadAndSaveTheChosenFileAndThePdfRequestIsPublished)
{
    auto bus = std::make_shared<EventBus>();
    EventBus::SetInstance(bus);
    testsupport::ScopedDialogProvider dialogs;
    testsupport::EventRecorder recorder(*bus);
    recorder.watch<HeadAlignmentHistoryReplayedEvent>("replayed")
        .watch<CranialSinglePdfExportRequestedEvent>("pdf");
    {
        // The inner scope destroys the workspace, viewport and services before the global bus is
        // cleared at the end of the test.
        WorkspaceTemplate workspace;
        VtkWidget viewport(nullptr, bus.get(), false);
        MeshModule module;
        module.getMeshHandler()->meshes["default"]
            = std::make_shared<Mesh>(testsupport::MeshFactory::cube(100.0, 8));
        CommandManager commands;
        ToolContainer container;
        container.tools[13] = std::make_unique<HeadAlignmentHandler>();
        ToolManager manager {&container, bus.get()};
        AlignmentPersistenceService service;
        // The service gets its collaborators before it subscribes, so the first event it receives
        // finds them in place.
        service.setDependencies(&commands, &module, &viewport, &container, &manager);
        service.subscribeToEvents(bus.get());
        infrastructure::connections::HeadAlignmentConnectionBinder::bind<application::HeadClinicalController>(
            workspace.toolbox()->headAlignmentTool(), nullptr, bus.get(), &service, &workspace, &workspace);

        // One rotation of 90 degrees is enough, as the array is compared as a whole, including the
        // axis and the angle.
        const QJsonArray history {
            QJsonObject {{"type", "ROTATE_MESH"}, {"axisId", 2}, {"angleDegrees", 90.0}}};
        const QString path = QDir(QDir::tempPath()).filePath("stored.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(history).toJson());
        // Closing flushes the text to disk; the service opens the same path on its own.
        file.close();
        dialogs->fileAnswers.push_back(path);

        HeadAlignmentTool* panel = workspace.toolbox()->headAlignmentTool();
        ASSERT_NE(panel, nullptr);
        panel->loadHistoryButton()->click();
        // Loading asks twice, for the file and then to report success. This has to hold before the
        // entries are read by index.
        ASSERT_EQ(dialogs->asked.size(), 2u);
        EXPECT_EQ(dialogs->asked[0].kind, "open");
        EXPECT_EQ(dialogs->asked[1].text, "Alignment history applied.");
        EXPECT_EQ(recorder.count<HeadAlignmentHistoryReplayedEvent>(), 1u);
        // The replay has to go through the command manager: moving the mesh alone would leave this
        // history empty.
        EXPECT_EQ(commands.historyJson(AlignmentPersistenceService::historyCommandTypes()), history);

        const QString saved = QDir(QDir::tempPath()).filePath("saved.json");
        // The path lies in the common temporary folder and outlives a run. A leftover file would
        // let the check below pass although nothing was saved.
        QFile::remove(saved);
        dialogs->fileAnswers.push_back(saved);
        panel->saveHistoryButton()->click();
        // The list was not cleared, so the save dialog follows the two entries from loading.
        EXPECT_EQ(dialogs->asked[2].kind, "save");
        QFile written(saved);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "Save wrote no history";
        // Compared as parsed JSON, so indentation and key order in the file do not matter.
        EXPECT_EQ(QJsonDocument::fromJson(written.readAll()).array(), history);

        panel->singlePdfButton()->click();
        EXPECT_EQ(recorder.count<CranialSinglePdfExportRequestedEvent>(), 1u);
        // Subscriptions are dropped while the subscribers still exist, so nothing published during
        // their destruction can reach a dead object.
        bus->clearSubscriptions();
    }
    EventBus::SetInstance(nullptr);
}

} // namespace

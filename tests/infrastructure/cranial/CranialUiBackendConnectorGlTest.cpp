// The photo capture connector of the head analysis workspace with a real bus,
// the real capture page, the real save dialog and a complete service record.

#include "infrastructure/cranial/CranialCaptureSaveState.h"
#include "infrastructure/cranial/CranialUiBackendConnector.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/QtMainThreadDispatcher.h"
#include "domain/PatientsManagerImpl.h"
#include "scene/FileManager.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "shell/QmlBridge.h"
#include "shell/UpdateManager.h"
#include "support/ConnectorServices.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/components/tools/CranialSaveToServerDialog.h"
#include "viewport/VtkWidget.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QApplication>
#include <QColor>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using infrastructure::cranial::CranialCaptureSaveState;
using infrastructure::cranial::CranialUiBackendConnector;

QImage picture()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(Qt::darkCyan));
    return image;
}

/// A head analysis workspace with every service the connector asks for.
struct ConnectorFixture {
    EventBus bus;
    testsupport::EventRecorder recorder {bus};
    WorkspaceTemplate workspace;
    QObject qtContext;
    testsupport::ConnectorServices services {bus};
    MeshModule& meshes = services.meshes;
    GlobalContext& context = services.context;

    ConnectorFixture()
    {
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        recorder.watch<CranialPhotoCaptureRequestedEvent>("capture")
            .watch<CranialManualPhotosStagedEvent>("staged")
            .watch<CranialSaveDialogRequestedEvent>("save dialog")
            .watch<CranialCaptureTabChangedEvent>("tab")
            .watch<CranialCustomSliceAddedEvent>("slice added")
            .watch<CranialCustomSliceDialogShownEvent>("slice dialog shown")
            .watch<CranialCustomSliceDialogHiddenEvent>("slice dialog hidden")
            .watch<CranialUploadStartRequestedEvent>("upload");
    }
    ~ConnectorFixture() { bus.clearSubscriptions(); }
    CranialPhotoCaptureTool* page() { return workspace.toolbox()->cranialPhotoCaptureTool(); }
    void wire() { CranialUiBackendConnector::wirePhotoCaptureFlow(&workspace, &context, &qtContext); }
};

TEST(CranialUiBackendConnector, PageRequestsGoOnTheBusInOrder)
{
    ConnectorFixture f;
    f.wire();
    CranialPhotoCaptureTool* page = f.page();
    Q_EMIT page->captureRequested(QStringLiteral("front"));
    Q_EMIT page->retakeRequested(QStringLiteral("slice85"));
    Q_EMIT page->saveToServerRequested();
    Q_EMIT page->tabChanged(1);
    Q_EMIT page->customSliceAdded(85);
    Q_EMIT page->customSliceDialogShown();
    Q_EMIT page->customSliceDialogHidden();
    EXPECT_EQ(f.recorder.labels(),
        (std::vector<std::string> {"capture", "capture", "staged", "save dialog", "tab", "slice added",
            "slice dialog shown", "slice dialog hidden"}));
    const auto captures = f.recorder.all<CranialPhotoCaptureRequestedEvent>();
    EXPECT_EQ(captures[0].view, QStringLiteral("front"));
    EXPECT_FALSE(captures[0].useCurrentCamera);
    EXPECT_EQ(captures[1].view, QStringLiteral("slice85"));
    EXPECT_TRUE(captures[1].useCurrentCamera);
    // No manual photo yet: the (empty) staging still comes before the dialog request.
    EXPECT_TRUE(f.recorder.all<CranialManualPhotosStagedEvent>().at(0).manualPhotos.isEmpty());
    EXPECT_EQ(f.recorder.all<CranialCaptureTabChangedEvent>().at(0).tabIndex, 1);
    EXPECT_EQ(f.recorder.all<CranialCustomSliceAddedEvent>().at(0).heightMm, 85);
}

TEST(CranialUiBackendConnector, AFailedGuardWiresNothing)
{
    const std::vector<std::pair<std::string, std::function<void(ConnectorFixture&)>>> cases {
        {"bus", [](ConnectorFixture& f) { f.context.eventBus = nullptr; }},
        {"viewport", [](ConnectorFixture& f) { f.context.vtkWidget = nullptr; }},
        {"files", [](ConnectorFixture& f) { f.context.fileManager = nullptr; }},
        {"meshes", [](ConnectorFixture& f) { f.context.meshModule = nullptr; }},
        {"commands", [](ConnectorFixture& f) { f.context.commandManager = nullptr; }},
        {"updates", [](ConnectorFixture& f) { f.context.updateManager = nullptr; }},
        {"dispatcher", [](ConnectorFixture& f) { f.context.mainThreadDispatcher = nullptr; }},
        {"patients", [](ConnectorFixture& f) { f.context.patientsManager = nullptr; }},
    };
    for (const auto& [name, breakIt] : cases) {
        ConnectorFixture f;
        breakIt(f);
        f.wire();
        Q_EMIT f.page()->captureRequested(QStringLiteral("front"));
        f.bus.publish(CranialPhotoCapturedEvent {QStringLiteral("front"), picture()});
        EXPECT_TRUE(f.recorder.labels().empty()) << name;
        EXPECT_FALSE(f.page()->hasImage(QStringLiteral("front"))) << name;
    }
    ConnectorFixture f;
    CranialUiBackendConnector::wirePhotoCaptureFlow(&f.workspace, &f.context, nullptr);
    CranialUiBackendConnector::wirePhotoCaptureFlow(nullptr, &f.context, &f.qtContext);
    Q_EMIT f.page()->captureRequested(QStringLiteral("front"));
    EXPECT_TRUE(f.recorder.labels().empty());
}

TEST(CranialUiBackendConnector, ResultsReachThePageAndADestroyedPageIsSkipped)
{
    ConnectorFixture f;
    f.wire();
    CranialPhotoCaptureTool* page = f.page();
    f.bus.publish(CranialPhotoCapturedEvent {QStringLiteral("front"), picture()});
    EXPECT_TRUE(page->hasImage(QStringLiteral("front")));
    EXPECT_TRUE(page->hasUnsavedImages());

    HeadSlicerSliceRow row;
    row.heightMm = 84.6;
    f.bus.publish(HeadSlicerSlicesReadyEvent {{row}});
    ASSERT_EQ(page->customSlices().size(), 1);
    EXPECT_EQ(page->customSlices().at(0).heightMm, 85);
    EXPECT_TRUE(page->customSlices().at(0).fromSync);

    f.bus.publish(CranialAllImagesSavedEvent {});
    EXPECT_FALSE(page->hasUnsavedImages());

    delete page;
    f.bus.publish(CranialPhotoCapturedEvent {QStringLiteral("back"), picture()});
    f.bus.publish(HeadSlicerSlicesReadyEvent {});
    f.bus.publish(CranialAllImagesSavedEvent {});
}

QString cardStatus(const CranialSaveToServerDialog* dialog, const QString& key)
{
    for (const QVariant& card : dialog->photoCards()) {
        if (card.toMap().value(QStringLiteral("key")).toString() == key)
            return card.toMap().value(QStringLiteral("saveStatus")).toString();
    }
    return QStringLiteral("<none>");
}

TEST(CranialUiBackendConnector, SaveDialogUploadsAndTakesOutcomesOnlyWhileItIsTheOpenOne)
{
    ConnectorFixture f;
    CranialCaptureSaveState state(&f.workspace, &f.context);
    const CranialSaveToServerDialogShowEvent show {{{QStringLiteral("front"), picture()}}, {}, {}};
    state.showSaveDialog(show);
    QPointer<CranialSaveToServerDialog> first = state.saveDialog();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), &f.workspace);

    first->requestUpload();
    ASSERT_EQ(f.recorder.count<CranialUploadStartRequestedEvent>(), 1u);
    EXPECT_TRUE(
        f.recorder.all<CranialUploadStartRequestedEvent>().at(0).photos.contains(QStringLiteral("front")));

    // A second dialog replaces the first as the one that takes outcomes.
    state.showSaveDialog(show);
    QPointer<CranialSaveToServerDialog> second = state.saveDialog();
    ASSERT_NE(second, first);
    second->requestUpload();
    state.forwardSaveStatus(CranialImageSaveStatusEvent {QStringLiteral("front"), true});
    EXPECT_EQ(cardStatus(second, QStringLiteral("front")), QStringLiteral("success"));
    EXPECT_EQ(cardStatus(first, QStringLiteral("front")), QStringLiteral("saving"));

    // Closed: later outcomes are ignored, and the dialog deletes itself.
    second->close();
    state.forwardSaveStatus(CranialImageSaveStatusEvent {QStringLiteral("front"), false});
    if (second)
        EXPECT_EQ(cardStatus(second, QStringLiteral("front")), QStringLiteral("success"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
    state.forwardSaveStatus(CranialImageSaveStatusEvent {QStringLiteral("front"), false});
    delete first;
}

TEST(CranialUiBackendConnector, BusEventsOpenTheSaveDialogOverTheWorkspace)
{
    ConnectorFixture f;
    f.wire();
    f.bus.publish(CranialSaveToServerDialogShowEvent {{{QStringLiteral("front"), picture()}}, {}, {}});
    auto* dialog = f.workspace.findChild<CranialSaveToServerDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->requestUpload();
    f.bus.publish(CranialImageSaveStatusEvent {QStringLiteral("front"), false});
    EXPECT_EQ(cardStatus(dialog, QStringLiteral("front")), QStringLiteral("error"));
    dialog->close();
}

TEST(CranialUiBackendConnector, SinglePdfFlowNeedsAHeadAndAReportWriter)
{
    testsupport::ScopedDialogProvider dialogs;
    ConnectorFixture f;
    f.wire();
    f.bus.publish(CranialSinglePdfFlowRequestedEvent {});
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].caption, QStringLiteral("Report"));
    EXPECT_EQ(dialogs->asked[0].text, QStringLiteral("Load a head model first."));

    f.meshes.getMeshHandler()->meshes["default"]
        = std::make_shared<Mesh>(testsupport::MeshFactory::cube(100.0, 4));
    f.bus.publish(CranialSinglePdfFlowRequestedEvent {});
    ASSERT_EQ(dialogs->asked.size(), 2u);
    EXPECT_EQ(
        dialogs->asked[1].text, QStringLiteral("The single head report is not available in this build yet."));

    vtkPolyData* written = nullptr;
    int slices = -1;
    CranialCaptureSaveState::setSinglePdfWriter(
        [&](QWidget* parent, GlobalContext* context, vtkPolyData* mesh,
            const CranialSinglePdfFlowRequestedEvent& e) {
            EXPECT_EQ(parent, &f.workspace);
            EXPECT_EQ(context, &f.context);
            written = mesh;
            slices = int(e.slices.size());
        });
    f.bus.publish(CranialSinglePdfFlowRequestedEvent {{}, {}, {HeadSlicerSliceRow {}}});
    CranialCaptureSaveState::setSinglePdfWriter({});
    EXPECT_EQ(written, f.meshes.getMeshHandler()->meshes["default"]->polyData.Get());
    EXPECT_EQ(slices, 1);
    EXPECT_EQ(dialogs->asked.size(), 2u);
}

} // namespace

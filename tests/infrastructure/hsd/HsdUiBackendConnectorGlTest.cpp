// The helmet design connector with a real bus, the real helmet panels (the
// standalone pages and the assembly page's tabs), the workspace's real
// cross-section panel and a complete service record.

#include "infrastructure/hsd/HsdUiBackendConnector.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/HelmetLayerPanelEvents.h"
#include "core/HsdDeformityEvents.h"
#include "core/QtMainThreadDispatcher.h"
#include "domain/PatientsManagerImpl.h"
#include "infrastructure/hsd/HelmetReportHooks.h"
#include "scene/FileManager.h"
#include "scene/FileManagerEvents.h"
#include "scene/GizmoDragEvents.h"
#include "scene/HeadMarker.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/SettingsStore.h"
#include "scene/TrimLineEvents.h"
#include "shell/QmlBridge.h"
#include "shell/ShellQmlRegistration.h"
#include "shell/UpdateManager.h"
#include "support/ConnectorServices.h"
#include "support/EventRecorder.h"
#include "support/HelmetStates.h"
#include "support/MeshFactory.h"
#include "support/ModalScript.h"
#include "support/PatientRecordSteps.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"
#include "support/TransformedMesh.h"
#include "tools/cranial/CranialEvents.h"
#include "tools/helmet/HelmetFitRailEvents.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "tools/helmet/HelmetSession.h"
#include "tools/helmet/HelmetTargetEvents.h"
#include "tools/hsd/HsdFlattenEvents.h"
#include "tools/hsd/HsdHingeEvents.h"
#include "tools/hsd/HsdHoleEvents.h"
#include "tools/hsd/HsdLidEvents.h"
#include "tools/hsd/HsdLidRequests.h"
#include "tools/hsd/LidLockPlacement.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/Toolbox.h"
#include "ui/components/cranial/CrossSectionPanel.h"

#include <vtkAppendPolyData.h>
#include "ui/components/tools/CranialDeformityBridge.h"
#include "ui/components/tools/HelmetAssemblyTool.h"
#include "ui/components/tools/HelmetShellTool.h"
#include "ui/components/tools/HelmetValidateExportTool.h"
#include "ui/components/tools/HelmetZonesTool.h"
#include "ui/components/tools/HsdFlattenTool.h"
#include "ui/components/tools/HsdHingeTool.h"
#include "ui/components/tools/HsdHoleTool.h"
#include "ui/components/tools/HsdLayersBridge.h"
#include "ui/components/tools/HsdLidTool.h"
#include "ui/components/tools/RegionPushBridge.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportServices.h"
#include "viewport/HsdSliceEvents.h"
#include "viewport/VtkWidget.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/HSDWorkspace.h"

#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QQmlContext>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using infrastructure::hsd::HsdUiBackendConnector;
using infrastructure::hsd::nextHelmetTargetRequestId;

/// A helmet design workspace with every service the connector asks for; the
/// bus is also the process-wide one (the busy overlay's).
struct HelmetWiringFixture {
    std::shared_ptr<EventBus> busOwner = std::make_shared<EventBus>();
    EventBus& bus = *busOwner;
    testsupport::EventRecorder recorder {bus};
    HSDWorkspace workspace;
    QObject qtContext;
    testsupport::ConnectorServices services {bus};
    MeshModule& meshes = services.meshes;
    GlobalContext& context = services.context;

    HelmetWiringFixture()
    {
        EventBus::SetInstance(busOwner);
        QmlBridge::instance()->setLanguage(QStringLiteral("en"));
        QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
    }
    ~HelmetWiringFixture()
    {
        bus.clearSubscriptions();
        EventBus::SetInstance(nullptr);
    }

    void wireAll()
    {
        HsdUiBackendConnector::wireHinge(&workspace, &context, &qtContext);
        HsdUiBackendConnector::wireLid(&workspace, &context, &qtContext);
        HsdUiBackendConnector::wireFlatten(&workspace, &context, &qtContext);
        HsdUiBackendConnector::wireBridges(&workspace, &context, &qtContext);
        HsdUiBackendConnector::wireHole(&workspace, &context, &qtContext);
        HsdUiBackendConnector::wireCranial(&workspace, &context, &qtContext);
    }

    Toolbox* toolbox() { return workspace.toolbox(); }
    HelmetAssemblyTool* assembly() { return toolbox()->helmetAssemblyTool(); }
    std::vector<HsdHingeTool*> hinges() { return {assembly()->hingeTool(), toolbox()->hsdHingeTool()}; }
    std::vector<HsdHoleTool*> holes() { return {assembly()->holeTool(), toolbox()->hsdHoleTool()}; }
    std::vector<HsdLidTool*> lids() { return {assembly()->lidTool(), toolbox()->hsdLidTool()}; }
    HsdFlattenTool* flatten() { return toolbox()->hsdFlattenTool(); }
    CrossSectionPanel* section() { return workspace.crossSectionPanel; }
};

HelmetTargetApplyRequestedEvent applyTarget(HelmetWiringFixture& f, double shellOffsetMm, bool live)
{
    f.recorder.clear();
    Q_EMIT f.section()->applyTargetRequested(1.0, 0.5, 0.2, 78.0, 3.0, shellOffsetMm, live);
    const auto requests = f.recorder.all<HelmetTargetApplyRequestedEvent>();
    EXPECT_EQ(requests.size(), 1u);
    return requests.empty() ? HelmetTargetApplyRequestedEvent {} : requests.front();
}

long requestNumber(const std::string& requestId)
{
    return std::stol(requestId.substr(requestId.rfind('-') + 1));
}

// ---- guard and bridges --------------------------------------------------------------------

TEST(HsdUiBackendConnector, AFailedGuardWiresNothing)
{
    const std::vector<std::pair<std::string, std::function<void(HelmetWiringFixture&)>>> cases {
        {"bus", [](HelmetWiringFixture& f) { f.context.eventBus = nullptr; }},
        {"viewport", [](HelmetWiringFixture& f) { f.context.vtkWidget = nullptr; }},
        {"files", [](HelmetWiringFixture& f) { f.context.fileManager = nullptr; }},
        {"meshes", [](HelmetWiringFixture& f) { f.context.meshModule = nullptr; }},
        {"commands", [](HelmetWiringFixture& f) { f.context.commandManager = nullptr; }},
        {"updates", [](HelmetWiringFixture& f) { f.context.updateManager = nullptr; }},
        {"dispatcher", [](HelmetWiringFixture& f) { f.context.mainThreadDispatcher = nullptr; }},
        {"patients", [](HelmetWiringFixture& f) { f.context.patientsManager = nullptr; }},
    };
    for (const auto& [name, breakIt] : cases) {
        HelmetWiringFixture f;
        f.recorder.watch<HsdHingeApplyRequestedEvent>("hinge").watch<HelmetTargetCommitRequestedEvent>(
            "commit");
        breakIt(f);
        f.wireAll();
        Q_EMIT f.toolbox()->hsdHingeTool()->applyRequested();
        Q_EMIT f.section()->commitTargetRequested();
        f.bus.publish(HsdHingeApplyStartedEvent {});
        EXPECT_TRUE(f.recorder.labels().empty()) << name;
        EXPECT_TRUE(f.toolbox()->hsdHingeTool()->applyButton()->isEnabled()) << name;
        EXPECT_TRUE(f.workspace.findChildren<HsdLayersBridge*>().isEmpty()) << name;
    }
    HelmetWiringFixture f;
    f.recorder.watch<HsdHingeApplyRequestedEvent>("hinge");
    HsdUiBackendConnector::wireHinge(&f.workspace, &f.context, nullptr);
    HsdUiBackendConnector::wireHinge(nullptr, &f.context, &f.qtContext);
    HsdUiBackendConnector::wireHinge(&f.workspace, nullptr, &f.qtContext);
    Q_EMIT f.toolbox()->hsdHingeTool()->applyRequested();
    EXPECT_TRUE(f.recorder.labels().empty());
}

TEST(HsdUiBackendConnector, BridgesBecomeChromePropertiesOwnedByTheWorkspace)
{
    HelmetWiringFixture f;
    VtkWidget chromed(nullptr, &f.bus, true);
    f.context.vtkWidget = &chromed;
    f.wireAll();
    ASSERT_NE(chromed.chromeView(), nullptr);
    QQmlContext* root = chromed.chromeView()->rootContext();
    const auto property = [root](const char* name) {
        return root->contextProperty(QString::fromLatin1(name)).value<QObject*>();
    };
    auto* layers = qobject_cast<HsdLayersBridge*>(property("hsdLayers"));
    auto* push = qobject_cast<RegionPushBridge*>(property("regionPush"));
    auto* deformity = qobject_cast<CranialDeformityBridge*>(property("cranialDeformity"));
    ASSERT_TRUE(layers && push && deformity);
    for (QObject* bridge :
        {static_cast<QObject*>(layers), static_cast<QObject*>(push), static_cast<QObject*>(deformity)})
        EXPECT_EQ(bridge->parent(), &f.workspace);
    EXPECT_EQ(push->step(), 1);
    EXPECT_DOUBLE_EQ(push->depth(), 3.0);
    EXPECT_DOUBLE_EQ(push->profile(), 1.0);
}

// ---- hinge, hole, lid ----------------------------------------------------------------------

TEST(HsdUiBackendConnector, EitherHingePanelPublishesOnceAndBothShowTheResults)
{
    HelmetWiringFixture f;
    f.recorder.watch<HsdHingeApplyRequestedEvent>("apply").watch<HsdHingeAutoLineRequestedEvent>("line");
    f.wireAll();
    for (HsdHingeTool* panel : f.hinges()) {
        f.recorder.clear();
        panel->applyButton()->click();
        EXPECT_EQ(f.recorder.labels(), std::vector<std::string> {"apply"});
    }
    f.recorder.clear();
    Q_EMIT f.hinges()[0]->autoGenerateRequested(true, 5, 30.0, 2.0, 1.5, 40.0, -3.0, 12.0);
    const auto lines = f.recorder.all<HsdHingeAutoLineRequestedEvent>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].rightSide);
    EXPECT_EQ(lines[0].cutCount, 5);
    EXPECT_DOUBLE_EQ(lines[0].shiftMm, -3.0);
    EXPECT_DOUBLE_EQ(lines[0].angleDeg, 12.0);

    f.bus.publish(HsdHingeApplyStartedEvent {});
    for (HsdHingeTool* panel : f.hinges()) {
        EXPECT_FALSE(panel->applyButton()->isEnabled());
        EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("Applying hinge…"));
    }
    f.bus.publish(HsdHingeApplyBlockedEvent {"hsd_op_hole"});
    for (HsdHingeTool* panel : f.hinges())
        EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("Holes in progress — queued"));

    // A destroyed panel is skipped; the other one still follows.
    delete f.assembly()->hingeTool();
    f.bus.publish(HsdHingeApplyFinishedEvent {true, "zz_missing_key"});
    HsdHingeTool* page = f.toolbox()->hsdHingeTool();
    EXPECT_TRUE(page->applyButton()->isEnabled());
    EXPECT_EQ(page->statusLabel()->text(), QStringLiteral("zz_missing_key"))
        << "a key without text shows itself";
    f.bus.publish(HsdHingePreviewReadyEvent {false, 0, 0, ""});
    EXPECT_TRUE(page->statusLabel()->text().isEmpty());
}

TEST(HsdUiBackendConnector, HingeAndLidProgressIsClampedOnTheirOwnBars)
{
    HelmetWiringFixture f;
    f.wireAll();
    const std::vector<std::pair<int, int>> cases {{150, 100}, {-5, 0}, {42, 42}};
    for (const auto& [sent, shown] : cases) {
        f.bus.publish(HsdHingeApplyProgressEvent {sent});
        f.bus.publish(HsdLidSeamCutProgressEvent {sent});
        for (HsdHingeTool* panel : f.hinges())
            EXPECT_EQ(panel->progressBar()->value(), shown) << sent;
        for (HsdLidTool* panel : f.lids())
            EXPECT_EQ(panel->progressBar()->value(), shown) << sent;
    }
}

TEST(HsdUiBackendConnector, HoleProgressFeedsTheOverlayOncePerEvent)
{
    HelmetWiringFixture f;
    f.recorder.watch<BackgroundTaskProgressEvent>("overlay");
    f.wireAll();
    ASSERT_EQ(f.holes().size(), 2u);
    f.bus.publish(HsdHoleApplyProgressEvent {37});
    const auto progress = f.recorder.all<BackgroundTaskProgressEvent>();
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].value, 37);

    f.bus.publish(HsdHoleApplyBlockedEvent {"hsd_op_hinge"});
    for (HsdHoleTool* panel : f.holes()) {
        EXPECT_FALSE(panel->applyButton()->isEnabled());
        EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("Hinge cut in progress — queued"));
    }
    f.bus.publish(HsdHoleRegionListChangedEvent {2, 1});
    for (HsdHoleTool* panel : f.holes())
        EXPECT_EQ(panel->regionList()->count(), 2);

    // "Mesh not found" goes once a scan is loaded; any other status stays.
    f.bus.publish(HsdHoleApplyFinishedEvent {false, "hsd_hole_status_no_mesh"});
    f.bus.publish(DefaultMeshLoadedEvent {});
    for (HsdHoleTool* panel : f.holes())
        EXPECT_TRUE(panel->statusLabel()->text().isEmpty());
    f.bus.publish(HsdHoleApplyFinishedEvent {false, "hsd_hole_status_cut_failed"});
    f.bus.publish(DefaultMeshLoadedEvent {});
    for (HsdHoleTool* panel : f.holes())
        EXPECT_EQ(panel->statusLabel()->text(), Lang::tr("hsd_hole_status_cut_failed"));
    // A cut that says why shows its reason in place of the plain failure.
    f.bus.publish(HsdHoleApplyFinishedEvent {false, "hsd_hole_status_cut_failed", "Hole cut: the shell is empty"});
    for (HsdHoleTool* panel : f.holes())
        EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("Hole cut: the shell is empty"));
}

TEST(HsdUiBackendConnector, HoleRegionModeOffAsksForDeactivation)
{
    HelmetWiringFixture f;
    f.recorder.watch<HsdHoleRegionActivateRequestedEvent>("activate")
        .watch<HsdHoleRegionDeactivateRequestedEvent>("deactivate")
        .watch<HsdHoleRegionEditRequestedEvent>("edit");
    f.wireAll();
    HsdHoleTool* page = f.toolbox()->hsdHoleTool();
    page->regionDrawButton()->setChecked(true);
    page->regionDrawButton()->setChecked(false);
    Q_EMIT page->regionEditRequested(3);
    EXPECT_EQ(f.recorder.labels(), (std::vector<std::string> {"activate", "deactivate", "edit"}));
    EXPECT_EQ(f.recorder.all<HsdHoleRegionEditRequestedEvent>()[0].index, 3);
}

TEST(HsdUiBackendConnector, LidRequestsAndStatesTravelBothWays)
{
    HelmetWiringFixture f;
    f.recorder.watch<HsdLidAutoPreviewRequestedEvent>("preview").watch<HsdLidAutoApplyRequestedEvent>(
        "apply");
    f.wireAll();
    HsdLidTool* page = f.toolbox()->hsdLidTool();
    page->angleBox()->setValue(12.0);
    page->previewButton()->click();
    const auto previews = f.recorder.all<HsdLidAutoPreviewRequestedEvent>();
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_DOUBLE_EQ(previews[0].angleDeg, 12.0);
    EXPECT_DOUBLE_EQ(previews[0].cutWidthMm, 0.8);

    f.bus.publish(HsdLidPreviewStartedEvent {});
    for (HsdLidTool* panel : f.lids())
        EXPECT_TRUE(panel->isComputing());
    f.bus.publish(HsdLidSeamReadyEvent {true, "zz_seam"});
    for (HsdLidTool* panel : f.lids())
        EXPECT_TRUE(panel->isPreviewReady() && !panel->isComputing());
    f.bus.publish(HsdLidSeamCutStartedEvent {});
    for (HsdLidTool* panel : f.lids()) {
        EXPECT_TRUE(panel->isBusy());
        EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("Applying the cut…"));
    }
    f.bus.publish(HsdLidSeamCutBlockedEvent {"hsd_op_hole"});
    for (HsdLidTool* panel : f.lids())
        EXPECT_TRUE(panel->isQueued());
    f.bus.publish(HsdLidSeamCutFinishedEvent {true, "zz_done"});
    for (HsdLidTool* panel : f.lids()) {
        EXPECT_FALSE(panel->isBusy() || panel->isQueued() || panel->isPreviewReady());
        EXPECT_EQ(panel->statusLabel()->text(), QStringLiteral("zz_done"));
    }
}

// ---- flatten ---------------------------------------------------------------------------------

TEST(HsdUiBackendConnector, FlattenFiguresFollowTheLengthUnit)
{
    HelmetWiringFixture f;
    f.recorder.watch<BackgroundTaskStartedEvent>("started").watch<BackgroundTaskFinishedEvent>("finished");
    f.wireAll();
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    f.bus.publish(HsdFlattenStartedEvent {});
    EXPECT_EQ(f.flatten()->statusLabel()->text(), QStringLiteral("Flattening inner surface…"));
    f.bus.publish(HsdFlattenReadyEvent {true, image, 254.0, 127.0, 1.26, 4.0, 3, "zz_ready"});
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("mm"));
    const QString info = f.flatten()->infoLabel()->text();
    EXPECT_TRUE(info.startsWith(QStringLiteral("10.00 × 5.00 in"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("avg 1.3% / peak 4.0%"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("3 hole contours"))) << info.toStdString();
    EXPECT_FALSE(f.flatten()->image().isNull());
    EXPECT_EQ(f.recorder.labels(), (std::vector<std::string> {"started", "finished"}));
    EXPECT_EQ(f.recorder.all<BackgroundTaskStartedEvent>()[0].label, "Flattening inner surface…");

    // Turkish writes the percent sign before its placeholder: filled in one
    // pass, no sign and number are read as a placeholder again.
    SettingsStore* store = SettingsStore::instance();
    const QString language = store->language();
    store->setLanguage(QStringLiteral("tr"));
    f.bus.publish(HsdFlattenReadyEvent {true, image, 254.0, 127.0, 1.26, 4.0, 3, "zz_ready"});
    const QString turkish = f.flatten()->infoLabel()->text();
    EXPECT_TRUE(turkish.contains(QStringLiteral("ort. %1,3 / en yüksek %4,0"))) << turkish.toStdString();
    EXPECT_TRUE(turkish.contains(QStringLiteral("3 delik konturu"))) << turkish.toStdString();
    store->setLanguage(language);

    // A failed run clears the template even when it carries an image.
    f.bus.publish(HsdFlattenReadyEvent {false, image, 0, 0, 0, 0, 0, "zz_failed"});
    EXPECT_TRUE(f.flatten()->image().isNull());
    EXPECT_EQ(f.flatten()->statusLabel()->text(), QStringLiteral("zz_failed"));
    EXPECT_FALSE(f.recorder.all<BackgroundTaskFinishedEvent>().back().recorded);
}

TEST(HsdUiBackendConnector, FlattenSaveAsksForThePngPath)
{
    HelmetWiringFixture f;
    testsupport::ScopedDialogProvider dialogs;
    f.recorder.watch<HsdFlattenSaveRequestedEvent>("save");
    f.wireAll();
    Q_EMIT f.flatten()->saveRequested(); // cancelled
    EXPECT_TRUE(f.recorder.labels().empty());
    dialogs->fileAnswers.push_back(QStringLiteral("/tmp/template"));
    Q_EMIT f.flatten()->saveRequested();
    const auto saves = f.recorder.all<HsdFlattenSaveRequestedEvent>();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].path, "/tmp/template") << "published as chosen";
    ASSERT_EQ(dialogs->asked.size(), 2u);
    EXPECT_EQ(dialogs->asked[0].caption, QStringLiteral("Save template as PNG"));

    // With the page gone the busy overlay still follows the runs.
    f.recorder.watch<BackgroundTaskFinishedEvent>("finished");
    delete f.flatten();
    f.bus.publish(HsdFlattenReadyEvent {true, QImage(), 1, 1, 0, 0, 0, "zz"});
    EXPECT_EQ(f.recorder.count<BackgroundTaskFinishedEvent>(), 1u);
}

// ---- cross-section panel ----------------------------------------------------------------------

TEST(HsdUiBackendConnector, TargetRequestsCountAndCarryTheLatestHeadFigures)
{
    HelmetWiringFixture f;
    f.recorder.watch<HelmetTargetApplyRequestedEvent>("apply");
    f.wireAll();
    const auto first = applyTarget(f, -1.0, false);
    EXPECT_EQ(first.requestId.rfind("helmet-target-", 0), 0u);
    EXPECT_DOUBLE_EQ(first.shellOffsetMm, 10.0) << "a negative offset is sent as 10";
    EXPECT_DOUBLE_EQ(first.headCiPct, 0.0);
    EXPECT_DOUBLE_EQ(first.headCvaiPct, 0.0);
    EXPECT_TRUE(first.coarseSampling);
    EXPECT_FALSE(first.autoChain);
    EXPECT_DOUBLE_EQ(first.linerMm, 10.0);
    EXPECT_DOUBLE_EQ(first.targetCiPct, 78.0);

    const auto live = applyTarget(f, 0.0, true);
    EXPECT_EQ(live.requestId, "helmet-target-live-" + std::to_string(requestNumber(first.requestId) + 1));
    EXPECT_DOUBLE_EQ(live.shellOffsetMm, 0.0);
    EXPECT_TRUE(live.live);

    f.bus.publish(HsdDeformityPredictionReadyEvent {4.2, 0.0, 1, true});
    f.bus.publish(HsdDeformityPredictionReadyEvent {9.0, 85.0, 1, false});
    const auto next = applyTarget(f, 6.0, false);
    EXPECT_EQ(next.requestId, "helmet-target-" + std::to_string(requestNumber(first.requestId) + 2));
    EXPECT_DOUBLE_EQ(next.headCiPct, 0.0) << "a CI of 0 is no measurement";
    EXPECT_DOUBLE_EQ(next.headCvaiPct, 4.2);

    f.bus.publish(HsdCranialClassificationReadyEvent {3.0, 82.0, 0.0, 0.0, 0.0, true});
    const auto classified = applyTarget(f, 6.0, false);
    EXPECT_DOUBLE_EQ(classified.headCiPct, 82.0);
    EXPECT_DOUBLE_EQ(classified.headCvaiPct, 3.0);
}

TEST(HsdUiBackendConnector, PreScreenLogsANewWarningOnceAndClearsOnInvalid)
{
    HelmetWiringFixture f;
    f.recorder.watch<HelmetDesignStatusChangedEvent>("status");
    f.wireAll();
    HelmetSession::instance().reset();
    const auto preScreenLines = [] {
        const auto log = HelmetSession::instance().snapshot().log;
        return std::count_if(log.begin(), log.end(), [](const std::string& line) {
            return line.find("Otomatik sinostoz ön taraması: CI < 75") != std::string::npos;
        });
    };
    // No ear markers: the screening runs on the CI alone.
    f.bus.publish(HsdCranialClassificationReadyEvent {2.0, 72.0, 0.0, 0.0, 0.0, true});
    f.bus.publish(HsdCranialClassificationReadyEvent {2.5, 71.0, 0.0, 0.0, 0.0, true});
    EXPECT_EQ(preScreenLines(), 1);
    EXPECT_TRUE(HelmetSession::instance().snapshot().synostosis.sagittal);

    f.bus.publish(HsdCranialClassificationReadyEvent {0.0, 0.0, 0.0, 0.0, 0.0, false});
    EXPECT_FALSE(HelmetSession::instance().snapshot().synostosis.suspected);
    EXPECT_TRUE(HelmetSession::instance().snapshot().synostosis.text.empty());
    EXPECT_EQ(f.recorder.count<HelmetDesignStatusChangedEvent>(), 3u);
    HelmetSession::instance().reset();
}

TEST(HsdUiBackendConnector, PreScreenReadsTheEarMarkersWhenBothArePlaced)
{
    struct Case {
        const char* name;
        bool leftEar;
        bool rightEar;
        bool lambdoid;
    };
    for (const Case& c : {Case {"both ears", true, true, true}, Case {"left ear only", true, false, false},
             Case {"no ears", false, false, false}}) {
        HelmetWiringFixture f;
        f.wireAll();
        HelmetSession::instance().reset();
        HeadMarkerHandler* markers = f.meshes.getHeadMarkerHandler();
        ASSERT_NE(markers, nullptr);
        if (c.leftEar)
            markers->placeMarker(HeadMarker::LeftEar, -70.0, 5.0, 0.0); // 5 mm ahead of the right ear
        if (c.rightEar)
            markers->placeMarker(HeadMarker::RightEar, 70.0, 0.0, 0.0);
        // Right occiput flattened (first diagonal longer), CI unremarkable.
        f.bus.publish(HsdCranialClassificationReadyEvent {6.0, 80.0, 0.0, 130.0, 120.0, true});
        const SynostosisScreening screening = HelmetSession::instance().snapshot().synostosis;
        EXPECT_EQ(screening.lambdoid, c.lambdoid) << c.name;
        EXPECT_EQ(screening.lambdoidRight, c.lambdoid) << c.name;
    }
    HelmetSession::instance().reset();
}

TEST(HsdUiBackendConnector, TargetResultNamesTheStrategyAndAShortfall)
{
    // A shortfall is a figure more than half a point off its slider, either
    // way; an ask growth cannot give says why.
    struct Case {
        int cvaiTenths, ciTenths;
        double builtCvai, builtCi;
        bool outOfReach, cvaiShown, ciShown;
    };
    for (const Case& c : {Case {40, 800, 5.0, 80.0, false, true, false},
             Case {46, 800, 5.0, 80.0, false, false, false}, Case {60, 800, 5.0, 80.0, false, true, false},
             Case {50, 830, 5.0, 82.4, false, false, true}, Case {50, 770, 4.4, 78.9, true, true, true}}) {
        HelmetWiringFixture f;
        f.wireAll();
        CrossSectionPanel* panel = f.section();
        panel->targetCvaiSlider()->setMaximum(250);
        panel->targetCvaiSlider()->setValue(c.cvaiTenths);
        panel->targetCiSlider()->setValue(c.ciTenths);
        panel->setTargetBusy(true);
        TargetShapeGeneratedEvent result;
        result.success = true;
        result.via = "Spectrum";
        result.headCvaiPct = 8.04;
        result.targetCvaiPct = c.builtCvai;
        result.targetCiPct = c.builtCi;
        result.shellOffsetMm = 10.0;
        result.cvaiOutOfReach = c.outOfReach;
        result.askedCvaiPct = c.cvaiTenths / 10.0;
        result.askedCiPct = c.ciTenths / 10.0;
        result.askedGrowthMm = 10.0;
        f.bus.publish(result);
        const QString text = panel->resultLabel()->text();
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.startsWith(
            QStringLiteral("Spectrum  CVAI 8.0→%1  growth allowance 10 mm").arg(c.builtCvai, 0, 'f', 1)));
        EXPECT_EQ(text.contains(QStringLiteral("⚠ Target CVAI %1 was selected but %2 was reached")
                                    .arg(c.cvaiTenths / 10.0, 0, 'f', 1)
                                    .arg(c.builtCvai, 0, 'f', 1)),
            c.cvaiShown);
        EXPECT_EQ(text.contains(QStringLiteral("⚠ Target CI %1 was selected but %2 was reached")
                                    .arg(c.ciTenths / 10.0, 0, 'f', 1)
                                    .arg(c.builtCi, 0, 'f', 1)),
            c.ciShown);
        EXPECT_EQ(text.contains(QStringLiteral(
                      "cannot both be reached on this scan: the helmet only lets the head grow")),
            c.outOfReach);
        EXPECT_FALSE(panel->isTargetBusy());
    }
    {
        // The sliders moved while the job ran: its answer is judged against
        // what it was asked for (CVAI 4.0, CI 83.0), not against 5.0 and 77.0.
        HelmetWiringFixture f;
        f.wireAll();
        CrossSectionPanel* panel = f.section();
        panel->targetCvaiSlider()->setMaximum(250);
        panel->targetCvaiSlider()->setValue(40);
        panel->targetCiSlider()->setValue(830);
        panel->setTargetBusy(true);
        panel->targetCvaiSlider()->setValue(50);
        panel->targetCiSlider()->setValue(770);
        TargetShapeGeneratedEvent late;
        late.success = true;
        late.via = "Spectrum";
        late.headCvaiPct = 8.04;
        late.targetCvaiPct = 5.0;
        late.targetCiPct = 82.8;
        late.shellOffsetMm = 10.0;
        late.askedCvaiPct = 4.0;
        late.askedCiPct = 83.0;
        late.askedGrowthMm = 10.0;
        f.bus.publish(late);
        const QString text = panel->resultLabel()->text();
        EXPECT_TRUE(text.contains(QStringLiteral("⚠ Target CVAI 4.0 was selected but 5.0 was reached")))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Target CI"))) << text.toStdString();
    }
    HelmetWiringFixture f;
    f.wireAll();
    // Build pressed while a slider preview still runs: the preview's answer
    // keeps the wait and Confirm stays off until the build answers.
    CrossSectionPanel* panel = f.section();
    panel->setCommitTargetEnabled(false);
    panel->setTargetBusy(true);
    TargetShapeGeneratedEvent preview;
    preview.requestId = nextHelmetTargetRequestId(true);
    preview.success = true;
    f.bus.publish(preview);
    EXPECT_TRUE(panel->isTargetBusy());
    EXPECT_FALSE(panel->commitButton()->isEnabled());
    TargetShapeGeneratedEvent built = preview;
    built.requestId = nextHelmetTargetRequestId(false);
    f.bus.publish(built);
    EXPECT_FALSE(panel->isTargetBusy());
    EXPECT_TRUE(panel->commitButton()->isEnabled());
    TargetShapeGeneratedEvent failed;
    f.bus.publish(failed);
    EXPECT_EQ(f.section()->resultLabel()->text(), QStringLiteral("Target failed — check alignment/mesh"));
    f.section()->setTargetBusy(true);
    f.bus.publish(BackgroundTaskFinishedEvent {true}); // whatever task it was
    EXPECT_FALSE(f.section()->isTargetBusy());
    f.bus.publish(HelmetTargetCommittedEvent {true});
    EXPECT_EQ(f.section()->resultLabel()->text(),
        QStringLiteral("Helmet confirmed — single object in scene, later steps use it."));
}

TEST(HsdUiBackendConnector, SectionSymmetryAndBumpRequestsReachTheBus)
{
    HelmetWiringFixture f;
    f.recorder.watch<HsdBumpRegionActivateRequestedEvent>("bump on")
        .watch<HsdBumpRegionDeactivateRequestedEvent>("bump off")
        .watch<HsdSymmetryToggleRequestedEvent>("symmetry")
        .watch<HsdCranialSetCuttingAngleEvent>("angle")
        .watch<HsdSlicePlaneMovedEvent>("plane");
    f.wireAll();
    CrossSectionPanel* panel = f.section();
    Q_EMIT panel->bumpRegionModeToggled(true);
    Q_EMIT panel->bumpRegionModeToggled(false);
    Q_EMIT panel->symmetryToggled(true);
    Q_EMIT panel->cuttingAngleChanged(1, 20.0, 45.0);
    Q_EMIT panel->planePositionChanged(1, 12.5);
    EXPECT_EQ(f.recorder.labels(),
        (std::vector<std::string> {"bump on", "bump off", "symmetry", "angle", "plane"}));
    const auto angle = f.recorder.all<HsdCranialSetCuttingAngleEvent>()[0];
    EXPECT_EQ(angle.index, 1);
    EXPECT_DOUBLE_EQ(angle.tiltDeg, 20.0);
    EXPECT_DOUBLE_EQ(angle.azimuthDeg, 45.0);
    const auto plane = f.recorder.all<HsdSlicePlaneMovedEvent>()[0];
    EXPECT_EQ(plane.axis, 1);
    EXPECT_DOUBLE_EQ(plane.position, 12.5);

    f.bus.publish(HsdBumpRegionListChangedEvent {3, 1});
    EXPECT_EQ(panel->bumpList()->count(), 3);
}

TEST(HsdUiBackendConnector, SliceStateMovesTheSliderWithoutAPlaneRequest)
{
    HelmetWiringFixture f;
    f.wireAll();
    CrossSectionPanel* panel = f.section();
    QSignalSpy moved(panel, &CrossSectionPanel::planePositionChanged);
    HsdSliceStateEvent state;
    state.xPlane = 25.0;
    state.xMin = -50.0;
    state.xMax = 50.0;
    state.yPlane = 25.0;
    state.yMin = -50.0;
    state.yMax = 50.0;
    state.sliceZ = 25.0;
    state.zMin = -50.0;
    state.zMax = 50.0;
    f.bus.publish(state);
    const int shown = panel->planeSlider()->value();
    EXPECT_EQ(shown, 750);
    state.xMin = state.xMax = state.yMin = state.yMax = state.zMin = state.zMax = 10.0; // empty ranges
    state.xPlane = state.yPlane = state.sliceZ = -40.0;
    f.bus.publish(state);
    EXPECT_EQ(panel->planeSlider()->value(), shown);
    EXPECT_EQ(moved.count(), 0);
}

TEST(HsdUiBackendConnector, OnlyTheHelmetWorkspaceGetsCrossSectionWiring)
{
    HelmetWiringFixture f;
    f.recorder.watch<HelmetTargetCommitRequestedEvent>("commit");
    WorkspaceTemplate plain;
    HsdUiBackendConnector::wireCranial(&plain, &f.context, &f.qtContext);
    Q_EMIT f.section()->commitTargetRequested();
    EXPECT_TRUE(f.recorder.labels().empty());
}

// ---- zones, shell and validate/export pages -------------------------------------------------

/// The helmet workspace wired with the product pages only, on a fresh helmet
/// session and without a signed-in user.
struct ProductPages {
    HelmetWiringFixture f;
    ProductPages()
    {
        HelmetSession::instance().reset();
        infrastructure::hsd::setCurrentUserNameSource({});
        HsdUiBackendConnector::wireProductTools(&f.workspace, &f.context, &f.qtContext);
    }
    ~ProductPages()
    {
        infrastructure::hsd::setCurrentUserNameSource({});
        clearLidLockMeshes();
        HelmetSession::instance().reset();
    }
    HelmetZonesTool* zones() { return f.toolbox()->helmetZonesTool(); }
    HelmetShellTool* shell() { return f.toolbox()->helmetShellTool(); }
    HelmetValidateExportTool* validate() { return f.toolbox()->helmetValidateExportTool(); }
    QString validateStatus() { return validate()->statusLabel()->text(); }
    void setMesh(const char* name, vtkSmartPointer<vtkPolyData> polyData)
    {
        f.meshes.getMeshHandler()->meshes[name] = std::make_shared<Mesh>(polyData);
    }
};

TEST(HsdUiBackendConnector, ZoneAndFitRequestsDrawFromOneCounter)
{
    ProductPages p;
    p.f.recorder.watch<HelmetZonesApplyRequestedEvent>("zones")
        .watch<ZoneClearanceParamsEvent>("params")
        .watch<FitValidationRequestedEvent>("fit");
    Q_EMIT p.zones()->zonesApplyRequested(1.0, 2.0, 5.0, 7.0, 6.0);
    Q_EMIT p.zones()->zonesApplyRequested(1.0, 2.0, 5.0, 7.0, 6.0);
    Q_EMIT p.validate()->fitRequested();
    Q_EMIT p.zones()->zonesApplyRequested(1.5, 2.5, 6.0, 8.0, 9.0);
    EXPECT_EQ(p.f.recorder.labels(),
        (std::vector<std::string> {"zones", "params", "zones", "params", "fit", "zones", "params"}));

    const auto zones = p.f.recorder.all<HelmetZonesApplyRequestedEvent>();
    const auto fits = p.f.recorder.all<FitValidationRequestedEvent>();
    ASSERT_EQ(zones.size(), 3u);
    ASSERT_EQ(fits.size(), 1u);
    const std::vector<std::string> ids {
        zones[0].requestId, zones[1].requestId, fits[0].requestId, zones[2].requestId};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i].rfind(i == 2 ? "helmet-fit-" : "helmet-zones-", 0), 0u) << ids[i];
        EXPECT_EQ(requestNumber(ids[i]), requestNumber(ids[0]) + static_cast<long>(i)) << ids[i];
    }
    EXPECT_DOUBLE_EQ(zones[2].smoothSigmaMm, 9.0);
    EXPECT_EQ(
        infrastructure::hsd::makeHelmetRequestId("x"), "x-" + std::to_string(requestNumber(ids[3]) + 1));

    // Parameters from elsewhere (a restored session) reach the spin boxes.
    p.f.bus.publish(ZoneClearanceParamsEvent {2.0, 3.0, 6.5, 8.5, 10.0});
    EXPECT_DOUBLE_EQ(p.zones()->activeMinBox()->value(), 2.0);
    EXPECT_DOUBLE_EQ(p.zones()->passiveMaxBox()->value(), 8.5);
    EXPECT_DOUBLE_EQ(p.zones()->sigmaBox()->value(), 10.0);
}

TEST(HsdUiBackendConnector, MeasureAsksTheRailOnlyForAPlainCommittedTarget)
{
    struct Case {
        const char* name;
        bool committed, zones, liner, inner;
        bool rail;
    };
    const Case cases[] {
        {"committed target only", true, false, false, false, true},
        {"committed, zones applied", true, true, false, false, false},
        {"committed, liner offset", true, false, true, false, false},
        {"committed, inner surface", true, false, false, true, false},
        {"nothing committed", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        ProductPages p;
        HelmetSessionState s;
        s.targetCommitted = c.committed;
        s.zonesApplied = c.zones;
        s.linerApplied = c.liner;
        s.shellInnerApplied = c.inner;
        HelmetSession::instance().replaceState(s);
        p.f.recorder.watch<RailShellMeasureRequestedEvent>("rail").watch<FitValidationRequestedEvent>("fit");
        Q_EMIT p.validate()->fitRequested();
        EXPECT_EQ(p.f.recorder.labels(), std::vector<std::string> {c.rail ? "rail" : "fit"}) << c.name;
    }
}

TEST(HsdUiBackendConnector, ZoneAndShellResultsBecomeStatusTexts)
{
    using ortivex::measure::mm;
    ProductPages p;
    const auto zonesStatus = [&] { return p.zones()->statusLabel()->text(); };
    const auto shellStatus = [&] { return p.shell()->statusLabel()->text(); };
    const QString reason = QStringLiteral("Adjust parameters and apply."); // text of hsd_zones_status_idle
    struct Case {
        const char* name;
        std::function<void(EventBus&)> publish;
        std::function<QString()> shown;
        QString expected;
    };
    ShellBuildFinishedEvent clean;
    clean.ok = true;
    clean.vents = 3;
    clean.watertight = clean.minWallOk = clean.noCompression = true;
    ShellBuildFinishedEvent flawed = clean;
    flawed.watertight = false;
    flawed.minWallOk = false;
    flawed.minWallMm = 1.5;
    flawed.donningUndercutMm = 2.0;
    ShellBuildFinishedEvent squeezing = clean;
    squeezing.noCompression = false;
    squeezing.minClearanceMm = -0.5;
    const std::vector<Case> cases {
        {"zones undone wins over success",
            [](EventBus& b) {
                b.publish(HelmetZonesAppliedEvent {"z", true, "", true});
            },
            zonesStatus, QStringLiteral("Zone/clearance undone")},
        {"zones applied",
            [](EventBus& b) {
                b.publish(HelmetZonesAppliedEvent {"z", true, "", false});
            },
            zonesStatus, QStringLiteral("Zone/clearance applied")},
        {"zones failed",
            [](EventBus& b) {
                b.publish(HelmetZonesAppliedEvent {"z", false, "hsd_zones_status_idle", false});
            },
            zonesStatus, QStringLiteral("Zone error: ") + reason},
        {"shell clean", [clean](EventBus& b) { b.publish(clean); }, shellStatus,
            QStringLiteral("Solid shell done (3 vents)")},
        {"shell checks in order", [flawed](EventBus& b) { b.publish(flawed); }, shellStatus,
            QStringLiteral(
                "Solid shell done (3 vents) — checks: shell not watertight; wall too thin (thinnest ")
                + mm(1.5) + QStringLiteral("); donning undercut ") + mm(2.0)},
        {"shell compression", [squeezing](EventBus& b) { b.publish(squeezing); }, shellStatus,
            QStringLiteral("Solid shell done (3 vents) — checks: presses on the head (smallest gap ")
                + mm(-0.5) + QStringLiteral(")")},
        {"shell failed without reason", [](EventBus& b) { b.publish(ShellBuildFinishedEvent {}); },
            shellStatus, QStringLiteral("Solid shell failed")},
        {"shell failed with reason",
            [](EventBus& b) {
                ShellBuildFinishedEvent e;
                e.error = "hsd_zones_status_idle";
                b.publish(e);
            },
            shellStatus, QStringLiteral("Solid shell failed: ") + reason},
        {"trim line without status",
            [](EventBus& b) {
                b.publish(TrimLineReadyEvent {true, "", 0});
            },
            shellStatus, QString()},
        {"offset done",
            [](EventBus& b) {
                b.publish(InnerSurfaceFinishedEvent {true, "", 0, false});
            },
            shellStatus, QStringLiteral("Liner offset done")},
        {"offset failed without reason",
            [](EventBus& b) {
                b.publish(InnerSurfaceFinishedEvent {false, "", 0, false});
            },
            shellStatus, QStringLiteral("Liner offset failed")},
        {"offset failed with reason",
            [](EventBus& b) {
                b.publish(InnerSurfaceFinishedEvent {false, "hsd_zones_status_idle", 0, false});
            },
            shellStatus, QStringLiteral("Liner offset failed: ") + reason},
    };
    for (const Case& c : cases) {
        p.shell()->setStatusText(QStringLiteral("before"));
        c.publish(p.f.bus);
        EXPECT_EQ(c.shown(), c.expected) << c.name;
    }
}

TEST(HsdUiBackendConnector, ShellRequestsAndAnUndoneOffsetRestoringTheSessionThicknesses)
{
    ProductPages p;
    p.f.recorder.watch<InnerSurfaceApplyRequestedEvent>("offset")
        .watch<ShellBuildRequestedEvent>("build")
        .watch<TrimLineGenerateRequestedEvent>("trim");
    Q_EMIT p.shell()->offsetRequested(8.0);
    Q_EMIT p.shell()->shellBuildRequested(5.0);
    EXPECT_EQ(p.shell()->statusLabel()->text(), QStringLiteral("Building solid shell…"));
    Q_EMIT p.shell()->trimGenerateRequested();
    EXPECT_EQ(p.shell()->statusLabel()->text(), QStringLiteral("Trim line requested — mesh not cut."));
    EXPECT_EQ(p.f.recorder.labels(), (std::vector<std::string> {"offset", "build", "trim"}));
    EXPECT_DOUBLE_EQ(p.f.recorder.all<InnerSurfaceApplyRequestedEvent>()[0].linerMm, 8.0);
    EXPECT_TRUE(p.f.recorder.all<InnerSurfaceApplyRequestedEvent>()[0].apply);
    EXPECT_DOUBLE_EQ(p.f.recorder.all<ShellBuildRequestedEvent>()[0].wallMm, 5.0);

    HelmetDesignParameters params;
    params.linerMm = 7.0;
    params.wallMm = 5.5;
    HelmetSession::instance().setDesignParameters(params);
    p.shell()->setThicknesses(12.0, 3.5);
    p.f.recorder.clear();
    p.f.bus.publish(InnerSurfaceFinishedEvent {false, "", 0, true});
    EXPECT_DOUBLE_EQ(p.shell()->linerThicknessBox()->value(), 7.0);
    EXPECT_DOUBLE_EQ(p.shell()->wallThicknessBox()->value(), 5.5);
    EXPECT_EQ(p.shell()->statusLabel()->text(), QStringLiteral("Liner offset undone"));
    EXPECT_TRUE(p.f.recorder.labels().empty()) << "restoring the boxes requests nothing";
}

TEST(HsdUiBackendConnector, MeasurementResultsJudgeTheSessionState)
{
    const HelmetSessionState ready = testsupport::railReadyHelmetState();
    HelmetSessionState collision = ready;
    collision.fit.collisionCount = 4;
    HelmetSessionState threeParts = ready;
    threeParts.rail.partsCount = 3;
    HelmetSessionState uncounted = ready;
    uncounted.rail.partsCount = 0;
    HelmetSessionState volumeFailed = ready;
    volumeFailed.shell.volumeChecked = true;
    struct Case {
        const char* name;
        HelmetSessionState state;
        std::function<void(EventBus&)> publish;
        const char* expected;
    };
    const auto fit = [](EventBus& b) {
        b.publish(FitValidationFinishedEvent {"helmet-fit-1", {}, false, ""});
    };
    const auto rail = [](EventBus& b) { b.publish(RailShellMeasureFinishedEvent {true, ""}); };
    const std::vector<Case> cases {
        {"fit clean", ready, fit, "Fit check passed"},
        {"fit with collisions", collision, fit, "Fit check failed — see the findings"},
        {"fit skipped", ready,
            [](EventBus& b) {
                b.publish(FitValidationFinishedEvent {"helmet-fit-1", {}, true, "hsd_zones_status_idle"});
            },
            "Fit measurement skipped: Adjust parameters and apply."},
        {"rail passes", ready, rail, "Rail measurement: all checks passed"},
        {"rail parts not counted", uncounted, rail, "Rail measurement: all checks passed"},
        {"rail in three parts", threeParts, rail, "Rail measurement: checks failed — see the blockers"},
        {"rail volume check failed", volumeFailed, rail,
            "Rail measurement: checks failed — see the blockers"},
        {"rail fit collides", collision, rail, "Rail measurement: checks failed — see the blockers"},
        {"rail failed", ready,
            [](EventBus& b) {
                b.publish(RailShellMeasureFinishedEvent {false, "hsd_zones_status_idle"});
            },
            "Rail measurement failed: Adjust parameters and apply."},
    };
    ProductPages p;
    for (const Case& c : cases) {
        HelmetSession::instance().replaceState(c.state);
        c.publish(p.f.bus);
        EXPECT_EQ(p.validateStatus(), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST(HsdUiBackendConnector, ApprovalEventOnlyWhenTheFlagChanges)
{
    ProductPages p;
    infrastructure::hsd::setCurrentUserNameSource([] { return std::string("Dr. Demir"); });
    p.f.recorder.watch<HelmetOrthotistApprovalEvent>("approval");
    Q_EMIT p.validate()->approvalChanged(true, QStringLiteral("fits well"));
    Q_EMIT p.validate()->approvalChanged(true, QStringLiteral("fits well, check strap"));
    const HelmetSessionState approved = HelmetSession::instance().snapshot();
    EXPECT_TRUE(approved.orthotistApproved);
    EXPECT_EQ(approved.approvalNote, "fits well, check strap") << "a new note is stored without an event";
    EXPECT_EQ(approved.approverName, "Dr. Demir");
    Q_EMIT p.validate()->approvalChanged(false, QStringLiteral("revoked"));
    const auto events = p.f.recorder.all<HelmetOrthotistApprovalEvent>();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].approved);
    EXPECT_EQ(events[0].note, "fits well");
    EXPECT_FALSE(events[1].approved);
    EXPECT_EQ(events[1].note, "revoked");
    EXPECT_FALSE(HelmetSession::instance().snapshot().orthotistApproved);
}

TEST(HsdUiBackendConnector, SutureConfirmationLogsWhoConfirmed)
{
    ProductPages p;
    p.f.recorder.watch<HelmetDesignStatusChangedEvent>("status");
    const auto lastLog = [] { return HelmetSession::instance().snapshot().log.back(); };
    const auto endsWith = [](const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    Q_EMIT p.validate()->sutureConfirmChanged(true);
    EXPECT_TRUE(endsWith(lastLog(), "Hekim teyidi: sütürler açık / sinostoz dışlandı (?)")) << lastLog();
    infrastructure::hsd::setCurrentUserNameSource([] { return std::string("Dr. Kaya"); });
    Q_EMIT p.validate()->sutureConfirmChanged(true);
    EXPECT_TRUE(endsWith(lastLog(), "(Dr. Kaya)")) << lastLog();
    EXPECT_EQ(HelmetSession::instance().snapshot().sutureConfirmedBy, "Dr. Kaya");
    Q_EMIT p.validate()->sutureConfirmChanged(false);
    EXPECT_TRUE(endsWith(lastLog(), "Hekim sinostoz teyidi kaldırıldı")) << lastLog();
    EXPECT_FALSE(HelmetSession::instance().snapshot().suturesConfirmed);
    EXPECT_EQ(p.f.recorder.count<HelmetDesignStatusChangedEvent>(), 3u);
}

TEST(HsdUiBackendConnector, LockFilesTakeTheChosenSuffixOrStl)
{
    struct Case {
        const char* chosen;
        const char* right;
        const char* left;
    };
    const Case cases[] {
        {"/x/helmet.obj", "/x/helmet_kilit_sag.obj", "/x/helmet_kilit_sol.obj"},
        {"/x/helmet", "/x/helmet_kilit_sag.stl", "/x/helmet_kilit_sol.stl"},
        {"/x/helmet.v2.STL", "/x/helmet.v2_kilit_sag.STL", "/x/helmet.v2_kilit_sol.STL"},
    };
    for (const Case& c : cases) {
        const auto [right, left] = infrastructure::hsd::helmetLockExportPaths(c.chosen);
        EXPECT_EQ(right, c.right) << c.chosen;
        EXPECT_EQ(left, c.left) << c.chosen;
    }

    ProductPages p;
    testsupport::ScopedDialogProvider dialogs;
    Q_EMIT p.validate()->exportLocksRequested();
    EXPECT_EQ(p.validateStatus(), QStringLiteral("No lid locks to export — place the locks first"));
    EXPECT_TRUE(dialogs->asked.empty());

    QTemporaryDir dir;
    setLidLockMesh(true, testsupport::MeshFactory::cube(20.0));
    dialogs->fileAnswers.push_back(dir.filePath(QStringLiteral("helmet.obj")));
    Q_EMIT p.validate()->exportLocksRequested();
    const QString right = dir.filePath(QStringLiteral("helmet_kilit_sag.obj"));
    // The files are written by a job; the status says when it is done.
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return p.validateStatus().startsWith(QStringLiteral("Exported: ")); }));
    EXPECT_TRUE(QFileInfo::exists(right));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("helmet_kilit_sol.obj"))));
    EXPECT_EQ(p.validateStatus(), QStringLiteral("Exported: ") + right);

    // A folder that does not exist fails both sides, names both files and says why.
    setLidLockMesh(false, testsupport::MeshFactory::cube(20.0));
    dialogs->fileAnswers.push_back(dir.filePath(QStringLiteral("missing/helmet.stl")));
    Q_EMIT p.validate()->exportLocksRequested();
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return p.validateStatus().startsWith(QStringLiteral("Could not write file: ")); }));
    EXPECT_EQ(p.validateStatus(),
        QStringLiteral("Could not write file: ")
            + dir.filePath(QStringLiteral("missing/helmet_kilit_sag.stl")) + QStringLiteral(", ")
            + dir.filePath(QStringLiteral("missing/helmet_kilit_sol.stl"))
            + QStringLiteral("\nReason: No such file or directory"));
}

TEST(HsdUiBackendConnector, HelmetExportPassesTheGateFirst)
{
    ProductPages p;
    testsupport::ScopedDialogProvider dialogs;
    QTemporaryDir dir;
    p.f.recorder.watch<HelmetExportPreflightEvent>("preflight").watch<HelmetExportFinishedEvent>("finished");
    // A shell and its lid: the two closed parts a helmet is exported as.
    auto cube = testsupport::MeshFactory::cube();
    vtkNew<vtkAppendPolyData> shellAndLid;
    shellAndLid->AddInputData(cube);
    shellAndLid->AddInputData(testsupport::turnedAndMoved(cube, 0.0, 300.0, 0.0, 0.0));
    shellAndLid->Update();
    p.setMesh("helmetShell", shellAndLid->GetOutput());

    HelmetSessionState oneTickMissing = testsupport::railReadyHelmetState();
    oneTickMissing.checklist.parentInfo = false;
    HelmetSession::instance().replaceState(oneTickMissing);
    dialogs->fileAnswers.push_back(dir.filePath(QStringLiteral("helmet.stl")));
    Q_EMIT p.validate()->exportHelmetRequested();
    EXPECT_EQ(p.f.recorder.labels(), std::vector<std::string> {"preflight"});
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(dialogs->asked[0].kind, QStringLiteral("message"));
    EXPECT_EQ(dialogs->asked[0].caption, QStringLiteral("Export blocked"));
    EXPECT_TRUE(dialogs->asked[0].text.startsWith(QStringLiteral("• ")))
        << dialogs->asked[0].text.toStdString();
    EXPECT_EQ(p.validateStatus(), QStringLiteral("Export blocked"));

    HelmetSession::instance().replaceState(testsupport::railReadyHelmetState());
    p.f.recorder.clear();
    Q_EMIT p.validate()->exportHelmetRequested();
    const QString path = dir.filePath(QStringLiteral("helmet.stl"));
    // Written by a job: the finished event comes when it is done.
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return p.f.recorder.count<HelmetExportFinishedEvent>() == 1; }));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(p.validateStatus(), QStringLiteral("Exported: ") + path);
    const auto finished = p.f.recorder.all<HelmetExportFinishedEvent>();
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_TRUE(finished[0].ok);
    EXPECT_EQ(finished[0].path, path.toStdString());
    EXPECT_EQ(finished[0].mesh, "helmetShell");

    p.f.recorder.clear();
    dialogs->fileAnswers.push_back(dir.filePath(QStringLiteral("missing/helmet.stl")));
    Q_EMIT p.validate()->exportHelmetRequested();
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return p.f.recorder.count<HelmetExportFinishedEvent>() == 1; }));
    const auto failed = p.f.recorder.all<HelmetExportFinishedEvent>();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_FALSE(failed[0].ok);
    EXPECT_FALSE(failed[0].reason.empty());
    EXPECT_TRUE(p.validateStatus().startsWith(QStringLiteral("Could not write file: ")));

    p.f.meshes.getMeshHandler()->meshes.erase("helmetShell");
    Q_EMIT p.validate()->exportHelmetRequested();
    EXPECT_EQ(p.validateStatus(), QStringLiteral("No validated solid shell — build the shell first"));
}

TEST(HsdUiBackendConnector, ScanExportWithoutACommittedTargetSavesTheCurrentMeshUngated)
{
    ProductPages p;
    testsupport::ScopedDialogProvider dialogs;
    QTemporaryDir dir;
    p.f.recorder.watch<HelmetExportPreflightEvent>("preflight").watch<HelmetExportFinishedEvent>("finished");
    Q_EMIT p.validate()->exportScanRequested();
    EXPECT_EQ(p.validateStatus(), QStringLiteral("No mesh to export"));

    p.setMesh("default", testsupport::MeshFactory::cube());
    dialogs->fileAnswers.push_back(dir.filePath(QStringLiteral("scan.ply")));
    Q_EMIT p.validate()->exportScanRequested();
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return QFileInfo::exists(dir.filePath(QStringLiteral("scan.ply"))); }));
    EXPECT_TRUE(p.f.recorder.labels().empty()) << "no gate and no finished event";
}

// ---- clinical report -------------------------------------------------------------------------

TEST(HsdUiBackendConnector, ReportFileNamesKeepLettersOfAnyScript)
{
    using infrastructure::hsd::helmetReportFileName;
    const QDate day(2026, 3, 9);
    struct Case {
        const char* name;
        bool anonymised;
        const char* expected;
    };
    const Case cases[] {
        {"Ayşe Nur/Öz", false, "helmet_clinical_report_Ayşe_Nur_Öz_2026-03-09.pdf"},
        {"  Иван  Петров-2 ", false, "helmet_clinical_report_Иван_Петров-2_2026-03-09.pdf"},
        {"Ayşe Nur/Öz", true, "helmet_clinical_report_patient_2026-03-09.pdf"},
        {"   ", false, "helmet_clinical_report_patient_2026-03-09.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            helmetReportFileName(QString::fromUtf8(c.name), c.anonymised, day), QString::fromUtf8(c.expected))
            << c.name;
}

TEST(HsdUiBackendConnector, ReportRunsFromTheRecordToTheWriter)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    registerShellQmlSingletons();
    ProductPages p;
    testsupport::ScopedDialogProvider dialogs;
    const ortivex::ui::CranialReportServices savedServices = ortivex::ui::cranialReportServices();
    ortivex::ui::cranialReportServices().anonymiseFilePath = {};
    infrastructure::hsd::HelmetReportHooks& hooks = infrastructure::hsd::helmetReportHooks();
    const infrastructure::hsd::HelmetReportHooks savedHooks = hooks;
    std::vector<std::pair<infrastructure::hsd::HelmetReportJob, QString>> written;
    bool writerFails = false;
    hooks.anonymiseEnabled = [] { return false; };
    hooks.writePdf
        = [&](const infrastructure::hsd::HelmetReportJob& job, const QString& path, QString* error) {
              written.emplace_back(job, path);
              if (writerFails)
                  *error = QStringLiteral("printer jammed");
              return !writerFails;
          };
    p.f.bus.subscribe<HelmetReportViewsRequestedEvent>([](HelmetReportViewsRequestedEvent& e) {
        e.views->shellViews.push_back({"front", QImage(4, 4, QImage::Format_RGB32)});
    });
    infrastructure::hsd::setCurrentUserNameSource([] { return std::string("Dr. Demir"); });
    p.f.recorder.watch<HelmetExportPreflightEvent>("preflight")
        .watch<HelmetReportViewsRequestedEvent>("views");

    // Without a helmet target: a warning, and no record dialog.
    Q_EMIT p.validate()->reportRequested();
    ASSERT_EQ(dialogs->asked.size(), 1u);
    EXPECT_EQ(
        dialogs->asked[0].text, QStringLiteral("Generate a helmet target first; the report needs a design."));
    EXPECT_TRUE(p.f.recorder.labels().empty());

    HelmetSession::instance().replaceState(testsupport::railReadyHelmetState());
    QTemporaryDir dir;
    const QString chosen = dir.filePath(QStringLiteral("report"));
    dialogs->fileAnswers = {chosen};
    {
        testsupport::ModalScript script({testsupport::acceptPatientRecord(QString::fromUtf8("Ayşe Nur/Öz"))});
        Q_EMIT p.validate()->reportRequested();
    }
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(dialogs->asked.back().folder,
        QString::fromUtf8("helmet_clinical_report_Ayşe_Nur_Öz_") + QDate::currentDate().toString(Qt::ISODate)
            + QStringLiteral(".pdf"));
    EXPECT_EQ(written[0].second, chosen + QStringLiteral(".pdf"));
    const infrastructure::hsd::HelmetReportJob& job = written[0].first;
    EXPECT_EQ(job.patient.fullName, QString::fromUtf8("Ayşe Nur/Öz"));
    EXPECT_EQ(job.patient.evalDate, QDate::currentDate());
    EXPECT_EQ(job.operatorName, QStringLiteral("Dr. Demir"));
    ASSERT_EQ(job.views.shellViews.size(), 1u);
    EXPECT_TRUE(job.design.targetPresent);
    EXPECT_EQ(p.f.recorder.labels(), (std::vector<std::string> {"preflight", "views"}));
    EXPECT_EQ(
        p.validateStatus(), QStringLiteral("Clinical report saved: ") + chosen + QStringLiteral(".pdf"));
    const std::string lastLog = HelmetSession::instance().snapshot().log.back();
    EXPECT_NE(lastLog.find("Klinik PDF rapor: " + chosen.toStdString() + ".pdf"), std::string::npos)
        << lastLog;

    // The next report starts from the accepted record; a writer failure alerts.
    writerFails = true;
    QString prefilled;
    dialogs->fileAnswers = {dir.filePath(QStringLiteral("again.PDF"))};
    {
        testsupport::ModalScript script({testsupport::acceptPatientRecord(QStringLiteral("Ayşe Öz"), &prefilled)});
        Q_EMIT p.validate()->reportRequested();
    }
    EXPECT_EQ(prefilled, QString::fromUtf8("Ayşe Nur/Öz"));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].second, dir.filePath(QStringLiteral("again.PDF")));
    EXPECT_EQ(dialogs->asked.back().kind, QStringLiteral("message"));
    EXPECT_EQ(dialogs->asked.back().text, QStringLiteral("printer jammed"));
    EXPECT_EQ(p.validateStatus(), QStringLiteral("Clinical report failed: printer jammed"));

    // A cancelled save dialog ends without a trace.
    dialogs->fileAnswers = {QString()};
    {
        testsupport::ModalScript script({testsupport::acceptPatientRecord(QStringLiteral("Ayşe Öz"))});
        Q_EMIT p.validate()->reportRequested();
    }
    EXPECT_EQ(written.size(), 2u);

    hooks = savedHooks;
    ortivex::ui::cranialReportServices() = savedServices;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

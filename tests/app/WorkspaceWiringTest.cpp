#include "app/WorkspaceWiring.h"

#include "app/ControllerHub.h"
#include "app/MeshAdoptionEvents.h"
#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/ViewportEvents.h"
#include "scene/FileManager.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "shell/QmlBridge.h"
#include "support/MeshFactory.h"
#include "tools/scoliosis/ScoliosisEvents.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/Toolbox.h"
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "ui/components/tools/SculptTool.h"
#include "ui/components/tools/VolumeTool.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/ScoliosisWorkspace.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QAbstractButton>

#include <tuple>

#include <vtkPolyData.h>

#include <gtest/gtest.h>

using infrastructure::connections::wireFileLoaded;

namespace {

TEST(WorkspaceWiring, LoadedFileRecordsItsPathBeforeItIsAdopted)
{
    FileManager files(nullptr);
    QObject context;
    std::vector<std::string> order;
    QString recorded;
    wireFileLoaded(
        &files,
        [&]() -> MeshAdoptionService* {
            order.push_back("adopt");
            return nullptr;
        },
        [&](const QString& path) {
            order.push_back("path");
            recorded = path;
        },
        &context);
    Q_EMIT files.fileLoaded("/scans/limb \xC3\xBC.ply", vtkSmartPointer<vtkPolyData>::New());
    EXPECT_EQ(order, (std::vector<std::string>{"path", "adopt"}));
    EXPECT_EQ(recorded, QString::fromUtf8("/scans/limb \xC3\xBC.ply"));

    order.clear();
    wireFileLoaded(nullptr, {}, [&](const QString&) { order.push_back("never"); }, &context);
    QObject other;
    wireFileLoaded(&files, {}, [&](const QString&) { order.push_back("path only"); }, &other);
    Q_EMIT files.fileLoaded("/scans/b.ply", nullptr);
    EXPECT_EQ(order, (std::vector<std::string>{"path", "adopt", "path only"}));
}

TEST(WorkspaceWiring, NothingWithoutHubOrWorkspace)
{
    infrastructure::connections::WorkspaceWiring wiring; // all null
    infrastructure::connections::wireWorkspace(wiring);
    SUCCEED();
}

TEST(WorkspaceWiring, HeadPanelsFollowTheMidlineCheckAndTheResets)
{
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));
    EventBus bus;
    application::ControllerHub hub(&bus);
    WorkspaceTemplate workspace;
    infrastructure::connections::WorkspaceWiring wiring;
    wiring.hub = &hub;
    wiring.workspace = &workspace;
    wiring.eventBus = &bus;
    infrastructure::connections::wireWorkspace(wiring);
    HeadAlignmentTool* panel = workspace.toolbox()->headAlignmentTool();

    bus.publish(HeadAlignmentMidlineCheckEvent {20.0, true});
    EXPECT_TRUE(panel->midlineWarningShown());
    EXPECT_TRUE(panel->midlineWarningText().contains("20.00 mm"));
    panel->landmarkButton(3)->click();
    panel->onMarkerPlaced();
    ASSERT_EQ(panel->placedMarkers().size(), 1);
    bus.publish(HeadMarkersResetEvent {});
    EXPECT_TRUE(panel->placedMarkers().isEmpty());

    HeadSlicerTool* slicer = workspace.toolbox()->headSlicerTool();
    slicer->addSliceRow(40.0);
    bus.publish(HeadSlicesResetEvent {});
    EXPECT_TRUE(slicer->sliceHeights().isEmpty());
    bus.clearSubscriptions();
}

TEST(WorkspaceWiring, OnlyTheHelmetDesignWorkspaceGetsTheThickerWall)
{
    for (const auto& [name, thickness, minimum] : {std::tuple{"Head Socket Design", 4.0, 3.0},
                                                   {"head socket design", 3.0, 0.0},
                                                   {"Lower Extremity", 3.0, 0.0}}) {
        EventBus bus;
        application::ControllerHub hub(&bus);
        WorkspaceTemplate workspace;
        infrastructure::connections::WorkspaceWiring wiring;
        wiring.hub = &hub;
        wiring.workspace = &workspace;
        wiring.eventBus = &bus;
        wiring.workspaceName = QString::fromLatin1(name);
        infrastructure::connections::wireWorkspace(wiring);
        const VolumeTool* volume = workspace.toolbox()->volumeTool();
        EXPECT_DOUBLE_EQ(volume->thicknessBox()->value(), thickness) << name;
        EXPECT_DOUBLE_EQ(volume->thicknessBox()->minimum(), minimum) << name;
        bus.clearSubscriptions();
    }
}

TEST(WorkspaceWiring, TheScoliosisWorkspaceGetsItsClinicalPanelWired)
{
    EventBus bus;
    application::ControllerHub hub(&bus);
    ScoliosisWorkspace workspace(nullptr, QString());
    infrastructure::connections::WorkspaceWiring wiring;
    wiring.hub = &hub;
    wiring.workspace = &workspace;
    wiring.eventBus = &bus;
    infrastructure::connections::wireWorkspace(wiring);
    std::vector<int> picks;
    bus.subscribe<scoliosis::ScoliosisLandmarkPickRequestedEvent>(
        [&](scoliosis::ScoliosisLandmarkPickRequestedEvent& e) { picks.push_back(e.index); });
    Q_EMIT workspace.clinicalPanel->pickLandmarkRequested(2);
    EXPECT_EQ(picks, std::vector<int> {2}) << "wired once";
    bus.clearSubscriptions();
}

TEST(WorkspaceWiring, TheToolboxSculptPanelIsWiredAndItsSwitchReset)
{
    EventBus bus;
    application::ControllerHub hub(&bus);
    WorkspaceTemplate workspace;
    infrastructure::connections::WorkspaceWiring wiring;
    wiring.hub = &hub;
    wiring.workspace = &workspace;
    wiring.eventBus = &bus;
    wiring.workspaceName = QStringLiteral("Lower Extremity");
    infrastructure::connections::wireWorkspace(wiring);
    SculptTool* sculpt = workspace.toolbox()->sculptTool();
    ASSERT_NE(sculpt, nullptr);
    std::vector<int> tools;
    bus.subscribe<SetActiveToolEvent>([&](auto& e) { tools.push_back(e.toolId); });
    Q_EMIT sculpt->regionSelectModeActivated();
    EXPECT_EQ(tools, std::vector<int>{43});

    sculpt->setModeSwitchVisible(true);
    infrastructure::connections::resetSculptToolMode(&workspace, wiring.workspaceName);
    EXPECT_FALSE(sculpt->isModeSwitchVisible());
    bus.clearSubscriptions();
}

} // namespace

// Without a scan the helmet design opens only its import step, and says why; other workspaces
// keep their steps open.
TEST(WorkspaceWiring, HelmetDesignStepsNeedAScan)
{
    for (const char* name : {"Head Socket Design", "Lower Extremity"}) {
        EventBus bus;
        application::ControllerHub hub(&bus);
        WorkspaceTemplate workspace;
        MeshModule scene;
        GlobalContext context;
        context.meshModule = &scene;
        infrastructure::connections::WorkspaceWiring wiring;
        wiring.hub = &hub;
        wiring.workspace = &workspace;
        wiring.eventBus = &bus;
        wiring.context = &context;
        wiring.workspaceName = QString::fromLatin1(name);
        infrastructure::connections::wireWorkspace(wiring);
        std::vector<std::string> hints;
        bus.subscribe<OverlayHintRequestedEvent>([&](auto& e) { hints.push_back(e.text); });
        WorkspaceModel* model = workspace.workspaceModel();
        model->setStepNames({"Import", "Align", "Cranial", "Export"});
        const bool helmet = std::string(name) == "Head Socket Design";

        model->gotoStep(2);
        model->nextStep();
        EXPECT_EQ(model->currentStep(), helmet ? 0 : 3) << name;
        if (helmet) {
            ASSERT_EQ(hints.size(), 2u);
            EXPECT_EQ(hints[0], Lang::tr("hsd_step_needs_scan").toStdString());
        }
        scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::cube(100.0)));
        model->gotoStep(2);
        EXPECT_EQ(model->currentStep(), 2) << name;
        bus.clearSubscriptions();
    }
}

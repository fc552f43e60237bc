// The head clinical controller on a hidden viewport: slices, automatic
// placement, the focused view with its legend, re-slicing after an alignment
// and the head alignment controls.

#include "app/HeadClinicalController.h"

#include "app/CommandFactory.h"
#include "app/HeadClinicalEvents.h"
#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "core/ToolManager.h"
#include "scene/AxesHandler.h"
#include "scene/HeadLayerHandler.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Lang.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/ScriptedDialogProvider.h"
#include "support/TestUtils.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "tools/headanalysis/HeadSlicerEvents.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "ui/components/tools/HeadAlignmentTool.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/ToolContainer.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalBlocker>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCubeSource.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPlaneCollection.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include <cmath>
#include <numeric>
#include <thread>

namespace {

/// A closed body of revolution about the z axis from z = -6 to 110 whose
/// radius peaks at `peakZ` (60 mm there, 0.5 mm less per mm away): the
/// widest horizontal slice lies exactly at the peak.
vtkSmartPointer<vtkPolyData> peakedHead(double peakZ)
{
    constexpr int kSegments = 64;
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    std::vector<double> zs;
    for (double z = -6.0; z <= 110.0 + 1e-9; z += 2.0)
        zs.push_back(z);
    for (double z : zs) {
        const double r = 60.0 - 0.5 * std::abs(z - peakZ);
        for (int j = 0; j < kSegments; ++j) {
            const double a = 2.0 * M_PI * j / kSegments;
            points->InsertNextPoint(r * std::cos(a), r * std::sin(a), z);
        }
    }
    auto id = [](std::size_t k, int j) { return static_cast<vtkIdType>(k * kSegments + (j % kSegments)); };
    for (std::size_t k = 0; k + 1 < zs.size(); ++k) {
        for (int j = 0; j < kSegments; ++j) {
            const vtkIdType a[3] = {id(k, j), id(k, j + 1), id(k + 1, j + 1)};
            const vtkIdType b[3] = {id(k, j), id(k + 1, j + 1), id(k + 1, j)};
            cells->InsertNextCell(3, a);
            cells->InsertNextCell(3, b);
        }
    }
    const vtkIdType bottom = points->InsertNextPoint(0.0, 0.0, zs.front());
    const vtkIdType top = points->InsertNextPoint(0.0, 0.0, zs.back());
    for (int j = 0; j < kSegments; ++j) {
        const vtkIdType lo[3] = {bottom, id(0, j + 1), id(0, j)};
        const vtkIdType hi[3] = {top, id(zs.size() - 1, j), id(zs.size() - 1, j + 1)};
        cells->InsertNextCell(3, lo);
        cells->InsertNextCell(3, hi);
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(cells);
    return mesh;
}

class HeadClinicalControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        EventBus::SetInstance(bus);
        viewport = std::make_unique<VtkWidget>(nullptr, bus.get(), false);
        container.headSlicerService = &service;
        container.tools[13] = std::make_unique<HeadAlignmentHandler>();
        slicerPanel = new HeadSlicerTool(&workspace);
        alignPanel = new HeadAlignmentTool(&workspace);
        application::ControllerDeps deps;
        deps.eventBus = bus.get();
        deps.meshModule = &module;
        deps.viewport = viewport.get();
        deps.sceneView = viewport->sceneView();
        deps.workspace = &workspace;
        deps.toolContainer = &container;
        deps.commandManager = &commands;
        deps.commandFactory = &factory;
        deps.toolManager = &manager;
        controller.bind(deps);
    }

    void TearDown() override
    {
        controller.bind({});
        bus->clearSubscriptions();
        viewport.reset();
        EventBus::SetInstance(nullptr);
    }

    void setHead(vtkSmartPointer<vtkPolyData> polyData)
    {
        module.getMeshHandler()->setMesh("default", Mesh(polyData));
    }
    Mesh* head() { return scene::defaultMesh(&module); }
    vtkCamera* camera() { return viewport->sceneLayer()->renderer()->GetActiveCamera(); }
    HeadSlicer& slicer() { return *service.slicer(); }
    bool waitIdle()
    {
        return testsupport::processEventsUntil([this] { return slicerPanel->busyText().isEmpty(); });
    }
    double panelRowHeight(int i) const { return slicerPanel->rows()[i].z; }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    std::unique_ptr<VtkWidget> viewport;
    MeshModule module;
    CommandManager commands;
    ToolContainer container;
    HeadSlicerService service;
    ToolManager manager {&container, bus.get()};
    WorkspaceTemplate workspace;
    HeadSlicerTool* slicerPanel = nullptr;
    HeadAlignmentTool* alignPanel = nullptr;
    CommandFactory factory; // only tested for presence
    application::HeadClinicalController controller;
    testsupport::EventRecorder events {*bus};
};

TEST_F(HeadClinicalControllerTest, AddingASliceNearAnExistingOneIsIgnored)
{
    events.watch<HeadSlicerSlicesReadyEvent>("ready");
    setHead(peakedHead(40.0));
    controller.onAddLayerRequested(20.0);
    controller.onAddLayerRequested(20.0005); // within 0.001
    EXPECT_EQ(slicer().slices.size(), 1u);
    controller.onAddLayerRequested(20.002);
    EXPECT_EQ(slicer().slices.size(), 2u);
    EXPECT_EQ(module.getHeadLayerHandler()->layers.size(), 2u);
    ASSERT_EQ(slicerPanel->rows().size(), 2);
    EXPECT_TRUE(slicerPanel->rows()[0].filled);
    EXPECT_EQ(manager.activeToolId, 14);
    ASSERT_EQ(events.count<HeadSlicerSlicesReadyEvent>(), 2u);
    EXPECT_EQ(events.all<HeadSlicerSlicesReadyEvent>().back().rows.size(), 2u);

    ASSERT_TRUE(waitIdle());
    // Heights 0 (base), 20, 20.002: two intervals.
    EXPECT_EQ(slicerPanel->volumes().volumes.size(), 2);
    EXPECT_GT(slicerPanel->volumes().volumes[0], 0.0);
}

// Each step shows only its own overlays: the slice rings on the slicer step,
// the coordinate axes on the alignment step (while switched on); entering a
// step has the scene drawn.
TEST_F(HeadClinicalControllerTest, EachStepShowsOnlyItsOwnOverlays)
{
    int renders = 0;
    auto counter = vtkSmartPointer<vtkCallbackCommand>::New();
    counter->SetClientData(&renders);
    counter->SetCallback([](vtkObject*, unsigned long, void* n, void*) { ++*static_cast<int*>(n); });
    viewport->renderWindow()->AddObserver(vtkCommand::EndEvent, counter);
    viewport->resize(320, 240);
    viewport->show();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return renders > 0; })) << "first paint";
    setHead(peakedHead(40.0));
    controller.onStepEntered("head_slicer");
    controller.onAddLayerRequested(20.0);
    vtkActor* ring = module.getHeadLayerHandler()->layers.begin()->second->actor;
    vtkProp* axes = module.getAxesHandler()->axes->actor;
    vtkRenderer* scene = viewport->sceneLayer()->renderer();
    ASSERT_TRUE(scene->HasViewProp(ring));
    EXPECT_TRUE(ring->GetVisibility());

    controller.onStepEntered("head_align");
    controller.onCoordinateAxesToggled(true);
    EXPECT_FALSE(ring->GetVisibility());
    EXPECT_TRUE(scene->HasViewProp(axes));

    for (const char* step : {"import", "cranial_capture"}) {
        SCOPED_TRACE(step);
        const int before = renders;
        controller.onStepEntered(step);
        EXPECT_FALSE(ring->GetVisibility());
        EXPECT_FALSE(scene->HasViewProp(axes) && axes->GetVisibility());
        // Entering asks for a frame; the paint that follows draws it.
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return renders > before; }))
            << "the step is drawn when entered";
    }
    controller.onStepEntered("head_align"); // the switch is still on
    EXPECT_TRUE(scene->HasViewProp(axes) && axes->GetVisibility());
    controller.onStepEntered("head_slicer");
    EXPECT_TRUE(ring->GetVisibility());
    EXPECT_FALSE(scene->HasViewProp(axes) && axes->GetVisibility());
}

TEST_F(HeadClinicalControllerTest, AutomaticPlacementAddsOneSlicePerTurnAroundTheWidestSlice)
{
    struct Case {
        double peak;
        std::vector<double> heights;
    };
    for (const Case& c : {Case {52.0, {0, 10, 20, 30, 40, 52, 60}}, Case {30.0, {0, 10, 20, 30, 40, 60}}}) {
        controller.resetSlices();
        controller.volumeGeneration = 0;
        setHead(peakedHead(c.peak));
        controller.autoPopulateSlicesIfEmpty();
        ASSERT_TRUE(controller.maxScanRunning);
        EXPECT_EQ(slicerPanel->busyText(), Lang::tr("hs_busy_max_scan"));

        const int n = static_cast<int>(c.heights.size());
        std::vector<int> seen;
        QElapsedTimer clock;
        clock.start();
        while (controller.maxScanRunning && clock.elapsed() < 20000) {
            QCoreApplication::processEvents();
            const int rows = static_cast<int>(slicerPanel->rows().size());
            if (rows > 0 && (seen.empty() || seen.back() != rows)) {
                EXPECT_EQ(slicerPanel->busyText(), Lang::tr("hs_busy_slices").arg(rows).arg(n));
                EXPECT_EQ(controller.volumeGeneration, 0u) << "volumes wait for the end of the batch";
                seen.push_back(rows);
            }
        }
        ASSERT_FALSE(controller.maxScanRunning);
        std::vector<int> expectedSeen(static_cast<std::size_t>(n));
        std::iota(expectedSeen.begin(), expectedSeen.end(), 1);
        EXPECT_EQ(seen, expectedSeen) << "one slice per event-loop turn";
        std::vector<double> heights;
        for (const auto& row : slicerPanel->rows())
            heights.push_back(row.z);
        EXPECT_EQ(heights, c.heights);
        EXPECT_EQ(controller.volumeGeneration, 1u);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(slicerPanel->volumes().volumes.size(), n - 1);
    }
}

TEST_F(HeadClinicalControllerTest, PlacementIsSkippedWithSlicesAndAbandonedWhenTheMeshIsReplaced)
{
    setHead(peakedHead(40.0));
    controller.onAddLayerRequested(5.0);
    controller.autoPopulateSlicesIfEmpty();
    EXPECT_FALSE(controller.maxScanRunning);
    ASSERT_TRUE(waitIdle());

    controller.resetSlices();
    // An edit makes the background scanner's result stale, so the controller
    // runs a scan of its own, which the new polydata below overtakes.
    head()->polyData->Modified();
    controller.autoPopulateSlicesIfEmpty();
    ASSERT_TRUE(controller.maxScanRunning);
    setHead(peakedHead(30.0)); // a new polydata while the scan runs
    ASSERT_TRUE(testsupport::processEventsUntil([this] { return !controller.maxScanRunning; }, 20000));
    EXPECT_TRUE(slicer().slices.empty());
    EXPECT_TRUE(slicerPanel->busyText().isEmpty());
}

TEST_F(HeadClinicalControllerTest, FocusLooksDownOnTheSliceAndUnfocusRestoresTheCamera)
{
    setHead(testsupport::MeshFactory::openCylinder(50.0, 200.0, 64, 40));
    controller.onAddLayerRequested(100.0);
    camera()->SetViewAngle(30.0);
    camera()->SetPosition(0.0, -500.0, 100.0);
    camera()->SetFocalPoint(0.0, 0.0, 100.0);
    camera()->SetViewUp(0.0, 0.0, 1.0);

    controller.onFocusSliceRequested(100.0);
    ASSERT_TRUE(controller.sliceFocused);
    double p[3];
    camera()->GetPosition(p);
    EXPECT_NEAR(p[2], 100.0 + 268.7, 0.1); // the contour spans 100 mm
    EXPECT_EQ(head()->mapper->GetClippingPlanes()->GetNumberOfItems(), 1);
    EXPECT_EQ(viewport->hudLegendRows().size(), 6);
    EXPECT_EQ(slicerPanel->focusedZ(), 100.0);
    EXPECT_FALSE(controller.hoverTargets.empty());

    controller.onUnfocusSliceRequested();
    EXPECT_FALSE(controller.sliceFocused);
    camera()->GetPosition(p);
    EXPECT_NEAR(p[1], -500.0, 1e-9);
    EXPECT_EQ(head()->mapper->GetClippingPlanes()->GetNumberOfItems(), 0);
    EXPECT_TRUE(viewport->hudLegendRows().isEmpty());
    EXPECT_EQ(slicerPanel->focusedZ(), -1.0);
}

TEST_F(HeadClinicalControllerTest, LegendRowTogglesOnlyWhileFocusedAndShown)
{
    setHead(testsupport::MeshFactory::openCylinder(50.0, 200.0, 64, 40));
    controller.onAddLayerRequested(100.0);
    Q_EMIT viewport->hudLegendRowToggled(QStringLiteral("D1"));
    EXPECT_TRUE(controller.overlayOn[2]); // nothing focused

    controller.onFocusSliceRequested(100.0);
    controller.onLegendToggled(false);
    Q_EMIT viewport->hudLegendRowToggled(QStringLiteral("D1"));
    EXPECT_TRUE(controller.overlayOn[2]); // legend hidden

    controller.onLegendToggled(true);
    Q_EMIT viewport->hudLegendRowToggled(QStringLiteral("D1"));
    EXPECT_FALSE(controller.overlayOn[2]);
    const HeadSlicer::SliceRecord* slice = slicer().findSlice(controller.focusedSliceId);
    EXPECT_FALSE(slice->diagonal1Actor->GetVisibility());
    EXPECT_FALSE(slice->diagonal1Label->GetVisibility());
    EXPECT_TRUE(slice->diagonal2Actor->GetVisibility());
    EXPECT_FALSE(viewport->hudLegendRows()[2].toMap().value(QStringLiteral("on")).toBool());
    Q_EMIT viewport->hudLegendRowToggled(QStringLiteral("nope"));
    EXPECT_EQ(controller.overlayOn, (std::array<bool, 6> {true, true, false, true, true, true}));
}

TEST_F(HeadClinicalControllerTest, RemovingTheFocusedSliceUnfocusesFirst)
{
    events.watch<HeadSlicerSliceRemovedEvent>("removed");
    setHead(testsupport::MeshFactory::openCylinder(50.0, 200.0, 64, 40));
    controller.onAddLayerRequested(100.0);
    camera()->SetPosition(10.0, -400.0, 50.0);
    controller.onFocusSliceRequested(100.0);
    controller.onRemoveLayerRequested(100.0);
    EXPECT_FALSE(controller.sliceFocused);
    double p[3];
    camera()->GetPosition(p);
    EXPECT_NEAR(p[0], 10.0, 1e-9);
    EXPECT_TRUE(slicer().slices.empty());
    EXPECT_TRUE(module.getHeadLayerHandler()->layers.empty());
    ASSERT_EQ(events.count<HeadSlicerSliceRemovedEvent>(), 1u);
    EXPECT_EQ(events.all<HeadSlicerSliceRemovedEvent>()[0].zHeight, 100.0);
}

TEST_F(HeadClinicalControllerTest, ReslicingAfterAlignmentRefocusesOnlyNonNegativeHeights)
{
    setHead(testsupport::MeshFactory::ellipsoidHead());
    for (double z : {-12.0, 12.0}) {
        controller.resetSlices();
        controller.onAddLayerRequested(z);
        controller.onFocusSliceRequested(z);
        controller.reapplySlicesAfterAlignment();
        EXPECT_EQ(controller.sliceFocused, z >= 0.0) << "z = " << z;
        EXPECT_TRUE(slicer().findSlice(slicer().slices.begin()->first)->hasContour);
    }
    ASSERT_TRUE(waitIdle());
}

// ---- head alignment ------------------------------------------------------------------

class HeadAlignmentControlsTest : public HeadClinicalControllerTest {
protected:
    void placeLandmarks(int count)
    {
        HeadMarkerHandler* markers = module.getHeadMarkerHandler();
        // Ears and nasion below the middle of the head, as on a real scan, so
        // that the three give a head frame with the skull above their plane.
        const double at[3][3] = {{-75.0, 0.0, -20.0}, {75.0, 0.0, -20.0}, {0.0, 90.0, -15.0}};
        for (int i = 0; i < count; ++i)
            markers->placeMarker(3 + i, at[i][0], at[i][1], at[i][2]);
    }
};

TEST_F(HeadAlignmentControlsTest, AlignmentNeedsThreeLandmarks)
{
    events.watch<AlignmentOperationCompletedEvent>("done");
    setHead(testsupport::MeshFactory::ellipsoidHead());
    placeLandmarks(2);
    testsupport::ScopedDialogProvider dialogs;
    {
        const QSignalBlocker blocker(alignPanel->alignButton());
        alignPanel->alignButton()->setChecked(true);
    }
    controller.alignmentDelayMs = 5;
    controller.onHeadAlignmentRequested(true);
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_EQ(events.count<AlignmentOperationCompletedEvent>(), 0u);
    EXPECT_EQ(manager.activeToolId, 13);
    ASSERT_EQ(dialogs->asked.size(), 1u) << "the refusal is said";
    EXPECT_EQ(dialogs->asked[0].text, Lang::tr("hel_align_need_landmarks").arg(2));
    EXPECT_FALSE(alignPanel->alignButton()->isChecked());

    // Nothing was armed: the third marker aligns nothing by itself.
    module.getHeadMarkerHandler()->placeMarker(5, 0.0, 90.0, -15.0);
    controller.onHeadMarkerPlaced(5);
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(commands.undoStack().empty());
    module.getHeadMarkerHandler()->markers.clear();

    placeLandmarks(3);
    {
        const QSignalBlocker blocker(alignPanel->alignButton());
        alignPanel->alignButton()->setChecked(true);
    }
    controller.performHeadAlignment();
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(commands.undoStack().back()->typeId(), "APPLY_HEAD_ALIGNMENT");
    EXPECT_EQ(events.count<AlignmentOperationCompletedEvent>(), 1u);
    EXPECT_FALSE(alignPanel->alignButton()->isChecked());
}

TEST_F(HeadAlignmentControlsTest, AReplayedHistorySkipsOneAutomaticAlignmentOnly)
{
    setHead(testsupport::MeshFactory::ellipsoidHead());
    placeLandmarks(3);
    controller.skipNextAlignment = true;
    controller.performHeadAlignment();
    EXPECT_TRUE(commands.undoStack().empty());
    EXPECT_FALSE(controller.skipNextAlignment);

    controller.skipNextAlignment = true;
    controller.onHeadAlignmentRequested(true); // the user's request clears the skip
    EXPECT_EQ(commands.undoStack().size(), 1u);
}

TEST_F(HeadAlignmentControlsTest, PlacementRealignsAfterTheDelayWhileTheToolIsActive)
{
    setHead(testsupport::MeshFactory::ellipsoidHead());
    placeLandmarks(3);
    controller.alignmentDelayMs = 5;
    controller.onHeadAlignmentRequested(true);
    ASSERT_EQ(commands.undoStack().size(), 1u);

    std::thread worker([this] { controller.onHeadMarkerPlaced(5); }); // from another thread
    worker.join();
    EXPECT_TRUE(testsupport::processEventsUntil([this] { return commands.undoStack().size() == 2u; }));

    manager.setActiveTool(14);
    controller.onHeadMarkerPlaced(5);
    testsupport::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(commands.undoStack().size(), 2u);
}

TEST_F(HeadAlignmentControlsTest, MarkerSizeRegeneratesBoxesAndSpheresAroundTheirCentres)
{
    placeLandmarks(2);
    HeadMarkerHandler* markers = module.getHeadMarkerHandler();
    auto& box = *markers->markers[1];
    box.sphereSource = nullptr;
    box.cubeSource = vtkSmartPointer<vtkCubeSource>::New();
    controller.onMarkerSizeChanged(3.0);
    EXPECT_EQ(markers->markers[0]->sphereSource->GetRadius(), 3.0);
    EXPECT_EQ(box.cubeSource->GetXLength(), 6.0);
    EXPECT_EQ(box.cubeSource->GetZLength(), 6.0);
    double b[6];
    box.mesh->polyData->GetBounds(b);
    EXPECT_NEAR(0.5 * (b[0] + b[1]), 75.0, 1e-9);
    EXPECT_NEAR(b[1] - b[0], 6.0, 1e-9);
    EXPECT_EQ(box.size, 3.0);
    markers->placeMarker(5, 0.0, 0.0, 0.0); // new markers take the size
    EXPECT_NEAR(markers->firstMarkerOfType(5)->sphereSource->GetRadius(), 3.0, 1e-12);
}

TEST_F(HeadAlignmentControlsTest, TranslateModeAttachesTheGizmoOnlyWithAMesh)
{
    CustomInteractorStyle* style = viewport->interactorStyle();
    controller.onTranslateModeToggled(true);
    EXPECT_EQ(style->translateGizmo, nullptr);
    EXPECT_EQ(style->headAlignmentMode, 1);

    setHead(testsupport::MeshFactory::ellipsoidHead());
    controller.onTranslateModeToggled(true);
    ASSERT_NE(style->translateGizmo, nullptr);
    EXPECT_TRUE(style->translateGizmo->isComplete());

    controller.onTranslateModeToggled(false);
    EXPECT_EQ(style->translateGizmo, nullptr);
    EXPECT_FALSE(module.getAxesHandler()->gizmo->isComplete());
    EXPECT_EQ(style->headAlignmentMode, 0);
}

TEST_F(HeadAlignmentControlsTest, RotationRingsInstallAndRemoveTheStylePicker)
{
    setHead(testsupport::MeshFactory::ellipsoidHead());
    CustomInteractorStyle* style = viewport->interactorStyle();
    controller.onHeadRotationRingsToggled(true);
    auto* handler = container.getTool<HeadAlignmentHandler>(13);
    EXPECT_TRUE(handler->ringsShown);
    EXPECT_TRUE(static_cast<bool>(style->ringPickCallback));
    EXPECT_EQ(style->headAlignmentTarget, handler);

    controller.onHeadRotationRingsToggled(false);
    EXPECT_FALSE(handler->ringsShown);
    EXPECT_FALSE(static_cast<bool>(style->ringPickCallback));
    EXPECT_EQ(style->headAlignmentTarget, nullptr);
    EXPECT_EQ(style->activeAlignmentRing, -1);
}

} // namespace

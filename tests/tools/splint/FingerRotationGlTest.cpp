// The finger rotation step's two handlers in an offscreen window of fixed
// size with a known camera: lasso, colours, chains, joints, ring drags,
// typed angles, undo and reset. Events are published as the interactor
// style would.

#include "tools/splint/FingerRotationDragCommand.h"
#include "tools/splint/FingerRotationEvents.h"
#include "tools/splint/FingerRotationHandler.h"
#include "tools/splint/FingerRotationSelectionHandler.h"
#include "tools/splint/FingerRotationToolContext.h"
#include "tools/splint/SplintStepEvents.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/ToolClickEvents.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/RecordingSceneView.h"
#include "viewport/BodyPreviewLayer.h"
#include "viewport/FingerRotationEvents.h"
#include "viewport/GizmoAngleTargetRegistry.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <memory>

namespace {

constexpr int kIndex = 3; // hand: Wrist 1, Thumb 2, Index 3, ...

/// A 100 x 20 mm triangulated strip in z = 0 ("palm" and one "finger"
/// beyond x = 60), seen from +z in an 800 x 300 window at 5 px/mm.
class FingerRotationGlTest : public testing::Test {
protected:
    // Sets up the view in numbers the tests rely on: 51 x 11 points 2 mm apart, with world (50,
    // 10) at the window's centre, pixel (400, 150).
    void SetUp() override
    {
        // The tests compare segment names such as "Wrist", so the language has to be fixed.
        Lang::applyLanguage(QStringLiteral("en"));
        // Code that goes through the singleton and code that uses the context's bus must reach the
        // same bus, so the instance is set before the scene is filled and the handlers are made.
        EventBus::SetInstance(bus);
        scene.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::flatGrid(50, 10, 2.0)));
        window->SetOffScreenRendering(1);
        window->SetSize(800, 300);
        window->AddRenderer(renderer);
        renderer->AddActor(scan()->actor);
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->ParallelProjectionOn();
        camera->SetFocalPoint(50, 10, 0);
        camera->SetPosition(50, 10, 200);
        camera->SetViewUp(0, 1, 0);
        // In a parallel projection the scale is half the visible height: 30 mm up and down fill
        // 300 pixels, hence 5 px/mm.
        camera->SetParallelScale(30.0);
        // The bounds are far deeper than the flat strip, so parts turned out of the plane z = 0
        // are not clipped away.
        renderer->ResetCameraClippingRange(-100, 200, -100, 100, -100, 100);
        context.bus = bus.get();
        context.meshModule = &scene;
        context.commands = &commands;
        context.sceneView = &view;
        context.renderer = [this] { return renderer.Get(); };
        // Stands in for the interactor style and keeps the rings it would be given, so that a test
        // can compare them with the handler's own.
        context.setRingTarget = [this](RotationAxisRings* r, vtkRenderer*) { styleRings = r; };
        selection = std::make_unique<FingerRotationSelectionHandler>(&context);
        rotation = std::make_unique<FingerRotationHandler>(&context);
        // The rotation handler gets its selection handler before either one subscribes, so no
        // event can reach it without one.
        rotation->setSelectionHandler(selection.get());
        selection->subscribeToEvents();
        rotation->subscribeToEvents();
        window->Render();
    }
    void TearDown() override
    {
        // The subscriptions go first, because the bus must not call into a destroyed handler. The
        // rotation handler goes before the selection handler it points to, and the global bus is
        // released last so that destructors can still find it.
        bus->clearSubscriptions();
        rotation.reset();
        selection.reset();
        EventBus::SetInstance(nullptr);
    }

    Mesh* scan() { return scene.getMeshHandler()->meshes.at("default").get(); }
    vtkPolyData* mesh() { return scan()->polyData; }

    // Converts world millimetres to display pixels, counted from the lower left corner. With this
    // camera (60, 10) lands at about (450, 150). The result keeps its fraction; callers round it
    // when an event needs whole pixels.
    splint::DisplayPoint toDisplay(double x, double y, double z = 0.0)
    {
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        const double* d = renderer->GetDisplayPoint();
        return {d[0], d[1]};
    }
    /// The display rectangle around world x0..x1 across the whole strip.
    std::vector<splint::DisplayPoint> band(double x0, double x1)
    {
        // The corners run round the rectangle in order, so they form a simple polygon. The margin
        // of 1 mm above and below keeps the edge rows at y = 0 and y = 20 clearly inside.
        return {toDisplay(x0, -1), toDisplay(x1, -1), toDisplay(x1, 21), toDisplay(x0, 21)};
    }
    // The workspace decides which standard segments exist and the step's activation creates them,
    // so the events must come in this order.
    void openWorkspace(const char* name)
    {
        bus->publish(WorkspaceSelectedEvent {name});
        bus->publish(FingerRotationStepActiveChangedEvent {true});
    }
    // Assigns the points between x0 and x1 to a region without the stroke and edit stages. The
    // lasso acts on the selected region, so the selection has to come first. Odd limits fall
    // between the columns: 59 to 101 takes x = 60..100.
    void fill(int regionId, double x0, double x1)
    {
        bus->publish(FingerRotationRegionSelectedEvent {regionId});
        selection->applyLassoToSelectedRegion(band(x0, x1));
    }
    // Returns a copy, because VTK's GetPoint hands out a pointer to storage that a later call or a
    // deformation may overwrite.
    std::array<double, 3> point(vtkIdType id)
    {
        return {mesh()->GetPoint(id)[0], mesh()->GetPoint(id)[1], mesh()->GetPoint(id)[2]};
    }
    // Finds a grid point by its undeformed position, so it must be called before anything is
    // rotated. Coordinates have to be even, as the spacing is 2 mm; any other position gives -1.
    vtkIdType pointAt(double x, double y)
    {
        for (vtkIdType i = 0; i < mesh()->GetNumberOfPoints(); ++i)
            if (std::abs(mesh()->GetPoint(i)[0] - x) < 1e-9 && std::abs(mesh()->GetPoint(i)[1] - y) < 1e-9)
                return i;
        return -1;
    }
    /// Drags ring 2 (about z, seen face-on) from 45° to 45° + `degrees` about the pivot.
    void dragRing(double degrees)
    {
        // Needs an active segment: at() throws if no region with rings is selected.
        const auto& segment = rotation->segments().at(rotation->activeSegmentId());
        const double r = rotation->ringRadius();
        auto at = [&](double deg) {
            const double a = deg * M_PI / 180.0;
            return toDisplay(segment.pivot[0] + r * std::cos(a), segment.pivot[1] + r * std::sin(a));
        };
        // At 45° the press is clear of ring 0, which is seen edge-on as a vertical line through
        // the pivot and meets ring 2 at 90°. Rounding to whole pixels shifts the press by up to
        // 0.1 mm on each axis, so the dragged angle is only close to the requested one.
        const auto press = at(45.0);
        bus->publish(FingerRotationDragStartedEvent {int(std::lround(press[0])), int(std::lround(press[1]))});
        for (int step = 1; step <= 5; ++step) { // never ending inside the 30-degree lock
            // For 40 degrees the moves go to 53°, 61°, 69°, 77° and 85°.
            const auto move = at(45.0 + degrees * step / 5.0);
            bus->publish(
                FingerRotationDragUpdatedEvent {int(std::lround(move[0])), int(std::lround(move[1]))});
        }
        bus->publish(FingerRotationDragFinishedEvent {});
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    CommandManager commands;
    testsupport::RecordingSceneView view;
    vtkNew<vtkRenderWindow> window;
    vtkNew<vtkRenderer> renderer;
    // Declared before the handlers, which keep a pointer to it, and therefore destroyed after
    // them.
    FingerRotationToolContext context;
    RotationAxisRings* styleRings = nullptr;
    std::unique_ptr<FingerRotationSelectionHandler> selection;
    std::unique_ptr<FingerRotationHandler> rotation;
    // Built from the bus, so it has to be declared after it.
    testsupport::EventRecorder recorder {*bus};
};

TEST_F(FingerRotationGlTest, StepEntryCreatesTheHandSegmentsOnceInPaletteColours)
{
    recorder.watch<FingerRotationSelectionAddedEvent>("added");
    openWorkspace("Splint");
    // Leaving and entering again must find the existing segments and not add another six.
    bus->publish(FingerRotationStepActiveChangedEvent {false});
    bus->publish(FingerRotationStepActiveChangedEvent {true});
    const auto added = recorder.all<FingerRotationSelectionAddedEvent>();
    ASSERT_EQ(added.size(), 6u) << "a second entry creates none";
    const char* names[] = {"Wrist", "Thumb", "Index", "Middle", "Ring", "Pinky"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(added[i].regionId, i + 1);
        EXPECT_EQ(added[i].name, names[i]);
        const auto& c = FingerRotationSelectionHandler::segmentPalette()[static_cast<std::size_t>(i)];
        EXPECT_EQ((std::array<int, 3> {added[i].r, added[i].g, added[i].b}),
            (std::array<int, 3> {c[0], c[1], c[2]}));
    }
    bus->publish(FingerRotationAddRegionRequestedEvent {});
    // The name counts added regions only, so the seventh region is "Region 1", and its colour
    // starts at the first palette entry again.
    EXPECT_EQ(selection->regions().back().name, "Region 1");
    EXPECT_EQ(selection->regions().back().colour, FingerRotationSelectionHandler::segmentPalette()[0]);

    recorder.watch<FingerRotationSelectionRemovedEvent>("removed");
    // Selecting the same workspace again still clears the list: six standard segments and the
    // added one, each with its own removal event.
    bus->publish(WorkspaceSelectedEvent {"Splint"});
    EXPECT_EQ(recorder.count<FingerRotationSelectionRemovedEvent>(), 7u);
    EXPECT_TRUE(selection->regions().empty());
    bus->publish(FingerRotationStepActiveChangedEvent {true});
    EXPECT_EQ(selection->regions().front().id, 1) << "ids restart at 1";

    bus->publish(WorkspaceSelectedEvent {"Lower Extremity"});
    bus->publish(FingerRotationStepActiveChangedEvent {true});
    EXPECT_TRUE(selection->regions().empty()) << "no strategy, no standard segments";
}

TEST_F(FingerRotationGlTest, LassoStrokeIsEditedAndConfirmedIntoTheSelectedRegion)
{
    recorder.watch<FingerRotationLassoEditModeChangedEvent>("mode");
    openWorkspace("Splint");
    selection->activate();
    bus->publish(FingerRotationRegionSelectedEvent {kIndex});
    // Too short a stroke gives no polygon.
    bus->publish(FingerRotationSelectionLassoStartedEvent {10, 10});
    bus->publish(FingerRotationSelectionLassoUpdatedEvent {20, 20});
    bus->publish(FingerRotationSelectionLassoFinishedEvent {});
    EXPECT_EQ(recorder.count<FingerRotationLassoEditModeChangedEvent>(), 0u);

    // A 40-point stroke around x 59..101.
    const auto r = band(59, 101);
    std::vector<splint::DisplayPoint> stroke;
    // Ten points on each side, starting at its first corner. The lower side runs from about pixel
    // 445 to 655 in steps of 21. The start is not repeated at the end, so the stroke is left open.
    for (int side = 0; side < 4; ++side)
        for (int k = 0; k < 10; ++k) {
            const auto& a = r[static_cast<std::size_t>(side)];
            const auto& b = r[static_cast<std::size_t>((side + 1) % 4)];
            stroke.push_back({a[0] + (b[0] - a[0]) * k / 10.0, a[1] + (b[1] - a[1]) * k / 10.0});
        }
    // The casts cut fractions off and can move the stroke by almost a pixel. The band ends 1 mm,
    // or 5 pixels, beyond the outer columns, so no vertex is lost.
    bus->publish(FingerRotationSelectionLassoStartedEvent {int(stroke[0][0]), int(stroke[0][1])});
    for (std::size_t i = 1; i < stroke.size(); ++i)
        bus->publish(FingerRotationSelectionLassoUpdatedEvent {int(stroke[i][0]), int(stroke[i][1])});
    bus->publish(FingerRotationSelectionLassoFinishedEvent {});
    ASSERT_TRUE(selection->lassoEditMode());
    // The stroke's 40 points are reduced to 24 editable vertices with one handle each.
    ASSERT_EQ(selection->lassoEditOverlay().polygon().size(), 24u);
    EXPECT_EQ(selection->lassoEditOverlay().handles()->GetNumberOfCells(), 24);

    // Dragging a handle moves that polygon vertex.
    const auto first = selection->lassoEditOverlay().polygon()[0];
    // The press is 3 pixels beside the handle, well within the grab distance.
    bus->publish(FingerRotationLassoEditGrabRequestedEvent {int(first[0]) + 3, int(first[1])});
    EXPECT_EQ(selection->grabbedHandle(), 0);
    EXPECT_EQ(selection->lassoEditOverlay().highlighted(), 0);
    // The vertex goes to the pointer itself; the 3 pixels between press and handle are not carried
    // along. The exact comparison needs a first vertex on whole pixels, which the cast stroke
    // provides.
    bus->publish(FingerRotationLassoEditMoveEvent {int(first[0]) - 20, int(first[1]) - 20});
    EXPECT_EQ(
        selection->lassoEditOverlay().polygon()[0], (splint::DisplayPoint {first[0] - 20, first[1] - 20}));
    // Puts the vertex back, so that the confirmed polygon is again the full band.
    bus->publish(FingerRotationLassoEditMoveEvent {int(first[0]), int(first[1])});
    bus->publish(FingerRotationLassoEditReleaseEvent {});
    EXPECT_EQ(selection->grabbedHandle(), -1);
    EXPECT_EQ(selection->lassoEditOverlay().highlighted(), -1);

    recorder.watch<FingerRotationSelectionContentChangedEvent>("content");
    bus->publish(FingerRotationLassoEditConfirmRequestedEvent {});
    EXPECT_FALSE(selection->lassoEditMode());
    const auto& index = selection->regions()[2];
    EXPECT_EQ(index.vertexIds.size(), 21u * 11u) << "columns x = 60..100";
    const auto content = recorder.all<FingerRotationSelectionContentChangedEvent>();
    // One event for each of the six regions, not only for the one that changed; index 2 is the
    // Index finger, whose id is 3.
    ASSERT_EQ(content.size(), 6u);
    EXPECT_TRUE(content[2].hasVertices);
    EXPECT_FALSE(content[1].hasVertices);

    // Confirm with no region selected only closes the polygon.
    selection->enterLassoEdit(band(0, 50));
    // The id -1 clears the selection. The polygon covers points from x = 0 to 50, so a confirm
    // that wrongly fell back to the first region would fill it.
    bus->publish(FingerRotationRegionSelectedEvent {-1});
    bus->publish(FingerRotationLassoEditConfirmRequestedEvent {});
    EXPECT_EQ(selection->regions()[0].vertexIds.size(), 0u);
}

TEST_F(FingerRotationGlTest, HandlesAreGrabbedWithinTwelvePixelsPreferringTheLaterOne)
{
    splint::LassoEditOverlay overlay;
    overlay.show(renderer, {{100, 100}, {200, 100}, {124, 200}, {100, 124}});
    // The limit is inclusive: 112 is exactly 12 pixels from the handle at 100.
    EXPECT_EQ(overlay.handleAt(112, 100, 12), 0);
    EXPECT_EQ(overlay.handleAt(112.1, 100, 12), -1);
    // Both handles are sqrt(12² + 12²), about 16.97 pixels, away and so just within 17.
    EXPECT_EQ(overlay.handleAt(112, 112, 17), 3) << "equally near handles 0 and 3: the later one";
    // A hidden overlay must not be grabbed, even exactly where a handle was.
    overlay.hide(renderer);
    EXPECT_EQ(overlay.handleAt(100, 100, 12), -1);
}

TEST_F(FingerRotationGlTest, RegionColoursGoBackWhenTheStepEndsAndOtherScalarsAreKept)
{
    // The scan carries float scalars of its own, which "Colors" must not destroy.
    auto temperature = vtkSmartPointer<vtkFloatArray>::New();
    temperature->SetName("Temperature");
    temperature->SetNumberOfTuples(mesh()->GetNumberOfPoints());
    temperature->Fill(36.5);
    mesh()->GetPointData()->SetScalars(temperature);
    openWorkspace("Splint");
    selection->activate();
    fill(kIndex, 59, 101);
    fill(4, 79, 101); // Middle takes the tip from Index
    // The cast gives null if the active scalars are still the float array, so it also shows that
    // the colours took over.
    auto* colours = vtkUnsignedCharArray::SafeDownCast(mesh()->GetPointData()->GetScalars());
    ASSERT_TRUE(colours);
    EXPECT_STREQ(colours->GetName(), "Colors");
    const auto tip = pointAt(100, 10);
    const auto mid = pointAt(70, 10);
    const auto palm = pointAt(10, 10);
    // There are three components for each point, so 3 * id is the point's red value.
    EXPECT_EQ(colours->GetValue(3 * tip), FingerRotationSelectionHandler::segmentPalette()[3][0]);
    EXPECT_EQ(colours->GetValue(3 * mid), FingerRotationSelectionHandler::segmentPalette()[2][0]);
    EXPECT_EQ(colours->GetValue(3 * palm), 255) << "white base colour of the actor";
    // The Index had the 21 columns from 60 to 100. The Middle took the 11 from 80 on, which leaves
    // 60 to 78, ten columns of 11 points.
    EXPECT_EQ(selection->regions()[2].vertexIds.size(), 10u * 11u) << "the overlap moved to the Middle";

    bus->publish(FingerRotationStepActiveChangedEvent {false});
    // The pointers are compared: the very same array has to come back, not a copy of its values.
    EXPECT_EQ(mesh()->GetPointData()->GetScalars(), temperature.Get())
        << "the scan's own scalars are active again";
    bus->publish(FingerRotationStepActiveChangedEvent {true});
    // Fetched again, because the active array was switched away in between and may be a new
    // object.
    colours = vtkUnsignedCharArray::SafeDownCast(mesh()->GetPointData()->GetScalars());
    ASSERT_TRUE(colours);
    EXPECT_EQ(colours->GetValue(3 * tip), FingerRotationSelectionHandler::segmentPalette()[3][0]);

    // Deleting the Middle hands its vertices back to the base colour; a
    // standard segment stays in the list.
    bus->publish(FingerRotationSelectionRemoveRequestedEvent {4});
    EXPECT_EQ(selection->regions().size(), 6u);
    EXPECT_TRUE(selection->regions()[3].vertexIds.empty());
    EXPECT_EQ(colours->GetValue(3 * tip), 255);
}

TEST_F(FingerRotationGlTest, FootSegmentsMoveTheirSuccessorsAndTheShankNever)
{
    openWorkspace("AFO");
    ASSERT_EQ(selection->regions().size(), 4u);
    // Columns x = 40..60. The bands below meet at odd positions, so no column belongs to two
    // segments.
    fill(2, 39, 61); // Ankle
    // Taken before the later segments have points: an empty successor adds nothing and must not
    // make the query fail.
    const auto ankleOnly = selection->rotationVertexIds(2);
    EXPECT_EQ(ankleOnly.size(), selection->regions()[1].vertexIds.size()) << "Heel and Toes still empty";
    fill(1, -1, 39); // Shank
    fill(3, 61, 81); // Heel
    fill(4, 81, 101); // Toes
    // The Shank is the fixed root of the chain, so it yields nothing to rotate although it now has
    // vertices.
    EXPECT_TRUE(selection->rotationVertexIds(1).empty());
    auto all = selection->rotationVertexIds(2);
    // unique only finds neighbouring duplicates, so the ids have to be sorted first.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end()) << "each id once";
    // The Ankle brings 11 columns and the Heel and the Toes 10 each, 31 in all; the Shank's 20
    // columns stay out.
    EXPECT_EQ(all.size(), 31u * 11u) << "x = 40..100";
    // An unknown id gives an empty list and no error.
    EXPECT_EQ(selection->rotationVertexIds(99).size(), 0u);

    rotation->activate();
    bus->publish(FingerRotationRegionSelectedEvent {1});
    EXPECT_FALSE(rotation->rings().attached) << "the chain's root has no segment and shows no rings";
}

TEST_F(FingerRotationGlTest, JointClicksSplitARegionIntoNestedSubRegions)
{
    openWorkspace("Splint");
    selection->activate();
    fill(kIndex, 59, 101);
    recorder.watch<FingerRotationAddJointModeChangedEvent>("joint");
    recorder.watch<FingerRotationSelectionAddedEvent>("added");
    bus->publish(FingerRotationAddJointModeToggleRequestedEvent {true, kIndex});
    auto click = [&](double x, double y) {
        const auto d = toDisplay(x, y);
        bus->publish(FingerRotationJointPointClickedEvent {int(std::lround(d[0])), int(std::lround(d[1]))});
    };
    click(73, 10);
    click(40, 10); // on the palm, 20 mm from the region: beyond max(1, 0.04 x 102) mm
    click(87, 10);
    // Only the clicks at x = 73 and x = 87 count. The 102 in the tolerance is the strip's
    // diagonal, sqrt(100² + 20²), which makes the limit about 4.1 mm.
    EXPECT_EQ(selection->jointPoints().size(), 2u);
    ASSERT_EQ(selection->jointMarkers().size(), 2u);
    // The split happens when the mode is switched off, with the joints gathered until then; the
    // markers go at the same moment.
    bus->publish(FingerRotationAddJointModeToggleRequestedEvent {false, kIndex});
    EXPECT_TRUE(selection->jointMarkers().empty());
    const auto added = recorder.all<FingerRotationSelectionAddedEvent>();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].name, "Index.1");
    EXPECT_EQ(added[1].name, "Index.2");
    EXPECT_EQ((std::array<int, 3> {added[0].r, added[0].g, added[0].b}), (std::array<int, 3> {255, 150, 57}));
    EXPECT_EQ((std::array<int, 3> {added[1].r, added[1].g, added[1].b}), (std::array<int, 3> {214, 80, 0}));
    EXPECT_EQ(added[0].parentId, kIndex);
    const auto& regions = selection->regions();
    EXPECT_TRUE(regions[2].locked);
    EXPECT_EQ(regions[2].vertexIds.size(), 21u * 11u) << "the parent keeps its vertices";
    // Each sub-region reaches from its joint to the tip, so the first contains the second. Cut
    // apart at 73 and 87 instead, both would have seven columns (74..86 and 88..100) and the
    // comparison would fail.
    EXPECT_GT(regions[6].vertexIds.size(), regions[7].vertexIds.size());
    const auto joint = recorder.all<FingerRotationAddJointModeChangedEvent>();
    ASSERT_EQ(joint.size(), 2u);
    EXPECT_FALSE(joint[1].active);
    // An ordinary end of the mode names the region that was split, unlike the abandoned one
    // further down, which reports -1.
    EXPECT_EQ(joint[1].regionId, kIndex);

    // Deleting one sub-region removes its siblings and unlocks the parent.
    bus->publish(FingerRotationSelectionRemoveRequestedEvent {regions[7].id});
    // Two sub-regions are gone from the eight, although only the second was named in the request.
    EXPECT_EQ(selection->regions().size(), 6u);
    EXPECT_FALSE(selection->regions()[2].locked);

    // Leaving the tool in add-joint mode drops the joints without a split.
    bus->publish(FingerRotationAddJointModeToggleRequestedEvent {true, kIndex});
    click(80, 10);
    selection->deactivate();
    EXPECT_EQ(recorder.all<FingerRotationAddJointModeChangedEvent>().back().regionId, -1);
    EXPECT_EQ(selection->regions().size(), 6u);
}

// The parameter tells whether a body preview layer exists, which has to follow the deformation
// along with the mesh.
class FingerRotationDragGlTest : public FingerRotationGlTest, public testing::WithParamInterface<bool> { };

TEST_P(FingerRotationDragGlTest, RingDragBendsTheFingerAndIsOneUndoStep)
{
    BodyPreviewLayer preview;
    if (GetParam()) {
        // Built from the undeformed mesh, and its points keep the mesh's ids, so the same id can
        // be looked up in both.
        preview.build(mesh(), renderer);
        context.bodyPreview = &preview;
    }
    openWorkspace("Splint");
    fill(kIndex, 59, 101);
    const vtkIdType tip = pointAt(100, 10);
    // This point is 2 mm before the region's first column, close enough to be pulled along by the
    // soft transition.
    const vtkIdType outside = pointAt(58, 10);
    const vtkIdType far = pointAt(0, 10);
    const auto original = point(tip);
    rotation->activate();
    bus->publish(FingerRotationRegionSelectedEvent {kIndex});
    ASSERT_TRUE(rotation->rings().attached);
    EXPECT_EQ(styleRings, &rotation->rings());
    // While its rings are shown the handler is also the target for typed angles.
    EXPECT_EQ(GizmoAngleTargetRegistry::instance().active(), rotation.get());
    const auto& segment = rotation->segments().at(kIndex);
    // The pivot sits at the region's first column, where the finger meets the palm, so the tip
    // turns on a radius of 40 mm.
    EXPECT_NEAR(segment.pivot[0], 60.0, 1e-9);

    dragRing(40.0);
    ASSERT_EQ(commands.undoStack().size(), 1u);
    const auto bent = point(tip);
    const double shown = rotation->gizmoAxes()[2].value;
    EXPECT_NEAR(shown, 40.0, 1.0) << "the shown total; whole pixels limit the precision";
    // The expected position is computed from the shown angle and not from 40, so the pixel
    // rounding of the drag drops out and the tolerance can be tight. At exactly 40° the tip would
    // be near (90.64, 35.71).
    const double a = shown * M_PI / 180.0;
    EXPECT_NEAR(bent[0], 60.0 + 40.0 * std::cos(a), 1e-6) << "weight 1 at the tip: a rigid turn";
    EXPECT_NEAR(bent[1], 10.0 + 40.0 * std::sin(a), 1e-6);
    const auto base = point(outside);
    EXPECT_NE(base[1], 10.0) << "the band outside the region follows partly";
    EXPECT_NEAR(point(far)[1], 10.0, 1e-12) << "the palm's far end stays";
    if (GetParam()) {
        EXPECT_NEAR(preview.polyData->GetPoint(tip)[1], bent[1], 1e-9);
    }

    ASSERT_TRUE(commands.undo());
    // Exact equality on purpose: merely turning back by the opposite angle would in general leave
    // rounding errors.
    EXPECT_EQ(point(tip), original);
    if (GetParam()) {
        EXPECT_NEAR(preview.polyData->GetPoint(tip)[1], original[1], 1e-9);
    }
    ASSERT_TRUE(commands.redo());
    EXPECT_NEAR(point(tip)[1], bent[1], 1e-9);

    // Reset returns to the shape before the first rotation, as one undo step.
    bus->publish(FingerRotationResetRequestedEvent {});
    EXPECT_EQ(point(tip), original);
    // Undoing the reset has to bring back the bent shape, so the reset must have recorded the
    // points it replaced.
    ASSERT_TRUE(commands.undo());
    EXPECT_NEAR(point(tip)[1], bent[1], 1e-9);
    const std::size_t records = commands.undoStack().size();
    bus->publish(FingerRotationResetRequestedEvent {}); // nothing rotated since the reset
    EXPECT_EQ(commands.undoStack().size(), records);
}

// Runs the drag test twice, without and with the preview layer.
INSTANTIATE_TEST_SUITE_P(BodyPreview, FingerRotationDragGlTest, testing::Bool());

TEST_F(FingerRotationGlTest, TypedAnglesRotateAndUndoStillRestoresTheMeshAfterTheHandlerWent)
{
    openWorkspace("Splint");
    fill(kIndex, 59, 101);
    const vtkIdType tip = pointAt(100, 10);
    const auto original = point(tip);
    rotation->activate();
    bus->publish(FingerRotationRegionSelectedEvent {kIndex});
    // What is typed between begin and end forms one undo step, however many values are set.
    rotation->beginAngleInput(2);
    // A quarter turn about z moves the tip from (100, 10) to (60, 50), straight above the pivot.
    rotation->setAngle(2, 90.0);
    EXPECT_NEAR(point(tip)[0], 60.0, 1e-6);
    EXPECT_NEAR(point(tip)[1], 50.0, 1e-6);
    // A value that is not a number is ignored. The angle stays at 90, as the redo at the end of
    // the test confirms.
    rotation->setAngle(2, std::nan(""));
    rotation->endAngleInput(2, true);
    ASSERT_EQ(commands.undoStack().size(), 1u);

    // Cancelled typing records nothing.
    rotation->beginAngleInput(0);
    // The preview turns the mesh at once, so cancelling first sets the angle back to 0 and then
    // ends the input without accepting it.
    rotation->setAngle(0, 20.0);
    rotation->setAngle(0, 0.0);
    rotation->endAngleInput(0, false);
    EXPECT_EQ(commands.undoStack().size(), 1u);

    // The handler is destroyed by hand below, so the bus has to forget it first, just as in
    // TearDown.
    bus->clearSubscriptions();
    rotation.reset(); // the workspace's handler goes; its command stays in the history
    // A destroyed handler must not stay registered, or the next typed angle would go to a dead
    // object.
    EXPECT_EQ(GizmoAngleTargetRegistry::instance().active(), nullptr);
    // The command has to work from what it holds itself, since the handler that created it no
    // longer exists.
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(point(tip), original);
    ASSERT_TRUE(commands.redo());
    EXPECT_NEAR(point(tip)[1], 50.0, 1e-6);
}

TEST_F(FingerRotationGlTest, RingsSeenEdgeOnOrMissedStartNoDrag)
{
    openWorkspace("Splint");
    fill(kIndex, 59, 101);
    // Filling has already selected the Index, so activation shows its rings without another
    // selection event.
    rotation->activate();
    // The pivot lies near pixel (450, 150), so this corner of the window is out of reach of the
    // rings.
    bus->publish(FingerRotationDragStartedEvent {5, 5}); // far from every ring
    EXPECT_FALSE(rotation->dragging());
    // Ring 0 (about x) is seen edge-on from +z: a press on it starts nothing.
    const auto& segment = rotation->segments().at(rotation->activeSegmentId());
    // The topmost point of ring 0 is also the 90° point of ring 2, which may well take the press.
    // The check is therefore only that axis 0 is not the active one, not that no drag began.
    const auto onRing0 = toDisplay(segment.pivot[0], segment.pivot[1] + rotation->ringRadius());
    bus->publish(FingerRotationDragStartedEvent {int(std::lround(onRing0[0])), int(std::lround(onRing0[1]))});
    EXPECT_NE(rotation->activeAxis(), 0);
    // Ends a drag that ring 2 may have started. The pointer never moved, so nothing may reach the
    // history.
    bus->publish(FingerRotationDragFinishedEvent {});
    EXPECT_EQ(commands.undoStack().size(), 0u);

    // Deselecting must detach the rings, empty the axis list and give up the angle target
    // together, so that no typed angle can reach a segment that is no longer shown.
    bus->publish(FingerRotationRegionSelectedEvent {-1});
    EXPECT_FALSE(rotation->rings().attached);
    EXPECT_TRUE(rotation->gizmoAxes().empty());
    EXPECT_EQ(GizmoAngleTargetRegistry::instance().active(), nullptr);
}

} // namespace

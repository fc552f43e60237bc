/*
 * Drives the cleanup brush end to end, with bus events going in and the scan's mask array, its
 * mapper colours and the undo stack coming out. The fixture puts a two-sheet plate in front of a
 * fixed camera, so a stroke can be given in world coordinates and projected to the pixels the
 * events carry. Bus, scene, command history and tool are shared by a test's steps, and the tool
 * must be registered and active before a stroke counts. The last test leaves out tool and bus and
 * calls the mask painting functions directly on a plate.
 */
#include "tools/import/ImportCleanupTool.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/RecordingSceneView.h"
#include "tools/import/CleanupMaskPaint.h"
#include "tools/import/CleanupMaskStrokeCommand.h"
#include "viewport/BrushStrokeEvents.h"
#include "core/ViewportEvents.h"

#include <gtest/gtest.h>

#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkStaticPointLocator.h>
#include <vtkUnsignedCharArray.h>

#include <QtGlobal>

#include <array>
#include <memory>

namespace {

constexpr int kGrid = 40; ///< quads per side of each sheet
constexpr double kSpacing = 1.0; ///< mm

/// A thin plate: two 40 x 40 mm sheets 2 mm apart (z = +1 facing +z, z = -1
/// facing -z) with point normals, and an "RGB" colour array that the mapper
/// shows before any cleanup.
vtkSmartPointer<vtkPolyData> thinPlate()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetName("Normals");
    normals->SetNumberOfComponents(3);
    auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
    colours->SetName("RGB");
    colours->SetNumberOfComponents(3);
    // 40 quads need 41 points per side, so a sheet has 41 x 41 = 1681 points and 40 x 40 x 2 =
    // 3200 triangles.
    const int side = kGrid + 1;
    for (int sheet = 0; sheet < 2; ++sheet) {
        const double z = sheet == 0 ? 1.0 : -1.0;
        // Index of the sheet's first point: 0 for the top one, 1681 for the bottom one. The sheets
        // share no points, so a mark on one cannot reach the other through a common vertex.
        const vtkIdType first = points->GetNumberOfPoints();
        for (int j = 0; j < side; ++j) {
            for (int i = 0; i < side; ++i) {
                points->InsertNextPoint(i * kSpacing, j * kSpacing, z);
                // z is +1 or -1, so it serves as the unit normal's z component as well as the
                // height.
                normals->InsertNextTuple3(0.0, 0.0, z);
                colours->InsertNextTuple3(200, 40 * sheet, 40);
            }
        }
        for (int j = 0; j < kGrid; ++j) {
            for (int i = 0; i < kGrid; ++i) {
                // Corners run a, b, c, d around the quad. On the bottom sheet with j = 2 and i =
                // 3, a = 1681 + 82 + 3 = 1766, b = 1767, c = 1808 and d = 1807.
                const vtkIdType a = first + j * side + i;
                const vtkIdType b = a + 1;
                const vtkIdType c = a + side + 1;
                const vtkIdType d = a + side;
                const vtkIdType t1[3] = {a, b, c};
                const vtkIdType t2[3] = {a, c, d};
                // The bottom sheet swaps the last two corners, which turns the winding round so
                // that its triangles face -z like their normals.
                const vtkIdType r1[3] = {a, c, b};
                const vtkIdType r2[3] = {a, d, c};
                polys->InsertNextCell(3, sheet == 0 ? t1 : r1);
                polys->InsertNextCell(3, sheet == 0 ? t2 : r2);
            }
        }
    }
    auto plate = vtkSmartPointer<vtkPolyData>::New();
    plate->SetPoints(points);
    plate->SetPolys(polys);
    plate->GetPointData()->SetNormals(normals);
    // Added as a plain named array, not as the active scalars, which is why showScan() has to
    // select it by name.
    plate->GetPointData()->AddArray(colours);
    return plate;
}

/// The plate seen from +z in a 400 x 400 view; brush positions are computed
/// from world points. The scan's mapper shows its "RGB" array.
class ImportCleanupToolTest : public testing::Test {
protected:
    // The scan's actor joins the renderer before the clipping range is computed, because that
    // range is taken from the visible props. The tool is activated here, so a test that wants it
    // off must deactivate it itself.
    ImportCleanupToolTest()
    {
        EventBus::SetInstance(bus);
        window->SetSize(400, 400);
        window->AddRenderer(renderer);
        scene.getMeshHandler()->setMesh("default", Mesh(thinPlate()));
        showScan();
        // The camera stands 200 mm above the plate's centre and looks down -z: the top sheet faces
        // it and the bottom sheet faces away.
        vtkCamera* camera = renderer->GetActiveCamera();
        camera->SetFocalPoint(20, 20, 0);
        camera->SetPosition(20, 20, 200);
        camera->SetViewUp(0, 1, 0);
        renderer->ResetCameraClippingRange();

        ImportCleanupDependencies deps;
        deps.sceneModel = &scene;
        deps.commands = &commands;
        deps.bus = bus.get();
        deps.sceneView = &view;
        deps.renderer = renderer;
        tool = std::make_unique<ImportCleanupTool>(deps);
        // Counts runs of the hook. Undoing a cut runs it too, as the apply test checks.
        tool->afterApply = [this] { ++afterApplyCalls; };
        tool->registerEvents();
        tool->activate();
        recorder.watch<CleanupMaskChangedEvent>("mask");
    }
    ~ImportCleanupToolTest() override
    {
        // The tool goes first, while the bus, scene and renderer it was given still exist.
        // Clearing the process-wide instance keeps the next test from reaching this test's bus.
        tool.reset();
        bus->clearSubscriptions();
        EventBus::SetInstance(nullptr);
    }

    // Looks the mesh up anew on each call, so a test holds no pointer across a cut or an undo.
    // at() throws if there is no "default" mesh.
    Mesh* scan() { return scene.getMeshHandler()->meshes.at("default").get(); }
    void showScan()
    {
        Mesh* mesh = scan();
        mesh->mapper->ScalarVisibilityOn();
        mesh->mapper->SetScalarModeToUsePointFieldData();
        mesh->mapper->SelectColorArray("RGB");
        renderer->AddActor(mesh->actor);
    }
    std::array<double, 2> displayOf(double x, double y, double z)
    {
        // The point is homogeneous, hence w = 1. The result is in display pixels counted from the
        // lower left corner of the window.
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        double d[3];
        renderer->GetDisplayPoint(d);
        return {d[0], d[1]};
    }
    /// One stroke of the brush from world point a to b on the top sheet.
    void stroke(std::array<double, 2> a, std::array<double, 2> b, bool erase = false)
    {
        // Both ends are projected at z = 1, the height of the top sheet, so the pick ray meets the
        // plate at the x and y asked for.
        const auto start = displayOf(a[0], a[1], 1.0);
        const auto end = displayOf(b[0], b[1], 1.0);
        bus->publish(ImportCleanupStartedEvent {start[0], start[1], erase});
        // The update event takes whole pixels, so the end of a stroke may lie up to a pixel short
        // of b. Tests therefore use ranges, not exact point counts, for painted areas.
        bus->publish(ImportCleanupUpdatedEvent {int(end[0]), int(end[1])});
        bus->publish(ImportCleanupFinishedEvent {});
    }
    // Null as long as the scan carries no mask array, which differs from a mask that is all zero.
    vtkFloatArray* mask() { return cleanupMaskOf(scan()->polyData); }
    /// Marked points (value >= 0.5) on the top (z > 0) and bottom sheet.
    std::array<int, 2> marked()
    {
        // A missing mask also gives {0, 0}; a test that must tell the two apart asks mask()
        // itself.
        std::array<int, 2> counts {0, 0};
        vtkFloatArray* m = mask();
        for (vtkIdType i = 0; m && i < m->GetNumberOfValues(); ++i) {
            if (m->GetValue(i) >= 0.5f)
                ++counts[scan()->polyData->GetPoint(i)[2] > 0 ? 0 : 1];
        }
        return counts;
    }
    // The mapper may have no array name, and building a std::string from a null pointer is
    // undefined, hence the check.
    std::string colourArray() { return scan()->mapper->GetArrayName() ? scan()->mapper->GetArrayName() : ""; }

    // Declared first because the recorder below binds to *bus during construction; members are
    // destroyed in reverse, so the bus also outlives it.
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule scene;
    CommandManager commands;
    testsupport::RecordingSceneView view;
    vtkSmartPointer<vtkRenderer> renderer = vtkSmartPointer<vtkRenderer>::New();
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> window
        = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    std::unique_ptr<ImportCleanupTool> tool;
    testsupport::EventRecorder recorder {*bus};
    int afterApplyCalls = 0;
};

TEST_F(ImportCleanupToolTest, AStrokeMarksFrontFacingPointsAndIsOneUndoableCommand)
{
    bus->publish(ImportCleanupBrushSizeChangedEvent {0.0}); // ignored
    bus->publish(ImportCleanupBrushSizeChangedEvent {-3.0}); // ignored
    EXPECT_DOUBLE_EQ(tool->brushRadius(), 8.0);
    bus->publish(ImportCleanupBrushSizeChangedEvent {4.0});

    stroke({10, 20}, {30, 20});
    // More than 40 points means a real band: a single row holds 21 points on the 20 mm segment and
    // a radius of 4 adds at most 4 at each end, 29 in all.
    const auto afterStroke = marked();
    EXPECT_GT(afterStroke[0], 40); // the band under the stroke on the top sheet
    EXPECT_EQ(afterStroke[1], 0); // the bottom sheet faces away, 2 mm below
    EXPECT_EQ(colourArray(), kCleanupMaskArrayName); // tinted while attached
    ASSERT_EQ(commands.undoStack().size(), 1u);
    EXPECT_EQ(commands.undoStack().back()->typeId(), "CLEANUP_MASK_STROKE");

    // A copy of the values, since undo and redo write to the mask itself and a pointer would show
    // the changed state.
    std::vector<float> painted(mask()->GetPointer(0), mask()->GetPointer(0) + mask()->GetNumberOfValues());
    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(marked(), (std::array<int, 2> {0, 0}));
    // The recorder has watched since the fixture was built, so the stroke and its undo account for
    // one event together.
    EXPECT_EQ(recorder.count<CleanupMaskChangedEvent>(), 1u);
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(std::vector<float>(mask()->GetPointer(0), mask()->GetPointer(0) + mask()->GetNumberOfValues()),
        painted);

    // Erasing over unmarked points changes nothing and records nothing.
    stroke({5, 35}, {35, 35}, true);
    // With radius 4 this path reaches from y = 31 to 39, while the marks lie around y = 20, so the
    // two do not meet.
    EXPECT_EQ(commands.undoStack().size(), 1u);
    // Erasing over the marks is a stroke of its own.
    stroke({10, 20}, {30, 20}, true);
    EXPECT_EQ(marked(), (std::array<int, 2> {0, 0}));
    EXPECT_EQ(commands.undoStack().size(), 2u);
}

TEST_F(ImportCleanupToolTest, InactiveToolAndMissedPicksPaintNothing)
{
    tool->deactivate();
    stroke({10, 20}, {30, 20});
    // Not merely a clear mask: a stroke on the inactive tool does not even create the array.
    EXPECT_EQ(mask(), nullptr);
    EXPECT_TRUE(commands.undoStack().empty());

    tool->activate();
    // At VTK's default 30 degree view angle about 107 mm fit into 400 pixels here, so the plate
    // covers roughly pixels 125 to 275 and (2, 2) misses it.
    bus->publish(ImportCleanupStartedEvent {2.0, 2.0, false}); // the corner of the view: no surface
    bus->publish(ImportCleanupFinishedEvent {});
    EXPECT_EQ(marked(), (std::array<int, 2> {0, 0}));
    EXPECT_TRUE(commands.undoStack().empty());
}

TEST_F(ImportCleanupToolTest, ApplyCutsAlongTheMaskAndUndoRestoresTheScan)
{
    const vtkIdType cellsBefore = scan()->polyData->GetNumberOfCells();
    bus->publish(ImportCleanupApplyRequestedEvent {}); // nothing marked: nothing happens
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cellsBefore);

    stroke({5, 5}, {35, 35});
    // No brush size was set in this test, so the stroke before it ran with the starting radius of
    // 8.
    bus->publish(ImportCleanupApplyRequestedEvent {});
    EXPECT_LT(scan()->polyData->GetNumberOfCells(), cellsBefore);
    EXPECT_EQ(scan()->polyData->GetPointData()->GetArray(kCleanupMaskArrayName), nullptr);
    EXPECT_EQ(colourArray(), "RGB"); // own colours back
    EXPECT_EQ(afterApplyCalls, 1);
    ASSERT_EQ(commands.undoStack().size(), 2u); // the stroke and the cut

    ASSERT_TRUE(commands.undo());
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cellsBefore);
    // The stroke is still on the undo stack at this point, yet its marks are not shown: undoing
    // the cut brings back the surface, not the painting.
    EXPECT_EQ(marked(), (std::array<int, 2> {0, 0})); // the uncut scan with a clear mask
    EXPECT_EQ(afterApplyCalls, 2);
}

TEST_F(ImportCleanupToolTest, ResetAndDeactivationClearTheMaskAndRestoreColours)
{
    // The variable is set around the stroke alone and removed right after it, because the
    // environment is shared by all tests of the process.
    qputenv("ORTIVEX_FRAME_TRACE", "1");
    testing::internal::CaptureStderr();
    stroke({10, 20}, {30, 20});
    const std::string trace = testing::internal::GetCapturedStderr();
    qunsetenv("ORTIVEX_FRAME_TRACE");
    EXPECT_NE(
        trace.find("[FrameTrace] uyari: mesh zaten 'RGB' dizisiyle renklendiriliyordu"), std::string::npos);
    EXPECT_EQ(colourArray(), kCleanupMaskArrayName);

    bus->publish(ImportCleanupResetRequestedEvent {});
    EXPECT_EQ(marked(), (std::array<int, 2> {0, 0}));
    EXPECT_EQ(colourArray(), "RGB");
    // The scalar mode has to come back with the array name; the name alone would not make the
    // mapper read point field data.
    EXPECT_EQ(scan()->mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_FIELD_DATA);
    EXPECT_FALSE(tool->overlay().captured());

    // Undoing the stroke after the reset re-tints, and switching off clears again.
    ASSERT_TRUE(commands.undo());
    // Redo brings the marks back, so the stroke is still the newest command and the reset has put
    // nothing on the history.
    ASSERT_TRUE(commands.redo());
    EXPECT_EQ(colourArray(), kCleanupMaskArrayName);
    EXPECT_GT(marked()[0], 0);
    tool->deactivate();
    EXPECT_EQ(marked(), (std::array<int, 2> {0, 0}));
    EXPECT_EQ(colourArray(), "RGB");
}

TEST_F(ImportCleanupToolTest, AnApplyThatWouldLeaveNothingChangesNothing)
{
    // Fills the array directly because the brush cannot reach the bottom sheet from this camera.
    // It also leaves the history empty for the last check.
    vtkFloatArray* m = ensureCleanupMask(scan()->polyData);
    m->FillValue(1.0f);
    const vtkIdType cellsBefore = scan()->polyData->GetNumberOfCells();
    bus->publish(ImportCleanupApplyRequestedEvent {});
    EXPECT_EQ(scan()->polyData->GetNumberOfCells(), cellsBefore);
    EXPECT_EQ(cleanupMaskOf(scan()->polyData)->GetValue(0), 1.0f); // the marks stay
    EXPECT_TRUE(commands.undoStack().empty());
}

TEST(CleanupMaskPaint, SmoothingSoftensASharpBorderSoTheCutRunsBetweenPoints)
{
    auto plate = thinPlate();
    vtkFloatArray* mask = ensureCleanupMask(plate);
    // A hard step at x = 20: columns 0 to 19 are 1 and columns 20 to 40 are 0, on both sheets.
    for (vtkIdType i = 0; i < plate->GetNumberOfPoints(); ++i)
        mask->SetValue(i, plate->GetPoint(i)[0] < 20.0 ? 1.0f : 0.0f);
    auto locator = buildCleanupLocator(plate);
    // Links give the cells around a point, which finding a point's neighbours needs.
    plate->BuildLinks();
    // Noted before painting, so that an equal time afterwards proves that changing mask values
    // left the locator alone.
    const vtkMTimeType built = locator->GetBuildTime();

    CleanupBrushDab dab;
    dab.centre = {20.0, 20.0, 1.0};
    dab.radius = 4.0;
    dab.smooth = true;
    const vtkIdType touched = paintCleanupMask(plate, locator, dab);
    EXPECT_GT(touched, 0);
    paintCleanupMask(plate, locator, dab);
    EXPECT_EQ(locator->GetBuildTime(), built); // painting never rebuilds the locator
    int fractional = 0;
    for (vtkIdType i = 0; i < plate->GetNumberOfPoints(); ++i) {
        const float v = mask->GetValue(i);
        if (v > 0.01f && v < 0.99f)
            ++fractional;
        double p[3];
        plate->GetPoint(i, p);
        // The distance is taken in 3D, so the bottom sheet, 2 mm below, lies partly inside the
        // ball: up to sqrt(16 - 4) = 3.46 mm sideways. Those points are not held to their old
        // value.
        const double d2
            = (p[0] - 20.0) * (p[0] - 20.0) + (p[1] - 20.0) * (p[1] - 20.0) + (p[2] - 1.0) * (p[2] - 1.0);
        if (d2 > 16.0) { // outside the brush nothing changes
            EXPECT_EQ(v, p[0] < 20.0 ? 1.0f : 0.0f);
        }
    }
    EXPECT_GT(fractional, 0);
}

} // namespace

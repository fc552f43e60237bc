// The local brushes in the program started as main() starts it: the view's
// brush switches (what the viewport chrome calls) and real mouse drags over
// the head scan. Inflation raises the surface, the density brush refines it;
// each drag is one undo step, which undo takes back.
#include "support/ProgramHarness.h"

#include "app/WorkspaceRuntime.h"
#include "core/CommandManager.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>

namespace {

/// Largest distance between the scan's points and the same points of `before`.
double largestMove(vtkPolyData* now, vtkPolyData* before)
{
    // Points are paired by index, so a distance has meaning only while both meshes hold the same
    // number of points; -1 can never be a real distance.
    if (!now || !before || now->GetNumberOfPoints() != before->GetNumberOfPoints())
        return -1.0;
    double largest = 0.0;
    for (vtkIdType i = 0; i < now->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        now->GetPoint(i, a);
        before->GetPoint(i, b);
        largest = std::max(largest,
            std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1])
                + (a[2] - b[2]) * (a[2] - b[2])));
    }
    return largest;
}

} // namespace

// The two strokes share one scan and one undo stack. The first is undone before the second starts,
// so the density brush works on the restored surface and both strokes are counted from the same
// baseline.
TEST(LocalBrushStroke, DragsRaiseAndRefineTheScanAsOneUndoStepEach)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    ASSERT_NE(program.openWorkspace(QStringLiteral("Head Socket Analyses")), nullptr);
    const QString scan = testsupport::ProgramHarness::writeHeadScan();
    ASSERT_FALSE(scan.isEmpty());
    ASSERT_TRUE(program.openScanFromImportPage(scan));
    MeshModule* module = program.runtime().meshModule;
    CommandManager* commands = program.runtime().commandManager;
    ASSERT_NE(module, nullptr);
    ASSERT_NE(commands, nullptr);
    Mesh* head = scene::defaultMesh(module);
    ASSERT_NE(head, nullptr);
    auto before = vtkSmartPointer<vtkPolyData>::New();
    // A deep copy keeps the original coordinates even if a stroke edits the mesh in place; a
    // second pointer to the same data would compare the scan with itself.
    before->DeepCopy(head->polyData);
    // Later checks are relative to this size, so entries already on the stack do not matter.
    const std::size_t steps = commands->undoStack().size();

    VtkWidget* view = program.viewport();
    view->setLocalInflateAmount(2.0);
    view->setLocalInflateBrushSize(15.0);
    view->setLocalInflateEnabled(true);
    program.settle();

    const QPoint centre = program.defaultMeshOnScreen();
    ASSERT_TRUE(view->rect().contains(centre));
    QWidget* top = view->window();
    QWindow* window = top->windowHandle();
    ASSERT_NE(window, nullptr);
    // The mouse events go to the top-level window, so the point has to be in its coordinates and
    // not the view's.
    const QPoint start = view->mapTo(top, centre);
    auto dragOverTheHead = [&] {
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        // Twelve moves of 3 pixels end at 3 * 12 = 36, the offset at which the button is released,
        // so the release adds no jump.
        for (int step = 1; step <= 12; ++step) {
            QTest::mouseMove(window, start + QPoint(3 * step, 0), 15);
            program.settle(20);
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(36, 0), 30);
        program.settle(200);
    };
    dragOverTheHead();

    // The mesh is looked up again in case the stroke replaced the object.
    Mesh* after = scene::defaultMesh(module);
    ASSERT_NE(after, nullptr);
    // This also requires the inflation to keep the point count, since a changed count gives -1.
    EXPECT_GT(largestMove(after->polyData, before), 0.3) << "the drag did not raise the scan";
    // One press, twelve moves and one release must add a single entry. Stopping here on a mismatch
    // also keeps back() off an empty stack.
    ASSERT_EQ(commands->undoStack().size(), steps + 1);
    EXPECT_EQ(commands->undoStack().back()->typeId(), "LOCAL_INFLATE_STROKE");

    ASSERT_TRUE(commands->undo());
    program.settle();
    EXPECT_LT(largestMove(scene::defaultMesh(module)->polyData, before), 1e-9);
    // Switched off so that the next drag drives the density brush alone.
    view->setLocalInflateEnabled(false);

    // The density brush at its finest target (0.3 mm) refines the head under the drag.
    const vtkIdType points = scene::defaultMesh(module)->polyData->GetNumberOfPoints();
    view->setLocalRemeshBrushSize(10.0);
    view->setLocalRemeshTargetDensity(0.3);
    view->setLocalRemeshEnabled(true);
    program.settle();
    dragOverTheHead();
    // Refinement adds points, so counts are compared here and not positions.
    EXPECT_GT(scene::defaultMesh(module)->polyData->GetNumberOfPoints(), points);
    // Still one above the baseline, not two, because the undo took the inflation entry off.
    ASSERT_EQ(commands->undoStack().size(), steps + 1);
    EXPECT_EQ(commands->undoStack().back()->typeId(), "LOCAL_REMESH_STROKE");
    ASSERT_TRUE(commands->undo());
    program.settle();
    EXPECT_EQ(scene::defaultMesh(module)->polyData->GetNumberOfPoints(), points);
    view->setLocalRemeshEnabled(false);
}

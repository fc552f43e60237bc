// The side-tool buttons of the viewport chrome in the program started as
// main() starts it: the distance button and two clicks on the head scan fill
// the distance card; the inflate button turns distance off and one drag
// raises the scan as one undo step.
#include "support/ProgramHarness.h"

#include "app/WorkspaceRuntime.h"
#include "core/CommandManager.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "viewport/DistanceMeasurementCard.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWidget>
#include <QTest>
#include <QWindow>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <cmath>

namespace {

QQuickItem* chromeItemNamed(QQuickItem* item, const QString& name)
{
    if (!item)
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = chromeItemNamed(child, name))
            return found;
    return nullptr;
}

/// Presses the side-tool button `tool` ("distance", "inflate", …) of the chrome.
bool pressSideTool(const testsupport::ProgramHarness& program, const QString& tool)
{
    QQuickWidget* chrome = program.viewport() ? program.viewport()->chromeView() : nullptr;
    QQuickItem* button
        = chrome ? chromeItemNamed(chrome->rootObject(), QStringLiteral("sideTool_") + tool) : nullptr;
    if (!button || !button->isVisible())
        return false;
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    const bool clicked = program.clickOn(chrome, centre.toPoint());
    program.settle(100);
    return clicked;
}

bool anyPointMoved(vtkPolyData* now, vtkPolyData* before, double by)
{
    if (!now || !before || now->GetNumberOfPoints() != before->GetNumberOfPoints())
        return false;
    for (vtkIdType i = 0; i < now->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        now->GetPoint(i, a);
        before->GetPoint(i, b);
        if (std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) > by)
            return true;
    }
    return false;
}

} // namespace

TEST(SideToolButtons, DistanceButtonMeasuresAndInflateButtonRaisesTheScan)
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
    VtkWidget* view = program.viewport();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->distanceCard(), nullptr);

    const QPoint centre = program.defaultMeshOnScreen();
    ASSERT_TRUE(view->rect().contains(centre));
    QWidget* top = view->window();
    QWindow* window = top->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint start = view->mapTo(top, centre);

    ASSERT_TRUE(pressSideTool(program, QStringLiteral("distance")));
    for (const QPoint at : {start - QPoint(25, 0), start + QPoint(25, 0)}) {
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        program.settle(150);
    }
    ASSERT_TRUE(program.waitUntil([&] { return view->distanceCard()->isVisible(); }, 5000))
        << "the distance card did not come up";
    const QString value = view->distanceCard()->valueText();
    bool isNumber = false;
    const double shown = value.section(QLatin1Char(' '), 0, 0).toDouble(&isNumber);
    EXPECT_TRUE(isNumber && shown > 1.0) << value.toStdString();
    EXPECT_TRUE(view->distanceCard()->pointCountText().contains(QLatin1Char('2')))
        << view->distanceCard()->pointCountText().toStdString();

    // Inflate turns distance off; one drag is one inflation stroke.
    Mesh* head = scene::defaultMesh(module);
    ASSERT_NE(head, nullptr);
    auto before = vtkSmartPointer<vtkPolyData>::New();
    before->DeepCopy(head->polyData);
    const std::size_t steps = commands->undoStack().size();
    ASSERT_TRUE(pressSideTool(program, QStringLiteral("inflate")));
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 12; ++step) {
        QTest::mouseMove(window, start + QPoint(3 * step, 0), 15);
        program.settle(20);
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, start + QPoint(36, 0), 30);
    program.settle(300);
    ASSERT_EQ(commands->undoStack().size(), steps + 1);
    EXPECT_EQ(commands->undoStack().back()->typeId(), "LOCAL_INFLATE_STROKE");
    EXPECT_TRUE(anyPointMoved(scene::defaultMesh(module)->polyData, before, 0.3))
        << "the drag did not raise the scan";
    ASSERT_TRUE(pressSideTool(program, QStringLiteral("inflate")));
}

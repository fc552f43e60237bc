// The splint's edge flare page as a user works it, in the program started as
// main() starts it: Add Edge and a click on the rim of an open tube list a
// segment on the panel; Apply bends the rim outward and undo brings the scan
// back.
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"

#include "app/WorkspaceRuntime.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "support/MeshFactory.h"
#include "ui/components/tools/SplintFlareTool.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <array>
#include <limits>

namespace splint_flare_page {

vtkPolyData* flaredScan(const testsupport::ProgramHarness& program)
{
    Mesh* mesh = scene::defaultMesh(program.runtime().meshModule);
    return mesh ? mesh->polyData.Get() : nullptr;
}

std::array<double, 6> boundsOf(vtkPolyData* mesh)
{
    std::array<double, 6> b {};
    mesh->GetBounds(b.data());
    return b;
}

/// How far (mm) the scan's bounds have moved from `before`, the largest of the six.
double scanMovedFrom(const testsupport::ProgramHarness& program, const std::array<double, 6>& before)
{
    vtkPolyData* scan = flaredScan(program);
    if (!scan)
        return 0.0;
    const std::array<double, 6> now = boundsOf(scan);
    double largest = 0.0;
    for (std::size_t i = 0; i < now.size(); ++i)
        largest = std::max(largest, std::abs(now[i] - before[i]));
    return largest;
}

/// A point of the tube's wall just below its upper rim, on the side that
/// faces the camera (the tube runs along its longest extent).
std::array<double, 3> wallBelowTheRim(vtkPolyData* mesh, vtkRenderer* renderer)
{
    const std::array<double, 6> b = boundsOf(mesh);
    int axis = 0;
    for (int i = 1; i < 3; ++i)
        if (b[2 * i + 1] - b[2 * i] > b[2 * axis + 1] - b[2 * axis])
            axis = i;
    double eye[3];
    renderer->GetActiveCamera()->GetPosition(eye);
    std::array<double, 3> best {};
    double nearest = std::numeric_limits<double>::infinity();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        if (p[axis] < b[2 * axis + 1] - 1e-6)
            continue;
        const double d = vtkMath::Distance2BetweenPoints(p, eye);
        if (d < nearest) {
            nearest = d;
            best = {p[0], p[1], p[2]};
        }
    }
    best[axis] -= 15.0; // on the wall, nearer this rim than the other, and in view
    return best;
}

} // namespace splint_flare_page

TEST(SplintEdgeFlarePage, ARimPickedOnTheViewIsListedAndFlaredAndUndone)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started());
    ASSERT_NE(program.openWorkspace(QStringLiteral("Splint")), nullptr);
    // 110 mm long: the splint tools take a scan of 100 mm or more as millimetres.
    const QString scan = testsupport::ProgramHarness::writeScan(
        testsupport::MeshFactory::openCylinder(35.0, 110.0, 64, 44), QStringLiteral("splint-flare-tube.ply"));
    ASSERT_TRUE(program.openScanFromImportPage(scan));
    testsupport::ProgramFlow hands(program, QStringLiteral("splint-flare-screens"));
    ASSERT_TRUE(hands.goToStep(QStringLiteral("splint_flare")));
    auto* flare = hands.findVisible<SplintFlareTool>();
    ASSERT_NE(flare, nullptr) << "the edge flare page did not show";
    QPushButton* addEdge = nullptr;
    QPushButton* apply = nullptr;
    for (QPushButton* button : flare->findChildren<QPushButton*>()) {
        if (button->text() == Lang::tr("splint_flare_add_edge_btn"))
            addEdge = button;
        else if (button->text() == Lang::tr("splint_flare_apply_btn"))
            apply = button;
    }
    ASSERT_TRUE(addEdge && apply);

    hands.step("pick rim");
    ASSERT_TRUE(hands.click(addEdge));
    program.settle();
    vtkPolyData* before = splint_flare_page::flaredScan(program);
    ASSERT_NE(before, nullptr);
    const std::array<double, 6> boundsBefore = splint_flare_page::boundsOf(before);
    const QPoint rim = hands.onScreen(
        splint_flare_page::wallBelowTheRim(before, program.viewport()->sceneLayer()->renderer()));
    ASSERT_TRUE(program.clickOn(program.viewport(), rim));
    ASSERT_TRUE(program.waitUntil([&] { return flare->segments().size() == 1; })) << "no segment came back";
    EXPECT_EQ(flare->findChild<QListWidget*>()->count(), 1);
    hands.screenshot();

    hands.step("apply");
    ASSERT_TRUE(hands.click(apply));
    // A 15° turn of an 8 mm band moves the rim about 2 mm outward.
    ASSERT_TRUE(program.waitUntil(
        [&] { return splint_flare_page::scanMovedFrom(program, boundsBefore) > 0.5; }, 30000))
        << "the rim did not flare";
    EXPECT_TRUE(program.waitUntil([&] { return apply->isEnabled(); })) << "the panel stayed busy";
    hands.screenshot();

    hands.step("undo");
    ASSERT_TRUE(hands.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] {
        return splint_flare_page::scanMovedFrom(program, boundsBefore) < 1e-6;
    })) << "undo did not bring the tube back";
    hands.reportStalls();
}

// The splint workspace's palmar cut and grow pages as a user works them, in the
// program started as main() starts it, on a forearm with a hand: Start Palmar
// Cut colours the palm and brings the ready state back into the page; on the
// grow page 2 mm grows the model and Undo puts it back.
#include "support/MeshFactory.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"

#include "scene/Lang.h"
#include "ui/components/tools/PalmarCutTool.h"
#include "ui/components/tools/SplintGrowTool.h"

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QPushButton>

#include <cmath>

#include <vtkPointData.h>
#include <vtkPolyData.h>

namespace {

/// Mean distance of the points from their centroid: the grow tool adds its
/// millimetres to exactly this.
double meanRadius(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    double c[3] {};
    for (vtkIdType i = 0; i < n; ++i) {
        const double* p = mesh->GetPoint(i);
        for (int k = 0; k < 3; ++k)
            c[k] += p[k] / static_cast<double>(n);
    }
    double sum = 0.0;
    for (vtkIdType i = 0; i < n; ++i) {
        const double* p = mesh->GetPoint(i);
        sum += std::hypot(p[0] - c[0], p[1] - c[1], p[2] - c[2]);
    }
    return sum / static_cast<double>(n);
}

QPushButton* buttonWithText(QWidget* panel, const char* key)
{
    for (QPushButton* button : panel->findChildren<QPushButton*>())
        if (button->text() == Lang::tr(key))
            return button;
    return nullptr;
}

} // namespace

TEST(SplintPages, PalmarCutStartsOnAHandAndGrowAppliesAndUndoes)
{
    testsupport::ProgramHarness program;
    ASSERT_TRUE(program.started());
    ASSERT_NE(program.openWorkspace(QStringLiteral("Splint")), nullptr);
    ASSERT_TRUE(program.openScanFromImportPage(testsupport::ProgramHarness::writeScan(
        testsupport::MeshFactory::forearmWithHand(), QStringLiteral("splint-pages-hand.ply"))));
    testsupport::ProgramFlow flow(program, QStringLiteral("splint-pages-screens"));

    flow.step("palmar cut");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("palmar_cut")));
    auto* palmar = flow.findVisible<PalmarCutTool>();
    ASSERT_NE(palmar, nullptr);
    auto* start = palmar->findChild<QPushButton*>(QStringLiteral("tutorial.palmarCut.activateButton"));
    auto* preview = palmar->findChild<QPushButton*>(QStringLiteral("tutorial.palmarCut.applyButton"));
    ASSERT_TRUE(start && preview);
    ASSERT_TRUE(program.waitUntil([&] { return start->isVisible() && start->isEnabled(); }));
    EXPECT_FALSE(preview->isEnabled());
    ASSERT_TRUE(program.clickOn(start, start->rect().center()));
    EXPECT_TRUE(program.waitUntil(
        [&] { return flow.mesh()->GetPointData()->GetArray("PalmarCutMask") != nullptr; }, 30000))
        << "the palm was not coloured";
    EXPECT_TRUE(program.waitUntil([&] { return preview->isVisible() && preview->isEnabled(); }, 30000))
        << "the ready state did not come back to the page";
    EXPECT_FALSE(start->isEnabled());
    flow.screenshot();

    flow.step("grow");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("splint_grow")));
    auto* grow = flow.findVisible<SplintGrowTool>();
    ASSERT_NE(grow, nullptr);
    auto* amount = grow->findChild<QAbstractSpinBox*>();
    QPushButton* apply = buttonWithText(grow, "splint_grow_apply_btn");
    ASSERT_TRUE(amount && apply);
    const double before = meanRadius(flow.mesh());
    flow.typeInto(amount, 2.0);
    ASSERT_TRUE(program.clickOn(apply, apply->rect().center()));
    // Single-precision points: a few hundredths of a millimetre.
    EXPECT_TRUE(
        program.waitUntil([&] { return std::abs(meanRadius(flow.mesh()) - before - 2.0) < 0.05; }, 30000))
        << "mean radius " << before << " -> " << meanRadius(flow.mesh());
    EXPECT_TRUE(program.waitUntil([&] { return apply->isEnabled(); })) << "the page stayed busy";
    flow.screenshot();

    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] { return std::abs(meanRadius(flow.mesh()) - before) < 1e-9; }))
        << "mean radius after undo " << meanRadius(flow.mesh()) << ", before " << before;
    flow.reportStalls();
}

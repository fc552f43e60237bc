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
    QPushButton* apply = testsupport::buttonWithText(grow, "splint_grow_apply_btn");
    ASSERT_TRUE(amount && apply);
    const double before = testsupport::meanRadius(flow.mesh());
    flow.typeInto(amount, 2.0);
    ASSERT_TRUE(program.clickOn(apply, apply->rect().center()));
    // Single-precision points: a few hundredths of a millimetre.
    EXPECT_TRUE(program.waitUntil(
        [&] { return std::abs(testsupport::meanRadius(flow.mesh()) - before - 2.0) < 0.05; }, 30000))
        << "mean radius " << before << " -> " << testsupport::meanRadius(flow.mesh());
    EXPECT_TRUE(program.waitUntil([&] { return apply->isEnabled(); })) << "the page stayed busy";
    flow.screenshot();

    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] {
        return std::abs(testsupport::meanRadius(flow.mesh()) - before) < 1e-9;
    })) << "mean radius after undo "
        << testsupport::meanRadius(flow.mesh()) << ", before " << before;
    flow.reportStalls();
}

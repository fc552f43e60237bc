// The lower-extremity workspace end to end, in the program started as main()
// starts it and worked only through its own widgets: a synthetic leg with a
// foot (known radii) is opened from the import page and aligned; the
// perimeter card measures the calf against the closed form; the leg is
// lengthened by a known amount, undone and redone from the step rail; five
// rings are placed on it, the lowest given 10 % and applied, and the card
// measures the constricted calf; the remaining steps are visited, the volume
// step thickens the leg into a shell and the export page writes it, read back
// as a closed, manifold surface with the wall the volume page set.
//
// A residual limb gets an anchor extension (enabled and applied from its
// page) before the volume step: the exported socket is one closed solid with
// the block at its distal end, or the volume page refuses it with its reason.
//
// A scanned limb with a window missing from its side, square-cornered, is
// opened and walled with the volume page's defaults, straight away as a new
// user does: the exported socket passes the product check with its faces
// crossing nowhere, at the wall it states.
//
// Screenshots of every step land beside the test binary ("limb-e2e-screens");
// the longest pause of the main thread per step is printed at the end.
#include "support/LimbFlowSteps.h"
#include "support/MeshFactory.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/ScannedLimb.h"

#include "scene/Lang.h"
#include "ui/components/tools/AnchorExtensionTool.h"
#include "ui/components/tools/CropTool.h"
#include "ui/components/tools/LimbLengtheningTool.h"
#include "ui/components/tools/RingTool.h"
#include "ui/components/tools/VolumeTool.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

using testsupport::frontPointAt;
using testsupport::MeshFactory;
using testsupport::PerimeterReader;
using testsupport::ProgramFlow;
using testsupport::ProgramHarness;
using testsupport::rimHeight;
using testsupport::zExtent;

TEST(LimbWorkflowEndToEndLowerExtremity, LegThroughLengtheningRingsVolumeAndExport)
{
    ProgramHarness program;
    ProgramFlow flow(program, QStringLiteral("limb-e2e-screens"));
    MeshFactory::LegParams leg;
    const double measureHeight = 151.0; // between two rings of the calf, below every constriction ring

    ASSERT_TRUE(testsupport::openWorkspaceWithScan(program, flow, QStringLiteral("Lower Extremity"),
        MeshFactory::taperedLegWithFoot(leg), QStringLiteral("limb-e2e-leg.ply")))
        << "the workspace or the leg did not come up";
    const double legLength = zExtent(flow.mesh());
    // Aligned to its principal axes on import; the foot may end up on top.
    EXPECT_NEAR(legLength, leg.lengthMm, 1e-3) << "the import tilted the leg";

    flow.step("align");
    ASSERT_TRUE(testsupport::alignRimUpFromPage(program, flow)) << "the alignment page did not work";
    EXPECT_NEAR(zExtent(flow.mesh()), legLength, 1e-3) << "the alignment tilted the leg";
    EXPECT_GT(rimHeight(flow.mesh()), 0.99) << "the leg does not stand on its foot";

    flow.step("measure");
    PerimeterReader perimeter(program, flow);
    const double calf
        = MeshFactory::polygonPerimeterMm(MeshFactory::legRadiusAt(leg, measureHeight), leg.segments);
    const double measured = perimeter.measure(measureHeight);
    EXPECT_NEAR(measured, calf, 0.1) << "the card's circumference of the calf";

    flow.step("lengthening");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("limb_lengthening")));
    auto* lengthening = flow.findVisible<LimbLengtheningTool>();
    ASSERT_NE(lengthening, nullptr);
    const QList<QDoubleSpinBox*> boxes = lengthening->findChildren<QDoubleSpinBox*>();
    QPushButton* applyLengthening = testsupport::buttonWithId(lengthening, "tutorial.le.limb.applyButton");
    ASSERT_TRUE(boxes.size() == 2 && applyLengthening);
    constexpr double kGapMm = 12.0;
    flow.typeInto(boxes.at(0), 250.0);
    flow.typeInto(boxes.at(1), kGapMm);
    flow.screenshot();
    const vtkIdType pointsBefore = flow.mesh()->GetNumberOfPoints();
    ASSERT_TRUE(flow.click(applyLengthening));
    ASSERT_TRUE(program.waitUntil([&] { return std::abs(zExtent(flow.mesh()) - legLength) > 1.0; }, 30000))
        << "Apply did not lengthen the leg";
    flow.screenshot();
    EXPECT_NEAR(zExtent(flow.mesh()), legLength + kGapMm, 0.1) << "the leg's new length";
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil(
        [&] {
            return std::abs(zExtent(flow.mesh()) - legLength) < 1e-6
                && flow.mesh()->GetNumberOfPoints() == pointsBefore;
        },
        10000))
        << "undo did not give back the leg as it was";
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    EXPECT_TRUE(
        program.waitUntil([&] { return std::abs(zExtent(flow.mesh()) - legLength - kGapMm) < 0.1; }, 10000))
        << "redo did not bring the lengthening back";
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    ASSERT_TRUE(program.waitUntil([&] { return std::abs(zExtent(flow.mesh()) - legLength) < 1e-6; }, 10000));
    flow.screenshot();

    flow.step("sculpt");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("sculpt")));
    flow.screenshot();

    flow.step("rings");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("ring")));
    auto* rings = flow.findVisible<RingTool>();
    ASSERT_NE(rings, nullptr);
    // The step switches the ring tool on by itself; the button shows it.
    if (!program.waitUntil([&] { return rings->activateButton()->isChecked(); }, 3000))
        ASSERT_TRUE(flow.click(rings->activateButton()));
    program.settle(300);
    ASSERT_TRUE(program.clickOn(
        program.viewport(), flow.onScreen(frontPointAt(flow.mesh(), 330.0, flow.towardsCamera()))));
    QTableWidget* table = rings->ringTable();
    EXPECT_TRUE(program.waitUntil([&] { return table->rowCount() == 5; }, 10000))
        << "the ring table shows " << table->rowCount() << " rows after placing a group of rings";
    flow.screenshot();
    ASSERT_EQ(table->rowCount(), 5);
    // The lowest ring (about 120 mm below the click) gets 10 %; below it the
    // whole leg is pulled in by that much.
    QTest::mouseClick(
        table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(4, 0)).center());
    program.settle(300);
    flow.slideTo(rings->constrictionSlider(), 10);
    program.settle(300);
    std::printf("ring slider %d, label %s\n", rings->constrictionSlider()->value(),
        qPrintable(rings->constrictionLabel()->text()));
    ASSERT_TRUE(flow.click(testsupport::buttonWithId(rings, "tutorial.ring.applyButton")));
    const QString applied = Lang::tr("ring_status_applied").arg(5);
    EXPECT_TRUE(program.waitUntil([&] { return rings->statusLabel()->text() == applied; }, 30000))
        << rings->statusLabel()->text().toStdString();
    flow.screenshot();
    const double constricted = perimeter.measure(measureHeight);
    EXPECT_NEAR(constricted / measured, 0.9, 0.002)
        << "10 % constriction: " << measured << " -> " << constricted;

    // Start Over and Clear Line wait until there is something to remove: the
    // first point of a crop line enables Start Over, which then clears it.
    flow.step("crop");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("crop")));
    auto* crop = flow.findVisible<CropTool>();
    ASSERT_NE(crop, nullptr);
    auto* restart = crop->findChild<QPushButton*>(QStringLiteral("cropRestartButton"));
    auto* clearLine = crop->findChild<QPushButton*>(QStringLiteral("cropLegClearButton"));
    ASSERT_TRUE(restart && clearLine);
    program.settle(300);
    EXPECT_FALSE(restart->isEnabled()) << "Start Over with nothing drawn";
    EXPECT_FALSE(clearLine->isEnabled()) << "Clear Line with no line and no reference point";
    ASSERT_TRUE(program.clickOn(
        program.viewport(), flow.onScreen(frontPointAt(flow.mesh(), 300.0, flow.towardsCamera()))));
    EXPECT_TRUE(program.waitUntil([&] { return restart->isEnabled(); }, 5000))
        << "the first point enables Start Over";
    flow.screenshot();
    ASSERT_TRUE(flow.click(restart));
    EXPECT_TRUE(program.waitUntil([&] { return !restart->isEnabled(); }, 5000))
        << "Start Over left something drawn";

    for (const char* key : {"leg_edge_curl", "splint_grow", "anchor_extension"}) {
        flow.step(key);
        EXPECT_TRUE(flow.goToStep(QString::fromLatin1(key))) << key;
        flow.screenshot();
    }

    testsupport::checkVolumeAndExport(
        program, flow, flow.mesh()->GetBounds()[4] + measureHeight, QStringLiteral("limb-e2e-leg.stl"));
    flow.reportStalls();
}

TEST(LimbWorkflowEndToEndLowerExtremity, ResidualLimbWithAnchorExtensionThroughVolumeAndExport)
{
    ProgramHarness program;
    ProgramFlow flow(program, QStringLiteral("limb-e2e-screens"));
    MeshFactory::ResidualLimbParams stump;

    ASSERT_TRUE(testsupport::openWorkspaceWithScan(program, flow, QStringLiteral("Lower Extremity"),
        MeshFactory::residualLimb(stump), QStringLiteral("limb-e2e-stump.ply")))
        << "the workspace or the residual limb did not come up";
    flow.step("align");
    ASSERT_TRUE(testsupport::alignRimUpFromPage(program, flow)) << "the alignment page did not work";

    flow.step("anchor_extension");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("anchor_extension")));
    auto* anchor = flow.findVisible<AnchorExtensionTool>();
    ASSERT_NE(anchor, nullptr);
    const QList<QDoubleSpinBox*> sizes = anchor->findChildren<QDoubleSpinBox*>();
    ASSERT_EQ(sizes.size(), 3); // X size, Y size, Z offset
    flow.typeInto(sizes.at(0), 20.0);
    flow.typeInto(sizes.at(1), 20.0);
    flow.typeInto(sizes.at(2), 8.0); // the block's base 8 mm below the stump: below its 3 mm wall
    ASSERT_TRUE(flow.click(testsupport::buttonWithId(anchor, "tutorial.le.anchor.activateButton")));
    const QString placed = Lang::tr("anchor_status_placed");
    const QList<QLabel*> labels = anchor->findChildren<QLabel*>();
    const auto shows = [&](const QString& text) {
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == text; });
    };
    EXPECT_TRUE(program.waitUntil([&] { return shows(placed); }, 10000))
        << "the anchor was not placed with its connection shell";
    flow.screenshot();
    const vtkIdType cellsBefore = flow.mesh()->GetNumberOfCells();
    ASSERT_TRUE(flow.click(testsupport::buttonWithId(anchor, "tutorial.le.anchor.applyButton")));
    ASSERT_TRUE(program.waitUntil([&] { return flow.mesh()->GetNumberOfCells() > cellsBefore; }, 10000))
        << "Apply did not add the anchor to the model";
    flow.screenshot();
    const vtkIdType extendedCells = flow.mesh()->GetNumberOfCells();

    // The socket leaves as one closed solid, the block fused at its distal
    // end; where the exact union cannot be built the volume page says so and
    // the model stays as it was. Never the wall with an open sheet beside it.
    flow.step("volume");
    const double wallMm = testsupport::applyVolumeFromPage(program, flow);
    if (std::isnan(wallMm)) {
        auto* volume = flow.findVisible<VolumeTool>();
        ASSERT_NE(volume, nullptr);
        EXPECT_EQ(volume->statusLabel()->text(),
            Lang::tr("volume_status_anchor_not_joined_fmt").arg(Lang::tr("tool_volume")));
        EXPECT_EQ(flow.mesh()->GetNumberOfCells(), extendedCells) << "a refused volume changed the model";
    } else {
        const vtkSmartPointer<vtkPolyData> exported
            = testsupport::exportFromPage(program, flow, QStringLiteral("limb-e2e-stump.stl"));
        ASSERT_NE(exported, nullptr) << "the export wrote no file";
        const mesh::ProductMeshCheckResult product = testsupport::exportedProductCheck(exported,
            {.expectedParts = 1, .minThicknessMm = wallMm - 0.1, .refuseCrossingFaces = true}, "the socket");
        EXPECT_TRUE(product.passed) << product.messageKey << ": " << product.detail;
    }
    flow.reportStalls();
}

TEST(LimbDefaultPathEndToEnd, AScannedLimbWithASquareCorneredWindowToAnExportedSocket)
{
    ProgramHarness program;
    ProgramFlow flow(program, QStringLiteral("limb-e2e-screens"));
    ASSERT_TRUE(testsupport::openWorkspaceWithScan(program, flow, QStringLiteral("Lower Extremity"),
        testsupport::realscan::scannedLimbWithWindow(60000), QStringLiteral("limb-e2e-window.ply")))
        << "the workspace or the limb did not come up";
    flow.step("volume");
    const double wallMm = testsupport::applyVolumeFromPage(program, flow);
    ASSERT_FALSE(std::isnan(wallMm)) << "Apply Volume built no closed shell";
    const vtkSmartPointer<vtkPolyData> exported
        = testsupport::exportFromPage(program, flow, QStringLiteral("limb-e2e-window-socket.stl"));
    ASSERT_NE(exported, nullptr) << "the export wrote no file";
    const mesh::ProductMeshCheckResult product = testsupport::exportedProductCheck(exported,
        {.expectedParts = 1, .minThicknessMm = wallMm - 0.1, .refuseCrossingFaces = true}, "the socket");
    EXPECT_TRUE(product.passed) << product.messageKey << ": " << product.detail;
    EXPECT_EQ(product.crossingPairs, 0);
    flow.reportStalls();
}

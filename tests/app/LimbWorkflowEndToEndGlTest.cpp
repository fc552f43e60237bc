// The lower-extremity workspace end to end, in the program started as main()
// starts it and worked only through its own widgets: a synthetic leg with a
// foot (known radii) is opened from the import page and aligned; the
// perimeter card measures the calf against the closed form; the leg is
// lengthened by a known amount, undone and redone from the step rail; five
// rings are placed on it, the lowest given 10 % and applied, and the card
// measures the constricted calf; the remaining steps are visited, the volume
// step thickens the leg into a shell and the export page writes it, read back
// as a closed, manifold surface.
//
// Screenshots of every step land beside the test binary ("limb-e2e-screens");
// the longest pause of the main thread per step is printed at the end.
#include "support/MeshFactory.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/ScriptedDialogProvider.h"

#include "scene/Lang.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/LimbLengtheningTool.h"
#include "ui/components/tools/RingTool.h"
#include "ui/components/tools/VolumeTool.h"
#include "viewport/PerimeterRingCard.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>

namespace limb_e2e {

using testsupport::MeshFactory;
using testsupport::ProgramFlow;
using testsupport::ProgramHarness;

QPushButton* buttonWithId(QWidget* panel, const char* tutorialId)
{
    for (QPushButton* button : panel->findChildren<QPushButton*>())
        if (button->property("tutorialId").toString() == QLatin1String(tutorialId))
            return button;
    return nullptr;
}

/// The first number a text shows ("Ring 1   276.43 mm" → 1 is skipped by `skip`).
double numberIn(const QString& text, int skip = 0)
{
    static const QRegularExpression number(QStringLiteral("-?[0-9]+(?:[.,][0-9]+)?"));
    auto it = number.globalMatch(text);
    for (int k = 0; it.hasNext(); ++k) {
        const QString match = it.next().captured(0);
        if (k == skip)
            return QString(match).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    }
    return std::nan("");
}

double zExtent(vtkPolyData* mesh)
{
    double bounds[6];
    mesh->GetBounds(bounds);
    return bounds[5] - bounds[4];
}

/// Where the open rim lies: 0 at the mesh's lowest point, 1 at its highest.
double rimHeight(vtkPolyData* mesh)
{
    double sum = 0.0;
    int count = 0;
    for (const auto& [edge, n] : testsupport::edgeUses(mesh))
        if (n == 1) {
            sum += mesh->GetPoint(edge.first)[2];
            ++count;
        }
    double bounds[6];
    mesh->GetBounds(bounds);
    return count == 0 ? std::nan("") : (sum / count - bounds[4]) / (bounds[5] - bounds[4]);
}

/// The point of `mesh` nearest to height `heightMm` above its lowest point
/// that lies furthest towards `toward` (the side the camera looks at).
std::array<double, 3> frontPointAt(vtkPolyData* mesh, double heightMm, std::array<double, 2> toward)
{
    double bounds[6];
    mesh->GetBounds(bounds);
    const double z = bounds[4] + heightMm;
    std::array<double, 3> best {0, 0, z};
    double bestScore = -1e300;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        if (std::abs(p[2] - z) > 2.0)
            continue;
        const double score = p[0] * toward[0] + p[1] * toward[1];
        if (score > bestScore) {
            bestScore = score;
            best = {p[0], p[1], z};
        }
    }
    return best;
}

/// The perimeter side tool worked as a user does: switched on from the side
/// bar, one ring placed by a click on the calf, its height typed into the card.
class PerimeterReader {
public:
    PerimeterReader(ProgramHarness& program, ProgramFlow& flow)
        : program_(program)
        , flow_(flow)
    {
    }

    /// The circumference the card shows at `heightMm` above the mesh's lowest
    /// point; NaN when the card shows none. Switches the tool off afterwards.
    double measure(double heightMm)
    {
        auto* card = program_.find<PerimeterRingCard>();
        if (!card || !flow_.pressChrome(QStringLiteral("sideTool_perimeter")))
            return std::nan("");
        program_.settle(300);
        program_.clickOn(
            program_.viewport(), flow_.onScreen(frontPointAt(flow_.mesh(), heightMm, flow_.towardsCamera())));
        double perimeter = std::nan("");
        if (program_.waitUntil(
                [&] { return card->isVisible() && card->rowCount() == 1 && card->editorVisible(); }, 10000)) {
            flow_.typeInto(card->heightSpin(), heightMm);
            const QString before = card->rowText(0);
            program_.waitUntil(
                [&] {
                    return std::abs(card->heightSpin()->value() - heightMm) < 0.05
                        && card->rowText(0) != before;
                },
                5000);
            program_.settle(500);
            std::printf(
                "perimeter card: %s at %.1f mm\n", qPrintable(card->rowText(0)), card->heightSpin()->value());
            perimeter = numberIn(card->rowText(0), 1);
        }
        flow_.screenshot();
        flow_.pressChrome(QStringLiteral("sideTool_perimeter"));
        program_.settle(200);
        return perimeter;
    }

private:
    ProgramHarness& program_;
    ProgramFlow& flow_;
};

} // namespace limb_e2e

using namespace limb_e2e;

TEST(LimbWorkflowEndToEndLowerExtremity, LegThroughLengtheningRingsVolumeAndExport)
{
    ProgramHarness program;
    ProgramFlow flow(program, QStringLiteral("limb-e2e-screens"));
    MeshFactory::LegParams leg;
    const double measureHeight = 151.0; // between two rings of the calf, below every constriction ring

    flow.step("open-workspace");
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    WorkspaceTemplate* workspace = program.openWorkspace(QStringLiteral("Lower Extremity"));
    ASSERT_NE(workspace, nullptr);
    workspace->window()->resize(1600, 1000);
    flow.screenshot();

    flow.step("import");
    ASSERT_TRUE(program.openScanFromImportPage(
        ProgramHarness::writeScan(MeshFactory::taperedLegWithFoot(leg), QStringLiteral("limb-e2e-leg.ply"))))
        << "the leg did not load";
    flow.screenshot();
    const double legLength = zExtent(flow.mesh());
    // Aligned to its principal axes on import; the foot may end up on top.
    EXPECT_NEAR(legLength, leg.lengthMm, 1e-3) << "the import tilted the leg";

    flow.step("align");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("alignment")));
    auto* align = flow.findVisible<AlignTool>();
    ASSERT_NE(align, nullptr);
    ASSERT_TRUE(flow.click(align->activateButton));
    program.settle(300);
    flow.screenshot();
    if (rimHeight(flow.mesh()) < 0.5) { // the foot is up: turn the leg end over end
        ASSERT_TRUE(flow.click(align->flipButton));
        program.settle(500);
    }
    ASSERT_TRUE(flow.click(align->applyButton));
    program.settle(500);
    flow.screenshot();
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
    QPushButton* applyLengthening = buttonWithId(lengthening, "tutorial.le.limb.applyButton");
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
    ASSERT_TRUE(flow.click(buttonWithId(rings, "tutorial.ring.applyButton")));
    const QString applied = Lang::tr("ring_status_applied").arg(5);
    EXPECT_TRUE(program.waitUntil([&] { return rings->statusLabel()->text() == applied; }, 30000))
        << rings->statusLabel()->text().toStdString();
    flow.screenshot();
    const double constricted = perimeter.measure(measureHeight);
    EXPECT_NEAR(constricted / measured, 0.9, 0.002)
        << "10 % constriction: " << measured << " -> " << constricted;

    for (const char* key : {"crop", "leg_edge_curl", "splint_grow", "anchor_extension"}) {
        flow.step(key);
        EXPECT_TRUE(flow.goToStep(QString::fromLatin1(key))) << key;
        flow.screenshot();
    }

    flow.step("volume");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("volume")));
    auto* volume = flow.findVisible<VolumeTool>();
    ASSERT_NE(volume, nullptr);
    const double wallMm = volume->thicknessBox()->value();
    ASSERT_TRUE(flow.click(volume->applyButton()));
    ASSERT_TRUE(
        program.waitUntil([&] { return testsupport::surfaceTopology(flow.mesh()).openEdges == 0; }, 120000))
        << "Apply Volume left the shell open: " << volume->statusLabel()->text().toStdString();
    flow.screenshot();
    std::printf("volume: wall %.2f mm, %s\n", wallMm, qPrintable(volume->statusLabel()->text()));

    flow.step("export");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("export")));
    auto* exportPage = flow.findVisible<ExportTool>();
    ASSERT_NE(exportPage, nullptr);
    const QString stlPath = QDir::temp().filePath(QStringLiteral("limb-e2e-leg.stl"));
    QFile::remove(stlPath);
    program.dialogs().fileAnswers.push_back(stlPath);
    ASSERT_TRUE(flow.click(exportPage->exportButton));
    EXPECT_TRUE(program.waitUntil([&] { return QFile::exists(stlPath); }, 30000))
        << "the export wrote no file";
    flow.screenshot();
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(stlPath.toUtf8().constData());
    reader->Update();
    const auto shell = testsupport::surfaceTopology(reader->GetOutput());
    std::printf("exported: %lld triangles, open %lld, non-manifold %lld, parts %d\n", shell.triangles,
        shell.openEdges, shell.nonManifoldEdges, shell.parts);
    EXPECT_GT(shell.triangles, 0);
    EXPECT_EQ(shell.openEdges, 0) << "the exported shell is not closed";
    EXPECT_EQ(shell.nonManifoldEdges, 0) << "the exported shell is not manifold";

    flow.reportStalls();
}

// The scoliosis workspace end to end, in the program started as main() starts
// it and worked only through its own widgets: a scoliotic torso written in a
// scanner pose is opened from the import page, its three landmarks picked
// with the page's buttons and clicks on the torso (the third pick aligns it),
// the alignment undone and redone on the step rail, the curve analysis read
// from the analysis page against the torso's closed forms, the design made
// and edited, the ventilation pattern chosen, the solid shell built and the
// brace and its casting mould exported and read back.
//
// Each test starts the program once (one program per process). Screenshots
// of every step land in the build folder ("scoliosis-e2e-screens" beside the
// test binary); the longest pause of the main thread per step is printed at
// the end of each test.
#include "ScoliosisTorsoFlow.h"

#include "support/EventRecorder.h"
#include "support/LimbFlowSteps.h"
#include "support/PatientRecordSteps.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/ScoliosisE2ETorso.h"
#include "support/ScriptedDialogProvider.h"
#include "support/SyntheticTorso.h"

#include "reports/common/ReportText.h"
#include "scene/DisplayCount.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "scene/ToolClickEvents.h"
#include "tools/scoliosis/BraceShellPipeline.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"
#include "tools/scoliosis/ScoliosisOverlayStyle.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCleanPolyData.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkOBBTree.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSTLReader.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
#include <optional>

namespace scoliosis_e2e {

using testsupport::ProgramFlow;
using testsupport::ProgramHarness;
using testsupport::ScoliosisE2ETorso;
using Vec3 = std::array<double, 3>;

/// Median over sampled vertices of the distance through the wall along the
/// inward vertex normal of the closed shell `brace` (to the first face hit),
/// counting the vertices whose normal lies within 30 degrees of the
/// horizontal direction from the middle of the brace's bounds (or against it).
double medianWallThickness(vtkPolyData* brace)
{
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(brace);
    normals->ComputePointNormalsOn();
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->Update();
    vtkPolyData* shell = normals->GetOutput();
    vtkNew<vtkOBBTree> tree;
    tree->SetDataSet(shell);
    tree->BuildLocator();
    vtkDataArray* n = shell->GetPointData()->GetNormals();
    double b[6];
    shell->GetBounds(b);
    const double axis[2] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2};
    std::vector<double> walls;
    const vtkIdType step = std::max<vtkIdType>(1, shell->GetNumberOfPoints() / 3000);
    vtkNew<vtkPoints> hits;
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); i += step) {
        double p[3], d[3];
        shell->GetPoint(i, p);
        n->GetTuple(i, d);
        // Only the wall's faces, which look away from or towards the trunk
        // axis: hole and slot walls and the rim strips look along the wall.
        const double radial[2] = {p[0] - axis[0], p[1] - axis[1]};
        const double r = std::hypot(radial[0], radial[1]);
        if (r < 1e-6 || std::abs(d[0] * radial[0] + d[1] * radial[1]) < std::cos(30.0 / kRadToDeg) * r)
            continue;
        const double from[3] = {p[0] - 0.01 * d[0], p[1] - 0.01 * d[1], p[2] - 0.01 * d[2]};
        const double to[3] = {p[0] - 30.0 * d[0], p[1] - 30.0 * d[1], p[2] - 30.0 * d[2]};
        if (tree->IntersectWithLine(from, to, hits, nullptr) != 0 && hits->GetNumberOfPoints() > 0) {
            double h[3];
            hits->GetPoint(0, h);
            walls.push_back(std::hypot(h[0] - p[0], h[1] - p[1], h[2] - p[2]));
        }
    }
    if (walls.empty())
        return NAN;
    std::nth_element(walls.begin(), walls.begin() + walls.size() / 2, walls.end());
    return walls[walls.size() / 2];
}

/// Moves `combo` to `index` with the arrow keys, as a user choosing with the keyboard does.
bool chooseWithKeys(ProgramHarness& program, QComboBox* combo, int index)
{
    combo->setFocus();
    for (int guard = 0; guard < 10 && combo->currentIndex() != index; ++guard) {
        QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        program.settle(50);
    }
    return combo->currentIndex() == index;
}

/// Holes and strap slots of the pattern statistics shown under `page`.
std::optional<std::pair<int, int>> holesAndSlots(QWidget* page)
{
    // The sentence's own words around its numbers.
    const QString sentence = Lang::tr("scg_perf_stats");
    const QString head = sentence.section(QStringLiteral("%1"), 0, 0);
    const QString middle = sentence.section(QStringLiteral("%1"), 1).section(QStringLiteral("%2"), 0, 0);
    const QString tail = sentence.section(QStringLiteral("%2"), 1).section(QStringLiteral("%3"), 0, 0);
    const QString pattern = QRegularExpression::escape(head) + QStringLiteral("(\\d+)")
        + QRegularExpression::escape(middle) + QStringLiteral("(\\d+)") + QRegularExpression::escape(tail);
    const QRegularExpression stats(pattern);
    for (const QLabel* label : page->findChildren<QLabel*>()) {
        const QRegularExpressionMatch m = stats.match(label->text());
        if (label->isVisible() && m.hasMatch())
            return std::make_pair(m.captured(1).toInt(), m.captured(2).toInt());
    }
    return std::nullopt;
}


// From the raw scan to the exported brace and mould: page 0's mesh figures,
// the three landmarks picked and the alignment they start (with undo and redo
// on the rail), the analysis page's curve table and rotation line against the
// torso's closed forms and a radiograph entered, the generated design edited
// with undo and redo, the hexagonal pattern, the refused and then the real
// STL export read back as a product, and the mould's three files.
/// Without a torso the final page's report button refuses in words: after
/// the patient record and the file, the "Report" warning says to load the
/// torso scan first, and nothing is written (gtest expectations).
void reportWithoutAScanRefuses(ProgramHarness& program, ProgramFlow& flow)
{
    flow.step("report-without-scan");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("scoliosis_final")));
    auto* report = flow.byTutorialId<QPushButton>(QStringLiteral("tutorial.scoliosis.exportReportButton"));
    ASSERT_NE(report, nullptr);
    // The flow asks for the record and the file first.
    const QString pdf = QDir::temp().filePath(QStringLiteral("scoliosis-e2e-no-scan_report.pdf"));
    QFile::remove(pdf);
    program.dialogs().fileAnswers.push_back(pdf);
    program.dialogs().asked.clear();
    RecordAnswers records(QStringLiteral("Deniz Örnek"));
    QTest::mouseClick(report, Qt::LeftButton);
    const auto refused = [&] {
        for (const auto& asked : program.dialogs().asked)
            if (asked.caption == Lang::tr("scs_report_title")
                && asked.text == Lang::tr("scs_report_data_failed"))
                return true;
        return false;
    };
    EXPECT_TRUE(program.waitUntil(refused, 10000)) << "the report did not say that a torso is needed";
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(shownReportProgress().empty()) << "a report was started";
    flow.screenshot();
    program.dialogs().fileAnswers.clear();
}

TEST(ScoliosisWorkflowEndToEnd, PosedTorsoFromScanToBraceAndMouldExports)
{
    ProgramHarness program;
    ProgramFlow flow(program, QStringLiteral("scoliosis-e2e-screens"));
    const ScoliosisE2ETorso torso;
    TorsoFlow work(program, flow, torso);

    flow.step("open-torso");
    ASSERT_TRUE(work.openTorso(QStringLiteral("scoliosis-torso.ply")));
    vtkPolyData* opened = work.scanOnScreen();
    ASSERT_NE(opened, nullptr);
    double bounds[6];
    opened->GetBounds(bounds);
    const QString meshInfo
        = Lang::tr("scs_mesh_info")
              .arg(ortivex::measure::count(opened->GetNumberOfPoints()), ortivex::measure::count(opened->GetNumberOfCells()),
                  ortivex::measure::lengthValue(bounds[5] - bounds[4], 1));
    auto* meshStatus = flow.byTutorialId<QLabel>(QStringLiteral("tutorial.scoliosis.meshStatus"));
    ASSERT_NE(meshStatus, nullptr);
    EXPECT_TRUE(program.waitUntil([&] { return meshStatus->text() == meshInfo; }, 5000))
        << "page 0 shows \"" << meshStatus->text().toStdString() << "\", expected \""
        << meshInfo.toStdString() << "\"";
    flow.screenshot();

    flow.step("landmarks");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("spine_alignment")));
    const std::vector<double> unaligned = testsupport::pointCoordinates(opened);
    std::array<Vec3, 3> picked {};
    ASSERT_NO_FATAL_FAILURE(pickTripletAndAlign(program, flow, work, picked));
    const std::optional<Vec3> c7 = work.markerCentre(0);
    const std::optional<Vec3> asisL = work.markerCentre(1);
    const std::optional<Vec3> asisR = work.markerCentre(2);
    ASSERT_TRUE(c7 && asisL && asisR) << "the landmark markers are not shown";
    const Vec3 asisLine = unit(minus(*asisR, *asisL));
    EXPECT_NEAR(asisLine[0], 1.0, 1e-9) << "the ASIS line does not run along +x";
    EXPECT_NEAR((*asisL)[2], (*asisR)[2], 1e-6) << "the two ASIS are not at one height";
    EXPECT_LT((*c7)[1], (*asisL)[1]) << "C7 is not behind the ASIS";
    EXPECT_GT((*c7)[2], (*asisL)[2] + 400.0) << "C7 is not above the ASIS";
    // The whole torso came along: its bottom rim 200 mm below the ASIS (the picks are within 1 mm).
    work.scanOnScreen()->GetBounds(bounds);
    EXPECT_NEAR(bounds[4] - (*asisL)[2], -200.0, 1.0);
    EXPECT_NEAR(bounds[5] - (*asisL)[2], 500.0, 1.0);

    // Obliquity of the points the program picked against the vertical of the
    // upright scan, asin(|x.u|), and the tilt the alignment removed: the
    // vertical made perpendicular to the ASIS line x leans by as much
    // (C7 behind the ASIS is no tilt).
    const Vec3 x = unit(minus(picked[2], picked[1]));
    const double obliquity = std::asin(std::abs(x[2])) * kRadToDeg;
    const double tilt = std::acos(std::sqrt(1.0 - x[2] * x[2])) * kRadToDeg;
    const QString box = QStringLiteral("tutorial.scoliosis.alignStatus");
    // The page writes one decimal: 0.05 of rounding on top of 0.1.
    EXPECT_NEAR(TorsoFlow::firstNumber(work.formField(box, "scg_pelvic_obliquity")), obliquity, 0.15);
    EXPECT_NEAR(TorsoFlow::firstNumber(work.formField(box, "scg_trunk_tilt")), tilt, 0.15);

    flow.step("alignment-undo-redo");
    const std::vector<double> aligned = testsupport::pointCoordinates(work.scanOnScreen());
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil(
        [&] { return testsupport::pointCoordinates(work.scanOnScreen()) == unaligned; }, 5000))
        << "undo did not give the scan back in its scanner pose";
    flow.screenshot();
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    EXPECT_TRUE(program.waitUntil(
        [&] { return testsupport::pointCoordinates(work.scanOnScreen()) == aligned; }, 5000))
        << "redo did not align the scan again";

    flow.step("analysis");
    QLabel* table = nullptr;
    ASSERT_NO_FATAL_FAILURE(showCurveTable(program, flow, table));
    const CurveRow mt = *mainThoracicRow(table->text());
    const double c7z = (*c7)[2] - (*asisL)[2];
    const scoliosis::Curve expected = torso.expectedCurves(c7z).mainThoracic;
    std::printf("[analysis] MT %.1f (expected %.2f, continuous %.2f, bound %.2f) %s-%s apex %s %s\n", mt.cobb,
        expected.cobb, torso.continuousCobbDeg(), ScoliosisE2ETorso::cobbBoundDeg(c7z), qPrintable(mt.upper),
        qPrintable(mt.lower), qPrintable(mt.apex), qPrintable(mt.side));
    EXPECT_EQ(mt.side, Lang::tr("scg_side_right")) << "the curve is convex to the side of the shift";
    EXPECT_EQ(mt.apex, levelName(expected.apexLevel));
    EXPECT_NEAR(mt.cobb, expected.cobb, ScoliosisE2ETorso::cobbBoundDeg(c7z) + 0.05);

    const auto rotation = atrAndHump(table->text());
    ASSERT_TRUE(rotation.has_value()) << table->text().toStdString();
    const ScoliosisE2ETorso::Atr atr = torso.expectedAtr(c7z);
    // 0.3 degrees (the +-3 mm bands), 0.05 of the page's rounding; the hump
    // follows: 2 d per radian.
    EXPECT_NEAR(rotation->first, atr.angleDeg, 0.35);
    EXPECT_NEAR(rotation->second, atr.humpMm, 2.0 * torso.ridgeOffsetMm * 0.3 / kRadToDeg + 0.05);

    flow.step("radiograph");
    // A radiograph Cobb for MT replaces the surface value in the table and decides the indication.
    auto* rxCobb = flow.byTutorialId<QDoubleSpinBox>(QStringLiteral("tutorial.scoliosis.rxMainCobb"));
    ASSERT_NE(rxCobb, nullptr);
    const QString suffix = rxCobb->objectName().mid(QStringLiteral("scoliosisRxCobb").size());
    auto* rxCheck = program.find<QCheckBox>(QStringLiteral("scoliosisRxCheck") + suffix);
    ASSERT_NE(rxCheck, nullptr);
    const QString indicationBefore = work.labelsIn(QStringLiteral("tutorial.scoliosis.classBox"));
    if (!rxCheck->isChecked())
        ASSERT_TRUE(flow.click(rxCheck));
    flow.typeInto(rxCobb, 32.0, 0);
    const QString xray = Lang::tr("scg_src_rx");
    ASSERT_TRUE(program.waitUntil(
        [&] {
            const auto row = mainThoracicRow(table->text());
            return row && std::abs(row->cobb - 32.0) < 0.05 && table->text().contains(xray);
        },
        20000))
        << table->text().toStdString();
    EXPECT_TRUE(
        table->text().contains(Lang::tr("scg_an_surface_was").arg(ortivex::measure::number(mt.cobb, 1))))
        << "the surface value is not noted beside the radiograph's";
    const QString indicationAfter = work.labelsIn(QStringLiteral("tutorial.scoliosis.classBox"));
    EXPECT_NE(indicationAfter, indicationBefore);
    EXPECT_TRUE(indicationAfter.contains(QStringLiteral("32.0°"))) << indicationAfter.toStdString();
    const QRegularExpressionMatch lenkeShown
        = QRegularExpression(QStringLiteral("Lenke \\d")).match(indicationAfter);
    ASSERT_TRUE(lenkeShown.hasMatch()) << "the analysis page shows no Lenke type";
    const QString lenke = lenkeShown.captured(0);
    flow.screenshot();

    flow.step("visit");
    // A visit saved under a patient key appears in the table; compared, the
    // earlier scan is laid over in orange and the changes are written.
    auto* visitKey = flow.byTutorialId<QLineEdit>(QStringLiteral("tutorial.scoliosis.visitKey"));
    auto* visits = flow.byTutorialId<QTableWidget>(QStringLiteral("tutorial.scoliosis.visitTable"));
    ASSERT_TRUE(visitKey && visits);
    visitKey->setFocus();
    visitKey->selectAll();
    QTest::keyClicks(visitKey, QStringLiteral("E2E-SCOLIOSIS-01"));
    QTest::keyClick(visitKey, Qt::Key_Return);
    ASSERT_TRUE(program.waitUntil([&] { return visits->rowCount() == 0; }, 5000))
        << "a new key has no visits";
    ASSERT_TRUE(
        flow.click(flow.byTutorialId<QPushButton>(QStringLiteral("tutorial.scoliosis.visitSaveButton"))));
    ASSERT_TRUE(program.waitUntil([&] { return visits->rowCount() == 1; }, 20000)) << "no visit row";
    const std::size_t scansShown = work.scanCopiesShown();
    const QRect rowRect = visits->visualItemRect(visits->item(0, 0));
    QTest::mouseClick(visits->viewport(), Qt::LeftButton, {}, rowRect.center());
    ASSERT_TRUE(
        flow.click(flow.byTutorialId<QPushButton>(QStringLiteral("tutorial.scoliosis.visitCompareButton"))));
    const QString delta = Lang::tr("scs_visit_compare_delta").section(QStringLiteral("%1"), 0, 0);
    EXPECT_TRUE(program.waitUntil([&] { return work.panelShows(delta); }, 20000))
        << "no MT/TL/ATR change written";
    EXPECT_GT(work.scanCopiesShown(), scansShown) << "the earlier scan is not laid over";
    flow.screenshot();

    flow.step("design");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("scoliosis_design")));
    // The design is generated on entry; its summary names the deepest pressure and the widest relief.
    const QString summaryStart = Lang::tr("scg_design_summary").section(QLatin1Char('<'), 0, 0);
    const auto summary = [&] {
        for (const QLabel* label :
            flow.byTutorialId<QWidget>(QStringLiteral("tutorial.scoliosis.correctionBox"))
                ->parentWidget()
                ->findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith(summaryStart))
                return label->text();
        return QString();
    };
    ASSERT_NE(flow.byTutorialId<QWidget>(QStringLiteral("tutorial.scoliosis.correctionBox")), nullptr);
    ASSERT_TRUE(program.waitUntil([&] { return !summary().isEmpty(); }, 30000)) << "no design summary";
    auto* templateCombo = flow.byTutorialId<QComboBox>(QStringLiteral("tutorial.scoliosis.templateCombo"));
    ASSERT_NE(templateCombo, nullptr);
    EXPECT_EQ(templateCombo->currentData().toString(), QStringLiteral("rigo_cheneau"))
        << templateCombo->currentText().toStdString();
    flow.screenshot();

    flow.step("design-edit-undo-redo");
    auto* shift = flow.byTutorialId<QDoubleSpinBox>(QStringLiteral("tutorial.scoliosis.thoracicShift"));
    ASSERT_NE(shift, nullptr);
    const double before = shift->value();
    const double after = before + 4.0 <= shift->maximum() ? before + 4.0 : before - 4.0;
    const QString summaryBefore = summary();
    flow.typeInto(shift, after, 1);
    EXPECT_TRUE(program.waitUntil([&] { return summary() != summaryBefore; }, 10000))
        << "the changed shift did not reach the design";
    program.settle(1200); // past the committed edit
    ASSERT_NEAR(shift->value(), after, 1e-9);
    flow.screenshot();
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] { return std::abs(shift->value() - before) < 1e-9; }, 5000))
        << "undo shows " << shift->value() << ", expected " << before;
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    EXPECT_TRUE(program.waitUntil([&] { return std::abs(shift->value() - after) < 1e-9; }, 5000))
        << "redo shows " << shift->value() << ", expected " << after;

    flow.step("custom");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("scoliosis_custom")));
    auto* pattern = flow.byTutorialId<QComboBox>(QStringLiteral("tutorial.scoliosis.perfPattern"));
    ASSERT_NE(pattern, nullptr);
    ASSERT_TRUE(chooseWithKeys(program, pattern, 1)) << "the hexagonal pattern could not be chosen";
    std::optional<std::pair<int, int>> stats;
    ASSERT_TRUE(program.waitUntil(
        [&] {
            stats = holesAndSlots(pattern->parentWidget());
            return stats && stats->first > 0;
        },
        30000))
        << "the statistics show no holes";
    EXPECT_GT(stats->second, 0) << "no strap slots";
    auto* emboss = flow.byTutorialId<QCheckBox>(QStringLiteral("tutorial.scoliosis.embossEnable"));
    ASSERT_NE(emboss, nullptr);
    EXPECT_FALSE(emboss->isChecked()) << "emboss stays off for the solid checks";
    flow.screenshot();

    flow.step("final");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("scoliosis_final")));
    auto* exportStl = flow.byTutorialId<QPushButton>(QStringLiteral("tutorial.scoliosis.exportStlButton"));
    ASSERT_NE(exportStl, nullptr);
    const QString stlPath = QDir::temp().filePath(QStringLiteral("scoliosis-e2e-brace.stl"));
    QFile::remove(stlPath);
    QFile::remove(reportBeside(stlPath));
    // Before a shell the export refuses in words.
    if (exportStl->isEnabled()) {
        program.dialogs().fileAnswers.push_back(stlPath);
        QTest::mouseClick(exportStl, Qt::LeftButton);
        EXPECT_TRUE(
            program.waitUntil([&] { return work.panelShows(Lang::tr("scs_export_needs_shell")); }, 5000));
        program.dialogs().fileAnswers.clear();
    } else {
        EXPECT_TRUE(work.panelShows(Lang::tr("scg_export_reason_shell").arg(Lang::tr("scg_build_shell"))));
    }
    EXPECT_FALSE(QFile::exists(stlPath));
    flow.screenshot();

    flow.step("shell");
    auto* build = flow.byTutorialId<QPushButton>(QStringLiteral("tutorial.scoliosis.buildShellButton"));
    ASSERT_TRUE(flow.click(build));
    ASSERT_TRUE(program.waitUntil([&] { return work.panelShows(Lang::tr("scg_watertight_yes")); }, 240000))
        << "no watertight shell metrics";
    flow.screenshot();

    flow.step("export-stl");
    // Each export is followed by its report beside it, after the patient record.
    const QString patient = QStringLiteral("Deniz Örnek");
    RecordAnswers records(patient);
    ASSERT_TRUE(program.waitUntil([&] { return exportStl->isEnabled(); }, 10000));
    program.dialogs().fileAnswers.push_back(stlPath);
    QTest::mouseClick(exportStl, Qt::LeftButton);
    ASSERT_TRUE(program.waitUntil([&] { return QFile::exists(stlPath); }, 60000)) << "no STL written";
    const vtkSmartPointer<vtkPolyData> brace = readStlJoined(stlPath);
    const testsupport::SurfaceTopology topology = testsupport::surfaceTopology(brace);
    EXPECT_EQ(topology.openEdges, 0) << "the brace has boundary edges";
    EXPECT_EQ(topology.nonManifoldEdges, 0);
    EXPECT_EQ(topology.parts, 1) << "the brace is not one body";
    auto* wall
        = qobject_cast<QDoubleSpinBox*>(work.formFieldWidget(build->parentWidget(), "scg_wall_thickness"));
    ASSERT_NE(wall, nullptr);
    const mesh::ProductMeshCheckResult product = testsupport::exportedProductCheck(
        brace, scoliosis::braceProductCheck(wall->value(), work.scanOnScreen()), "the brace");
    EXPECT_TRUE(product.passed) << product.messageKey << ": " << product.detail;
    // Genus from the Euler characteristic of the closed surface: V - E + F = 2 - 2g,
    // each edge shared by two triangles.
    const long long v = brace->GetNumberOfPoints(), f = topology.triangles, e = 3 * f / 2;
    const long long genus = (2 - (v - e + f)) / 2;
    auto* opening = flow.byTutorialId<QComboBox>(QStringLiteral("tutorial.scoliosis.openingType"));
    ASSERT_NE(opening, nullptr);
    const int withoutOpening = opening->currentIndex() == 0 ? 1 : 0;
    std::printf("[export] %lld triangles, genus %lld, %d holes, %d slots, opening %d\n", f, genus,
        stats->first, stats->second, 1 - withoutOpening);
    EXPECT_EQ(genus, stats->first + stats->second + withoutOpening);
    // The wall the final page asks for, away from the rims: the median across
    // the shell's faces, so the thinner rim band (its edge wall easing in)
    // does not count. 0.1 mm: rays along vertex normals of a curved wall.
    const double medianWall = medianWallThickness(brace);
    std::printf("[export] median wall %.3f mm, asked %.2f mm\n", medianWall, wall->value());
    EXPECT_NEAR(medianWall, wall->value(), 0.1);
    flow.screenshot();

    flow.step("brace-report");
    const QString braceReport = waitForReportBeside(program, stlPath);
    ASSERT_FALSE(braceReport.isEmpty()) << "no report beside the brace STL";
    EXPECT_EQ(records.answered, 1) << "the report did not ask for the patient record once";
    flow.screenshot();

    flow.step("export-mould");
    auto* exportMould
        = flow.byTutorialId<QPushButton>(QStringLiteral("tutorial.scoliosis.exportMouldButton"));
    ASSERT_NE(exportMould, nullptr);
    const QString mouldPath = QDir::temp().filePath(QStringLiteral("scoliosis-e2e-mould.stl"));
    const QString csvPath = QDir::temp().filePath(QStringLiteral("scoliosis-e2e-mould_trim_line.csv"));
    const QString planPath = QDir::temp().filePath(QStringLiteral("scoliosis-e2e-mould_production_plan.txt"));
    for (const QString& path : {mouldPath, csvPath, planPath, reportBeside(mouldPath)})
        QFile::remove(path);
    program.dialogs().fileAnswers.push_back(mouldPath);
    ASSERT_TRUE(flow.click(exportMould));
    ASSERT_TRUE(program.waitUntil([&] { return QFile::exists(csvPath) && QFile::exists(planPath); }, 120000))
        << "the mould export did not write its trim lines and plan";
    ASSERT_TRUE(QFile::exists(mouldPath));
    // The mould sits in its stock with the allowance on every side: the
    // stock shift puts its lowest corner at (a, a, a).
    const vtkSmartPointer<vtkPolyData> mould = readStlJoined(mouldPath);
    ASSERT_GT(mould->GetNumberOfCells(), 0);
    auto* allowanceSpin = qobject_cast<QDoubleSpinBox*>(
        work.formFieldWidget(exportMould->parentWidget(), "scg_mfg_allowance"));
    ASSERT_NE(allowanceSpin, nullptr);
    const double allowance = allowanceSpin->value();
    double mb[6];
    mould->GetBounds(mb);
    EXPECT_NEAR(mb[0], allowance, 0.01);
    EXPECT_NEAR(mb[2], allowance, 0.01);
    EXPECT_NEAR(mb[4], allowance, 0.01);
    QFile csv(csvPath);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = csv.readAll().split('\n');
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.front(), QByteArray("line,x_mm,y_mm,z_mm"));
    std::map<QByteArray, std::vector<Vec3>> lines;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        if (rows[i].isEmpty())
            continue;
        const QList<QByteArray> cells = rows[i].split(',');
        ASSERT_EQ(cells.size(), 4) << rows[i].constData();
        lines[cells[0]].push_back({cells[1].toDouble(), cells[2].toDouble(), cells[3].toDouble()});
    }
    ASSERT_EQ(lines.size(), 2u) << "an upper and a lower trim line";
    for (const auto& [line, points] : lines) {
        EXPECT_GT(points.size(), 0u) << line.constData();
        EXPECT_LE(points.size(), 240u) << line.constData();
    }
    // The trim points in the mould's own coordinates: at the trim height (the
    // surface point found within 4 mm of it, then x and y averaged over five
    // neighbours 3 degrees apart), so within 6 mm of the mould's surface; a
    // line left in scan coordinates would lie the stock shift away. The
    // exact heights are the kernel's own tests'.
    vtkNew<vtkStaticCellLocator> onMould;
    onMould->SetDataSet(mould);
    onMould->BuildLocator();
    double farthest = 0.0;
    for (const auto& [line, points] : lines)
        for (const Vec3& p : points) {
            double closest[3], d2 = 0.0;
            vtkIdType cell = -1;
            int sub = 0;
            onMould->FindClosestPoint(p.data(), closest, cell, sub, d2);
            farthest = std::max(farthest, std::sqrt(d2));
        }
    std::printf("[mould] allowance %.1f mm, corner (%.2f, %.2f, %.2f), farthest trim point %.2f mm off the mould\n",
        allowance, mb[0], mb[2], mb[4], farthest);
    EXPECT_LT(farthest, 6.0);
    // The upper line lies above the lower one where both pass.
    const std::vector<Vec3>& upper = lines[QByteArray("upper")];
    const std::vector<Vec3>& lower = lines[QByteArray("lower")];
    for (const Vec3& u : upper) {
        const auto nearest = std::min_element(lower.begin(), lower.end(), [&u](const Vec3& a, const Vec3& b) {
            return std::hypot(u[0] - a[0], u[1] - a[1]) < std::hypot(u[0] - b[0], u[1] - b[1]);
        });
        ASSERT_NE(nearest, lower.end());
        EXPECT_GT(u[2], (*nearest)[2]) << "at (" << u[0] << ", " << u[1] << ")";
    }
    QFile plan(planPath);
    ASSERT_TRUE(plan.open(QIODevice::ReadOnly));
    EXPECT_FALSE(plan.readAll().trimmed().isEmpty());
    EXPECT_FALSE(waitForReportBeside(program, mouldPath).isEmpty()) << "no report beside the mould";
    flow.screenshot();

    flow.step("report-pdf");
    // The brace report: first page, views, brace design and guide at least;
    // the record's name, the analysis page's MT Cobb (the radiograph's, the
    // surface value beside it), its Lenke type, the wall and the saved visit
    // (its MT with the radiograph mark).
    const QString content = pdfText(braceReport);
    EXPECT_GE(content.count(QLatin1Char('\f')), 4) << "fewer than four pages";
    EXPECT_TRUE(content.contains(patient)) << "the patient name is not printed";
    EXPECT_TRUE(content.contains(QStringLiteral("32.0"))) << "the radiograph MT Cobb is not printed";
    EXPECT_TRUE(content.contains(ortivex::measure::number(mt.cobb, 1)))
        << "the surface MT Cobb is not printed";
    EXPECT_TRUE(content.contains(lenke)) << lenke.toStdString();
    EXPECT_TRUE(content.contains(ortivex::measure::number(wall->value(), 1))) << "the wall is not printed";
    EXPECT_TRUE(content.contains(QStringLiteral("32.0° (R)"))) << "the visit is not in the report";
    // The pages as pictures, to be looked at.
    const QString pages = QDir(QCoreApplication::applicationDirPath())
                              .filePath(QStringLiteral("scoliosis-e2e-screens/report-page"));
    QProcess render;
    render.start(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), braceReport, pages});
    ASSERT_TRUE(render.waitForFinished(60000));
    EXPECT_EQ(render.exitCode(), 0);

    flow.reportStalls();
}

// The mirrored torso (its spinous line shifted and its back turned to the
// left): the main thoracic curve is convex left with the same apex and Cobb
// bound, the template's design puts its thoracic pressure on the left, and
// that pad moves to a point clicked on the brace preview. Before the scan is
// opened, the report refuses for want of it.
TEST(ScoliosisWorkflowEndToEnd, MirroredTorsoIsConvexLeftAndTakesAPadByClick)
{
    ProgramHarness program;
    ProgramFlow flow(program, QStringLiteral("scoliosis-e2e-screens"));
    ScoliosisE2ETorso torso;
    torso.shiftMm = -torso.shiftMm;
    torso.rotationDeg0 = -torso.rotationDeg0;
    TorsoFlow work(program, flow, torso);

    flow.step("open-torso");
    ASSERT_TRUE(work.openTorso(QStringLiteral("scoliosis-torso-mirrored.ply"),
        [&] { ASSERT_NO_FATAL_FAILURE(reportWithoutAScanRefuses(program, flow)); }));
    ASSERT_FALSE(HasFatalFailure());
    flow.step("landmarks");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("spine_alignment")));
    std::array<Vec3, 3> picked {};
    ASSERT_NO_FATAL_FAILURE(pickTripletAndAlign(program, flow, work, picked));

    flow.step("analysis");
    QLabel* table = nullptr;
    ASSERT_NO_FATAL_FAILURE(showCurveTable(program, flow, table));
    const CurveRow mt = *mainThoracicRow(table->text());
    const std::optional<Vec3> c7 = work.markerCentre(0);
    const std::optional<Vec3> asisL = work.markerCentre(1);
    ASSERT_TRUE(c7 && asisL);
    const double c7z = (*c7)[2] - (*asisL)[2];
    const scoliosis::Curve expected = torso.expectedCurves(c7z).mainThoracic;
    EXPECT_EQ(mt.side, Lang::tr("scg_side_left"));
    EXPECT_EQ(mt.apex, levelName(expected.apexLevel));
    EXPECT_NEAR(mt.cobb, expected.cobb, ScoliosisE2ETorso::cobbBoundDeg(c7z) + 0.05);
    const auto rotation = atrAndHump(table->text());
    ASSERT_TRUE(rotation.has_value());
    EXPECT_NEAR(rotation->first, torso.expectedAtr(c7z).angleDeg, 0.35);

    flow.step("pads");
    // The design comes with the template's pads; the thoracic pressure pad
    // sits behind on the convex side: the left (angles: 0 right, 90 front).
    ASSERT_TRUE(flow.goToStep(QStringLiteral("scoliosis_pads")));
    auto* pads = flow.byTutorialId<QListWidget>(QStringLiteral("tutorial.scoliosis.padList"));
    ASSERT_NE(pads, nullptr);
    const QString thoracic = QStringLiteral("● ") + Lang::tr("scp_pad_thoracic");
    const QRegularExpression angleAtEnd(QStringLiteral("(-?\\d+)°$"));
    std::optional<double> angle;
    ASSERT_TRUE(program.waitUntil(
        [&] {
            for (int i = 0; i < pads->count(); ++i)
                if (pads->item(i)->text().startsWith(thoracic)) {
                    const QRegularExpressionMatch m = angleAtEnd.match(pads->item(i)->text());
                    if (m.hasMatch())
                        angle = m.captured(1).toDouble();
                }
            return angle.has_value();
        },
        30000))
        << "no thoracic pressure pad in the list";
    EXPECT_LT(std::cos(*angle / kRadToDeg), 0.0) << "the pad is not on the left: " << *angle;
    EXPECT_LT(std::sin(*angle / kRadToDeg), 0.0) << "the pad is not behind: " << *angle;
    flow.screenshot();

    flow.step("pad-by-click");
    // The pad placed by a click on the front below the ASIS, where neither the
    // correction (the pelvis is locked), a pad nor the rim flare moves the
    // surface: its angle about the trunk axis and its centre height are the
    // clicked point's.
    int thoracicRow = -1;
    for (int i = 0; i < pads->count(); ++i)
        if (pads->item(i)->text().startsWith(thoracic))
            thoracicRow = i;
    ASSERT_GE(thoracicRow, 0);
    QTest::mouseClick(
        pads->viewport(), Qt::LeftButton, {}, pads->visualItemRect(pads->item(thoracicRow)).center());
    auto* angleSpin = program.find<QDoubleSpinBox>(QStringLiteral("scoliosisPadAngle"));
    ASSERT_NE(angleSpin, nullptr);
    ASSERT_TRUE(
        flow.click(flow.byTutorialId<QPushButton>(QStringLiteral("tutorial.scoliosis.padPlaceButton"))));
    const RigidMove aligned = rigidMoveBetween(torso.aligned(), work.scanOnScreen());
    const auto [a0, b0] = testsupport::SyntheticTorso::halfAxes(-15.0);
    const Vec3 front {30.0, b0 * std::sqrt(1.0 - (30.0 / a0) * (30.0 / a0)), -15.0};
    const Vec3 target = aligned(front);
    const Vec3 normal = aligned.turned(unit({front[0] / (a0 * a0), front[1] / (b0 * b0), 0.0}));
    ASSERT_TRUE(testsupport::bringIntoView(program, target, normal))
        << "could not turn the view to the front";
    ASSERT_TRUE(program.clickOn(program.viewport(), flow.onScreen(target)));
    ASSERT_TRUE(program.waitUntil([&] { return work.panelShows(Lang::tr("scs_pad_placed")); }, 10000))
        << "the click did not place the pad";
    // The trunk axis where the workflow has it: the torso profile of the aligned scan.
    scoliosis::LandmarkSet set;
    set.place(scoliosis::LandmarkIndex::C7, *work.markerCentre(0));
    set.place(scoliosis::LandmarkIndex::AsisLeft, *work.markerCentre(1));
    set.place(scoliosis::LandmarkIndex::AsisRight, *work.markerCentre(2));
    const scoliosis::TorsoLandmarks estimate = scoliosis::estimateLandmarks(work.scanOnScreen(), set);
    const scoliosis::TorsoProfile profile = scoliosis::buildTorsoProfile(work.scanOnScreen(), estimate, 10.0);
    const double expectedAngle = scoliosis::profileAngleAt(profile, target);
    ASSERT_TRUE(program.waitUntil([&] { return std::abs(angleSpin->value() - expectedAngle) < 1.0; }, 5000))
        << "the editor shows " << angleSpin->value() << "°, the click lies at " << expectedAngle << "°";
    // The editor's anchor line gives the pad's centre height (whole millimetres).
    const QString anchorInfo = Lang::tr("scg_pad_anchor_info");
    const QString beforeHeight
        = anchorInfo.section(QStringLiteral("%1"), 1).section(QStringLiteral("%2"), 0, 0);
    const QRegularExpressionMatch height
        = QRegularExpression(QRegularExpression::escape(beforeHeight) + QStringLiteral("(-?\\d+)"))
              .match(work.labelsIn(QStringLiteral("tutorial.scoliosis.padEditor")));
    ASSERT_TRUE(height.hasMatch())
        << work.labelsIn(QStringLiteral("tutorial.scoliosis.padEditor")).toStdString();
    std::printf("[pad] angle %.1f (expected %.2f), centre z %s (clicked %.2f)\n", angleSpin->value(),
        expectedAngle, qPrintable(height.captured(1)), target[2]);
    EXPECT_NEAR(height.captured(1).toDouble(), target[2], 1.0);
    flow.screenshot();

    flow.step("pad-undo");
    // On the front the pressure pad pushes the concave side: the final
    // check refuses the export. Undo on the rail puts it back behind.
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    ASSERT_TRUE(program.waitUntil(
        [&] {
            const QString row = pads->item(thoracicRow)->text();
            const QRegularExpressionMatch m = angleAtEnd.match(row);
            return m.hasMatch() && std::abs(m.captured(1).toDouble() - *angle) < 0.5;
        },
        20000))
        << "undo left the pad at " << pads->item(thoracicRow)->text().toStdString();

    flow.step("emboss");
    // Text on the shell: ticked and typed on the custom page, built with the
    // shell. Either the letters are added as closed bodies of their own on
    // the wall, or the shell says the text did not fit.
    ASSERT_TRUE(flow.goToStep(QStringLiteral("scoliosis_custom")));
    auto* emboss = flow.byTutorialId<QCheckBox>(QStringLiteral("tutorial.scoliosis.embossEnable"));
    ASSERT_NE(emboss, nullptr);
    // The box is ticked where a user clicks it: on its indicator, at the
    // left end of its row.
    emboss->ensurePolished();
    QTest::mouseClick(emboss, Qt::LeftButton, {}, QPoint(emboss->height() / 2, emboss->height() / 2));
    ASSERT_TRUE(program.waitUntil([&] { return emboss->isChecked(); }, 5000));
    auto* embossText = program.find<QLineEdit>(QStringLiteral("scoliosisEmbossText"));
    ASSERT_NE(embossText, nullptr);
    QTest::mouseClick(embossText, Qt::LeftButton);
    QTest::keyClicks(embossText, QStringLiteral("DENIZ"));
    EXPECT_EQ(embossText->text(), QStringLiteral("DENIZ"));
    flow.screenshot();

    flow.step("emboss-shell");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("scoliosis_final")));
    auto* build = flow.byTutorialId<QPushButton>(QStringLiteral("tutorial.scoliosis.buildShellButton"));
    ASSERT_TRUE(flow.click(build));
    ASSERT_TRUE(program.waitUntil([&] { return work.panelShows(Lang::tr("scg_watertight_yes")); }, 240000))
        << "no watertight shell metrics";
    const bool didNotFit = work.panelShows(Lang::tr("scs_shell_emboss_failed"));
    flow.screenshot();

    flow.step("emboss-export");
    RecordAnswers records(QStringLiteral("Deniz Örnek"));
    const QString stlPath = exportBraceStl(program, flow, QStringLiteral("scoliosis-e2e-embossed.stl"));
    ASSERT_FALSE(stlPath.isEmpty()) << "no STL written";
    const testsupport::SurfaceTopology topology = testsupport::surfaceTopology(readStlJoined(stlPath));
    std::printf("[emboss] %s, %d parts, %lld triangles\n", didNotFit ? "did not fit" : "added", topology.parts,
        static_cast<long long>(topology.triangles));
    EXPECT_EQ(topology.openEdges, 0) << "the brace or its letters have boundary edges";
    EXPECT_EQ(topology.nonManifoldEdges, 0);
    if (didNotFit)
        EXPECT_EQ(topology.parts, 1) << "the text did not fit, yet more than the brace was written";
    else
        EXPECT_GE(topology.parts, 2) << "the shell says the text was added, but the file holds the brace alone";
    EXPECT_FALSE(waitForReportBeside(program, stlPath).isEmpty()) << "no report beside the embossed brace";
    flow.screenshot();

    flow.reportStalls();
}

} // namespace scoliosis_e2e

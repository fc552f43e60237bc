// The scoliosis workspace on a standing body as a body scanner hands it
// over, taken as a new user takes it with the defaults: a normal adult
// standing with the arms down, written in metres in a tilted scanner pose,
// with scanner noise and a stray vertex. The scan is opened from the import
// page, its three landmarks picked by click, cropped to the trunk with the
// crop the page offers, analysed, given the generated design, built and
// exported; the brace read back covers the trunk only, and neither the
// analysis page nor the report prints a deformity the body does not have.
//
// One program per process. Screenshots land in "scoliosis-standing-screens"
// beside the test binary.

#include "ScoliosisTorsoFlow.h"

#include "support/ScriptedDialogProvider.h"
#include "support/StandingBodyScan.h"

#include "scene/Lang.h"
#include "tools/scoliosis/BraceShellPipeline.h"
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace scoliosis_standing_e2e {

using namespace scoliosis_e2e;
using testsupport::ScoliosisE2ETorso;
using testsupport::StandingBodyScan;

/// Whether `text` names a curve type (a Lenke or Rigo class) at all.
bool namesACurveType(const QString& text)
{
    static const QRegularExpression type(QStringLiteral("Lenke \\d|Rigo [A-E]\\d"));
    return type.match(text).hasMatch();
}

/// Where the common path leaves the body: the scan opened from the import
/// page (converted from metres), its three landmarks clicked and aligned,
/// and cropped to the trunk with the crop the page offers.
struct CroppedBody {
    std::optional<Vec3> c7, asisL;
};

void openAlignAndCrop(ProgramHarness& program, ProgramFlow& flow, TorsoFlow& work, const StandingBodyScan& body,
    CroppedBody& out)
{
    work.writeInstead(body.scan(), 1000.0);

    flow.step("open-body");
    ASSERT_TRUE(work.openTorso(QStringLiteral("standing-body.ply")));
    double bounds[6];
    work.scanOnScreen()->GetBounds(bounds);
    // Thighs to neck 700 mm, hands to neck 750 mm, leaning in its pose:
    // read in millimetres, not 0.7.
    const double extent = std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    EXPECT_GT(extent, 700.0) << "the body in metres was not converted";
    EXPECT_LT(extent, 1500.0);
    flow.screenshot();

    flow.step("landmarks");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("spine_alignment")));
    std::array<Vec3, 3> picked {};
    ASSERT_NO_FATAL_FAILURE(pickTripletAndAlign(program, flow, work, picked));
    out.c7 = work.markerCentre(0);
    out.asisL = work.markerCentre(1);
    ASSERT_TRUE(out.c7 && out.asisL);

    flow.step("crop");
    auto* crop = program.find<QPushButton>(QStringLiteral("scoliosisTrunkCropButton"));
    ASSERT_NE(crop, nullptr);
    ASSERT_TRUE(program.waitUntil([&] { return crop->isEnabled(); }, 10000)) << "no crop offered";
    EXPECT_TRUE(work.panelShows(Lang::tr("scg_crop_arms").arg(2))) << "the arms were not found";
    const vtkIdType bodyCells = work.scanOnScreen()->GetNumberOfCells();
    ASSERT_TRUE(flow.click(crop));
    ASSERT_TRUE(program.waitUntil(
        [&] { return work.scanOnScreen() && work.scanOnScreen()->GetNumberOfCells() != bodyCells; }, 20000))
        << "the crop did not change the scan";
    program.settle(300);
    flow.screenshot();
    work.scanOnScreen()->GetBounds(bounds);
    const double armInside = 150.0 + body.armGapMm; // the arms' inner side, mm from the midline
    std::printf("[crop] x %.1f .. %.1f, z %.1f .. %.1f above the ASIS\n", bounds[0], bounds[1],
        bounds[4] - (*out.asisL)[2], bounds[5] - (*out.asisL)[2]);
    EXPECT_GT(bounds[0], -armInside) << "the left arm is still there";
    EXPECT_LT(bounds[1], armInside) << "the right arm is still there";
    EXPECT_LT(bounds[5], (*out.c7)[2] + 30.0) << "the head and neck are still there";
    EXPECT_GT(bounds[4], (*out.asisL)[2] - 160.0) << "the legs are still there";
}

TEST(ScoliosisStandingBodyEndToEnd, ArmsDownBodyInMetresIsCroppedToTheTrunkAndBracedWithoutADeformity)
{
    ProgramHarness program;
    ProgramFlow flow(program, QStringLiteral("scoliosis-standing-screens"));
    StandingBodyScan body;
    body.torso.shiftMm = 0.0; // a straight spine: no scoliosis
    body.torso.rotationDeg0 = 0.0;
    body.torso.pose = {{1.0, 0.4, 0.0}, 12.0, {400.0, -250.0, 900.0}}; // leaning in the scanner, far off
    body.noiseSigmaMm = 0.5; // at 1.5 mm the shell's rim repair outlasts the wait on a loaded machine
    body.noiseAlongNormals = true; // a scanner's surface, which never crosses itself
    body.inMetres = true;
    TorsoFlow work(program, flow, body.torso);
    CroppedBody cropped;
    ASSERT_NO_FATAL_FAILURE(openAlignAndCrop(program, flow, work, body, cropped));
    const double armInside = 150.0 + body.armGapMm; // the arms' inner side, mm from the midline

    flow.step("analysis");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("scoliosis_analysis")));
    auto* table = flow.byTutorialId<QLabel>(QStringLiteral("tutorial.scoliosis.surfaceTable"));
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(program.waitUntil([&] { return atrAndHump(table->text()).has_value(); }, 20000))
        << "no analysis: " << table->text().toStdString();
    flow.screenshot();
    const auto rotation = atrAndHump(table->text());
    const QString classes = work.labelsIn(QStringLiteral("tutorial.scoliosis.classBox"));
    std::printf("[analysis] %s\n%s\n", qPrintable(table->text()), qPrintable(classes));
    // A normal adult: no curve in the table (each region reads "-"), an
    // angle of trunk rotation under the 5 degrees a screening refers from,
    // no curve type.
    const std::optional<CurveRow> mt = mainThoracicRow(table->text());
    EXPECT_TRUE(!mt || mt->cobb < 5.0) << table->text().toStdString();
    EXPECT_LT(rotation->first, 5.0);
    EXPECT_LT(rotation->second, 5.0);
    EXPECT_TRUE(classes.contains(Lang::tr("scg_no_curve"))) << classes.toStdString();
    EXPECT_FALSE(namesACurveType(classes)) << classes.toStdString();
    EXPECT_FALSE(work.panelShows(Lang::tr("scs_analysis_more_than_trunk")));

    flow.step("design");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("scoliosis_design")));
    const QString summaryStart = Lang::tr("scg_design_summary").section(QLatin1Char('<'), 0, 0);
    ASSERT_TRUE(program.waitUntil([&] { return work.panelShows(summaryStart); }, 60000)) << "no design";
    flow.screenshot();

    flow.step("shell");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("scoliosis_final")));
    auto* build = flow.byTutorialId<QPushButton>(QStringLiteral("tutorial.scoliosis.buildShellButton"));
    ASSERT_TRUE(flow.click(build));
    ASSERT_TRUE(program.waitUntil([&] { return work.panelShows(Lang::tr("scg_watertight_yes")); }, 240000))
        << "no watertight shell";
    flow.screenshot();

    flow.step("export-stl");
    RecordAnswers records(QStringLiteral("Deniz Örnek"));
    // The export writes only what passes the product check.
    const QString stlPath = exportBraceStl(program, flow, QStringLiteral("scoliosis-standing-brace.stl"), 180000);
    if (stlPath.isEmpty()) {
        if (auto* panel = program.find<scoliosis::ui::ScoliosisClinicalPanel>())
            std::printf("[export] %s\n", qPrintable(panel->pageStatusLabel(7)->text()));
        flow.screenshot();
    }
    ASSERT_FALSE(stlPath.isEmpty()) << "no STL written";
    const vtkSmartPointer<vtkPolyData> brace = readStlJoined(stlPath);
    const testsupport::SurfaceTopology topology = testsupport::surfaceTopology(brace);
    EXPECT_EQ(topology.openEdges, 0) << "the brace has boundary edges";
    EXPECT_EQ(topology.nonManifoldEdges, 0);
    EXPECT_EQ(topology.parts, 1) << "the brace is not one body";
    double b[6];
    brace->GetBounds(b);
    std::printf("[export] %lld triangles, %.1f x %.1f x %.1f mm\n", static_cast<long long>(topology.triangles),
        b[1] - b[0], b[3] - b[2], b[5] - b[4]);
    // The brace's own check: its wall nowhere under the default 3.5 mm less
    // the measure's tolerance, beside its rims under the edge wall's.
    const mesh::ProductMeshCheckParams braceCheck
        = scoliosis::braceProductCheck(scoliosis::BraceShell {}.wall, work.scanOnScreen());
    EXPECT_FALSE(braceCheck.thinnerTowardsRims.rimPoints.empty()) << "the shell states no rims its wall eases to";
    const mesh::ProductMeshCheckResult product = testsupport::exportedProductCheck(brace, braceCheck, "the brace");
    EXPECT_TRUE(product.passed) << product.messageKey << ": " << product.detail;
    // The trunk only: narrower than the gap between the arms, the trunk's
    // own 2 x 155 mm and a wall on either side well within it.
    EXPECT_LT(b[1] - b[0], 2.0 * armInside);
    flow.screenshot();

    flow.step("report");
    const QString report = waitForReportBeside(program, stlPath);
    ASSERT_FALSE(report.isEmpty()) << "no report beside the brace";
    const QString content = pdfText(report);
    EXPECT_FALSE(namesACurveType(content)) << "the report names a curve type for a straight spine";
}

TEST(ScoliosisStandingBodyEndToEnd, ScoliosisOfKnownCobbAngleIsReadBackFromTheCroppedBody)
{
    // The same standing body with a right thoracic curve of known Cobb
    // angle and its back turned with it, through the same defaults.
    ProgramHarness program;
    ProgramFlow flow(program, QStringLiteral("scoliosis-standing-curve-screens"));
    StandingBodyScan body;
    body.torso.shiftMm = 30.0;
    body.torso.rotationDeg0 = 8.0;
    body.torso.pose = {{1.0, 0.4, 0.0}, 12.0, {400.0, -250.0, 900.0}};
    body.noiseSigmaMm = 1.5;
    body.inMetres = true;
    TorsoFlow work(program, flow, body.torso);
    CroppedBody cropped;
    ASSERT_NO_FATAL_FAILURE(openAlignAndCrop(program, flow, work, body, cropped));

    flow.step("analysis");
    QLabel* table = nullptr;
    ASSERT_NO_FATAL_FAILURE(showCurveTable(program, flow, table));
    const CurveRow mt = *mainThoracicRow(table->text());
    const double c7z = (*cropped.c7)[2] - (*cropped.asisL)[2];
    const scoliosis::CurveSummary expected = body.torso.expectedCurves(c7z);
    const QString classes = work.labelsIn(QStringLiteral("tutorial.scoliosis.classBox"));
    std::printf("[analysis] MT %.1f (expected %.2f, bound %.2f) %s-%s apex %s %s\n%s\n", mt.cobb,
        expected.mainThoracic.cobb, ScoliosisE2ETorso::cobbBoundDeg(c7z), qPrintable(mt.upper),
        qPrintable(mt.lower), qPrintable(mt.apex), qPrintable(mt.side), qPrintable(classes));
    EXPECT_EQ(mt.side, Lang::tr("scg_side_right")) << "the curve is convex to the side of the shift";
    EXPECT_EQ(mt.apex, levelName(expected.mainThoracic.apexLevel));
    EXPECT_NEAR(mt.cobb, expected.mainThoracic.cobb, ScoliosisE2ETorso::cobbBoundDeg(c7z) + 0.05);
    const QString lenke = QStringLiteral("Lenke %1").arg(scoliosis::lenkeCurveType(expected));
    EXPECT_TRUE(classes.contains(lenke)) << lenke.toStdString() << " in " << classes.toStdString();
    EXPECT_FALSE(work.panelShows(Lang::tr("scs_analysis_more_than_trunk")));
}

} // namespace scoliosis_standing_e2e

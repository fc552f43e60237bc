// The helmet design workspace end to end, in the program started as main()
// starts it and worked only through its own widgets: an aligned synthetic head
// is opened from the import page and closed; the cross-section panel's CI and
// CVAI are checked against the head's closed form; the target (CVAI, CI,
// growth allowance) is set with the keyboard, built and confirmed; the head is
// cut below the ears with the helmet lines, split by the lid with its locks,
// vented, thickened into a shell and unwrapped, each edit undone and redone
// from the step rail (undo refused, with its reason, while the measurement
// started by Apply Volume runs). The validate page measures the helmet on its
// rails; Export Helmet STL refuses before the sign-off, and once the
// checklist and approval are ticked writes the helmet through the save
// dialog. The file read back is closed and manifold, has the vents cut as its
// through-holes (the workspace has no strap-slot step), keeps every head
// point it covers out of its material and has its wall at the set thickness;
// the helmet clinical report is written and read as text.
//
// Screenshots of every step land beside the test binary ("helmet-e2e-screens");
// the longest pause of the main thread per step is printed at the end.
#include "support/HelmetFlow.h"
#include "support/HelmetProductCheck.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/ScriptedDialogProvider.h"
#include "support/SyntheticHead.h"

#include "app/WorkspaceRuntime.h"
#include "core/CommandManager.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshLookup.h"
#include "scene/MeshModule.h"
#include "tools/headanalysis/CranialIndices.h"
#include "tools/helmet/HelmetSession.h"
#include "ui/components/cranial/CrossSectionPanel.h"
#include "ui/components/tools/CropTool.h"
#include "ui/components/tools/HelmetValidateExportTool.h"
#include "ui/components/tools/HsdFlattenTool.h"
#include "ui/components/tools/HsdHoleTool.h"
#include "ui/components/tools/HsdLidTool.h"
#include "ui/components/tools/VolumeTool.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPLYWriter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSTLReader.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

using namespace helmet_e2e;

namespace {
constexpr int kGrowthMm = 4;
}

TEST(CranialWorkflowEndToEndHelmet, AlignedHeadThroughTheShellToTheGateAndTheReport)
{
    ProgramHarness program;
    testsupport::SyntheticHeadParams params = SyntheticHead::plagiocephalic();
    params.targetTriangles = 60000;
    const SyntheticHead head(params);
    HelmetFlow flow(program, head);

    flow.step("open-workspace");
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    WorkspaceTemplate* workspace = program.openWorkspace(QStringLiteral("Head Socket Design"));
    ASSERT_NE(workspace, nullptr);
    workspace->window()->resize(1600, 1000);
    workspace->window()->move(0, 0); // whole on the 1080-pixel screen of the screenshots
    flow.screenshot();

    flow.step("import");
    const QString path = flow.writeAlignedHead(QStringLiteral("aligned-head.ply"));
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(program.openScanFromImportPage(path)) << "the head did not load";
    flow.screenshot();
    flow.step("fill-holes");
    ASSERT_TRUE(flow.fillHoles()) << "Fill holes did not close the head";
    // The head as the program holds it: what the finished helmet must enclose.
    vtkNew<vtkPolyData> headAsLoaded;
    headAsLoaded->DeepCopy(flow.scan());
    flow.screenshot();

    flow.step("head-align");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("head_align")));
    // The ear and orbitale landmarks, clicked with the page's landmark
    // buttons (the ears a little in front of themselves: from the front they
    // lie on the outline).
    HeadMarkerHandler* headMarkers = program.runtime().meshModule->getHeadMarkerHandler();
    ASSERT_NE(headMarkers, nullptr);
    const auto nearEar = [](std::array<double, 3> ear) {
        return std::array<double, 3> {ear[0] * 0.92, ear[1] + 12.0, ear[2]};
    };
    for (const auto& [suffix, type, at] : {std::tuple {"LeftEar", 3, nearEar(head.leftEar())},
             std::tuple {"RightEar", 4, nearEar(head.rightEar())},
             std::tuple {"Orbitale", 5, head.orbitale()}}) {
        ASSERT_TRUE(flow.click(program.find<QAbstractButton>(
            QStringLiteral("tutorial.headAlign.markerRadio.") + QLatin1String(suffix))));
        program.settle(200);
        program.clickOn(program.viewport(), flow.onScreen(at));
        EXPECT_TRUE(program.waitUntil([&] { return headMarkers->firstMarkerOfType(type) != nullptr; }, 5000))
            << suffix << " was not placed";
    }
    flow.screenshot();

    flow.step("cranial-target");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_cranial")));
    auto* panel = program.find<CrossSectionPanel>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(program.waitUntil([&] { return panel->isPrepReady(); }, 60000))
        << "the cranial step did not prepare";
    flow.screenshot();
    std::printf("measured CVAI %s CI %s\n", qPrintable(panel->cvaiValueLabel()->text()),
        qPrintable(panel->ciValueLabel()->text()));
    // The head's figures as the cross-section panel prints them (the number
    // without its percent sign, which sits where the language writes it); the
    // report repeats them.
    const auto figure
        = [](const QLabel* label) { return QString(label->text()).remove(QLatin1Char('%')).trimmed(); };
    const QString panelCvai = figure(panel->cvaiValueLabel());
    const QString panelCi = figure(panel->ciValueLabel());
    {
        // The head's own figures: widths of its widest section (every
        // section of the sheared ellipsoid has the same proportions).
        const double z = head.params().centreHeightMm;
        const double d1 = head.widthMm(z, 60.0);
        const double d2 = head.widthMm(z, 120.0);
        const double cvai = (std::max(d1, d2) - std::min(d1, d2)) / std::min(d1, d2) * 100.0;
        const double ci = head.widthMm(z, 0.0) / head.widthMm(z, 90.0) * 100.0;
        const auto shown = [&figure](const QLabel* label) {
            return figure(label).replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        };
        EXPECT_NEAR(shown(panel->cvaiValueLabel()), cvai, 0.1) << "CVAI of the cross-section panel";
        EXPECT_NEAR(shown(panel->ciValueLabel()), ci, 0.1) << "CI of the cross-section panel";
    }
    flow.slideTo(panel->targetCvaiSlider(), 20); // 2.0 %
    flow.slideTo(panel->targetCiSlider(), 850); // 85 %
    flow.slideTo(panel->growthSlider(), kGrowthMm);
    EXPECT_EQ(panel->growthSlider()->value(), kGrowthMm);
    const vtkIdType scanPoints = flow.scan()->GetNumberOfPoints();
    double scanPoint[3];
    flow.scan()->GetPoint(0, scanPoint);
    ASSERT_TRUE(flow.click(panel->applyButton()));
    ASSERT_TRUE(program.waitUntil([&] { return panel->commitButton()->isEnabled(); }, 120000))
        << "no target came back: " << panel->resultLabel()->text().toStdString();
    flow.screenshot();
    std::printf("target result: %s\n", qPrintable(panel->resultLabel()->text()));
    ASSERT_TRUE(flow.click(panel->commitButton()));
    ASSERT_TRUE(program.waitUntil(
        [&] {
            double p[3];
            flow.scan()->GetPoint(0, p);
            return p[0] != scanPoint[0] || p[1] != scanPoint[1] || p[2] != scanPoint[2]
                || flow.scan()->GetNumberOfPoints() != scanPoints;
        },
        30000))
        << "committing did not make the target the design surface";
    // The confirmed target measures as asked on the cross-section panel's
    // measure, and the page goes on showing the head's own figures beside it.
    const CranialIndices built = computeCranialIndices(flow.scan());
    std::printf("built target: CVAI %.2f CI %.2f\n", built.cvaiPercent, built.cephalicIndex);
    EXPECT_NEAR(built.cvaiPercent, 2.0, 0.3) << "CVAI of the confirmed target";
    EXPECT_NEAR(built.cephalicIndex, 85.0, 0.3) << "CI of the confirmed target";
    program.settle(1000);
    EXPECT_TRUE(program.waitUntil([&] { return panel->isPrepReady(); }, 60000));
    EXPECT_EQ(figure(panel->cvaiValueLabel()), panelCvai)
        << "after Confirm the page shows another CVAI than the head's";
    EXPECT_EQ(figure(panel->ciValueLabel()), panelCi)
        << "after Confirm the page shows another CI than the head's";
    flow.screenshot();
    double targetPoint[3];
    flow.scan()->GetPoint(0, targetPoint);
    const auto showsPoint = [&](const double* expected) {
        double p[3];
        flow.scan()->GetPoint(0, p);
        return p[0] == expected[0] && p[1] == expected[1] && p[2] == expected[2];
    };
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] { return showsPoint(scanPoint); }, 10000))
        << "undo did not give back the head as it was before the target";
    EXPECT_EQ(flow.scan()->GetNumberOfPoints(), scanPoints);
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    ASSERT_TRUE(program.waitUntil([&] { return showsPoint(targetPoint); }, 10000))
        << "redo did not bring the committed target back";

    flow.step("crop");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("crop")));
    auto* crop = program.find<CropTool>();
    ASSERT_NE(crop, nullptr);
    ASSERT_TRUE(flow.click(program.find<QPushButton>(QStringLiteral("cropLinesToggle"))));
    program.settle(1000);
    flow.screenshot();
    // The generated loop goes to the crop tool; Apply Crop cuts the target
    // shape (the crop's design surface) along it, above the neck.
    const std::string cropLayer = flow.mesh("helmetTarget") ? "helmetTarget" : "default";
    const auto target = [&] { return flow.mesh(cropLayer); };
    ASSERT_NE(target(), nullptr);
    const long long edgesBeforeCrop = HelmetFlow::boundaryEdges(target());
    const SurfaceSignature beforeCrop = signatureOf(flow.scan());
    auto* applyCrop = program.find<QPushButton>(QStringLiteral("tutorial.insoles.crop.applyButton"));
    ASSERT_TRUE(flow.click(applyCrop)) << "Apply Crop is not offered after generating the helmet lines";
    auto* confirmCrop = program.find<QPushButton>(QStringLiteral("tutorial.insoles.crop.confirmButton"));
    if (program.waitUntil(
            [&] { return confirmCrop && confirmCrop->isVisible() && confirmCrop->isEnabled(); }, 60000)) {
        ASSERT_TRUE(flow.click(confirmCrop));
    }
    ASSERT_TRUE(program.waitUntil(
        [&] { return target() && HelmetFlow::boundaryEdges(target()) > edgesBeforeCrop; }, 60000))
        << "Apply Crop did not cut the target along the generated line";
    double cropBounds[6];
    target()->GetBounds(cropBounds);
    std::printf("crop: boundary edges %lld, z from %.1f to %.1f\n",
        static_cast<long long>(HelmetFlow::boundaryEdges(target())), cropBounds[4], cropBounds[5]);
    EXPECT_GT(cropBounds[4], -35.0) << "the cut left the neck on the helmet surface";
    std::printf("crop: layers %s\n", flow.layers().c_str());
    flow.screenshot();

    EXPECT_EQ(cropLayer, "default") << "after the commit the crop cut another layer than the design surface: "
                                    << flow.layers();
    flow.expectUndoRedo(beforeCrop, "the crop");
    ASSERT_FALSE(HasFatalFailure());

    flow.step("lid");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_lid")));
    auto* lid = flow.findVisible<HsdLidTool>();
    ASSERT_NE(lid, nullptr);
    flow.createLocks(lid);
    flow.screenshot();
    ASSERT_TRUE(lid->isPreviewReady())
        << "Create Locks placed no locks: " << lid->statusLabel()->text().toStdString();
    const long long loopsBeforeLid = HelmetFlow::boundaryLoops(flow.scan());
    const SurfaceSignature beforeLid = signatureOf(flow.scan());
    const QString lidReady = lid->statusLabel()->text();
    ASSERT_TRUE(flow.click(lid->applyButton()));
    flow.waitForNewStatus(lid->statusLabel(), {lidReady, Lang::tr("hsd_lid_seam_status_cutting")}, 60000);
    program.settle(300);
    flow.screenshot();
    std::printf("lid cut: %s; boundary loops %lld -> %lld\n", qPrintable(lid->statusLabel()->text()),
        loopsBeforeLid, HelmetFlow::boundaryLoops(flow.scan()));
    flow.expectUndoRedo(beforeLid, "the lid cut");
    ASSERT_FALSE(HasFatalFailure());

    flow.step("vents");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_hole")));
    auto* vents = flow.findVisible<HsdHoleTool>();
    ASSERT_NE(vents, nullptr);
    const QString ventsHint = vents->statusLabel()->text();
    ASSERT_TRUE(flow.click(vents->generateButton()));
    flow.waitForNewStatus(vents->statusLabel(), {ventsHint}, 60000);
    program.settle(300);
    flow.screenshot();
    std::printf("vents: %s\n", qPrintable(vents->statusLabel()->text()));
    const long long loopsBeforeVents = HelmetFlow::boundaryLoops(flow.scan());
    const SurfaceSignature beforeVents = signatureOf(flow.scan());
    const QString ventsPreview = vents->statusLabel()->text();
    ASSERT_TRUE(flow.click(vents->applyButton()));
    flow.waitForNewStatus(vents->statusLabel(), {ventsPreview, Lang::tr("hsd_hole_status_applying")}, 120000);
    program.settle(300);
    flow.screenshot();
    const long long ventCount = HelmetFlow::boundaryLoops(flow.scan()) - loopsBeforeVents;
    std::printf("vents: %s; %lld vents cut\n", qPrintable(vents->statusLabel()->text()), ventCount);
    EXPECT_GT(ventCount, 0) << "the hole step cut no vent";
    flow.expectUndoRedo(beforeVents, "the vents");
    ASSERT_FALSE(HasFatalFailure());

    flow.step("volume");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("volume")));
    auto* volume = flow.findVisible<VolumeTool>();
    ASSERT_NE(volume, nullptr);
    const double wallMm = volume->thicknessBox()->value();
    std::printf("volume: wall %.2f mm\n", wallMm);
    const QString volumeStatus = volume->statusLabel()->text();
    const SurfaceSignature beforeVolume = signatureOf(flow.scan());
    ASSERT_TRUE(flow.click(volume->applyButton()));
    QStringList volumeTexts;
    flow.waitForNewStatus(
        volume->statusLabel(), {volumeStatus, Lang::tr("volume_status_busy")}, 120000, &volumeTexts);
    ASSERT_TRUE(program.waitUntil([&] { return HelmetFlow::boundaryEdges(flow.scan()) == 0; }, 60000))
        << "Apply Volume left the shell open: " << volume->statusLabel()->text().toStdString();
    flow.screenshot();
    std::printf("volume: %s (shown on the way: %s)\n", qPrintable(volume->statusLabel()->text()),
        qPrintable(volumeTexts.join(QStringLiteral(" | "))));
    EXPECT_TRUE(volumeTexts.contains(Lang::tr("volume_status_busy")))
        << "the long volume work showed no progress";
    // Apply Volume starts the rail measurement of the product: while it runs
    // the history is locked, and undo says so and leaves the shell alone.
    CommandManager* history = program.runtime().commandManager;
    ASSERT_NE(history, nullptr);
    if (history->isHistoryLocked()) {
        const SurfaceSignature shell = signatureOf(flow.scan());
        ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
        const auto saysLocked = [&] {
            const QString text = Lang::tr("history_locked_hint");
            if (program.viewport()->altGatedToolLabel() == text)
                return true;
            for (QWidget* top : QApplication::topLevelWidgets())
                for (QLabel* label : top->findChildren<QLabel*>())
                    if (label->isVisible() && label->text() == text)
                        return true;
            return false;
        };
        EXPECT_TRUE(program.waitUntil(saysLocked, 3000)) << "the refused undo did not say why";
        flow.screenshot();
        EXPECT_TRUE(signatureOf(flow.scan()) == shell)
            << "undo changed the shell while the history was locked";
    }
    ASSERT_TRUE(program.waitUntil([&] { return !history->isHistoryLocked(); }, 300000))
        << "the measurement started by Apply Volume did not end";
    flow.expectUndoRedo(beforeVolume, "the volume");
    ASSERT_FALSE(HasFatalFailure());

    flow.step("flatten");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_flatten")));
    auto* flatten = flow.findVisible<HsdFlattenTool>();
    ASSERT_NE(flatten, nullptr);
    ASSERT_TRUE(flow.click(flatten->generateButton()));
    // No flatten worker is left running when the test goes on.
    program.waitUntil(
        [&] { return !flatten->image().isNull() || flatten->generateButton()->isEnabled(); }, 120000);
    program.settle(500);
    flow.screenshot();
    std::printf("flatten: %s / %s\n", qPrintable(flatten->statusLabel()->text()),
        qPrintable(flatten->infoLabel()->text()));

    flow.step("validate");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_validate_export")));
    auto* gate = flow.findVisible<HelmetValidateExportTool>();
    ASSERT_NE(gate, nullptr);
    // Apply Volume starts the rail measurement by itself; Measure and check
    // measures again.
    const QStringList railTexts {
        Lang::tr("hsd_validate_status_rail_pass"), Lang::tr("hsd_validate_status_rail_fail")};
    // A new measurement takes back the sign-off: the ticks come after it.
    const auto revision = HelmetSession::instance().snapshot().revision;
    ASSERT_TRUE(flow.click(gate->measureButton()));
    ASSERT_TRUE(program.waitUntil(
        [&] {
            return HelmetSession::instance().snapshot().revision != revision
                && railTexts.contains(gate->statusLabel()->text());
        },
        300000))
        << "the rail measurement did not answer: " << gate->statusLabel()->text().toStdString();
    program.settle(500);
    flow.screenshot();
    // The rail's thinnest wall: the gate blocks the export below 2.9 mm.
    std::printf("validate: %s | thinnest wall %.3f mm | blockers: %s\n",
        qPrintable(gate->statusLabel()->text()), HelmetSession::instance().snapshot().shell.minWallMm,
        qPrintable(gate->blockersLabel()->text()));
    EXPECT_EQ(gate->statusLabel()->text(), Lang::tr("hsd_validate_status_rail_pass"))
        << "the rail measurement failed the finished helmet: " << gate->blockersLabel()->text().toStdString();

    // Before the sign-off the gate stays closed and says why; nothing is written.
    flow.step("export-refused");
    const QString stlPath = QDir::temp().filePath(QStringLiteral("helmet-e2e.stl"));
    QFile::remove(stlPath);
    program.dialogs().fileAnswers.push_back(stlPath);
    program.dialogs().asked.clear();
    ASSERT_TRUE(flow.click(gate->exportHelmetButton()));
    program.settle(500);
    flow.screenshot();
    {
        bool warned = false;
        for (const auto& asked : program.dialogs().asked)
            warned = warned
                || (asked.caption == Lang::tr("hsd_validate_status_export_blocked")
                    && asked.text.contains(Lang::tr("hel_blk_no_orthotist_approval")));
        EXPECT_TRUE(warned) << "the closed gate did not name the missing approval";
        EXPECT_EQ(gate->statusLabel()->text(), Lang::tr("hsd_validate_status_export_blocked"));
        EXPECT_FALSE(QFile::exists(stlPath)) << "a helmet was written behind a closed gate";
    }
    program.dialogs().fileAnswers.clear();

    flow.step("approve");
    for (QCheckBox* box : {gate->sutureCheck(), gate->alignCheck(), gate->metricsCheck(), gate->targetCheck(),
             gate->trimZonesCheck(), gate->parentInfoCheck(), gate->approvalCheck()}) {
        if (!box->isChecked() && flow.click(box, 2000))
            program.waitUntil([&] { return box->isChecked(); }, 2000);
        EXPECT_TRUE(box->isChecked()) << box->text().toStdString() << " could not be ticked";
    }
    program.settle(300);
    flow.screenshot();
    std::printf("approve: %s | blockers: %s\n", qPrintable(gate->readinessBadge()->text()),
        qPrintable(gate->blockersLabel()->text()));
    EXPECT_EQ(gate->readinessBadge()->text(), Lang::tr("hsd_validate_ready"))
        << "still blocked: " << gate->blockersLabel()->text().toStdString();

    // The open gate asks where to save (the dialog seam answers) and writes
    // the helmet; read back, it is what goes to the printer.
    flow.step("export");
    program.dialogs().fileAnswers.push_back(stlPath);
    ASSERT_TRUE(flow.click(gate->exportHelmetButton()));
    ASSERT_TRUE(program.waitUntil([&] { return QFile::exists(stlPath); }, 60000))
        << "the open gate wrote no helmet: " << gate->statusLabel()->text().toStdString();
    program.settle(300);
    flow.screenshot();
    std::printf("export: %s\n", qPrintable(gate->statusLabel()->text()));
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(stlPath.toUtf8().constData());
    reader->Update(); // merges coincident points
    // Within one wall thickness of an opening (rim, lid seam, vents) the
    // wall tapers on purpose: the gate's own measurement judges it there.
    const testsupport::HelmetProductCheck helmet
        = testsupport::checkHelmetProduct(reader->GetOutput(), headAsLoaded, wallMm);
    std::printf("helmet: %lld triangles, open edges %lld, non-manifold edges %lld, parts %d, handles %lld; "
                "%lld head points covered, clearance %.3f to %.2f mm; wall %.3f mm thinnest, %.3f median "
                "(%lld samples)\n",
        helmet.triangles, helmet.openEdges, helmet.nonManifoldEdges, helmet.parts, helmet.handles,
        helmet.coveredHeadPoints, helmet.minClearanceMm, helmet.maxClearanceMm, helmet.thinnestWallMm,
        helmet.medianWallMm, helmet.wallSamples);
    EXPECT_EQ(helmet.openEdges, 0) << "the helmet is not closed";
    EXPECT_EQ(helmet.nonManifoldEdges, 0) << "the helmet is not manifold";
    // The file is what the gate and the report say it is.
    const mesh::ProductMeshCheckResult product
        = testsupport::exportedProductCheck(reader->GetOutput(),
              helmetProductCheckParams(HelmetSession::instance().snapshot().rail.thinByDesign), "the helmet");
    EXPECT_TRUE(product.passed) << product.messageKey << ": " << product.detail;
    // The lid locks and seam pins grow out of the two pieces: none lies beside them unfused.
    EXPECT_EQ(product.smallParts, 0) << "a lock part was not fused: " << product.detail;
    const HelmetRailFigures shown = HelmetSession::instance().snapshot().rail;
    EXPECT_EQ(shown.triangleCount, product.triangles) << "the page and the report count other triangles";
    EXPECT_EQ(shown.partsCount, product.parts);
    // Every vent requested goes through the wall; this workspace has no step
    // for strap slots, so there are none to count.
    EXPECT_EQ(helmet.handles, ventCount) << "the through-holes are not the vents cut";
    // The target holds the head where it touches it and leaves it room to
    // grow elsewhere: no head point lies in the material, and the growth
    // allowance set on the cranial step is there.
    EXPECT_GT(helmet.coveredHeadPoints, headAsLoaded->GetNumberOfPoints() / 10);
    EXPECT_GE(helmet.minClearanceMm, 0.0) << "the helmet cuts into the head";
    EXPECT_GE(helmet.maxClearanceMm, kGrowthMm) << "no room to grow";
    EXPECT_GT(helmet.wallSamples, 1000);
    EXPECT_GE(helmet.thinnestWallMm, wallMm - 0.05) << "the wall is thinner than set";

    flow.step("report");
    const QString reportFolder = QDir::temp().filePath(QStringLiteral("helmet-e2e-report"));
    QDir(reportFolder).removeRecursively();
    QDir().mkpath(reportFolder);
    program.dialogs().fileAnswers.push_back(reportFolder + QStringLiteral("/helmet-report.pdf"));
    // The patient record asked before the report is accepted with a name.
    bool recordAsked = false;
    QTimer answerRecord;
    QObject::connect(&answerRecord, &QTimer::timeout, [&] {
        if (auto* record = qobject_cast<CranialPatientRecordDialog*>(QApplication::activeModalWidget())) {
            recordAsked = true;
            record->doAccept(QStringLiteral("Ada Test"), QString(), QStringLiteral("Erkek"), QString(),
                QString(), QString(), QString(), QString(), QString());
        }
    });
    answerRecord.start(100);
    const QString pdfPath = reportFolder + QStringLiteral("/helmet-report.pdf");
    const QString gateBeforeReport = gate->statusLabel()->text();
    ASSERT_TRUE(flow.click(gate->reportButton()));
    program.waitUntil(
        [&] { return QFile::exists(pdfPath) || gate->statusLabel()->text() != gateBeforeReport; }, 120000);
    answerRecord.stop();
    program.settle(500);
    flow.screenshot();
    std::printf("report: %s\n", qPrintable(gate->statusLabel()->text()));
    if (auto* progress = program.find<CranialReportProgressDialog>())
        progress->close();
    EXPECT_TRUE(recordAsked) << "the report asked for no patient record";
    ASSERT_TRUE(QFile::exists(pdfPath)) << gate->statusLabel()->text().toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdfPath, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    const qsizetype pages = content.count(QLatin1Char('\f'));
    std::printf("report: %lld pages\n", static_cast<long long>(pages));
    EXPECT_GE(pages, 2) << "the helmet report has fewer than two pages";
    EXPECT_TRUE(content.contains(QStringLiteral("Ada Test"))) << "the patient record is not printed";
    const HelmetSessionState design = HelmetSession::instance().snapshot();
    for (const double value : {design.scanAssessment.cvaiPct, design.shell.minWallMm})
        EXPECT_TRUE(content.contains(QString::number(value, 'f', 1)))
            << "the measured value " << value << " is not in the helmet report";
    for (const QString& shown : {panelCvai, panelCi})
        EXPECT_TRUE(content.contains(shown)) << "the cross-section panel's " << shown.toStdString()
                                             << " is not the head's figure in the helmet report";
    // The target's figures in the report are the confirmed target's as measured.
    EXPECT_NEAR(design.targetAssessment.cvaiPct, built.cvaiPercent, 0.05);
    EXPECT_NEAR(design.targetAssessment.ciPct, built.cephalicIndex, 0.05);
    for (const double value : {design.targetAssessment.cvaiPct, design.targetAssessment.ciPct})
        EXPECT_TRUE(content.contains(QString::number(value, 'f', 1)))
            << "the built target's " << value << " is not in the helmet report";
    EXPECT_EQ(QString::number(design.scanAssessment.cvaiPct, 'f', 1), QString(panelCvai).replace(',', '.'));
    EXPECT_EQ(QString::number(design.scanAssessment.ciPct, 'f', 1), QString(panelCi).replace(',', '.'));

    flow.reportStalls();
}

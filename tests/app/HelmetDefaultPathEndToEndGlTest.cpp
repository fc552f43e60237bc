// The cranial helmet as a new clinician builds it, with the program's defaults
// and through its own widgets only: a generated plagiocephalic head is opened,
// its holes filled and its landmarks placed; the cranial target is built and
// confirmed as the page proposes it; the helmet lines are cut, the lid with
// its locks at their default place, the generated vents and the default wall;
// the inner surface is unwrapped, the checklist ticked and approved, and the
// helmet STL exported through the gate. Read back, the file is closed,
// manifold, in its two parts, and its wall is nowhere below the gate's
// minimum where the gate measures it. A second run applies Volume twice with
// two thicknesses: the second wall is built from the surface before the first.
#include "support/HelmetFlow.h"
#include "support/HelmetProductCheck.h"
#include "support/ScriptedDialogProvider.h"

#include "core/CommandManager.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/Lang.h"
#include "tools/helmet/HelmetSession.h"
#include "ui/components/cranial/CrossSectionPanel.h"
#include "ui/components/tools/CropTool.h"
#include "ui/components/tools/HelmetValidateExportTool.h"
#include "ui/components/tools/HsdFlattenTool.h"
#include "ui/components/tools/HsdHoleTool.h"
#include "ui/components/tools/HsdLidTool.h"
#include "ui/components/tools/VolumeTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>

#include <cstdio>
#include <tuple>

using namespace helmet_e2e;

namespace {

/// The default path from the welcome page to a walled helmet, step by step,
/// each step as a user takes it with what the page proposes.
class DefaultHelmetPath {
public:
    DefaultHelmetPath(ProgramHarness& program, const SyntheticHead& head)
        : program_(program)
        , head_(head)
        , flow_(program, head)
    {
    }

    HelmetFlow& flow() { return flow_; }
    vtkPolyData* headAsLoaded() const { return headAsLoaded_; }

    /// Open, fill, align, target, crop, lid, vents: everything before the wall.
    void toTheWall()
    {
        ASSERT_TRUE(program_.started()) << "the welcome page did not come up";
        WorkspaceTemplate* workspace = program_.openWorkspace(QStringLiteral("Head Socket Design"));
        ASSERT_NE(workspace, nullptr);
        workspace->window()->resize(1600, 1000);
        workspace->window()->move(0, 0);
        const QString path = flow_.writeAlignedHead(QStringLiteral("default-path-head.ply"));
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(program_.openScanFromImportPage(path)) << "the head did not load";
        ASSERT_TRUE(flow_.fillHoles()) << "Fill holes did not close the head";
        printDigest("fill holes");
        headAsLoaded_->DeepCopy(flow_.scan());
        placeLandmarks();
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        printDigest("the landmarks");
        buildTarget();
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        printDigest("the target");
        cropAlongTheHelmetLines();
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        printDigest("the crop");
        cutTheLid();
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        printDigest("the lid cut");
        cutTheVents();
        printDigest("the vents");
    }

    /// The surface after a step, bit for bit, so two runs can be compared.
    void printDigest(const char* step)
    {
        std::printf("surface after %s: %lld points, %lld cells, digest %016llx\n", step,
            static_cast<long long>(flow_.scan()->GetNumberOfPoints()),
            static_cast<long long>(flow_.scan()->GetNumberOfCells()), surfaceDigest(flow_.scan()));
    }

    /// Apply Volume at the thickness in the box (the default unless `wallMm` > 0).
    void applyVolume(double wallMm = 0.0)
    {
        ASSERT_TRUE(flow_.goToStep(QStringLiteral("volume")));
        auto* volume = flow_.findVisible<VolumeTool>();
        ASSERT_NE(volume, nullptr);
        if (wallMm > 0.0)
            flow_.typeInto(volume->thicknessBox(), wallMm, 2);
        wallMm_ = volume->thicknessBox()->value();
        const SurfaceSignature surface = signatureOf(flow_.scan());
        ASSERT_TRUE(flow_.click(volume->applyButton()));
        // Busy while the button is disabled; the apply has ended once it is enabled again.
        bool seenBusy = false;
        ASSERT_TRUE(program_.waitUntil(
            [&] {
                seenBusy = seenBusy || !volume->applyButton()->isEnabled();
                return seenBusy && volume->applyButton()->isEnabled();
            },
            600000))
            << "Apply Volume did not end";
        std::printf("volume %.2f mm: %s\n", wallMm_, qPrintable(volume->statusLabel()->text()));
        ASSERT_FALSE(signatureOf(flow_.scan()) == surface)
            << "Apply Volume built no wall: " << volume->statusLabel()->text().toStdString();
        ASSERT_EQ(HelmetFlow::boundaryEdges(flow_.scan()), 0) << "Apply Volume left the shell open";
        CommandManager* history = program_.runtime().commandManager;
        // Apply Volume starts the rail measurement on a later turn; it locks the history while it runs.
        ASSERT_TRUE(program_.waitUntil(
            [&] { return HelmetSession::instance().snapshot().railMeasured && !history->isHistoryLocked(); }, 600000))
            << "the measurement started by Apply Volume did not end";
        const HelmetSessionState measured = HelmetSession::instance().snapshot();
        std::printf("measured after the apply: %lld points, %lld cells; thinnest wall %.3f mm, clearance %.3f mm, "
                    "%lld collisions, undo stack %zu\n",
            static_cast<long long>(flow_.scan()->GetNumberOfPoints()),
            static_cast<long long>(flow_.scan()->GetNumberOfCells()), measured.shell.minWallMm,
            measured.shell.minClearanceMm, static_cast<long long>(measured.fit.collisionCount),
            history->undoStack().size());
    }

    double wallMm() const { return wallMm_; }

    /// Inner surface unwrap, validate, tick and approve, export through the
    /// gate; the file's path, empty when nothing was written.
    QString throughTheGate(const QString& fileName)
    {
        EXPECT_TRUE(flow_.goToStep(QStringLiteral("hsd_flatten")));
        if (auto* flatten = flow_.findVisible<HsdFlattenTool>()) {
            EXPECT_TRUE(flow_.click(flatten->generateButton()));
            program_.waitUntil(
                [&] { return !flatten->image().isNull() || flatten->generateButton()->isEnabled(); }, 300000);
        }
        if (!flow_.goToStep(QStringLiteral("hsd_validate_export")))
            return {};
        auto* gate = flow_.findVisible<HelmetValidateExportTool>();
        if (!gate)
            return {};
        const QStringList railTexts {
            Lang::tr("hsd_validate_status_rail_pass"), Lang::tr("hsd_validate_status_rail_fail")};
        const auto revision = HelmetSession::instance().snapshot().revision;
        EXPECT_TRUE(flow_.click(gate->measureButton()));
        EXPECT_TRUE(program_.waitUntil(
            [&] {
                return HelmetSession::instance().snapshot().revision != revision
                    && railTexts.contains(gate->statusLabel()->text());
            },
            600000))
            << "the rail measurement did not answer: " << gate->statusLabel()->text().toStdString();
        const HelmetSessionState state = HelmetSession::instance().snapshot();
        std::printf("validate: %s | thinnest wall %.3f mm, clearance %.3f mm | blockers: %s\n",
            qPrintable(gate->statusLabel()->text()), state.shell.minWallMm, state.shell.minClearanceMm,
            qPrintable(gate->blockersLabel()->text()));
        EXPECT_EQ(gate->statusLabel()->text(), Lang::tr("hsd_validate_status_rail_pass"))
            << "the gate failed the default helmet: " << gate->blockersLabel()->text().toStdString();
        for (QCheckBox* box :
            {gate->sutureCheck(), gate->alignCheck(), gate->metricsCheck(), gate->targetCheck(),
                gate->trimZonesCheck(), gate->parentInfoCheck(), gate->approvalCheck()}) {
            if (!box->isChecked() && flow_.click(box, 2000))
                program_.waitUntil([&] { return box->isChecked(); }, 2000);
            EXPECT_TRUE(box->isChecked()) << box->text().toStdString() << " could not be ticked";
        }
        program_.settle(300);
        EXPECT_EQ(gate->readinessBadge()->text(), Lang::tr("hsd_validate_ready"))
            << "still blocked: " << gate->blockersLabel()->text().toStdString();
        const QString stlPath = QDir::temp().filePath(fileName);
        QFile::remove(stlPath);
        program_.dialogs().fileAnswers.push_back(stlPath);
        EXPECT_TRUE(flow_.click(gate->exportHelmetButton()));
        if (!program_.waitUntil([&] { return QFile::exists(stlPath); }, 120000)) {
            ADD_FAILURE() << "the gate wrote no helmet: " << gate->statusLabel()->text().toStdString();
            return {};
        }
        program_.settle(300);
        return stlPath;
    }

    /// Ctrl+S in a helmet design step, answered with a PLY path: what it
    /// wrote, read back (null when nothing was written).
    vtkSmartPointer<vtkPolyData> saveWithTheShortcut(const QString& fileName)
    {
        const QString plyPath = QDir::temp().filePath(fileName);
        QFile::remove(plyPath);
        program_.dialogs().fileAnswers.push_back(plyPath);
        QWidget* window
            = flow_.findVisible<VolumeTool>() ? flow_.findVisible<VolumeTool>()->window() : nullptr;
        if (!window)
            return nullptr;
        window->activateWindow();
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        program_.waitUntil([&] { return QFile::exists(plyPath); }, 30000);
        program_.settle(500);
        program_.dialogs().fileAnswers.clear();
        if (!QFile::exists(plyPath))
            return nullptr;
        vtkNew<vtkPLYReader> reader;
        reader->SetFileName(plyPath.toUtf8().constData());
        reader->Update();
        vtkSmartPointer<vtkPolyData> written = reader->GetOutput();
        return written;
    }

    VolumeTool* volumeTool() { return flow_.findVisible<VolumeTool>(); }

private:
    void placeLandmarks()
    {
        ASSERT_TRUE(flow_.goToStep(QStringLiteral("head_align")));
        HeadMarkerHandler* markers = program_.runtime().meshModule->getHeadMarkerHandler();
        ASSERT_NE(markers, nullptr);
        // The ears a little in front of themselves: from the front they lie on the outline.
        const auto nearEar = [](std::array<double, 3> ear) {
            return std::array<double, 3> {ear[0] * 0.92, ear[1] + 12.0, ear[2]};
        };
        for (const auto& [suffix, type, at] : {std::tuple {"LeftEar", 3, nearEar(head_.leftEar())},
                 std::tuple {"RightEar", 4, nearEar(head_.rightEar())},
                 std::tuple {"Orbitale", 5, head_.orbitale()}}) {
            ASSERT_TRUE(flow_.click(program_.find<QAbstractButton>(
                QStringLiteral("tutorial.headAlign.markerRadio.") + QLatin1String(suffix))));
            program_.settle(200);
            program_.clickOn(program_.viewport(), flow_.onScreen(at));
            ASSERT_TRUE(program_.waitUntil([&] { return markers->firstMarkerOfType(type) != nullptr; }, 5000))
                << suffix << " was not placed";
        }
    }

    /// Build and Confirm the target the cranial page proposes (its CVAI, CI
    /// and growth allowance untouched).
    void buildTarget()
    {
        ASSERT_TRUE(flow_.goToStep(QStringLiteral("hsd_cranial")));
        auto* panel = program_.find<CrossSectionPanel>();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(program_.waitUntil([&] { return panel->isPrepReady(); }, 120000))
            << "the cranial step did not prepare";
        std::printf("target as proposed: CVAI %.1f %%, CI %.1f %%, growth %d mm\n",
            panel->targetCvaiSlider()->value() / 10.0, panel->targetCiSlider()->value() / 10.0,
            panel->growthSlider()->value());
        const SurfaceSignature head = signatureOf(flow_.scan());
        ASSERT_TRUE(flow_.click(panel->applyButton()));
        ASSERT_TRUE(program_.waitUntil([&] { return panel->commitButton()->isEnabled(); }, 300000))
            << "no target came back: " << panel->resultLabel()->text().toStdString();
        ASSERT_TRUE(flow_.click(panel->commitButton()));
        ASSERT_TRUE(program_.waitUntil([&] { return !(signatureOf(flow_.scan()) == head); }, 60000))
            << "Confirm did not make the target the design surface";
        program_.settle(500);
    }

    void cropAlongTheHelmetLines()
    {
        ASSERT_TRUE(flow_.goToStep(QStringLiteral("crop")));
        ASSERT_TRUE(flow_.click(program_.find<QPushButton>(QStringLiteral("cropLinesToggle"))));
        program_.settle(1000);
        const long long edgesBefore = HelmetFlow::boundaryEdges(flow_.scan());
        ASSERT_TRUE(
            flow_.click(program_.find<QPushButton>(QStringLiteral("tutorial.insoles.crop.applyButton"))))
            << "Apply Crop is not offered after generating the helmet lines";
        auto* confirm = program_.find<QPushButton>(QStringLiteral("tutorial.insoles.crop.confirmButton"));
        if (program_.waitUntil(
                [&] { return confirm && confirm->isVisible() && confirm->isEnabled(); }, 120000))
            ASSERT_TRUE(flow_.click(confirm));
        ASSERT_TRUE(
            program_.waitUntil([&] { return HelmetFlow::boundaryEdges(flow_.scan()) > edgesBefore; }, 120000))
            << "Apply Crop did not cut the target along the generated line";
    }

    void cutTheLid()
    {
        ASSERT_TRUE(flow_.goToStep(QStringLiteral("hsd_lid")));
        auto* lid = flow_.findVisible<HsdLidTool>();
        ASSERT_NE(lid, nullptr);
        // At the default place first, then where the panel asks.
        ASSERT_TRUE(flow_.createLocks(lid))
            << "Create Locks placed no locks: " << lid->statusLabel()->text().toStdString();
        const SurfaceSignature before = signatureOf(flow_.scan());
        ASSERT_TRUE(flow_.click(lid->applyButton()));
        ASSERT_TRUE(program_.waitUntil([&] { return !(signatureOf(flow_.scan()) == before); }, 120000))
            << "Apply Cut did not cut the lid: " << lid->statusLabel()->text().toStdString();
        program_.settle(300);
        std::printf("lid: %s\n", qPrintable(lid->statusLabel()->text()));
    }

    void cutTheVents()
    {
        ASSERT_TRUE(flow_.goToStep(QStringLiteral("hsd_hole")));
        auto* vents = flow_.findVisible<HsdHoleTool>();
        ASSERT_NE(vents, nullptr);
        const QString hint = vents->statusLabel()->text();
        ASSERT_TRUE(flow_.click(vents->generateButton()));
        flow_.waitForNewStatus(vents->statusLabel(), {hint}, 120000);
        program_.settle(300);
        const long long loopsBefore = HelmetFlow::boundaryLoops(flow_.scan());
        const QString preview = vents->statusLabel()->text();
        ASSERT_TRUE(flow_.click(vents->applyButton()));
        flow_.waitForNewStatus(vents->statusLabel(), {preview, Lang::tr("hsd_hole_status_applying")}, 300000);
        program_.settle(300);
        ventCount_ = HelmetFlow::boundaryLoops(flow_.scan()) - loopsBefore;
        std::printf("vents: %s; %lld cut\n", qPrintable(vents->statusLabel()->text()), ventCount_);
        ASSERT_GT(ventCount_, 0) << "the hole step cut no vent";
    }

public:
    long long ventCount() const { return ventCount_; }

private:
    ProgramHarness& program_;
    const SyntheticHead& head_;
    HelmetFlow flow_;
    vtkNew<vtkPolyData> headAsLoaded_;
    double wallMm_ = 0.0;
    long long ventCount_ = 0;
};

/// The exported helmet read back: closed, manifold, the lid and the body,
/// the vents through its wall, no head point in its material and its wall,
/// where the gate measures it, not below the gate's minimum.
void expectExportedHelmet(const QString& stlPath, DefaultHelmetPath& path)
{
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(stlPath.toUtf8().constData());
    reader->Update(); // merges coincident points
    vtkPolyData* helmetMesh = reader->GetOutput();
    const testsupport::HelmetProductCheck helmet
        = testsupport::checkHelmetProduct(helmetMesh, path.headAsLoaded(), path.wallMm());
    std::printf("helmet: %lld triangles, open edges %lld, non-manifold edges %lld, parts %d, handles %lld; "
                "clearance %.3f to %.2f mm; wall %.3f mm thinnest, %.3f median (%lld samples)\n",
        helmet.triangles, helmet.openEdges, helmet.nonManifoldEdges, helmet.parts, helmet.handles,
        helmet.minClearanceMm, helmet.maxClearanceMm, helmet.thinnestWallMm, helmet.medianWallMm,
        helmet.wallSamples);
    // The file against the helmet's own check: its wall nowhere under the
    // helmet's minimum where the check judges it (across the dome, outside
    // the lid seats and pins); and, for the log, what every face reads, the
    // vents' edges and the bridges between them among them.
    const HelmetSessionState measured = HelmetSession::instance().snapshot();
    const mesh::ProductMeshCheckResult product
        = mesh::checkProductMesh(helmetMesh, helmetProductCheckParams(measured.rail.thinByDesign));
    EXPECT_TRUE(product.passed) << product.messageKey << ": " << product.detail;
    EXPECT_GE(measured.rail.thinByDesign.size(), 2u) << "the helmet's check left out no lid seat";
    const mesh::ProductMeshCheckResult seatsJudged
        = mesh::checkProductMesh(helmetMesh, {.expectedParts = 0, .minThicknessMm = kHelmetMinWallMm});
    std::printf("product check at %.2f mm: %lld faces thinner where it judges (%zu places thin by design left "
                "out); judging every face %lld, thinnest %.4f mm at (%.1f, %.1f, %.1f)\n",
        kHelmetMinWallMm, static_cast<long long>(product.thinFaces), measured.rail.thinByDesign.size(),
        static_cast<long long>(seatsJudged.thinFaces),
        seatsJudged.thinnestMm, seatsJudged.place[0], seatsJudged.place[1], seatsJudged.place[2]);
    EXPECT_EQ(helmet.openEdges, 0) << "the helmet is not closed";
    EXPECT_EQ(helmet.nonManifoldEdges, 0) << "the helmet is not manifold";
    EXPECT_EQ(helmet.parts, 2) << "the helmet is not its body and its lid";
    EXPECT_EQ(helmet.handles, path.ventCount()) << "the through-holes are not the vents cut";
    EXPECT_GE(helmet.minClearanceMm, 0.0) << "the helmet cuts into the head";
    EXPECT_NEAR(helmet.medianWallMm, path.wallMm(), 0.1) << "the wall is not the thickness set";
    EXPECT_GE(helmet.thinnestWallMm, path.wallMm() - 0.05) << "the wall is thinner than set";
    // What the gate measured and let through.
    const HelmetSessionState gate = HelmetSession::instance().snapshot();
    EXPECT_TRUE(gate.shell.minWallOk);
    EXPECT_GE(gate.shell.minWallMm, 2.9) << "the gate let a wall below its minimum through";
    EXPECT_TRUE(gate.shell.noCompression);
    EXPECT_EQ(gate.rail.product.triangles, helmet.product.triangles)
        << "the gate judged another mesh than the file";
}

} // namespace

TEST(HelmetDefaultPathEndToEnd, DefaultHelmetPassesTheGateAndIsExported)
{
    ProgramHarness program;
    const SyntheticHead head(SyntheticHead::plagiocephalic());
    DefaultHelmetPath path(program, head);
    path.toTheWall();
    ASSERT_FALSE(HasFatalFailure());
    path.applyVolume();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_DOUBLE_EQ(path.wallMm(), 4.0) << "the default wall is not the one this test was written for";
    // The save shortcut keeps the scan and never writes the unapproved helmet.
    const vtkSmartPointer<vtkPolyData> saved
        = path.saveWithTheShortcut(QStringLiteral("default-path-save.ply"));
    ASSERT_NE(saved, nullptr) << "Ctrl+S wrote nothing";
    EXPECT_EQ(saved->GetNumberOfPoints(), helmetBaselineHead()->GetNumberOfPoints())
        << "Ctrl+S wrote something other than the scan";
    EXPECT_NE(saved->GetNumberOfPoints(), path.flow().scan()->GetNumberOfPoints())
        << "Ctrl+S wrote the helmet";
    const QString stl = path.throughTheGate(QStringLiteral("helmet-default-path.stl"));
    ASSERT_FALSE(stl.isEmpty());
    expectExportedHelmet(stl, path);
}

TEST(HelmetDefaultPathEndToEnd, SecondWallIsBuiltFromTheSurfaceAndExported)
{
    ProgramHarness program;
    const SyntheticHead head(SyntheticHead::plagiocephalic());
    DefaultHelmetPath path(program, head);
    path.toTheWall();
    ASSERT_FALSE(HasFatalFailure());
    const SurfaceSignature surface = signatureOf(path.flow().scan());
    path.applyVolume(4.0);
    ASSERT_FALSE(HasFatalFailure());
    const SurfaceSignature first = signatureOf(path.flow().scan());
    // Another thickness on the walled helmet: the new wall is built from the
    // surface, so it is again two faces a wall apart, not a wall in a wall.
    path.applyVolume(5.0);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(signatureOf(path.flow().scan()) == first) << "the second apply changed nothing";
    {
        vtkNew<vtkPolyData> shell;
        shell->DeepCopy(path.flow().scan());
        const testsupport::HelmetProductCheck second
            = testsupport::checkHelmetProduct(shell, path.headAsLoaded(), 5.0);
        std::printf("second wall: median %.3f mm, thinnest %.3f mm, parts %d\n", second.medianWallMm,
            second.thinnestWallMm, second.parts);
        EXPECT_NEAR(second.medianWallMm, 5.0, 0.1) << "the second wall is not the thickness set";
        EXPECT_EQ(second.parts, 2) << "the second wall is not the body and the lid";
    }
    // Undo gives back the first wall and takes the stale status with it.
    ASSERT_TRUE(path.flow().goToStep(QStringLiteral("volume")));
    ASSERT_TRUE(path.flow().pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] { return signatureOf(path.flow().scan()) == first; }, 30000))
        << "undo did not give back the first wall: " << path.flow().scan()->GetNumberOfPoints() << " points, "
        << first.points << " in the first wall";
    EXPECT_TRUE(
        path.volumeTool()->statusLabel()->text().isEmpty() || !path.volumeTool()->statusLabel()->isVisible())
        << "the status of the undone apply stayed: "
        << path.volumeTool()->statusLabel()->text().toStdString();
    ASSERT_TRUE(path.flow().pressRail(QStringLiteral("redo")));
    ASSERT_TRUE(program.waitUntil([&] { return !(signatureOf(path.flow().scan()) == first); }, 30000));
    EXPECT_FALSE(signatureOf(path.flow().scan()) == surface);
    CommandManager* history = program.runtime().commandManager;
    ASSERT_TRUE(program.waitUntil([&] { return !history->isHistoryLocked(); }, 600000));
    const QString stl = path.throughTheGate(QStringLiteral("helmet-second-wall.stl"));
    ASSERT_FALSE(stl.isEmpty());
    expectExportedHelmet(stl, path);
}

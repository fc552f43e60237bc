/*
 * Drives the program's pages the way a user would, from opening a workspace with a scan through
 * alignment and volume to export, and measures the meshes that come out. The page steps click real
 * controls through `ProgramFlow` and wait through `ProgramHarness`; they report failure as false,
 * NaN or null, and `checkVolumeAndExport` turns such results into test failures. Steps act on the
 * one current mesh of the flow, so a scan must be open before the others run, and a step that
 * needs the earlier surface must copy it first.
 */
#include "support/LimbFlowSteps.h"

#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"

#include "support/ScriptedDialogProvider.h"

#include "scene/Lang.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/VolumeTool.h"
#include "viewport/PerimeterRingCard.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QVariant>

#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace testsupport {

// Searches all descendants, hidden ones included, and returns the first match; a null panel or an
// unknown id gives null.
QPushButton* buttonWithId(QWidget* panel, const char* tutorialId)
{
    if (!panel)
        return nullptr;
    for (QPushButton* button : panel->findChildren<QPushButton*>())
        if (button->property("tutorialId").toString() == QLatin1String(tutorialId))
            return button;
    return nullptr;
}

// Returns the number after `skip` earlier ones, with a comma read as the decimal point: in "Ring
// 1: 312,5 mm" skip 0 gives 1 and skip 1 gives 312.5. NaN when the text holds too few numbers.
double numberIn(const QString& text, int skip)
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

// Mean height of the open border as a fraction of the mesh's height, 0 at the bottom and 1 at the
// top. An edge used by one triangle is a border edge: a border at z = 200 on a mesh from 0 to 200
// gives 1.0. Several borders are averaged together, and a closed mesh gives NaN.
double rimHeight(vtkPolyData* mesh)
{
    double sum = 0.0;
    int count = 0;
    for (const auto& [edge, n] : edgeUses(mesh))
        if (n == 1) {
            sum += mesh->GetPoint(edge.first)[2];
            ++count;
        }
    double bounds[6];
    mesh->GetBounds(bounds);
    return count == 0 ? std::nan("") : (sum / count - bounds[4]) / (bounds[5] - bounds[4]);
}

// Finds the vertex farthest along `toward` among those within 2 mm of the height, which is counted
// from the mesh's lowest point. Only the order of the scores matters, so `toward` need not have
// unit length. Without a vertex in that band the result is (0, 0, z).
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

// Mean wall of the shell around `zMm`, taken as the distance from its outer vertices to the
// nearest inner vertex. `surface` serves only to tell the two faces apart, so it must be the
// surface the shell was built on. Since vertices and not faces are compared, a coarse mesh can
// read slightly too thick.
double wallOver(vtkPolyData* shell, vtkPolyData* surface, double zMm)
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(surface);
    locator->BuildLocator();
    // Points of a slab wide enough that every outer point near zMm finds
    // its inner neighbours, with their distances from the surface.
    std::vector<vtkIdType> slab;
    std::vector<double> distances;
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
        double p[3];
        shell->GetPoint(i, p);
        if (std::abs(p[2] - zMm) > 6.0)
            continue;
        double closest[3];
        vtkIdType cell = -1;
        int sub = 0;
        double d2 = 0.0;
        locator->FindClosestPoint(p, closest, cell, sub, d2);
        slab.push_back(i);
        distances.push_back(std::sqrt(d2));
    }
    if (slab.empty())
        return std::nan("");
    // Half the largest distance separates the faces: with inner points near 0 and outer ones near
    // 4 mm the split lies at 2 mm. If every point is far off, say 3 to 4 mm, none counts as inner
    // and the result is NaN.
    const double half = *std::max_element(distances.begin(), distances.end()) / 2.0;
    auto innerPoints = vtkSmartPointer<vtkPoints>::New();
    for (std::size_t k = 0; k < slab.size(); ++k)
        if (distances[k] <= half)
            innerPoints->InsertNextPoint(shell->GetPoint(slab[k]));
    auto inner = vtkSmartPointer<vtkPolyData>::New();
    inner->SetPoints(innerPoints);
    auto nearest = vtkSmartPointer<vtkStaticPointLocator>::New();
    nearest->SetDataSet(inner);
    nearest->BuildLocator();
    double sum = 0.0;
    int outer = 0;
    for (std::size_t k = 0; k < slab.size(); ++k) {
        const double* p = shell->GetPoint(slab[k]);
        // Only outer points within 2 mm of the level are averaged; the slab's remaining 4 mm on
        // each side just supplies inner neighbours.
        if (distances[k] <= half || std::abs(p[2] - zMm) > 2.0 || innerPoints->GetNumberOfPoints() == 0)
            continue;
        const double* q = inner->GetPoint(nearest->FindClosestPoint(p));
        sum += std::sqrt(vtkMath::Distance2BetweenPoints(p, q));
        ++outer;
    }
    return outer == 0 ? std::nan("") : sum / outer;
}

bool openWorkspaceWithScan(ProgramHarness& program, ProgramFlow& flow, const QString& name, vtkPolyData* scan,
    const QString& fileName, const QString& variant)
{
    flow.step("open-workspace");
    WorkspaceTemplate* workspace = program.started() ? program.openWorkspace(name, variant) : nullptr;
    if (!workspace)
        return false;
    workspace->window()->resize(1600, 1000);
    flow.screenshot();
    flow.step("import");
    if (!program.openScanFromImportPage(ProgramHarness::writeScan(scan, fileName)))
        return false;
    flow.screenshot();
    return true;
}

bool alignRimUpFromPage(ProgramHarness& program, ProgramFlow& flow)
{
    if (!flow.goToStep(QStringLiteral("alignment")))
        return false;
    auto* align = flow.findVisible<AlignTool>();
    if (!align || !flow.click(align->activateButton))
        return false;
    program.settle(300);
    flow.screenshot();
    // A rim in the lower half means the limb is upside down. A closed mesh has no rim, and its NaN
    // compares false, so it is not flipped.
    if (rimHeight(flow.mesh()) < 0.5) {
        if (!flow.click(align->flipButton))
            return false;
        program.settle(500);
    }
    if (!flow.click(align->applyButton))
        return false;
    program.settle(500);
    flow.screenshot();
    return true;
}

void checkVolumeAndExport(ProgramHarness& program, ProgramFlow& flow, double zMm, const QString& fileName)
{
    flow.step("volume");
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    // Applying the volume replaces the flow's mesh, so the scan's surface is copied first; both
    // wall measurements need it.
    surface->DeepCopy(flow.mesh());
    const double wallMm = applyVolumeFromPage(program, flow);
    // A failed ASSERT leaves only this function, so a caller that goes on must check for a fatal
    // failure itself.
    ASSERT_FALSE(std::isnan(wallMm)) << "Apply Volume gave no closed shell";
    const double shellWall = wallOver(flow.mesh(), surface, zMm);
    std::printf("wall at z %.1f mm: %.3f mm (set %.2f mm)\n", zMm, shellWall, wallMm);
    EXPECT_NEAR(shellWall, wallMm, 0.1) << "the shell's wall";
    EXPECT_NEAR(mesh::statedMinimumWall(flow.mesh()), wallMm - 0.1, 1e-9) << "the minimum the export holds it to";

    flow.step("export");
    const vtkSmartPointer<vtkPolyData> exported = exportFromPage(program, flow, fileName);
    ASSERT_NE(exported, nullptr) << "the export wrote no file";
    const SurfaceTopology shell = surfaceTopology(exported);
    EXPECT_GT(shell.triangles, 0);
    EXPECT_EQ(shell.openEdges, 0) << "the exported shell is not closed";
    EXPECT_EQ(shell.nonManifoldEdges, 0) << "the exported shell is not manifold";
    // The file is held to the wall the Volume step states: the set wall less 0.1 mm.
    const mesh::ProductMeshCheckResult product = exportedProductCheck(exported,
        {.expectedParts = 1, .minThicknessMm = wallMm - 0.1, .refuseCrossingFaces = true}, "the shell");
    EXPECT_TRUE(product.passed) << product.messageKey << ": " << product.detail;
    EXPECT_NEAR(wallOver(exported, surface, zMm), wallMm, 0.1) << "the exported wall";
}

double applyVolumeFromPage(ProgramHarness& program, ProgramFlow& flow, int timeoutMs)
{
    if (!flow.goToStep(QStringLiteral("volume")))
        return std::nan("");
    auto* volume = flow.findVisible<VolumeTool>();
    if (!volume)
        return std::nan("");
    const double wallMm = volume->thicknessBox()->value();
    // Kept only to compare identity with the later mesh, never to read from it.
    vtkPolyData* before = flow.mesh();
    if (!flow.click(volume->applyButton()))
        return std::nan("");
    // The shell replaces the scan's surface object; the page's status ends
    // with a failure text otherwise. Cheap checks only while the program
    // works: the main thread's pauses are the program's.
    const QString failed = Lang::tr("status_failed_fmt").arg(Lang::tr("tool_volume"));
    // A timeout is not handled here: the mesh is then still the old one, and the return below
    // gives NaN.
    program.waitUntil(
        [&] { return flow.mesh() != before || volume->statusLabel()->text() == failed; }, timeoutMs);
    flow.screenshot();
    std::printf("volume: wall %.2f mm, %lld triangles, %s\n", wallMm,
        static_cast<long long>(flow.mesh()->GetNumberOfCells()), qPrintable(volume->statusLabel()->text()));
    flow.step("volume-check");
    return flow.mesh() != before && surfaceTopology(flow.mesh()).openEdges == 0 ? wallMm : std::nan("");
}

vtkSmartPointer<vtkPolyData> exportFromPage(
    ProgramHarness& program, ProgramFlow& flow, const QString& fileName)
{
    if (!flow.goToStep(QStringLiteral("export")))
        return nullptr;
    auto* page = flow.findVisible<ExportTool>();
    if (!page)
        return nullptr;
    const QString path = QDir::temp().filePath(fileName);
    // The wait below looks for the file's existence, so one left by an earlier run would end it at
    // once.
    QFile::remove(path);
    // The answer must be queued before the click that asks for the path.
    program.dialogs().fileAnswers.push_back(path);
    // The bound only ends a run that hangs: building and judging a shell of
    // millions of triangles takes minutes on a loaded machine.
    if (!flow.click(page->exportButton) || !program.waitUntil([&] { return QFile::exists(path); }, 300000)) {
        // A refused device says why in a warning: the rule and its figure.
        for (const auto& asked : program.dialogs().asked)
            if (asked.kind == QLatin1String("message"))
                std::printf("export said: %s: %s\n", qPrintable(asked.caption), qPrintable(asked.text));
        return nullptr;
    }
    program.settle(500); // the file is renamed into place once complete
    flow.screenshot();
    flow.step("export-readback");
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(path.toUtf8().constData());
    reader->Update();
    // STL stores each triangle with its own corners; the reader merges equal points by default, so
    // neighbours share point ids again. The smart pointer keeps the mesh alive after the reader is
    // gone.
    vtkSmartPointer<vtkPolyData> read = reader->GetOutput();
    const SurfaceTopology t = surfaceTopology(read);
    std::printf("exported %s: %lld triangles, open %lld, non-manifold %lld, parts %d\n", qPrintable(fileName),
        t.triangles, t.openEdges, t.nonManifoldEdges, t.parts);
    // Non-null only means that a file appeared: an unreadable one yields an empty mesh, so callers
    // must check the triangle count.
    return read;
}

// Places one ring by clicking the side of the limb that faces the camera, then types the exact
// height, because a click lands only near it. The second number in the card's row is the perimeter
// returned; NaN means the tool or its ring did not appear.
double PerimeterReader::measure(double heightMm)
{
    auto* card = program_.find<PerimeterRingCard>();
    if (!card || !flow_.pressChrome(QStringLiteral("sideTool_perimeter")))
        return std::nan("");
    program_.settle(300);
    program_.clickOn(
        program_.viewport(), flow_.onScreen(frontPointAt(flow_.mesh(), heightMm, flow_.towardsCamera())));
    double perimeter = std::nan("");
    // Exactly one row is required, so rings left from an earlier reading keep this from
    // succeeding.
    if (program_.waitUntil(
            [&] { return card->isVisible() && card->rowCount() == 1 && card->editorVisible(); }, 10000)) {
        flow_.typeInto(card->heightSpin(), heightMm);
        const QString before = card->rowText(0);
        // The result is ignored on purpose of reading on: if the row's text does not change, the
        // wait runs out after 5 s and the current text is used.
        program_.waitUntil(
            [&] {
                return std::abs(card->heightSpin()->value() - heightMm) < 0.05 && card->rowText(0) != before;
            },
            5000);
        program_.settle(500);
        std::printf(
            "perimeter card: %s at %.1f mm\n", qPrintable(card->rowText(0)), card->heightSpin()->value());
        perimeter = numberIn(card->rowText(0), 1);
    }
    flow_.screenshot();
    // Pressing the same button again also follows a failed reading, so the next call starts from
    // the same state.
    flow_.pressChrome(QStringLiteral("sideTool_perimeter"));
    program_.settle(200);
    return perimeter;
}

} // namespace testsupport

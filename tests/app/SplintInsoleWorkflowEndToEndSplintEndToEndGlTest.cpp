// The splint workspace end to end, in the program started as main() starts it
// and worked only through its own widgets: a flat hand with four fingers on
// its forearm (known sizes, open at the elbow cut) is opened from
// the import page; every step of the rail is visited; the volume step
// thickens the hand into a splint and the export page writes it, read back as
// a closed, manifold shell whose wall has the thickness set.
//
// Screenshots of every step land beside the test binary ("splint-e2e-screens");
// the longest pause of the main thread per step is printed at the end.
#include "support/MeshFactory.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/ScriptedDialogProvider.h"

#include "ui/components/LengthSpinBox.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/VolumeTool.h"
#include "workspaces/WorkspaceTemplate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <vtkNew.h>
#include <vtkOBBTree.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace splint_e2e {

using testsupport::MeshFactory;
using testsupport::ProgramFlow;
using testsupport::ProgramHarness;
using Vec = std::array<double, 3>;

/// The generated hand and where its known places are in the scene: the scan
/// keeps its point order on import, so a point id of the generator names the
/// same place of the hand in the program.
class KnownHand {
public:
    explicit KnownHand(const MeshFactory::HandParams& params)
        : params_(params)
        , mesh_(MeshFactory::handWithFingers(params))
    {
        locator_->SetDataSet(mesh_);
        locator_->BuildLocator();
    }

    vtkPolyData* generated() const { return mesh_; }
    const MeshFactory::HandParams& params() const { return params_; }

    /// The generator's point on the palm side (or the back) at (x, z) of its grid.
    vtkIdType pointAt(double x, double z, bool back) const
    {
        const double h = params_.thicknessMm / 2.0;
        const double at[3] = {x, back ? h : -h, z};
        return locator_->FindClosestPoint(at);
    }

    /// The line through the hand at (x, z) of the generator's frame, from
    /// `reach` mm beyond the palm side to `reach` mm beyond the back, placed
    /// as the scene holds the scan.
    std::pair<Vec, Vec> lineThrough(vtkPolyData* scene, double x, double z, double reach) const
    {
        Vec palm {}, back {};
        scene->GetPoint(pointAt(x, z, false), palm.data());
        scene->GetPoint(pointAt(x, z, true), back.data());
        Vec d {};
        for (int i = 0; i < 3; ++i)
            d[i] = (back[i] - palm[i]) / params_.thicknessMm;
        Vec from {}, to {};
        for (int i = 0; i < 3; ++i) {
            from[i] = palm[i] - reach * d[i];
            to[i] = back[i] + reach * d[i];
        }
        return {from, to};
    }

private:
    MeshFactory::HandParams params_;
    vtkSmartPointer<vtkPolyData> mesh_;
    vtkNew<vtkPointLocator> locator_;
};

/// Where the segment from `from` to `to` crosses `mesh`, as distances from `from`, sorted.
std::vector<double> crossings(vtkPolyData* mesh, const Vec& from, const Vec& to)
{
    vtkNew<vtkOBBTree> tree;
    tree->SetDataSet(mesh);
    tree->BuildLocator();
    vtkNew<vtkPoints> hits;
    tree->IntersectWithLine(from.data(), to.data(), hits, nullptr);
    std::vector<double> out;
    for (vtkIdType i = 0; i < hits->GetNumberOfPoints(); ++i) {
        const double* p = hits->GetPoint(i);
        out.push_back(std::hypot(p[0] - from[0], p[1] - from[1], p[2] - from[2]));
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace splint_e2e

using namespace splint_e2e;

TEST(SplintInsoleWorkflowEndToEndSplint, HandScanThroughEveryStepToAnExportedSplint)
{
    ProgramHarness program;
    ProgramFlow flow(program, QStringLiteral("splint-e2e-screens"));
    const KnownHand hand(MeshFactory::HandParams {});
    const auto& p = hand.params();

    flow.step("open-workspace");
    ASSERT_TRUE(program.started()) << "the welcome page did not come up";
    WorkspaceTemplate* workspace = program.openWorkspace(QStringLiteral("Splint"));
    ASSERT_NE(workspace, nullptr);
    workspace->window()->resize(1600, 1000);
    flow.screenshot();

    flow.step("import");
    ASSERT_TRUE(program.openScanFromImportPage(
        ProgramHarness::writeScan(hand.generated(), QStringLiteral("splint-e2e-hand.ply"))))
        << "the hand did not load";
    flow.screenshot();
    ASSERT_EQ(flow.mesh()->GetNumberOfPoints(), hand.generated()->GetNumberOfPoints())
        << "the import renumbered the scan";
    {
        // Moved as a whole at most: the hand is as thick as it was made.
        Vec palm {}, back {};
        const vtkIdType a = hand.pointAt(1.0, p.fingerLengthMm + 45.0, false);
        const vtkIdType b = hand.pointAt(1.0, p.fingerLengthMm + 45.0, true);
        flow.mesh()->GetPoint(a, palm.data());
        flow.mesh()->GetPoint(b, back.data());
        EXPECT_NEAR(std::hypot(back[0] - palm[0], back[1] - palm[1], back[2] - palm[2]), p.thicknessMm, 1e-6);
    }

    for (const char* key : {"finger_rotation", "crop", "palmar_cut", "sculpt", "splint_grow", "splint_flare",
             "splint_bridge", "strap_slot", "hsd_hole"}) {
        flow.step(key);
        EXPECT_TRUE(flow.goToStep(QString::fromLatin1(key))) << key;
        flow.screenshot();
    }

    // Where the wall is measured: through the middle of the palm, of the
    // forearm and of a finger, far from every edge. Taken before the volume
    // step, which replaces the scan.
    const double reach = 30.0;
    const std::vector<std::pair<Vec, Vec>> probes {
        hand.lineThrough(flow.mesh(), 0.0, p.fingerLengthMm + 45.0, reach),
        hand.lineThrough(flow.mesh(), 0.0, p.lengthMm - 100.0, reach),
        hand.lineThrough(flow.mesh(), p.fingerCentreX(1), p.fingerLengthMm / 2.0, reach)};

    flow.step("volume");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("volume")));
    auto* volume = flow.findVisible<VolumeTool>();
    ASSERT_NE(volume, nullptr);
    constexpr double kWallMm = 3.0;
    flow.typeInto(volume->thicknessBox(), kWallMm);
    ASSERT_NEAR(volume->thicknessBox()->value(), kWallMm, 1e-9);
    ASSERT_TRUE(flow.click(volume->applyButton()));
    ASSERT_TRUE(
        program.waitUntil([&] { return testsupport::surfaceTopology(flow.mesh()).openEdges == 0; }, 120000))
        << "Apply Volume left the splint open: " << volume->statusLabel()->text().toStdString();
    flow.screenshot();
    std::printf("volume: %s\n", qPrintable(volume->statusLabel()->text()));

    flow.step("export");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("export")));
    auto* exportPage = flow.findVisible<ExportTool>();
    ASSERT_NE(exportPage, nullptr);
    const QString stlPath = QDir::temp().filePath(QStringLiteral("splint-e2e-splint.stl"));
    QFile::remove(stlPath);
    program.dialogs().fileAnswers.push_back(stlPath);
    program.dialogs().filterAnswers.push_back(QStringLiteral("STL Files (*.stl)"));
    ASSERT_TRUE(flow.click(exportPage->exportButton));
    ASSERT_TRUE(program.waitUntil([&] { return QFile::exists(stlPath); }, 30000))
        << "the export wrote no file";
    flow.screenshot();
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(stlPath.toUtf8().constData());
    reader->Update(); // merges coincident points
    vtkPolyData* splint = reader->GetOutput();
    const auto shell = testsupport::surfaceTopology(splint);
    std::printf("exported: %lld triangles, open %lld, non-manifold %lld, parts %d\n", shell.triangles,
        shell.openEdges, shell.nonManifoldEdges, shell.parts);
    ASSERT_GT(shell.triangles, 0);
    EXPECT_EQ(shell.openEdges, 0) << "the exported splint is not closed";
    EXPECT_EQ(shell.nonManifoldEdges, 0) << "the exported splint is not manifold";
    EXPECT_EQ(shell.parts, 1);
    // Each probe crosses the palm-side wall twice and the back wall twice.
    // The walls are flat there, so the set thickness holds to within the
    // 0.05 mm the offset may lose to its smoothing.
    for (const auto& [from, to] : probes) {
        const std::vector<double> t = crossings(splint, from, to);
        ASSERT_EQ(t.size(), 4u) << "a probe crosses the splint " << t.size() << " times";
        std::printf("walls %.3f and %.3f mm\n", t[1] - t[0], t[3] - t[2]);
        EXPECT_NEAR(t[1] - t[0], kWallMm, 0.05) << "palm-side wall";
        EXPECT_NEAR(t[3] - t[2], kWallMm, 0.05) << "back wall";
    }

    flow.reportStalls();
}

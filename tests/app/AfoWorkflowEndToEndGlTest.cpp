// The AFO workspace end to end, in the program started as main() starts it and
// worked only through its own widgets: a synthetic leg with a foot (flat sole,
// known size) is opened from the import page; the view is turned towards the
// sole and the first and fifth metatarsal heads and the heel are picked on it,
// and Align brings the sole into the plantar plane; the toe cap takes the
// shared landmarks, replaces the toes and is undone and redone from the step
// rail; the pages of the remaining steps are shown; the volume step thickens
// the foot into a shell and the export page writes it, read back as a closed,
// manifold surface with the wall the volume page set. The milling variant
// caps the toes, shows the mould page and exports a model closed for milling.
//
// Screenshots of every step land beside the test binary ("limb-e2e-screens");
// the longest pause of the main thread per step is printed at the end.
#include "support/LimbFlowSteps.h"
#include "support/MeshFactory.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"

#include "support/ScriptedDialogProvider.h"

#include "ui/components/tools/AfoAlignTool.h"
#include "ui/components/tools/MoldTool.h"
#include "ui/components/tools/ToeCapTool.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>

namespace {

using testsupport::MeshFactory;
using testsupport::ProgramFlow;
using testsupport::ProgramHarness;
using Vec3 = std::array<double, 3>;

/// Where the sole lies and which way the foot points, read from the scan as imported.
struct SoleFrame {
    double z = 0.0; ///< the sole's plane
    Vec3 outward {}; ///< the sole's normal, away from the leg
    Vec3 centre {}; ///< centre of the sole
    Vec3 forward {}; ///< heel to toes, in the sole's plane
    Vec3 side {}; ///< across the foot
    double reachMm = 0.0; ///< how far the sole's centre lies forward of the rim's
    vtkIdType points = 0;
};

SoleFrame soleOf(vtkPolyData* mesh)
{
    SoleFrame sole;
    double bounds[6];
    mesh->GetBounds(bounds);
    const bool footUp = testsupport::rimHeight(mesh) < 0.5;
    sole.z = footUp ? bounds[5] : bounds[4];
    sole.outward = {0.0, 0.0, footUp ? 1.0 : -1.0};
    Vec3 rim {};
    int rimPoints = 0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        if (std::abs(p[2] - sole.z) < 1e-3) {
            for (int k = 0; k < 3; ++k)
                sole.centre[k] += p[k];
            ++sole.points;
        } else if (std::abs(p[2] - (footUp ? bounds[4] : bounds[5])) < 1e-3) {
            for (int k = 0; k < 3; ++k)
                rim[k] += p[k];
            ++rimPoints;
        }
    }
    for (int k = 0; k < 3; ++k) {
        sole.centre[k] /= double(sole.points);
        rim[k] /= double(std::max(rimPoints, 1));
    }
    // The foot reaches forward of the leg: from the rim's centre to the sole's.
    const double fx = sole.centre[0] - rim[0];
    const double fy = sole.centre[1] - rim[1];
    const double length = std::hypot(fx, fy);
    sole.forward = {fx / length, fy / length, 0.0};
    sole.reachMm = length;
    sole.side = {-sole.forward[1], sole.forward[0], 0.0};
    return sole;
}

/// The point at `angleDeg` from the toes on the ellipse of half axes
/// `forwardMm`, `acrossMm` around the sole's centre.
Vec3 onSole(const SoleFrame& sole, double angleDeg, double forwardMm, double acrossMm)
{
    const double a = angleDeg * std::numbers::pi / 180.0;
    const double f = forwardMm * std::cos(a);
    const double s = acrossMm * std::sin(a);
    return {sole.centre[0] + f * sole.forward[0] + s * sole.side[0],
        sole.centre[1] + f * sole.forward[1] + s * sole.side[1], sole.z};
}

/// Mean of the points of `mesh` within 1e-3 mm of height `z`, and their count.
std::pair<Vec3, int> centreAtHeight(vtkPolyData* mesh, double z)
{
    Vec3 c {};
    int n = 0;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        if (std::abs(p[2] - z) < 1e-3) {
            for (int k = 0; k < 3; ++k)
                c[k] += p[k];
            ++n;
        }
    }
    for (double& v : c)
        v /= double(std::max(n, 1));
    return {c, n};
}

struct SurfaceState {
    vtkIdType points = 0;
    vtkIdType cells = 0;
    std::array<double, 6> bounds {};
    bool operator==(const SurfaceState&) const = default;
};

SurfaceState stateOf(vtkPolyData* mesh)
{
    SurfaceState s {mesh->GetNumberOfPoints(), mesh->GetNumberOfCells(), {}};
    mesh->GetBounds(s.bounds.data());
    return s;
}

/// The plantar alignment step worked as a technician does: the view turned
/// to the sole, the three landmarks picked on it, Align; then checks that the
/// sole lies in the plantar plane with the foot along +Y.
void alignOnSole(ProgramHarness& program, ProgramFlow& flow, const MeshFactory::LegParams& leg)
{
    const SoleFrame sole = soleOf(flow.mesh());
    ASSERT_GT(sole.points, leg.segments / 2) << "no flat sole in the imported scan";

    flow.step("plantar-alignment");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("alignment")));
    auto* afo = flow.findVisible<AfoAlignTool>();
    ASSERT_NE(afo, nullptr) << "the AFO alignment panel is not on the alignment page";
    ASSERT_TRUE(testsupport::orbitViewToFace(program, sole.centre, sole.outward))
        << "could not turn the view to the sole";
    flow.screenshot();
    // The sole is an ellipse of half axes ankle radius + foot length / 2
    // (forward) and ankle radius (across), a fan from its rim to its centre.
    // The landmarks lie just inside the rim (a few mm from its points, where
    // the toe cap takes shared landmarks as lying on the scan), the two
    // metatarsal heads mirrored about the foot's axis.
    const double halfLength = 0.95 * (leg.ankleRadiusMm + leg.footLengthMm / 2.0);
    const double halfWidth = 0.95 * leg.ankleRadiusMm;
    const std::array<std::pair<const char*, Vec3>, 3> landmarks {{
        {"tutorial.afoAlign.pickM1Button", onSole(sole, 35.0, halfLength, halfWidth)},
        {"tutorial.afoAlign.pickM5Button", onSole(sole, -35.0, halfLength, halfWidth)},
        {"tutorial.afoAlign.pickHeelButton", onSole(sole, 180.0, halfLength, halfWidth)},
    }};
    for (int k = 0; k < 3; ++k) {
        auto* pick = afo->findChild<QPushButton*>(QString::fromLatin1(landmarks[k].first));
        ASSERT_TRUE(flow.click(pick)) << landmarks[k].first;
        ASSERT_TRUE(program.waitUntil([&] { return pick->isChecked(); })) << "the pick was not armed";
        ASSERT_TRUE(program.clickOn(program.viewport(), flow.onScreen(landmarks[k].second)));
        EXPECT_TRUE(program.waitUntil([&] { return !pick->isChecked(); }, 5000))
            << "landmark " << k << " was not taken";
    }
    flow.screenshot();
    auto* align = afo->findChild<QPushButton*>(QStringLiteral("tutorial.afoAlign.alignButton"));
    ASSERT_TRUE(flow.click(align, 5000)) << "Align stayed disabled after three landmarks";
    ASSERT_TRUE(program.waitUntil(
        [&] {
            double b[6];
            flow.mesh()->GetBounds(b);
            return std::abs(b[4]) < 1e-3;
        },
        10000))
        << "Align did not bring the sole to the plantar plane";
    flow.screenshot();
    // The sole, picked on its face, becomes the plane z = 0 under the leg.
    const auto [aligned, alignedPoints] = centreAtHeight(flow.mesh(), 0.0);
    EXPECT_EQ(alignedPoints, sole.points) << "the sole is not flat in the plantar plane";
    EXPECT_NEAR(testsupport::zExtent(flow.mesh()), leg.lengthMm, 1e-3) << "the leg does not stand upright";
    double b[6];
    flow.mesh()->GetBounds(b);
    const auto [rim, rimPoints] = centreAtHeight(flow.mesh(), b[5]);
    EXPECT_GT(rimPoints, 0);
    // +Y runs from the heel to the metatarsal heads: the foot points along it,
    // the leg's axis stays in the y-z plane (screen picks: within 1 mm).
    EXPECT_NEAR(aligned[1] - rim[1], sole.reachMm, 1.0) << "the foot does not point along +Y";
    EXPECT_NEAR(aligned[0] - rim[0], 0.0, 1.0) << "the foot's axis is turned about the vertical";
}

} // namespace

TEST(LimbWorkflowEndToEndAfo, FootThroughPlantarAlignmentToeCapVolumeAndExport)
{
    ProgramHarness program;
    ProgramFlow flow(program, QStringLiteral("limb-e2e-screens"));
    MeshFactory::LegParams leg;

    ASSERT_TRUE(testsupport::openWorkspaceWithScan(program, flow, QStringLiteral("AFO"),
        MeshFactory::taperedLegWithFoot(leg), QStringLiteral("limb-e2e-foot.ply")))
        << "the workspace or the foot did not come up";
    alignOnSole(program, flow, leg);
    if (::testing::Test::HasFatalFailure())
        return;

    flow.step("sculpt");
    EXPECT_TRUE(flow.goToStep(QStringLiteral("sculpt")));
    flow.screenshot();
    flow.step("finger_rotation");
    EXPECT_TRUE(flow.goToStep(QStringLiteral("finger_rotation")));
    flow.screenshot();

    flow.step("toe_cap");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("toe_cap")));
    auto* toeCap = flow.findVisible<ToeCapTool>();
    ASSERT_NE(toeCap, nullptr);
    auto* applyToeCap = toeCap->findChild<QPushButton*>(QStringLiteral("tutorial.toeCap.applyButton"));
    // The landmarks of the alignment come over: Apply needs no new picks.
    ASSERT_TRUE(program.waitUntil([&] { return applyToeCap->isEnabled(); }, 5000))
        << "the toe cap did not take the aligned landmarks";
    flow.screenshot();
    const SurfaceState beforeCap = stateOf(flow.mesh());
    ASSERT_TRUE(flow.click(applyToeCap));
    ASSERT_TRUE(program.waitUntil([&] { return !(stateOf(flow.mesh()) == beforeCap); }, 60000))
        << "Apply did not cap the toes";
    flow.screenshot();
    const SurfaceState capped = stateOf(flow.mesh());
    const auto cappedTopology = testsupport::surfaceTopology(flow.mesh());
    std::printf("toe cap: %lld -> %lld triangles, open %lld, non-manifold %lld, parts %d\n",
        static_cast<long long>(beforeCap.cells), cappedTopology.triangles, cappedTopology.openEdges,
        cappedTopology.nonManifoldEdges, cappedTopology.parts);
    EXPECT_EQ(cappedTopology.parts, 1) << "the cap is not joined to the foot";
    EXPECT_EQ(cappedTopology.nonManifoldEdges, 0);
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] { return stateOf(flow.mesh()) == beforeCap; }, 10000))
        << "undo did not give back the foot as it was";
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    EXPECT_TRUE(program.waitUntil([&] { return stateOf(flow.mesh()) == capped; }, 10000))
        << "redo did not bring the toe cap back";
    flow.screenshot();

    for (const char* key : {"crop", "splint_grow", "splint_flare", "strap_slot", "hsd_hole"}) {
        flow.step(key);
        EXPECT_TRUE(flow.goToStep(QString::fromLatin1(key))) << key;
        flow.screenshot();
    }

    // The wall over the calf, above the ankle and below the rim.
    testsupport::checkVolumeAndExport(program, flow, 200.0, QStringLiteral("limb-e2e-afo.stl"));

    flow.reportStalls();
}

TEST(LimbWorkflowEndToEndAfo, MillingVariantThroughToeCapAndWatertightExport)
{
    ProgramHarness program;
    ProgramFlow flow(program, QStringLiteral("limb-e2e-screens"));
    MeshFactory::LegParams leg;

    ASSERT_TRUE(testsupport::openWorkspaceWithScan(program, flow, QStringLiteral("AFO"),
        MeshFactory::taperedLegWithFoot(leg), QStringLiteral("limb-e2e-foot-cnc.ply"), QStringLiteral("cnc")))
        << "the milling workspace or the foot did not come up";
    alignOnSole(program, flow, leg);
    if (HasFatalFailure())
        return;

    flow.step("toe_cap");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("toe_cap")));
    auto* toeCap = flow.findVisible<ToeCapTool>();
    ASSERT_NE(toeCap, nullptr);
    auto* applyToeCap = toeCap->findChild<QPushButton*>(QStringLiteral("tutorial.toeCap.applyButton"));
    const SurfaceState beforeCap = stateOf(flow.mesh());
    ASSERT_TRUE(flow.click(applyToeCap, 5000)) << "the toe cap did not take the aligned landmarks";
    ASSERT_TRUE(program.waitUntil([&] { return !(stateOf(flow.mesh()) == beforeCap); }, 60000));
    flow.screenshot();

    flow.step("mold");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("mold")));
    auto* mould = flow.findVisible<MoldTool>();
    ASSERT_NE(mould, nullptr);
    // The AFO line needs five landmarks around the ankle, the fibular head
    // and the metatarsal heads: the page is shown, not worked.
    flow.screenshot();

    flow.step("export");
    // The milling export closes the open rim first, once the user agrees.
    program.dialogs().buttonAnswers.push_back(QMessageBox::Yes);
    const vtkSmartPointer<vtkPolyData> exported
        = testsupport::exportFromPage(program, flow, QStringLiteral("limb-e2e-afo-cnc.stl"));
    ASSERT_NE(exported, nullptr) << "the export wrote no file";
    const auto model = testsupport::surfaceTopology(exported);
    EXPECT_GT(model.triangles, 0);
    EXPECT_EQ(model.openEdges, 0) << "the milling model is not closed";
    EXPECT_EQ(model.nonManifoldEdges, 0) << "the milling model is not manifold";
    EXPECT_EQ(model.parts, 1);

    flow.reportStalls();
}

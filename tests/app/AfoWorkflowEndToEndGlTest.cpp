// The AFO workspace end to end, in the program started as main() starts it and
// worked only through its own widgets: a synthetic leg with a foot (flat sole,
// known size) is opened from the import page; the view is turned towards the
// sole and the first and fifth metatarsal heads and the heel are picked on it,
// and Align brings the sole into the plantar plane; the toe cap takes the
// shared landmarks, replaces the toes and is undone and redone from the step
// rail; the pages of the remaining steps are shown, two strap slots are cut
// through the calf and the hole step perforates the surface; the volume step
// thickens the foot into a shell and the export page writes it, read back as
// a closed, manifold surface that passes the product check, with the wall the
// volume page set. The milling variant
// caps the toes, picks the five mould landmarks with the view turned and
// panned to each, raises the mould by the depth its page sets, undoes and
// redoes it, and exports the mould closed for milling.
//
// Screenshots of every step land beside the test binary ("limb-e2e-screens");
// the longest pause of the main thread per step is printed at the end.
#include "support/LimbFlowSteps.h"
#include "support/MeshFactory.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"

#include "support/ScriptedDialogProvider.h"

#include "scene/Lang.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/StrapSlotGeometry.h"
#include "tools/volume/ShellWallMeasures.h"
#include "tools/volume/VolumeShell.h"
#include "ui/components/LengthSpinBox.h"
#include "ui/components/tools/AfoAlignTool.h"
#include "ui/components/tools/HsdHoleTool.h"
#include "ui/components/tools/MoldTool.h"
#include "ui/components/tools/StrapSlotTool.h"
#include "ui/components/tools/ToeCapTool.h"
#include "viewport/VtkWidget.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

/// A point on a surface and its outward normal.
struct SurfacePoint {
    Vec3 p {};
    Vec3 n {};
};

/// The vertex of `mesh` within 2 mm of height `zMm` (and, when `nearY` is
/// set, within 6 mm of it) furthest towards `side` along x, with its surface
/// normal turned away from the section's centre.

SurfacePoint sidePointAt(vtkPolyData* mesh, double zMm, double side, std::optional<double> nearY = {})
{
    const vtkSmartPointer<vtkPolyData> withNormals = splint::withNormals(mesh);
    vtkDataArray* n = withNormals->GetPointData()->GetNormals();
    Vec3 centre {};
    int count = 0;
    vtkIdType best = -1;
    double bestX = -1e300;
    for (vtkIdType i = 0; i < withNormals->GetNumberOfPoints(); ++i) {
        const double* q = withNormals->GetPoint(i);
        if (std::abs(q[2] - zMm) > 2.0)
            continue;
        for (int k = 0; k < 3; ++k)
            centre[k] += q[k];
        ++count;
        if (nearY && std::abs(q[1] - *nearY) > 6.0)
            continue;
        if (side * q[0] > bestX) {
            bestX = side * q[0];
            best = i;
        }
    }
    SurfacePoint out;
    if (best < 0 || !n)
        return out;
    withNormals->GetPoint(best, out.p.data());
    n->GetTuple(best, out.n.data());
    double outward = 0.0;
    for (int k = 0; k < 2; ++k)
        outward += out.n[k] * (out.p[k] - centre[k] / count);
    if (outward < 0.0)
        for (double& v : out.n)
            v = -v;
    return out;
}

/// The label of `panel` that shows `text`, shown or not.
bool panelShows(QWidget* panel, const QString& text)
{
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->text() == text)
            return true;
    return false;
}

/// Whether a press at `at` (viewport pixels) reaches the view itself, not a
/// panel or overlay above it.
bool viewTakesPress(ProgramHarness& program, QPoint at)
{
    VtkWidget* view = program.viewport();
    return view->rect().contains(at) && view->window()->childAt(view->mapTo(view->window(), at)) == view;
}

/// Where the orbiting drags start: of the points whose drags of
/// orbitViewToFace begin and end on the view itself, the one furthest from
/// every point in `taken` (a press near a picked landmark grabs it).
QPoint freeAnchor(ProgramHarness& program, ProgramFlow& flow, const std::vector<Vec3>& taken)
{
    const QRect area = program.viewport()->rect();
    QPoint best = area.center();
    double bestDistance = -1.0;
    for (int y = area.top() + 90; y < area.bottom() - 90; y += 40)
        for (int x = area.left() + 170; x < area.right() - 170; x += 40) {
            const QPoint candidate(x, y);
            const bool free = viewTakesPress(program, candidate)
                && std::ranges::all_of(
                    std::array {QPoint(160, 0), QPoint(-160, 0), QPoint(0, 80), QPoint(0, -80)},
                    [&](QPoint move) { return viewTakesPress(program, candidate + move); });
            if (!free)
                continue;
            double nearest = 1e300;
            for (const Vec3& p : taken) {
                const QPoint at = flow.onScreen(p);
                nearest = std::min(nearest, std::hypot(double(at.x() - x), double(at.y() - y)));
            }
            // Among equally free points, the one nearest the centre.
            nearest = std::min(nearest, 300.0)
                - 1e-3 * std::hypot(double(x - area.center().x()), double(y - area.center().y()));
            if (nearest > bestDistance) {
                bestDistance = nearest;
                best = candidate;
            }
        }
    return best;
}

/// The largest distance between the points of the same id of `a` and `b`;
/// infinite when their counts differ.
double largestShift(vtkPolyData* a, vtkPolyData* b)
{
    if (a->GetNumberOfPoints() != b->GetNumberOfPoints())
        return std::numeric_limits<double>::infinity();
    double largest = 0.0;
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i)
        largest = std::max(largest, vtkMath::Distance2BetweenPoints(a->GetPoint(i), b->GetPoint(i)));
    return std::sqrt(largest);
}

struct Mould {
    vtkSmartPointer<vtkPolyData> surface; ///< null when the step could not be finished
    Vec3 raisedPoint {}; ///< a point raised by the full depth
};

/// The mould step worked from its page on the aligned, capped foot: the raise
/// depth and band typed into the advanced settings, the five landmarks
/// (both malleoli, the fibular head, the first and fifth metatarsal heads)
/// picked with the view turned and panned to each, the trim line created,
/// applied, previewed and confirmed; then the raise checked against the
/// depth and band set, undone and redone from the step rail.

Mould mouldFromPage(ProgramHarness& program, ProgramFlow& flow, const MeshFactory::LegParams& leg)
{
    constexpr double kDepthMm = 6.0;
    constexpr double kBandMm = 10.0;
    flow.step("mold");
    EXPECT_TRUE(flow.goToStep(QStringLiteral("mold")));
    auto* mould = flow.findVisible<MoldTool>();
    EXPECT_NE(mould, nullptr);
    if (!mould)
        return {};
    auto* pick = mould->findChild<QPushButton*>(QStringLiteral("tutorial.mold.pickLandmarksButton"));
    auto* generate = mould->findChild<QPushButton*>(QStringLiteral("tutorial.mold.generateButton"));
    auto* apply = mould->findChild<QPushButton*>(QStringLiteral("tutorial.mold.applyButton"));
    auto* confirm = mould->findChild<QPushButton*>(QStringLiteral("tutorial.mold.confirmButton"));
    EXPECT_TRUE(pick && generate && apply && confirm);
    if (!(pick && generate && apply && confirm))
        return {};

    // Advanced settings: the raise and its soft band.
    QPushButton* advanced = nullptr;
    for (QPushButton* button : mould->findChildren<QPushButton*>())
        if (button->text().endsWith(Lang::tr("ort_mold_advanced_header")))
            advanced = button;
    EXPECT_TRUE(flow.click(advanced)) << "no advanced settings on the mould page";
    QList<LengthSpinBox*> lengths;
    for (QGroupBox* group : mould->findChildren<QGroupBox*>())
        if (group->title() == Lang::tr("ort_mold_params_group"))
            lengths = group->findChildren<LengthSpinBox*>();
    EXPECT_EQ(lengths.size(), 2) << "the depth and band fields";
    if (lengths.size() != 2)
        return {};
    EXPECT_TRUE(program.waitUntil([&] { return lengths[0]->isVisible(); }));
    flow.typeInto(lengths[0], kDepthMm);
    flow.typeInto(lengths[1], kBandMm);
    EXPECT_NEAR(lengths[0]->value(), kDepthMm, 1e-9);
    EXPECT_NEAR(lengths[1]->value(), kBandMm, 1e-9);
    flow.screenshot();

    // The landmarks in the order the page asks for them, the medial side at
    // -x: the malleoli at the ankle, the fibular head below the knee, the
    // metatarsal heads on the sides of the forefoot just behind the cap.
    // Alignment left the sole in the plane z = 0 (the cap's box reaches a
    // little below it); the heel is the sole's back end.
    vtkPolyData* foot = flow.mesh();
    double b[6];
    foot->GetBounds(b);
    double heelY = 1e300;
    for (vtkIdType i = 0; i < foot->GetNumberOfPoints(); ++i)
        if (std::abs(foot->GetPoint(i)[2]) < 1e-3)
            heelY = std::min(heelY, foot->GetPoint(i)[1]);
    const double metatarsalY = heelY + 140.0;
    const std::array<SurfacePoint, 5> landmarks {sidePointAt(foot, leg.ankleHeightMm, -1.0),
        sidePointAt(foot, leg.ankleHeightMm, 1.0), sidePointAt(foot, b[5] - 30.0, 1.0),
        sidePointAt(foot, 15.0, -1.0, metatarsalY), sidePointAt(foot, 15.0, 1.0, metatarsalY)};
    EXPECT_TRUE(flow.click(pick));
    std::vector<Vec3> placed;
    for (int k = 0; k < 5; ++k) {
        flow.step("mold-landmark-" + std::to_string(k + 1));
        const SurfacePoint& target = landmarks[k];
        EXPECT_TRUE(
            testsupport::bringIntoView(program, target.p, target.n, freeAnchor(program, flow, placed)))
            << "could not turn the view to landmark " << k + 1 << ": facing "
            << testsupport::cameraFacing(program, target.p, target.n);
        flow.screenshot();
        EXPECT_TRUE(program.clickOn(program.viewport(), flow.onScreen(target.p))) << "landmark " << k + 1;
        const QString shown = k + 1 < 5 ? Lang::tr("ort_mold_points_picked").arg(k + 1).arg(5)
                                        : Lang::tr("ort_mold_points_picked_ready").arg(5).arg(5);
        EXPECT_TRUE(program.waitUntil([&] { return panelShows(mould, shown); }, 5000))
            << "landmark " << k + 1 << " was not taken";
        placed.push_back(target.p);
    }
    flow.screenshot();

    flow.step("mold-generate");
    EXPECT_TRUE(flow.click(generate, 5000)) << "Create Trimline stayed disabled after five landmarks";
    EXPECT_TRUE(program.waitUntil([&] { return apply->isEnabled(); }, 10000))
        << "the trim line closed no loop";
    flow.screenshot();
    auto before = vtkSmartPointer<vtkPolyData>::New();
    before->DeepCopy(flow.mesh());
    const SurfaceState unmoulded = stateOf(flow.mesh());
    EXPECT_TRUE(flow.click(apply));
    EXPECT_TRUE(program.waitUntil([&] { return confirm->isVisible(); }, 60000)) << "no preview to confirm";
    flow.screenshot();
    EXPECT_TRUE(flow.click(confirm));
    if (!program.waitUntil([&] { return !(stateOf(flow.mesh()) == unmoulded); }, 10000)) {
        ADD_FAILURE() << "Confirm did not install the mould";
        return {};
    }
    flow.screenshot();

    // The raise keeps the points. Beyond the soft band they move out by the
    // full depth (1e-3 mm: the float coordinates); the band relaxes the
    // points nearer the line and the others stay where they were.
    vtkPolyData* moulded = flow.mesh();
    EXPECT_EQ(moulded->GetNumberOfPoints(), before->GetNumberOfPoints());
    const vtkIdType common = std::min(moulded->GetNumberOfPoints(), before->GetNumberOfPoints());
    auto keptPoints = vtkSmartPointer<vtkPoints>::New();
    std::vector<vtkIdType> raised;
    for (vtkIdType i = 0; i < common; ++i) {
        const double d
            = std::sqrt(vtkMath::Distance2BetweenPoints(moulded->GetPoint(i), before->GetPoint(i)));
        if (std::abs(d - kDepthMm) < 1e-3)
            raised.push_back(i);
        else if (d < 1e-6)
            keptPoints->InsertNextPoint(before->GetPoint(i));
    }
    EXPECT_GT(raised.size(), 100u) << "nothing was raised by the depth set";
    EXPECT_GT(keptPoints->GetNumberOfPoints(), 100) << "nothing was kept";
    if (raised.empty() || keptPoints->GetNumberOfPoints() == 0)
        return {};
    // How near a point raised by the full depth comes to a kept one: the band
    // wide, less the edge of a cell across the line (4 mm on this mesh).
    auto kept = vtkSmartPointer<vtkPolyData>::New();
    kept->SetPoints(keptPoints);
    auto nearestKept = vtkSmartPointer<vtkStaticPointLocator>::New();
    nearestKept->SetDataSet(kept);
    nearestKept->BuildLocator();
    double gap = 1e300;
    for (vtkIdType i : raised) {
        const double* p = before->GetPoint(i);
        gap = std::min(gap,
            std::sqrt(vtkMath::Distance2BetweenPoints(p, kept->GetPoint(nearestKept->FindClosestPoint(p)))));
    }
    std::printf("mould: %zu points raised by %.1f mm, %lld kept, nearest kept %.2f mm (band %.1f mm)\n",
        raised.size(), kDepthMm, static_cast<long long>(keptPoints->GetNumberOfPoints()), gap, kBandMm);
    EXPECT_GT(gap, kBandMm - 4.0) << "the full raise reaches into the band";
    EXPECT_LT(gap, kBandMm + 4.0) << "the band is wider than set";

    flow.step("mold-undo");
    const SurfaceState mouldState = stateOf(moulded);
    const double peakShift = largestShift(moulded, before);
    EXPECT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] { return stateOf(flow.mesh()) == unmoulded; }, 10000))
        << "undo did not give back the foot as it was";
    EXPECT_EQ(largestShift(flow.mesh(), before), 0.0) << "undo left points raised";
    flow.screenshot();
    EXPECT_TRUE(flow.pressRail(QStringLiteral("redo")));
    EXPECT_TRUE(program.waitUntil([&] { return stateOf(flow.mesh()) == mouldState; }, 10000))
        << "redo did not bring the mould back";
    EXPECT_NEAR(largestShift(flow.mesh(), before), peakShift, 1e-9) << "redo brought back another surface";
    Mould result;
    result.surface = vtkSmartPointer<vtkPolyData>::New();
    result.surface->DeepCopy(flow.mesh());
    result.surface->GetPoint(raised.front(), result.raisedPoint.data());
    return result;
}

/// Open rims of `mesh` (closed boundary loops of at least 3 points).
std::size_t rimCount(vtkPolyData* mesh)
{
    return geom::findBoundaryLoops(mesh, false, 3).size();
}

/// What a step left on a surface beyond its rims: open edges off its closed
/// rim loops, polygon edges used twice the same way round (a face turned
/// against its neighbours, which shades dark), and polygons without area.
struct SurfaceFaults {
    long long strayOpenEdges = 0;
    long long turnedEdges = 0;
    long long flatPolygons = 0;
    std::size_t rims = 0;
    long long rimEdges = 0;
};

SurfaceFaults surfaceFaults(vtkPolyData* mesh)
{
    SurfaceFaults f;
    const auto loops = geom::findBoundaryLoops(mesh, false, 3);
    f.rims = loops.size();
    for (const auto& loop : loops)
        f.rimEdges += static_cast<long long>(loop.size());
    f.strayOpenEdges = testsupport::surfaceTopology(mesh).openEdges - f.rimEdges;
    std::map<std::pair<vtkIdType, vtkIdType>, int> directed;
    vtkCellArray* polys = mesh->GetPolys();
    for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        polys->GetCellAtId(c, n, ids);
        for (vtkIdType k = 0; k < n; ++k)
            ++directed[{ids[k], ids[(k + 1) % n]}];
        if (n >= 3) {
            double a[3], b[3], d[3];
            mesh->GetPoint(ids[0], a);
            mesh->GetPoint(ids[1], b);
            mesh->GetPoint(ids[2], d);
            double u[3], v[3], w[3];
            vtkMath::Subtract(b, a, u);
            vtkMath::Subtract(d, a, v);
            vtkMath::Cross(u, v, w);
            f.flatPolygons += vtkMath::Norm(w) <= 2e-8;
        }
    }
    for (const auto& [edge, uses] : directed)
        f.turnedEdges += uses > 1;
    return f;
}

void printFaults(const char* step, const SurfaceFaults& f)
{
    std::printf("%s: %zu rims of %lld edges, %lld other open edges, %lld edges of turned faces, %lld faces "
                "without area\n",
        step, f.rims, f.rimEdges, f.strayOpenEdges, f.turnedEdges, f.flatPolygons);
}

/// The strap slot step worked from its page: two slots of the default size
/// placed with the view turned to the lateral side of the calf, cut through
/// the surface with Apply.
void cutStrapSlotsFromPage(ProgramHarness& program, ProgramFlow& flow)
{
    flow.step("strap_slot");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("strap_slot")));
    auto* straps = flow.findVisible<StrapSlotTool>();
    ASSERT_NE(straps, nullptr);
    QPushButton* addSlot = testsupport::buttonWithText(straps, "strap_slot_add_btn");
    QPushButton* applySlots = testsupport::buttonWithText(straps, "strap_slot_apply_btn");
    auto* slotList = straps->findChild<QListWidget*>();
    ASSERT_TRUE(addSlot && applySlots && slotList);
    // Below the height the wall is measured at (200 mm), clear of the ankle.
    const std::array<double, 2> heights {110.0, 150.0};
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const SurfacePoint place = sidePointAt(flow.mesh(), heights[i], 1.0);
        ASSERT_TRUE(testsupport::bringIntoView(program, place.p, place.n)) << "slot " << i + 1;
        ASSERT_TRUE(flow.click(addSlot));
        program.settle(200);
        ASSERT_TRUE(program.clickOn(program.viewport(), flow.onScreen(place.p)));
        ASSERT_TRUE(program.waitUntil([&] { return slotList->count() == static_cast<int>(i) + 1; }, 5000))
            << "slot " << i + 1 << " was not placed";
    }
    flow.screenshot();
    const std::size_t rimsBefore = rimCount(flow.mesh());
    ASSERT_TRUE(flow.click(applySlots));
    ASSERT_TRUE(
        program.waitUntil([&] { return rimCount(flow.mesh()) == rimsBefore + heights.size(); }, 60000))
        << "the slots were not cut through the surface";
    flow.screenshot();
    const SurfaceFaults slotted = surfaceFaults(flow.mesh());
    printFaults("strap slots", slotted);
    EXPECT_EQ(slotted.strayOpenEdges, 0) << "the slots left open edges off their rims";
    EXPECT_EQ(slotted.turnedEdges, 0) << "the slots turned faces against their neighbours";
    EXPECT_EQ(slotted.flatPolygons, 0) << "the slots left faces without area";
}

/// The hole step worked from its page: holes of 4 mm radius, 12 mm apart,
/// generated over the whole surface and cut.
void perforateFromPage(ProgramHarness& program, ProgramFlow& flow)
{
    flow.step("hsd_hole");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_hole")));
    auto* holes = flow.findVisible<HsdHoleTool>();
    ASSERT_NE(holes, nullptr);
    ASSERT_TRUE(flow.click(holes->advancedToggle()));
    flow.typeInto(holes->maxRadiusBox(), 4.0);
    flow.typeInto(holes->minRadiusBox(), 4.0);
    flow.typeInto(holes->bridgeGapBox(), 12.0);
    ASSERT_TRUE(flow.click(holes->generateButton()));
    ASSERT_TRUE(program.waitUntil(
        [&] { return holes->statusLabel()->text() == Lang::tr("hsd_hole_status_preview_ready"); }, 60000))
        << holes->statusLabel()->text().toStdString();
    const std::size_t rimsBefore = rimCount(flow.mesh());
    ASSERT_TRUE(flow.click(holes->applyButton()));
    ASSERT_TRUE(program.waitUntil(
        [&] { return holes->statusLabel()->text() == Lang::tr("hsd_hole_status_applied"); }, 180000))
        << "the holes were not cut: " << holes->statusLabel()->text().toStdString();
    const std::size_t holeCount = rimCount(flow.mesh()) - rimsBefore;
    std::printf("perforation: %zu holes\n", holeCount);
    EXPECT_GT(holeCount, 20u) << "the holes do not cover the surface";
    flow.screenshot();
}

/// The wall of a shell thickened from `surface` at height `zMm`: the median
/// distance from `surface` of the shell's points within 0.5 mm of that
/// height, farther than `rimBandMm` from every open edge of `surface` (the
/// walls closing its rims, slots and holes lie in between the faces and
/// their refined points would outnumber the outer face's), that lie farther
/// from it than half the farthest (the outer face). NaN without such points.
double medianWallAt(vtkPolyData* shell, vtkPolyData* surface, double zMm, double rimBandMm)
{
    const testsupport::RimBand rims(surface, rimBandMm);
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(surface);
    locator->BuildLocator();
    std::vector<double> distances;
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
        double p[3], closest[3], d2 = 0.0;
        shell->GetPoint(i, p);
        if (std::abs(p[2] - zMm) > 0.5 || rims.near(p))
            continue;
        vtkIdType cell = -1;
        int sub = 0;
        locator->FindClosestPoint(p, closest, cell, sub, d2);
        distances.push_back(std::sqrt(d2));
    }
    if (distances.empty())
        return std::nan("");
    const double half = *std::max_element(distances.begin(), distances.end()) / 2.0;
    std::erase_if(distances, [half](double d) { return d <= half; });
    if (distances.empty())
        return std::nan("");
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    return distances[distances.size() / 2];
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
    const SurfaceFaults asScanned = surfaceFaults(flow.mesh());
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
    // Open only where the scan was: its own rim.
    const SurfaceFaults cappedFaults = surfaceFaults(flow.mesh());
    printFaults("as scanned", asScanned);
    printFaults("toe cap", cappedFaults);
    EXPECT_EQ(cappedFaults.rims, asScanned.rims) << "the cap opened or closed a rim";
    EXPECT_EQ(cappedFaults.strayOpenEdges, 0) << "the cap left open edges";
    EXPECT_EQ(cappedFaults.turnedEdges, 0) << "the cap turned faces against their neighbours";
    EXPECT_EQ(cappedFaults.flatPolygons, 0) << "the cap left faces without area";
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] { return stateOf(flow.mesh()) == beforeCap; }, 10000))
        << "undo did not give back the foot as it was";
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    EXPECT_TRUE(program.waitUntil([&] { return stateOf(flow.mesh()) == capped; }, 10000))
        << "redo did not bring the toe cap back";
    flow.screenshot();

    for (const char* key : {"crop", "splint_grow", "splint_flare"}) {
        flow.step(key);
        EXPECT_TRUE(flow.goToStep(QString::fromLatin1(key))) << key;
        flow.screenshot();
    }
    cutStrapSlotsFromPage(program, flow);
    if (HasFatalFailure())
        return;
    perforateFromPage(program, flow);
    if (HasFatalFailure())
        return;

    // The wall over the calf, above the ankle and below the rim; the shell
    // that goes out must pass the product check.
    flow.step("volume");
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->DeepCopy(flow.mesh());
    std::printf("surface before the wall: %lld triangles, detail %.3f mm by area\n",
        static_cast<long long>(surface->GetNumberOfPolys()), wallDetailEdgeLengthMm(surface, 0.0));
    const double wallMm = testsupport::applyVolumeFromPage(program, flow);
    ASSERT_FALSE(std::isnan(wallMm)) << "Apply Volume gave no closed shell";
    const double shellWall = medianWallAt(flow.mesh(), surface, 200.0, 1.5 * wallMm);
    std::printf("wall at z 200 mm: %.3f mm (set %.2f mm)\n", shellWall, wallMm);
    // 0.05 mm: the chords of the densified faces.
    EXPECT_NEAR(shellWall, wallMm, 0.05) << "the shell's wall";
    EXPECT_NEAR(mesh::statedMinimumWall(flow.mesh()), wallMm - 0.1, 1e-9) << "the minimum the export holds it to";

    flow.step("export");
    const vtkSmartPointer<vtkPolyData> exported
        = testsupport::exportFromPage(program, flow, QStringLiteral("limb-e2e-afo.stl"));
    ASSERT_NE(exported, nullptr) << "the export wrote no file";
    // The file read back is held to the wall the Volume step states.
    const mesh::ProductMeshCheckResult product = testsupport::exportedProductCheck(exported,
        {.expectedParts = 1, .minThicknessMm = wallMm - 0.1, .refuseCrossingFaces = true}, "the AFO shell");
    EXPECT_TRUE(product.passed) << product.messageKey << ": " << product.detail;
    EXPECT_NEAR(medianWallAt(exported, surface, 200.0, 1.5 * wallMm), wallMm, 0.05) << "the exported wall";

    flow.reportStalls();
}

TEST(LimbWorkflowEndToEndAfo, MillingVariantThroughToeCapMouldAndWatertightExport)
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

    const Mould mould = mouldFromPage(program, flow, leg);
    ASSERT_NE(mould.surface, nullptr) << "the mould step was not finished";

    flow.step("export");
    // The milling export closes the open rim first, once the user agrees.
    program.dialogs().buttonAnswers.push_back(QMessageBox::Yes);
    const vtkSmartPointer<vtkPolyData> exported
        = testsupport::exportFromPage(program, flow, QStringLiteral("limb-e2e-afo-cnc.stl"));
    ASSERT_NE(exported, nullptr) << "the export wrote no file";
    const auto model = testsupport::surfaceTopology(exported);
    EXPECT_GT(model.triangles, 0);
    EXPECT_EQ(model.openEdges, 0) << "the milled mould is not closed";
    EXPECT_EQ(model.nonManifoldEdges, 0) << "the milled mould is not manifold";
    EXPECT_EQ(model.parts, 1);
    const mesh::ProductMeshCheckResult product
        = testsupport::exportedProductCheck(exported, {.expectedParts = 1}, "the milled mould");
    EXPECT_TRUE(product.passed) << product.messageKey << ": " << product.detail;
    // The raised surface is what went out: a point raised by the depth is in the file
    // (0.01 mm: the file's float coordinates).
    auto nearest = vtkSmartPointer<vtkStaticPointLocator>::New();
    nearest->SetDataSet(exported);
    nearest->BuildLocator();
    const double* found = exported->GetPoint(nearest->FindClosestPoint(mould.raisedPoint.data()));
    EXPECT_LT(std::sqrt(vtkMath::Distance2BetweenPoints(found, mould.raisedPoint.data())), 0.01)
        << "the exported model is not the mould";

    flow.reportStalls();
}

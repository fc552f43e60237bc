// The splint workspace end to end, in the program started as main() starts it
// and worked only through its own widgets: a flat hand with four fingers on
// its forearm (known sizes, open at the elbow cut) is opened from the import
// page; the index finger is outlined with a lasso and turned by a typed angle
// on its gizmo, then undone; the palmar cut is started, set deeper with the
// keys, previewed, confirmed, undone and redone; 2 mm of uniform growth is
// applied and undone; two strap slots of a set size are cut, undone and
// redone; the hole step perforates the surface with holes of one size (cut,
// undone and redone); the volume step thickens the perforated surface into a
// splint and the export page writes it, read back as a closed, manifold
// shell whose wall has the thickness set and through which both slots and
// every hole go, the holes as wide as they were cut.
// Before the slots, an arc of the forearm's rim is flared and the web
// between two fingers is bridged, each undone and redone.
//
// Screenshots of every step land beside the test binary ("splint-e2e-screens");
// the longest pause of the main thread per step is printed at the end.
#include "support/MeshFactory.h"
#include "support/ProgramFlow.h"
#include "support/ProgramHarness.h"
#include "support/ScriptedDialogProvider.h"

#include "scene/Lang.h"
#include "tools/splint/geometry/SplintFlareGeometry.h"

#include "ui/components/LengthSpinBox.h"
#include "ui/components/tools/AlignExportTools.h"
#include "ui/components/tools/FingerRotationTool.h"
#include "ui/components/tools/HsdHoleTool.h"
#include "ui/components/tools/PalmarCutTool.h"
#include "ui/components/tools/SplintBridgeTool.h"
#include "ui/components/tools/SplintFlareTool.h"
#include "ui/components/tools/SplintGrowTool.h"
#include "ui/components/tools/StrapSlotTool.h"
#include "ui/components/tools/VolumeTool.h"
#include "viewport/CustomInteractorStyle.h"
#include "viewport/GizmoAngleInputBox.h"
#include "viewport/RenderingHandler.h"
#include "viewport/VtkWidget.h"
#include "workspaces/WorkspaceTemplate.h"

#include <Eigen/Dense>

#include <gtest/gtest.h>

#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkCellArray.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkOBBTree.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSTLReader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <set>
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

/// Where segments cross a surface, as distances from their start, sorted.
class Crossings {
public:
    explicit Crossings(vtkPolyData* mesh)
    {
        tree_->SetDataSet(mesh);
        tree_->BuildLocator();
    }
    std::vector<double> along(const Vec& from, const Vec& to) const
    {
        vtkNew<vtkPoints> hits;
        tree_->IntersectWithLine(from.data(), to.data(), hits, nullptr);
        std::vector<double> out;
        for (vtkIdType i = 0; i < hits->GetNumberOfPoints(); ++i) {
            double q[3];
            hits->GetPoint(i, q);
            out.push_back(std::hypot(q[0] - from[0], q[1] - from[1], q[2] - from[2]));
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    vtkNew<vtkOBBTree> tree_;
};

/// The open rims of `mesh`: each loop of edges used by one triangle, as its points.
std::vector<std::vector<vtkIdType>> openLoops(vtkPolyData* mesh)
{
    std::map<vtkIdType, vtkIdType> parent;
    const std::function<vtkIdType(vtkIdType)> root = [&](vtkIdType v) {
        while (parent[v] != v)
            v = parent[v] = parent[parent[v]];
        return v;
    };
    for (const auto& [edge, uses] : testsupport::edgeUses(mesh))
        if (uses == 1) {
            for (vtkIdType v : {static_cast<vtkIdType>(edge.first), static_cast<vtkIdType>(edge.second)})
                parent.try_emplace(v, v);
            parent[root(edge.first)] = root(edge.second);
        }
    std::map<vtkIdType, std::vector<vtkIdType>> loops;
    for (const auto& [v, up] : parent)
        loops[root(v)].push_back(v);
    std::vector<std::vector<vtkIdType>> out;
    for (auto& [key, points] : loops)
        out.push_back(std::move(points));
    return out;
}

/// The least distance from `points` to the line through `from` and `to`.
double distanceToLine(const std::vector<Vec>& points, const Vec& from, const Vec& to)
{
    const Eigen::Vector3d a(from.data()), d = (Eigen::Vector3d(to.data()) - a).normalized();
    double least = std::numeric_limits<double>::infinity();
    for (const Vec& q : points) {
        const Eigen::Vector3d v = Eigen::Vector3d(q.data()) - a;
        least = std::min(least, (v - v.dot(d) * d).norm());
    }
    return least;
}

/// The bounds of the points `ids` of `mesh`.
void boundsOf(vtkPolyData* mesh, const std::vector<vtkIdType>& ids, double b[6])
{
    for (int i = 0; i < 3; ++i) {
        b[2 * i] = std::numeric_limits<double>::infinity();
        b[2 * i + 1] = -std::numeric_limits<double>::infinity();
    }
    for (vtkIdType id : ids) {
        double q[3];
        mesh->GetPoint(id, q);
        for (int i = 0; i < 3; ++i) {
            b[2 * i] = std::min(b[2 * i], q[i]);
            b[2 * i + 1] = std::max(b[2 * i + 1], q[i]);
        }
    }
}

/// The largest distance between two points of `ids`.
double spread(vtkPolyData* mesh, const std::vector<vtkIdType>& ids)
{
    double widest = 0.0;
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (std::size_t j = i + 1; j < ids.size(); ++j) {
            double a[3], b[3];
            mesh->GetPoint(ids[i], a);
            mesh->GetPoint(ids[j], b);
            widest = std::max(widest, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
        }
    return widest;
}

/// Tunnels through a closed, connected surface: its genus, from V - E + F = 2 - 2g.
long long genus(vtkPolyData* mesh)
{
    const long long edges = static_cast<long long>(testsupport::edgeUses(mesh).size());
    const long long euler = mesh->GetNumberOfPoints() - edges + mesh->GetNumberOfPolys();
    return (2 - euler) / 2;
}

/// The texts `panel` shows in its labels, joined, to say why something did not happen.
QString shownTexts(QWidget* panel)
{
    QStringList texts;
    for (QLabel* label : panel->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            texts << label->text();
    return texts.join(QStringLiteral(" | "));
}

/// The best rigid motion taking `before` to `after` (same points, moved), by Kabsch's method.
struct RigidMotion {
    Eigen::Matrix3d turn = Eigen::Matrix3d::Identity();
    Eigen::Vector3d shift = Eigen::Vector3d::Zero();

    Vec operator()(const Vec& q) const
    {
        const Eigen::Vector3d moved = turn * Eigen::Vector3d(q.data()) + shift;
        return {moved.x(), moved.y(), moved.z()};
    }
};
RigidMotion bestRigidMotion(const std::vector<Vec>& before, const std::vector<Vec>& after)
{
    Eigen::Vector3d a0 = Eigen::Vector3d::Zero(), b0 = Eigen::Vector3d::Zero();
    for (std::size_t i = 0; i < before.size(); ++i) {
        a0 += Eigen::Vector3d(before[i].data());
        b0 += Eigen::Vector3d(after[i].data());
    }
    a0 /= static_cast<double>(before.size());
    b0 /= static_cast<double>(after.size());
    Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
    for (std::size_t i = 0; i < before.size(); ++i)
        h += (Eigen::Vector3d(before[i].data()) - a0) * (Eigen::Vector3d(after[i].data()) - b0).transpose();
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
    Eigen::Matrix3d r = svd.matrixV() * svd.matrixU().transpose();
    if (r.determinant() < 0) {
        Eigen::Matrix3d v = svd.matrixV();
        v.col(2) *= -1.0;
        r = v * svd.matrixU().transpose();
    }
    return {r, b0 - r * a0};
}

/// The rotation of the best rigid motion taking `before` to `after`, in degrees.
double rigidTurnDegrees(const std::vector<Vec>& before, const std::vector<Vec>& after)
{
    const Eigen::Matrix3d r = bestRigidMotion(before, after).turn;
    return std::acos(std::clamp((r.trace() - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

/// Where the program holds the generated hand: the motion from the generator's
/// frame to the scene's, fitted over every point (the scan keeps its point ids).
RigidMotion placementOf(vtkPolyData* generated, vtkPolyData* scene)
{
    std::vector<Vec> from, to;
    for (vtkIdType id = 0; id < generated->GetNumberOfPoints(); ++id) {
        Vec a {}, b {};
        generated->GetPoint(id, a.data());
        scene->GetPoint(id, b.data());
        from.push_back(a);
        to.push_back(b);
    }
    return bestRigidMotion(from, to);
}

/// The total area of the triangles of `mesh`, mm².
double surfaceArea(vtkPolyData* mesh)
{
    double area = 0.0;
    vtkCellArray* polys = mesh->GetPolys();
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    for (polys->InitTraversal(); polys->GetNextCell(n, ids);)
        for (vtkIdType k = 1; k + 1 < n; ++k) {
            double a[3], b[3], c[3];
            mesh->GetPoint(ids[0], a);
            mesh->GetPoint(ids[k], b);
            mesh->GetPoint(ids[k + 1], c);
            const Eigen::Vector3d u = Eigen::Vector3d(b) - Eigen::Vector3d(a);
            const Eigen::Vector3d v = Eigen::Vector3d(c) - Eigen::Vector3d(a);
            area += 0.5 * u.cross(v).norm();
        }
    return area;
}

/// Points of `mesh` where the open rim touches itself: more than two open
/// edges meet there (a pinch that a wall offset cannot follow).
int pinchedRimPoints(vtkPolyData* mesh)
{
    std::map<long long, int> openEdgesAt;
    for (const auto& [edge, uses] : testsupport::edgeUses(mesh))
        if (uses == 1) {
            ++openEdgesAt[edge.first];
            ++openEdgesAt[edge.second];
        }
    return static_cast<int>(
        std::count_if(openEdgesAt.begin(), openEdgesAt.end(), [](const auto& v) { return v.second != 2; }));
}

Vec pointOf(vtkPolyData* mesh, vtkIdType id)
{
    Vec q {};
    mesh->GetPoint(id, q.data());
    return q;
}

double distanceBetween(const Vec& a, const Vec& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

/// The rim vertex of `mesh` nearest to `at`.
Vec nearestRimPoint(vtkPolyData* mesh, const Vec& at)
{
    Vec best {};
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& rim : openLoops(mesh))
        for (vtkIdType id : rim) {
            const Vec q = pointOf(mesh, id);
            if (distanceBetween(q, at) < nearest) {
                nearest = distanceBetween(q, at);
                best = q;
            }
        }
    return best;
}

/// A left-button drag in the viewport from `from` to `to` (its Qt pixels) in small steps.
void dragInView(ProgramHarness& program, QPoint from, QPoint to)
{
    VtkWidget* view = program.viewport();
    QWindow* window = view->window()->windowHandle();
    const auto inWindow = [&](QPoint at) { return view->mapTo(view->window(), at); };
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow(from));
    program.settle(50);
    for (int step = 1; step <= 12; ++step) {
        const QPoint at = inWindow(from + (to - from) * step / 12);
        QMouseEvent move(QEvent::MouseMove, at, view->window()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
            Qt::NoModifier);
        QApplication::sendEvent(window, &move);
        program.settle(10);
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(to));
    program.settle(200);
}

/// The row widget of flare segment `id` in the page's list.
QWidget* flareRow(SplintFlareTool* page, int id)
{
    auto* list = page->findChild<QListWidget*>();
    for (int row = 0; list && row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toInt() == id)
            return list->itemWidget(list->item(row));
    return nullptr;
}

/// The tool button of `parent` whose tooltip is the text of `key`.
QToolButton* toolButtonWithTip(QWidget* parent, const char* key)
{
    for (QToolButton* button : parent->findChildren<QToolButton*>())
        if (button->toolTip() == Lang::tr(key))
            return button;
    return nullptr;
}

/// On the edge flare page: Apply with no segment says why it does nothing.
/// Add Edge and a click by the forearm's side list the rim as one segment;
/// its split button and two clicks along that side cut it into two arcs, and
/// the longer one is deleted from the list. The angle and depth typed into
/// the remaining row, with rim smoothing off, Apply turns that stretch of rim
/// outward about a hinge the depth inside it: the middle of the arc moves by
/// 2 d sin(a / 2), away from the arm, nothing farther than the depth from the
/// arc moves and the rim stays one loop. Undo gives back the surface exactly;
/// redo brings the flare back.
void flareForearmSide(
    ProgramHarness& program, ProgramFlow& flow, const KnownHand& hand, const RigidMotion& placed)
{
    auto* page = flow.findVisible<SplintFlareTool>();
    ASSERT_NE(page, nullptr) << "the edge flare page did not show";
    QPushButton* addEdge = testsupport::buttonWithText(page, "splint_flare_add_edge_btn");
    QPushButton* apply = testsupport::buttonWithText(page, "splint_flare_apply_btn");
    QPushButton* splitDone = testsupport::buttonWithText(page, "splint_flare_split_done_btn");
    QToolButton* advanced = nullptr;
    for (QToolButton* button : page->findChildren<QToolButton*>())
        if (button->text() == Lang::tr("common_advanced_toggle"))
            advanced = button;
    ASSERT_TRUE(addEdge && apply && splitDone && advanced);

    // Apply before any segment is picked is refused, in words, in red.
    ASSERT_TRUE(flow.click(apply));
    ASSERT_TRUE(program.waitUntil(
        [&] {
            for (QLabel* label : page->findChildren<QLabel*>())
                if (label->isVisible() && label->text() == Lang::tr("splint_flare_status_no_segments"))
                    return label->styleSheet().contains(QStringLiteral("#b91c1c"));
            return false;
        },
        5000))
        << "Apply without segments showed: " << shownTexts(page).toStdString();
    flow.screenshot();

    double b[6];
    flow.mesh()->GetBounds(b);
    // Just inside the forearm's +x side, on the face the view shows.
    const auto bySide = [&](double z) {
        Vec at = placed({hand.params().palmHalfWidth() - 1.5, 0.0, z});
        at[1] = b[3];
        return at;
    };
    const Eigen::Vector3d awayFromArm = placed.turn * Eigen::Vector3d::UnitX();
    constexpr double kFromMm = 200.0, kToMm = 300.0;
    ASSERT_TRUE(flow.click(addEdge));
    program.settle(200);
    ASSERT_TRUE(program.clickOn(program.viewport(), flow.onScreen(bySide(0.5 * (kFromMm + kToMm)))));
    ASSERT_TRUE(program.waitUntil([&] { return page->segments().size() == 1; }, 5000))
        << "a click by the rim listed no segment";
    const int ringId = page->segments().front().segmentId;
    QWidget* ringRow = flareRow(page, ringId);
    ASSERT_NE(ringRow, nullptr);
    ASSERT_TRUE(flow.click(toolButtonWithTip(ringRow, "splint_flare_action_split_tooltip")));
    ASSERT_TRUE(program.waitUntil([&] { return splitDone->isVisible(); }, 5000)) << "no split banner";
    for (double z : {kFromMm, kToMm}) {
        ASSERT_TRUE(program.clickOn(program.viewport(), flow.onScreen(bySide(z))));
        program.settle(200);
    }
    ASSERT_TRUE(flow.click(splitDone, 5000)) << "two split points did not enable Done";
    ASSERT_TRUE(program.waitUntil(
        [&] {
            const auto& s = page->segments();
            return s.size() == 2 && s[0].startIdx >= 0 && s[0].endIdx >= 0 && s[1].startIdx >= 0
                && s[1].endIdx >= 0;
        },
        5000))
        << "the split gave " << page->segments().size() << " segments";

    // The rings as the flare tool numbers them: the arcs index into them.
    const std::vector<splint::BoundaryRing> rings = splint::extractBoundaryRings(flow.mesh());
    const int ringIndex = page->segments().front().ringIndex;
    ASSERT_TRUE(ringIndex >= 0 && ringIndex < static_cast<int>(rings.size()));
    const splint::BoundaryRing& ring = rings[static_cast<std::size_t>(ringIndex)];
    const auto n = static_cast<std::int64_t>(ring.pointIds.size());
    const auto span = [n](const splintFlare::FlareSegment& s) { return (s.endIdx - s.startIdx + n) % n; };
    const auto& pieces = page->segments();
    const splintFlare::FlareSegment longer = span(pieces[0]) > span(pieces[1]) ? pieces[0] : pieces[1];
    const splintFlare::FlareSegment kept = span(pieces[0]) > span(pieces[1]) ? pieces[1] : pieces[0];
    ASSERT_TRUE(kept.arcShortWay) << "a split piece runs against the ring";
    QWidget* longRow = flareRow(page, longer.segmentId);
    ASSERT_NE(longRow, nullptr);
    ASSERT_TRUE(flow.click(toolButtonWithTip(longRow, "splint_flare_action_delete_tooltip")));
    ASSERT_TRUE(program.waitUntil([&] { return page->segments().size() == 1; }, 5000))
        << "deleting the longer arc left " << page->segments().size() << " rows";

    constexpr double kAngleDeg = 20.0, kDepthMm = 10.0;
    QWidget* arcRow = flareRow(page, kept.segmentId);
    ASSERT_NE(arcRow, nullptr);
    auto* angle = arcRow->findChild<QDoubleSpinBox*>(QStringLiteral("angleSpin"));
    auto* depth = arcRow->findChild<LengthSpinBox*>(QStringLiteral("depthSpin"));
    ASSERT_TRUE(angle && depth);
    flow.typeInto(angle, kAngleDeg);
    flow.typeInto(depth, kDepthMm);
    ASSERT_TRUE(flow.click(advanced));
    QSpinBox* rimSmoothing = nullptr;
    for (QSpinBox* box : page->findChildren<QSpinBox*>())
        if (box->toolTip() == Lang::tr("splint_flare_rim_smoothing_tooltip"))
            rimSmoothing = box;
    ASSERT_NE(rimSmoothing, nullptr);
    flow.typeInto(rimSmoothing, 0.0, 0);
    ASSERT_EQ(rimSmoothing->value(), 0);
    ASSERT_DOUBLE_EQ(page->segments().front().angleDeg, kAngleDeg);
    ASSERT_DOUBLE_EQ(page->segments().front().offsetMm, kDepthMm);
    flow.screenshot();

    // The arc's rim points, and every point of the surface as it was.
    std::vector<vtkIdType> arc;
    for (std::int64_t j = kept.startIdx;; j = (j + 1) % n) {
        arc.push_back(ring.pointIds[static_cast<std::size_t>(j)]);
        if (j == kept.endIdx)
            break;
    }
    ASSERT_GE(arc.size(), 10u);
    const std::vector<double> before = testsupport::pointCoordinates(flow.mesh());
    ASSERT_TRUE(flow.click(apply));
    ASSERT_TRUE(program.waitUntil(
        [&] { return testsupport::pointCoordinates(flow.mesh()) != before && apply->isEnabled(); }, 30000))
        << "Apply did not flare the arc: " << shownTexts(page).toStdString();
    flow.screenshot();
    vtkPolyData* flared = flow.mesh();
    ASSERT_EQ(static_cast<std::size_t>(flared->GetNumberOfPoints()) * 3, before.size())
        << "the flare changed the point count";
    const auto was = [&](vtkIdType id) {
        const std::size_t k = static_cast<std::size_t>(id) * 3;
        return Vec {before[k], before[k + 1], before[k + 2]};
    };
    EXPECT_EQ(openLoops(flared).size(), 1u) << "the flared rim is no longer one loop";
    EXPECT_EQ(pinchedRimPoints(flared), 0);
    // The rim at the arc's middle half: a turn by the angle about the hinge.
    const double expected = 2.0 * kDepthMm * std::sin(kAngleDeg * std::numbers::pi / 360.0);
    double least = std::numeric_limits<double>::infinity(), most = 0.0;
    for (std::size_t k = arc.size() / 4; k < arc.size() - arc.size() / 4; ++k) {
        const Vec from = was(arc[k]), to = pointOf(flared, arc[k]);
        const double moved = distanceBetween(from, to);
        least = std::min(least, moved);
        most = std::max(most, moved);
        // Single-precision points: a few hundredths of a millimetre.
        EXPECT_NEAR(moved, expected, 0.05) << "rim point " << arc[k] << " at z " << from[2];
        const Eigen::Vector3d step = Eigen::Vector3d(to.data()) - Eigen::Vector3d(from.data());
        EXPECT_GT(step.dot(awayFromArm), 0.8 * kDepthMm * std::sin(kAngleDeg * std::numbers::pi / 180.0))
            << "rim point " << arc[k] << " did not move away from the arm";
    }
    std::printf("flare: %zu rim points in the arc, the middle moved %.3f..%.3f mm (turn %.3f mm)\n",
        arc.size(), least, most, expected);
    // Outside the band nothing moves.
    int outside = 0, movedOutside = 0;
    for (vtkIdType id = 0; id < flared->GetNumberOfPoints(); ++id) {
        const Vec q = was(id);
        double nearest = std::numeric_limits<double>::infinity();
        for (vtkIdType a : arc)
            nearest = std::min(nearest, distanceBetween(q, was(a)));
        if (nearest <= kDepthMm + 1e-6)
            continue;
        ++outside;
        movedOutside += pointOf(flared, id) != q;
    }
    EXPECT_EQ(movedOutside, 0) << "of " << outside << " points beyond the flare's depth";

    const std::vector<double> flaredPoints = testsupport::pointCoordinates(flared);
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(
        program.waitUntil([&] { return testsupport::pointCoordinates(flow.mesh()) == before; }, 10000))
        << "undo did not give back the surface before the flare";
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    ASSERT_TRUE(
        program.waitUntil([&] { return testsupport::pointCoordinates(flow.mesh()) == flaredPoints; }, 10000))
        << "redo did not bring the flare back";
}

/// On the bridge page: Select Edge and three clicks by the rim of the web
/// between the index and middle fingers (up the index finger's side, the
/// web, up the middle finger's side) set both arcs; point 1 is dragged
/// further towards the fingertip, Preview shows the strip and Apply joins it
/// to the surface: the web is closed by new triangles whose area is at least
/// the gap's, the rim stays one simple loop and every edge keeps at most two
/// triangles. Undo gives back the surface exactly; redo brings the bridge back.
void bridgeFingerWeb(
    ProgramHarness& program, ProgramFlow& flow, const KnownHand& hand, const RigidMotion& placed)
{
    const auto& p = hand.params();
    auto* page = flow.findVisible<SplintBridgeTool>();
    ASSERT_NE(page, nullptr) << "the bridge page did not show";
    QPushButton* pick = testsupport::buttonWithText(page, "ort_splint_bridge_pick_btn");
    QPushButton* preview = testsupport::buttonWithText(page, "ort_splint_bridge_preview");
    QPushButton* apply = testsupport::buttonWithText(page, "common_apply");
    auto* lean = page->findChild<QDoubleSpinBox*>();
    ASSERT_TRUE(pick && preview && apply && lean);
    QLabel* result = nullptr;
    const auto resultIs = [&](const char* key) {
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->text() == Lang::tr(key))
                result = label;
        return result != nullptr;
    };

    double b[6];
    flow.mesh()->GetBounds(b);
    // The web between fingers 1 and 2 and the finger sides that bound it, a
    // millimetre inside them on the face the view shows.
    const double left = p.fingerCentreX(1) + p.fingerWidthMm / 2.0 - 1.0;
    const double right = p.fingerCentreX(2) - p.fingerWidthMm / 2.0 + 1.0;
    const double gap = right - left - 2.0;
    const double root = p.fingerLengthMm;
    const double apex = root + p.fingerGapMm / 2.0; // the web is a half circle over the gap
    const auto onFace = [&](double x, double z) {
        Vec at = placed({x, 0.0, z});
        at[1] = b[3];
        return at;
    };
    const std::array<Vec, 3> clicks {
        onFace(left, root - 25.0), onFace(0.5 * (left + right), apex + 3.0), onFace(right, root - 25.0)};
    ASSERT_TRUE(flow.click(pick));
    program.settle(200);
    for (const Vec& at : clicks) {
        ASSERT_TRUE(program.clickOn(program.viewport(), flow.onScreen(at)));
        program.settle(200);
    }
    ASSERT_TRUE(program.waitUntil([&] { return preview->isEnabled() && apply->isEnabled(); }, 5000))
        << "three clicks by the web did not select both arcs: " << shownTexts(page).toStdString();
    flow.screenshot();

    // Point 1 sits on the rim vertex nearest its click; dragged 10 mm towards the fingertip.
    const Vec point1 = nearestRimPoint(flow.mesh(), clicks[0]);
    const Vec further = onFace(left, root - 35.0);
    dragInView(program, flow.onScreen(point1), flow.onScreen(further));
    {
        // The handle the view shows for point 1 sits on the rim where the drag ended.
        const auto& handles = program.viewport()->interactorStyle()->bridgeHandles;
        const Vec shown {handles.points[0][0], handles.points[0][1], handles.points[0][2]};
        EXPECT_LT(distanceBetween(shown, nearestRimPoint(flow.mesh(), further)), p.cellMm)
            << "point 1 did not follow the drag";
        EXPECT_GT(distanceBetween(shown, point1), 8.0) << "point 1 did not follow the drag";
    }
    flow.typeInto(lean, 0.3, 2);
    ASSERT_NEAR(lean->value(), 0.3, 1e-9);
    ASSERT_TRUE(flow.click(preview));
    ASSERT_TRUE(program.waitUntil([&] { return resultIs("splint_bridge_status_preview_ready"); }, 5000))
        << "no preview: " << shownTexts(page).toStdString();
    flow.screenshot();

    const std::vector<double> before = testsupport::pointCoordinates(flow.mesh());
    const vtkIdType cellsBefore = flow.mesh()->GetNumberOfPolys();
    const vtkIdType looseBefore = flow.mesh()->GetNumberOfLines() + flow.mesh()->GetNumberOfVerts();
    const double areaBefore = surfaceArea(flow.mesh());
    ASSERT_TRUE(flow.click(apply));
    ASSERT_TRUE(program.waitUntil([&] { return resultIs("splint_bridge_status_applied"); }, 10000))
        << "the bridge was not applied: " << shownTexts(page).toStdString();
    ASSERT_TRUE(program.waitUntil([&] { return flow.mesh()->GetNumberOfPolys() > cellsBefore; }, 5000))
        << "Apply added no triangles";
    flow.screenshot();
    vtkPolyData* bridged = flow.mesh();
    const double added = surfaceArea(bridged) - areaBefore;
    const auto topology = testsupport::surfaceTopology(bridged);
    std::printf("bridge: %lld triangles added, %.1f mm² (the gap %.1f mm wide)\n",
        static_cast<long long>(bridged->GetNumberOfPolys() - cellsBefore), added, gap);
    // At least the flat gap between the fingers from the web to point 1.
    EXPECT_GT(added, 0.8 * gap * 35.0);
    EXPECT_EQ(topology.nonManifoldEdges, 0) << "the bridge left edges of three triangles";
    EXPECT_EQ(topology.parts, 1);
    EXPECT_EQ(openLoops(bridged).size(), 1u) << "the bridged rim is no longer one loop";
    EXPECT_EQ(pinchedRimPoints(bridged), 0) << "the bridged rim touches itself";
    EXPECT_EQ(bridged->GetNumberOfLines() + bridged->GetNumberOfVerts(), looseBefore)
        << "the bridge left loose lines or vertices";

    const std::vector<double> bridgedPoints = testsupport::pointCoordinates(bridged);
    const vtkIdType cellsBridged = bridged->GetNumberOfPolys();
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil(
        [&] {
            return testsupport::pointCoordinates(flow.mesh()) == before
                && flow.mesh()->GetNumberOfPolys() == cellsBefore;
        },
        10000))
        << "undo did not give back the surface before the bridge";
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    ASSERT_TRUE(program.waitUntil(
        [&] {
            return testsupport::pointCoordinates(flow.mesh()) == bridgedPoints
                && flow.mesh()->GetNumberOfPolys() == cellsBridged;
        },
        10000))
        << "redo did not bring the bridge back";
}

/// On the finger rotation page: the index finger is selected in the list,
/// outlined with an Alt-drag lasso and confirmed; Start Rotation shows the
/// gizmo, a press on its ring facing the view picks that axis, and `degrees`
/// typed into the angle box turns the finger. The fingertip turns by the
/// typed angle; undo gives back the hand as it was.
void rotateIndexFinger(ProgramHarness& program, ProgramFlow& flow, const KnownHand& hand, double degrees)
{
    const auto& p = hand.params();
    auto* panel = flow.findVisible<FingerRotationTool>();
    ASSERT_NE(panel, nullptr);
    auto* list = panel->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(program.waitUntil([&] { return list->count() >= 6; }, 5000))
        << "the hand's segments are not listed (" << list->count() << " rows)";
    int indexRow = -1;
    for (int row = 0; row < list->count(); ++row)
        for (QLabel* label : list->itemWidget(list->item(row))->findChildren<QLabel*>())
            if (label->text() == Lang::tr("finger_rotation_seg_index"))
                indexRow = row;
    ASSERT_GE(indexRow, 0) << "no Index row";
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(indexRow)).center());
    program.settle(200);

    // The lasso: a rectangle on the screen round the index finger, from past
    // its tip to its root.
    const double x = p.fingerCentreX(1);
    Vec tipLeft {}, rootRight {};
    {
        Vec a {}, b {};
        flow.mesh()->GetPoint(hand.pointAt(x - p.fingerWidthMm / 2.0, 0.0, true), a.data());
        flow.mesh()->GetPoint(hand.pointAt(x + p.fingerWidthMm / 2.0, p.fingerLengthMm, true), b.data());
        const double sx = b[0] > a[0] ? 1.0 : -1.0, sz = b[2] > a[2] ? 1.0 : -1.0;
        tipLeft = {a[0] - sx * 3.0, a[1], a[2] - sz * 5.0};
        rootRight = {b[0] + sx * 3.0, b[1], b[2] - sz * 2.0};
    }
    const QPoint c0 = flow.onScreen(tipLeft), c2 = flow.onScreen(rootRight);
    // Pressed at the root: the fingertips may lie under the step rail laid over the view.
    const std::vector<QPoint> corners {c2, QPoint(c0.x(), c2.y()), c0, QPoint(c2.x(), c0.y()), c2};
    VtkWidget* view = program.viewport();
    QWindow* window = view->window()->windowHandle();
    const auto inWindow = [&](QPoint at) { return view->mapTo(view->window(), at); };
    QTest::mousePress(window, Qt::LeftButton, Qt::AltModifier, inWindow(corners.front()));
    for (std::size_t k = 1; k < corners.size(); ++k)
        for (int step = 1; step <= 8; ++step) {
            QMouseEvent move(QEvent::MouseMove,
                inWindow(corners[k - 1] + (corners[k] - corners[k - 1]) * step / 8),
                view->window()->mapToGlobal(
                    inWindow(corners[k - 1] + (corners[k] - corners[k - 1]) * step / 8)),
                Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
            QApplication::sendEvent(window, &move);
            program.settle(5);
        }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::AltModifier, inWindow(corners.back()));
    program.settle(200);
    flow.screenshot();
    ASSERT_TRUE(flow.click(testsupport::buttonWithText(panel, "finger_rotation_lasso_confirm_btn"), 5000))
        << "the lasso offered no Confirm";
    program.settle(200);

    // The fingertip (its last 20 mm) as it is before the turn.
    std::vector<vtkIdType> tip;
    for (vtkIdType id = 0; id < hand.generated()->GetNumberOfPoints(); ++id) {
        const double* q = hand.generated()->GetPoint(id);
        if (q[2] < 20.0 && std::abs(q[0] - x) <= p.fingerWidthMm / 2.0)
            tip.push_back(id);
    }
    std::vector<Vec> tipBefore;
    for (vtkIdType id : tip) {
        Vec q {};
        flow.mesh()->GetPoint(id, q.data());
        tipBefore.push_back(q);
    }
    const std::vector<double> unturned = testsupport::pointCoordinates(flow.mesh());

    vtkRenderer* renderer = view->sceneLayer()->renderer();
    std::set<vtkActor*> shownBefore;
    {
        vtkActorCollection* actors = renderer->GetActors();
        actors->InitTraversal();
        while (vtkActor* actor = actors->GetNextActor())
            shownBefore.insert(actor);
    }
    QPushButton* start = testsupport::buttonWithText(panel, "finger_rotation_activate_rotation_btn");
    ASSERT_TRUE(flow.click(start, 5000)) << "Start Rotation is not offered after the lasso";
    // The rings are the actors the gizmo adds; the one facing the view is the
    // flattest along the view direction.
    vtkActor* facing = nullptr;
    ASSERT_TRUE(program.waitUntil(
        [&] {
            double flattest = std::numeric_limits<double>::infinity();
            vtkActorCollection* actors = renderer->GetActors();
            actors->InitTraversal();
            while (vtkActor* actor = actors->GetNextActor()) {
                if (shownBefore.count(actor) || !actor->GetVisibility())
                    continue;
                const double* b = actor->GetBounds();
                if (b[3] - b[2] < flattest) {
                    flattest = b[3] - b[2];
                    facing = actor;
                }
            }
            return facing != nullptr;
        },
        5000))
        << "Start Rotation showed no gizmo";
    flow.screenshot();
    // A press on the ring where it lies off the hand picks its axis.
    auto* ring = vtkPolyData::SafeDownCast(facing->GetMapper()->GetInput());
    ASSERT_NE(ring, nullptr);
    Vec onRing {};
    double outermost = -1.0;
    for (vtkIdType i = 0; i < ring->GetNumberOfPoints(); ++i) {
        double q[3];
        ring->GetPoint(i, q);
        if (std::abs(q[0]) > outermost) {
            outermost = std::abs(q[0]);
            onRing = {q[0], q[1], q[2]};
        }
    }
    const QPoint press = flow.onScreen(onRing);
    QTest::mousePress(view, Qt::LeftButton, {}, press);
    program.settle(200); // the angle box polls the gizmo every 60 ms
    QTest::mouseRelease(view, Qt::LeftButton, {}, press);
    auto* box = view->findChild<GizmoAngleInputBox*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(program.waitUntil([&] { return box->isVisible(); }, 3000)) << "no angle box by the gizmo";
    QTest::mouseClick(box->edit(), Qt::LeftButton);
    QTest::keyClick(box->edit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box->edit(), QString::number(degrees, 'f', 1));
    QTest::keyClick(box->edit(), Qt::Key_Return);
    program.settle(300);
    flow.screenshot();
    std::vector<Vec> tipAfter;
    for (vtkIdType id : tip) {
        Vec q {};
        flow.mesh()->GetPoint(id, q.data());
        tipAfter.push_back(q);
    }
    const double turned = rigidTurnDegrees(tipBefore, tipAfter);
    std::printf("index finger turned by %.3f degrees (typed %.1f)\n", turned, degrees);
    EXPECT_NEAR(turned, degrees, 0.1) << "the fingertip did not turn by the typed angle";

    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(
        program.waitUntil([&] { return testsupport::pointCoordinates(flow.mesh()) == unturned; }, 10000))
        << "undo did not give back the hand before the turn";
    ASSERT_TRUE(flow.click(start)); // rotation off: the selection tool again
    program.settle(200);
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

    flow.step("finger_rotation");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("finger_rotation")));
    rotateIndexFinger(program, flow, hand, 15.0);

    flow.step("crop");
    EXPECT_TRUE(flow.goToStep(QStringLiteral("crop")));
    flow.screenshot();

    const RigidMotion placed = placementOf(hand.generated(), flow.mesh());

    // Where the wall is measured: lines through the hand across its fingers,
    // palm and forearm, away from its edges. Taken before the palmar cut,
    // which renumbers the scan.
    std::vector<std::pair<Vec, Vec>> probes;
    for (int k = 0; k < 4; ++k)
        probes.push_back(hand.lineThrough(flow.mesh(), p.fingerCentreX(k), p.fingerLengthMm / 2.0, 30.0));
    for (double z = p.fingerLengthMm + 20.0; z < p.lengthMm - 20.0; z += 40.0)
        for (double x = -30.0; x <= 30.0; x += 15.0)
            probes.push_back(hand.lineThrough(flow.mesh(), x, z, 30.0));

    flow.step("palmar_cut");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("palmar_cut")));
    auto* palmar = flow.findVisible<PalmarCutTool>();
    ASSERT_NE(palmar, nullptr);
    auto* startCut = palmar->findChild<QPushButton*>(QStringLiteral("tutorial.palmarCut.activateButton"));
    auto* previewCut = palmar->findChild<QPushButton*>(QStringLiteral("tutorial.palmarCut.applyButton"));
    auto* confirmCut = palmar->findChild<QPushButton*>(QStringLiteral("tutorial.palmarCut.confirmButton"));
    auto* depth = palmar->findChild<QSlider*>();
    ASSERT_TRUE(startCut && previewCut && confirmCut && depth);
    ASSERT_TRUE(flow.click(startCut));
    ASSERT_TRUE(program.waitUntil([&] { return previewCut->isVisible() && previewCut->isEnabled(); }, 30000))
        << "the palmar cut did not become ready";
    flow.slideTo(depth, 140); // 14 mm of the 20 mm hand
    program.settle(500);
    flow.screenshot();
    const std::vector<double> uncut = testsupport::pointCoordinates(flow.mesh());
    ASSERT_TRUE(flow.click(previewCut));
    ASSERT_TRUE(flow.click(confirmCut, 60000)) << "the cut preview offered no Confirm";
    ASSERT_TRUE(program.waitUntil(
        [&] {
            return openLoops(flow.mesh()).size() == 1 && testsupport::pointCoordinates(flow.mesh()) != uncut;
        },
        30000))
        << "Confirm did not cut the hand";
    flow.screenshot();
    const std::vector<double> cut = testsupport::pointCoordinates(flow.mesh());
    {
        double b[6];
        flow.mesh()->GetBounds(b);
        std::printf("palmar cut: %lld points, bounds %.1f %.1f %.1f %.1f %.1f %.1f\n",
            static_cast<long long>(flow.mesh()->GetNumberOfPoints()), b[0], b[1], b[2], b[3], b[4], b[5]);
    }
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] { return testsupport::pointCoordinates(flow.mesh()) == uncut; }, 10000))
        << "undo did not give back the uncut hand";
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    ASSERT_TRUE(program.waitUntil([&] { return testsupport::pointCoordinates(flow.mesh()) == cut; }, 10000))
        << "redo did not bring the cut back";

    flow.step("sculpt");
    EXPECT_TRUE(flow.goToStep(QStringLiteral("sculpt")));
    flow.screenshot();

    flow.step("splint_grow");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("splint_grow")));
    auto* grow = flow.findVisible<SplintGrowTool>();
    ASSERT_NE(grow, nullptr);
    auto* growBy = grow->findChild<LengthSpinBox*>();
    QPushButton* applyGrow = testsupport::buttonWithText(grow, "splint_grow_apply_btn");
    ASSERT_TRUE(growBy && applyGrow);
    const double radiusBefore = testsupport::meanRadius(flow.mesh());
    flow.typeInto(growBy, 2.0);
    ASSERT_TRUE(flow.click(applyGrow));
    // Single-precision points: a few hundredths of a millimetre.
    EXPECT_TRUE(program.waitUntil(
        [&] { return std::abs(testsupport::meanRadius(flow.mesh()) - radiusBefore - 2.0) < 0.05; }, 30000))
        << "mean radius " << radiusBefore << " -> " << testsupport::meanRadius(flow.mesh());
    ASSERT_TRUE(program.waitUntil([&] { return applyGrow->isEnabled(); })) << "the page stayed busy";
    flow.screenshot();
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(program.waitUntil([&] { return testsupport::pointCoordinates(flow.mesh()) == cut; }, 10000))
        << "undo did not give back the surface before the grow";

    flow.step("splint_flare");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("splint_flare")));
    flareForearmSide(program, flow, hand, placed);
    if (HasFatalFailure())
        return;

    flow.step("splint_bridge");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("splint_bridge")));
    bridgeFingerWeb(program, flow, hand, placed);
    if (HasFatalFailure())
        return;

    // Two strap slots of 20 x 5 mm on the forearm, cut through the shell.
    flow.step("strap_slot");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("strap_slot")));
    auto* straps = flow.findVisible<StrapSlotTool>();
    ASSERT_NE(straps, nullptr);
    QPushButton* addSlot = testsupport::buttonWithText(straps, "strap_slot_add_btn");
    QPushButton* applySlots = testsupport::buttonWithText(straps, "strap_slot_apply_btn");
    auto* slotList = straps->findChild<QListWidget*>();
    QToolButton* slotParams = nullptr;
    for (QToolButton* button : straps->findChildren<QToolButton*>())
        if (button->text() == Lang::tr("common_advanced_toggle"))
            slotParams = button;
    ASSERT_TRUE(addSlot && applySlots && slotList && slotParams);
    ASSERT_TRUE(flow.click(slotParams));
    const QList<LengthSpinBox*> slotSizes
        = straps->findChildren<LengthSpinBox*>(); // length, width, extrusion
    ASSERT_GE(slotSizes.size(), 2);
    constexpr double kSlotLengthMm = 20.0, kSlotWidthMm = 5.0;
    double face[6];
    flow.mesh()->GetBounds(face);
    const std::vector<Vec> slotPlaces {
        {0.0, face[3], 60.0}, {0.0, face[3], 140.0}}; // the face the view shows
    for (std::size_t i = 0; i < slotPlaces.size(); ++i) {
        ASSERT_TRUE(flow.click(addSlot));
        program.settle(200);
        ASSERT_TRUE(program.clickOn(program.viewport(), flow.onScreen(slotPlaces[i])));
        ASSERT_TRUE(program.waitUntil([&] { return slotList->count() == static_cast<int>(i) + 1; }, 5000))
            << "slot " << i + 1 << " was not placed";
        QTest::mouseClick(slotList->viewport(), Qt::LeftButton, {},
            slotList->visualItemRect(slotList->item(static_cast<int>(i))).center());
        flow.typeInto(slotSizes.at(0), kSlotLengthMm);
        flow.typeInto(slotSizes.at(1), kSlotWidthMm);
    }
    flow.screenshot();
    const std::vector<double> beforeSlots = testsupport::pointCoordinates(flow.mesh());
    ASSERT_TRUE(flow.click(applySlots));
    ASSERT_TRUE(
        program.waitUntil([&] { return openLoops(flow.mesh()).size() == 1 + slotPlaces.size(); }, 60000))
        << "the slots were not cut: " << shownTexts(straps).toStdString() << "; rims "
        << openLoops(flow.mesh()).size() << ", points " << flow.mesh()->GetNumberOfPoints() << " (before "
        << beforeSlots.size() / 3 << ")";
    flow.screenshot();
    {
        std::vector<std::vector<vtkIdType>> slotRims = openLoops(flow.mesh());
        std::sort(slotRims.begin(), slotRims.end(),
            [](const auto& a, const auto& b) { return a.size() > b.size(); });
        for (std::size_t k = 1; k < slotRims.size(); ++k) {
            double b[6];
            boundsOf(flow.mesh(), slotRims[k], b);
            std::printf(
                "slot %zu: %.2f x %.2f mm, through y %.2f..%.2f\n", k, b[5] - b[4], b[1] - b[0], b[2], b[3]);
            // Along the arm and across it, to a tenth for the rim's facets.
            EXPECT_NEAR(b[5] - b[4], kSlotLengthMm, 0.1) << "slot " << k << " length";
            EXPECT_NEAR(b[1] - b[0], kSlotWidthMm, 0.1) << "slot " << k << " width";
        }
    }
    const std::vector<double> slotted = testsupport::pointCoordinates(flow.mesh());
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(
        program.waitUntil([&] { return testsupport::pointCoordinates(flow.mesh()) == beforeSlots; }, 10000))
        << "undo did not give back the surface before the slots";
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    ASSERT_TRUE(
        program.waitUntil([&] { return testsupport::pointCoordinates(flow.mesh()) == slotted; }, 10000))
        << "redo did not bring the slots back";

    // The perforation: holes of one size over the whole surface, cut,
    // undone and redone from the rail.
    flow.step("perforation");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("hsd_hole")));
    auto* holes = flow.findVisible<HsdHoleTool>();
    ASSERT_NE(holes, nullptr);
    ASSERT_TRUE(flow.click(holes->advancedToggle()));
    constexpr double kHoleRadiusMm = 4.0;
    flow.typeInto(holes->maxRadiusBox(), kHoleRadiusMm);
    flow.typeInto(holes->minRadiusBox(), kHoleRadiusMm);
    flow.typeInto(holes->bridgeGapBox(), 12.0);
    ASSERT_DOUBLE_EQ(holes->minRadiusBox()->value(), kHoleRadiusMm);
    ASSERT_DOUBLE_EQ(holes->maxRadiusBox()->value(), kHoleRadiusMm);
    ASSERT_TRUE(flow.click(holes->generateButton()));
    EXPECT_TRUE(program.waitUntil(
        [&] { return holes->statusLabel()->text() == Lang::tr("hsd_hole_status_preview_ready"); }, 30000))
        << holes->statusLabel()->text().toStdString();
    flow.screenshot();
    const std::vector<double> beforeHoles = testsupport::pointCoordinates(flow.mesh());
    const std::size_t rimsBeforeHoles = openLoops(flow.mesh()).size();
    ASSERT_TRUE(flow.click(holes->applyButton()));
    ASSERT_TRUE(program.waitUntil(
        [&] { return holes->statusLabel()->text() == Lang::tr("hsd_hole_status_applied"); }, 120000))
        << "the holes were not cut: " << holes->statusLabel()->text().toStdString();
    flow.screenshot();
    std::vector<std::vector<vtkIdType>> rims = openLoops(flow.mesh());
    std::sort(rims.begin(), rims.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    // The largest rim is the cut, the next the slots; then the holes.
    const long long holeCount = static_cast<long long>(rims.size() - rimsBeforeHoles);
    const long long slotCount = static_cast<long long>(rimsBeforeHoles) - 1;
    std::printf("perforation: %lld holes\n", holeCount);
    ASSERT_GT(holeCount, 20) << "the holes do not cover the surface";
    // A hole that lies on the flat of the hand is as wide as asked (its rim
    // is a fine polygon); those over an edge bend with it and are not measured.
    int flatHoles = 0;
    for (std::size_t k = 1; k < rims.size(); ++k) {
        double b[6];
        boundsOf(flow.mesh(), rims[k], b);
        if (b[3] - b[2] > 1e-3 || b[5] - b[4] > kSlotLengthMm - 1.0) // over an edge, or a slot
            continue;
        ++flatHoles;
        EXPECT_NEAR(spread(flow.mesh(), rims[k]), 2.0 * kHoleRadiusMm, 0.1) << "hole " << k;
    }
    EXPECT_GT(flatHoles, holeCount / 2);
    // The centres of the holes on the flat of the hand, whose axis is y.
    std::vector<Vec> flatHoleCentres;
    for (std::size_t k = 1; k < rims.size(); ++k) {
        double b[6];
        boundsOf(flow.mesh(), rims[k], b);
        if (b[3] - b[2] > 1e-3 || b[5] - b[4] > kSlotLengthMm - 1.0)
            continue;
        flatHoleCentres.push_back({(b[0] + b[1]) / 2.0, (b[2] + b[3]) / 2.0, (b[4] + b[5]) / 2.0});
    }
    const std::vector<double> perforated = testsupport::pointCoordinates(flow.mesh());
    ASSERT_TRUE(flow.pressRail(QStringLiteral("undo")));
    EXPECT_TRUE(
        program.waitUntil([&] { return testsupport::pointCoordinates(flow.mesh()) == beforeHoles; }, 10000))
        << "undo did not give back the surface before the holes";
    ASSERT_TRUE(flow.pressRail(QStringLiteral("redo")));
    ASSERT_TRUE(
        program.waitUntil([&] { return testsupport::pointCoordinates(flow.mesh()) == perforated; }, 10000))
        << "redo did not bring the holes back";
    // Every rim point of the perforated surface: the wall is measured away from them.
    std::vector<Vec> rimPoints;
    for (const auto& rim : openLoops(flow.mesh()))
        for (vtkIdType id : rim) {
            Vec q {};
            flow.mesh()->GetPoint(id, q.data());
            rimPoints.push_back(q);
        }

    flow.step("volume");
    ASSERT_TRUE(flow.goToStep(QStringLiteral("volume")));
    auto* volume = flow.findVisible<VolumeTool>();
    ASSERT_NE(volume, nullptr);
    constexpr double kWallMm = 3.0;
    flow.typeInto(volume->thicknessBox(), kWallMm);
    ASSERT_NEAR(volume->thicknessBox()->value(), kWallMm, 1e-9);
    const vtkIdType openSurfacePoints = flow.mesh()->GetNumberOfPoints();
    ASSERT_TRUE(flow.click(volume->applyButton()));
    // The shell replaces the surface; its topology is read once it is in.
    ASSERT_TRUE(program.waitUntil(
        [&] {
            return flow.mesh()->GetNumberOfPoints() != openSurfacePoints
                && volume->applyButton()->isEnabled();
        },
        180000))
        << "Apply Volume built no shell: " << volume->statusLabel()->text().toStdString();
    program.settle(500);
    {
        const auto t = testsupport::surfaceTopology(flow.mesh());
        ASSERT_EQ(t.openEdges, 0) << "Apply Volume left the splint open: "
                                  << volume->statusLabel()->text().toStdString() << ", " << t.triangles
                                  << " triangles, " << t.nonManifoldEdges << " non-manifold edges";
    }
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
    // Read back from the file, the splint is one wall nowhere thinner than
    // the asked less what the wall allows off it.
    const mesh::ProductMeshCheckResult product = testsupport::exportedProductCheck(splint,
        {.expectedParts = 1, .minThicknessMm = kWallMm - 0.1, .refuseCrossingFaces = true}, "the splint");
    EXPECT_TRUE(product.passed) << product.messageKey << ": " << product.detail;
    EXPECT_EQ(genus(splint), slotCount + holeCount) << "not every slot and hole goes through the wall";
    // Each hole on the flat goes through the wall as wide as it was cut: lines
    // along its axis within 2.5 mm of its centre meet no wall (the rim rounds
    // at most 0.45 mm into the opening), lines 1.5 mm beyond its rim meet the
    // wall (once only where the hand bends away there).
    const Crossings wall(splint);
    const auto alongHoleAxis = [&](const Vec& centre, double radius, double angle) {
        const Vec at {centre[0] + radius * std::cos(angle), centre[1], centre[2] + radius * std::sin(angle)};
        const double reach = kWallMm + 3.0;
        return wall.along({at[0], at[1] - reach, at[2]}, {at[0], at[1] + reach, at[2]}).size();
    };
    for (std::size_t k = 0; k < flatHoleCentres.size(); ++k) {
        const Vec& c = flatHoleCentres[k];
        EXPECT_EQ(alongHoleAxis(c, 0.0, 0.0), 0u) << "hole " << k << " is closed at its centre";
        for (int i = 0; i < 4; ++i) {
            const double angle = i * std::numbers::pi / 2.0;
            EXPECT_EQ(alongHoleAxis(c, 2.5, angle), 0u) << "hole " << k << " narrowed";
            EXPECT_GE(alongHoleAxis(c, kHoleRadiusMm + 1.5, angle), 1u) << "no wall beside hole " << k;
        }
    }
    // The splint is one wall: a probe away from its openings crosses it
    // twice. The wall is flat there, so the set thickness holds to within the
    // 0.05 mm the offset may lose to its smoothing.
    int measured = 0;
    for (const auto& [from, to] : probes) {
        // Within the wall and a millimetre of a rim the shell rounds its edge;
        // a probe through a hole meets no wall at all.
        if (distanceToLine(rimPoints, from, to) < kWallMm + 1.0
            || distanceToLine(flatHoleCentres, from, to) < kHoleRadiusMm + kWallMm + 1.0)
            continue;
        const std::vector<double> t = wall.along(from, to);
        ASSERT_EQ(t.size(), 2u) << "a probe away from every opening crosses the splint " << t.size()
                                << " times";
        ++measured;
        EXPECT_NEAR(t[1] - t[0], kWallMm, 0.05) << "the wall at (" << from[0] << ", " << from[2] << ")";
    }
    std::printf("wall measured at %d of %zu places\n", measured, probes.size());
    EXPECT_GE(measured, 10) << "too few probes found the wall";

    flow.reportStalls();
}

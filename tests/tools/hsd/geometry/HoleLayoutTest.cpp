#include "tools/hsd/geometry/HoleLayout.h"

#include "support/HelmetShellFixtures.h"
#include "support/MeshFactory.h"
#include "tools/hsd/HsdHoleHandlerJob.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSphereSource.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace {

/// What the hole tool hands to a layout: the surface with point and cell normals.
vtkSmartPointer<vtkPolyData> withNormals(vtkPolyData* surface)
{
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(surface);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOn();
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->Update();
    return normals->GetOutput();
}

/// A helmet-like open sheet: a 70 mm hemisphere band between the equator and
/// 60° latitude, so it has a bottom and a top rim.
vtkSmartPointer<vtkPolyData> openShell()
{
    testsupport::DomeParams p;
    p.latMaxDeg = 60.0;
    p.segments = 120;
    p.rings = 50;
    return withNormals(testsupport::openDome(p));
}

vtkSmartPointer<vtkPolyData> closedSphere()
{
    vtkNew<vtkSphereSource> sphere;
    sphere->SetRadius(60.0);
    sphere->SetThetaResolution(80);
    sphere->SetPhiResolution(60);
    sphere->Update();
    return withNormals(sphere->GetOutput());
}

/// Distance from p to the nearest boundary edge of the surface.
class RimDistance {
public:
    explicit RimDistance(vtkPolyData* surface)
    {
        edges_->SetInputData(surface);
        edges_->BoundaryEdgesOn();
        edges_->FeatureEdgesOff();
        edges_->ManifoldEdgesOff();
        edges_->NonManifoldEdgesOff();
        edges_->Update();
        locator_->SetDataSet(edges_->GetOutput());
        locator_->BuildLocator();
    }
    double operator()(const std::array<double, 3>& p)
    {
        double closest[3], dist2 = 0.0;
        vtkIdType cell = -1;
        int sub = 0;
        locator_->FindClosestPoint(p.data(), closest, cell, sub, dist2);
        return std::sqrt(dist2);
    }

private:
    vtkNew<vtkFeatureEdges> edges_;
    vtkNew<vtkStaticCellLocator> locator_;
};

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::sqrt(
        (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

/// No two holes closer than the bridge gap between their circles.
void expectBridgesKept(const std::vector<PatternPoint>& holes, double gap)
{
    for (std::size_t i = 0; i < holes.size(); ++i)
        for (std::size_t j = i + 1; j < holes.size(); ++j)
            ASSERT_GE(distance(holes[i].position, holes[j].position) + 1e-9,
                holes[i].radius + holes[j].radius + gap)
                << "holes " << i << " and " << j;
}

std::vector<PatternPoint> layout(vtkPolyData* surface, const HoleParams& params, bool spiral)
{
    HoleParams p = params;
    p.spiral = spiral;
    return computeHoleLayout(surface, p, nullptr, {});
}

struct LayoutKind {
    std::string name;
    bool spiral;
};
const std::vector<LayoutKind> kLayouts {{"lattice", false}, {"spiral", true}};

// With the defaults no centre comes within 1 + 4 mm of a rim or a keep-out
// point, holes keep their bridges, and the holes near the rims are smaller.
TEST(HoleLayoutTest, DefaultsKeepFiveMillimetresFromRimsAndKeepOutPoints)
{
    auto shell = openShell();
    RimDistance rim(shell);
    HoleParams params;
    const double lat = 30.0 * std::numbers::pi / 180.0; // a lock footprint mid-band
    params.keepOutPoints = {{70.0 * std::cos(lat), 0.0, 70.0 * std::sin(lat)}};
    for (const LayoutKind& kind : kLayouts) {
        SCOPED_TRACE(kind.name);
        const auto holes = layout(shell, params, kind.spiral);
        ASSERT_GT(holes.size(), 50u);
        double nearRimMax = 0.0, farMin = 10.0;
        for (const PatternPoint& h : holes) {
            const double toRim = rim(h.position);
            const double toKeepOut = distance(h.position, params.keepOutPoints[0]);
            EXPECT_GE(toRim, 5.0 - 1e-9);
            EXPECT_GE(toKeepOut, 5.0 - 1e-9);
            EXPECT_GE(h.radius, 1.0 - 1e-12);
            EXPECT_LE(h.radius, 2.0 + 1e-12);
            if (toRim < 6.0)
                nearRimMax = std::max(nearRimMax, h.radius);
            if (toRim > 4.0 + 28.0 + 1.0 && toKeepOut > 4.0 + 28.0 + 1.0)
                farMin = std::min(farMin, h.radius);
        }
        EXPECT_LT(nearRimMax, 1.2);
        EXPECT_DOUBLE_EQ(farMin, 2.0);
        expectBridgesKept(holes, params.bridgeGapMm);
    }
}

// Radii in the wrong order act as swapped, a radius below 0.05 mm is raised,
// and a closed surface (no rim, no obstacle) gets the largest radius everywhere.
TEST(HoleLayoutTest, RadiiAreOrderedAndAClosedSurfaceGetsTheLargestEverywhere)
{
    auto sphere = closedSphere();
    auto shell = openShell();
    for (const LayoutKind& kind : kLayouts) {
        SCOPED_TRACE(kind.name);
        HoleParams ordered;
        ordered.minRadiusMm = 1.5;
        ordered.maxRadiusMm = 3.0;
        HoleParams swapped = ordered;
        std::swap(swapped.minRadiusMm, swapped.maxRadiusMm);
        const auto a = layout(shell, ordered, kind.spiral);
        const auto b = layout(shell, swapped, kind.spiral);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].position, b[i].position);
            EXPECT_EQ(a[i].radius, b[i].radius);
        }

        HoleParams tiny;
        tiny.minRadiusMm = 0.0;
        tiny.maxRadiusMm = 0.01;
        for (const PatternPoint& h : layout(shell, tiny, kind.spiral))
            ASSERT_DOUBLE_EQ(h.radius, 0.05);

        const auto closed = layout(sphere, HoleParams {}, kind.spiral);
        ASSERT_GT(closed.size(), 100u);
        for (const PatternPoint& h : closed) {
            ASSERT_DOUBLE_EQ(h.radius, 2.0);
            ASSERT_NEAR(std::hypot(h.normal[0], h.normal[1], h.normal[2]), 1.0, 1e-9);
        }
        expectBridgesKept(closed, 2.0);
    }
}

// Inside a region the holes stay on its cells, 5 mm clear of the cells
// outside; every spiral region is laid out by itself, in list order.
TEST(HoleLayoutTest, RegionsConfineTheHoles)
{
    auto shell = openShell();
    HoleCellSet front, back;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < shell->GetNumberOfCells(); ++c) {
        double centre[3] = {0, 0, 0};
        shell->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            const double* p = shell->GetPoint(ids->GetId(k));
            for (int a = 0; a < 3; ++a)
                centre[a] += p[a] / ids->GetNumberOfIds();
        }
        if (centre[0] > 25.0)
            front.insert(c);
        else if (centre[0] < -25.0)
            back.insert(c);
    }
    HoleCellSet both = front;
    both.insert(back.begin(), back.end());

    for (const LayoutKind& kind : kLayouts) {
        SCOPED_TRACE(kind.name);
        HoleParams params;
        params.spiral = kind.spiral;
        const auto holes = computeHoleLayout(shell, params, &both, {front, HoleCellSet {}, back});
        ASSERT_GT(holes.size(), 10u);
        bool sawBack = false;
        for (const PatternPoint& h : holes) {
            const double x = h.position[0];
            // Loose bound: the obstacles are the outside cells' centroids, not the region's edge.
            EXPECT_TRUE(x > 28.0 || x < -28.0) << x;
            if (!kind.spiral)
                continue;
            if (x < 0.0) {
                sawBack = true;
            } else {
                EXPECT_FALSE(sawBack) << "the first region's holes come first";
            }
        }
    }
}

TEST(HoleLayoutTest, DegenerateInputsGiveNoHoles)
{
    EXPECT_TRUE(layoutHoleLattice(nullptr, HoleParams {}, nullptr).empty());
    EXPECT_TRUE(layoutHoleSpiral(nullptr, HoleParams {}, nullptr).empty());
    auto shell = openShell();
    const HoleCellSet fewCells {0, 1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(layoutHoleSpiral(shell, HoleParams {}, &fewCells).empty()) << "fewer than 8 samples";
    vtkNew<vtkPolyData> empty;
    EXPECT_TRUE(layoutHoleLattice(empty, HoleParams {}, nullptr).empty());
}

TEST(HoleLayoutTest, TheSameInputGivesTheSameHolesInTheSameOrder)
{
    auto shell = openShell();
    for (const LayoutKind& kind : kLayouts) {
        SCOPED_TRACE(kind.name);
        const auto a = layout(shell, HoleParams {}, kind.spiral);
        const auto b = layout(shell, HoleParams {}, kind.spiral);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i].position, b[i].position);
    }
}

// A slab (the test hand: flat, with square edges) with the splint's lattice
// of 4 mm holes 12 mm apart. Along its edges a lattice step projects onto a shared
// vertex or edge, equally close to a face of the top and one of the side; the
// face whose normal the hole gets must not depend on how the cell locator's
// parallel build was scheduled, so the holes are the same for any number of
// threads and from run to run.
TEST(HoleLayoutTest, ASlabGetsTheSameHolesWhateverTheThreads)
{
    testsupport::MeshFactory::HandParams hand;
    hand.wallLayers = 10;
    const vtkSmartPointer<vtkPolyData> surface
        = prepareHoleMesh(testsupport::MeshFactory::handWithFingers(hand));
    HoleParams params;
    params.minRadiusMm = 4.0;
    params.maxRadiusMm = 4.0;
    params.bridgeGapMm = 12.0;
    std::vector<PatternPoint> expected;
    tbb::task_arena(1).execute([&] { expected = layout(surface, params, false); });
    ASSERT_GT(expected.size(), 100u);
    for (int threads : {2, 4, tbb::task_arena::automatic, tbb::task_arena::automatic}) {
        SCOPED_TRACE(threads);
        std::vector<PatternPoint> holes;
        tbb::task_arena(threads).execute([&] { holes = layout(surface, params, false); });
        ASSERT_EQ(holes.size(), expected.size());
        for (std::size_t i = 0; i < holes.size(); ++i) {
            ASSERT_EQ(holes[i].position, expected[i].position) << "hole " << i;
            ASSERT_EQ(holes[i].normal, expected[i].normal) << "hole " << i;
            ASSERT_EQ(holes[i].radius, expected[i].radius) << "hole " << i;
        }
    }
}

// A flat sheet with a channel pressed into it, as a bridge between two
// fingers makes one: 10 mm wide and 14 mm deep, its floor meeting its walls
// at square folds; once pressed in from either side. A lattice step from the
// sheet drops into the channel. A hole must not reach into a fold that turns
// the surface up into a wall on the side its normal faces (it would be cut
// into the wall, and the wall built on that side would cross itself there);
// over a fold that turns away it may.
TEST(HoleLayoutTest, AHoleNeverReachesIntoAFoldThatRisesOnItsNormalSide)
{
    constexpr double kHalfWidth = 5.0, kLength = 120.0, kWide = 50.0;
    for (const double depth : {14.0, -14.0}) {
        SCOPED_TRACE(depth);
        const double dir = depth > 0.0 ? 1.0 : -1.0; // from the floor up to the sheet
        std::vector<std::array<double, 2>> section; // (x, y) across the channel, 1 mm apart
        for (double x = -kWide; x < -kHalfWidth; x += 1.0)
            section.push_back({x, depth});
        for (double y = std::abs(depth); y > 0.0; y -= 1.0)
            section.push_back({-kHalfWidth, dir * y});
        for (double x = -kHalfWidth; x < kHalfWidth; x += 1.0)
            section.push_back({x, 0.0});
        for (double y = 0.0; y < std::abs(depth); y += 1.0)
            section.push_back({kHalfWidth, dir * y});
        for (double x = kHalfWidth; x <= kWide; x += 1.0)
            section.push_back({x, depth});
        vtkNew<vtkPoints> points;
        vtkNew<vtkCellArray> faces;
        const auto rows = static_cast<vtkIdType>(kLength) + 1;
        const auto columns = static_cast<vtkIdType>(section.size());
        for (vtkIdType z = 0; z < rows; ++z)
            for (const auto& q : section)
                points->InsertNextPoint(q[0], q[1], static_cast<double>(z));
        for (vtkIdType z = 0; z + 1 < rows; ++z)
            for (vtkIdType i = 0; i + 1 < columns; ++i) {
                const vtkIdType a = z * columns + i, b = a + 1, c = a + columns + 1, d = a + columns;
                const vtkIdType first[3] = {a, b, c}, second[3] = {a, c, d};
                faces->InsertNextCell(3, first);
                faces->InsertNextCell(3, second);
            }
        vtkNew<vtkPolyData> sheet;
        sheet->SetPoints(points);
        sheet->SetPolys(faces);
        const vtkSmartPointer<vtkPolyData> surface = prepareHoleMesh(sheet);

        HoleParams params; // the splint's lattice: 4 mm holes 12 mm apart
        params.minRadiusMm = 4.0;
        params.maxRadiusMm = 4.0;
        params.bridgeGapMm = 12.0;
        const auto holes = layout(surface, params, false);
        ASSERT_GT(holes.size(), 10u);
        for (const PatternPoint& h : holes) {
            const double x = h.position[0], y = h.position[1] * dir; // y: 0 floor, 14 sheet
            const double up = h.normal[1] * dir, side = h.normal[0] * (x < 0.0 ? 1.0 : -1.0);
            // The distance from the centre to the nearest fold of its face that
            // rises on its normal side (infinite when none does).
            double toRisingFold = std::numeric_limits<double>::infinity();
            if (y > std::abs(depth) - 1e-6) {
                if (up < 0.0) // the sheet's normal faces the channel's floor
                    toRisingFold = std::abs(x) - kHalfWidth;
            } else if (y < 1e-6) {
                if (up > 0.0) // the floor's normal faces up the walls
                    toRisingFold = kHalfWidth - std::abs(x);
            } else {
                // A wall: the floor turns towards the channel's middle, the sheet away.
                toRisingFold = side > 0.0 ? y : std::abs(depth) - y;
            }
            EXPECT_GE(toRisingFold, h.radius) << "the hole at (" << x << ", " << h.position[1] << ", "
                                              << h.position[2] << ") reaches into a fold";
        }
    }
}

TEST(HoleHashGridTest, QueriesVisitTheTwentySevenNeighbourCells)
{
    HoleHashGrid grid(2.0);
    grid.insert({0.5, 0.5, 0.5}, 0);
    grid.insert({3.9, -1.9, 0.1}, 1); // one cell over in x and y
    grid.insert({100.0, 100.0, 100.0}, 2);
    // Keys of distinct cells may collide, so an index can come twice.
    std::set<int> seen;
    grid.forEachNear({1.0, 1.0, 1.0}, [&seen](int i) { seen.insert(i); });
    EXPECT_EQ(seen, (std::set<int> {0, 1}));
    EXPECT_EQ(HoleHashGrid::key(1, 2, 3), (1LL * 73856093) ^ (2LL * 19349663) ^ (3LL * 83492791));
    EXPECT_EQ(HoleHashGrid::key(-1, 0, 0), -73856093LL);
}

} // namespace

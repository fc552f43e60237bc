#include "scene/ProductMeshCheck.h"

#include "support/MeshFactory.h"
#include "support/TransformedMesh.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

using mesh::ProductRule;
using testsupport::MeshFactory;

namespace wall_fixtures {
namespace {

/// A helmet-like shell of a scan: a head surface with `noiseMm` of radial
/// noise and, `wallMm` inside it, a second one with noise of its own turned
/// inward. `scanLike` takes the irregular scanner-like triangulation (slivers,
/// needles, points beside points), otherwise the latitude-longitude one, whose
/// fans at the poles the noise folds into spikes.
vtkSmartPointer<vtkPolyData> noisyShell(bool scanLike, double wallMm, int triangles, double noiseMm = 0.3)
{
    const auto shell = [wallMm](auto outer, const auto& make) {
        auto inner = outer;
        inner.radiusX -= wallMm;
        inner.radiusY -= wallMm;
        inner.radiusZ -= wallMm;
        inner.seed = 11;
        return testsupport::joined(make(outer), testsupport::turnedInward(make(inner)));
    };
    if (scanLike)
        return shell(MeshFactory::ScanLikeParams {.targetTriangles = triangles, .noiseMm = noiseMm},
            [](const MeshFactory::ScanLikeParams& p) { return MeshFactory::scanLikeHead(p); });
    return shell(MeshFactory::EllipsoidParams {.targetTriangles = triangles, .noiseMm = noiseMm},
        [](const MeshFactory::EllipsoidParams& p) { return MeshFactory::ellipsoidHead(p); });
}

/// The solid swept by turning the closed polygon `profile` of (radius, z)
/// points (mm) about the z axis, its edges cut to steps of at most 1 mm,
/// in `segments` steps; oriented outward.
vtkSmartPointer<vtkPolyData> revolved(
    const std::vector<std::pair<double, double>>& profile, int segments = 180)
{
    std::vector<std::pair<double, double>> ring;
    for (std::size_t k = 0; k < profile.size(); ++k) {
        const auto [r0, z0] = profile[k];
        const auto [r1, z1] = profile[(k + 1) % profile.size()];
        const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(r1 - r0, z1 - z0))));
        for (int s = 0; s < steps; ++s)
            ring.emplace_back(r0 + (r1 - r0) * s / steps, z0 + (z1 - z0) * s / steps);
    }
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int a = 0; a < segments; ++a) {
        const double phi = 2.0 * std::numbers::pi * a / segments;
        for (const auto& [r, z] : ring)
            points->InsertNextPoint(r * std::cos(phi), r * std::sin(phi), z);
    }
    const auto n = static_cast<vtkIdType>(ring.size());
    const auto id = [&](int a, vtkIdType k) { return static_cast<vtkIdType>(a % segments) * n + k % n; };
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (int a = 0; a < segments; ++a)
        for (vtkIdType k = 0; k < n; ++k) {
            const vtkIdType q[4] = {id(a, k), id(a, k + 1), id(a + 1, k + 1), id(a + 1, k)};
            const vtkIdType t1[3] = {q[0], q[1], q[2]}, t2[3] = {q[0], q[2], q[3]};
            cells->InsertNextCell(3, t1);
            cells->InsertNextCell(3, t2);
        }
    auto solid = vtkSmartPointer<vtkPolyData>::New();
    solid->SetPoints(points);
    solid->SetPolys(cells);
    return mesh::checkProductMesh(solid, {}).volumeMm3 > 0.0 ? solid : testsupport::turnedInward(solid);
}

/// A ring wall 4 mm thick (radius 26 to 30 mm, 40 mm tall) whose top ends
/// in `rim`: the profile's points from the outer top corner inward.
vtkSmartPointer<vtkPolyData> ringWall(const std::vector<std::pair<double, double>>& rim)
{
    std::vector<std::pair<double, double>> profile {{26.0, 0.0}, {30.0, 0.0}};
    profile.insert(profile.end(), rim.begin(), rim.end());
    return revolved(profile);
}

/// A hollow box, 40 mm outside with a 4 mm wall on 2 mm faces, whose top
/// wall is thinned to `thinMm` over the 12 mm square in its middle (the
/// cavity raised there, its sides sloping over one face), and its bottom
/// wall likewise to `bottomThinMm` when that is above 0.
vtkSmartPointer<vtkPolyData> hollowBoxThinnedOverAPatch(double thinMm, double bottomThinMm = 0.0)
{
    vtkSmartPointer<vtkPolyData> inner = MeshFactory::cube(32.0, 16);
    for (vtkIdType i = 0; i < inner->GetNumberOfPoints(); ++i) {
        double p[3];
        inner->GetPoint(i, p);
        if (std::abs(p[0]) >= 6.1 || std::abs(p[1]) >= 6.1)
            continue;
        if (p[2] > 15.9)
            inner->GetPoints()->SetPoint(i, p[0], p[1], 20.0 - thinMm);
        else if (p[2] < -15.9 && bottomThinMm > 0.0)
            inner->GetPoints()->SetPoint(i, p[0], p[1], -20.0 + bottomThinMm);
    }
    return testsupport::joined(MeshFactory::cube(40.0, 20), testsupport::turnedInward(inner));
}

/// `mesh` moved by (dx, dy, dz) and kept in single precision, as a file
/// keeps it.
vtkSmartPointer<vtkPolyData> movedInFloats(vtkPolyData* mesh, double dx, double dy, double dz)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        points->InsertNextPoint(p[0] + dx, p[1] + dy, p[2] + dz);
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(mesh);
    out->SetPoints(points);
    return out;
}

struct WallCase {
    std::string name;
    std::function<vtkSmartPointer<vtkPolyData>()> mesh;
    double minimumMm;
    bool thin;
    double thinnestFrom = 0.0; ///< with `thin`, the thinnest wall read lies in [from, to] (mm)
    double thinnestTo = 0.0;
    std::array<double, 6> placeBox {}; ///< with `thin`, the place lies in this box (x, y, z ranges, mm)
    std::vector<mesh::ThinByDesignBox> thinByDesign {};
    bool acrossTheDomeOnly = false;
    mesh::ThinnerTowardsRims towardsRims {};
    double belowMm = 0.0; ///< with `thin` and above 0, the minimum the thinnest patch is below
};

void expectJudged(const WallCase& c)
{
    const mesh::ProductMeshCheckResult r
        = mesh::checkProductMesh(c.mesh(), {.expectedParts = 0, .minThicknessMm = c.minimumMm,
            .thinByDesign = c.thinByDesign, .thinnerTowardsRims = c.towardsRims,
            .judgeFacesAcrossTheDomeOnly = c.acrossTheDomeOnly});
    if (!c.thin) {
        EXPECT_EQ(r.failedRule, ProductRule::None) << c.name << ": " << r.detail;
        EXPECT_EQ(r.thinFaces, 0) << c.name;
        return;
    }
    ASSERT_EQ(r.failedRule, ProductRule::TooThin) << c.name << ": " << r.detail;
    EXPECT_GE(r.thinnestMm, c.thinnestFrom) << c.name;
    EXPECT_LE(r.thinnestMm, c.thinnestTo) << c.name;
    if (c.belowMm > 0.0)
        EXPECT_DOUBLE_EQ(r.thinnestBelowMm, c.belowMm) << c.name;
    ASSERT_TRUE(r.hasPlace) << c.name;
    for (std::size_t a = 0; a < 3; ++a) {
        EXPECT_GE(r.place[a], c.placeBox[2 * a]) << c.name << ", axis " << a;
        EXPECT_LE(r.place[a], c.placeBox[2 * a + 1]) << c.name << ", axis " << a;
    }
}

constexpr double kAnywhere = 1e9;

} // namespace
} // namespace wall_fixtures

using namespace wall_fixtures;

// A shell of a scan is as thick as built although single faces of its noise
// tilt and fold: a wall of 4 mm with 0.3 mm of noise on each face passes a
// 3 mm minimum (read along each face's own normal, the spikes the noise
// makes of the fans at the poles see the next spike as the far side of the
// wall, thousands of faces); a wall of 2 mm with the same noise is still
// refused, near its real thickness.
TEST(ProductWallThicknessTest, AShellWithScanNoiseIsReadAtTheWallsScale)
{
    const std::vector<WallCase> cases = {
        {"latitude-longitude shell with spiked poles, 4 mm wall",
            [] { return noisyShell(false, 4.0, 150000); }, 3.0, false},
        {"scanner-like shell, 4 mm wall", [] { return noisyShell(true, 4.0, 20000); }, 3.0, false},
        // noise of 0.3 mm on each face: the wall reads 2 +- 0.6 mm
        {"scanner-like shell, 2 mm wall", [] { return noisyShell(true, 2.0, 20000); }, 3.0, true, 1.4, 2.6,
            {-kAnywhere, kAnywhere, -kAnywhere, kAnywhere, -kAnywhere, kAnywhere}},
    };
    for (const WallCase& c : cases)
        expectJudged(c);
}

// Walls really thinner than the minimum over an area are refused and the
// place named, whatever the patch's shape.
TEST(ProductWallThicknessTest, AWallThinnerThanTheMinimumOverAnAreaIsRefusedWhereItIs)
{
    const std::vector<WallCase> cases = {
        {"a 0.5 mm plate of 1 mm faces",
            [] {
                vtkSmartPointer<vtkPolyData> plate = MeshFactory::cube(20.0, 20);
                for (vtkIdType i = 0; i < plate->GetNumberOfPoints(); ++i) {
                    double p[3];
                    plate->GetPoint(i, p);
                    plate->GetPoints()->SetPoint(i, p[0], p[1], p[2] * 0.025);
                }
                return plate;
            },
            1.0, true, 0.5 - 1e-9, 0.5 + 1e-9, {-10.0, 10.0, -10.0, 10.0, -0.3, 0.3}},
        {"a 4 mm box wall thinned to 1.5 mm over a 12 mm square",
            [] { return hollowBoxThinnedOverAPatch(1.5); }, 3.0, true, 1.5 - 1e-9, 1.5 + 1e-9,
            {-8.0, 8.0, -8.0, 8.0, 18.0, 20.0}},
        {"the same thinned to 2.9 mm", [] { return hollowBoxThinnedOverAPatch(2.9); }, 3.0, true, 2.9 - 1e-9,
            2.9 + 1e-9, {-8.0, 8.0, -8.0, 8.0, 17.0, 20.0}},
        {"the same box, 3.5 mm over the square", [] { return hollowBoxThinnedOverAPatch(3.5); }, 3.0, false},
        {"a 4 mm ring wall ending in a 0.5 mm lip 2 mm tall",
            [] {
                return ringWall({{30.0, 40.0}, {29.5, 40.0}, {29.5, 38.0}, {26.0, 38.0}});
            },
            3.0, true, 0.45, 0.55, {-30.0, 30.0, -30.0, 30.0, 38.0, 40.0}},
        {"a 4 mm ring wall tapering to a 0.5 mm rim over its last 4 mm",
            [] {
                return ringWall({{30.0, 40.0}, {29.5, 40.0}, {26.0, 36.0}});
            },
            3.0, true, 0.45, 2.0, {-30.0, 30.0, -30.0, 30.0, 37.0, 40.0}},
        {"a 4 mm ring wall with a square rim",
            [] {
                return ringWall({{30.0, 40.0}, {26.0, 40.0}});
            },
            3.0, false},
    };
    for (const WallCase& c : cases)
        expectJudged(c);
}

// A device states where it is thin by design (a lid lock's seat): the wall
// there is not judged, while the box leaves every other wall to the minimum,
// also one whose far side is the seat's. A dome-like shell is judged across
// its dome only: what looks sideways (a vent's edge, the bridge between two
// vents, here a 0.5 mm fin round a ring) is an edge, not its wall, while a
// thin wall across the dome is still refused.
TEST(ProductWallThicknessTest, AWallThinByDesignIsLeftOutAndAThinWallElsewhereIsStillRefused)
{
    const auto finnedRing = [] {
        return ringWall({{30.0, 19.75}, {40.0, 19.75}, {40.0, 20.25}, {30.0, 20.25}, {30.0, 40.0}, {26.0, 40.0}});
    };
    const auto lippedRing = [] { return ringWall({{30.0, 40.0}, {29.5, 40.0}, {29.5, 38.0}, {26.0, 38.0}}); };
    // A seat over the top's thin square, 16 x 16 mm and 8 mm deep across the wall.
    mesh::ThinByDesignBox seat;
    seat.center = {0.0, 0.0, 19.0};
    seat.halfExtentU = 8.0;
    seat.halfExtentV = 8.0;
    seat.minW = -4.0;
    seat.maxW = 4.0;
    mesh::ThinByDesignBox seatTurned = seat; // the same, its axes turned about x
    seatTurned.axisV = {0.0, 0.0, 1.0};
    seatTurned.axisW = {0.0, -1.0, 0.0};
    seatTurned.halfExtentV = 4.0;
    seatTurned.minW = -8.0;
    seatTurned.maxW = 8.0;
    mesh::ThinByDesignBox elsewhere = seat;
    elsewhere.center = {0.0, 0.0, -19.0};
    const std::vector<WallCase> cases = {
        {"a 1 mm seat, no seat stated", [] { return hollowBoxThinnedOverAPatch(1.0); }, 2.9, true, 1.0 - 1e-9,
            1.0 + 1e-9, {-8.0, 8.0, -8.0, 8.0, 18.0, 20.0}},
        {"the seat stated", [] { return hollowBoxThinnedOverAPatch(1.0); }, 2.9, false, 0.0, 0.0, {}, {seat}},
        {"the seat stated along other axes", [] { return hollowBoxThinnedOverAPatch(1.0); }, 2.9, false, 0.0, 0.0,
            {}, {seatTurned}},
        {"the seat stated, a 1.5 mm wall under it", [] { return hollowBoxThinnedOverAPatch(1.0, 1.5); }, 2.9, true,
            1.5 - 1e-9, 1.5 + 1e-9, {-8.0, 8.0, -8.0, 8.0, -20.0, -18.0}, {seat}},
        {"a seat stated where the wall is whole", [] { return hollowBoxThinnedOverAPatch(1.0); }, 2.9, true,
            1.0 - 1e-9, 1.0 + 1e-9, {-8.0, 8.0, -8.0, 8.0, 18.0, 20.0}, {elsewhere}},
        {"a 4 mm ring with a 0.5 mm fin looking sideways", finnedRing, 2.9, true, 0.45, 0.55,
            {-40.0, 40.0, -40.0, 40.0, 19.0, 21.0}},
        {"the same, judged across the dome only", finnedRing, 2.9, false, 0.0, 0.0, {}, {}, true},
        {"a 4 mm ring with a 0.5 mm lip across the dome, judged so", lippedRing, 2.9, true, 0.45, 0.55,
            {-30.0, 30.0, -30.0, 30.0, 38.0, 40.0}, {}, true},
    };
    for (const WallCase& c : cases)
        expectJudged(c);
}

// A wall that eases by design to a thinner edge beside its rims is judged
// there against the edge's minimum, and everywhere else against the
// device's: the 1.5 mm square passes with rim points along it, is refused
// with its own minimum named when the edge may not be that thin, and is
// refused against the device's minimum when the rims lie elsewhere; a thin
// wall away from the rims is still refused against the device's minimum.
TEST(ProductWallThicknessTest, AWallEasingToAThinnerEdgeIsJudgedAgainstTheEdgesMinimumBesideTheRimsOnly)
{
    const auto rimAt = [](double z, double withinMm, double minimumMm) {
        mesh::ThinnerTowardsRims rims {.withinMm = withinMm, .minThicknessMm = minimumMm};
        for (int i = -6; i <= 6; ++i)
            rims.rimPoints.push_back({static_cast<double>(i), 0.0, z});
        return rims;
    };
    const auto thinTop = [] { return hollowBoxThinnedOverAPatch(1.5); };
    const std::array<double, 6> top {-8.0, 8.0, -8.0, 8.0, 18.0, 20.0};
    const std::vector<WallCase> cases = {
        {"rims along the thin square, their edge 1 mm", thinTop, 3.0, false, 0.0, 0.0, {}, {}, false,
            rimAt(20.0, 12.0, 1.0)},
        {"the same, their edge 2 mm", thinTop, 3.0, true, 1.5 - 1e-9, 1.5 + 1e-9, top, {}, false,
            rimAt(20.0, 12.0, 2.0), 2.0},
        {"rims along the bottom", thinTop, 3.0, true, 1.5 - 1e-9, 1.5 + 1e-9, top, {}, false,
            rimAt(-20.0, 12.0, 1.0), 3.0},
        {"rims along the thin top, a 2 mm square under the bottom", [] { return hollowBoxThinnedOverAPatch(1.5, 2.0); },
            3.0, true, 2.0 - 1e-9, 2.0 + 1e-9, {-8.0, 8.0, -8.0, 8.0, -20.0, -18.0}, {}, false,
            rimAt(20.0, 12.0, 1.0), 3.0},
    };
    for (const WallCase& c : cases)
        expectJudged(c);
}

// A small body added onto the device (embossed letters, here a 0.5 mm plate
// above the box) is judged by the thickness rule unless its walls are
// stated to be its own.
TEST(ProductWallThicknessTest, ASmallAddedBodysWallIsLeftOutOnlyWhenAsked)
{
    vtkSmartPointer<vtkPolyData> plate = MeshFactory::cube(10.0, 10);
    for (vtkIdType i = 0; i < plate->GetNumberOfPoints(); ++i) {
        double p[3];
        plate->GetPoint(i, p);
        plate->GetPoints()->SetPoint(i, p[0], p[1], 25.0 + p[2] * 0.05);
    }
    const vtkSmartPointer<vtkPolyData> box
        = testsupport::joined(hollowBoxThinnedOverAPatch(4.0), plate);
    // The box is two shells, its outside and its cavity, each a part.
    const mesh::ProductMeshCheckParams judged {.expectedParts = 2, .minPartAreaFraction = 0.1, .minThicknessMm = 3.0};
    const mesh::ProductMeshCheckResult refused = mesh::checkProductMesh(box, judged);
    ASSERT_EQ(refused.failedRule, ProductRule::TooThin) << refused.detail;
    EXPECT_NEAR(refused.thinnestMm, 0.5, 1e-6);
    mesh::ProductMeshCheckParams leftOut = judged;
    leftOut.judgeSmallPartWalls = false;
    const mesh::ProductMeshCheckResult passed = mesh::checkProductMesh(box, leftOut);
    EXPECT_EQ(passed.failedRule, ProductRule::None) << passed.detail;
}

// A wall built to exactly the minimum is as thick as asked once its
// coordinates are rounded to single precision far from the origin, as an
// exported file keeps them (the wall then reads a few micrometres under or
// over), and so is one a fraction of a micrometre under it; a hundredth of a
// millimetre under it is too thin.
TEST(ProductWallThicknessTest, AWallOfExactlyTheMinimumPassesAfterTheFilesRounding)
{
    vtkSmartPointer<vtkPolyData> inner = testsupport::turnedInward(MeshFactory::cube(36.0, 9));
    const vtkSmartPointer<vtkPolyData> box = testsupport::joined(MeshFactory::cube(40.0, 10), inner);
    const mesh::ProductMeshCheckResult r = mesh::checkProductMesh(
        movedInFloats(box, 123.4567, -98.7654, 210.0123), {.expectedParts = 0, .minThicknessMm = 2.0});
    EXPECT_EQ(r.failedRule, ProductRule::None) << r.detail;
    const mesh::ProductMeshCheckResult aHairOver = mesh::checkProductMesh(
        movedInFloats(box, 123.4567, -98.7654, 210.0123), {.expectedParts = 0, .minThicknessMm = 2.0005});
    EXPECT_EQ(aHairOver.failedRule, ProductRule::None) << aHairOver.detail;
    const mesh::ProductMeshCheckResult under = mesh::checkProductMesh(
        movedInFloats(box, 123.4567, -98.7654, 210.0123), {.expectedParts = 0, .minThicknessMm = 2.01});
    EXPECT_EQ(under.failedRule, ProductRule::TooThin) << under.detail;
    EXPECT_NEAR(under.thinnestMm, 2.0, 1e-4);
}

// The same thin places, thinnest and place on one thread as on many: the
// patches and medians are summed in one order whatever the scheduling.
TEST(ProductWallThicknessTest, SameReadingWhateverTheThreads)
{
    const vtkSmartPointer<vtkPolyData> shell = noisyShell(true, 2.0, 20000);
    const auto read = [&shell](int threads) {
        const tbb::global_control only(
            tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
        return mesh::checkProductMesh(shell, {.expectedParts = 0, .minThicknessMm = 3.0});
    };
    const mesh::ProductMeshCheckResult one = read(1);
    ASSERT_EQ(one.failedRule, ProductRule::TooThin) << one.detail;
    for (const int threads : {2, 8}) {
        const mesh::ProductMeshCheckResult many = read(threads);
        EXPECT_EQ(many.thinFaces, one.thinFaces) << threads;
        EXPECT_EQ(many.thinnestMm, one.thinnestMm) << threads;
        EXPECT_EQ(many.place, one.place) << threads;
    }
}

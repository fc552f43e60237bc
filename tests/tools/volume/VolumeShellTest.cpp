#include "tools/volume/VolumeShell.h"
#include "RimNotchFixture.h"
#include "ShellWallMeasures.h"
#include "scene/MeshLoadService.h"
#include "scene/ProductMeshCheck.h"
#include "support/HelmetShellFixtures.h"
#include "support/MeshFactory.h"
#include "support/ScannedLimb.h"
#include "tools/geom/SurfaceNormals.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <utility>

namespace {

/// The nearest and the farthest a shell point lies from the origin, the
/// centre of the head sphere.
std::pair<double, double> radialRange(vtkPolyData* shell)
{
    double lowest = std::numeric_limits<double>::infinity();
    double highest = 0.0;
    for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
        double q[3];
        shell->GetPoint(i, q);
        const double r = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    return {lowest, highest};
}

} // namespace

// The designed surface is the shell's inner face: a helmet target that
// touches the head keeps touching it and never presses into it, and the wall
// keeps its set thickness over the crown.
TEST(VolumeShellTest, TheInnerFaceStaysOnATargetThatTouchesTheHead)
{
    constexpr double kHeadMm = 70.0;
    constexpr double kTargetGapMm = 0.02; // the target's own lift off the head
    struct Case {
        const char* name;
        int segments, rings;
    };
    for (const Case& c : {Case {"coarse target", 48, 20}, Case {"fine target", 96, 40}}) {
        SCOPED_TRACE(c.name);
        testsupport::DomeParams dome;
        dome.rx = dome.ry = dome.rz = kHeadMm + kTargetGapMm;
        dome.segments = c.segments;
        dome.rings = c.rings;
        dome.latMinDeg = 20.0;
        dome.latMaxDeg = 85.0;
        VolumeShellSettings settings;
        settings.wallThickness = 4.0;
        settings.taperEdges = 1; // the helmet's edges
        const auto shell = buildVolumeShell(testsupport::openDome(dome), settings, {}, nullptr);
        ASSERT_NE(shell, nullptr);
        ASSERT_GT(shell->GetNumberOfCells(), 0);
        // Nothing lies nearer the head than the target does, and the crown
        // keeps the whole wall (1e-5 mm: the shell's points are floats).
        const auto [nearest, farthest] = radialRange(shell);
        EXPECT_GE(nearest - kHeadMm, kTargetGapMm - 1e-5) << "the shell presses into the head";
        EXPECT_NEAR(farthest, kHeadMm + kTargetGapMm + settings.wallThickness, 1e-5)
            << "the wall lost thickness";
    }
}

// A socket's wall (rim mode) on a socket of radius 50 mm: away from the rims
// the inner face lies on the surface and the outer face the set wall outside
// it, with or without the rows of a bulging rim, and nothing runs through
// itself. (The noisy stump and the AFO have their own cases.)
TEST(VolumeShellTest, AwayFromTheRimsTheWallHasItsThicknessAndTheInnerFaceStaysOnTheScan)
{
    const auto scan = testsupport::MeshFactory::openCylinder(50.0, 200.0, 256, 160);
    const struct {
        const char* name;
        double wallMm;
        int rimRows;
    } cases[] = {{"3 mm wall", 3.0, 32}, {"5 mm wall", 5.0, 32}, {"3 mm wall, one rim row", 3.0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeShellSettings settings;
        settings.wallThickness = c.wallMm;
        settings.rimResolution = c.rimRows;
        const auto shell = buildVolumeShell(scan, settings, {}, nullptr);
        ASSERT_NE(shell, nullptr);
        ASSERT_GT(shell->GetNumberOfCells(), 0);
        // Four walls from the rims: the strips and the band beside them that
        // keeps their smoothing.
        const auto f = testsupport::shellWallFigures(shell, scan, c.wallMm, 4.0 * c.wallMm);
        std::printf("%s: inner face within %.4f mm of the scan; wall median %.4f, p05 %.4f, min %.4f mm\n",
            c.name, f.innerMost, f.wallMedian, f.wallP05, f.wallMin);
        ASSERT_GT(f.innerPoints, 0u);
        ASSERT_GT(f.outerPoints, 0u);
        // 0.02 mm: the socket fits as the scan does (its facets lie up to
        // 0.004 mm inside the circle); 0.05 mm: the wall's tolerance.
        EXPECT_LE(f.innerMost, 0.02) << "the inner face left the scan";
        EXPECT_NEAR(f.wallMedian, c.wallMm, 0.05) << "the wall is not the set thickness";
        EXPECT_NEAR(f.wallP05, c.wallMm, 0.05) << "the wall is thin in places";
        EXPECT_EQ(mesh::MeshLoadService {}.detectSelfIntersections(shell, {}).intersectingPairs, 0)
            << "the rim runs through the shell";
        const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(shell, {.expectedParts = 1});
        EXPECT_TRUE(check.passed) << check.messageKey << ": " << check.detail;
    }
}

// The socket's wall on a limb as a scanner hands it over at a real limb's
// detail (245k triangles of about 0.9 mm, noise along its normals, the
// oblique rim, the scanner's pose, a stray vertex): a scan that crosses
// itself nowhere gives a shell that crosses itself nowhere, as the socket's
// export demands, with the inner face on the scan and the set wall.
TEST(VolumeShellTest, OnAScannedLimbTheSocketWallCrossesItselfNowhereAndKeepsItsThickness)
{
    const auto scan = testsupport::realscan::scannedResidualLimb(245000);
    const VolumeShellSettings settings; // 3 mm, 32 rim rows, as the socket's Volume step
    const auto shell = buildVolumeShell(scan, settings, {}, nullptr);
    ASSERT_NE(shell, nullptr);
    ASSERT_GT(shell->GetNumberOfCells(), 0);
    const mesh::ProductMeshCheckResult check
        = mesh::checkProductMesh(shell, {.expectedParts = 1, .refuseCrossingFaces = true});
    EXPECT_TRUE(check.passed) << check.messageKey << ": " << check.detail;
    EXPECT_EQ(check.crossingPairs, 0);
    const auto f = testsupport::shellWallFigures(shell, scan, settings.wallThickness, 4.0 * settings.wallThickness);
    std::printf("scanned limb: inner face within %.4f mm of the scan; wall median %.4f, p05 %.4f, min %.4f mm\n",
        f.innerMost, f.wallMedian, f.wallP05, f.wallMin);
    // The inner face is the scan and the wall the set one away from the
    // rims: 0.01 mm holds the faces' single precision and the offset's
    // tolerance with room, and catches a wall placed along noisy normals.
    EXPECT_LE(f.innerMost, 0.01) << "the inner face left the scan";
    EXPECT_NEAR(f.wallMedian, settings.wallThickness, 0.01);
    EXPECT_NEAR(f.wallP05, settings.wallThickness, 0.01);
}

// The shell's point normals are those of the points it ends with: the
// smoothing near the rims, the lift and the relaxations move points after
// the orientation. The view shades with them and an OBJ file keeps them, so
// a stale one (up to 36 degrees off along the rim strips of this limb)
// showed and was written for a surface it no longer is. A tapered shell,
// whose points stay where the orientation found them, has them too.
TEST(VolumeShellTest, TheShellsPointNormalsAreThoseOfItsFinalPoints)
{
    const auto scan = testsupport::realscan::scannedResidualLimb(60000);
    for (const int taper : {0, 1}) {
        SCOPED_TRACE(taper != 0 ? "tapered edges" : "rim strips");
        VolumeShellSettings settings;
        settings.taperEdges = taper;
        const auto shell = buildVolumeShell(scan, settings, {}, nullptr);
        ASSERT_NE(shell, nullptr);
        ASSERT_GT(shell->GetNumberOfCells(), 0);
        vtkDataArray* kept = shell->GetPointData()->GetNormals();
        ASSERT_NE(kept, nullptr);
        vtkNew<vtkPolyDataNormals> fresh;
        fresh->SetInputData(shell);
        fresh->SplittingOff();
        fresh->ConsistencyOff();
        fresh->Update();
        vtkDataArray* now = fresh->GetOutput()->GetPointData()->GetNormals();
        ASSERT_EQ(now->GetNumberOfTuples(), kept->GetNumberOfTuples());
        double worstDegrees = 0.0;
        vtkIdType worst = -1;
        for (vtkIdType i = 0; i < now->GetNumberOfTuples(); ++i) {
            double a[3], b[3];
            kept->GetTuple(i, a);
            now->GetTuple(i, b);
            const double degrees = std::acos(std::clamp(a[0] * b[0] + a[1] * b[1] + a[2] * b[2], -1.0, 1.0))
                * 180.0 / std::numbers::pi;
            if (degrees > worstDegrees) {
                worstDegrees = degrees;
                worst = i;
            }
        }
        // Float sums of float normals, in another order than the filter's: a
        // few hundredths of a degree where a rim point's triangles nearly cancel.
        EXPECT_LT(worstDegrees, 0.1) << "point " << worst;
        // Summed over the triangles the orientation grouped at each point,
        // they are to the bit what the normals of the whole shell found
        // afresh are.
        const auto whole = geom::filterPointNormals(shell, geom::polygonCellNormals(shell));
        vtkIdType differing = 0;
        for (vtkIdType i = 0; i < whole->GetNumberOfTuples(); ++i)
            for (int k = 0; k < 3; ++k)
                differing += kept->GetComponent(i, k) != whole->GetComponent(i, k) ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
}

// The length the surface is densified to before its wall: the scan's own
// detail by area. A hole cut refines its rims into many small triangles over
// little of the surface; counted one by one they outnumbered the scan's and
// the whole wall was densified to the finest length.
TEST(VolumeShellTest, TheWallsDetailIsTheScansByAreaNotTheFineRimsOfItsCuts)
{
    // 3 mm grid: right triangles of sides 3, 3 and 4.24 mm.
    const auto coarse = testsupport::MeshFactory::flatGrid(40, 40, 3.0);
    const double meanSide = (6.0 + 3.0 * std::sqrt(2.0)) / 3.0;
    const auto fine = testsupport::MeshFactory::flatGrid(60, 60, 0.3); // 7,200 triangles over 324 mm²
    vtkNew<vtkAppendPolyData> both;
    both->AddInputData(coarse);
    both->AddInputData(fine);
    both->Update();
    ASSERT_GT(fine->GetNumberOfPolys(), coarse->GetNumberOfPolys());

    struct Case {
        const char* name;
        vtkPolyData* surface;
        double finest;
        double expected;
    };
    const Case cases[] = {
        {"the scan alone", coarse, 0.6, meanSide},
        {"with a finely cut patch", both->GetOutput(), 0.6, meanSide},
        {"the fine patch alone, held at the finest", fine, 0.6, 0.6},
        {"no surface", nullptr, 0.6, 0.6},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(wallDetailEdgeLengthMm(c.surface, c.finest), c.expected, 1e-6) << c.name;
}

// The volume tool's job on a coarse socket scan (33k triangles of about
// 2.5 mm) keeps the scan's detail, with a uniform or a graded wall: two
// faces of the scan's triangles, split where their sides are longer than
// the scan's mean side (the long diagonal of each of its cells), and the
// rim's strip. Densified to the finest length the same socket became a
// shell of about a million triangles.
TEST(VolumeShellTest, ACoarseSocketsShellKeepsTheScansDetail)
{
    testsupport::MeshFactory::ResidualLimbParams stump;
    stump.segments = 128;
    stump.rings = 130;
    const vtkSmartPointer<vtkPolyData> scan = testsupport::MeshFactory::residualLimb(stump);
    ASSERT_GT(scan->GetNumberOfPolys(), 30000);
    VolumeShellSettings graded;
    graded.gradientEnabled = true;
    const std::pair<const char*, VolumeShellSettings> cases[] = {{"uniform", {}}, {"graded", graded}};
    for (const auto& [name, settings] : cases) {
        SCOPED_TRACE(name);
        const double edge = volumeJobEdgeLengthMm(scan, settings, 0.6);
        EXPECT_GT(edge, 1.5);
        const VolumeJobOutcome outcome = runVolumeJob(scan, nullptr, settings, edge, {}, {}, nullptr);
        ASSERT_NE(outcome.shell, nullptr) << outcome.failure.detail;
        EXPECT_EQ(outcome.openEdges, 0);
        const vtkIdType triangles = outcome.shell->GetNumberOfPolys();
        std::printf("%s: %lld scan triangles, densified to %.3f mm, shell %lld triangles\n", name,
            static_cast<long long>(scan->GetNumberOfPolys()), edge, static_cast<long long>(triangles));
        EXPECT_LT(triangles, 6 * scan->GetNumberOfPolys());
    }
}

// The asked wall holds up to the rim and over a square edge, as the Volume
// step builds it (the surface densified to its own detail, 3 mm, 32 rows of
// a bulging rim): on a limb cut obliquely, noise-free and as a scanner hands
// it over, and round the flat sole of a leg, the product check at the wall
// less 0.1 mm, the minimum a limb device states, finds no patch of wall
// thinner anywhere, the rim's band included, and no faces crossing, the
// corners of a window cut into the limb's side included. The rim's rounding
// and its end face are the solid's edge and are not read as wall. (Smoothing
// the loops brought the outer rim in alone, 2.85 mm; the outer face chorded
// the rounded offset round the sole's edge, 2.54 mm; the rim strip turned
// through the inner face at the window's corners and at the teeth of its
// edges, 10 pairs.)
TEST(VolumeShellTest, UpToAnObliqueRimAndOverASquareEdgeTheWallKeepsTheAskedThickness)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> limb;
    };
    const Case cases[] = {
        {"oblique rim, no noise", testsupport::realscan::residualLimb(96, 60)},
        {"scanned limb", testsupport::realscan::scannedResidualLimb(30000)},
        {"scanned limb with a square-cornered window", testsupport::realscan::scannedLimbWithWindow(60000)},
        {"leg on a flat sole", testsupport::MeshFactory::taperedLegWithFoot()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VolumeShellSettings settings;
        const VolumeJobOutcome outcome = runVolumeJob(c.limb, nullptr, settings,
            wallDetailEdgeLengthMm(c.limb, 0.6), {}, {}, nullptr);
        ASSERT_NE(outcome.shell, nullptr) << outcome.failure.detail;
        const mesh::ProductMeshCheckParams params {
            .expectedParts = 1, .minThicknessMm = settings.wallThickness - 0.1, .refuseCrossingFaces = true};
        const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(outcome.shell, params);
        std::printf("%s: %lld triangles, %.3f ml, thin faces %lld, thinnest %.3f mm at (%.1f, %.1f, %.1f)\n",
            c.name, static_cast<long long>(check.triangles), check.volumeMm3 / 1000.0,
            static_cast<long long>(check.thinFaces), check.thinnestMm, check.place[0], check.place[1],
            check.place[2]);
        EXPECT_TRUE(check.passed) << check.messageKey << ": " << check.detail;
        EXPECT_EQ(check.crossingPairs, 0);
    }
}

// Where a strip's side edge leaves the rim of the sheet it is joined to at
// a narrow angle (a bridge's edge ending on a finger's rim), the notch
// between them is narrower than the wall for its first millimetres: walled
// as it was, it left a slit the wall cannot print and a wedge of wall
// beside it 2.3-2.4 mm thick under a 3 mm wall. The notch is closed before
// the wall: one sound wall, at least 0.97 of the asked, crossing nowhere.
TEST(VolumeShellTest, ANotchOfTheRimNarrowerThanTheWallIsWalledAsOneSheet)
{
    constexpr double kWallMm = 3.0;
    const struct {
        double angleDeg, cellMm;
    } cases[] = {{20.0, 0.5}, {20.0, 1.0}, {30.0, 0.5}};
    for (const auto& c : cases) {
        const auto shell = buildVolumeShell(testsupport::stripLeavingARimAtANarrowAngle(c.angleDeg, c.cellMm),
            {.wallThickness = kWallMm}, {}, nullptr);
        ASSERT_TRUE(shell) << c.angleDeg << " degrees";
        const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(
            shell, {.expectedParts = 1, .minThicknessMm = 0.97 * kWallMm, .refuseCrossingFaces = true});
        EXPECT_TRUE(check.passed) << c.angleDeg << " degrees, " << c.cellMm << " mm cells: " << check.detail;
    }
}

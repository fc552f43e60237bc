#include "tools/volume/VolumeShell.h"
#include "scene/MeshLoadService.h"
#include "support/HelmetShellFixtures.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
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

// A socket's or an AFO's wall (rim mode) on a scanned cylinder of radius R:
// away from the rims the inner face stays on the scan and the outer face
// lies the set wall outside it, with or without the rows of a bulging rim;
// the rim closing's smoothing stays in the band beside the rims, and the rim
// does not run through the faces.
TEST(VolumeShellTest, AwayFromTheRimsTheWallHasItsThicknessAndTheInnerFaceStaysOnTheScan)
{
    constexpr double kRadiusMm = 50.0;
    constexpr double kLengthMm = 200.0;
    constexpr double kAwayMm = 20.0; // ten walls from either rim
    // The scan's vertices lie on the circle, its facets up to R (1 - cos(pi/256))
    // = 0.004 mm inside it.
    const auto scan = testsupport::MeshFactory::openCylinder(kRadiusMm, kLengthMm, 256, 160);
    for (const double wallMm : {3.0, 5.0}) {
        VolumeShellSettings settings;
        settings.wallThickness = wallMm;
        const auto shell = buildVolumeShell(scan, settings, {}, nullptr);
        ASSERT_NE(shell, nullptr);
        ASSERT_GT(shell->GetNumberOfCells(), 0);
        double innerMost = 0.0; // largest distance of an inner-face point from the scan
        double thinnest = std::numeric_limits<double>::infinity(), thickest = 0.0;
        int innerPoints = 0, outerPoints = 0;
        for (vtkIdType i = 0; i < shell->GetNumberOfPoints(); ++i) {
            double q[3];
            shell->GetPoint(i, q);
            if (q[2] < kAwayMm || q[2] > kLengthMm - kAwayMm)
                continue;
            const double r = std::hypot(q[0], q[1]);
            if (r < kRadiusMm + wallMm / 2.0) {
                innerMost = std::max(innerMost, std::abs(r - kRadiusMm));
                ++innerPoints;
            } else {
                thinnest = std::min(thinnest, r - kRadiusMm);
                thickest = std::max(thickest, r - kRadiusMm);
                ++outerPoints;
            }
        }
        std::printf("wall %.1f mm: inner face within %.4f mm of the scan, wall %.4f … %.4f mm\n", wallMm,
            innerMost, thinnest, thickest);
        ASSERT_GT(innerPoints, 0);
        ASSERT_GT(outerPoints, 0);
        EXPECT_LT(innerMost, 0.02) << "the inner face left the scan (wall " << wallMm << " mm)";
        EXPECT_NEAR(thinnest, wallMm, 0.05) << "the wall is thin";
        EXPECT_NEAR(thickest, wallMm, 0.05) << "the wall is thick";
        EXPECT_EQ(mesh::MeshLoadService {}.detectSelfIntersections(shell, {}).intersectingPairs, 0)
            << "the rim runs through the shell";
    }
}

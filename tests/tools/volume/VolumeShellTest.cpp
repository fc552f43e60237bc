#include "tools/volume/VolumeShell.h"
#include "support/HelmetShellFixtures.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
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

// Joining cut segments into polylines of any length.

#include "scene/SegmentChains.h"

#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

using mesh::IdChain;
using mesh::IdSegment;

/// A closed ring of n points given as shuffled, partly reversed segments.
std::vector<IdSegment> shuffledRing(vtkIdType n)
{
    // The last segment joins id n - 1 back to 0. Every third segment is reversed, so chaining
    // cannot rely on direction, and the fixed seed keeps the order the same from run to run.
    std::vector<IdSegment> ring;
    for (vtkIdType i = 0; i < n; ++i)
        ring.push_back(i % 3 == 0 ? IdSegment {(i + 1) % n, i} : IdSegment {i, (i + 1) % n});
    std::shuffle(ring.begin(), ring.end(), std::mt19937(7));
    return ring;
}

TEST(SegmentChainsTest, ChainsOverSharedIds)
{
    struct Case {
        std::string name;
        std::vector<IdSegment> segments;
        vtkIdType pointCount;
        std::vector<IdChain> chains;
    };
    // Chains are compared exactly, so the starting id and the walking direction are part of the
    // expectation. Valid ids run from 0 to pointCount - 1: with a count of 2, both 7 and -1 are
    // out of range.
    const std::vector<Case> cases = {
        {"open chain entered in its middle", {{2, 3}, {1, 2}, {3, 4}, {0, 1}}, 5, {{0, 1, 2, 3, 4}}},
        {"closed loop ends on its first id", {{0, 1}, {2, 0}, {1, 2}}, 3, {{0, 1, 2, 0}}},
        {"two loops", {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}}, 6, {{0, 1, 2, 0}, {3, 4, 5, 3}}},
        // A doubled edge to 3 is left for last: the walk does not turn back
        // over it while the loop goes on.
        {"doubled spur at a loop point", {{0, 1}, {1, 3}, {3, 1}, {1, 2}, {2, 0}}, 4,
            {{0, 1, 2, 0}, {1, 3, 1}}},
        {"self and out-of-range segments are skipped", {{0, 0}, {0, 1}, {1, 7}, {-1, 0}}, 2, {{0, 1}}},
        {"no points", {{0, 1}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mesh::chainSegments(c.segments, c.pointCount), c.chains);
    }

    // Far more points than vtkStripper ever puts in one polyline.
    const std::vector<IdChain> ring = mesh::chainSegments(shuffledRing(250000), 250000);
    ASSERT_EQ(ring.size(), 1u);
    // One id more than there are points, because a closed chain repeats its first id at the end.
    EXPECT_EQ(ring.front().size(), 250001u);
    EXPECT_EQ(ring.front().front(), ring.front().back());
}

TEST(SegmentChainsTest, DenseEllipticSliceIsOneClosedPolylineOfTheFullPerimeter)
{
    // 6,000 points around: the cut of every band triangle gives 12,000 segments.
    const double a = 75.0;
    const double b = 65.0;
    const auto tube = testsupport::MeshFactory::ellipticTube(a, b, 20.0, 6000, 2);
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, 5.0);
    plane->SetNormal(0.0, 0.0, 1.0);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(tube);
    cutter->SetCutFunction(plane);
    cutter->Update();

    // The cutter delivers separate two-point lines in no useful order; joining them depends on
    // neighbours sharing point ids.
    const vtkSmartPointer<vtkPolyData> joined = mesh::joinLineSegments(cutter->GetOutput());
    ASSERT_EQ(joined->GetNumberOfLines(), 1);
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    joined->GetLines()->GetCellAtId(0, n, ids);
    ASSERT_GT(n, 5000);
    // Compares ids, not coordinates: the loop must close on the same point.
    EXPECT_EQ(ids[0], ids[n - 1]);
    double length = 0.0;
    // The repeated last id brings the closing edge into the sum. z is left out because the cut
    // plane is horizontal.
    for (vtkIdType i = 0; i + 1 < n; ++i) {
        double p[3];
        double q[3];
        joined->GetPoint(ids[i], p);
        joined->GetPoint(ids[i + 1], q);
        length += std::hypot(q[0] - p[0], q[1] - p[1]);
    }
    const double closedForm = testsupport::ellipsePerimeter(a, b);
    // The perimeter is about 440.4, so at most about 0.44 may be missing.
    EXPECT_NEAR(length, closedForm, 0.001 * closedForm);

    // Null and empty input both give an empty polydata object, not a null pointer, so the result
    // can be used without a check.
    EXPECT_EQ(mesh::joinLineSegments(nullptr)->GetNumberOfCells(), 0);
    EXPECT_EQ(mesh::joinLineSegments(vtkSmartPointer<vtkPolyData>::New())->GetNumberOfCells(), 0);
}

} // namespace

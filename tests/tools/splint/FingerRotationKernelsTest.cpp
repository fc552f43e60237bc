// Strategies and the geometry kernels of the finger rotation step.

#include "tools/splint/geometry/FingerRotationSegment.h"
#include "tools/splint/FingerRotationSegmentStrategy.h"
#include "tools/splint/geometry/FingerSegmentGeometry.h"
#include "tools/splint/LassoOverlay.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

/// Ids of the grid points with x >= `fromX` (a "finger" at the end of a strip).
std::vector<vtkIdType> idsBeyondX(vtkPolyData* mesh, double fromX)
{
    // Ids come out in ascending order, which lets the tests compare this list directly with the
    // pieces that splitAtJoints returns. The 1e-9 slack keeps a column lying exactly at fromX
    // inside the result despite rounding.
    std::vector<vtkIdType> ids;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        if (mesh->GetPoint(i)[0] >= fromX - 1e-9)
            ids.push_back(i);
    return ids;
}

// Finds a vertex by its x and y, ignoring z. The result is -1 when no vertex lies there, so
// callers have to name coordinates that are on the grid, for example multiples of 2 on the 2 mm
// strip.
vtkIdType pointAt(vtkPolyData* mesh, double x, double y)
{
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        if (std::abs(mesh->GetPoint(i)[0] - x) < 1e-9 && std::abs(mesh->GetPoint(i)[1] - y) < 1e-9)
            return i;
    return -1;
}

// Selects the whole mesh. Such a region has no neighbours outside itself and therefore no
// attachment ring, which is the closed case the kernels treat separately.
std::vector<vtkIdType> allIds(vtkPolyData* mesh)
{
    std::vector<vtkIdType> ids(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    std::iota(ids.begin(), ids.end(), 0);
    return ids;
}

} // namespace

TEST(FingerRotationStrategyTest, WorkspaceNamesChooseTheSegmentsOfTheirBodyPart)
{
    struct Case {
        const char* name;
        int segmentCount; // 0: no strategy
        bool chains;
    };
    // Upper, lower and mixed case of one name must give the same strategy, while unrelated names
    // and the empty one must give none.
    const Case cases[] = {{"AFO", 4, true}, {"afo", 4, true}, {"Afo", 4, true}, {"Splint", 6, false},
        {"SPLINT", 6, false}, {"Lower Extremity", 0, false}, {"Upper Extremity", 0, false},
        {"Insoles", 0, false}, {"", 0, false}};
    for (const Case& c : cases) {
        const auto strategy = createSegmentStrategy(c.name);
        if (c.segmentCount == 0) {
            EXPECT_FALSE(strategy) << c.name;
            continue;
        }
        // Stops the test here on a null strategy, because the next line dereferences it.
        ASSERT_TRUE(strategy) << c.name;
        const auto segments = strategy->segments();
        ASSERT_EQ(static_cast<int>(segments.size()), c.segmentCount) << c.name;
        EXPECT_EQ(strategy->chainsSegments(), c.chains) << c.name;
        // Just the first segment may be the base; the loop compares the flag with i == 0, so a
        // second base or a missing one fails.
        for (std::size_t i = 0; i < segments.size(); ++i)
            EXPECT_EQ(segments[i].base, i == 0) << c.name << " " << segments[i].key;
    }
    // Index 5 is the last of six splint segments and index 3 the last of four AFO segments, so
    // these two lines pin the end of each order as well as the keys.
    EXPECT_EQ(SplintHandSegmentStrategy().segments()[5].key, "finger_rotation_seg_pinky");
    EXPECT_EQ(AFOFootSegmentStrategy().segments()[3].key, "finger_rotation_seg_toes");
}

TEST(FingerSegmentGeometryTest, PivotIsTheAttachmentRingOrTheCentroidOfAClosedRegion)
{
    auto strip = testsupport::MeshFactory::flatGrid(50, 10, 2.0); // 100 x 20 mm
    // The region is the columns x = 80 to 100. Only column x = 80 touches vertices outside it, and
    // the mean of that column, y = 0 to 20, is (80, 10). A plain centroid of the region would give
    // x = 90 instead.
    const auto pivot = splint::segmentPivot(strip, idsBeyondX(strip, 80.0));
    EXPECT_NEAR(pivot[0], 80.0, 1e-9) << "the column where the finger meets the strip";
    EXPECT_NEAR(pivot[1], 10.0, 1e-9);

    auto cube = testsupport::MeshFactory::cube(100.0, 4);
    const auto centroid = splint::segmentPivot(cube, allIds(cube));
    // The expected centroid is the plain mean of the vertices, summed here independently of the
    // kernel.
    double c[3] = {0, 0, 0};
    for (vtkIdType i = 0; i < cube->GetNumberOfPoints(); ++i)
        for (int a = 0; a < 3; ++a)
            c[a] += cube->GetPoint(i)[a] / static_cast<double>(cube->GetNumberOfPoints());
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(centroid[static_cast<std::size_t>(a)], c[a], 1e-9);

    // An empty selection and one holding only ids outside the mesh (the strip has 51 x 11 = 561
    // points) must behave alike: the pivot falls back to the origin and the frame to the
    // coordinate axes, without reading past the points.
    for (const std::vector<vtkIdType>& ids :
        {std::vector<vtkIdType> {}, std::vector<vtkIdType> {-4, 100000}}) {
        EXPECT_EQ(splint::segmentPivot(strip, ids), (std::array<double, 3> {0.0, 0.0, 0.0}));
        const auto frame = splint::segmentFrame(strip, ids);
        EXPECT_EQ(frame[0], (std::array<double, 3> {1.0, 0.0, 0.0}));
        EXPECT_EQ(frame[2], (std::array<double, 3> {0.0, 0.0, 1.0}));
    }
}

TEST(FingerSegmentGeometryTest, FramePointsFromTheJointTowardsTheTipAndIsRightHanded)
{
    auto strip = testsupport::MeshFactory::flatGrid(50, 10, 2.0);
    // The selected patch measures 20 x 20 mm, so its extent alone does not favour x over y. The
    // direction away from the attachment column has to settle the primary axis and its sign.
    const auto frame = splint::segmentFrame(strip, idsBeyondX(strip, 80.0));
    EXPECT_GT(frame[0][0], 0.99) << "primary axis towards the free end (+x)";
    for (int i = 0; i < 3; ++i) {
        const auto& u = frame[static_cast<std::size_t>(i)];
        EXPECT_NEAR(std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]), 1.0, 1e-9);
    }
    const auto& a = frame[0];
    const auto& s = frame[1];
    const auto& t = frame[2];
    // Checking one pair for perpendicularity is enough: the lines below require the third axis to
    // be the cross product of the first two, which makes it perpendicular to both and fixes the
    // handedness.
    EXPECT_NEAR(a[0] * s[0] + a[1] * s[1] + a[2] * s[2], 0.0, 1e-9);
    EXPECT_NEAR(a[1] * s[2] - a[2] * s[1], t[0], 1e-9) << "third = primary x second";
    EXPECT_NEAR(a[2] * s[0] - a[0] * s[2], t[1], 1e-9);
    EXPECT_NEAR(a[0] * s[1] - a[1] * s[0], t[2], 1e-9);
}

TEST(FingerSegmentGeometryTest, JointsSplitAFingerIntoNestedPiecesBeyondEachJoint)
{
    auto strip = testsupport::MeshFactory::flatGrid(50, 10, 2.0);
    const auto finger = idsBeyondX(strip, 60.0);
    // The joints are passed farther one first to exercise the sorting. Columns lie at even x, so
    // the joint at 73 starts its piece at column 74 and the one at 87 at column 88. The second
    // piece is contained in the first.
    const auto pieces = splint::splitAtJoints(strip, finger, {{87.0, 10.0, 0.0}, {73.0, 10.0, 0.0}});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], idsBeyondX(strip, 74.0)) << "levels sorted: the nearer joint first";
    EXPECT_EQ(pieces[1], idsBeyondX(strip, 88.0));
    // Below the base every vertex lies beyond; past the tip none does.
    const auto outside = splint::splitAtJoints(strip, finger, {{40.0, 10.0, 0.0}, {120.0, 10.0, 0.0}});
    ASSERT_EQ(outside.size(), 2u);
    EXPECT_EQ(outside[0].size(), finger.size());
    EXPECT_TRUE(outside[1].empty());
    EXPECT_TRUE(splint::splitAtJoints(strip, finger, {}).empty());
}

TEST(FingerRotationSegmentTest, BandBlendsAcrossTheBoundaryWithASmoothstep)
{
    // Region 100 mm across its box diagonal (a 60 x 80 patch): b = 14 mm.
    auto grid = testsupport::MeshFactory::flatGrid(100, 80, 1.0); // 100 x 80 mm, 1 mm spacing
    std::vector<vtkIdType> region;
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i)
        if (grid->GetPoint(i)[0] >= 40.0 - 1e-9)
            region.push_back(i); // x 40..100, y 0..80: diagonal 100
    const FingerRotationSegment segment = splint::buildFingerRotationSegment(grid, region);
    ASSERT_EQ(segment.regionWeights.size(), region.size());
    // Reads a weight from wherever the segment keeps it: regionWeights runs parallel to the region
    // ids, while vertices outside the region are found in the band by their rest position. A
    // vertex in neither place does not move, hence 0.
    auto weightAt = [&](double x, double y) {
        for (std::size_t j = 0; j < region.size(); ++j) {
            const double* p = grid->GetPoint(region[j]);
            if (std::abs(p[0] - x) < 1e-9 && std::abs(p[1] - y) < 1e-9)
                return segment.regionWeights[j];
        }
        for (const BandVertex& b : segment.bandVertices)
            if (std::abs(b.restPoint[0] - x) < 1e-9 && std::abs(b.restPoint[1] - y) < 1e-9)
                return b.weight;
        return 0.0;
    };
    struct Case {
        double x;
        double weight; // graph distance along the grid rows from the boundary column x = 40
    };
    // With b = 14 and d the distance from the boundary, positive inside, the weights fit t = 0.5 +
    // d / 28 and w = 3t² - 2t³. At x = 47, d = 7 and t = 0.75, so w = 1.6875 - 0.84375 = 0.84375.
    // At x = 33, t = 0.25 gives 0.15625. From 14 mm on, w is exactly 1 or 0.
    const Case cases[]
        = {{40.0, 0.5}, {47.0, 0.84375}, {54.0, 1.0}, {70.0, 1.0}, {33.0, 0.15625}, {26.0, 0.0}, {10.0, 0.0}};
    for (const Case& c : cases)
        EXPECT_NEAR(weightAt(c.x, 40.0), c.weight, 1e-9) << "x = " << c.x;
    // Band vertices lie on the outer side of the boundary, so their weight cannot pass the 0.5
    // reached there, and vertices of weight 0 are not stored.
    for (const BandVertex& b : segment.bandVertices) {
        EXPECT_GT(b.weight, 0.0);
        EXPECT_LE(b.weight, 0.5);
    }
    EXPECT_NEAR(segment.pivot[0], 40.0, 1e-9);

    // A closed region has no seeds: no band, all weights 1.
    auto cube = testsupport::MeshFactory::cube(10.0, 2);
    const FingerRotationSegment whole = splint::buildFingerRotationSegment(cube, allIds(cube));
    EXPECT_TRUE(whole.bandVertices.empty());
    for (double w : whole.regionWeights)
        EXPECT_EQ(w, 1.0);
}

TEST(FingerRotationSegmentTest, RotationIsRecomputedFromRestAndIgnoresNonFiniteAngles)
{
    auto strip = testsupport::MeshFactory::flatGrid(50, 10, 2.0);
    FingerRotationSegment segment = splint::buildFingerRotationSegment(strip, idsBeyondX(strip, 80.0));
    const vtkIdType tip = pointAt(strip, 100.0, 10.0);
    // The tip rests 20 mm from the pivot (80, 10). A quarter turn takes the offset (20, 0) to (0,
    // 20) and the tip to (80, 30). Had the three calls added up, the turn would be 270 degrees and
    // the tip would end at (80, -10).
    segment.angles[2] = M_PI / 2.0;
    for (int repeat = 0; repeat < 3; ++repeat) // no drift from repeated updates
        splint::applySegmentRotation(segment, strip->GetPoints());
    const double* p = strip->GetPoint(tip);
    EXPECT_NEAR(p[0], 80.0, 1e-9);
    EXPECT_NEAR(p[1], 30.0, 1e-9);
    // Copies the coordinates, since the pointer from GetPoint refers to storage that later calls
    // may overwrite.
    const std::array<double, 3> before {p[0], p[1], p[2]};
    // One NaN angle must make the whole call leave the points alone: the tip stays where the
    // quarter turn put it and does not return to rest.
    segment.angles[0] = std::nan("");
    splint::applySegmentRotation(segment, strip->GetPoints());
    EXPECT_EQ(
        (std::array<double, 3> {strip->GetPoint(tip)[0], strip->GetPoint(tip)[1], strip->GetPoint(tip)[2]}),
        before);
}

TEST(FingerRotationSegmentTest, LocalNormalsFollowTheMovedSurface)
{
    auto strip = testsupport::MeshFactory::flatGrid(50, 10, 2.0);
    // Has to come before the downcast, which gives null unless the mesh carries its normals as a
    // float array.
    splint::ensureFloatNormals(strip);
    auto* normals = vtkFloatArray::SafeDownCast(strip->GetPointData()->GetNormals());
    ASSERT_TRUE(normals);
    EXPECT_EQ(normals->GetNumberOfTuples(), strip->GetNumberOfPoints());
    FingerRotationSegment segment = splint::buildFingerRotationSegment(strip, idsBeyondX(strip, 80.0));
    segment.angles[0] = M_PI / 2.0; // about x: the finger's plane turns from z-up to y-up
    splint::applySegmentRotation(segment, strip->GetPoints());
    // Builds the links from points to cells, through which the cells around a vertex can be looked
    // up.
    strip->BuildLinks();
    splint::recomputeNormalsAround(strip, normals, segment.regionVertexIds);
    const double* n = normals->GetTuple3(pointAt(strip, 100.0, 10.0));
    // The sign of a normal depends on the winding of the faces, so only its direction is compared.
    // Vertex 0 lies 80 mm from the region and must keep its z normal.
    EXPECT_NEAR(std::abs(n[1]), 1.0, 1e-6);
    EXPECT_NEAR(std::abs(normals->GetTuple3(0)[2]), 1.0, 1e-6) << "the far end of the palm is untouched";
}

TEST(LassoPolylineTest, ResamplingKeepsShortStrokesAndSpacesLongOnesEvenly)
{
    std::vector<splint::DisplayPoint> square;
    // Neighbours are 4 px apart and no corner is repeated, so the stroke closes from (0, 4) back
    // to (0, 0) and its perimeter is 400 px.
    for (int i = 0; i < 100; ++i) { // 25 points per side of a 100 px square
        const double t = (i % 25) * 4.0;
        const int side = i / 25;
        square.push_back(side == 0 ? splint::DisplayPoint {t, 0}
                : side == 1        ? splint::DisplayPoint {100, t}
                : side == 2        ? splint::DisplayPoint {100 - t, 100}
                                   : splint::DisplayPoint {0, 100 - t});
    }
    const auto polygon = splint::resampleClosedPolyline(square, 24);
    ASSERT_EQ(polygon.size(), 24u);
    EXPECT_EQ(polygon[0], square[0]);
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const auto& a = polygon[i];
        // The modulo includes the closing edge from the last point to the first. On a square with
        // axis-parallel sides |dx| + |dy| equals the length along the outline, even around a
        // corner.
        const auto& b = polygon[(i + 1) % polygon.size()];
        const double along = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]); // perimeter metric on the square
        EXPECT_NEAR(along, 400.0 / 24.0, 1e-9) << i;
    }
    // Ten points are fewer than the 24 asked for, so the stroke comes back unchanged and is not
    // filled up.
    const std::vector<splint::DisplayPoint> ten(square.begin(), square.begin() + 10);
    EXPECT_EQ(splint::resampleClosedPolyline(ten, 24), ten);
    // Thirty equal points have no length to divide and collapse to one point; an empty stroke
    // stays empty.
    EXPECT_EQ(splint::resampleClosedPolyline(std::vector<splint::DisplayPoint>(30, {5, 5}), 24).size(), 1u);
    EXPECT_TRUE(splint::resampleClosedPolyline({}, 24).empty());
}

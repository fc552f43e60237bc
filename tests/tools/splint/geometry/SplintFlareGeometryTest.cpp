/*
 * These tests check how the open rims of a shell are found, bent outward and drawn. Boundary rings
 * are extracted first; a flare segment then names a ring by its index and a stretch of it by
 * positions along the ring, while the ring's point ids lead back to the mesh points. The flare
 * returns a new mesh with the points in the same order, so positions before and after can be
 * compared one by one. A straight tube along z keeps the expected values simple: outward is a
 * larger distance from the axis, and depth is measured down from the top. The small kernels for
 * masks, falloff and smoothing are also checked alone, as are the lines and markers drawn over the
 * rims.
 */
#include "tools/splint/geometry/SplintFlareGeometry.h"
#include "tools/splint/BoundaryOverlays.h"

#include "../SplintShellFixtures.h"
#include "support/MeshFactory.h"
#include "tools/MeshToolTestScene.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using splintFlare::FlareSegment;
using splintFlare::GlobalFlareParams;
using testsupport::pointsOf;

constexpr double kRadius = 50.0;
constexpr double kLength = 100.0;

/// Open tube along +z, outward normals, 64 rim vertices 4.9 mm apart, rows 2 mm apart.
vtkSmartPointer<vtkPolyData> tube()
{
    return splinttest::quadTube(kRadius, kLength, 64, 50);
}

/// Index of the ring at the open top (z = kLength).
int topRing(const std::vector<splint::BoundaryRing>& rings)
{
    // The order of the rings is not assumed; the top one is recognised by its centroid height. The
    // result is -1 when none matches, so callers that index with it should check first.
    for (std::size_t i = 0; i < rings.size(); ++i)
        if (std::abs(rings[i].centroid[2] - kLength) < 1e-6)
            return static_cast<int>(i);
    return -1;
}

// The start and end positions keep their defaults, which cover the entire rim.
FlareSegment wholeRing(int ring, double angle, double depth)
{
    FlareSegment s;
    s.ringIndex = ring;
    s.angleDeg = angle;
    s.offsetMm = depth;
    return s;
}

double radial(const std::array<double, 3>& p)
{
    return std::hypot(p[0], p[1]);
}

} // namespace

TEST(SplintBoundaryRings, OpenTubeGivesTwoRimsWithOutwardFrames)
{
    auto mesh = tube();
    const auto rings = splint::extractBoundaryRings(mesh);
    ASSERT_EQ(rings.size(), 2u);
    const int top = topRing(rings);
    ASSERT_GE(top, 0);
    for (const auto& ring : rings) {
        ASSERT_EQ(ring.pointIds.size(), 64u);
        ASSERT_EQ(ring.points.size(), 64u);
        // A set of the same size shows that no vertex occurs twice, so the ring does not repeat
        // its first vertex at the end.
        EXPECT_EQ(std::set<vtkIdType>(ring.pointIds.begin(), ring.pointIds.end()).size(), 64u);
        for (std::size_t j = 0; j < ring.points.size(); ++j) {
            double p[3];
            mesh->GetPoint(ring.pointIds[j], p);
            EXPECT_EQ(p[0], ring.points[j][0]);
            // Consecutive vertices are rim neighbours (4.9 mm apart).
            const auto& q = ring.points[(j + 1) % ring.points.size()];
            // The chord between neighbours is 2 * 50 * sin(pi / 64), about 4.91. Skipping one
            // vertex would give about 9.80. The modulo above includes the step from the last
            // vertex back to the first.
            EXPECT_NEAR(std::hypot(q[0] - p[0], q[1] - p[1]), 2 * kRadius * std::sin(M_PI / 64), 1e-6);
        }
        EXPECT_NEAR(radial(ring.centroid), 0.0, 1e-9);
    }

    auto normals = splint::computePointNormals(mesh);
    ASSERT_TRUE(normals && normals->GetPointData()->GetNormals());
    // VTK needs these links to look up which cells meet at a point, so they are built before the
    // mesh is handed to the frame computation.
    normals->BuildLinks();
    const auto frame = splint::computeRingFrame(
        rings[static_cast<std::size_t>(top)], normals, normals->GetPointData()->GetNormals());
    for (std::size_t j = 0; j < 64; ++j) {
        const auto& p = rings[static_cast<std::size_t>(top)].points[j];
        // Normal points away from the axis, outward continues the wall upwards.
        EXPECT_NEAR(frame.normals[j][0] * p[0] / kRadius + frame.normals[j][1] * p[1] / kRadius, 1.0, 1e-3);
        EXPECT_NEAR(frame.outward[j][2], 1.0, 1e-3);
        EXPECT_NEAR(frame.tangents[j][2], 0.0, 1e-9);
    }

    EXPECT_TRUE(splint::extractBoundaryRings(nullptr).empty());
    EXPECT_TRUE(splint::extractBoundaryRings(testsupport::MeshFactory::cube(10.0, 2)).empty());
    // Two vertices do not make a ring with a direction. The frame still has an entry per vertex,
    // but filled with zero vectors, so a caller can index it without a size check.
    EXPECT_TRUE(splint::computeRingFrame(splint::BoundaryRing {{0, 1}, {{0, 0, 0}, {1, 0, 0}}, {}}, normals,
                    normals->GetPointData()->GetNormals())
                    .outward[0]
        == (splint::RingPoint {0, 0, 0}));
}

TEST(SplintFlareKernels, MaskAndFalloff)
{
    struct MaskCase {
        std::int64_t start, end;
        bool forward;
        std::vector<bool> expected;
    };
    // On a ring of five, 1 to 3 forward is 1, 2, 3; backward it is 1, 0, 4, 3, leaving out 2. From
    // 4 to 1 forward wraps through 0. Equal ends select one vertex, while a position outside 0 to
    // 4 selects the full ring.
    const MaskCase masks[] = {
        {1, 3, true, {false, true, true, true, false}},
        {1, 3, false, {true, true, false, true, true}},
        {4, 1, true, {true, true, false, false, true}},
        {2, 2, true, {false, false, true, false, false}},
        {-1, 3, true, {true, true, true, true, true}},
        {0, 5, true, {true, true, true, true, true}},
    };
    for (const auto& c : masks)
        EXPECT_EQ(splint::segmentVertexMask(5, c.start, c.end, c.forward), c.expected)
            << c.start << "-" << c.end;

    struct FalloffCase {
        double x, lo, hi, k, expected;
    };
    // The weight is 1 up to lo and 0 from hi on, with a smooth quintic between. The stiffness is
    // an exponent on the position: 0.25 with k 2 becomes 0.0625, so the weight is about 0.998
    // instead of 0.897 with k 1. When lo and hi coincide or nearly do, the falloff acts as a step,
    // which avoids dividing by their difference.
    const FalloffCase falloffs[] = {
        {-1.0, 0.0, 1.0, 1.0, 1.0},
        {1.0, 0.0, 1.0, 1.0, 0.0},
        {0.5, 0.0, 1.0, 1.0, 0.5},
        {0.25, 0.0, 1.0, 2.0,
            1.0 - (10 * std::pow(0.0625, 3) - 15 * std::pow(0.0625, 4) + 6 * std::pow(0.0625, 5))},
        {0.5, 0.5, 0.5, 1.0, 1.0},
        {0.6, 0.5, 0.5 + 1e-10, 1.0, 0.0},
    };
    for (const auto& c : falloffs)
        EXPECT_NEAR(splint::flareFalloff(c.x, c.lo, c.hi, c.k), c.expected, 1e-12) << c.x << " k " << c.k;

    std::vector<splint::RingPoint> square {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
    // One pass weights previous, current and next by 1/4, 1/2, 1/4. Both neighbours of (1, 0, 0)
    // have x = 0, so x becomes 0.5.
    splint::smoothClosedPolyline(square, 1);
    EXPECT_NEAR(square[0][0], 0.5, 1e-12) << "0.25 * (0 + 2 - 0) + 0.25 * (0) on the neighbours";
}

TEST(SplintFlare, RimTurnsOutwardByTheAngleWithinTheClampedDepth)
{
    auto mesh = tube();
    const auto before = pointsOf(mesh);
    const int top = topRing(splint::extractBoundaryRings(mesh));
    // Stiffness 1 with both smoothing counts at 0, so the rim lands exactly where the rotation
    // formula puts it.
    const GlobalFlareParams plain {1.0, 0, 0};

    struct Case {
        double angle, depth, unitFactor;
        double expectedAngle, expectedDepth; // model units
    };
    const Case cases[] = {
        {30.0, 10.0, 1.0, 30.0, 10.0}, {30.0, 1.0, 1.0, 30.0, 3.0}, // depth below 3 mm acts as 3
        {30.0, 35.0, 1.0, 30.0, 20.0}, // above 20 mm acts as 20
        {75.0, 10.0, 1.0, 60.0, 10.0}, // the angle is limited to 60
        {20.0, 8.0, 0.5, 20.0, 4.0}, // millimetres become model units
    };
    for (const auto& c : cases) {
        auto out = splintFlare::computeFlare(mesh, {wholeRing(top, c.angle, c.depth)}, plain, c.unitFactor);
        ASSERT_TRUE(out);
        const auto after = pointsOf(out);
        // The rim swings on an arc whose radius is the depth. For 30 degrees and depth 10 it moves
        // out by 10 * sin 30 = 5 and drops by 10 * (1 - cos 30), about 1.34.
        const double theta = c.expectedAngle * M_PI / 180.0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            // Distance below the top rim decides what is expected. At depth 10 the row at 0 turns
            // fully, the rows at 2 to 8 move partly, and the row at 10 already counts as outside.
            // The lower rim at 100 must stay exactly in place.
            const double d = kLength - before[i][2];
            if (d < 1e-9) {
                EXPECT_NEAR(radial(after[i]), kRadius + c.expectedDepth * std::sin(theta), 1e-6) << c.angle;
                EXPECT_NEAR(after[i][2], kLength - c.expectedDepth * (1 - std::cos(theta)), 1e-6) << c.angle;
            } else if (d >= c.expectedDepth - 1e-9) {
                EXPECT_EQ(after[i], before[i]) << "beyond the band (" << d << ") nothing moves";
            } else {
                EXPECT_GT(radial(after[i]), kRadius + 1e-9) << d;
            }
        }
    }
    EXPECT_EQ(pointsOf(mesh), before) << "the input is never changed";

    // A negative angle acts as 0: nothing lifts, and without smoothing nothing moves.
    EXPECT_EQ(pointsOf(splintFlare::computeFlare(mesh, {wholeRing(top, -10.0, 10.0)}, plain, 1.0)), before);
}

TEST(SplintFlare, OverlapsSmoothingAndSkippedSegments)
{
    auto mesh = tube();
    const auto before = pointsOf(mesh);
    const int top = topRing(splint::extractBoundaryRings(mesh));
    const GlobalFlareParams plain {1.0, 0, 0};

    // Overlapping segments: the longer displacement wins, they do not add.
    const auto strong = pointsOf(splintFlare::computeFlare(mesh, {wholeRing(top, 40.0, 10.0)}, plain, 1.0));
    // The weaker segment comes first, so a rule of "first one wins" would fail here. Adding the
    // two would push the rim out by about 1.7 + 6.4 instead of 6.4.
    const auto both = pointsOf(splintFlare::computeFlare(
        mesh, {wholeRing(top, 10.0, 10.0), wholeRing(top, 40.0, 10.0)}, plain, 1.0));
    EXPECT_EQ(both, strong);

    // An arc flares only its stretch of the rim: vertex 32 of the ring lies
    // far outside the arc 0..8.
    const auto rings = splint::extractBoundaryRings(mesh);
    const auto& ring = rings[static_cast<std::size_t>(top)];
    FlareSegment arc = wholeRing(top, 30.0, 10.0);
    arc.startIdx = 0;
    arc.endIdx = 8;
    const auto arcOut = pointsOf(splintFlare::computeFlare(mesh, {arc}, plain, 1.0));
    // Position 4 is the middle of the arc, where the full lift is 10 * sin 30 = 5. Ring positions
    // are not mesh indices, hence the step through the ring's point ids.
    EXPECT_GT(radial(arcOut[static_cast<std::size_t>(ring.pointIds[4])]), kRadius + 4.0);
    EXPECT_EQ(arcOut[static_cast<std::size_t>(ring.pointIds[32])],
        before[static_cast<std::size_t>(ring.pointIds[32])]);

    // Segments without effect: one vertex, ring out of range.
    FlareSegment single = arc;
    single.endIdx = single.startIdx;
    FlareSegment missing = wholeRing(7, 30.0, 10.0);
    // Smoothing is switched on here on purpose: an unchanged result shows that skipped segments do
    // not mark a ring as touched. The tube has two rings, so index 7 is out of range, as is -1.
    auto none = splintFlare::computeFlare(mesh, {single, missing, wholeRing(-1, 30, 10)}, {1.0, 2, 3}, 1.0);
    ASSERT_TRUE(none);
    EXPECT_EQ(pointsOf(none), before) << "no touched ring: no rim smoothing; band weights are all 0";

    // Angle 0 moves no point by itself, but the rim and band smoothing of the touched ring still do.
    const auto smoothed
        = pointsOf(splintFlare::computeFlare(mesh, {wholeRing(top, 0.0, 10.0)}, {1.0, 2, 3}, 1.0));
    // The mean of a vertex's two neighbours lies inside the circle, so each pass shortens the
    // radius a little.
    EXPECT_LT(radial(smoothed[static_cast<std::size_t>(ring.pointIds[0])]), kRadius - 1e-6)
        << "rim smoothing pulls a circle in";

    // Falloff stiffness: k 10 acts as 3.
    EXPECT_EQ(pointsOf(splintFlare::computeFlare(mesh, {wholeRing(top, 30.0, 10.0)}, {10.0, 0, 0}, 1.0)),
        pointsOf(splintFlare::computeFlare(mesh, {wholeRing(top, 30.0, 10.0)}, {3.0, 0, 0}, 1.0)));
}

TEST(SplintFlare, DegenerateMeshes)
{
    // A null or empty mesh gives a null result, so the returned pointer has to be checked before
    // use.
    EXPECT_FALSE(splintFlare::computeFlare(nullptr, {wholeRing(0, 15, 8)}, {}, 1.0));
    EXPECT_FALSE(
        splintFlare::computeFlare(vtkSmartPointer<vtkPolyData>::New(), {wholeRing(0, 15, 8)}, {}, 1.0));
    auto closed = testsupport::MeshFactory::cube(10.0, 2);
    EXPECT_FALSE(splintFlare::computeFlare(closed, {wholeRing(0, 15, 8)}, {}, 1.0)) << "no open edge";
    // With no segments there is nothing to look for on a rim, so even a closed mesh succeeds. The
    // caller gets a separate copy and may change it without touching the input.
    auto copy = splintFlare::computeFlare(closed, {}, {}, 1.0);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.Get(), closed.Get());
    EXPECT_EQ(pointsOf(copy), pointsOf(closed));

    // Every ring at once: both rims of the tube move.
    auto mesh = tube();
    auto all = splintFlare::computeFlareAllRings(mesh, {30.0, 10.0, 1.0, 0}, 1.0);
    ASSERT_TRUE(all);
    // The ids come from the input mesh but index the output, which works because flaring keeps the
    // point order. A full lift would be 5, so the limit of 1 leaves plenty of room.
    for (const auto& ring : splint::extractBoundaryRings(mesh))
        EXPECT_GT(radial(pointsOf(all)[static_cast<std::size_t>(ring.pointIds[0])]), kRadius + 1.0);
}

TEST(SplintBoundaryOverlays, PolylinesActorsAndMarkers)
{
    splint::BoundaryRing loop;
    for (int i = 0; i < 6; ++i) {
        loop.pointIds.push_back(i);
        loop.points.push_back({std::cos(i * M_PI / 3), std::sin(i * M_PI / 3), 0.0});
    }
    auto closedLine = splint::makeClosedLoopPolyline(loop);
    ASSERT_TRUE(closedLine);
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    closedLine->GetLines()->InitTraversal();
    closedLine->GetLines()->GetNextCell(count, ids);
    // Six vertices need seven entries: the line closes by naming point 0 again. The count is
    // asserted first because `ids[6]` would otherwise read past the cell.
    ASSERT_EQ(count, 7);
    EXPECT_EQ(ids[6], 0);
    EXPECT_FALSE(splint::makeClosedLoopPolyline(splint::BoundaryRing {{0}, {{0, 0, 0}}, {}}));

    auto wrapped = splint::makeArcPolyline(loop, 5, 1, true);
    ASSERT_TRUE(wrapped);
    // The middle point is ring vertex 0 at (1, 0, 0), which proves the wrap past the end. The
    // other way round passes 5, 4, 3, 2, 1, hence five points.
    ASSERT_EQ(wrapped->GetNumberOfPoints(), 3) << "5, 0, 1";
    EXPECT_NEAR(wrapped->GetPoint(1)[0], 1.0, 1e-12);
    EXPECT_EQ(splint::makeArcPolyline(loop, 5, 1, false)->GetNumberOfPoints(), 5);
    // A single vertex is a valid mask in `segmentVertexMask`, but it cannot form a line. Position
    // 6 below is one past the last of six vertices and is refused instead of wrapped to 0.
    EXPECT_FALSE(splint::makeArcPolyline(loop, 2, 2, true)) << "start equal to end";
    EXPECT_FALSE(splint::makeArcPolyline(loop, 0, 6, true));
    EXPECT_FALSE(splint::makeArcPolyline(loop, -1, 2, true));

    auto line = splint::makeLineActor(wrapped, {1, 0, 0}, 4.5);
    ASSERT_TRUE(line);
    // VTK pickers skip such actors, so a click on an overlay reaches the model beneath it.
    EXPECT_FALSE(line->GetPickable());
    EXPECT_FALSE(splint::makeLineActor(nullptr, {1, 0, 0}, 4.5));
    auto marker = splint::makeSphereMarker({1, 2, 3}, {0, 1, 0}, 1.5);
    ASSERT_TRUE(marker);
    EXPECT_FALSE(marker->GetPickable());
    EXPECT_NEAR(marker->GetCenter()[2], 3.0, 1e-6);
    EXPECT_FALSE(splint::makeSphereMarker({1, 2, 3}, {0, 1, 0}, 0.0));
}

/*
 * Checks the path from an open mesh to a flared one: boundary loops are extracted and the longest
 * kept, a distance field is built on that loop, and a bend profile indexed by depth into the band
 * moves the nearby vertices. The early tests pin each stage on shapes small enough to work out by
 * hand. The flare test then combines the stages on a liner and recomputes loop distances itself to
 * judge each vertex. The last test covers refused input, where the kind of failure decides whether
 * a copy or no mesh comes back.
 */
#include "tools/helmet/geometry/TrimlineFlare.h"

#include "support/CapLiner.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <numbers>

namespace {

using namespace helmet::shell;
using testsupport::capLiner;

/// Perimeter of the ellipse x²/a² + y²/b² = 1 (Ramanujan's second formula).
double ellipsePerimeter(double a, double b)
{
    // h measures how far the ellipse is from a circle and is 0 when a equals b. For 81 and 96 it
    // is 225 / 31329 ≈ 0.0072, which gives a perimeter of about 557.06.
    const double h = (a - b) * (a - b) / ((a + b) * (a + b));
    return std::numbers::pi * (a + b) * (1.0 + 3.0 * h / (10.0 + std::sqrt(4.0 - 3.0 * h)));
}

double radialOf(const double p[3])
{
    return std::hypot(p[0], p[1]);
}

// Cells refer to points by their position in the first list, starting at 0. Nothing checks the
// indices, so each one must be smaller than the number of points.
vtkSmartPointer<vtkPolyData> triangles(std::initializer_list<std::array<double, 3>> points,
    std::initializer_list<std::array<vtkIdType, 3>> cells)
{
    auto pts = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : points)
        pts->InsertNextPoint(p.data());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& c : cells)
        polys->InsertNextCell(3, c.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(pts);
    mesh->SetPolys(polys);
    return mesh;
}

TEST(TrimlineFlareTest, TrimlineIsTheLongestOpening)
{
    // Rim at z = 0 (an ellipse 81 × 96) and one vent hole on the crown.
    const auto liner = capLiner({.rimZ = 0.0, .targetTriangles = 8000, .ventCentres = {{0.0, 0.0, 76.0}}});
    const TrimlineLoop loop = extractTrimlineLoop(liner);
    EXPECT_EQ(loop.loopCount, 2);
    ASSERT_GE(loop.ids.size(), 3u);
    EXPECT_EQ(loop.ids.size(), loop.points.size());
    for (const auto& p : loop.points)
        EXPECT_NEAR(p[2], 0.0, 1e-9);
    // A polygon inscribed in the ellipse: a little shorter than the ellipse.
    EXPECT_NEAR(loop.perimeterMm, ellipsePerimeter(81.0, 96.0), 0.5);
    // A closed loop has as many edges as points, so the surplus can only come from the vent hole:
    // the edge count covers all openings, not just the chosen one.
    EXPECT_GT(loop.boundaryEdgeCount, static_cast<int>(loop.ids.size()));
}

TEST(TrimlineFlareTest, ClosedOrEmptyMeshesHaveNoTrimline)
{
    const auto closed = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 2000});
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    // A closed surface, a mesh without points and a null pointer must all give the same blank
    // result, so callers can test for an empty id list alone.
    for (vtkPolyData* mesh : {closed.Get(), empty.Get(), static_cast<vtkPolyData*>(nullptr)}) {
        const TrimlineLoop loop = extractTrimlineLoop(mesh);
        EXPECT_TRUE(loop.ids.empty());
        EXPECT_EQ(loop.loopCount, 0);
        EXPECT_EQ(loop.perimeterMm, 0.0);
        EXPECT_EQ(loop.boundaryEdgeCount, 0);
    }
}

TEST(TrimlineFlareTest, BowTieRimIsWalkedLowestNeighbourFirst)
{
    // Two triangles touching at point 0: two loops through it; the larger one wins.
    const auto mesh = triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-5, 0, 0}, {0, -5, 0}}, {{0, 1, 2}, {0, 3, 4}});
    const TrimlineLoop loop = extractTrimlineLoop(mesh);
    EXPECT_EQ(loop.loopCount, 2);
    // The exact order matters, not just the set: the walk starts at point 0 and takes 3 before 4.
    // The other loop, 0-1-2, is only 2 + √2 ≈ 3.41 long against about 17.07 here.
    EXPECT_EQ(loop.ids, (std::vector<vtkIdType> {0, 3, 4}));
    EXPECT_NEAR(loop.perimeterMm, 10.0 + 5.0 * std::sqrt(2.0), 1e-12);
}

// Each segment counts by its length, including the closing one from the last point to the first.
// In the crowded square a plain average of the points would give about (3.71, 2.86) instead of (5,
// 5).
TEST(TrimlineFlareTest, LoopCentroidIsLengthWeighted)
{
    struct Case {
        std::vector<Point3> points;
        Point3 expected;
    };
    const Case cases[] = {
        {{}, {0, 0, 0}},
        {{{4, 5, 6}}, {4, 5, 6}},
        {{{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {2, 2, 2}}, // zero length: the first point
        {{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {5, 5, 0}},
        // Crowded points on one side do not pull the centre: still the square's centre.
        {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, {5, 5, 0}},
    };
    for (const Case& c : cases) {
        const Point3 g = loopCentroid(c.points);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(g[k], c.expected[k], 1e-12);
    }
}

TEST(TrimlineFlareTest, FieldGivesDistanceSegmentAndParameter)
{
    // The second argument is the search radius, 4 mm here. Within it the field measures to
    // segments; past it, to loop points.
    const SolidTrimlineField field({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, 4.0);
    // Both start at values the field does not return in these queries, so an output that was never
    // written would show up.
    vtkIdType segment = -2;
    double parameter = -1.0;
    const double near[3] = {2.5, -3.0, 0.0};
    // The nearest spot is (2.5, 0) on segment 0, a quarter of the way along its 10 mm.
    EXPECT_NEAR(field.distance(near, &segment, &parameter), 3.0, 1e-9);
    EXPECT_EQ(segment, 0);
    EXPECT_NEAR(parameter, 0.25, 1e-9);
    // The closing segment 3 runs from (0,10) back to (0,0).
    const double left[3] = {-1.0, 8.0, 0.0};
    EXPECT_NEAR(field.distance(left, &segment, &parameter), 1.0, 1e-9);
    EXPECT_EQ(segment, 3);
    // The parameter follows the walking direction: from (0,10) down to (0,8) is 2 of 10 mm, hence
    // 0.2 and not 0.8.
    EXPECT_NEAR(parameter, 0.2, 1e-9);
    // Beyond the search radius: distance to the nearest loop point, parameter 0.
    const double far[3] = {13.0, 14.0, 0.0};
    // The offset from (10,10) is (3, 4), so the distance is 5 and exceeds the radius of 4. The
    // segment output then holds the index of that nearest point, 2.
    EXPECT_NEAR(field.distance(far, &segment, &parameter), 5.0, 1e-9);
    EXPECT_EQ(segment, 2);
    EXPECT_EQ(parameter, 0.0);

    // One point forms no segment, so the distance is the sentinel 1e30 and the segment is reset to
    // -1. The call also shows that the parameter output may be left out.
    const SolidTrimlineField single({{1, 2, 3}}, 5.0);
    EXPECT_FALSE(single.hasLines());
    EXPECT_EQ(single.distance(near, &segment), 1e30);
    EXPECT_EQ(segment, -1);
}

TEST(TrimlineFlareTest, ProfileTableIntegratesTheBentStrip)
{
    // 8 mm lip + 3 mm blend: 11 mm at 0.01 mm steps.
    const FlareProfile table = flareProfile(11.0, 3.0, 15.0);
    ASSERT_EQ(table.u.size(), 1101u);
    ASSERT_EQ(table.v.size(), 1101u);
    EXPECT_EQ(table.u[0], 0.0);
    EXPECT_EQ(table.v[0], 0.0);
    // Across the lip the strip runs at the full angle: the last 8 mm add
    // exactly 8·(cos 15° − 1, sin 15°).
    const double theta = 15.0 * std::numbers::pi / 180.0;
    EXPECT_NEAR(table.u[1100] - table.u[300], 8.0 * (std::cos(theta) - 1.0), 1e-9);
    EXPECT_NEAR(table.v[1100] - table.v[300], 8.0 * std::sin(theta), 1e-9);
    // The smoothstep ramp averages half the angle; trapezoid error is tiny at 0.01 mm.
    EXPECT_GT(table.v[300], 0.0);
    // The bound is what 3 mm at the full angle would give, about 0.78. The ramp reaches about half
    // of that, near 0.39.
    EXPECT_LT(table.v[300], 3.0 * std::sin(theta));

    // Without a blend the whole band bends at the full angle from its inner edge.
    const FlareProfile sharp = flareProfile(8.0, 0.0, 15.0);
    ASSERT_EQ(sharp.v.size(), 801u);
    EXPECT_NEAR(sharp.v[400], 4.0 * std::sin(theta), 1e-9);
    EXPECT_NEAR(sharp.u[800], 8.0 * (std::cos(theta) - 1.0), 1e-9);

    // A band of zero width yields no entries at all, not a single zero entry, so code reading
    // back() must check for this first.
    EXPECT_TRUE(flareProfile(0.0, 0.0, 15.0).u.empty());
}

TEST(TrimlineFlareTest, FlareBendsTheRimBandOutward)
{
    const auto liner = capLiner({.rimZ = -5.0, .targetTriangles = 20000});
    const TrimlineLoop loop = extractTrimlineLoop(liner);
    ASSERT_EQ(loop.loopCount, 1);
    const double zBefore = liner->GetPoint(loop.ids[0])[2];
    const FlareResult r = applyTrimlineFlare(liner, loop, {.flareAngleDeg = 15.0, .flareLipMm = 8.0, .flareBlendMm = 3.0});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_NE(r.mesh, nullptr);
    EXPECT_EQ(r.bandMm, 11.0);
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(liner->GetPoint(loop.ids[0])[2], zBefore) << "input unchanged";
    ASSERT_EQ(r.mesh->GetNumberOfPoints(), liner->GetNumberOfPoints());

    // Rim points sit at distance 0: each moves by the full table end.
    const FlareProfile table = flareProfile(11.0, 3.0, 15.0);
    // Directions differ around the rim but the length of the move does not, so the mean equals the
    // length of the last table entry.
    EXPECT_NEAR(r.meanRimDisplacementMm, std::hypot(table.u.back(), table.v.back()), 1e-9);

    // The radius of 50 mm lies far above the 11 mm band, so distances that decide between moved
    // and unmoved points are measured to segments, not only to loop points.
    const SolidTrimlineField field(loop.points, 50.0);
    double maxMove = 0.0;
    int moved = 0;
    for (vtkIdType k = 0; k < liner->GetNumberOfPoints(); ++k) {
        double before[3], after[3];
        liner->GetPoint(k, before);
        r.mesh->GetPoint(k, after);
        const double move = std::hypot(after[0] - before[0], after[1] - before[1], after[2] - before[2]);
        const double d = field.distance(before);
        // Exact equality is intended: from 11 mm inward a vertex must keep its coordinates bit for
        // bit, not merely move very little.
        if (d >= 11.0) {
            EXPECT_EQ(move, 0.0) << "point " << k << " at " << d << " mm";
            continue;
        }
        moved += move > 0.0 ? 1 : 0;
        maxMove = std::max(maxMove, move);
        if (d < 8.0) { // the lip leans away from the head
            EXPECT_GT(radialOf(after), radialOf(before)) << "point " << k;
        }
    }
    EXPECT_EQ(moved, r.movedVertexCount);
    EXPECT_NEAR(maxMove, r.meanRimDisplacementMm, 1e-9) << "the rim moves the most";
}

TEST(TrimlineFlareTest, FailuresLeaveTheCopyUnchanged)
{
    const auto liner = capLiner({.targetTriangles = 2000});
    const TrimlineLoop loop = extractTrimlineLoop(liner);
    TrimlineLoop badIds = loop;
    // Valid ids run from 0 to the point count minus 1, so this is the first one out of range.
    badIds.ids[1] = liner->GetNumberOfPoints();
    const FlareParams normal {.flareAngleDeg = 15.0, .flareLipMm = 8.0, .flareBlendMm = 3.0};
    struct Case {
        const char* name;
        TrimlineLoop loop;
        FlareParams params;
        std::string error;
    };
    const Case cases[] = {
        {"no loop", TrimlineLoop {}, normal, "Flare: trimline döngüsü yok"},
        {"zero angle", loop, {.flareAngleDeg = 0.0, .flareLipMm = 8.0, .flareBlendMm = 3.0}, ""},
        {"zero band", loop, {.flareAngleDeg = 15.0, .flareLipMm = -1.0, .flareBlendMm = 0.0}, ""},
        {"foreign ids", badIds, normal, "Flare: trimline id'leri mesh ile uyumsuz"},
    };
    for (const Case& c : cases) {
        const FlareResult r = applyTrimlineFlare(liner, c.loop, c.params);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
        EXPECT_EQ(r.movedVertexCount, 0) << c.name;
        ASSERT_NE(r.mesh, nullptr) << c.name;
        ASSERT_EQ(r.mesh->GetNumberOfPoints(), liner->GetNumberOfPoints());
        // Every 97th point is sampled, and only its z is compared.
        for (vtkIdType k = 0; k < liner->GetNumberOfPoints(); k += 97)
            EXPECT_EQ(r.mesh->GetPoint(k)[2], liner->GetPoint(k)[2]) << c.name;
    }
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    for (vtkPolyData* mesh : {static_cast<vtkPolyData*>(nullptr), empty.Get()}) {
        // The loop passed here is valid, so the refusal is due to the mesh alone. Unlike the cases
        // above there is nothing to copy, and the result mesh is null.
        const FlareResult r = applyTrimlineFlare(mesh, loop, normal);
        EXPECT_EQ(r.error, "Flare: boş giriş");
        EXPECT_EQ(r.mesh, nullptr);
    }
}

} // namespace

/*
 * Checks the leg edge curl stage by stage, from distances on the surface to the bent vertex and
 * its quality report. buildVertexTriangles() comes first, since its adjacency feeds the band
 * distances, the curl band and the rest state. Rim loops and the leg frame, taken from the same
 * mesh, then place the band, whose weights and directions drive the bending. The meshes are small
 * synthetic grids, tubes and cylinders, so that the expected values can be worked out by hand or
 * from an independent exact distance.
 */
#include "tools/lowerextremity/geometry/LegEdgeCurlGeometry.h"
#include "tools/lowerextremity/geometry/LegEdgeCurlDeformation.h"

#include "../LegEdgeFixtures.h"
#include "support/RealScanTraits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace legedge;
using legedgetest::flatGrid;
using legedgetest::legTube;

namespace {

constexpr double kPi = 3.14159265358979323846;

/// The bottom border (j = 0) of a grid as an open curve.
std::vector<int> bottomBorder(int nx)
{
    // Grid vertices are numbered row by row, so the bottom row holds ids 0 to nx: nx cells need nx
    // + 1 vertices.
    std::vector<int> ids;
    for (int i = 0; i <= nx; ++i)
        ids.push_back(i);
    return ids;
}

TEST(LegEdgeBandDistance, NearFieldIsExactAndFarFieldClose)
{
    const auto grid = flatGrid(20, 20, 1.0);
    VertexTriangles adj;
    ASSERT_TRUE(buildVertexTriangles(grid.view(), adj));
    // Each right triangle has two sides of 1 and a diagonal of √2, which average to about 1.138.
    // The mean runs over the triangles' sides, so an edge shared by two triangles counts twice.
    EXPECT_NEAR(adj.meanEdgeLength, (2.0 + std::sqrt(2.0)) / 3.0, 1e-12);
    std::vector<double> distance;
    std::vector<int> accepted;
    // The limit of 100 is far beyond the 20 mm grid, so all 21 x 21 vertices must be accepted.
    computeBandDistances(adj, {bottomBorder(20), false, {}}, distance, accepted, 100.0);
    ASSERT_EQ(accepted.size(), 21u * 21u);
    for (int j = 0; j <= 20; ++j) {
        // Column 10 is the middle of 21, well away from the side borders.
        const double d = distance[j * 21 + 10];
        if (j <= 2)
            EXPECT_DOUBLE_EQ(d, double(j)) << "two rings around the curve are measured exactly";
        else
            EXPECT_NEAR(d, double(j), 0.02 * j) << "fast marching keeps a straight front within 2 %";
    }
    // Vertices must be accepted in order of distance; equal distances may follow in either order.
    for (std::size_t i = 1; i < accepted.size(); ++i)
        EXPECT_LE(distance[accepted[i - 1]], distance[accepted[i]]);
}

TEST(LegEdgeBandDistance, LimitsAndDegenerateInput)
{
    const auto grid = flatGrid(6, 6, 1.0);
    VertexTriangles adj;
    ASSERT_TRUE(buildVertexTriangles(grid.view(), adj));
    std::vector<double> distance;
    // The leftover entry shows that the call replaces the list instead of appending to it.
    std::vector<int> accepted {42};
    // Seven border vertices plus the far corner, id 48, as a separate point source make the eight
    // seeds.
    computeBandDistances(adj, {bottomBorder(6), false, {48}}, distance, accepted, 0.0);
    EXPECT_EQ(accepted.size(), 8u) << "a zero limit accepts only the seeds";
    // Vertex 10 is row 1, column 3 of the 7 x 7 vertices, just one edge from the curve, yet beyond
    // a limit of 0.
    EXPECT_TRUE(std::isinf(distance[10]));
    EXPECT_EQ(distance[48], 0.0);

    VertexTriangles none;
    // Without triangles there is no adjacency. Running the distances on it anyway must empty the
    // accepted list and not keep the old entries.
    EXPECT_FALSE(buildVertexTriangles({grid.points.data(), 49, grid.triangles.data(), 0}, none));
    accepted = {1, 2};
    computeBandDistances(none, {bottomBorder(6), false, {}}, distance, accepted, 5.0);
    EXPECT_TRUE(accepted.empty());

    // A triangle with an out-of-range id keeps its valid corners in the lists
    // but leaves the mean edge length alone.
    auto broken = grid;
    // The grid has ids 0 to 48, so 49 is the first invalid one.
    broken.tri(0, 1, 49);
    VertexTriangles adjBroken;
    ASSERT_TRUE(buildVertexTriangles(broken.view(), adjBroken));
    EXPECT_DOUBLE_EQ(adjBroken.meanEdgeLength, adj.meanEdgeLength);
    // offsets[v] to offsets[v + 1] delimits the triangles of vertex v. Vertex 0 gains exactly one
    // entry, the broken triangle.
    EXPECT_EQ(adjBroken.offsets[1] - adjBroken.offsets[0], adj.offsets[1] - adj.offsets[0] + 1);
}

/// Open cylinder of radius 40 mm whose rim runs at z = 150 + 30·cos θ; rows
/// follow the rim every `step` mm downwards, so the quads are sheared by the
/// rim's slope (up to 37°) and half their triangles are obtuse. Ring 0 is the
/// rim, vertex (ring r, column s) has id r * columns + s.
struct SlantedRimCylinder {
    static constexpr double radius = 40.0;
    int columns = 0;
    legedgetest::TriMesh mesh;
    std::vector<int> rim;

    // Ranges from 120 to 180. Along the arc the slope is at most 30 / 40 = 0.75, which bounds the
    // shear of the quads.
    static double rimHeight(double theta) { return 150.0 + 30.0 * std::cos(theta); }

    SlantedRimCylinder(int columnCount, int rings, double step)
        : columns(columnCount)
    {
        for (int r = 0; r <= rings; ++r)
            for (int s = 0; s < columns; ++s) {
                const double theta = 2.0 * kPi * s / columns;
                mesh.add(radius * std::cos(theta), radius * std::sin(theta), rimHeight(theta) - r * step);
            }
        for (int r = 0; r < rings; ++r)
            for (int s = 0; s < columns; ++s) {
                // b is the next column, and the modulo joins the last column to the first without
                // duplicate vertices. Both triangles share the diagonal from a to b + columns and
                // wind counter-clockwise seen from outside.
                const int a = r * columns + s, b = r * columns + (s + 1) % columns;
                mesh.tri(a, b + columns, b);
                mesh.tri(a, a + columns, b + columns);
            }
        for (int s = 0; s < columns; ++s)
            rim.push_back(s);
    }

    /// Distance in the unrolled plane (arc length Rθ, height z) to the rim
    /// curve: the geodesic distance on the cylinder.
    double exactDistance(int id) const
    {
        const double theta0 = 2.0 * kPi * (id % columns) / columns;
        const double z0 = mesh.points[3 * id + 2];
        const auto at = [&](double theta) {
            const double du = radius * (theta - theta0), dz = z0 - rimHeight(theta);
            return std::sqrt(du * du + dz * dz);
        };
        // The window spans 60 mm of arc to either side. A rim point further round is more than 60
        // mm away, so it cannot be the nearest one for the distances of up to 30 mm that the tests
        // compare.
        const double window = 60.0 / radius;
        // 120 mm in 600 steps is one sample every 0.2 mm, so the bracket below, one step to either
        // side of the best sample, is 0.4 mm wide.
        const int samples = 600;
        int best = 0;
        for (int k = 1; k <= samples; ++k) {
            if (at(theta0 - window + 2.0 * window * k / samples)
                < at(theta0 - window + 2.0 * window * best / samples))
                best = k;
        }
        double lo = theta0 - window + 2.0 * window * (best - 1) / samples;
        double hi = theta0 - window + 2.0 * window * (best + 1) / samples;
        // Each pass keeps two thirds of the bracket, so 60 passes shrink 0.4 mm to about 1e-11 mm,
        // far below the errors being measured.
        for (int it = 0; it < 60; ++it) {
            const double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
            if (at(m1) < at(m2))
                hi = m2;
            else
                lo = m1;
        }
        return at(0.5 * (lo + hi));
    }
};

struct BandError {
    double maxAbs = 0.0; ///< mm
    double maxRel = 0.0; ///< fraction of the exact distance
};

/// Largest error of the band distance from a slanted rim over the vertices
/// whose exact distance lies in (2 mm, `within` mm].
BandError slantedRimError(int columns, double step, double within)
{
    // With a rim slope of at most 0.75, a vertex at distance d lies no more than 1.25 d below the
    // rim: 37.5 mm for 30 mm. The extra 35 mm keeps the lower edge of the mesh clear of the band.
    const SlantedRimCylinder cyl(columns, int(std::ceil((within + 35.0) / step)), step);
    VertexTriangles adj;
    EXPECT_TRUE(buildVertexTriangles(cyl.mesh.view(), adj));
    std::vector<double> distance;
    std::vector<int> accepted;
    // The limit exceeds the compared range by 10 mm. Otherwise a vertex just inside the range
    // whose distance comes out slightly long would stay infinite and spoil the maximum.
    computeBandDistances(adj, {cyl.rim, true, {}}, distance, accepted, within + 10.0);
    BandError error;
    for (int v = 0; v < int(distance.size()); ++v) {
        const double exact = cyl.exactDistance(v);
        // Skipping the first 2 mm also drops the rim vertices, whose exact distance of 0 would be
        // a divisor in the relative error.
        if (exact <= 2.0 || exact > within)
            continue;
        error.maxAbs = std::max(error.maxAbs, std::abs(distance[v] - exact));
        error.maxRel = std::max(error.maxRel, std::abs(distance[v] - exact) / exact);
    }
    return error;
}

TEST(LegEdgeBandDistance, SlantedRimMatchesTheUnrolledCylinder)
{
    // About 2 mm and 1 mm edges, as on a decimated and a full-resolution scan.
    const BandError coarse = slantedRimError(126, 2.0, 30.0);
    // The circumference is 2π · 40 = 251.3 mm, so 126 columns are 1.99 mm apart and 251 columns
    // 1.00 mm. Rows are spaced to match, which keeps the edges close to the stated size.
    const BandError fine = slantedRimError(251, 1.0, 30.0);
    const BandError fineBand = slantedRimError(251, 1.0, 12.0);
    // First-order fast marching: below a tenth of a millimetre at 2 mm edges
    // within 12 mm (an edge-only update was 2 mm off), halving with the edge.
    EXPECT_LT(coarse.maxAbs, 0.3) << "rel " << coarse.maxRel;
    // First order would bring the error down to half; the factor of 0.7 leaves some room above
    // that.
    EXPECT_LT(fine.maxAbs, 0.7 * coarse.maxAbs) << "coarse " << coarse.maxAbs << " fine " << fine.maxAbs;
    EXPECT_LT(fineBand.maxAbs, 0.1) << "within the default 12 mm band";
    EXPECT_LT(fine.maxRel, 0.01);
}

// What a scan adds: 0.2 mm noise per axis, the scanner's pose and a vertex
// in the air. The noisy surface itself is a little longer than the cylinder,
// so the band is held to the cylinder's distance on average and loosely at
// the worst (an edge-only update was 5.6 % long on average, 7.3 mm at worst).
TEST(LegEdgeBandDistance, NoisyPosedScanStaysCloseAndLeavesTheStrayVertexOut)
{
    // 23 rows of 2 mm reach 46 mm below the rim, more than the 37.5 mm at which a vertex can still
    // be 30 mm from it.
    SlantedRimCylinder cyl(126, 23, 2.0);
    // The exact distances are taken now, because the rim formula holds only for the clean mesh in
    // its own frame.
    std::vector<double> exact(cyl.mesh.points.size() / 3);
    for (std::size_t v = 0; v < exact.size(); ++v)
        exact[v] = cyl.exactDistance(int(v));
    testsupport::realscan::addNoise(cyl.mesh.points, 0.2);
    // Copied after the noise but before the pose, so both meshes carry the same noise and any
    // difference between their distances comes from the pose alone.
    const auto flat = cyl.mesh;
    testsupport::realscan::applyPose(cyl.mesh.points, {});
    // The stray vertex is appended last and belongs to no triangle, so the front cannot reach it.
    // It has no entry in exact, which keeps it out of the statistics below.
    const int stray = testsupport::realscan::addStrayVertex(cyl.mesh.points);

    // ASSERT_TRUE returns from the enclosing function without a value, so the lambda must return
    // void and hands its distances back through a reference.
    const auto band = [&](const legedgetest::TriMesh& mesh, std::vector<double>& distance) {
        VertexTriangles adj;
        ASSERT_TRUE(buildVertexTriangles(mesh.view(), adj));
        std::vector<int> accepted;
        computeBandDistances(adj, {cyl.rim, true, {}}, distance, accepted, 40.0);
    };
    std::vector<double> posed, unposed;
    band(cyl.mesh, posed);
    band(flat, unposed);
    EXPECT_TRUE(std::isinf(posed[std::size_t(stray)]));
    double worst = 0.0, meanRel = 0.0, poseGap = 0.0;
    int counted = 0;
    for (std::size_t v = 0; v < exact.size(); ++v) {
        if (exact[v] <= 2.0 || exact[v] > 30.0)
            continue;
        ASSERT_TRUE(std::isfinite(posed[v])) << v;
        worst = std::max(worst, std::abs(posed[v] - exact[v]));
        // The sign is kept, so long and short errors cancel and the mean shows only a bias. The
        // worst error above uses absolute values.
        meanRel += (posed[v] - exact[v]) / exact[v];
        poseGap = std::max(poseGap, std::abs(posed[v] - unposed[v]));
        ++counted;
    }
    meanRel /= counted;
    EXPECT_LT(std::abs(meanRel), 0.01);
    EXPECT_LT(worst, 1.5) << "a few noise amplitudes at most";
    EXPECT_LT(poseGap, 1e-6) << "the pose changes nothing";
}

TEST(LegEdgeBandDistance, PointSourceIsRoundAcrossTheDiagonals)
{
    // The grid's triangles share the (1, 1) diagonal; the (1, -1) diagonal is
    // the direction an edge-only update overestimates by √2.
    const int n = 40, centre = (n / 2) * (n + 1) + n / 2;
    const auto grid = flatGrid(n, n, 1.0);
    VertexTriangles adj;
    ASSERT_TRUE(buildVertexTriangles(grid.view(), adj));
    std::vector<double> distance;
    std::vector<int> accepted;
    // The curve is empty, so the single extra source is the only seed.
    computeBandDistances(adj, {{}, true, {centre}}, distance, accepted, 30.0);
    double worstNear = 0.0, worstFar = 0.0;
    for (int v = 0; v < int(distance.size()); ++v) {
        const double dx = grid.points[3 * v] - n / 2, dy = grid.points[3 * v + 1] - n / 2;
        const double exact = std::hypot(dx, dy);
        // The range ends at 18 mm because the grid reaches only 20 mm from the centre along its
        // axes. Very small distances, where one edge is a large share of the whole, are left out.
        if (exact < 3.0 || exact > 18.0)
            continue;
        // The reference selects which of the two maxima this vertex updates.
        double& worst = exact < 10.0 ? worstNear : worstFar;
        worst = std::max(worst, std::abs(distance[v] - exact) / exact);
    }
    // A straight-front update approaches a round front to first order: the
    // worst is the anti-diagonal, 8 % three edges out, 5.6 % at 10 mm and
    // falling (an edge-only update is 41 % off there).
    EXPECT_LT(worstNear, 0.09);
    EXPECT_LT(worstFar, 0.06) << "from 10 mm on, every direction";
    for (std::size_t i = 1; i < accepted.size(); ++i)
        ASSERT_LE(distance[accepted[i - 1]], distance[accepted[i]]);
}

TEST(LegEdgeRims, OpenTubeHasOneRimAndClosedTubeNone)
{
    const auto open = legTube(40.0, 200.0, 48, 20);
    const auto rims = extractRimLoops(open.view());
    ASSERT_EQ(rims.size(), 1u);
    EXPECT_EQ(rims[0].vertexIds.size(), 48u);
    // The perimeter is that of a polygon with 48 chords of 2R·sin(π/48), about 251.15 mm, and not
    // the 251.33 mm of the circle.
    EXPECT_NEAR(rims[0].perimeter, 48 * 2 * 40.0 * std::sin(kPi / 48), 1e-9);
    for (int id : rims[0].vertexIds)
        EXPECT_DOUBLE_EQ(open.points[3 * id + 2], 200.0);

    EXPECT_TRUE(extractRimLoops(legTube(40.0, 200.0, 48, 20, true).view()).empty());
    EXPECT_TRUE(extractRimLoops({}).empty());

    const LegFrame frame = computeLegFrame(open.view(), rims[0].vertexIds);
    EXPECT_NEAR(frame.axis[2], 1.0, 1e-6) << "the long axis points toward the rim";
    // The point's height along the axis must drop out, leaving the pure +y direction.
    const Vec3 r = radialDirection(frame, {0.0, 50.0, 120.0});
    EXPECT_NEAR(r[1], 1.0, 1e-6);
}

TEST(LegEdgeProfile, BlendsFalloffAndPeak)
{
    // Segments start at 0 and 100 mm on a closed rim of 300 mm. The second runs past the end back
    // to 0, so its span is 200.
    CurlSegments two {{0.0, 100.0}, {{10.0, 12.0}, {30.0, 20.0}}};
    SegmentProfile p;
    prepareSegmentProfile(p, two, {}, 300.0, 12.0);
    ASSERT_EQ(p.spans.size(), 2u);
    EXPECT_DOUBLE_EQ(p.spans[0], 100.0);
    EXPECT_DOUBLE_EQ(p.spans[1], 200.0);
    // A blend width of 12 is split into 6 to either side of a boundary. At s = 100 the angles 10
    // and 30 thus average 20, at s = 0 the bands 12 and 20 average 16, and at s = 50 only the
    // first segment counts.
    EXPECT_DOUBLE_EQ(p.blends[0], 6.0);
    EXPECT_DOUBLE_EQ(p.maxBand, 20.0);
    EXPECT_DOUBLE_EQ(p.minPositiveBand, 12.0);
    EXPECT_NEAR(profileValueAt(p, 100.0, ProfileValue::Angle), 20.0, 1e-9) << "each side weighs 0.5";
    EXPECT_NEAR(profileValueAt(p, 0.0, ProfileValue::Band), 16.0, 1e-9);
    EXPECT_DOUBLE_EQ(profileValueAt(p, 50.0, ProfileValue::Angle), 10.0);

    CurlSegments shortPiece {{0.0, 5.0}, {{10.0, 12.0}, {30.0, 12.0}}};
    prepareSegmentProfile(p, shortPiece, {}, 300.0, 12.0);
    // 0.45 of 5 mm is 2.25 instead of 6, so the blends from the segment's two ends take up 4.5 mm
    // and do not meet inside it.
    EXPECT_DOUBLE_EQ(p.blends[1], 0.45 * 5.0) << "a short segment narrows the blend";

    struct Case {
        double peak, s, expected;
    } cases[] = {{0.5, 200.0, 30.0}, {0.5, 100.0, 0.0}, {0.5, 299.999999, 0.0}, {0.0, 100.0, 30.0},
        {0.0, 200.0, 15.0}};
    // Segment 1 runs from 100 to 300. With the peak at 0.5 the full 30 degrees sit at s = 200 and
    // fall to 0 at both ends. With the peak at 0 they sit at s = 100, and half remains at s = 200.
    for (const Case& c : cases) {
        prepareSegmentProfile(p, two, {1.0, c.peak}, 300.0, 0.0);
        EXPECT_NEAR(segmentValueAt(p, 1, ProfileValue::Angle, c.s), c.expected, 1e-5) << c.peak << " " << c.s;
    }
    // p still holds the values of the loop above, so the bad input must clear them.
    prepareSegmentProfile(p, {{0.0}, {{1.0, 1.0}, {2.0, 2.0}}}, {}, 300.0, 0.0);
    EXPECT_TRUE(p.values.empty()) << "mismatched starts and values are unusable";
}

// Tube whose single open rim carries the band. SetUp() prepares what stays the same between calls,
// and compute() overwrites weights and band. The field is kept from one compute() to the next
// within a test, which is what the reuse test relies on.
class LegEdgeBandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(buildVertexTriangles(tube.view(), adj));
        rims = extractRimLoops(tube.view());
        ASSERT_EQ(rims.size(), 1u);
        frame = computeLegFrame(tube.view(), rims[0].vertexIds);
    }
    void compute(const CurlSegments& segments)
    {
        computeCurlBand(tube.view(), adj, rims[0], {}, frame, segments, 12.0, {}, weights, band, field);
    }

    legedgetest::TriMesh tube = legTube(40.0, 200.0, 64, 40);
    VertexTriangles adj;
    std::vector<RimLoop> rims;
    LegFrame frame;
    CurlWeights weights;
    CurlBand band;
    CurlField field;
};

TEST_F(LegEdgeBandTest, WholeRimSegmentWeightsTheStripAndOrientsOutward)
{
    compute({{}, {{30.0, 12.0}}});
    ASSERT_FALSE(weights.bandIds.empty());
    // weight is indexed by mesh vertex, whereas the band's arrays run parallel to bandIds, with
    // three entries per vertex for directions. Mixing the two indices would read another vertex's
    // data.
    ASSERT_EQ(band.hingeDistance.size(), weights.bandIds.size());
    EXPECT_DOUBLE_EQ(band.maxAngle, 30.0);
    EXPECT_NEAR(weights.maxWeightSlope, 1.875 / 12.0, 1e-12);
    const int rimVertex = rims[0].vertexIds[0];
    EXPECT_FLOAT_EQ(weights.weight[rimVertex], 1.0f);
    EXPECT_FLOAT_EQ(band.hingeDistance[0], 12.0f);
    for (std::size_t i = 0; i < weights.bandIds.size(); ++i) {
        const int v = weights.bandIds[i];
        EXPECT_LT(200.0 - tube.points[3 * v + 2], 12.0) << "the strip ends at its width";
        EXPECT_FLOAT_EQ(band.angleFactor[i], 1.0f);
        // Dividing by the tube's radius makes the vertex's xy position a unit vector, so this is
        // the cosine between the normal and the radial direction.
        const double radial
            = (tube.points[3 * v] * band.normal[3 * i] + tube.points[3 * v + 1] * band.normal[3 * i + 1])
            / 40.0;
        EXPECT_GT(radial, 0.95) << "normals turn away from the leg axis";
        EXPECT_GT(band.outward[3 * i + 2], 0.95) << "outward points off the edge";
    }
    const int below = 37 * 64; // 15 mm below the rim (5 mm rings): outside the strip
    EXPECT_EQ(weights.weight[below], 0.0f);
}

TEST_F(LegEdgeBandTest, InwardWoundMeshStillGetsOutwardNormals)
{
    // Swapping two corners reverses each triangle's winding. The adjacency from SetUp() stays
    // usable, since the same triangles still meet at each vertex.
    for (std::size_t t = 0; t < tube.triangles.size(); t += 3)
        std::swap(tube.triangles[t + 1], tube.triangles[t + 2]);
    compute({{}, {{30.0, 12.0}}});
    ASSERT_FALSE(weights.bandIds.empty());
    const int v = weights.bandIds[0];
    EXPECT_GT(tube.points[3 * v] * band.normal[0] + tube.points[3 * v + 1] * band.normal[1], 0.0);
}

TEST_F(LegEdgeBandTest, FieldIsReusedOnAngleChangeAndRebuiltWhenTheRimMoves)
{
    compute({{}, {{30.0, 12.0}}});
    ASSERT_TRUE(field.valid);
    const int marked = weights.bandIds.back();
    field.outward[marked] = {7.0, 7.0, 7.0}; // a mark only a rebuild removes
    // The angle changes and even turns inward, but the band width stays 12, and the field does not
    // depend on the angle.
    compute({{}, {{-50.0, 12.0}}});
    EXPECT_EQ(field.outward[marked][0], 7.0) << "an angle change reuses the field";
    compute({{}, {{-50.0, 10.0}}});
    EXPECT_NE(field.outward[marked][0], 7.0) << "a new band limit rebuilds it";
    field.outward[marked] = {7.0, 7.0, 7.0};
    // Half a millimetre on one rim vertex must be enough to invalidate the field, although
    // segments and limits are the same as in the call before.
    tube.points[3 * rims[0].vertexIds[5] + 2] += 0.5;
    compute({{}, {{-50.0, 10.0}}});
    EXPECT_NE(field.outward[marked][0], 7.0) << "a moved rim vertex rebuilds it";

    CurlField untouched = field;
    RimLoop tiny;
    // A loop of one vertex cannot carry a band. The call must empty the weights but leave the
    // cached field's key alone.
    tiny.vertexIds = {rims[0].vertexIds[0]};
    tiny.perimeter = 1.0;
    computeCurlBand(tube.view(), adj, tiny, {}, frame, {{}, {{30.0, 12.0}}}, 12.0, {}, weights, band, field);
    EXPECT_TRUE(weights.bandIds.empty());
    EXPECT_EQ(field.keyHash, untouched.keyHash);
}

/// One band vertex at the rim of a strip of width h along +x with normal +z.
struct StripVertex {
    double h = 10.0;
    float factor = 1.0f;
    double point[3] = {0.0, 0.0, 0.0};

    // Bends the single vertex and leaves the result in point. The normal and outward direction are
    // supplied directly, so the mesh view needs no real surface. A hinge distance equal to h and a
    // weight of 1 put the vertex right on the rim.
    void curl(double maxAngle)
    {
        const double pts[3] = {0.0, 0.0, 0.0};
        const int tri[3] = {0, 0, 0};
        MeshView view {pts, 1, tri, 1};
        CurlWeights w;
        w.weight = {1.0f};
        w.bandIds = {0};
        CurlBand b;
        b.hingeDistance = {float(h)};
        b.angleFactor = {factor};
        b.band = {float(h)};
        b.outward = {1.0f, 0.0f, 0.0f};
        b.normal = {0.0f, 0.0f, 1.0f};
        b.fallbackBand = h;
        applyCurl(view, w, b, maxAngle, point);
    }
};

TEST(LegEdgeCurl, RimVertexFollowsTheBentStrip)
{
    // back is the move toward the hinge along -x and up the move along the normal. At 90 degrees a
    // 10 mm strip puts its rim at x = -4.12, z = 5.88. A negative factor flips only up, and a
    // factor of zero or a vanishing angle leaves the vertex in place.
    struct Case {
        double angle;
        float factor;
        double back, up;
    } cases[] = {
        {90.0, 1.0f, (1.0 - 0.588) * 10.0, 0.588 * 10.0},
        {180.0, 1.0f, 10.0, 0.408 * 10.0}, // rolled lip: level with the hinge line
        {45.0, 1.0f, (1.0 - 0.884) * 10.0, 0.366 * 10.0},
        {90.0, -1.0f, (1.0 - 0.588) * 10.0, -0.588 * 10.0}, // inward: mirror image
        {90.0, 0.0f, 0.0, 0.0},
        {1e-10, 1.0f, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        StripVertex v;
        v.factor = c.factor;
        v.curl(c.angle);
        EXPECT_NEAR(-v.point[0], c.back, 0.02) << c.angle << " " << c.factor;
        EXPECT_NEAR(v.point[2], c.up, 0.02) << c.angle << " " << c.factor;
    }
}

TEST(LegEdgeQuality, ClosePairsSliversFoldsAndCreases)
{
    auto wall = flatGrid(4, 4, 1.0);
    const auto other = flatGrid(4, 4, 1.0, 0.3);
    // Both walls go into one mesh, so the second wall's ids are shifted by the 25 vertices of the
    // first. No triangle joins the walls.
    const int offset = int(wall.points.size() / 3);
    wall.points.insert(wall.points.end(), other.points.begin(), other.points.end());
    for (int t : other.triangles)
        wall.triangles.push_back(t + offset);
    VertexTriangles adj;
    ASSERT_TRUE(buildVertexTriangles(wall.view(), adj));
    const auto pairs = findCloseVertexPairs(wall.view(), adj, 0.5);
    EXPECT_EQ(pairs.size(), 25u) << "each vertex faces its twin across the wall";
    for (const auto& [a, b] : pairs)
        EXPECT_EQ(b - a, offset);

    const auto single = flatGrid(4, 4, 1.0);
    VertexTriangles adjSingle;
    ASSERT_TRUE(buildVertexTriangles(single.view(), adjSingle));
    // Straight edges of 1 mm are below the 1.2 limit, so it is the connectivity and not the
    // distance that keeps these pairs out.
    EXPECT_TRUE(findCloseVertexPairs(single.view(), adjSingle, 1.2).empty())
        << "only connected neighbours are that close";

    // Lift one wall's corner: it separates from its twin and creases the plane.
    CurlWeights weights;
    weights.weight.assign(std::size_t(wall.view().pointCount), 0.0f);
    weights.weight[0] = 1.0f;
    weights.bandIds = {0};
    weights.maxBand = 10.0;
    const CurlRestState rest = captureRestState(wall.view(), adj, weights, 0.0);
    // Only triangles touching the band are captured: the two of the corner cell, whose diagonal
    // starts at vertex 0. The area still covers the whole mesh, 16 for each wall.
    EXPECT_EQ(rest.triangles.size(), 2u);
    EXPECT_EQ(rest.meshRoughness, 0.0);
    EXPECT_NEAR(rest.meshArea, 32.0, 1e-9);
    auto deformed = wall.points;
    deformed[2] += 1.0;
    const auto report = evaluateCurl(wall.view(), deformed.data(), rest, weights, 20.0, pairs);
    // The twin did not move, so the pair's separation equals the full 1 mm lift.
    EXPECT_NEAR(report.separation, 1.0, 1e-12);
    EXPECT_GT(report.creaseAngle, 0.0);
    EXPECT_EQ(report.foldedTriangles, 0);
    EXPECT_GT(report.safeAngle, 0.0);
    EXPECT_LE(report.safeAngle, 20.0 * 0.3 * 10.0 / 1.0);

    deformed[0] = 3.0; // dragged past the far corner: the triangle folds over
    deformed[2] = -5.0;
    // The rest state is reused, since the result is judged against the undeformed mesh. The empty
    // pair list leaves the wall's twins out of this check.
    const auto folded = evaluateCurl(wall.view(), deformed.data(), rest, weights, 20.0, {});
    EXPECT_GE(folded.foldedTriangles, 1);

    legedgetest::TriMesh needle;
    needle.add(0, 0, 0);
    needle.add(10, 0, 0);
    // A height of 0.01 over a base of 10 makes the triangle a sliver. Its rest normal is stored as
    // zero instead of the +z its corners would give.
    needle.add(5, 0.01, 0);
    needle.tri(0, 1, 2);
    VertexTriangles adjNeedle;
    ASSERT_TRUE(buildVertexTriangles(needle.view(), adjNeedle));
    CurlWeights all {{1.0f, 1.0f, 1.0f}, {0, 1, 2}, 1.0, 0.0};
    const auto sliverRest = captureRestState(needle.view(), adjNeedle, all, 0.0);
    ASSERT_EQ(sliverRest.slivers.size(), 1u);
    EXPECT_EQ(sliverRest.normals[0][2], 0.0);
}

TEST(LegEdgeScreen, PickingAndDragging)
{
    // Each handle is x, y and depth. From (99, 100) handle 0 is 1 px away and handle 1 is 4 px
    // away but has the smaller depth. The last argument widens the choice to handles nearly as
    // close; at 0 the closest one wins regardless of depth.
    const double handles[] = {100, 100, 0.5, 103, 100, 0.2, 300, 300, 0.0};
    EXPECT_EQ(pickHandle(handles, 3, 99, 100, 36, 6), 1) << "the handle in front wins among near ones";
    EXPECT_EQ(pickHandle(handles, 3, 99, 100, 36, 0), 0);
    EXPECT_EQ(pickHandle(handles, 3, 200, 200, 36, 6), -1);
    EXPECT_EQ(pickHandle(nullptr, 3, 99, 100, 36, 6), -1);

    const double along[] = {4.0, 0.0};
    const DragDelta d = dragToAngleDelta(along, 20.0, 7.0, 0.5, 1.0);
    EXPECT_FALSE(d.blocked);
    // The drag is projected onto the handle's direction and divided by its squared length: (20 · 4
    // + 7 · 0) / 16 = 5. The sideways 7 px have no effect.
    EXPECT_DOUBLE_EQ(d.delta, 0.25 * 20.0);
    // The handle's direction is 4 px long on screen, shorter than the 5 now required, so the drag
    // is blocked and the delta stays 0.
    const DragDelta blocked = dragToAngleDelta(along, 20.0, 7.0, 0.5, 5.0);
    EXPECT_TRUE(blocked.blocked);
    EXPECT_EQ(blocked.delta, 0.0);
}

} // namespace

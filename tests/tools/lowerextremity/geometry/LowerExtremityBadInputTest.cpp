// The lower-extremity kernels (anchor extension, limb lengthening, toe cap,
// leg edge curl) on meshes and parameters no limb scan should have: each
// refuses in its own terms (null, empty rings, an invalid adjacency, the
// default frame), none crashes, hangs or throws, every result it does give
// is finite, and the input keeps its bytes.

#include "tools/lowerextremity/geometry/AnchorExtensionGeometry.h"
#include "tools/lowerextremity/geometry/LegEdgeCurlDeformation.h"
#include "tools/lowerextremity/geometry/LimbLengtheningGeometry.h"
#include "tools/lowerextremity/geometry/MagneticSnap.h"
#include "tools/lowerextremity/geometry/ToeCapBox.h"
#include "tools/lowerextremity/geometry/ToeCapJoin.h"

#include "scene/GeometryInputChecks.h"
#include "support/LimbBadInputCases.h"
#include "support/ToeCapFixtures.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// A named namespace: the unity build joins this file with its neighbours,
// whose anonymous helpers have the same names.
namespace lowerextremitybadinput {

using namespace testsupport::badinput;

// NaN compares false with every number, so a plain range test such as "value < limit" does not
// single it out. It has to be tried apart from the infinities.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Used both as a bad argument and, negated, as the start value of a search for a maximum.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Null passes because a refusal is a proper answer. Where a refusal is required, the tests ask for
// it separately.
bool finiteOrNull(vtkPolyData* mesh)
{
    return !mesh || geom::allPointsFinite(mesh);
}

// An empty ring passes, since all_of is true for an empty range. As with null meshes, being finite
// and being refused are two separate checks.
bool finiteRing(const std::vector<AnchorPoint>& ring)
{
    return std::all_of(ring.begin(), ring.end(), [](const AnchorPoint& p) { return geom::finitePoint(p); });
}

TEST(LowerExtremityBadInputTest, AnchorAndLengtheningRefuseMeshesOutOfBounds)
{
    const auto base = standingLimb();
    // These rings come from the sound limb and are reused for each bad mesh. The shell builder
    // then cannot refuse because of its rings and has to judge the mesh itself.
    const AnchorLoftRings goodRings = AnchorRingBuilder().buildLoftRings(
        AnchorContourFinder().findCutContour(base, 0.0, -20.0), 0.0, 0.0, 25.0, 20.0, -20.0);
    // Empty rings would make the shell null for a reason that has nothing to do with the mesh, and
    // the checks below would prove nothing.
    ASSERT_FALSE(goodRings.limbRing.empty());
    for (const NamedMesh& c : limbCases(base)) {
        SCOPED_TRACE(c.name);
        // Taken before the first call and compared after the last one, so a change made by any of
        // the calls in between shows up.
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        std::vector<AnchorPoint> contour;
        ASSERT_NO_THROW(contour = AnchorContourFinder().findCutContour(c.mesh, 0.0, -20.0));
        AnchorLoftRings rings;
        // The contour is passed on even when the finder refused and left it empty, so the ring
        // builder must take an empty contour without throwing.
        ASSERT_NO_THROW(rings = AnchorRingBuilder().buildLoftRings(contour, 0.0, 0.0, 25.0, 20.0, -20.0));
        vtkSmartPointer<vtkPolyData> shell;
        // The shell over rings found on the sound limb: the surface distance
        // to a model with an infinite point used to crash here.
        ASSERT_NO_THROW(shell = AnchorShellBuilder().buildConnectionShell(c.mesh, goodRings, 0, 0, 25, 20));
        vtkSmartPointer<vtkPolyData> lengthened, plane;
        ASSERT_NO_THROW(lengthened = limb::buildLengthenedMesh(c.mesh, 100.0, 20.0));
        ASSERT_NO_THROW(plane = limb::makeCutPlane(c.mesh, 100.0));

        // This holds for each case, refused or not. A mesh that is odd but within bounds may give
        // a result or none, as long as no coordinate is NaN or infinite.
        EXPECT_TRUE(finiteRing(contour) && finiteRing(rings.limbRing) && finiteRing(rings.blockRing));
        EXPECT_TRUE(finiteOrNull(shell) && finiteOrNull(lengthened) && finiteOrNull(plane));
        // Only meshes with points out of bounds must be refused, and then by the contour, the
        // shell, the lengthening and the cut plane alike.
        if (outOfBounds(c.name)) {
            EXPECT_TRUE(contour.empty());
            EXPECT_FALSE(shell);
            EXPECT_FALSE(lengthened);
            EXPECT_FALSE(plane);
        }
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(LowerExtremityBadInputTest, AnchorAndLengtheningRefuseParametersThatAreNotNumbers)
{
    const auto leg = standingLimb();
    const MeshSnapshot before = MeshSnapshot::of(leg);
    const AnchorContourFinder finder;
    const AnchorRingBuilder ringBuilder;
    const AnchorShellBuilder shellBuilder;
    const auto contour = finder.findCutContour(leg, 0.0, -20.0);
    const auto rings = ringBuilder.buildLoftRings(contour, 0.0, 0.0, 25.0, 20.0, -20.0);
    // The same arguments are used below with one value spoilt at a time. As they build here, a
    // null further down is due to that one value.
    ASSERT_TRUE(shellBuilder.buildConnectionShell(leg, rings, 0.0, 0.0, 25.0, 20.0))
        << "the sound case builds";

    for (const double bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(finder.findCutContour(leg, bad, -20.0).empty());
        EXPECT_TRUE(finder.findCutContour(leg, 0.0, bad).empty());
        EXPECT_TRUE(ringBuilder.buildLoftRings(contour, bad, 0.0, 25.0, 20.0, -20.0).limbRing.empty());
        EXPECT_TRUE(ringBuilder.buildLoftRings(contour, 0.0, 0.0, bad, 20.0, -20.0).limbRing.empty());
        EXPECT_TRUE(ringBuilder.buildLoftRings(contour, 0.0, 0.0, 25.0, 20.0, bad).limbRing.empty());
        // A fresh copy in each pass keeps the spoilt value single. One bad coordinate in one point
        // must be enough for the whole contour to be refused.
        auto badContour = contour;
        badContour[1][0] = bad;
        EXPECT_TRUE(ringBuilder.buildLoftRings(badContour, 0.0, 0.0, 25.0, 20.0, -20.0).limbRing.empty());
        auto badRings = rings;
        // The spoilt value sits in the third coordinate of the fourth block point, so a check of
        // the first point or of x alone would miss it.
        badRings.blockRing[3][2] = bad;
        EXPECT_FALSE(shellBuilder.buildConnectionShell(leg, badRings, 0.0, 0.0, 25.0, 20.0));
        EXPECT_FALSE(shellBuilder.buildConnectionShell(leg, rings, bad, 0.0, 25.0, 20.0));
        EXPECT_FALSE(shellBuilder.buildConnectionShell(leg, rings, 0.0, 0.0, 25.0, bad));

        EXPECT_FALSE(limb::buildLengthenedMesh(leg, bad, 20.0));
        EXPECT_FALSE(limb::buildLengthenedMesh(leg, 100.0, bad));
        EXPECT_FALSE(limb::makeCutPlane(leg, bad));
        // This function answers with a count and has no null to give. Plus infinity runs into the
        // upper limit of 600. Minus infinity and NaN both fail "bad > 0.0" and give the minimum of
        // 1.
        EXPECT_EQ(limb::lengtheningBandCount(leg, bad), bad > 0.0 ? 600 : 1);
    }
    // 1e9 is a finite number, so a test for NaN and infinity lets it through. The refusal needs a
    // limit on size as well.
    EXPECT_FALSE(limb::buildLengthenedMesh(leg, 100.0, 1e9)) << "a gap of a thousand kilometres";
    // Each coordinate is still finite here and only the number of points differs between the two
    // rings, which must be reason enough to refuse.
    auto unequal = rings;
    unequal.blockRing.pop_back();
    EXPECT_FALSE(shellBuilder.buildConnectionShell(leg, unequal, 0.0, 0.0, 25.0, 20.0));
    EXPECT_TRUE(MeshSnapshot::of(leg) == before);
}

TEST(LowerExtremityBadInputTest, ToeCapMeasuresWithoutAStrayVertexAndRefusesTheRest)
{
    const auto foot = testsupport::footBlock();
    const testsupport::ToeCapPlane plane;
    toecap::ToeCapBoxMetrics sound;
    // Built from the sound foot and handed to each join below, so that a refused join is down to
    // the foot mesh and not to the box.
    const auto goodBox = toecap::buildToeCapBox(
        foot, plane.origin, plane.across, plane.normal, {}, &plane.centroidOffset, &sound);
    ASSERT_TRUE(goodBox);
    for (const NamedMesh& c : limbCases(foot)) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        toecap::ToeCapBoxMetrics metrics;
        vtkSmartPointer<vtkPolyData> box, joined;
        ASSERT_NO_THROW(box = toecap::buildToeCapBox(c.mesh, plane.origin, plane.across, plane.normal, {},
                            &plane.centroidOffset, &metrics));
        ASSERT_NO_THROW(joined = toecap::joinToeCapToFoot(
                            c.mesh, goodBox, plane.origin, plane.normal, plane.across, 15.0, true));
        EXPECT_TRUE(finiteOrNull(box) && finiteOrNull(joined));
        // This works both ways: a refused box must leave the metrics invalid, and a box that was
        // built must come with valid ones.
        EXPECT_EQ(metrics.valid, box != nullptr) << "metrics come with a box only";
        // A stray vertex is out of bounds too, but the box may still be measured without it, so
        // those cases are let off here. They only have to be finite.
        if (outOfBounds(c.name) && !c.name.starts_with("stray")) {
            EXPECT_FALSE(box);
        }
        // The join has no such exception: it refuses the stray cases along with the rest.
        if (outOfBounds(c.name)) {
            EXPECT_FALSE(joined);
        }
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

/// `mesh` with a scanner's stray vertex at (x, y, z) joined by a sliver to
/// the triangle farthest along +y (the toes' face of the foot block).
vtkSmartPointer<vtkPolyData> withStrayVertexOnTheToes(vtkPolyData* mesh, double x, double y, double z)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // Points and a cell are appended below, so the copy must own its arrays. A shallow copy would
    // share them with the caller's mesh.
    out->DeepCopy(mesh);
    vtkIdType best = 0;
    // Starting at minus infinity lets the first cell win whatever its y, so meshes lying wholly at
    // negative y work too.
    double bestY = -kInf;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < out->GetNumberOfCells(); ++c) {
        out->GetCellPoints(c, ids);
        double y0 = 0.0;
        // Adds up each corner's share, which gives the mean y of the cell: corners at 240, 240 and
        // 210 give 80 + 80 + 70 = 230.
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
            y0 += out->GetPoint(ids->GetId(k))[1] / double(ids->GetNumberOfIds());
        // The strict comparison keeps the first of several equally far cells, so the choice is the
        // same on each run.
        if (y0 > bestY) {
            bestY = y0;
            best = c;
        }
    }
    // The list still holds the corners of the last cell visited, so the winner's corners must be
    // fetched again.
    out->GetCellPoints(best, ids);
    const vtkIdType stray = out->GetPoints()->InsertNextPoint(x, y, z);
    // The shared edge is taken from corner 1 to corner 0, against its direction in the chosen
    // triangle. Neighbours that face the same way run along a common edge in opposite directions.
    const vtkIdType tri[3] = {ids->GetId(1), ids->GetId(0), stray};
    out->GetPolys()->InsertNextCell(3, tri);
    out->Modified();
    return out;
}

TEST(LowerExtremityBadInputTest, AStrayVertexAboveTheToesDoesNotRaiseTheToeCap)
{
    const auto foot = testsupport::footBlock();
    const testsupport::ToeCapPlane plane;
    toecap::ToeCapBoxMetrics sound, stray;
    ASSERT_TRUE(toecap::buildToeCapBox(
        foot, plane.origin, plane.across, plane.normal, {}, &plane.centroidOffset, &sound));
    // At y 230 the vertex lies in front of the cut plane among the toes, but at a height of 1000
    // far above them. If it were measured as part of the toes, it would lift the roof of the box
    // with it.
    const auto scan = withStrayVertexOnTheToes(foot, 0.0, 230.0, 1000.0);
    const MeshSnapshot before = MeshSnapshot::of(scan);
    ASSERT_TRUE(toecap::buildToeCapBox(
        scan, plane.origin, plane.across, plane.normal, {}, &plane.centroidOffset, &stray));
    // 0.5 mm: the far-point rule leaves the toes' points as they were, so the
    // box differs only by the sliver's cut edge, if at all.
    EXPECT_NEAR(stray.tipHeightMm, sound.tipHeightMm, 0.5);
    EXPECT_NEAR(stray.mouthHeightMm, sound.mouthHeightMm, 0.5);
    EXPECT_NEAR(stray.widthMm, sound.widthMm, 0.5);
    EXPECT_TRUE(MeshSnapshot::of(scan) == before);
}

TEST(LowerExtremityBadInputTest, ToeCapRefusesPlanesAndShapesThatAreNotNumbers)
{
    const auto foot = testsupport::footBlock();
    const testsupport::ToeCapPlane plane;
    const auto box
        = toecap::buildToeCapBox(foot, plane.origin, plane.across, plane.normal, {}, &plane.centroidOffset);
    ASSERT_TRUE(box);
    const MeshSnapshot footBefore = MeshSnapshot::of(foot), boxBefore = MeshSnapshot::of(box);
    for (const double bad : {kNaN, kInf}) {
        SCOPED_TRACE(bad);
        // Only x is bad, the other two being ordinary numbers, so a point must be refused for a
        // single coordinate. The same value serves as origin, across direction, normal and
        // centroid offset in turn.
        const toecap::Vec3 badPoint {bad, 190.0, 10.0};
        EXPECT_FALSE(toecap::buildToeCapBox(foot, badPoint, plane.across, plane.normal, {}));
        EXPECT_FALSE(toecap::buildToeCapBox(foot, plane.origin, badPoint, plane.normal, {}));
        EXPECT_FALSE(toecap::buildToeCapBox(foot, plane.origin, plane.across, badPoint, {}));
        EXPECT_FALSE(toecap::buildToeCapBox(foot, plane.origin, plane.across, plane.normal, {}, &badPoint));
        // Pointers to members let one loop spoil one field at a time while the others keep their
        // defaults, so no field can hide behind another's refusal.
        for (double toecap::ToeCapShapeParams::*field : {&toecap::ToeCapShapeParams::clearanceMm,
                 &toecap::ToeCapShapeParams::widthMm, &toecap::ToeCapShapeParams::lengthMm,
                 &toecap::ToeCapShapeParams::edgeRadiusMm, &toecap::ToeCapShapeParams::tipHeightMm}) {
            toecap::ToeCapShapeParams shape;
            shape.*field = bad;
            EXPECT_FALSE(toecap::buildToeCapBox(foot, plane.origin, plane.across, plane.normal, shape));
        }
        // Foot and box are both sound here, which leaves the plane, and in the next call the
        // length argument, as the only cause of a refusal.
        EXPECT_FALSE(toecap::joinToeCapToFoot(foot, box, badPoint, plane.normal, plane.across, 15.0, true));
        EXPECT_FALSE(
            toecap::joinToeCapToFoot(foot, box, plane.origin, plane.normal, plane.across, bad, true));
    }
    // Checked once after all the refusals: neither the foot nor the box may have been altered on
    // the way to one.
    EXPECT_TRUE(MeshSnapshot::of(foot) == footBefore);
    EXPECT_TRUE(MeshSnapshot::of(box) == boxBefore);
}

/// The points and triangles of a polydata as the leg edge curl views them.
struct ViewArrays {
    // Coordinates lie flat as x, y, z for each point, and the triangles as three point ids each.
    // They are copies, so the VTK mesh is not touched by the curl.
    std::vector<double> points;
    std::vector<int> triangles;
    explicit ViewArrays(vtkPolyData* mesh)
    {
        for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
            double p[3];
            mesh->GetPoint(i, p);
            points.insert(points.end(), p, p + 3);
        }
        if (vtkCellArray* polys = mesh->GetPolys()) {
            vtkNew<vtkIdList> ids;
            // Each polygon is split as a fan from its first corner: a quad a-b-c-d gives a-b-c and
            // a-c-d, and a cell with fewer than three corners gives nothing. Ids are passed on
            // unchecked, so a bad one reaches the curl code as it is.
            for (polys->InitTraversal(); polys->GetNextCell(ids);)
                for (vtkIdType k = 2; k < ids->GetNumberOfIds(); ++k)
                    triangles.insert(
                        triangles.end(), {int(ids->GetId(0)), int(ids->GetId(k - 1)), int(ids->GetId(k))});
        }
    }
    // The view only points into the two vectors. It is valid while this object lives and neither
    // vector is resized. Counts are in points and triangles, so 12 coordinates are 4 points.
    legedge::MeshView view() const
    {
        return {points.data(), int(points.size() / 3), triangles.data(), int(triangles.size() / 3)};
    }
};

TEST(LowerExtremityBadInputTest, LegEdgeCurlRefusesPointsOutOfBoundsAndAnglesThatAreNotNumbers)
{
    const auto base = standingLimb();
    for (const NamedMesh& c : limbCases(base)) {
        SCOPED_TRACE(c.name);
        const ViewArrays arrays(c.mesh);
        const std::vector<double> pointsBefore = arrays.points;
        const legedge::MeshView view = arrays.view();
        const auto rims = legedge::extractRimLoops(view);
        legedge::VertexTriangles adjacency;
        const bool built = legedge::buildVertexTriangles(view, adjacency);
        // Called even when the adjacency could not be built, because it has to cope with an
        // invalid one and return no pairs.
        const auto pairs = legedge::findCloseVertexPairs(view, adjacency, 4.0);
        if (outOfBounds(c.name)) {
            EXPECT_TRUE(rims.empty());
            EXPECT_FALSE(built);
            EXPECT_TRUE(pairs.empty());
        }
        // The curl needs a rim to start from and a valid adjacency. Refused meshes, and those
        // without an open rim, have nothing more to try.
        if (rims.empty() || !built)
            continue;
        const legedge::LegFrame frame = legedge::computeLegFrame(view, rims[0].vertexIds);
        EXPECT_TRUE(geom::finitePoint(frame.origin) && geom::finitePoint(frame.axis));
        // The ordinary angle shows that the path works on this mesh, while NaN must leave the band
        // empty.
        for (const double angle : {30.0, kNaN}) {
            legedge::CurlSegments segments;
            segments.values = {{angle, 15.0}};
            legedge::CurlWeights weights;
            legedge::CurlBand band;
            legedge::CurlField field;
            legedge::computeCurlBand(
                view, adjacency, rims[0], {}, frame, segments, 10.0, {}, weights, band, field);
            // The curl writes into this copy, which starts out as the undeformed points. Vertices
            // it does not move therefore keep finite values where the mesh had them.
            std::vector<double> deformed = arrays.points;
            legedge::applyCurl(view, weights, band, band.maxAngle, deformed.data());
            // The applied angle is a separate argument from the one the band was computed with, so
            // it gets its own NaN, on top of the points already deformed.
            legedge::applyCurl(view, weights, band, kNaN, deformed.data());
            EXPECT_TRUE(
                std::all_of(deformed.begin(), deformed.end(), [](double v) { return std::isfinite(v); }));
            if (std::isnan(angle)) {
                EXPECT_TRUE(weights.bandIds.empty());
            }
        }
        EXPECT_EQ(arrays.points, pointsBefore);
    }
}

TEST(LowerExtremityBadInputTest, MagneticSnapIgnoresAPointerOffsetThatIsNotANumber)
{
    MagneticSnap snap;
    snap.begin(0.0);
    EXPECT_DOUBLE_EQ(snap.filter(3.0), 3.0);
    // Had the NaN been stored as the last position, later results would be NaN too, as it spreads
    // through arithmetic. The next line shows that it was not: 4.8 is still drawn to 5.
    EXPECT_DOUBLE_EQ(snap.filter(kNaN), 3.0) << "the handle stays where it was";
    EXPECT_DOUBLE_EQ(snap.filter(4.8), 5.0) << "and the grid still catches afterwards";
    MagneticSnap broken;
    // Here the setting is bad and not the pointer. The filter then hands back 7.3 unchanged,
    // without snapping and without returning NaN.
    broken.decay = kNaN;
    broken.begin(0.0);
    EXPECT_DOUBLE_EQ(broken.filter(7.3), 7.3) << "no usable grid: the pointer itself";
}

} // namespace lowerextremitybadinput

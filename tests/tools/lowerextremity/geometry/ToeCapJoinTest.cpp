// Joining the toe box to the cut foot: the closed result, the preview parts,
// and the loop helpers the band is built from.

#include "tools/lowerextremity/geometry/ToeCapJoin.h"
#include "support/MeshMeasures.h"
#include "support/ToeCapFixtures.h"
#include "tools/geom/StrapSlotGeometry.h"
#include "tools/lowerextremity/ApplyTransformToMesh.h"
#include "tools/lowerextremity/geometry/ToeCapBox.h"

#include <gtest/gtest.h>

#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkStaticPointLocator.h>

#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkTransform.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using testsupport::footBlock;
using toecap::ToeLoop;
using toecap::Vec3;
// The four names below are references to members of this object, so it must be declared before
// them. Both join tests take their plane from here.
const testsupport::ToeCapPlane kJoinPlane;
const Vec3& kJoinOrigin = kJoinPlane.origin;
const Vec3& kJoinNormal = kJoinPlane.normal;
const Vec3& kJoinAcross = kJoinPlane.across;
const Vec3& kJoinCentroidOffset = kJoinPlane.centroidOffset;

// Counts the regions that are connected through shared point ids. Surfaces whose points merely
// coincide still count apart, so a result of 1 shows that the seams' points were really merged.
int pieces(vtkPolyData* mesh)
{
    vtkNew<vtkPolyDataConnectivityFilter> c;
    c->SetInputData(mesh);
    c->SetExtractionModeToAllRegions();
    c->Update();
    return c->GetNumberOfExtractedRegions();
}

// The corners run counterclockwise seen from +z, which gives the loop a positive signed area. The
// ids stay empty; a test that stitches loops has to fill them in.
ToeLoop square(double side, double z)
{
    ToeLoop loop;
    loop.points = {{0, 0, z}, {side, 0, z}, {side, side, z}, {0, side, z}};
    return loop;
}

TEST(ToeCapJoinTest, FinalModeGivesOneClosedFootAndPreviewOnlyBandAndBox)
{
    auto foot = footBlock();
    auto box = toecap::buildToeCapBox(foot, kJoinOrigin, kJoinAcross, kJoinNormal, {}, &kJoinCentroidOffset);
    ASSERT_TRUE(box);

    auto joined = toecap::joinToeCapToFoot(foot, box, kJoinOrigin, kJoinNormal, kJoinAcross, 15.0, true);
    ASSERT_TRUE(joined);
    EXPECT_EQ(testsupport::openOrNonManifoldEdges(joined), 0) << "both seams merged";
    EXPECT_EQ(pieces(joined), 1);
    // VTK orders the bounds as x min, x max, y min, y max, z min, z max, so b[2] and b[3] are the
    // heel and toe ends of a foot that lies along y.
    double b[6];
    joined->GetBounds(b);
    EXPECT_NEAR(b[2], 0.0, 1e-6) << "the heel stays";
    EXPECT_GT(b[3], 240.0) << "the box covers the toes";

    // Only the last argument differs from the call above. Without the final mode the foot itself
    // is left out, so the lowest y is 175 instead of the heel's 0.
    auto preview = toecap::joinToeCapToFoot(foot, box, kJoinOrigin, kJoinNormal, kJoinAcross, 15.0, false);
    ASSERT_TRUE(preview);
    preview->GetBounds(b);
    EXPECT_NEAR(b[2], 190.0 - 15.0, 1e-3) << "the band starts one band length behind the plane";
    EXPECT_GT(testsupport::openOrNonManifoldEdges(preview), 0) << "open where the foot would continue";

    EXPECT_FALSE(toecap::joinToeCapToFoot(foot, nullptr, kJoinOrigin, kJoinNormal, kJoinAcross, 15.0, true));
    // Passing the normal as the across direction too leaves no second axis to measure a loop in,
    // and the join answers with null.
    EXPECT_FALSE(toecap::joinToeCapToFoot(foot, box, kJoinOrigin, kJoinNormal, kJoinNormal, 15.0, true));
    const Vec3 pastToes {0.0, 400.0, 0.0};
    EXPECT_FALSE(toecap::joinToeCapToFoot(foot, box, pastToes, kJoinNormal, kJoinAcross, 15.0, true))
        << "the box does not reach a plane beyond it";
}

/// The shortest distance between two points of `mesh`.
double closestPair(vtkPolyData* mesh)
{
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    vtkNew<vtkIdList> nearest;
    double closest = 1e300;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3], q[3];
        mesh->GetPoint(i, p);
        // Two neighbours are requested because the query point is in the locator itself. It is
        // skipped by id and not by distance, so a second point at the same place still counts and
        // yields 0.
        locator->FindClosestNPoints(2, p, nearest);
        for (vtkIdType k = 0; k < nearest->GetNumberOfIds(); ++k)
            if (nearest->GetId(k) != i) {
                mesh->GetPoint(nearest->GetId(k), q);
                closest = std::min(closest, std::sqrt(vtkMath::Distance2BetweenPoints(p, q)));
            }
    }
    return closest;
}

TEST(ToeCapJoinTest, CapsFromPlanesAFractionOfAMillimetreApartStayManifoldThroughASlotCut)
{
    // Landmarks picked a fraction of a millimetre elsewhere move the cut
    // plane by as much. The contoured box once had corners a few thousandths
    // of a millimetre apart wherever the box's level passed next to a sample
    // of its field, and a strap slot cut anywhere on the capped foot merged
    // them into repeated faces and edges of four triangles.
    const std::array<Vec3, 6> shifts {{{0.0, 0.0, 0.0}, {0.0, 0.004, 0.0}, {0.013, 0.0, 0.0},
        {0.0, 0.05, 0.021}, {-0.12, 0.17, 0.0}, {0.31, -0.26, 0.09}}};
    for (const Vec3& shift : shifts) {
        SCOPED_TRACE(
            testing::Message() << "plane moved by " << shift[0] << ", " << shift[1] << ", " << shift[2]);
        const Vec3 origin {kJoinOrigin[0] + shift[0], kJoinOrigin[1] + shift[1], kJoinOrigin[2] + shift[2]};
        // The offset loses what the origin gains, so their sum stays put: a shift of 0.17 along y
        // adds 0.17 to the origin and takes 0.17 off the offset. Only the cut plane moves between
        // the cases.
        const Vec3 offset {kJoinCentroidOffset[0] - shift[0], kJoinCentroidOffset[1] - shift[1],
            kJoinCentroidOffset[2] - shift[2]};
        auto foot = footBlock();
        auto box = toecap::buildToeCapBox(foot, origin, kJoinAcross, kJoinNormal, {}, &offset);
        ASSERT_TRUE(box);
        EXPECT_GT(closestPair(box), 0.01) << "box corners next to each other";
        auto capped = toecap::joinToeCapToFoot(foot, box, origin, kJoinNormal, kJoinAcross, 15.0, true);
        ASSERT_TRUE(capped);
        EXPECT_EQ(testsupport::openOrNonManifoldEdges(capped), 0);
        EXPECT_EQ(capped->GetNumberOfLines(), 0) << "faces collapsed by the seams' merge";
        StrapSlot slot;
        slot.position = {0.0, 100.0, 60.0};
        slot.normal = {0.0, 0.0, 1.0};
        slot.direction = {1.0, 0.0, 0.0};
        auto slotted = splint::cutStrapSlots(capped, {slot});
        ASSERT_TRUE(slotted);
        // A slot leaves open edges on purpose, so only edges with more than two faces are counted
        // here. With none of those, the count above zero further down must come from the slot's
        // own rim.
        EXPECT_EQ(testsupport::nonManifoldEdges(slotted), 0);
        EXPECT_EQ(testsupport::repeatedTriangles(slotted), 0);
        EXPECT_GT(testsupport::openOrNonManifoldEdges(slotted), 0) << "the slot was not cut";
    }
}

TEST(ToeCapJoinTest, LoopHelpers)
{
    const ToeLoop sq = square(10.0, 0.0);
    EXPECT_DOUBLE_EQ(toecap::loopSignedArea(sq), 100.0);
    EXPECT_DOUBLE_EQ(toecap::loopPerimeter(sq), 40.0);

    // A perimeter of 40 in 8 steps puts a point every 5 along the loop. Point 5 lies at 25,
    // halfway back along the third side, and point 6 at 30, on the corner (0, 10).
    const ToeLoop eight = toecap::resampleLoop(sq, 8);
    ASSERT_EQ(eight.points.size(), 8u);
    EXPECT_EQ(eight.points[1], (Vec3 {5, 0, 0}));
    EXPECT_EQ(eight.points[5], (Vec3 {5, 10, 0}));
    EXPECT_EQ(eight.points[6], (Vec3 {0, 10, 0}));

    ToeLoop shifted = toecap::resampleLoop(sq, 8);
    // The loop now starts at its old point 3, (10, 5, 0), and the alignment has to turn it back to
    // the corner where the reference starts.
    std::rotate(shifted.points.begin(), shifted.points.begin() + 3, shifted.points.end());
    toecap::alignLoopStart(shifted, eight);
    EXPECT_EQ(shifted.points[0], eight.points[0]);

    ToeLoop p = square(10.0, 0.0);
    // Both loops must index one common list of points: p takes ids 0 to 3 and q takes 4 to 9. Each
    // triangle of the band uses up one edge of either loop, hence 4 + 6 = 10.
    p.ids = {0, 1, 2, 3};
    ToeLoop q = toecap::resampleLoop(square(10.0, 1.0), 6);
    for (vtkIdType i = 0; i < 6; ++i)
        q.ids.push_back(4 + i);
    vtkNew<vtkCellArray> cells;
    toecap::stitchLoops(p, q, cells);
    EXPECT_EQ(cells->GetNumberOfCells(), 10) << "nP + nQ triangles";
}

} // namespace

// Joining the toe box to the cut foot: the closed result, the preview parts,
// and the loop helpers the band is built from.

#include "tools/lowerextremity/geometry/ToeCapJoin.h"
#include "support/ToeCapFixtures.h"
#include "tools/lowerextremity/ApplyTransformToMesh.h"
#include "tools/lowerextremity/geometry/ToeCapBox.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkTransform.h>

#include <algorithm>
#include <cmath>

namespace {

using testsupport::footBlock;
using toecap::ToeLoop;
using toecap::Vec3;
const testsupport::ToeCapPlane kJoinPlane;
const Vec3& kJoinOrigin = kJoinPlane.origin;
const Vec3& kJoinNormal = kJoinPlane.normal;
const Vec3& kJoinAcross = kJoinPlane.across;
const Vec3& kJoinCentroidOffset = kJoinPlane.centroidOffset;

int pieces(vtkPolyData* mesh)
{
    vtkNew<vtkPolyDataConnectivityFilter> c;
    c->SetInputData(mesh);
    c->SetExtractionModeToAllRegions();
    c->Update();
    return c->GetNumberOfExtractedRegions();
}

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
    double b[6];
    joined->GetBounds(b);
    EXPECT_NEAR(b[2], 0.0, 1e-6) << "the heel stays";
    EXPECT_GT(b[3], 240.0) << "the box covers the toes";

    auto preview = toecap::joinToeCapToFoot(foot, box, kJoinOrigin, kJoinNormal, kJoinAcross, 15.0, false);
    ASSERT_TRUE(preview);
    preview->GetBounds(b);
    EXPECT_NEAR(b[2], 190.0 - 15.0, 1e-3) << "the band starts one band length behind the plane";
    EXPECT_GT(testsupport::openOrNonManifoldEdges(preview), 0) << "open where the foot would continue";

    EXPECT_FALSE(toecap::joinToeCapToFoot(foot, nullptr, kJoinOrigin, kJoinNormal, kJoinAcross, 15.0, true));
    EXPECT_FALSE(toecap::joinToeCapToFoot(foot, box, kJoinOrigin, kJoinNormal, kJoinNormal, 15.0, true));
    const Vec3 pastToes {0.0, 400.0, 0.0};
    EXPECT_FALSE(toecap::joinToeCapToFoot(foot, box, pastToes, kJoinNormal, kJoinAcross, 15.0, true))
        << "the box does not reach a plane beyond it";
}

TEST(ToeCapJoinTest, LoopHelpers)
{
    const ToeLoop sq = square(10.0, 0.0);
    EXPECT_DOUBLE_EQ(toecap::loopSignedArea(sq), 100.0);
    EXPECT_DOUBLE_EQ(toecap::loopPerimeter(sq), 40.0);

    const ToeLoop eight = toecap::resampleLoop(sq, 8);
    ASSERT_EQ(eight.points.size(), 8u);
    EXPECT_EQ(eight.points[1], (Vec3 {5, 0, 0}));
    EXPECT_EQ(eight.points[5], (Vec3 {5, 10, 0}));
    EXPECT_EQ(eight.points[6], (Vec3 {0, 10, 0}));

    ToeLoop shifted = toecap::resampleLoop(sq, 8);
    std::rotate(shifted.points.begin(), shifted.points.begin() + 3, shifted.points.end());
    toecap::alignLoopStart(shifted, eight);
    EXPECT_EQ(shifted.points[0], eight.points[0]);

    ToeLoop p = square(10.0, 0.0);
    p.ids = {0, 1, 2, 3};
    ToeLoop q = toecap::resampleLoop(square(10.0, 1.0), 6);
    for (vtkIdType i = 0; i < 6; ++i)
        q.ids.push_back(4 + i);
    vtkNew<vtkCellArray> cells;
    toecap::stitchLoops(p, q, cells);
    EXPECT_EQ(cells->GetNumberOfCells(), 10) << "nP + nQ triangles";
}

} // namespace

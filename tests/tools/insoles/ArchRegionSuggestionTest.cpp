/*
 * Checks the path from foot landmarks to an arch region on the sole. suggestArchOutline turns a
 * landmark snapshot into a closed outline of 2D points, forward position first and sideways
 * position second, and the projection functions then bring such points onto the surface through a
 * cell locator. The Catmull-Rom sampling and the polygon mask are exercised separately on small
 * squares. The tests share one constant foot frame, so the expected numbers can be read directly
 * as x and y.
 */
#include "tools/insoles/ArchRegionSuggestion.h"
#include "support/ArchedSole.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <cmath>

namespace {

using insoles::FootPoint;
using insoles::InsolesArchRegion;
using insoles::OutlinePoint;

const insoles::FootFrame kSuggestFrame = testsupport::archedSoleFrame();

insoles::FootLandmarkSnapshot heads(const FootPoint& first, const FootPoint& fifth)
{
    // With the heel at the origin, a head's x is its distance in front of the heel and its y its
    // sideways offset, which keeps the expected values easy to work out by hand.
    insoles::FootLandmarkSnapshot s;
    s.points[insoles::Heel] = FootPoint {0, 0, 0};
    s.points[insoles::FirstMetatarsalHead] = first;
    s.points[insoles::FifthMetatarsalHead] = fifth;
    return s;
}

TEST(ArchRegionSuggestionTest, OutlineNeedsTwoHeadsInFrontAndApart)
{
    insoles::FootLandmarkSnapshot missing;
    missing.points[insoles::FirstMetatarsalHead] = FootPoint {180, 30, 0};
    const struct {
        const char* name;
        insoles::FootLandmarkSnapshot landmarks;
    } cases[] = {
        {"fifth head missing", missing},
        {"head at the heel", heads({0.5, 30, 0}, {170, -30, 0})},
        {"heads not apart", heads({180, 0.2, 0}, {170, -0.5, 0})},
    };
    // An empty outline is the refusal. The second case has a head only 0.5 in front of the heel,
    // the third has heads only 0.7 apart sideways, and both sides must refuse alike.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(
            insoles::suggestArchOutline(c.landmarks, kSuggestFrame, InsolesArchRegion::Medial).empty());
        EXPECT_TRUE(
            insoles::suggestArchOutline(c.landmarks, kSuggestFrame, InsolesArchRegion::Lateral).empty());
    }
}

TEST(ArchRegionSuggestionTest, OutlinesLieOnTheirSideAndTheApexStaysWithinTheRegion)
{
    auto landmarks = heads({180, 30, 0}, {170, -30, 0});
    const auto medial = insoles::suggestArchOutline(landmarks, kSuggestFrame, InsolesArchRegion::Medial);
    const auto lateral = insoles::suggestArchOutline(landmarks, kSuggestFrame, InsolesArchRegion::Lateral);
    ASSERT_EQ(medial.size(), 8u);
    ASSERT_EQ(lateral.size(), 8u);
    // The heads lie at y = 30 and y = -30, so the forefoot is 60 wide and half of it is 30. That
    // puts the outer lines at 60 and -60.
    EXPECT_DOUBLE_EQ(medial[4][1], 30.0 + 30.0) << "outer line half a forefoot beyond the first head";
    EXPECT_DOUBLE_EQ(lateral[4][1], -30.0 - 30.0);
    EXPECT_DOUBLE_EQ(medial[1][0], 0.5 * (0.2 + 0.78) * 180.0) << "no navicular: apex midway";

    landmarks.points[insoles::Navicular] = FootPoint {5, 20, 10}; // far behind the region
    const auto pulled = insoles::suggestArchOutline(landmarks, kSuggestFrame, InsolesArchRegion::Medial);
    // The region runs from 36 to 140.4. A navicular at 5 would drag the apex out behind it, so the
    // apex stops 15 percent of the way in, at 36 + 0.15 * 104.4 = 51.66.
    const double fp = 0.2 * 180.0, fa = 0.78 * 180.0;
    EXPECT_DOUBLE_EQ(pulled[1][0], fp + 0.15 * (fa - fp));
}

TEST(ArchRegionSuggestionTest, CatmullRomPassesThroughItsControlPoints)
{
    const std::vector<OutlinePoint> square {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const auto samples = insoles::sampleClosedCatmullRom(square, 4);
    ASSERT_EQ(samples.size(), 16u);
    // Four samples per segment put control point i at sample 4 * i, with the last segment closing
    // back to the first point.
    for (std::size_t i = 0; i < square.size(); ++i) {
        EXPECT_NEAR(samples[4 * i][0], square[i][0], 1e-9);
        EXPECT_NEAR(samples[4 * i][1], square[i][1], 1e-9);
    }
    // Too few points for a closed curve, or no samples per segment, give back as many points as
    // went in.
    EXPECT_EQ(insoles::sampleClosedCatmullRom({{0, 0}, {1, 1}}, 4).size(), 2u);
    EXPECT_EQ(insoles::sampleClosedCatmullRom(square, 0).size(), 4u);
}

TEST(ArchRegionSuggestionTest, PolygonMaskUsesThePlantarCoordinates)
{
    const auto sole = testsupport::archedSole();
    // The corners have odd coordinates while the grid points are 2 mm apart on even ones, so no
    // point falls on an edge. Inside are x = 52 to 68 and y = -8 to 8, nine values each.
    const auto mask
        = insoles::maskInsidePolygon2D(sole, kSuggestFrame, {{51, -9}, {69, -9}, {69, 9}, {51, 9}});
    int inside = 0;
    for (auto v : mask)
        inside += v;
    EXPECT_EQ(inside, 9 * 9) << "a 2 mm grid: 9 x 9 points strictly inside the 18 mm square";
    EXPECT_TRUE(insoles::maskInsidePolygon2D(sole, kSuggestFrame, {{0, 0}, {1, 1}})
        == insoles::PointMask(mask.size(), 0));
}

TEST(ArchRegionSuggestionTest, OutlinePointsLandOnTheSoleItsEdgeOrTheNearestPoint)
{
    const auto sole = testsupport::archedSole();
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(sole);
    locator->BuildLocator();

    const auto under = insoles::projectOutlinePoint(locator, kSuggestFrame, {100, 20}, 20.0);
    ASSERT_TRUE(under);
    EXPECT_NEAR((*under)[2], 10.0, 0.1) << "on the dome";

    // The sole ends at y = 40 here. The point moves sideways only, keeping its forward position of
    // 60, whereas beyond the toes no surface exists at that position and the nearest point is
    // taken.
    const auto beyondSide = insoles::projectOutlinePoint(locator, kSuggestFrame, {60, 70}, 20.0);
    ASSERT_TRUE(beyondSide);
    EXPECT_NEAR((*beyondSide)[1], 40.0, 1e-3) << "the sole's edge at the same forward position";
    EXPECT_NEAR((*beyondSide)[0], 60.0, 1e-9);

    const auto beyondToes = insoles::projectOutlinePoint(locator, kSuggestFrame, {260, 10}, 20.0);
    ASSERT_TRUE(beyondToes);
    EXPECT_NEAR((*beyondToes)[0], 200.0, 1e-9) << "nearest surface point";
    EXPECT_FALSE(insoles::projectOutlinePoint(nullptr, kSuggestFrame, {100, 20}, 20.0));

    const auto outline = insoles::suggestArchOutline(
        heads({180, 30, 0}, {170, -30, 0}), kSuggestFrame, InsolesArchRegion::Medial);
    // The outline's outer line lies at y = 60, off the sole, so those points must be pulled in to
    // the edge at 40 without changing their forward position or their order.
    const auto points = insoles::suggestRegionPoints(sole, locator, kSuggestFrame, outline, 4.0, 6.0);
    ASSERT_EQ(points.size(), 8u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i][0], outline[i][0], 1e-6);
        EXPECT_LE(points[i][1], 40.0 + 1e-6) << "point " << i << " stays on the sole";
    }
}

} // namespace

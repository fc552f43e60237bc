// The brush falloff curves and the choice of sculpting strategy by workspace.

#include "tools/sculpt/Brush.h"
#include "tools/sculpt/SculptingStrategy.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The curve is clamped at both ends: 0 from the radius outwards and 1 at or below distance zero.
// Half way, 6t^5 - 15t^4 + 10t^3 with t = 0.5 gives 0.1875 - 0.9375 + 1.25 = 0.5.
TEST(BrushTest, SmootherstepFalloffOfDistance)
{
    struct Case {
        double d, r, expected;
    };
    for (const Case c : {Case {10.0, 10.0, 0.0}, Case {12.0, 10.0, 0.0}, Case {0.0, 10.0, 1.0},
             Case {-1.0, 10.0, 1.0}, Case {5.0, 10.0, 0.5}})
        EXPECT_NEAR(Brush::getFalloff(c.d, c.r), c.expected, 1e-12) << "d = " << c.d;
}

TEST(BrushTest, ParametricFalloffTable)
{
    struct Case {
        double t, x1, x2, k, expected;
    };
    // The weight is 1 minus the smootherstep of u, where u = ((t - x1) / (x2 - x1))^k. For u =
    // 0.25 the smootherstep is 53/512, which leaves 459/512; t = 0.5 with k = 2 reaches the same
    // u. A band of zero or nearly zero width must still give plain 1 or 0 and not a division by
    // almost nothing.
    for (const Case c : {Case {0.5, 0.0, 1.0, 1.0, 0.5}, Case {0.25, 0.0, 1.0, 1.0, 459.0 / 512.0},
             Case {0.3, 0.3, 0.3, 1.0, 1.0}, // t <= x1 comes first
             Case {0.6, 0.5, 0.5 + 1e-10, 1.0, 0.0}, Case {1.0, 0.0, 1.0, 1.0, 0.0},
             Case {0.5, 0.0, 1.0, 2.0, 459.0 / 512.0}}) // u = 0.5^2
        EXPECT_NEAR(Brush::getParametricFalloff(c.t, c.x1, c.x2, c.k), c.expected, 1e-12)
            << "t = " << c.t << ", k = " << c.k;
}

TEST(SculptingStrategyTest, KindsAndWorkspaceNamesChooseTheKernel)
{
    // Kinds outside the known range, such as 3 and -1, fall back to the standard strategy instead
    // of returning null.
    for (const auto& [kind, name] : {std::pair {0, "STANDARD"}, std::pair {3, "STANDARD"}, std::pair {-1, "STANDARD"},
             std::pair {1, "INSOLES"}, std::pair {2, "SPLINT"}})
        EXPECT_STREQ(createSculptingStrategy(kind)->name(), name) << "kind " << kind;
    // Names are matched whole: "SplintX" does not count as "Splint". Unknown and empty names get
    // the standard strategy.
    for (const auto& [workspace, name] :
        {std::pair {"Insoles", "INSOLES"}, std::pair {"INSOLES", "INSOLES"}, std::pair {"Splint", "SPLINT"},
            std::pair {"LE", "STANDARD"}, std::pair {"AFO", "STANDARD"}, std::pair {"Scoliosis", "STANDARD"},
            std::pair {"SplintX", "STANDARD"}, std::pair {"", "STANDARD"}})
        EXPECT_STREQ(createSculptingStrategyByName(workspace)->name(), name) << "'" << workspace << "'";
}

TEST(SculptingStrategyTest, SplintAndStandardGiveIdenticalResults)
{
    auto head = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 4000});
    Brush brush;
    brush.strength = 3.0;
    PaintedRegion region;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        if (head->GetPoint(i)[2] > 55.0)
            region.ids.push_back(i);
    }
    // Guards against a region so small that the comparison below would prove little.
    ASSERT_GT(region.ids.size(), 20u);
    brush.regions = {region};
    auto standard = StandardSculptingStrategy().apply(head, brush);
    auto splint = SplintSculptingStrategy().apply(head, brush);
    ASSERT_EQ(standard->GetNumberOfPoints(), splint->GetNumberOfPoints());
    // Compared exactly and without a tolerance: both strategies have to produce the same
    // coordinates, not merely close ones.
    for (vtkIdType i = 0; i < standard->GetNumberOfPoints(); ++i) {
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(standard->GetPoint(i)[c], splint->GetPoint(i)[c]);
    }
}

} // namespace

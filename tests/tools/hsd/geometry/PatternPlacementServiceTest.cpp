#include "tools/hsd/geometry/PatternPlacementService.h"

#include "support/HelmetShellFixtures.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

/// Id of the flat grid's point at (x, y) mm (spacing 1, origin at the first point).
vtkIdType gridPoint(vtkPolyData* grid, double x, double y)
{
    const double* origin = grid->GetPoint(0);
    return grid->FindPoint(origin[0] + x, origin[1] + y, origin[2]);
}

// Two candidates 10 mm apart with 2 mm semi-axes leave a 6 mm gap: accepted at
// spacing 6, not at 6.5. An ellipse 3 × 1 mm (its wide axis along y on a +z
// plane) lets openings sit closer across x than across y.
TEST(PatternPlacementServiceTest, SpacingIsMeasuredBetweenOutlines)
{
    auto grid = testsupport::MeshFactory::flatGrid(31, 31, 1.0);
    struct Case {
        std::string name;
        double dx, dy, spacing, width, height;
        std::size_t expected;
    };
    for (const Case& c : std::vector<Case> {{"6 mm gap, spacing 6", 10, 0, 6.0, 2, 2, 2},
             {"6 mm gap, spacing 6.5", 10, 0, 6.5, 2, 2, 1},
             {"ellipse across its narrow axis", 6, 0, 2.0, 3, 1, 2},
             {"ellipse across its wide axis", 0, 6, 2.0, 3, 1, 1}}) {
        SCOPED_TRACE(c.name);
        const std::vector<vtkIdType> candidates {gridPoint(grid, 5, 5), gridPoint(grid, 5 + c.dx, 5 + c.dy)};
        const auto openings = PatternPlacementService {}.generateSurfacePattern(
            grid, candidates, {}, nullptr, c.spacing, 0.0, c.width, c.height, {});
        EXPECT_EQ(openings.size(), c.expected);
        for (const PatternPoint& o : openings) {
            EXPECT_EQ(o.radius, -1.0);
            EXPECT_NEAR(std::fabs(o.normal[2]), 1.0, 1e-9) << "flat plane: the fitted normal is the plane's";
        }
    }
}

// The shuffle is seeded, so the same input gives the same openings in the
// same order; the border offset keeps every opening's outline off the rim.
TEST(PatternPlacementServiceTest, PlacementIsReproducibleAndKeepsOffTheBorder)
{
    testsupport::DomeParams dome;
    dome.latMaxDeg = 60.0;
    auto shell = testsupport::openDome(dome);
    std::vector<int> reports;
    const auto run = [&] {
        return PatternPlacementService {}.generateSurfacePattern(
            shell, {}, [&reports](int p) { reports.push_back(p); }, nullptr, 3.0, 4.0, 2.0, 2.0, {});
    };
    const auto a = run();
    const std::vector<int> firstReports = reports;
    const auto b = run();
    ASSERT_GT(a.size(), 20u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].position, b[i].position);
        ASSERT_EQ(a[i].normal, b[i].normal);
    }
    EXPECT_EQ(firstReports.front(), 5);
    EXPECT_EQ(firstReports.back(), 95);
    EXPECT_TRUE(std::is_sorted(firstReports.begin(), firstReports.end()));
    for (const PatternPoint& o : a) {
        const double lat = std::asin(std::clamp(o.position[2] / 70.0, -1.0, 1.0)) * 180.0 / std::numbers::pi;
        // The outline (2 mm) plus the 4 mm offset: 6 mm of arc, about 4.9° at 70 mm.
        EXPECT_GT(lat, 4.5);
        EXPECT_LT(lat, 60.0 - 4.5);
    }

    std::atomic<bool> cancel {true};
    EXPECT_TRUE(
        PatternPlacementService {}.generateSurfacePattern(shell, {}, {}, &cancel, 3, 4, 2, 2, {}).empty());
    EXPECT_TRUE(
        PatternPlacementService {}.generateSurfacePattern(nullptr, {}, {}, nullptr, 3, 4, 2, 2, {}).empty());
}

TEST(PatternPlacementServiceTest, PreviewActorsShowTheCutOutline)
{
    const PatternPlacementService service;
    EXPECT_TRUE(service.buildPreviewActors({}, 1, 2.0, 2.0).empty());

    PatternPoint circle;
    circle.radius = 2.0;
    PatternPoint square;
    square.position = {10.0, 0.0, 0.0};
    const auto circles = service.buildPreviewActors({circle}, 1, 5.0, 5.0);
    ASSERT_EQ(circles.size(), 1u);
    auto* outline = vtkPolyData::SafeDownCast(circles[0]->GetMapper()->GetInput());
    EXPECT_EQ(outline->GetNumberOfPoints(), 36) << "the adaptive circle of radius 2";
    EXPECT_EQ(outline->GetNumberOfPolys(), 1);
    EXPECT_NEAR(outline->GetCenter()[2], 0.3, 1e-6) << "float points; lifted 0.15 × 2 mm along the normal";

    const auto squares = service.buildPreviewActors({square}, 4, 3.0, 3.0);
    EXPECT_EQ(vtkPolyData::SafeDownCast(squares[0]->GetMapper()->GetInput())->GetNumberOfPoints(), 4);

    vtkNew<vtkRenderer> renderer;
    renderer->AddActor(circles[0]);
    service.removePreviewActors(circles, nullptr);
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 1);
    service.removePreviewActors(circles, renderer.Get());
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 0);
}

} // namespace

/*
 * Checks how one body is singled out of a scan and how cross-sections wider than a lone trunk are
 * recognised. The mesh tests build tubes of known size, so the expected piece, cell and area
 * figures follow from the parts put in. The section test needs no mesh: it feeds synthetic rings
 * of points straight to the check, with seeded noise so that a run can be repeated.
 */
#include "tools/scoliosis/geometry/TorsoBody.h"

#include "support/MeshFactory.h"
#include "tools/cut/CutTestShapes.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace {

using namespace scoliosis;

vtkSmartPointer<vtkPolyData> joined(std::initializer_list<vtkPolyData*> parts)
{
    // Appending concatenates points and cells without merging, so the parts stay unconnected
    // pieces of one mesh.
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    for (vtkPolyData* part : parts)
        append->AddInputData(part);
    append->Update();
    return append->GetOutput();
}

TEST(TorsoBodyTest, LargestBodyIsKeptAndThePiecesAreCounted)
{
    // A trunk-sized tube, a scanned object beside it (a post, 40 mm across)
    // and a loose vertex.
    vtkSmartPointer<vtkPolyData> trunk = testsupport::MeshFactory::ellipticTube(160.0, 110.0, 600.0, 96, 60);
    vtkSmartPointer<vtkPolyData> object
        = cuttest::translated(testsupport::MeshFactory::ellipticTube(20.0, 20.0, 300.0, 24, 10), 400.0);
    vtkSmartPointer<vtkPolyData> scan = joined({trunk, object});
    // No cell uses this point, so it must not raise the piece count; it only shows in the number
    // of points.
    scan->GetPoints()->InsertNextPoint(0.0, 900.0, 0.0);
    const vtkIdType pointsBefore = scan->GetNumberOfPoints();

    const TorsoBodyResult result = largestBody(scan);
    ASSERT_EQ(result.error, nullptr);
    ASSERT_TRUE(result.body);
    EXPECT_EQ(result.droppedPieces, 1);
    EXPECT_EQ(result.droppedCells, object->GetNumberOfPolys());
    // The post's side, 2 pi r h, less what its 24-gon cuts off (under 2 %).
    EXPECT_NEAR(result.droppedAreaMm2, 2.0 * std::numbers::pi * 20.0 * 300.0, 0.02 * 37700.0);
    EXPECT_EQ(result.body->GetNumberOfPolys(), trunk->GetNumberOfPolys());
    EXPECT_EQ(result.body->GetNumberOfPoints(), trunk->GetNumberOfPoints()) << "unused points go too";
    double bounds[6];
    result.body->GetBounds(bounds);
    // bounds[1] is the largest x, which the trunk's 160 mm half-width sets.
    EXPECT_LT(bounds[1], 161.0) << "nothing of the object is left";
    EXPECT_EQ(scan->GetNumberOfPoints(), pointsBefore) << "the input is not changed";
}

TEST(TorsoBodyTest, OneBodyComesBackAsItIsAndAnUnusableScanIsRefused)
{
    vtkSmartPointer<vtkPolyData> trunk = testsupport::MeshFactory::ellipticTube(160.0, 110.0, 600.0, 96, 60);
    const TorsoBodyResult one = largestBody(trunk);
    EXPECT_EQ(one.body.GetPointer(), trunk.GetPointer());
    EXPECT_EQ(one.droppedPieces, 0);

    // A single body comes back as the same object, so this edit also reaches `one.body`; the
    // checks on it have to come first.
    trunk->GetPoints()->SetPoint(5, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0);
    const TorsoBodyResult refused = largestBody(trunk);
    EXPECT_STREQ(refused.error, kScanNotUsable);
    EXPECT_FALSE(refused.body);
    EXPECT_FALSE(largestBody(nullptr).body);
}

/// One section 6 mm high: a trunk ellipse (noise of `noise` mm), and the
/// arms as circles of radius 45 mm `armGap` mm beside it (none when 0).
SectionBand section(double armGap, double noise, unsigned seed)
{
    std::mt19937 generator(seed);
    // A normal distribution requires a deviation above zero, so no noise becomes a negligible 1e-9
    // mm.
    std::normal_distribution<double> deviate(0.0, noise > 0.0 ? noise : 1e-9);
    SectionBand band;
    for (int k = 0; k < 360; ++k) {
        const double t = 2.0 * std::numbers::pi * k / 360.0;
        band.push_back(
            {160.0 * std::cos(t) + deviate(generator), 110.0 * std::sin(t) + deviate(generator), 0.0});
        // Every third step gives each arm 120 points about 2.4 mm apart, close to the trunk's
        // spacing. With a gap of 40 the arm's centre lies at 160 + 40 + 45 = 245 mm, so it spans
        // 200 to 290 mm.
        if (armGap > 0.0 && k % 3 == 0)
            for (double side : {-1.0, 1.0})
                band.push_back(
                    {side * (160.0 + armGap + 45.0) + 45.0 * std::cos(t), 45.0 * std::sin(t), 0.0});
    }
    return band;
}

TEST(TorsoBodyTest, SectionsWithArmsBesideTheTrunkHoldMoreThanATrunk)
{
    const struct {
        const char* name;
        double armGap;
        double noise;
        bool moreThanTrunk;
    } cases[] = {
        {"trunk alone", 0.0, 0.0, false},
        {"trunk with 1.5 mm noise", 0.0, 1.5, false},
        {"arms 40 mm beside it", 40.0, 0.0, true},
        {"arms 30 mm beside it, noisy", 30.0, 1.5, true},
    };
    for (const auto& c : cases) {
        // Only the second band can hold arms, hence the expected level 1.
        std::vector<SectionBand> bands {section(0.0, c.noise, 3), section(c.armGap, c.noise, 5)};
        // 99 is no index into two bands, so a level left unwritten fails the check below.
        std::size_t level = 99;
        EXPECT_EQ(sectionsHoldMoreThanTrunk(bands, &level), c.moreThanTrunk) << c.name;
        if (c.moreThanTrunk)
            EXPECT_EQ(level, 1u) << c.name;
    }
    EXPECT_FALSE(sectionsHoldMoreThanTrunk({}));
}

} // namespace

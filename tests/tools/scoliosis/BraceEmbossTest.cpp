#include "tools/scoliosis/BraceEmboss.h"

#include "scene/ProductMeshCheck.h"
#include "tools/scoliosis/geometry/BraceShell.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkMassProperties.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace brace_emboss_test {

using scoliosis::Polygon2D;
using scoliosis::TorsoProfile;
using testsupport::MeshFactory;

double signedArea(const Polygon2D& polygon)
{
    double twice = 0.0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const auto& a = polygon[i];
        const auto& b = polygon[(i + 1) % polygon.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return 0.5 * twice;
}

void yRange(const std::vector<Polygon2D>& outlines, double& lo, double& hi)
{
    lo = 1e9;
    hi = -1e9;
    for (const auto& polygon : outlines)
        for (const auto& p : polygon) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
}

TorsoProfile straightAxis(double radius)
{
    TorsoProfile profile;
    for (double z = 0.0; z <= 300.0; z += 10.0)
        profile.push_back({z, 0.0, 0.0, radius});
    return profile;
}

TEST(EmbossTextOutlinesTest, CapHeightSpanContoursAndWindings)
{
    // H: flat on the baseline and at the cap height, so its outline spans the cap exactly
    // (0.1 mm for the font's rounding of the cap height to whole pixels at 100 px).
    const auto h = scoliosis::embossTextOutlines("H", 12.0);
    ASSERT_EQ(h.size(), 1U);
    double lo = 0.0, hi = 0.0;
    yRange(h, lo, hi);
    EXPECT_NEAR(lo, -6.0, 0.1);
    EXPECT_NEAR(hi, 6.0, 0.1);

    // O: an outer contour and a hole of opposite windings.
    const auto o = scoliosis::embossTextOutlines("O", 12.0);
    ASSERT_EQ(o.size(), 2U);
    EXPECT_LT(signedArea(o[0]) * signedArea(o[1]), 0.0);

    // I is centred: its largest |x| is half its width.
    const auto i = scoliosis::embossTextOutlines("I", 12.0);
    ASSERT_FALSE(i.empty());
    double xlo = 1e9, xhi = -1e9;
    for (const auto& p : i[0]) {
        xlo = std::min(xlo, p.x);
        xhi = std::max(xhi, p.x);
    }
    EXPECT_NEAR(scoliosis::outlineMaxAbsX(i), 0.5 * (xhi - xlo), 1e-9);
    EXPECT_NEAR(xlo, -xhi, 1e-9);
    EXPECT_EQ(scoliosis::outlineMaxAbsX({}), 0.0);
}

TEST(EmbossTextOutlinesTest, SpacesAreSimplifiedAndEmptyTextsGiveNothing)
{
    const auto spaced = scoliosis::embossTextOutlines("  A   B \t", 10.0);
    const auto plain = scoliosis::embossTextOutlines("A B", 10.0);
    ASSERT_EQ(spaced.size(), plain.size());
    for (std::size_t k = 0; k < plain.size(); ++k) {
        ASSERT_EQ(spaced[k].size(), plain[k].size());
        EXPECT_DOUBLE_EQ(spaced[k][0].x, plain[k][0].x);
    }
    EXPECT_TRUE(scoliosis::embossTextOutlines("   ", 10.0).empty());
    EXPECT_TRUE(scoliosis::embossTextOutlines("AB", 0.0).empty());
}

TEST(BuildEmbossMeshTest, LettersWrapOntoTheShellAsAClosedBody)
{
    auto shell = MeshFactory::openCylinder(100.0, 300.0, 720, 150);
    const auto profile = straightAxis(100.0);
    const auto o = scoliosis::embossTextOutlines("O", 20.0);
    ASSERT_EQ(o.size(), 2U);
    std::string error;
    auto mesh = scoliosis::buildEmbossMesh(o, shell, profile, &error, 90.0, 150.0, 2.0);
    ASSERT_TRUE(mesh) << error;
    EXPECT_EQ(scoliosis::countBoundaryEdges(mesh), 0);
    // Base 0.6 mm inside the wall, top 2 mm above it; the 720-gon lies within 0.001 mm of the circle.
    double rMin = 1e9, rMax = 0.0, yMin = 1e9;
    for (vtkIdType k = 0; k < mesh->GetNumberOfPoints(); ++k) {
        const double* p = mesh->GetPoint(k);
        rMin = std::min(rMin, std::hypot(p[0], p[1]));
        rMax = std::max(rMax, std::hypot(p[0], p[1]));
        yMin = std::min(yMin, p[1]);
    }
    EXPECT_NEAR(rMin, 99.4, 0.01);
    EXPECT_NEAR(rMax, 102.0, 0.01);
    EXPECT_GT(yMin, 80.0); // on the front, at 90 degrees
    // The hole stays open: the volume is the ring's area times the 2.6 mm depth
    // (the wrap stretches radially by at most 2 %).
    const double ring = std::abs(std::abs(signedArea(o[0])) - std::abs(signedArea(o[1])));
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputData(mesh);
    mass->Update();
    EXPECT_NEAR(mass->GetVolume(), ring * 2.6, 0.02 * ring * 2.6);

    // A relief of 0.1 mm is raised to 0.2: 0.8 mm deep.
    auto thin = scoliosis::buildEmbossMesh(o, shell, profile, &error, 90.0, 150.0, 0.1);
    ASSERT_TRUE(thin);
    double b[6];
    thin->GetBounds(b);
    EXPECT_NEAR(b[3], 100.2, 0.01);
}

TEST(BuildEmbossMeshTest, FailuresNameTheirStage)
{
    auto shell = MeshFactory::openCylinder(100.0, 300.0, 360, 60);
    const auto profile = straightAxis(100.0);
    const auto text = scoliosis::embossTextOutlines("AB", 12.0);
    std::string error;
    EXPECT_FALSE(scoliosis::buildEmbossMesh({}, shell, profile, &error, 90.0, 150.0, 1.0));
    EXPECT_EQ(error, "input");
    EXPECT_FALSE(scoliosis::buildEmbossMesh(text, nullptr, profile, &error, 90.0, 150.0, 1.0));
    EXPECT_EQ(error, "input");
    EXPECT_FALSE(scoliosis::buildEmbossMesh(text, shell, {}, &error, 90.0, 150.0, 1.0));
    EXPECT_EQ(error, "input");
    // Above the shell's top no ray meets it, as over the opening.
    EXPECT_FALSE(scoliosis::buildEmbossMesh(text, shell, profile, &error, 90.0, 400.0, 1.0));
    EXPECT_EQ(error, "miss");
    // No error text asked for: still null.
    EXPECT_FALSE(scoliosis::buildEmbossMesh(text, shell, profile, nullptr, 90.0, 400.0, 1.0));
}

// Every letter leaves as a closed, manifold, consistently oriented body:
// the product check runs on the exported brace with its letters. Glyphs
// whose corners line up ("E", "F", "H") and those drawn from pieces that
// cross ("Ç", "Ş") once left non-manifold edges, and the export refused.
TEST(BuildEmbossMeshTest, EveryLetterIsAClosedManifoldBody)
{
    auto shell = MeshFactory::openCylinder(100.0, 300.0, 720, 150);
    const auto profile = straightAxis(100.0);
    for (const char* text : {"DENIZ", "EFH", "ÇĞİÖŞÜ 2026", "%&@#", "mmwW"}) {
        const auto outlines = scoliosis::embossTextOutlines(text, 12.0);
        std::string error;
        auto mesh = scoliosis::buildEmbossMesh(outlines, shell, profile, &error, 90.0, 150.0, 1.0);
        ASSERT_TRUE(mesh) << text << ": " << error;
        const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(mesh, {.expectedParts = 0});
        EXPECT_TRUE(check.passed) << text << ": " << check.detail;
    }
}

} // namespace brace_emboss_test

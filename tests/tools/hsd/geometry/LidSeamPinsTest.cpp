#include "tools/hsd/geometry/LidSeamPins.h"
#include "support/LidFixtures.h"
#include "support/MeshMeasures.h"
#include "tools/hsd/geometry/LidSeamGeometry.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <cmath>
#include <limits>

namespace {

using PinPoint = std::array<double, 3>;

double pinDistance(const PinPoint& a, const PinPoint& b)
{
    return std::sqrt(std::pow(a[0] - b[0], 2) + std::pow(a[1] - b[1], 2) + std::pow(a[2] - b[2], 2));
}

/// The point `arc` mm along `line` from its start.
PinPoint seamPointAlong(const SeamPolyline& line, double arc)
{
    for (std::size_t i = 1; i < line.size(); ++i) {
        const double step = pinDistance(line[i - 1], line[i]);
        if (arc <= step) {
            const double f = arc / step;
            return {line[i - 1][0] + f * (line[i][0] - line[i - 1][0]),
                line[i - 1][1] + f * (line[i][1] - line[i - 1][1]),
                line[i - 1][2] + f * (line[i][2] - line[i - 1][2])};
        }
        arc -= step;
    }
    return line.back();
}

SeamPinSolids pinsOn(vtkPolyData* shell, const SeamPolylines& seam, const std::vector<PinPoint>& anchors = {})
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(shell);
    locator->BuildLocator();
    return buildLidLockCompositionSolids(shell, locator, seam, {0.0, 1.0, 0.0}, anchors, 0.8);
}

/// The band without the cells whose first point lies within `radius` of `at`.
vtkSmartPointer<vtkPolyData> bandWithHole(vtkPolyData* band, const PinPoint& at, double radius)
{
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < band->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        band->GetCellPoints(c, n, ids);
        PinPoint p;
        band->GetPoint(ids[0], p.data());
        if (pinDistance(p, at) > radius)
            cells->InsertNextCell(n, ids);
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(band->GetPoints());
    out->SetPolys(cells);
    return out;
}

/// The band with a 4 mm radial bump about `at`.
vtkSmartPointer<vtkPolyData> bandWithBump(vtkPolyData* band, const PinPoint& at)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(band);
    for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i) {
        PinPoint p;
        out->GetPoint(i, p.data());
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double grow = 4.0 * std::exp(-std::pow(pinDistance(p, at), 2) / (2.0 * 1.5 * 1.5));
        out->GetPoints()->SetPoint(i, p[0] * (r + grow) / r, p[1] * (r + grow) / r, p[2] * (r + grow) / r);
    }
    return out;
}

/// A site on a flat shell at z = 0: x along the seam, y across, z up.
SeamPinSite flatPinSite()
{
    SeamPinSite site;
    site.heights.assign(61 * 37, 0.0);
    return site;
}

TEST(LidSeamPinsTest, PinAndBoreBlocksFitAcrossTheCutWithClearance)
{
    const SeamPinSite site = flatPinSite();
    auto pin = buildSeamPinSolid(site, true);
    auto bore = buildSeamPinSolid(site, false);
    ASSERT_NE(pin, nullptr);
    ASSERT_NE(bore, nullptr);
    double p[6], b[6];
    pin->GetBounds(p);
    bore->GetBounds(b);
    // Contours of fields linear across these faces land on them exactly.
    EXPECT_NEAR(p[0], -3.0, 1e-3);
    EXPECT_NEAR(p[1], 3.0, 1e-3);
    EXPECT_NEAR(p[2], -6.0, 1e-3);
    EXPECT_NEAR(p[3], 2.7, 1e-3); // the pin tip: g + 2.2 with g = 0.5
    EXPECT_NEAR(p[4], -0.6, 1e-3); // 0.6 mm into the shell
    EXPECT_NEAR(p[5], 4.0, 1e-3);
    EXPECT_NEAR(b[2], 0.5, 1e-3); // the bore block starts at the cut's far lip
    EXPECT_NEAR(b[3], 6.0, 1e-3);
    for (vtkPolyData* solid : {pin.Get(), bore.Get()}) {
        EXPECT_EQ(testsupport::openOrNonManifoldEdgeCount(solid), 0);
        EXPECT_GT(testsupport::signedVolume(solid), 0.0);
    }
    // Equal blocks; the pin adds its 3.2 mm outside the block (≈ 7.8 mm³) and
    // the bore, 0.2 mm wider and 0.4 mm deeper, takes ≈ 10.2 mm³ away.
    EXPECT_NEAR(testsupport::signedVolume(pin) - testsupport::signedVolume(bore), 18.0, 1.5);

    SeamPinSite empty = flatPinSite();
    empty.heights.clear();
    EXPECT_EQ(buildSeamPinSolid(empty, true), nullptr);
}

TEST(LidSeamPinsTest, SitesKeepClearOfTheLocksAndOfEachOther)
{
    auto band = testsupport::lidBand();
    const SeamPolyline seam = testsupport::lidRightSection(band);
    ASSERT_FALSE(seam.empty());

    // About 48.8 mm of seam: sites at 5 mm and, 25 mm away in space, 30.5 mm.
    const SeamPinSolids free = pinsOn(band, {seam});
    EXPECT_EQ(free.pinCount, 2);
    EXPECT_EQ(free.solids.size(), 4u);
    for (const auto& solid : free.solids) {
        ASSERT_NE(solid, nullptr);
        EXPECT_EQ(testsupport::openOrNonManifoldEdgeCount(solid), 0);
    }
    PinPoint centres[2];
    for (int k = 0; k < 2; ++k) {
        double bounds[6];
        free.solids[2 * k]->GetBounds(bounds);
        centres[k] = {0.5 * (bounds[0] + bounds[1]), 0.0, 0.5 * (bounds[4] + bounds[5])};
    }
    EXPECT_GT(pinDistance(centres[0], centres[1]), 24.0);

    // A lock in the middle of the seam: no site within 13 mm of it.
    const PinPoint anchor = seamPointAlong(seam, 24.4);
    const SeamPinSolids beside = pinsOn(band, {seam}, {anchor});
    EXPECT_EQ(beside.pinCount, 2);
    for (const auto& solid : beside.solids) {
        double bounds[6];
        solid->GetBounds(bounds);
        const PinPoint middle {0.5 * (bounds[0] + bounds[1]), 0.0, 0.5 * (bounds[4] + bounds[5])};
        EXPECT_GT(pinDistance(middle, anchor), 13.0 - 4.0); // site ≥ 13 mm, block centre within 4 mm of it
    }
}

TEST(LidSeamPinsTest, SitesOverAGapOrAnUnevenShellAreSkipped)
{
    auto band = testsupport::lidBand();
    const SeamPolyline seam = testsupport::lidRightSection(band);
    const PinPoint first = seamPointAlong(seam, 5.0);
    const PinPoint besideFirst {first[0], 3.0, first[2]}; // inside the window, 3 mm across the cut

    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> shell;
        int pins;
    };
    const Case cases[] = {
        {"a hole beside the first site", bandWithHole(band, besideFirst, 1.5), 1},
        {"a 4 mm bump beside the first site", bandWithBump(band, besideFirst), 1},
        {"whole and even", band, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pinsOn(c.shell, {seam}).pinCount, c.pins);
    }
}

TEST(LidSeamPinsTest, NoSitesWithoutShellLocatorOrLongEnoughSeam)
{
    auto band = testsupport::lidBand();
    const SeamPolyline seam = testsupport::lidRightSection(band);
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(band);
    locator->BuildLocator();
    const SeamPolyline shortSeam {seamPointAlong(seam, 20.0), seamPointAlong(seam, 29.9)};
    EXPECT_EQ(pinsOn(band, {shortSeam}).pinCount, 0);
    EXPECT_EQ(pinsOn(band, {}).pinCount, 0);
    EXPECT_TRUE(
        buildLidLockCompositionSolids(nullptr, locator, {seam}, {0.0, 1.0, 0.0}, {}, 0.8).solids.empty());
    EXPECT_TRUE(
        buildLidLockCompositionSolids(band, nullptr, {seam}, {0.0, 1.0, 0.0}, {}, 0.8).solids.empty());
}

} // namespace

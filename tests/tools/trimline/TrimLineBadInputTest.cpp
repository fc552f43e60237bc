// The trim-line kernels (the leg line, the insole outline and its 2D steps)
// on meshes and parameters no scan should have: the leg line refuses with
// the empty result, the insole strategy with its failed status, the outline
// steps with an empty or unchanged outline; none crashes, hangs or throws,
// what they give is finite, and the input keeps its bytes. Both lines are
// measurements on the scan: a stray scanner vertex is left out of them.

#include "tools/trimline/LegTrimLineService.h"
#include "tools/trimline/SoleOutline.h"
#include "tools/trimline/TrimLineStrategy.h"

#include "scene/GeometryInputChecks.h"
#include "support/LimbBadInputCases.h"
#include "support/MeshFactory.h"

#include "FootBoxFixture.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// A named namespace: the unity build joins this file with its neighbours,
// whose anonymous helpers have the same names.
namespace trimlinebadinput {

using namespace testsupport::badinput;
using Point = std::array<double, 3>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// A straight leg: radius 50, z 0 to 300, about 3,800 triangles.
vtkSmartPointer<vtkPolyData> leg()
{
    return testsupport::MeshFactory::openCylinder(50.0, 300.0, 48, 40);
}

/// Cases no measurement can work on: a point that is not finite, or a scan
/// that as a whole lies beyond the shared bounds.
bool unusable(const std::string& name)
{
    return name.ends_with("point") || name.starts_with("huge") || name.starts_with("far");
}

bool finiteLine(const std::vector<Point>& line)
{
    return std::all_of(line.begin(), line.end(), [](const Point& p) { return geom::finitePoint(p); });
}

double largestHeightChange(const std::vector<Point>& a, const std::vector<Point>& b)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i][2] - b[i][2]));
    return worst;
}

TEST(TrimLineBadInputTest, TheLegLineLeavesAStrayVertexOutAndRefusesTheUnusable)
{
    const auto base = leg();
    const Point reference {50.0, 0.0, 100.0};
    const LegTrimLineResult sound = LegTrimLineService::generate(base, reference, {});
    ASSERT_TRUE(sound.ok);
    for (const NamedMesh& c : limbCases(base)) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        LegTrimLineResult line;
        ASSERT_NO_THROW(line = LegTrimLineService::generate(c.mesh, reference, {}));
        EXPECT_TRUE(finiteLine(line.points));
        EXPECT_EQ(line.ok, line.points.size() >= 3);
        if (unusable(c.name)) {
            EXPECT_FALSE(line.ok);
        }
        if (c.name.starts_with("stray")) {
            // The offset is a share of the leg's height range: a stray vertex
            // a metre up used to lift the whole line by 15 % of a metre. One
            // millimetre: the sliver's cut stays off the leg's surface.
            ASSERT_TRUE(line.ok);
            ASSERT_EQ(line.points.size(), sound.points.size());
            EXPECT_LT(largestHeightChange(line.points, sound.points), 1.0);
        }
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(TrimLineBadInputTest, TheLegLineRefusesParametersThatAreNotNumbers)
{
    const auto mesh = leg();
    const MeshSnapshot before = MeshSnapshot::of(mesh);
    for (const double bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(LegTrimLineService::generate(mesh, {bad, 0.0, 100.0}, {}).ok);
        for (double LegTrimParams::*field : {&LegTrimParams::offsetPercent, &LegTrimParams::frontHeight,
                 &LegTrimParams::sideHeight, &LegTrimParams::backHeight, &LegTrimParams::backDip}) {
            LegTrimParams params;
            params.*field = bad;
            EXPECT_FALSE(LegTrimLineService::generate(mesh, {50.0, 0.0, 100.0}, params).ok);
        }
        LegTrimParams kept;
        applyLegTrimValues(kept, {15.0, 0.0, 44.0, -38.0, 15.0, bad});
        EXPECT_EQ(kept.smoothingIterations, LegTrimParams {}.smoothingIterations)
            << "a count that is not a number";
    }
    LegTrimParams busy;
    busy.smoothingIterations = 1 << 30;
    EXPECT_FALSE(LegTrimLineService::generate(mesh, {50.0, 0.0, 100.0}, busy).ok) << "passes over the budget";
    LegTrimParams dense;
    dense.controlPointCount = 1 << 30;
    EXPECT_FALSE(LegTrimLineService::generate(mesh, {50.0, 0.0, 100.0}, dense).ok)
        << "points over the budget";
    EXPECT_TRUE(MeshSnapshot::of(mesh) == before);
}

double outlineLength(const std::vector<Point>& points)
{
    double lo = kInf, hi = -kInf;
    for (const Point& p : points) {
        lo = std::min(lo, p[1]);
        hi = std::max(hi, p[1]);
    }
    return hi - lo;
}

TEST(TrimLineBadInputTest, TheInsoleOutlineLeavesAStrayVertexOutAndRefusesTheUnusable)
{
    const auto base = trimlinetest::footBox(20);
    InsoleTrimLineStrategy strategy(nullptr);
    const TrimLineResult sound = strategy.generate(base, {});
    ASSERT_TRUE(sound.ok);
    std::vector<NamedMesh> cases = limbCases(base);
    // A stray vertex a metre beyond the toes, within the sole's band: the
    // footprint used to run out to it, an insole a metre long.
    cases.push_back({"stray vertex 1 m ahead", withStrayVertex(base, 0.0, 1240.0, 10.0)});
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        TrimLineResult outline;
        ASSERT_NO_THROW(outline = strategy.generate(c.mesh, {}));
        EXPECT_TRUE(finiteLine(outline.points));
        EXPECT_FALSE(outline.statusKey.empty());
        if (unusable(c.name)) {
            EXPECT_FALSE(outline.ok);
            EXPECT_EQ(outline.statusKey, "insole_outline_status_failed");
        }
        if (c.name.starts_with("stray")) {
            ASSERT_TRUE(outline.ok);
            // 2 mm: one footprint bin.
            EXPECT_NEAR(outlineLength(outline.points), outlineLength(sound.points), 2.0);
        }
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
    InsoleTrimLineStrategy keeps(nullptr);
    keeps.setParameters({kNaN, kNaN, kNaN, kNaN, kNaN, kNaN});
    EXPECT_EQ(keeps.params().controlPoints, soleoutline::OutlineParams {}.controlPoints);
    EXPECT_EQ(keeps.params().footprintHeight, soleoutline::OutlineParams {}.footprintHeight);
    EXPECT_TRUE(keeps.generate(base, {}).ok);
}

bool finiteOutline(const soleoutline::Outline& o)
{
    return std::all_of(o.begin(), o.end(),
        [](const soleoutline::Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

TEST(TrimLineBadInputTest, OutlineStepsGiveNoPointThatIsNotANumber)
{
    using namespace soleoutline;
    std::vector<Point> sole;
    for (int i = 0; i <= 120; ++i)
        for (int j = 0; j <= 40; ++j)
            sole.push_back({2.0 * i, 2.0 * j - 40.0, 0.0});
    const SoleFootprint footprint = buildFootprint(sole, 30.0, 2.0);
    ASSERT_GT(footprint.minY.size(), 100u);
    const Outline outline = footprintOutline(footprint);
    ASSERT_GT(outline.size(), 10u);

    auto nanSole = sole;
    nanSole[7][0] = kNaN;
    EXPECT_TRUE(buildFootprint(nanSole, 30.0, 2.0).minY.empty());
    auto farSole = sole;
    farSole[7][0] = 1e9;
    EXPECT_TRUE(buildFootprint(farSole, 30.0, 2.0).minY.empty()) << "5e8 bins: refused, not allocated";
    auto wideSole = sole;
    wideSole[7][0] = 1e6;
    EXPECT_TRUE(buildFootprint(wideSole, 30.0, 2.0).minY.empty())
        << "a band of a kilometre is over the bin budget";
    for (const double bad : {kNaN, kInf}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(buildFootprint(sole, bad, 2.0).minY.empty());
        EXPECT_TRUE(buildFootprint(sole, 30.0, bad).minY.empty());

        SoleFootprint toes = footprint;
        EXPECT_FALSE(shapeToes(toes, {}, bad, 150.0));
        EXPECT_EQ(toes.maxY, footprint.maxY) << "a refusal leaves the footprint as it was";
        ToeShapeParams badParams;
        badParams.tipWindow = bad;
        EXPECT_FALSE(shapeToes(toes, badParams, 170.0, 150.0));
        EXPECT_EQ(toes.minY, footprint.minY);

        EXPECT_TRUE(finiteOutline(offsetClosedOutline(outline, bad)));
        EXPECT_TRUE(clipOutlineByLine(outline, {bad, 0.0}, {1.0, 0.0}).empty());
        EXPECT_TRUE(finiteOutline(clipOutlineByLine(outline, {100.0, 0.0}, {bad, 0.0})));
        OutlineParams trim;
        trim.lengthMode = 0;
        trim.setback = bad;
        EXPECT_TRUE(
            finiteOutline(trimOutlineToLength(outline, trim, lineThroughPoints({170, 20}, {150, -20}))));
        EXPECT_TRUE(finiteOutline(resampleOutlineWithCorners(outline, 24, bad)));
        Outline nanOutline = outline;
        nanOutline[3].y = bad;
        // An outline with a point that is not a number comes back as it is,
        // rather than with the point smeared over its neighbours.
        const Outline smoothed = smoothClosedOutline(nanOutline, 2);
        ASSERT_EQ(smoothed.size(), nanOutline.size());
        EXPECT_EQ(smoothed[2].y, nanOutline[2].y);
        const Outline resampled = resampleOutlineWithCorners(nanOutline, 24, 35.0);
        EXPECT_TRUE(finiteOutline(resampled) || resampled.size() == cleanClosedOutline(nanOutline).size())
            << "24 finite points, or the cleaned outline as it is";
    }
    EXPECT_EQ(smoothClosedOutline(outline, 1 << 30).size(), outline.size()) << "passes over the budget";
    EXPECT_EQ(resampleOutlineWithCorners(outline, 1 << 30, 35.0).size(), cleanClosedOutline(outline).size());
}

} // namespace trimlinebadinput

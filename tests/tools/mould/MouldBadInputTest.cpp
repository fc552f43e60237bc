// The mould kernels (the raise of one side of a loop, the AFO and leg mould
// lines) on meshes and parameters no limb scan should have: the raise
// refuses with null, the lines with `ok` false and a message; none crashes,
// hangs or throws, what they do give is finite, and the input keeps its bytes.

#include "tools/mould/MoldDepth.h"
#include "tools/mould/MoldTrimLineStrategy.h"

#include "scene/GeometryInputChecks.h"
#include "support/LimbBadInputCases.h"

#include <vtkDataArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// A named namespace: the unity build joins this file with its neighbours,
// whose anonymous helpers have the same names.
namespace mouldbadinput {

using namespace testsupport::badinput;
using Point = std::array<double, 3>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// The loop round the limb at z = 100 (semi-axes 30 and 18 mm).
std::vector<Point> loopAt100()
{
    std::vector<Point> loop;
    for (int k = 0; k < 48; ++k) {
        const double a = 2.0 * M_PI * k / 48.0;
        loop.push_back({30.0 * std::cos(a), 18.0 * std::sin(a), 100.0});
    }
    return loop;
}

/// The cells whose first point lies above z = 100.
std::vector<vtkIdType> cellsAbove100(vtkPolyData* mesh)
{
    std::vector<vtkIdType> cells;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        if (ids->GetNumberOfIds() > 0 && mesh->GetPoint(ids->GetId(0))[2] > 100.0)
            cells.push_back(c);
    }
    return cells;
}

/// Largest raise away from the limb's axis, mm (negative when the side went in).
double largestOutwardMove(vtkPolyData* before, vtkPolyData* after)
{
    double best = -kInf;
    for (vtkIdType i = 0; i < std::min(before->GetNumberOfPoints(), after->GetNumberOfPoints()); ++i) {
        const double* p = before->GetPoint(i);
        if (p[2] < 120.0 || p[2] > 190.0)
            continue;
        const double* q = after->GetPoint(i);
        best = std::max(best, std::hypot(q[0], q[1]) - std::hypot(p[0], p[1]));
    }
    return best;
}

TEST(MouldBadInputTest, TheRaiseRefusesMeshesOutOfBounds)
{
    const auto base = standingLimb();
    for (const NamedMesh& c : limbCases(base)) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        const std::vector<vtkIdType> region = cellsAbove100(c.mesh);
        vtkSmartPointer<vtkPolyData> raised;
        ASSERT_NO_THROW(raised = computeMoldDepth(c.mesh, region, loopAt100(), 2, 5.0, 10.0));
        if (outOfBounds(c.name)) {
            EXPECT_FALSE(raised);
        }
        if (raised) {
            EXPECT_TRUE(geom::allPointsFinite(raised));
        }
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(MouldBadInputTest, AStrayVertexDoesNotTurnTheRaiseInward)
{
    const auto leg = standingLimb();
    const auto sound = computeMoldDepth(leg, cellsAbove100(leg), loopAt100(), 2, 5.0, 10.0);
    ASSERT_TRUE(sound);
    ASSERT_GT(largestOutwardMove(leg, sound), 4.0);
    // The sliver to the stray vertex is the farthest point from the bounds
    // centre; its normal must not decide which way is out.
    for (const Point stray :
        {Point {0.0, 0.0, 1000.0}, Point {0.0, 0.0, -1000.0}, Point {1000.0, 0.0, 150.0}}) {
        SCOPED_TRACE(stray[0] + stray[2]);
        const auto scan = withStrayVertex(leg, stray[0], stray[1], stray[2]);
        const auto raised = computeMoldDepth(scan, cellsAbove100(scan), loopAt100(), 2, 5.0, 10.0);
        ASSERT_TRUE(raised);
        EXPECT_GT(largestOutwardMove(scan, raised), 4.0)
            << "the raised side goes out, as without the stray vertex";
    }
}

TEST(MouldBadInputTest, TheRaiseRefusesParametersThatAreNotNumbers)
{
    const auto leg = standingLimb();
    const MeshSnapshot before = MeshSnapshot::of(leg);
    const auto region = cellsAbove100(leg);
    auto nanLoop = loopAt100();
    nanLoop[7][1] = kNaN;
    EXPECT_FALSE(computeMoldDepth(leg, region, nanLoop, 2, 5.0, 10.0));
    for (const double bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(computeMoldDepth(leg, region, loopAt100(), 2, bad, 10.0));
        EXPECT_FALSE(computeMoldDepth(leg, region, loopAt100(), 2, 5.0, bad));
    }
    EXPECT_FALSE(computeMoldDepth(leg, region, loopAt100(), 1 << 30, 5.0, 10.0)) << "passes over the budget";
    EXPECT_FALSE(computeMoldDepth(leg, region, loopAt100(), 2, 1e9, 10.0))
        << "a raise of a thousand kilometres";
    EXPECT_TRUE(MeshSnapshot::of(leg) == before);
}

/// Landmarks of the AFO line on the limb: malleoli, fibular head, metatarsal heads.
std::vector<Point> afoLandmarks()
{
    return {
        {-16.0, 0.0, 30.0}, {16.0, 0.0, 30.0}, {30.0, 0.0, 170.0}, {-10.0, 20.0, 10.0}, {10.0, 20.0, 10.0}};
}

TEST(MouldBadInputTest, MouldLinesRefuseWithAMessage)
{
    const auto base = standingLimb();
    for (const NamedMesh& c : limbCases(base)) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        std::vector<std::unique_ptr<IMoldTrimLineStrategy>> strategies;
        strategies.push_back(createMoldTrimLineStrategy("AFO"));
        strategies.push_back(createMoldTrimLineStrategy("Lower Extremity"));
        for (const auto& strategy : strategies) {
            MoldTrimLineResult line;
            ASSERT_NO_THROW(line = strategy->generate(c.mesh, afoLandmarks()));
            EXPECT_FALSE(line.message.empty());
            if (outOfBounds(c.name) && !c.name.starts_with("stray")) {
                EXPECT_FALSE(line.ok) << strategy->name();
            }
            for (const auto& loop : line.loops)
                for (const Point& p : loop)
                    EXPECT_TRUE(geom::finitePoint(p));
        }
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }

    const auto leg = standingLimb();
    auto afo = createAfoMoldTrimLineStrategy(0);
    ASSERT_TRUE(afo->generate(leg, afoLandmarks()).ok) << "the sound case builds";
    auto nanLandmarks = afoLandmarks();
    nanLandmarks[2][2] = kNaN;
    const MoldTrimLineResult refused = afo->generate(leg, nanLandmarks);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.message.empty());
    for (const std::vector<double>& values : {std::vector<double> {kNaN}, std::vector<double> {20.0, kInf},
             std::vector<double> {20.0, 15.0, 10.0, 1e12}}) {
        auto strategy = createAfoMoldTrimLineStrategy(1);
        strategy->setParameters(values);
        MoldTrimLineResult line;
        ASSERT_NO_THROW(line = strategy->generate(leg, afoLandmarks()));
        EXPECT_FALSE(line.ok) << "a setting that is not a number or a count over the budget";
        EXPECT_FALSE(line.message.empty());
    }
    auto keeps = createAfoMoldTrimLineStrategy(0);
    keeps->setParameters({20.0, 15.0, 10.0, kNaN});
    EXPECT_EQ(keeps->settings().controlPoints, AfoMoldSettings {}.controlPoints)
        << "a count that is not a number";
}

} // namespace mouldbadinput

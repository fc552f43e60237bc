#include "tools/helmet/geometry/TargetHeadClearance.h"

#include "tools/helmet/geometry/CurvatureFields.h"
#include "tools/helmet/geometry/HelmetTargetCompute.h"
#include "tools/helmet/geometry/SurfaceDistances.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <limits>
#include <vector>

using namespace helmet;
using testsupport::MeshFactory;

namespace {

vtkSmartPointer<vtkPolyData> clearanceSphere(double radius, int resolution)
{
    vtkNew<vtkSphereSource> source;
    source->SetRadius(radius);
    source->SetThetaResolution(resolution);
    source->SetPhiResolution(resolution);
    source->Update();
    vtkSmartPointer<vtkPolyData> mesh = source->GetOutput();
    return mesh;
}

/// How far the head's points reach outside the surface (0 when none does).
double deepestOutsideTarget(vtkPolyData* head, vtkPolyData* surface)
{
    const auto d = validation::signedPointSurfaceDistances(head, ensureOutwardNormals(surface));
    return std::max(0.0, *std::max_element(d.begin(), d.end()));
}

} // namespace

TEST(TargetHeadClearanceTest, ACoarseTargetOnTheHeadIsLiftedUntilTheHeadIsInside)
{
    // A coarse sphere on a fine one of the same radius: its flat faces cut
    // chords under the fine surface.
    auto head = clearanceSphere(60.0, 120);
    auto target = clearanceSphere(60.0, 24);
    const double before = deepestOutsideTarget(head, target);
    ASSERT_GT(before, 0.2);
    const double firstPoint = target->GetPoint(0)[2];

    const TargetHeadClearanceResult r = liftTargetOffHead(target, head, {.marginMm = 0.05});
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(r.deepestBeforeMm, before, 1e-6);
    EXPECT_EQ(r.mesh->GetNumberOfPoints(), target->GetNumberOfPoints());
    EXPECT_EQ(r.mesh->GetNumberOfPolys(), target->GetNumberOfPolys());
    EXPECT_GT(r.movedPoints, 0);
    const auto d = validation::signedPointSurfaceDistances(head, r.mesh);
    EXPECT_LE(*std::max_element(d.begin(), d.end()), -0.05 + 1e-6);
    // Only a lift, about as large as the chords' depth.
    EXPECT_LT(*std::min_element(d.begin(), d.end()), -0.05);
    EXPECT_GT(*std::min_element(d.begin(), d.end()), -3.0 * before);
    EXPECT_EQ(target->GetPoint(0)[2], firstPoint); // the input is left alone
}

TEST(TargetHeadClearanceTest, ATargetClearOfTheHeadStaysAndBadInputIsRefused)
{
    auto head = clearanceSphere(50.0, 40);
    auto target = clearanceSphere(60.0, 40);
    const TargetHeadClearanceResult r = liftTargetOffHead(target, head);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.movedPoints, 0);
    EXPECT_EQ(r.rounds, 0);
    EXPECT_EQ(r.deepestBeforeMm, 0.0);

    auto empty = vtkSmartPointer<vtkPolyData>::New();
    for (auto [t, h] : {std::pair<vtkPolyData*, vtkPolyData*> {nullptr, head}, {target, nullptr},
             {empty, head}, {target, empty}})
        EXPECT_FALSE(liftTargetOffHead(t, h).ok);
    EXPECT_FALSE(liftTargetOffHead(target, head, {.marginMm = std::numeric_limits<double>::quiet_NaN()}).ok);
}

TEST(TargetHeadClearanceTest, TheDecimatedGrowthTargetKeepsTheHeadInside)
{
    // A symmetric head asked to be wider grows a little: the decimation of a
    // full run must not leave the target cutting into the scan. (Asked for
    // nothing, the target is the head itself and is not decimated.)
    HelmetTargetJobInput input;
    input.head = MeshFactory::ellipsoidHead({.targetTriangles = 120000});
    input.targetCvaiPct = -1.0;
    input.targetCiPct = 95.0;
    input.coarseSampling = false;
    input.live = true;
    input.earLevelZ = std::numeric_limits<double>::quiet_NaN();
    const HelmetTargetResult r = runHelmetTargetJob(input, {}, 0.0);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.via, "GrowthShell");
    ASSERT_LT(r.mesh->GetNumberOfPolys(), input.head->GetNumberOfPolys());
    EXPECT_EQ(deepestOutsideTarget(input.head, r.mesh), 0.0);
}

// The lift is part of the target every later step builds on: the same target
// and head give the same points, to the bit, however many threads there are.
// The fine head's meridians lie on the coarse target's edges, so many head
// points are equally near two target cells, and the target is large enough
// for a cell locator to build in parallel.
TEST(TargetHeadClearanceTest, TheLiftIsTheSameOnOneThreadAndOnMany)
{
    auto head = clearanceSphere(60.0, 240);
    auto target = clearanceSphere(60.0, 120);
    const auto liftedOn = [&](int threads) {
        std::vector<double> coordinates;
        tbb::task_arena arena(threads);
        arena.execute([&] {
            const TargetHeadClearanceResult r = liftTargetOffHead(target, head, {.marginMm = 0.05});
            if (!r.ok)
                return;
            for (vtkIdType i = 0; i < r.mesh->GetNumberOfPoints(); ++i)
                for (int a = 0; a < 3; ++a)
                    coordinates.push_back(r.mesh->GetPoint(i)[a]);
        });
        return coordinates;
    };
    const std::vector<double> serial = liftedOn(1);
    ASSERT_FALSE(serial.empty());
    for (int run = 0; run < 2; ++run) {
        const std::vector<double> threaded = liftedOn(std::max(4, tbb::info::default_concurrency()));
        ASSERT_EQ(threaded.size(), serial.size());
        EXPECT_TRUE(std::equal(serial.begin(), serial.end(), threaded.begin())) << "run " << run;
    }
}

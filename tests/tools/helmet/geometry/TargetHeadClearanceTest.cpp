#include "tools/helmet/geometry/TargetHeadClearance.h"

#include "tools/helmet/geometry/CurvatureFields.h"
#include "tools/helmet/geometry/HelmetTargetCompute.h"
#include "tools/helmet/geometry/SurfaceDistances.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkDataArray.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkStaticCellLocator.h>

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cmath>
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

/// The lift as the library's pieces make it, kept as the reference for the
/// program's own: each round measures the head points with the implicit
/// distance of the moved target and pushes the vertices of the nearest cell
/// a cell locator (built on one thread) finds.
vtkSmartPointer<vtkPolyData> libraryLift(vtkPolyData* target, vtkPolyData* head, double margin, int maxRounds)
{
    vtkSmartPointer<vtkPolyData> mesh = ensureOutwardNormals(target);
    vtkDataArray* normals = mesh->GetPointData()->GetNormals();
    double box[6];
    mesh->GetBounds(box);
    std::vector<std::array<double, 3>> probes;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        std::array<double, 3> p {};
        head->GetPoint(i, p.data());
        bool inside = true;
        for (int a = 0; a < 3; ++a)
            inside = inside && p[a] >= box[2 * a] - 5.0 && p[a] <= box[2 * a + 1] + 5.0;
        if (inside)
            probes.push_back(p);
    }
    std::vector<double> push(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    for (int round = 0; !probes.empty() && round < maxRounds; ++round) {
        const std::vector<double> d = validation::signedSurfaceDistances(probes, mesh);
        std::vector<std::array<double, 3>> offenders;
        std::vector<double> excess;
        for (std::size_t k = 0; k < probes.size(); ++k)
            if (std::isfinite(d[k]) && d[k] > -margin) {
                offenders.push_back(probes[k]);
                excess.push_back(d[k] + margin + kLiftSlackMm);
            }
        vtkNew<vtkStaticCellLocator> locator;
        locator->SetDataSet(mesh);
        tbb::task_arena(1).execute([&] { locator->BuildLocator(); });
        vtkNew<vtkGenericCell> cell;
        std::fill(push.begin(), push.end(), 0.0);
        for (std::size_t k = 0; k < offenders.size(); ++k) {
            double nearest[3], d2 = 0.0;
            vtkIdType cellId = -1;
            int sub = 0;
            locator->FindClosestPoint(offenders[k].data(), nearest, cell, cellId, sub, d2);
            for (vtkIdType j = 0; cellId >= 0 && j < cell->GetPointIds()->GetNumberOfIds(); ++j) {
                const auto v = static_cast<std::size_t>(cell->GetPointIds()->GetId(j));
                push[v] = std::max(push[v], excess[k]);
            }
        }
        for (std::size_t v = 0; v < push.size(); ++v) {
            double p[3], n[3];
            mesh->GetPoint(static_cast<vtkIdType>(v), p);
            normals->GetTuple(static_cast<vtkIdType>(v), n);
            mesh->GetPoints()->SetPoint(
                static_cast<vtkIdType>(v), p[0] + push[v] * n[0], p[1] + push[v] * n[1], p[2] + push[v] * n[2]);
        }
        mesh->GetPoints()->Modified();
        mesh->Modified();
        probes = std::move(offenders);
    }
    return mesh;
}

/// The largest distance between a point of `a` and the same point of `b`.
double largestPointMove(vtkPolyData* a, vtkPolyData* b)
{
    double largest = 0.0;
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
        double p[3], q[3];
        a->GetPoint(i, p);
        b->GetPoint(i, q);
        largest = std::max(largest, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
    }
    return largest;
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

// A target on the head itself (the growth shell where it follows the head):
// every head point sits on it and is pushed out by its excess. Pushed by the
// bare excess, a point that lands on the margin moved by less than the float
// points can, and stayed an offender round after round.
TEST(TargetHeadClearanceTest, HeadPointsOnTheTargetAreClearedInOneRound)
{
    auto head = MeshFactory::ellipsoidHead({.targetTriangles = 20000});
    auto target = vtkSmartPointer<vtkPolyData>::New();
    target->DeepCopy(head);
    const TargetHeadClearanceResult r = liftTargetOffHead(target, head, {.marginMm = 0.02});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.rounds, 1);
    const auto d = validation::signedPointSurfaceDistances(head, r.mesh);
    EXPECT_LE(*std::max_element(d.begin(), d.end()), -0.02);
}

// The figure after the lift is that of the whole head: a push tilts the faces
// around the pushed vertices, and on a noisy head some tilt inwards over head
// points that were inside before. Around the noisy head's closed bottom pole
// the noise is larger than the spacing of its rings' points: the faces there
// stand in pleats facing nearly opposite ways, and pushes along each vertex's
// normal fought between neighbours and grew (0.22 mm outside after 8 rounds).
TEST(TargetHeadClearanceTest, TheWholeNoisyHeadEndsInsideTheTarget)
{
    vtkSmartPointer<vtkPolyData> head = MeshFactory::ellipsoidHead({.targetTriangles = 60000, .noiseMm = 0.3});
    const HelmetTargetResult grown = computeHelmetTarget(head, true, {}, {}, 1.0, 0.0, 0.0, 92.0, -1.0, 0.0, 0.0,
        10.0, {}, std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(grown.ok);
    const double margin = 0.02;
    const TargetHeadClearanceResult r = liftTargetOffHead(grown.mesh, head, {.marginMm = margin});
    ASSERT_TRUE(r.ok);
    EXPECT_GT(r.deepestBeforeMm, 0.0);
    EXPECT_NEAR(r.deepestAfterMm, deepestOutsideTarget(head, r.mesh), 1e-6);
    EXPECT_EQ(r.deepestAfterMm, 0.0);
    // Inside by the margin, but for what the last of the 8 rounds left of
    // the slowest point's approach (it halves each round).
    const auto d = validation::signedPointSurfaceDistances(head, r.mesh);
    EXPECT_LE(*std::max_element(d.begin(), d.end()), -0.95 * margin);
}

// The growth shell's target carries its outward normals: taken as they are,
// the lift is the one that works them out again, to the bit.
TEST(TargetHeadClearanceTest, NormalsTakenAsTheyAreLiftAsNormalsWorkedOutAgain)
{
    vtkSmartPointer<vtkPolyData> head = MeshFactory::ellipsoidHead({.targetTriangles = 30000, .noiseMm = 0.3});
    const HelmetTargetResult grown = computeHelmetTarget(head, true, {}, {}, 1.0, 0.0, 0.0, 92.0, -1.0, 0.0, 0.0,
        10.0, {}, std::numeric_limits<double>::quiet_NaN());
    ASSERT_TRUE(grown.ok);
    ASSERT_NE(grown.mesh->GetPointData()->GetNormals(), nullptr);
    const TargetHeadClearanceResult taken = liftTargetOffHead(grown.mesh, head, {.normalsOutward = true});
    const TargetHeadClearanceResult worked = liftTargetOffHead(grown.mesh, head);
    ASSERT_TRUE(taken.ok);
    ASSERT_TRUE(worked.ok);
    EXPECT_GT(worked.movedPoints, 0);
    EXPECT_EQ(largestPointMove(taken.mesh, worked.mesh), 0.0);
    vtkDataArray* a = taken.mesh->GetPointData()->GetNormals();
    vtkDataArray* b = worked.mesh->GetPointData()->GetNormals();
    ASSERT_EQ(a->GetNumberOfTuples(), b->GetNumberOfTuples());
    bool same = true;
    for (vtkIdType i = 0; i < a->GetNumberOfTuples() && same; ++i)
        for (int c = 0; c < 3; ++c)
            same = same && a->GetComponent(i, c) == b->GetComponent(i, c);
    EXPECT_TRUE(same);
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
// for its distance tree to be built and refitted in parallel.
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

// The lift builds what the library's pieces build, round for round: on the
// coarse sphere under the fine one (chords under the head, head points on
// the target's edges) and on the live preview's growth target of a noisy
// plagiocephalic head, which follows the head where it does not grow it (its
// vertices on head points: every one of them is equally near several cells).
// Where a head point is equally near two cells the library's locator takes
// one by its bins and the program's tree another, so a vertex can be pushed
// by a neighbour's excess instead of its own, round after round: the targets
// agree to within four margins (0.058 mm on the growth target), and the
// program's keeps the head at least as far inside as the library's.
TEST(TargetHeadClearanceTest, TheLiftIsTheLibraryReferenceLift)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> target;
        vtkSmartPointer<vtkPolyData> head;
        double margin;
    };
    std::vector<Case> cases;
    cases.push_back({"coarse sphere", clearanceSphere(60.0, 24), clearanceSphere(60.0, 120), 0.05});
    {
        // The live preview's growth target before its lift, as the target
        // job makes it (coarse sampling, a wider head asked for).
        vtkSmartPointer<vtkPolyData> head = MeshFactory::ellipsoidHead({.targetTriangles = 60000, .noiseMm = 0.1});
        const HelmetTargetResult grown = computeHelmetTarget(head, true, {}, {}, 1.0, 0.0, 0.0, 92.0, -1.0, 0.0,
            0.0, 10.0, {}, std::numeric_limits<double>::quiet_NaN());
        ASSERT_TRUE(grown.ok);
        ASSERT_EQ(grown.via, "GrowthShell");
        cases.push_back({"growth target", grown.mesh, head, 0.02});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TargetHeadClearanceResult r = liftTargetOffHead(c.target, c.head, {.marginMm = c.margin});
        ASSERT_TRUE(r.ok);
        const vtkSmartPointer<vtkPolyData> reference = libraryLift(c.target, c.head, c.margin, 8);
        ASSERT_EQ(reference->GetNumberOfPoints(), r.mesh->GetNumberOfPoints());
        EXPECT_LE(largestPointMove(reference, r.mesh), 4.0 * c.margin);
        const auto ours = validation::signedPointSurfaceDistances(c.head, r.mesh);
        const auto theirs = validation::signedPointSurfaceDistances(c.head, reference);
        EXPECT_LE(*std::max_element(ours.begin(), ours.end()), *std::max_element(theirs.begin(), theirs.end()) + 1e-6);
    }
}

#include "tools/smoothing/MeasurementPreservingSmoother.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSphereSource.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using testsupport::MeshFactory;
using testsupport::pointTriples;
using Points = std::vector<std::array<double, 3>>;


vtkSmartPointer<vtkPolyData> noisyHead(double noise = 2.0)
{
    return MeshFactory::ellipsoidHead({.targetTriangles = 6000, .noiseMm = noise, .seed = 7});
}

Points smoothed(vtkPolyData* source, const SmoothingParameters& p)
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(source);
    MeasurementPreservingSmoother smoother;
    smoother.setParameters(p);
    smoother.smooth(mesh);
    return pointTriples(mesh);
}

double maxDifference(const Points& a, const Points& b)
{
    double largest = a.size() == b.size() ? 0.0 : std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        for (int k = 0; k < 3; ++k)
            largest = std::max(largest, std::abs(a[i][k] - b[i][k]));
    return largest;
}

/// Largest move along the initial unit normals (computed as the smoother does).
double largestNormalMove(vtkPolyData* before, const Points& after)
{
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(before);
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOff();
    normals->Update();
    vtkDataArray* n = normals->GetOutput()->GetPointData()->GetNormals();
    double largest = 0.0;
    for (vtkIdType i = 0; i < before->GetNumberOfPoints(); ++i) {
        double o[3], m[3];
        before->GetPoint(i, o);
        n->GetTuple(i, m);
        const double len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
        const auto& s = after[static_cast<std::size_t>(i)];
        const double t = ((s[0] - o[0]) * m[0] + (s[1] - o[1]) * m[1] + (s[2] - o[2]) * m[2]) / len;
        largest = std::max(largest, std::abs(t));
    }
    return largest;
}

TEST(MeasurementPreservingSmootherTest, NormalMoveIsLimitedOnlyWhenAsked)
{
    auto head = noisyHead();
    SmoothingParameters p;
    p.iterations = 100;
    p.passBand = 0.01f;
    p.restoreDimensions = false;
    p.removeSpikes = false;
    p.maxNormalDisplacement = 0.6f;
    // Float point storage of ~100 mm coordinates: 1e-4 mm of rounding.
    EXPECT_LE(largestNormalMove(head, smoothed(head, p)), 0.6 + 1e-4);

    p.maxNormalDisplacement = 0.0f;
    EXPECT_GT(largestNormalMove(head, smoothed(head, p)), 0.6);
}

// Spikes are pulled in before the smoothing, so the 0.6 mm limit does not hold them back.
TEST(MeasurementPreservingSmootherTest, SpikeRemovalRunsBeforeTheLimit)
{
    auto plate = MeshFactory::flatGrid(40, 40, 1.0);
    const vtkIdType centre = 20 * 41 + 20;
    double p[3];
    plate->GetPoint(centre, p);
    plate->GetPoints()->SetPoint(centre, p[0], p[1], 5.0);
    MeasurementPreservingSmoother smoother;
    smoother.smooth(plate);
    EXPECT_LT(std::abs(plate->GetPoint(centre)[2]), 0.5);

    SmoothingParameters keepSpikes;
    keepSpikes.removeSpikes = false;
    keepSpikes.restoreDimensions = false;
    plate->GetPoints()->SetPoint(centre, p[0], p[1], 5.0);
    smoother.setParameters(keepSpikes);
    smoother.smooth(plate);
    EXPECT_GE(plate->GetPoint(centre)[2], 5.0 - 0.6 - 1e-4);
}

TEST(MeasurementPreservingSmootherTest, BoundingBoxIsRestoredIncludingAFlatAxis)
{
    auto head = noisyHead();
    double before[6], after[6];
    head->GetBounds(before);
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(head);
    MeasurementPreservingSmoother smoother;
    smoother.smooth(mesh);
    mesh->GetBounds(after);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(after[k], before[k], 1e-4) << k;
    EXPECT_NE(pointTriples(mesh), pointTriples(head));

    // A plate with jittered interior points: z has no extent and keeps its values.
    auto plate = MeshFactory::flatGrid(20, 20, 1.0);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (vtkIdType i = 0; i < plate->GetNumberOfPoints(); ++i) {
        double q[3];
        plate->GetPoint(i, q);
        if (q[0] > 0 && q[0] < 20 && q[1] > 0 && q[1] < 20)
            plate->GetPoints()->SetPoint(i, q[0] + jitter(rng), q[1] + jitter(rng), 0.0);
    }
    plate->GetBounds(before);
    smoother.smooth(plate);
    plate->GetBounds(after);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(after[k], before[k], 1e-5) << k;
    for (const auto& q : pointTriples(plate))
        EXPECT_EQ(q[2], 0.0);
}

// Out-of-range and non-finite settings give the result of the clamped ones
// (up to float rounding of the pass band: 0.001f is not exactly 0.001).
TEST(MeasurementPreservingSmootherTest, ParametersAreClamped)
{
    auto head = noisyHead(1.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        SmoothingParameters given;
        SmoothingParameters used;
    };
    auto with = [](auto edit) {
        SmoothingParameters p;
        p.maxNormalDisplacement = 0.0f;
        p.restoreDimensions = false;
        edit(p);
        return p;
    };
    const Case cases[] = {
        {"iterations 0", with([](auto& p) { p.iterations = 0; }), with([](auto& p) { p.iterations = 1; })},
        {"iterations 500", with([](auto& p) { p.iterations = 500; }),
            with([](auto& p) { p.iterations = 200; })},
        {"pass band 0.9", with([](auto& p) { p.passBand = 0.9f; }), with([](auto& p) { p.passBand = 0.5f; })},
        {"pass band 1e-4", with([](auto& p) { p.passBand = 0.0001f; }),
            with([](auto& p) { p.passBand = 0.001f; })},
        {"pass band NaN", with([&](auto& p) { p.passBand = nan; }), with([](auto& p) { p.passBand = 0.1f; })},
        {"laplacian 300", with([](auto& p) { p.laplacianIterations = 300; }),
            with([](auto& p) { p.laplacianIterations = 200; })},
        {"relaxation 3", with([](auto& p) {
             p.laplacianIterations = 5;
             p.laplacianRelaxation = 3.0;
         }),
            with([](auto& p) {
                p.laplacianIterations = 5;
                p.laplacianRelaxation = 1.0;
            })},
    };
    for (const auto& c : cases)
        EXPECT_LT(maxDifference(smoothed(head, c.given), smoothed(head, c.used)), 1e-5) << c.what;
}

// With the limit, the rescaling and the spike removal off, the result is VTK's
// windowed-sinc filter with the documented settings, feature-edge smoothing
// on (up to the rounding of the result to float storage): on a closed scan
// whose folds hold some points and let others slide along them, on a box
// whose edges and corners must stay sharp, on the scan opened by a few
// removed triangles and on a scanner-like head with holes.
TEST(MeasurementPreservingSmootherTest, WindowedSincMatchesTheFilterWithAndWithoutFeatureEdges)
{
    auto box = MeshFactory::cube(100.0, 8);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    for (vtkIdType i = 0; i < box->GetNumberOfPoints(); ++i) {
        double q[3];
        box->GetPoint(i, q);
        box->GetPoints()->SetPoint(i, q[0] + jitter(rng), q[1] + jitter(rng), q[2] + jitter(rng));
    }
    const auto head = noisyHead(0.5);
    auto opened = vtkSmartPointer<vtkPolyData>::New();
    opened->SetPoints(head->GetPoints());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < head->GetNumberOfCells(); ++c) {
        if (c % 997 == 500)
            continue;
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        head->GetCellPoints(c, npts, ids);
        polys->InsertNextCell(npts, ids);
    }
    opened->SetPolys(polys);
    // A scan as scanners leave it: slivers, near points, points in no spatial
    // order, ragged holes, folds that let rim points slide.
    const auto scan = MeshFactory::scanLikeHead({.targetTriangles = 20000, .holes = 4});
    // A sphere of latitudes and longitudes: 600 triangles meet at each pole,
    // where the filter holds the point (small, for the filter's float sums).
    auto poles = vtkSmartPointer<vtkSphereSource>::New();
    poles->SetRadius(10.0);
    poles->SetThetaResolution(600);
    poles->SetPhiResolution(40);
    poles->Update();
    for (vtkPolyData* mesh : {head.Get(), box.Get(), opened.Get(), scan.Get(), poles->GetOutput()}) {
        for (int iterations : {1, 30}) {
            SmoothingParameters p;
            p.iterations = iterations;
            p.maxNormalDisplacement = 0.0f;
            p.restoreDimensions = false;
            p.removeSpikes = false;
            auto filter = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
            filter->SetInputData(mesh);
            filter->SetNumberOfIterations(p.iterations);
            filter->SetPassBand(p.passBand);
            filter->BoundarySmoothingOff();
            filter->FeatureEdgeSmoothingOn();
            filter->SetFeatureAngle(p.featureAngle);
            filter->NonManifoldSmoothingOn();
            filter->NormalizeCoordinatesOn();
            filter->Update();
            EXPECT_LT(maxDifference(smoothed(mesh, p), pointTriples(filter->GetOutput())), 1e-5) << iterations;

            // Feature-edge smoothing off, the filter's other settings at their defaults.
            auto plain = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
            plain->SetInputData(mesh);
            plain->SetNumberOfIterations(iterations);
            plain->SetPassBand(0.05);
            plain->BoundarySmoothingOff();
            plain->FeatureEdgeSmoothingOff();
            plain->NormalizeCoordinatesOn();
            plain->Update();
            const geom::LargeBuffer<double> ours = windowedSincPoints(mesh, iterations, 0.05);
            ASSERT_EQ(ours.size(), 3 * static_cast<std::size_t>(mesh->GetNumberOfPoints()));
            Points oursAsTriples(ours.size() / 3);
            for (std::size_t i = 0; i < oursAsTriples.size(); ++i)
                oursAsTriples[i] = {ours[3 * i], ours[3 * i + 1], ours[3 * i + 2]};
            EXPECT_LT(maxDifference(oursAsTriples, pointTriples(plain->GetOutput())), 1e-5) << iterations << " " << mesh->GetNumberOfPoints();
        }
    }
}

// A scan of valid polygons only is walked once for spikes, normals, feature
// edges and stencils; a vertex cell sends the same scan down the path that
// builds each from the cells, which must give the same points.
TEST(MeasurementPreservingSmootherTest, SharedPointRingsGiveTheSamePoints)
{
    auto head = noisyHead(0.5);
    for (const vtkIdType spike : {vtkIdType(100), vtkIdType(2000)}) { // two spikes for the removal to find
        double q[3];
        head->GetPoint(spike, q);
        head->GetPoints()->SetPoint(spike, 1.3 * q[0], 1.3 * q[1], 1.3 * q[2]);
    }
    auto withVertex = vtkSmartPointer<vtkPolyData>::New();
    withVertex->DeepCopy(head);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType one = 0;
    verts->InsertNextCell(1, &one);
    withVertex->SetVerts(verts);
    for (const bool laplacian : {false, true}) {
        SmoothingParameters p;
        p.laplacianIterations = laplacian ? 5 : 0;
        const Points shared = smoothed(head, p);
        EXPECT_NE(maxDifference(shared, pointTriples(head)), 0.0);
        EXPECT_LT(maxDifference(shared, smoothed(withVertex, p)), 1e-9) << laplacian;
    }
}

TEST(MeasurementPreservingSmootherTest, OnlyValidPolygonsAreSmoothed)
{
    MeasurementPreservingSmoother smoother;
    smoother.smooth(nullptr); // no crash

    auto lines = vtkSmartPointer<vtkPolyData>::New();
    lines->SetPoints(noisyHead()->GetPoints());
    auto chain = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[4] = {0, 1, 2, 3};
    chain->InsertNextCell(4, ids);
    lines->SetLines(chain);
    const auto before = pointTriples(lines);
    smoother.smooth(lines);
    EXPECT_EQ(pointTriples(lines), before);

    // Broken polygons (repeated and out-of-range ids) are skipped, the rest is
    // smoothed; the out-of-range id once crashed the normals step.
    auto head = noisyHead();
    const vtkIdType cellsBefore = head->GetNumberOfCells();
    const vtkIdType repeated[3] = {0, 0, 1};
    const vtkIdType outOfRange[3] = {0, 1, 999999};
    head->GetPolys()->InsertNextCell(3, repeated);
    head->GetPolys()->InsertNextCell(3, outOfRange);
    const auto headBefore = pointTriples(head);
    smoother.smooth(head);
    EXPECT_NE(pointTriples(head), headBefore);
    EXPECT_EQ(head->GetNumberOfCells(), cellsBefore + 2); // cells are left as they were
}

} // namespace


// The growth shell's cap smoothing: a head open at the neck, of which only
// the points near the crown take the smoothed positions; at those the values
// are the filter's, from the program's own stencils or from the filter when
// the rim is within reach of them.
TEST(MeasurementPreservingSmootherTest, WindowedSincAtThePointsAskedForIsTheFiltersOnAnOpenHead)
{
    const auto closed = MeshFactory::ellipsoidHead({.targetTriangles = 30000, .noiseMm = 0.3, .seed = 3});
    auto open = vtkSmartPointer<vtkPolyData>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < closed->GetNumberOfCells(); ++c) {
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        closed->GetCellPoints(c, npts, ids);
        if (closed->GetPoint(ids[0])[2] > -30.0)
            polys->InsertNextCell(npts, ids);
    }
    open->SetPoints(closed->GetPoints());
    open->SetPolys(polys);
    struct Case {
        double fromZ; ///< the points asked for lie above
        int iterations;
        double tolerance; ///< 0 where the filter itself runs, on the part within reach or on all
    };
    // Far from the rim (the program's stencils, summed in another order), the
    // rim within reach (the filter on the part within reach), nearly all of
    // the head (the filter on all of it).
    for (const Case c : {Case {40.0, 10, 1e-9}, Case {40.0, 40, 0.0}, Case {-25.0, 10, 0.0}}) {
        std::vector<std::uint8_t> wanted(static_cast<std::size_t>(open->GetNumberOfPoints()));
        for (vtkIdType i = 0; i < open->GetNumberOfPoints(); ++i)
            wanted[static_cast<std::size_t>(i)] = open->GetPoint(i)[2] > c.fromZ;
        auto filter = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
        filter->SetInputData(open);
        filter->SetNumberOfIterations(c.iterations);
        filter->SetPassBand(0.05);
        filter->BoundarySmoothingOff();
        filter->FeatureEdgeSmoothingOff();
        filter->NormalizeCoordinatesOn();
        filter->Update();
        const geom::LargeBuffer<double> ours = windowedSincPoints(open, c.iterations, 0.05, wanted);
        ASSERT_EQ(ours.size(), 3 * wanted.size());
        double worst = 0.0;
        for (vtkIdType i = 0; i < open->GetNumberOfPoints(); ++i) {
            if (!wanted[static_cast<std::size_t>(i)])
                continue;
            const double* q = filter->GetOutput()->GetPoint(i);
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(ours[3 * static_cast<std::size_t>(i) + k] - q[k]));
        }
        EXPECT_LE(worst, c.tolerance) << c.fromZ << " " << c.iterations;
    }
}

#include "tools/helmet/geometry/RailShellMeasurement.h"

#include "support/HelmetShellFixtures.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkFlyingEdges3D.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using helmet::LidSeatBox;
using helmet::measureRailShell;
using testsupport::DomeParams;
using testsupport::MeshFactory;

vtkSmartPointer<vtkPolyData> sphereHead(double radius, int triangles = 20000)
{
    MeshFactory::EllipsoidParams p;
    p.radiusX = p.radiusY = p.radiusZ = radius;
    p.targetTriangles = triangles;
    return MeshFactory::ellipsoidHead(p);
}

/// The head with extra loose points (no cells) appended; returns the id of the first.
vtkIdType appendPoints(vtkPolyData* head, const std::vector<std::array<double, 3>>& extra)
{
    const vtkIdType first = head->GetNumberOfPoints();
    for (const auto& p : extra)
        head->GetPoints()->InsertNextPoint(p.data());
    head->GetPoints()->Modified();
    return first;
}

TEST(RailShellMeasurementTest, RefusesMissingProductOrHead)
{
    auto dome = testsupport::thickDome({});
    auto head = sphereHead(64.0, 2000);
    auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    pointsOnly->SetPoints(dome->GetPoints());
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    struct Case {
        vtkPolyData* product;
        vtkPolyData* head;
        const char* error;
    };
    const Case cases[] = {{nullptr, head, "hel_err_rail_no_mesh"}, {pointsOnly, head, "hel_err_rail_no_mesh"},
        {dome, nullptr, "hel_err_rail_no_scan"}, {dome, empty, "hel_err_rail_no_scan"}};
    for (const Case& c : cases) {
        const auto r = measureRailShell(c.product, c.head, {});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(r.shell.ok);
        EXPECT_EQ(r.rail.triangleCount, 0);
    }
}

TEST(RailShellMeasurementTest, OpenShellIsMeasuredWithZeros)
{
    // The upper half of a sphere: one border loop at the equator.
    auto sphere = sphereHead(70.0, 8000);
    auto halfCells = vtkSmartPointer<vtkCellArray>::New();
    auto it = vtk::TakeSmartPointer(sphere->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        it->GetCurrentCell(npts, pts);
        bool above = true;
        for (vtkIdType k = 0; k < npts; ++k)
            above = above && sphere->GetPoint(pts[k])[2] >= 0.0;
        if (above)
            halfCells->InsertNextCell(npts, pts);
    }
    auto half = vtkSmartPointer<vtkPolyData>::New();
    half->SetPoints(sphere->GetPoints());
    half->SetPolys(halfCells);

    const auto r = measureRailShell(half, sphereHead(64.0), {});
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.error.empty());
    EXPECT_TRUE(r.shell.ok);
    EXPECT_FALSE(r.shell.watertight);
    EXPECT_EQ(r.rail.openEdgeLoops, 1);
    EXPECT_EQ(r.rail.connectedComponents, 1);
    EXPECT_EQ(r.rail.triangleCount, halfCells->GetNumberOfCells());
    EXPECT_EQ(r.rail.enclosedVolumeCc, 0.0);
    EXPECT_EQ(r.shellComponents, 0);
    EXPECT_EQ(r.wallSamples, 0);
    EXPECT_EQ(r.shell.minWallMm, 0.0);
    EXPECT_FALSE(r.shell.minWallOk);
    EXPECT_FALSE(r.fit.valid);
    EXPECT_TRUE(r.headClearanceMm.empty());
    EXPECT_FALSE(r.shell.noCompression);
    EXPECT_FALSE(r.shell.donningAssessed);
    EXPECT_EQ(r.shell.donningClosedRingLevels, 0);
}

TEST(RailShellMeasurementTest, CountsPartsSmallPartsAndComponents)
{
    DomeParams front;
    front.latMaxDeg = 80.0;
    front.azFromDeg = 0.0;
    front.azToDeg = 175.0;
    DomeParams back = front;
    back.azFromDeg = 180.0;
    back.azToDeg = 355.0;
    auto lock = MeshFactory::cube(10.0, 2);
    auto frontPart = testsupport::thickDome(front);
    auto backPart = testsupport::thickDome(back);
    auto product = testsupport::combined({frontPart, backPart, lock});

    const auto r = measureRailShell(product, sphereHead(64.0), {});
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.shell.watertight);
    EXPECT_EQ(r.rail.openEdgeLoops, 0);
    EXPECT_EQ(r.rail.connectedComponents, 3);
    EXPECT_EQ(r.rail.partsCount, 2);
    EXPECT_EQ(r.rail.smallPartsCount, 1);
    EXPECT_EQ(r.shellComponents, 3);
    EXPECT_EQ(r.rail.triangleCount, product->GetNumberOfCells());
    // The enclosed volume: the two wall pieces plus the 1 cm³ cube, each
    // oriented outward whatever its winding. Two 175° pieces of the shell
    // between 70 and 74 mm and the latitudes 0 and 80: V = 2·(175/360)·(2π/3)
    // (74³ − 70³)·sin 80°; facets make the mesh a little smaller (≤ 1 %).
    constexpr double kPi = 3.14159265358979323846;
    const double expected = (2.0 * 175.0 / 360.0 * 2.0 * kPi / 3.0 * (74.0 * 74.0 * 74.0 - 70.0 * 70.0 * 70.0)
                                * std::sin(80.0 * kPi / 180.0))
            / 1000.0
        + 1.0;
    EXPECT_NEAR(r.rail.enclosedVolumeCc, expected, 0.01 * expected);
    EXPECT_NEAR(r.rail.extentZ, 74.0 * std::sin(80.0 * kPi / 180.0) + 5.0, 1e-5); // the cube reaches 5 mm down
}

// The solid verdict is the product check's: a closed two-piece helmet with one
// face turned over or repeated is no solid, however closed its edges are.
TEST(RailShellMeasurementTest, AFaultTheProductCheckFindsIsNoSolid)
{
    DomeParams front;
    front.latMaxDeg = 80.0;
    front.azFromDeg = 0.0;
    front.azToDeg = 175.0;
    DomeParams back = front;
    back.azFromDeg = 180.0;
    back.azToDeg = 355.0;
    const auto product = testsupport::combined({testsupport::thickDome(front), testsupport::thickDome(back)});
    const auto withFirstFace = [&](bool flip) {
        auto cells = vtkSmartPointer<vtkCellArray>::New();
        auto it = vtk::TakeSmartPointer(product->GetPolys()->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType npts = 0;
            const vtkIdType* pts = nullptr;
            it->GetCurrentCell(npts, pts);
            if (it->GetCurrentCellId() == 0) {
                const vtkIdType turned[3] = {pts[0], pts[2], pts[1]};
                cells->InsertNextCell(3, flip ? turned : pts);
                if (!flip)
                    cells->InsertNextCell(3, pts);
                continue;
            }
            cells->InsertNextCell(npts, pts);
        }
        auto out = vtkSmartPointer<vtkPolyData>::New();
        out->SetPoints(product->GetPoints());
        out->SetPolys(cells);
        return out;
    };
    const auto sound = measureRailShell(product, sphereHead(64.0), {});
    ASSERT_TRUE(sound.ok);
    EXPECT_TRUE(sound.shell.watertight);
    EXPECT_TRUE(sound.rail.product.passed) << sound.rail.product.detail;
    struct Case {
        const char* name;
        bool flip;
        mesh::ProductRule rule;
    };
    for (const Case c : {Case {"flipped face", true, mesh::ProductRule::Misoriented},
             Case {"repeated face", false, mesh::ProductRule::NonManifold}}) {
        const auto r = measureRailShell(withFirstFace(c.flip), sphereHead(64.0), {});
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_FALSE(r.shell.watertight) << c.name;
        EXPECT_EQ(r.rail.product.failedRule, c.rule) << c.name << ": " << r.rail.product.detail;
        EXPECT_EQ(r.rail.partsCount, 2) << c.name;
    }
}

/// A dome wall whose true thickness is known everywhere, as the zero level
/// of a distance field contoured on a 0.5 mm grid: the mid-surface is the
/// upper half of a sphere of radius 45 mm about the origin, the wall
/// `wallMm(z)` thick around it (4 mm unless the case thins it); below z = 0
/// the wall ends in a full round rim (the points within half the wall of
/// the rim circle). Optional: a vent, a round hole of radius 8 mm through the
/// wall on the axis 40° from +Z towards +Y, with sharp edges; a seam, a gap
/// |x| < 0.75 mm that cuts the dome into two closed parts with flat faces.
struct KnownWall {
    bool vent = false;
    bool seam = false;
    std::function<double(double z)> wallMm = [](double) { return 4.0; };
};

vtkSmartPointer<vtkPolyData> knownWallDome(const KnownWall& k)
{
    constexpr double kMid = 45.0;
    constexpr double kStep = 0.5;
    const double axis[3] = {0.0, std::sin(40.0 * M_PI / 180.0), std::cos(40.0 * M_PI / 180.0)};
    const auto field = [&](double x, double y, double z) {
        const double half = 0.5 * k.wallMm(std::max(z, 0.0));
        double d = 0.0;
        if (z >= 0.0)
            d = std::abs(std::sqrt(x * x + y * y + z * z) - kMid) - half;
        else
            d = std::hypot(std::hypot(x, y) - kMid, z) - half;
        if (k.vent) {
            const double along = x * axis[0] + y * axis[1] + z * axis[2];
            const double off = std::sqrt(std::max(0.0, x * x + y * y + z * z - along * along));
            d = std::max(d, 8.0 - off);
        }
        if (k.seam)
            d = std::max(d, 0.75 - std::abs(x));
        return d;
    };
    auto image = vtkSmartPointer<vtkImageData>::New();
    const int n = static_cast<int>(2.0 * 52.0 / kStep) + 1;
    const int nz = static_cast<int>(59.0 / kStep) + 1;
    image->SetDimensions(n, n, nz);
    image->SetOrigin(-52.0, -52.0, -7.0);
    image->SetSpacing(kStep, kStep, kStep);
    auto values = vtkSmartPointer<vtkFloatArray>::New();
    values->SetNumberOfValues(static_cast<vtkIdType>(n) * n * nz);
    vtkIdType id = 0;
    for (int iz = 0; iz < nz; ++iz)
        for (int iy = 0; iy < n; ++iy)
            for (int ix = 0; ix < n; ++ix)
                values->SetValue(id++,
                    static_cast<float>(field(-52.0 + kStep * ix, -52.0 + kStep * iy, -7.0 + kStep * iz)));
    image->GetPointData()->SetScalars(values);
    auto contour = vtkSmartPointer<vtkFlyingEdges3D>::New();
    contour->SetInputData(image);
    contour->SetValue(0, 0.0);
    contour->ComputeNormalsOff();
    contour->ComputeGradientsOff();
    contour->ComputeScalarsOff();
    contour->Update();
    auto dome = vtkSmartPointer<vtkPolyData>::New();
    dome->DeepCopy(contour->GetOutput());
    return dome;
}

/// The gate's wall measure on walls whose true thickness is known: where the
/// wall ends (a rounded rim, a vent's edge, the faces of a seam) it reads the
/// wall there, never the end of the wall as a thin wall; where the wall is
/// really thinner it reads that.
TEST(RailShellMeasurementTest, WallMeasureReadsTheTrueWallAtRimsVentsAndSeams)
{
    struct Case {
        const char* name;
        KnownWall wall;
        double trueMinMm;
        int parts;
    };
    const auto thinBand = [](double z) { return z < 8.0 ? 2.5 : 4.0; }; // a band 8 mm tall above the rim
    const Case cases[] = {
        {"rounded rim", {}, 4.0, 1},
        {"rim, vent edge and seam", {.vent = true, .seam = true}, 4.0, 2},
        {"wall thinned above the rim", {.wallMm = thinBand}, 2.5, 1},
    };
    for (const Case& c : cases) {
        const auto dome = knownWallDome(c.wall);
        helmet::ShellWallContext context;
        ASSERT_TRUE(helmet::prepareShellWallContext(dome, context)) << c.name;
        EXPECT_EQ(context.componentCount, c.parts) << c.name;
        double minWall = 0.0;
        std::int32_t samples = 0, lidSkipped = 0;
        ASSERT_TRUE(helmet::measureShellWallThickness(context, {}, minWall, samples, lidSkipped)) << c.name;
        EXPECT_GT(samples, 1000) << c.name;
        // The contour of a 0.5 mm grid chamfers sharp edges by up to about
        // half a cell; the medians over 5 mm take those few rays out.
        EXPECT_NEAR(minWall, c.trueMinMm, 0.15) << c.name;
    }
}

TEST(RailShellMeasurementTest, WallThresholdAndSampleCount)
{
    // 5 × 5 cells of 4 mm: each of the 100 top and bottom faces gives one
    // sample of exactly the slab thickness.
    struct Case {
        double thickness;
        bool ok;
    };
    for (const Case c : {Case {2.95, true}, Case {2.89, false}}) {
        auto slab = testsupport::slabWithAnchor(5, 5, 4.0, c.thickness);
        const auto r = measureRailShell(slab, sphereHead(10.0, 500), {});
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.wallSamples, 100);
        EXPECT_NEAR(r.shell.minWallMm, c.thickness, 1e-6) << c.thickness; // float points
        EXPECT_EQ(r.shell.minWallOk, c.ok) << c.thickness;
        EXPECT_EQ(r.rail.lockCount, 0);
        // The slab plus about 0.009 cm³ of the anchoring spike.
        EXPECT_NEAR(r.rail.enclosedVolumeCc, 400.0 * c.thickness / 1000.0 + 0.009, 1e-3);
    }
}

TEST(RailShellMeasurementTest, LidSeatSamplesAreSkippedAndNinetyNineSamplesAreTooFew)
{
    auto slab = testsupport::slabWithAnchor(5, 5, 4.0, 3.5);
    // A box around the centroid of the first top face only, (2/3, 1/3) of the
    // first cell at the top.
    LidSeatBox seat;
    seat.center = {4.0 * 2.0 / 3.0, 4.0 / 3.0, 3.5};
    seat.halfExtentU = seat.halfExtentV = 0.1;
    seat.minW = -0.01;
    seat.maxW = 0.01;
    LidSeatBox elsewhere = seat;
    elsewhere.center = {500.0, 500.0, 500.0};

    const auto skipped = measureRailShell(slab, sphereHead(10.0, 500), {seat, elsewhere});
    ASSERT_TRUE(skipped.ok);
    EXPECT_EQ(skipped.wallSamples, 99);
    EXPECT_FALSE(skipped.shell.minWallOk);
    EXPECT_EQ(skipped.shell.minWallMm, 0.0);
    EXPECT_EQ(skipped.rail.lockCount, 2); // every seat counts once any sample was skipped

    const auto untouched = measureRailShell(slab, sphereHead(10.0, 500), {elsewhere});
    EXPECT_EQ(untouched.wallSamples, 100);
    EXPECT_TRUE(untouched.shell.minWallOk);
    EXPECT_EQ(untouched.rail.lockCount, 0);
}

TEST(RailShellMeasurementTest, SignedClearanceOfHeadVertices)
{
    const DomeParams dome; // inner radius 70, wall 4, from the equator up
    auto product = testsupport::thickDome(dome);
    auto head = sphereHead(64.0);
    // Probes on the radius through an inner-surface vertex (34° up, at +x):
    // δ mm inside the cavity (positive) or in the wall (negative). Probes
    // closer to the inner face than the ray's 0.2 mm back-step keep their
    // side, and a probe on the surface counts as touching (−0).
    const auto onSurface = testsupport::domePoint(dome, 0, 16, 0.0);
    const double radius = std::sqrt(onSurface[0] * onSurface[0] + onSurface[2] * onSurface[2]);
    struct Probe {
        double depth;    ///< distance from the inner surface towards the centre
        double expected; ///< signed clearance
    };
    const Probe probes[] = {
        {3.0, 3.0}, {0.3, 0.3}, {0.18, 0.18}, {0.02, 0.02}, {0.0, -0.0}, {-0.1, -0.1}, {-1.0, -1.0}};
    std::vector<std::array<double, 3>> extra;
    for (const Probe& probe : probes) {
        const double s = (radius - probe.depth) / radius;
        extra.push_back({onSurface[0] * s, onSurface[1] * s, onSurface[2] * s});
    }
    extra.push_back({0.0, 0.0, -200.0}); // far outside the shell's box
    const vtkIdType first = appendPoints(head, extra);

    const auto r = measureRailShell(product, head, {});
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(r.fit.valid);
    ASSERT_EQ(r.headClearanceMm.size(), static_cast<std::size_t>(head->GetNumberOfPoints()));
    for (std::size_t k = 0; k < std::size(probes); ++k) {
        const double value = r.headClearanceMm[static_cast<std::size_t>(first) + k];
        // Facets lie up to 0.04 mm inside the round surface.
        EXPECT_NEAR(value, probes[k].expected, 0.05) << "depth " << probes[k].depth;
        EXPECT_EQ(std::signbit(value), std::signbit(probes[k].expected)) << "depth " << probes[k].depth;
    }
    EXPECT_TRUE(std::isnan(r.headClearanceMm.back()));
    // Head vertices below the shell's box + 5 mm are not measured.
    for (vtkIdType i = 0; i < first; ++i) {
        if (head->GetPoint(i)[2] < -5.5) {
            ASSERT_TRUE(std::isnan(r.headClearanceMm[static_cast<std::size_t>(i)]));
        }
    }

    // Only the probe 1 mm into the wall collides.
    EXPECT_EQ(r.fit.collisionCount, 1);
    EXPECT_NEAR(r.fit.deepestMm, 1.0, 0.05);
    EXPECT_NEAR(r.fit.minClearanceMm, -1.0, 0.05);
    EXPECT_EQ(r.fit.collisionAreaMm2, 0.0); // loose probe points carry no area
    EXPECT_NEAR(r.fit.medianClearanceMm, 6.0, 0.5);
    ASSERT_EQ(r.fit.findings.size(), 1u);
    EXPECT_EQ(r.fit.findings[0].severity, 2);
    EXPECT_EQ(r.fit.findings[0].code, "COLLISION");
    EXPECT_NEAR(r.fit.findings[0].location[0], extra[6][0], 1e-9);
    EXPECT_FALSE(r.shell.noCompression);
    EXPECT_NEAR(r.shell.minClearanceMm, r.fit.minClearanceMm, 0.0);
}

TEST(RailShellMeasurementTest, HeadPressingIntoTheWallIsACollisionWithArea)
{
    auto product = testsupport::thickDome({});
    const auto clear = measureRailShell(product, sphereHead(64.0), {});
    EXPECT_TRUE(clear.shell.noCompression);
    EXPECT_EQ(clear.fit.collisionCount, 0);
    EXPECT_TRUE(clear.fit.findings.empty());
    EXPECT_NEAR(clear.shell.minClearanceMm, 6.0, 0.1);

    const auto pressing = measureRailShell(product, sphereHead(71.0), {});
    ASSERT_TRUE(pressing.fit.valid);
    EXPECT_FALSE(pressing.shell.noCompression);
    EXPECT_GT(pressing.fit.collisionCount, 100);
    EXPECT_NEAR(pressing.fit.deepestMm, 1.0, 0.1);
    EXPECT_GT(pressing.fit.collisionAreaMm2, 1000.0);
}

// A head 0.16 to 0.2 mm short of the inner face everywhere (facets lie up to
// 0.04 mm inside the round surface) is clear of the shell, also where its
// rays start behind the face, and under the opening at the top.
TEST(RailShellMeasurementTest, HeadJustShortOfTheInnerFaceIsClear)
{
    auto product = testsupport::thickDome({});
    const auto r = measureRailShell(product, sphereHead(69.8), {});
    ASSERT_TRUE(r.fit.valid);
    EXPECT_EQ(r.fit.collisionCount, 0);
    EXPECT_TRUE(r.shell.noCompression);
    EXPECT_GT(r.fit.minClearanceMm, 0.15);
    EXPECT_LT(r.fit.minClearanceMm, 0.2);
}

// A folded sliver of near zero area lying between a head vertex and the
// inner face, turned away from the vertex, puts the vertex behind the face
// nearest to it; the crossings out of the shell say it is clear.
TEST(RailShellMeasurementTest, AFoldedSliverBesideTheHeadIsNoCollision)
{
    auto head = sphereHead(64.0, 8000);
    // The head vertex nearest to 45° up on +X, its outward direction u and two directions across it.
    vtkIdType top = 0;
    const auto offAxis = [&](vtkIdType i) {
        const double* q = head->GetPoint(i);
        return std::hypot(q[0] - 45.25, q[1], q[2] - 45.25);
    };
    for (vtkIdType i = 1; i < head->GetNumberOfPoints(); ++i)
        if (offAxis(i) < offAxis(top))
            top = i;
    double p[3];
    head->GetPoint(top, p);
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const double u[3] = {p[0] / r, p[1] / r, p[2] / r};
    double t[3] = {u[2], 0.0, -u[0]}; // u × y
    const double lt = std::sqrt(t[0] * t[0] + t[2] * t[2]);
    t[0] /= lt;
    t[2] /= lt;
    const double w[3] = {u[1] * t[2] - u[2] * t[1], u[2] * t[0] - u[0] * t[2], u[0] * t[1] - u[1] * t[0]};
    auto product = vtkSmartPointer<vtkPolyData>::New();
    product->DeepCopy(testsupport::thickDome({}));
    // 0.05 mm across, 0.5 mm beside the vertex's ray and 0.3 mm out from it, its normal u (away from the
    // vertex).
    double c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = p[k] + 0.3 * u[k] + 0.5 * t[k];
    const vtkIdType first = product->GetPoints()->InsertNextPoint(c);
    product->GetPoints()->InsertNextPoint(c[0] + 0.05 * t[0], c[1] + 0.05 * t[1], c[2] + 0.05 * t[2]);
    product->GetPoints()->InsertNextPoint(c[0] + 0.05 * w[0], c[1] + 0.05 * w[1], c[2] + 0.05 * w[2]);
    const vtkIdType sliver[3] = {first, first + 1, first + 2};
    product->GetPolys()->InsertNextCell(3, sliver);

    helmet::ShellWallContext context;
    ASSERT_TRUE(helmet::prepareShellWallContext(product, context));
    std::vector<double> clearance;
    const auto fit = helmet::measureHeadClearance(context, head, &clearance);
    ASSERT_TRUE(fit.valid);
    ASSERT_FALSE(std::isnan(clearance[static_cast<std::size_t>(top)]));
    EXPECT_NEAR(clearance[static_cast<std::size_t>(top)], std::sqrt(0.5 * 0.5 + 0.3 * 0.3), 0.05);
    EXPECT_EQ(fit.collisionCount, 0);
}

TEST(RailShellMeasurementTest, DonningBySections)
{
    struct Case {
        const char* name;
        DomeParams dome;
        bool undercut;
        bool open;
        bool ringsEverywhere; ///< every examined level is a closed ring
    };
    DomeParams toEquator;
    DomeParams belowEquator;
    belowEquator.latMinDeg = -40.0;
    DomeParams sideOpening = belowEquator;
    sideOpening.latMaxDeg = 80.0;
    sideOpening.azFromDeg = 20.0;
    sideOpening.azToDeg = 340.0;
    const Case cases[] = {{"to the equator", toEquator, false, false, false},
        {"below the equator", belowEquator, true, false, true},
        {"with a side opening", sideOpening, false, true, false}};
    auto head = sphereHead(64.0);
    for (const Case& c : cases) {
        auto product = testsupport::thickDome(c.dome);
        const auto r = measureRailShell(product, head, {});
        ASSERT_TRUE(r.ok) << c.name;
        EXPECT_TRUE(r.shell.donningAssessed) << c.name;
        EXPECT_EQ(r.shell.donningUndercutMm > 0.0, c.undercut) << c.name;
        EXPECT_EQ(r.shell.donningOpen, c.open) << c.name;
        if (c.ringsEverywhere) {
            const double z0 = product->GetBounds()[4] + 3.0;
            const int levels = static_cast<int>(std::floor((head->GetBounds()[5] - z0) / 3.0)) + 1;
            EXPECT_EQ(r.shell.donningClosedRingLevels, levels) << c.name;
        } else {
            EXPECT_EQ(r.shell.donningClosedRingLevels, 0) << c.name;
        }
    }
}

TEST(RailShellMeasurementTest, SectionLoopsAreClosedPolylines)
{
    auto product = testsupport::thickDome({});
    const auto loops = helmet::sliceShellAtHeight(product, 20.0);
    ASSERT_EQ(loops.size(), 2u); // the inner and the outer ring
    for (const auto& loop : loops) {
        EXPECT_TRUE(loop.closed);
        EXPECT_EQ(loop.points.front(), loop.points.back());
    }
    EXPECT_TRUE(helmet::sliceShellAtHeight(product, 500.0).empty());
    EXPECT_TRUE(helmet::sliceShellAtHeight(nullptr, 0.0).empty());
}

TEST(RailShellMeasurementTest, DenseSectionIsOneClosedLoop)
{
    // 6,000 points around: one closed polyline, not pieces of 1,000.
    const auto tube = testsupport::MeshFactory::ellipticTube(75.0, 65.0, 20.0, 6000, 2);
    const auto loops = helmet::sliceShellAtHeight(tube, 5.0);
    ASSERT_EQ(loops.size(), 1u);
    ASSERT_TRUE(loops[0].closed);
    double length = 0.0;
    for (std::size_t i = 1; i < loops[0].points.size(); ++i) {
        const auto& p = loops[0].points[i - 1];
        const auto& q = loops[0].points[i];
        length += std::hypot(q[0] - p[0], q[1] - p[1]);
    }
    const double closedForm = testsupport::ellipsePerimeter(75.0, 65.0);
    EXPECT_NEAR(length, closedForm, 0.001 * closedForm);
}

} // namespace

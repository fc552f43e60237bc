#include "tools/helmet/geometry/SolidHelmetBuilder.h"

#include "support/CapLiner.h"
#include "support/MeshFactory.h"
#include "tools/helmet/geometry/SolidChecks.h"
#include "tools/helmet/geometry/TrimlineFlare.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyDataNormals.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

using namespace helmet::shell;
using testsupport::capLiner;
using testsupport::MeshFactory;

/// The head inside the default liner (6 mm gap), closed.
vtkSmartPointer<vtkPolyData> head()
{
    static const auto mesh = MeshFactory::ellipsoidHead({.targetTriangles = 8000});
    return mesh;
}

vtkSmartPointer<vtkPolyData> liner(int triangles = 8000)
{
    return capLiner({.rimZ = -5.0, .targetTriangles = triangles});
}

double ellipsoidCc(double a, double b, double c)
{
    return 4.0 / 3.0 * std::numbers::pi * a * b * c / 1000.0;
}

bool hasWarning(const SolidHelmetResult& r, const std::string& prefix)
{
    return std::any_of(r.warnings.begin(), r.warnings.end(), [&](const std::string& w) { return w.rfind(prefix, 0) == 0; });
}

TEST(SolidHelmetBuilderTest, BuildsAClosedShellWithThinRimAndFullCrown)
{
    const auto cap = liner(20000);
    const double rimPointBefore = cap->GetPoint(cap->GetNumberOfPoints() - 1)[0];
    const SolidHelmetResult r
        = SolidHelmetBuilder::build(cap, head(), {.headCircumferenceCm = 52.0, .checkSelfIntersections = true});
    // The only warning allowed is the rim wall on the finished solid (see below).
    for (const auto& w : r.warnings)
        EXPECT_EQ(w.rfind("Trimline duvarı hedefin altında (nihai katıda ölçüldü): ", 0), 0u) << w;
    EXPECT_EQ(cap->GetPoint(cap->GetNumberOfPoints() - 1)[0], rimPointBefore) << "input unchanged";
    ASSERT_NE(r.solid, nullptr);
    ASSERT_NE(r.liner, nullptr);
    ASSERT_NE(r.outerSurface, nullptr);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.watertight);
    EXPECT_TRUE(r.manifold);
    EXPECT_EQ(r.boundaryEdgeCount, 0);
    EXPECT_EQ(r.nonManifoldEdgeCount, 0);
    EXPECT_EQ(r.componentCount, 1);
    EXPECT_EQ(r.selfIntersectionPairs, 0);
    EXPECT_EQ(r.boundaryLoopCount, 1);

    EXPECT_TRUE(r.flareApplied);
    EXPECT_EQ(r.flareAngleDeg, 15.0);
    EXPECT_EQ(r.flareBandMm, 11.0);
    EXPECT_GT(r.flareRimDisplacementMm, 2.0);

    // The offset builder evens out directions near the open edge: walls agree within 0.05 mm.
    EXPECT_NEAR(r.trimlineWallMm, 3.0, 0.05);
    EXPECT_NEAR(r.crownWallMm, 4.0, 0.05);
    EXPECT_NEAR(r.minWallMm, 3.0, 0.05);
    EXPECT_NEAR(r.maxWallMm, 4.0, 0.05);
    EXPECT_TRUE(r.minWallOk);
    // Across the finished faces one wall in from the rim: the set 3 mm, a
    // little more where the wall starts to grow towards the crown (the
    // liner asks 3.03 to 3.10 mm there, and the outer face keeps it where
    // the smoothing beside the rim drew it in).
    EXPECT_NEAR(r.finalTrimlineWallMedianMm, 3.05, 0.1);
    EXPECT_GT(r.finalTrimlineWallMinMm, 2.9);
    EXPECT_LE(r.finalTrimlineWallMinMm, r.finalTrimlineWallMedianMm);

    // The gate's plane lies 2 mm above the flared rim, its normal to the crown.
    EXPECT_TRUE(r.volumeChecked);
    EXPECT_TRUE(r.volumeOk);
    EXPECT_NEAR(r.referencePlaneNormal[2], 1.0, 1e-6);
    EXPECT_GT(r.referencePlaneOrigin[2], -3.0);
    EXPECT_LT(r.referencePlaneOrigin[2], 0.0);
    // Above z ≈ −2.5 a little more than half of each ellipsoid (faceting within 2 %).
    EXPECT_GT(r.headVolumeCc, ellipsoidCc(75, 90, 70) / 2);
    EXPECT_LT(r.headVolumeCc, ellipsoidCc(75, 90, 70) / 2 * 1.1);
    EXPECT_GT(r.innerVolumeCc, r.headVolumeCc + 100.0);
    EXPECT_TRUE(r.growthEstimated);
    EXPECT_NEAR(r.growthAllowanceCc, estimatedThreeWeekGrowthCc(r.headVolumeCc, 52.0), 1e-9);
    EXPECT_NEAR(r.requiredVolumeCc, r.headVolumeCc + r.growthAllowanceCc, 1e-9);
}

TEST(SolidHelmetBuilderTest, WallGrowsFromRimToCrown)
{
    struct Case {
        double rim, crown, distance, expected;
    };
    const Case cases[] = {
        {3.0, 4.0, 0.0, 3.0},
        {3.0, 4.0, 12.5, 3.5},
        {3.0, 4.0, 25.0, 4.0},
        {3.0, 4.0, 60.0, 4.0},
        {-1.0, 4.0, 0.0, 0.0}, // a negative rim counts as 0
        {3.0, 2.0, 40.0, 3.0}, // the crown is never thinner than the rim
    };
    for (const Case& c : cases)
        EXPECT_NEAR(wallAtTrimlineDistance({.wallMm = c.crown, .rimWallMm = c.rim}, c.distance), c.expected, 1e-12)
            << c.rim << " " << c.crown << " " << c.distance;

    // The built wall follows the profile by distance from the (flared) trimline.
    const SolidHelmetParams params {.flareAngleDeg = 0.0};
    const SolidHelmetResult r = SolidHelmetBuilder::build(liner(), nullptr, params);
    ASSERT_NE(r.outerSurface, nullptr);
    const TrimlineLoop rim = extractTrimlineLoop(r.liner);
    const SolidTrimlineField field(rim.points, 100.0);
    for (vtkIdType i = 0; i < r.liner->GetNumberOfPoints(); i += 7) {
        double a[3], b[3];
        r.liner->GetPoint(i, a);
        r.outerSurface->GetPoint(i, b);
        const double wall = std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
        EXPECT_NEAR(wall, wallAtTrimlineDistance(params, field.distance(a)), 0.05) << "point " << i;
    }
}

TEST(SolidHelmetBuilderTest, MinimumWallHasATenthOfAMillimetreGrace)
{
    for (const auto& [wall, passes] : {std::pair {2.9, true}, std::pair {2.89, false}}) {
        const SolidHelmetResult r = SolidHelmetBuilder::build(
            liner(), nullptr, {.wallMm = wall, .rimWallMm = wall, .minWallTargetMm = 3.0, .flareAngleDeg = 0.0});
        EXPECT_EQ(r.minWallOk, passes) << wall << " gave " << r.minWallMm;
        EXPECT_EQ(hasWarning(r, "Min duvar hedefin altında: "), !passes) << wall;
    }
    const SolidHelmetResult thin = SolidHelmetBuilder::build(
        liner(), nullptr, {.wallMm = 2.5, .rimWallMm = 2.5, .minWallTargetMm = 3.0, .flareAngleDeg = 0.0});
    ASSERT_FALSE(thin.warnings.empty());
    EXPECT_EQ(thin.warnings.front(), "Min duvar hedefin altında: " + std::to_string(thin.minWallMm) + " mm < 3.000000 mm");
}

TEST(SolidHelmetBuilderTest, NegativeRimRoundingMeansTheDefaultButZeroStaysZero)
{
    auto lowest = [](double rounding) {
        const SolidHelmetResult r = SolidHelmetBuilder::build(liner(), nullptr, {.flareAngleDeg = 0.0, .rimRounding = rounding});
        EXPECT_TRUE(r.ok) << rounding;
        double bounds[6];
        r.solid->GetBounds(bounds);
        return bounds[4];
    };
    const double flat = lowest(0.0);
    const double defaulted = lowest(-0.1);
    EXPECT_EQ(defaulted, lowest(0.55));
    EXPECT_LT(defaulted, flat - 0.1) << "the rounded rim bulges out of the opening";
}

TEST(SolidHelmetBuilderTest, ClosedLinerKeepsAConstantWallAndSkipsTheGate)
{
    const auto closed = MeshFactory::ellipsoidHead({.radiusX = 81, .radiusY = 96, .radiusZ = 76, .targetTriangles = 6000});
    const SolidHelmetResult r = SolidHelmetBuilder::build(closed, head(), {.headCircumferenceCm = 52.0});
    ASSERT_FALSE(r.warnings.empty());
    EXPECT_EQ(r.warnings.front(),
        "Trimline döngüsü bulunamadı (kapalı ya da bozuk giriş): flare atlandı, kalınlık sabit tepe değeri");
    EXPECT_EQ(r.warnings.back(), "Hacim kapısı denetlenmedi: trimline yok");
    EXPECT_FALSE(r.flareApplied);
    EXPECT_EQ(r.boundaryLoopCount, 0);
    EXPECT_NEAR(r.minWallMm, 4.0, 1e-6);
    EXPECT_NEAR(r.maxWallMm, 4.0, 1e-6);
    EXPECT_EQ(r.trimlineWallMm, r.minWallMm) << "no rim points: the minimum";
    EXPECT_FALSE(r.volumeChecked);
}

TEST(SolidHelmetBuilderTest, VentOpeningIsFilledForTheVolumeGate)
{
    const auto vented = capLiner({.rimZ = -5.0, .targetTriangles = 8000, .ventCentres = {{0.0, 40.0, 66.0}}});
    const SolidHelmetResult r = SolidHelmetBuilder::build(vented, head(), {.threeWeekGrowthCc = 0.0});
    EXPECT_EQ(r.boundaryLoopCount, 2);
    EXPECT_GT(r.trimlinePerimeterMm, 500.0) << "the rim, not the vent";
    EXPECT_TRUE(r.watertight);
    EXPECT_TRUE(r.volumeChecked);
    EXPECT_FALSE(r.growthEstimated);
    EXPECT_EQ(r.growthAllowanceCc, 0.0);
    EXPECT_EQ(r.requiredVolumeCc, r.headVolumeCc);
}

TEST(SolidHelmetBuilderTest, GrowthAllowanceSourcesAndVerdicts)
{
    EXPECT_NEAR(estimatedThreeWeekGrowthCc(700.0, 42.0), 34.50, 0.005);
    EXPECT_EQ(estimatedThreeWeekGrowthCc(700.0, 0.0), 0.0);

    const auto cap = liner();
    const SolidHelmetResult base = SolidHelmetBuilder::build(cap, head(), {.threeWeekGrowthCc = 0.0});
    ASSERT_TRUE(base.volumeChecked);
    const double room = base.innerVolumeCc - base.headVolumeCc;
    ASSERT_GT(room, 0.0);

    // Exactly filling the cavity still passes; a little more fails with the rule's text.
    const SolidHelmetResult exact = SolidHelmetBuilder::build(cap, head(), {.threeWeekGrowthCc = room});
    EXPECT_TRUE(exact.volumeOk);
    const SolidHelmetResult over = SolidHelmetBuilder::build(cap, head(), {.threeWeekGrowthCc = room + 1.0});
    EXPECT_TRUE(over.volumeChecked);
    EXPECT_FALSE(over.volumeOk);
    EXPECT_EQ(over.warnings.back(), "İç hacim kuralı ihlali: V_kask_iç " + std::to_string(over.innerVolumeCc)
            + " cc < V_kafa + ΔV_3hafta " + std::to_string(over.requiredVolumeCc) + " cc");

    const auto holedHead = capLiner({.radiusX = 75, .radiusY = 90, .radiusZ = 70, .rimZ = -69.0,
        .targetTriangles = 8000, .ventCentres = {{0.0, 0.0, 70.0}}});
    struct Case {
        vtkPolyData* head;
        SolidHelmetParams params;
        std::string warning;
    };
    const Case unchecked[] = {
        {head(), {}, "Hacim kapısı denetlenmedi: ΔV_3hafta verilmedi (threeWeekGrowthCc < 0, headCircumferenceCm = 0)"},
        {nullptr, {.threeWeekGrowthCc = 0.0}, "Hacim kapısı denetlenmedi: kafa taraması yok"},
        // A head scan with a hole at the crown cannot be closed at the plane.
        {holedHead, {.threeWeekGrowthCc = 0.0}, "Hacim kapısı denetlenmedi: kafa taraması referans düzlemde kapanmadı ("},
    };
    for (const Case& c : unchecked) {
        const SolidHelmetResult r = SolidHelmetBuilder::build(cap, c.head, c.params);
        EXPECT_FALSE(r.volumeChecked) << c.warning;
        EXPECT_TRUE(r.ok) << c.warning;
        ASSERT_FALSE(r.warnings.empty());
        EXPECT_EQ(r.warnings.back().rfind(c.warning, 0), 0u) << r.warnings.back();
    }
}

TEST(SolidHelmetBuilderTest, TwoPiecesStayOkButAreReported)
{
    // A small dome floating above the crown, centred like the cap so that
    // both still face away from the bounding-box centre.
    vtkNew<vtkTransform> lift;
    lift->Translate(0.0, 0.0, 120.0);
    vtkNew<vtkTransformPolyDataFilter> dome;
    dome->SetInputData(capLiner({.radiusX = 20, .radiusY = 20, .radiusZ = 20, .rimZ = 0.0, .targetTriangles = 2000}));
    dome->SetTransform(lift);
    dome->Update();
    vtkNew<vtkAppendPolyData> pieces;
    pieces->AddInputData(liner());
    pieces->AddInputData(dome->GetOutput());
    pieces->Update();
    const SolidHelmetResult r = SolidHelmetBuilder::build(pieces->GetOutput(), nullptr, {});
    EXPECT_EQ(r.componentCount, 2);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(hasWarning(r, "Katı kabuk 2 bağlı parçadan oluşuyor (beklenen 1)"));
}

TEST(SolidHelmetBuilderTest, UnusableLinersStopEarly)
{
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(liner(200)->GetPoints());
    struct Case {
        vtkPolyData* mesh;
        const char* warning;
    };
    for (const Case& c : {Case {nullptr, "Boş innerLinerMesh"}, Case {empty, "Boş innerLinerMesh"},
             Case {cloud, "innerLinerMesh üçgen içermiyor"}}) {
        const SolidHelmetResult r = SolidHelmetBuilder::build(c.mesh, head(), {});
        EXPECT_EQ(r.warnings, std::vector<std::string> {c.warning});
        EXPECT_EQ(r.solid, nullptr);
        EXPECT_EQ(r.liner, nullptr);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.boundaryEdgeCount, -1);
    }
}

/// A tube wall of `wallMm` (inner radius 60 mm, up to z = 30) whose rim
/// runs at z = obliqueMm·sin(azimuth): its two faces exactly the wall apart
/// (radially), closed at the rim by a half-round end face of six facets that
/// bulges 0.3 mm beyond the faces' rim points, as the closing's rounding and
/// smoothing leave it, and flat at the top. `inner` and `outer` are the faces
/// as the offset gives them (rim row first), `loop` the inner rim's ids.
struct RoundedRimTube {
    vtkSmartPointer<vtkPolyData> solid;
    vtkSmartPointer<vtkPolyData> inner;
    vtkSmartPointer<vtkPolyData> outer;
    std::vector<vtkIdType> loop;
};

RoundedRimTube roundedRimTube(double wallMm, double obliqueMm)
{
    constexpr int around = 180, rows = 12, faceRows = 10, facets = 6;
    constexpr double radius = 60.0, top = 30.0;
    const auto rimZ = [&](int i) { return obliqueMm * std::sin(2.0 * std::numbers::pi * i / around); };
    const auto at = [&](int i, double r, double z) {
        const double azimuth = 2.0 * std::numbers::pi * i / around;
        return std::array {r * std::cos(azimuth), r * std::sin(azimuth), z};
    };
    // Columns of equal length around the axis; a closed profile also joins
    // the last point of each column to its first.
    const auto grid = [](vtkPoints* points, bool closedProfile) {
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        const vtkIdType perColumn = points->GetNumberOfPoints() / around;
        for (vtkIdType i = 0; i < around; ++i)
            for (vtkIdType k = 0; k + 1 < perColumn + (closedProfile ? 1 : 0); ++k) {
                const vtkIdType next = (i + 1) % around;
                const vtkIdType kk = (k + 1) % perColumn;
                const vtkIdType a = i * perColumn + k, b = next * perColumn + k;
                const vtkIdType c = next * perColumn + kk, d = i * perColumn + kk;
                const vtkIdType t1[3] = {a, b, c}, t2[3] = {a, c, d};
                polys->InsertNextCell(3, t1);
                polys->InsertNextCell(3, t2);
            }
        mesh->SetPoints(points);
        mesh->SetPolys(polys);
        return mesh;
    };
    RoundedRimTube tube;
    // The faces: column i, row k from the rim up.
    auto innerPoints = vtkSmartPointer<vtkPoints>::New();
    auto outerPoints = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < around; ++i)
        for (int k = 0; k <= rows; ++k) {
            const double z = rimZ(i) + (top - rimZ(i)) * k / rows;
            innerPoints->InsertNextPoint(at(i, radius, z).data());
            outerPoints->InsertNextPoint(at(i, radius + wallMm, z).data());
        }
    for (int i = 0; i < around; ++i)
        tube.loop.push_back(static_cast<vtkIdType>(i) * (rows + 1));
    tube.inner = grid(innerPoints, false);
    tube.outer = grid(outerPoints, false);
    // The solid: a closed profile per column, from the top down the inner
    // face, round the end and up the outer face (the top closes it).
    auto solidPoints = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i < around; ++i) {
        const double centreZ = rimZ(i) + wallMm / 2.0 - 0.3;
        for (int k = 0; k < faceRows; ++k)
            solidPoints->InsertNextPoint(at(i, radius, top + (centreZ - top) * k / faceRows).data());
        for (int k = 0; k <= facets; ++k) {
            const double phi = std::numbers::pi * (1.0 + static_cast<double>(k) / facets);
            solidPoints->InsertNextPoint(
                at(i, radius + wallMm / 2.0 * (1.0 + std::cos(phi)), centreZ + wallMm / 2.0 * std::sin(phi)).data());
        }
        for (int k = 1; k <= faceRows; ++k)
            solidPoints->InsertNextPoint(at(i, radius + wallMm, centreZ + (top - centreZ) * k / faceRows).data());
    }
    vtkNew<vtkPolyDataNormals> oriented;
    oriented->SetInputData(grid(solidPoints, true));
    oriented->ConsistencyOn();
    oriented->AutoOrientNormalsOn();
    oriented->SplittingOff();
    oriented->Update();
    tube.solid = oriented->GetOutput();
    return tube;
}

TEST(SolidChecksTest, TheRimWallIsReadAcrossTheFacesNotAlongTheRoundedEnd)
{
    struct Case {
        const char* name;
        double wallMm;
        double obliqueMm;
    };
    // Along the end face the chord at the rim points is 1.8 mm of a 3 mm wall.
    for (const Case& c : {Case {"level rim", 3.0, 0.0}, Case {"oblique rim", 3.0, 8.0},
             Case {"thin wall", 2.5, 0.0}}) {
        SCOPED_TRACE(c.name);
        const RoundedRimTube tube = roundedRimTube(c.wallMm, c.obliqueMm);
        ASSERT_TRUE(isWatertight(tube.solid));
        const TrimlineWallMeasurement m = measureTrimlineWall(tube.solid, tube.inner, tube.outer, tube.loop);
        EXPECT_EQ(m.samples, 180);
        EXPECT_EQ(m.hits, 180);
        // 0.05 mm: a 180-gon's facets are cos(1°) of the wall apart, and the
        // oblique rim's wall one wall in lies on a slope.
        EXPECT_NEAR(m.medianMm, c.wallMm, 0.05);
        EXPECT_NEAR(m.minimumMm, c.wallMm, 0.05);
    }
}

TEST(SolidChecksTest, EdgeCountsAndVolumes)
{
    const auto closed = MeshFactory::ellipsoidHead({.radiusX = 50, .radiusY = 50, .radiusZ = 50, .targetTriangles = 8000});
    const auto cap = capLiner({.radiusX = 50, .radiusY = 50, .radiusZ = 50, .rimZ = 0.0, .targetTriangles = 4000});
    // Three triangles on one edge: one non-manifold edge.
    auto fin = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : {std::array {0., 0., 0.}, {1., 0., 0.}, {0., 1., 0.}, {0., -1., 0.}, {0., 0., 1.}})
        points->InsertNextPoint(p.data());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& c : {std::array<vtkIdType, 3> {0, 1, 2}, {1, 0, 3}, {0, 1, 4}})
        polys->InsertNextCell(3, c.data());
    fin->SetPoints(points);
    fin->SetPolys(polys);

    EXPECT_EQ(countFeatureEdges(nullptr, false), -1);
    EXPECT_EQ(countFeatureEdges(closed, false), 0);
    EXPECT_EQ(countFeatureEdges(closed, true), 0);
    EXPECT_TRUE(isWatertight(closed) && isManifold(closed));
    EXPECT_EQ(countFeatureEdges(cap, false), extractTrimlineLoop(cap).boundaryEdgeCount);
    EXPECT_FALSE(isWatertight(cap));
    EXPECT_EQ(countFeatureEdges(fin, true), 1);
    EXPECT_FALSE(isManifold(fin));
    EXPECT_FALSE(isWatertight(nullptr));

    // Faceted sphere of 50 mm: within 1 % of the true volume.
    const double sphereCc = ellipsoidCc(50, 50, 50);
    EXPECT_NEAR(surfaceVolume(closed) / 1000.0, sphereCc, sphereCc * 0.01);
    EXPECT_NEAR(closedVolumeCc(cap), sphereCc / 2, sphereCc * 0.01) << "the open hemisphere, capped";
    EXPECT_EQ(closedVolumeCc(nullptr), 0.0);
    EXPECT_EQ(surfaceVolume(nullptr), 0.0);

    int open = 7;
    const double plane[3] = {0.0, 0.0, 20.0};
    const double up[3] = {0.0, 0.0, 2.0};      // need not be unit
    const double down[3] = {0.0, 0.0, -1.0};
    const double zero[3] = {0.0, 0.0, 0.0};
    // Spherical cap of height 30: π h² (3r − h) / 3.
    const double capCc = std::numbers::pi * 900.0 * (150.0 - 30.0) / 3.0 / 1000.0;
    EXPECT_NEAR(clippedVolumeCc(closed, plane, up, open), capCc, capCc * 0.01);
    EXPECT_EQ(open, 0);
    EXPECT_NEAR(clippedVolumeCc(cap, plane, up, open), capCc, capCc * 0.01) << "an open cap cut above its rim closes";
    EXPECT_EQ(clippedVolumeCc(cap, plane, down, open), 0.0) << "the rim side stays open";
    EXPECT_GT(open, 0);
    EXPECT_EQ(clippedVolumeCc(closed, plane, zero, open), 0.0);
    EXPECT_EQ(open, -1);
}

} // namespace

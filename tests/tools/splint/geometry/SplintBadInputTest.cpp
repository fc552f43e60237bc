// The splint kernels on models no clinic should hand them: the shared hostile
// meshes built from a small hand and from an open forearm shell, a stray
// vertex a metre away, and parameters that are not numbers. Each kernel
// either gives a sound result (finite everywhere) or refuses in its own
// terms, with a key saying why where it has one; none crashes, hangs or
// throws, and no input changes.

#include "tools/splint/geometry/FingerRotationSegment.h"
#include "tools/splint/geometry/FingerSegmentGeometry.h"
#include "tools/splint/geometry/PalmarBandCut.h"
#include "tools/splint/geometry/PalmarDepthIndex.h"
#include "tools/splint/geometry/PalmarField.h"
#include "tools/splint/geometry/PalmarHandleCurve.h"
#include "tools/splint/geometry/PalmarLoop.h"
#include "tools/splint/geometry/RegionSplineGeometry.h"
#include "tools/splint/geometry/SplintBridgeGeometry.h"
#include "tools/splint/geometry/SplintFlareGeometry.h"
#include "tools/splint/geometry/SplintGrow.h"
#include "tools/splint/geometry/SplintInputChecks.h"
#include "tools/splint/geometry/SplintUnits.h"

#include "scene/GeometryInputChecks.h"
#include "support/BadInputMeshes.h"
#include "tools/splint/PalmarTestHand.h"
#include "tools/splint/SplintShellFixtures.h"

#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

using namespace testsupport::badinput;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// Hand of about 3,000 triangles (a flattened ellipsoid, 180 x 90 x 30 mm).
vtkSmartPointer<vtkPolyData> smallHand()
{
    return splinttest::flatHand(40);
}

/// What a real hand scan brings: 0.3 mm noise on every point and a scanner
/// pose (tilted 25° and 12°, moved off the origin).
vtkSmartPointer<vtkPolyData> scannedHand()
{
    auto hand = smallHand();
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.3);
    vtkPoints* points = hand->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] + noise(random), p[1] + noise(random), p[2] + noise(random));
    }
    vtkNew<vtkTransform> pose;
    pose->Translate(120.0, -40.0, 800.0);
    pose->RotateX(25.0);
    pose->RotateY(12.0);
    return testsupport::transformedCopy(hand, pose);
}

/// Open forearm shell of 1,920 quads: two boundary rings.
vtkSmartPointer<vtkPolyData> smallShell()
{
    return splinttest::quadTube(35.0, 150.0, 48, 40);
}

std::vector<NamedMesh> casesOf(vtkPolyData* fixture)
{
    std::vector<NamedMesh> cases = hostileMeshes(fixture);
    cases.push_back(strayVertexOneMetreUp(fixture));
    return cases;
}

/// Cases whose points no kernel may work on: not finite or out of scale.
bool unusablePoints(const std::string& name)
{
    return name.ends_with("point") || name.starts_with("stray vertex 1e9") || name.starts_with("huge")
        || name.starts_with("far");
}

/// Cases no construction may build on: those, and a point far from the bulk
/// (a curve on the surface or a measure of a region may still use them).
bool mustRefuse(const std::string& name)
{
    return unusablePoints(name) || name.starts_with("stray");
}

bool finite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool finite(const std::vector<std::array<double, 3>>& points)
{
    return std::all_of(points.begin(), points.end(), [](const auto& p) { return geom::finitePoint(p); });
}

std::vector<vtkIdType> firstIds(vtkPolyData* mesh, vtkIdType count)
{
    std::vector<vtkIdType> ids;
    for (vtkIdType i = 0; i < std::min(count, mesh->GetNumberOfPoints()); ++i)
        ids.push_back(i);
    return ids;
}

/// The palmar cut, the handle curve, the grow and the finger measures on
/// one mesh: every result finite or a refusal; refusals where they must.
void runHandKernels(const NamedMesh& c)
{
    vtkPolyData* mesh = c.mesh;
    const bool refuse = mustRefuse(c.name);

    const splint::PalmarAxisEstimate axis = splint::estimatePalmarAxis(mesh);
    if (refuse) {
        EXPECT_FALSE(axis.valid);
        EXPECT_FALSE(axis.errorKey.empty());
    }
    if (axis.valid) {
        EXPECT_TRUE(geom::finitePoint(axis.axis));
        EXPECT_TRUE(std::isfinite(axis.eigenRatio));
    }
    const auto direction = splint::palmarDirection(axis, false);

    std::string patchKey;
    const auto patch
        = splint::extractPalmarSurface(mesh, direction, splint::kPalmarPatchAngleDegrees, &patchKey);
    if (refuse) {
        EXPECT_FALSE(patch);
        EXPECT_FALSE(patchKey.empty());
    }
    std::vector<double> dist;
    if (patch) {
        std::string distKey;
        dist = splint::computePalmarDistances(mesh, patch, &distKey);
        EXPECT_TRUE(finite(dist));
    }
    const double level = 5.0 * splint::unitFactor(mesh);
    if (!dist.empty() && dist.size() == static_cast<size_t>(mesh->GetNumberOfPoints())) {
        const splint::PalmarDepthIndex index(mesh, dist);
        const auto locator = splinttest::pointLocator(mesh);
        splint::isPalmarDepthFeasible(index, mesh, locator, dist, level, mesh->GetLength());
        std::vector<double> offset(dist.size(), 0.0);
        splint::relaxPalmarLevelSet(mesh, locator, dist, offset, level);
        EXPECT_TRUE(finite(offset));
        const auto graph = splint::buildPalmarLoopGraph(mesh, locator, dist, offset, level);
        EXPECT_TRUE(finite(splint::extractPalmarLoopPoints(graph, mesh->GetLength())));
    }

    std::string cutKey;
    const auto cut
        = splint::computePalmarCut(mesh, direction, {}, {}, splint::kPalmarPatchAngleDegrees, level, &cutKey);
    if (refuse) {
        EXPECT_FALSE(cut);
        EXPECT_FALSE(cutKey.empty());
    }
    if (cut)
        EXPECT_TRUE(geom::allPointsFinite(cut.GetPointer()));

    const std::vector<std::array<double, 3>> handles {{80, 0, 10}, {0, 40, 10}, {-80, 0, 10}, {0, -40, 10}};
    const auto curve = splint::sampleHandleCurve(mesh, handles);
    if (unusablePoints(c.name))
        EXPECT_TRUE(curve.empty());
    EXPECT_TRUE(finite(curve));

    for (const bool percent : {false, true}) {
        std::string growKey;
        const auto grown = percent ? splint::growByPercent(mesh, 5.0, &growKey)
                                   : splint::growByMillimetres(mesh, 3.0, 1.0, &growKey);
        if (refuse) {
            EXPECT_FALSE(grown);
            EXPECT_FALSE(growKey.empty());
        }
        if (grown)
            EXPECT_TRUE(geom::allPointsFinite(grown.GetPointer()));
    }

    // Measures of a selected region leave broken points out: always finite.
    const std::vector<vtkIdType> region = firstIds(mesh, 400);
    EXPECT_TRUE(geom::finitePoint(splint::segmentPivot(mesh, region)));
    for (const auto& axisOfFrame : splint::segmentFrame(mesh, region))
        EXPECT_TRUE(geom::finitePoint(axisOfFrame));
    EXPECT_TRUE(std::isfinite(splint::regionBoundsDiagonal(mesh, region)));
    const FingerRotationSegment segment = splint::buildFingerRotationSegment(mesh, region);
    EXPECT_TRUE(finite(segment.regionWeights));
    for (const BandVertex& b : segment.bandVertices)
        EXPECT_TRUE(std::isfinite(b.weight));

    for (const auto& spline : regionspline::generateRegionSplines(mesh, 2.0, 10.0))
        if (spline.curve)
            EXPECT_TRUE(geom::allPointsFinite(spline.curve.GetPointer()));
}

/// The flare, the bridge and the region outlines of an open shell.
void runShellKernels(const NamedMesh& c)
{
    vtkPolyData* mesh = c.mesh;
    const bool refuse = mustRefuse(c.name);

    const auto rings = splint::extractBoundaryRings(mesh);
    for (const auto& ring : rings)
        EXPECT_TRUE(finite(ring.points));

    std::string flareKey;
    const auto flared
        = splintFlare::computeFlareAllRings(mesh, {}, splint::unitFactorForMesh(mesh), &flareKey);
    if (refuse) {
        EXPECT_FALSE(flared);
        EXPECT_FALSE(flareKey.empty());
    }
    if (flared)
        EXPECT_TRUE(geom::allPointsFinite(flared.GetPointer()));

    if (rings.size() >= 2) {
        const vtkIdType endA = static_cast<vtkIdType>(rings[0].points.size() / 3);
        const vtkIdType endB = static_cast<vtkIdType>(rings[1].points.size() / 3);
        const splint::BridgeInput input {
            &rings[0], &rings[1], {0, 0, endA, true}, {1, 0, endB, true}, mesh, 12, 0.55};
        std::string bridgeKey;
        const auto bridge = splint::buildBridgeSurface(input, &bridgeKey);
        if (refuse) {
            EXPECT_FALSE(bridge);
            EXPECT_FALSE(bridgeKey.empty());
        }
        if (bridge)
            EXPECT_TRUE(geom::allPointsFinite(bridge.GetPointer()));
    }

    const auto splines = regionspline::generateRegionSplines(mesh, 4.0, 10.0);
    if (unusablePoints(c.name))
        EXPECT_TRUE(splines.empty());
    for (const auto& spline : splines)
        if (spline.curve)
            EXPECT_TRUE(geom::allPointsFinite(spline.curve.GetPointer()));
}

/// Runs `kernels` over the hostile cases of `fixture`: no exception, and
/// every case's mesh byte for byte as it was.
void expectEveryCaseUnchanged(vtkPolyData* fixture, void (*kernels)(const NamedMesh&))
{
    for (const NamedMesh& c : casesOf(fixture)) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        ASSERT_NO_THROW(kernels(c));
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(SplintBadInputTest, HostileHandsGiveSoundResultsOrRefusals)
{
    expectEveryCaseUnchanged(smallHand(), runHandKernels);
}

TEST(SplintBadInputTest, HostileShellsGiveSoundResultsOrRefusals)
{
    expectEveryCaseUnchanged(smallShell(), runShellKernels);
}

TEST(SplintBadInputTest, ARealScanIsCutAndItsStrayVertexRefusedWithAReason)
{
    const auto scan = scannedHand();
    const auto direction = splint::palmarDirection(splint::estimatePalmarAxis(scan), false);
    std::string key;
    const auto cut
        = splint::computePalmarCut(scan, direction, {}, {}, splint::kPalmarPatchAngleDegrees, 8.0, &key);
    ASSERT_TRUE(cut) << key;
    EXPECT_GT(cut->GetNumberOfCells(), 100);
    EXPECT_TRUE(geom::allPointsFinite(cut.GetPointer()));

    double centre[3];
    scan->GetCenter(centre);
    const auto stray = withStrayVertex(scan, centre[0], centre[1], centre[2] + 1000.0);
    const splint::PalmarAxisEstimate axis = splint::estimatePalmarAxis(stray);
    EXPECT_FALSE(axis.valid);
    EXPECT_EQ(axis.errorKey, splint::kRefusedStrayPoints);
    EXPECT_FALSE(
        splint::computePalmarCut(stray, direction, {}, {}, splint::kPalmarPatchAngleDegrees, 8.0, &key));
    EXPECT_EQ(key, splint::kRefusedStrayPoints);
}

TEST(SplintBadInputTest, ParametersThatAreNotNumbersAreRefusedOrClamped)
{
    const auto hand = smallHand();
    const MeshSnapshot handBefore = MeshSnapshot::of(hand);
    const auto axis = splint::estimatePalmarAxis(hand);
    ASSERT_TRUE(axis.valid);
    const auto direction = splint::palmarDirection(axis, false);
    const auto patch = splint::extractPalmarSurface(hand, direction, splint::kPalmarPatchAngleDegrees);
    ASSERT_TRUE(patch);
    const std::vector<double> dist = splint::computePalmarDistances(hand, patch);
    ASSERT_EQ(dist.size(), static_cast<size_t>(hand->GetNumberOfPoints()));
    const auto locator = splinttest::pointLocator(hand);
    const double a = splint::kPalmarPatchAngleDegrees;

    struct CutCase {
        const char* name;
        std::array<double, 3> direction;
        double angle;
        double level;
    };
    const CutCase cuts[] = {
        {"level NaN", direction, a, kNaN},
        {"level infinite", direction, a, kInf},
        {"level negative", direction, a, -5.0},
        {"direction NaN", {kNaN, 0.0, 1.0}, a, 5.0},
        {"direction zero", {0.0, 0.0, 0.0}, a, 5.0},
        {"angle NaN", direction, kNaN, 5.0},
    };
    for (const CutCase& c : cuts) {
        SCOPED_TRACE(c.name);
        std::string key;
        EXPECT_FALSE(splint::computePalmarCut(hand, c.direction, {}, {}, c.angle, c.level, &key));
        EXPECT_EQ(key, splint::kRefusedBadValue);
        // The same with the field step's surface and distances handed over.
        const splint::PalmarCutField field {patch, dist};
        std::string fieldKey;
        EXPECT_FALSE(splint::computePalmarCut(hand, c.direction, {}, {}, c.angle, c.level, &fieldKey, &field));
        EXPECT_EQ(fieldKey, splint::kRefusedBadValue);
    }
    {
        // A handed-over distance that is not finite is refused, not cut along.
        std::vector<double> badDist = dist;
        badDist[10] = kNaN;
        const splint::PalmarCutField field {patch, badDist};
        std::string key;
        EXPECT_FALSE(splint::computePalmarCut(hand, direction, {}, {}, a, 5.0, &key, &field));
        EXPECT_EQ(key, splint::kRefusedNotFinite);
    }
    std::vector<double> nanDist = dist;
    nanDist[10] = kNaN;
    std::vector<double> offset(dist.size(), 0.0);
    for (const double level : {kNaN, kInf}) {
        EXPECT_FALSE(splint::isPalmarDepthFeasible(hand, locator, dist, level, hand->GetLength()));
        EXPECT_TRUE(splint::PalmarDepthIndex(hand, dist).cellsAcross(level).empty());
    }
    EXPECT_FALSE(splint::isPalmarDepthFeasible(hand, locator, nanDist, 5.0, hand->GetLength()));
    EXPECT_FALSE(splint::buildPalmarLoopGraph(hand, locator, nanDist, offset, 5.0).valid);
    splint::relaxPalmarLoop(hand, locator, dist, offset, 50, kNaN, 5.0);
    EXPECT_TRUE(std::all_of(offset.begin(), offset.end(), [](double v) { return v == 0.0; }));
    std::string keepKey;
    EXPECT_TRUE(
        splint::computeLoopKeepField(hand, dist, {0, 10, 20}, {{0, 0, 0}, {kNaN, 0, 0}, {1, 1, 1}}, &keepKey)
            .empty());
    EXPECT_EQ(keepKey, splint::kRefusedNotFinite);
    EXPECT_TRUE(splint::sampleHandleCurve(hand, {{80, 0, 10}, {0, kInf, 10}, {-80, 0, 10}}).empty());

    // A grow or a flare by an amount that is not a number changes nothing;
    // a scale by a factor that is not one refuses.
    for (const double amount : {kNaN, kInf, -kInf}) {
        const auto mm = splint::growByMillimetres(hand, amount, kNaN);
        const auto percent = splint::growByPercent(hand, amount);
        ASSERT_TRUE(mm && percent);
        EXPECT_TRUE(geom::allPointsFinite(mm.GetPointer()));
        EXPECT_TRUE(geom::allPointsFinite(percent.GetPointer()));
    }
    EXPECT_FALSE(splint::scaleAboutCentre(hand, {0.0, 0.0, 0.0}, kNaN));
    EXPECT_FALSE(splint::scaleAboutCentre(hand, {kNaN, 0.0, 0.0}, 1.1));

    const auto shell = smallShell();
    const MeshSnapshot shellBefore = MeshSnapshot::of(shell);
    for (const splintFlare::SplintFlareParameters& p :
        {splintFlare::SplintFlareParameters {kNaN, 8.0, 1.0, 2},
            splintFlare::SplintFlareParameters {15.0, kInf, 1.0, 2},
            splintFlare::SplintFlareParameters {15.0, 8.0, kNaN, 2}}) {
        const auto flared = splintFlare::computeFlareAllRings(shell, p, kNaN);
        ASSERT_TRUE(flared);
        EXPECT_TRUE(geom::allPointsFinite(flared.GetPointer()));
    }
    const auto rings = splint::extractBoundaryRings(shell);
    ASSERT_EQ(rings.size(), 2U);
    const splint::BridgeInput lean {
        &rings[0], &rings[1], {0, 0, 12, true}, {1, 0, 12, true}, shell, 12, kNaN};
    const auto bridge = splint::buildBridgeSurface(lean);
    ASSERT_TRUE(bridge);
    EXPECT_TRUE(geom::allPointsFinite(bridge.GetPointer()));

    // Outlines: a spacing far below the rim's length stays within the
    // budget of control points; spacing or offset not a number gives none.
    const auto fine = regionspline::generateRegionSplines(shell, 0.0, 0.001);
    for (const auto& spline : fine)
        EXPECT_LE(spline.controlPoints.size(), static_cast<size_t>(regionspline::kMaxRegionControlPoints));
    EXPECT_TRUE(regionspline::generateRegionSplines(shell, kNaN, 10.0).empty());
    EXPECT_TRUE(regionspline::generateRegionSplines(shell, 0.0, kInf).empty());
    ASSERT_FALSE(fine.empty());
    auto moved = fine.front();
    regionspline::moveRegionControlPoint(moved, 0, kNaN, 0.0, 0.0, shell);
    EXPECT_EQ(moved.controlPoints[0].x, fine.front().controlPoints[0].x);

    EXPECT_TRUE(MeshSnapshot::of(hand) == handBefore);
    EXPECT_TRUE(MeshSnapshot::of(shell) == shellBefore);
}

TEST(SplintBadInputTest, FingerRotationNeverWritesNaNIntoTheScan)
{
    const auto hand = smallHand();
    const std::vector<vtkIdType> region = firstIds(hand, 300);
    FingerRotationSegment segment = splint::buildFingerRotationSegment(hand, region);
    segment.angles = {0.3, 0.0, 0.0};
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(hand->GetPoints());
    segment.pivot = {kNaN, 0.0, 0.0};
    splint::applySegmentRotation(segment, points);
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << i;
    }

    // A joint point that is not a number is dropped, not sorted among the levels.
    const auto pieces = splint::splitAtJoints(hand, region, {{kNaN, 0.0, 0.0}, {0.0, 0.0, 0.0}});
    EXPECT_EQ(pieces.size(), 1U);
}

} // namespace

/*
 * Places a lid lock on small synthetic shells and checks the heights, the keeper tilt, the built
 * parts and the status key against numbers worked out by hand. Most placement tests go through
 * `placeLockOn`, which pairs a fixed frame with a locator built over the shell. The band test
 * instead derives its frame from the shell and carries it through placement to merging. The
 * remaining tests cover the averaged normal, the lock models, the binary STL reader and the mesh
 * store. Models and store are process-wide state, so the store test clears up after itself and the
 * failed-load test needs its own process.
 */
#include "tools/hsd/LidLockPlacement.h"
#include "resources/Resources.h"
#include "support/LidFixtures.h"
#include "support/MeshMeasures.h"
#include "tools/hsd/LidLockModels.h"
#include "tools/hsd/geometry/LidSeamGeometry.h"

#include <gtest/gtest.h>

#include <QFile>

#include <vtkFeatureEdges.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>

namespace {

using testsupport::lidPlate;
using testsupport::parametricSheet;

/// Lock axes on a shell in the plane z = 0: s along +x, u along −y, h up.
LidLockFrame flatLockFrame()
{
    // Model x, y and z correspond to u, s and h. Because (−y) × (+x) = +z, the mapping is
    // right-handed, so placed parts keep the winding of the models.
    LidLockFrame frame;
    frame.origin = {0.0, 0.0, 0.0};
    frame.normal = {0.0, 0.0, 1.0};
    frame.across = {1.0, 0.0, 0.0};
    frame.along = {0.0, -1.0, 0.0};
    return frame;
}

vtkSmartPointer<vtkStaticCellLocator> lockLocatorOver(vtkPolyData* mesh)
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    return locator;
}

// The frame is fixed, not computed from the shell. A shell passed here therefore has to run
// through the origin with its normal along +z there, as the plates, the falling shells and the
// cylinder do.
LidLockPlacement placeLockOn(vtkPolyData* shell, double offset = 0.0)
{
    auto locator = lockLocatorOver(shell);
    return placeLidLock(flatLockFrame(), shell, locator, offset);
}

/// A shell flat for x ≥ `edgeX` that falls away beyond it at `slopeDeg`
/// (towards the keeper, which lies at x = s ≈ −16 … −25).
vtkSmartPointer<vtkPolyData> fallingLockShell(double slopeDeg, double edgeX)
{
    const double slope = std::tan(slopeDeg * std::numbers::pi / 180.0);
    // With 10° and an edge at −10, the shell under the keeper's far end at x = −24.6 lies 14.6 ·
    // tan 10° ≈ 2.6 mm below the flat part.
    return parametricSheet(140, 60, -35.0, 35.0, -15.0, 15.0, [slope, edgeX](double x, double y) {
        return std::array<double, 3> {x, y, x < edgeX ? (x - edgeX) * slope : 0.0};
    });
}

// Builds an 80-byte header, a 4-byte count and 50 bytes per triangle: 12 for the normal, 36 for
// the corners and 2 for the attribute. The declared count is independent of the triangles actually
// written, so a test can make the two disagree.
std::string lockStlBytes(const std::vector<std::array<float, 9>>& triangles, std::uint32_t declaredCount)
{
    std::string bytes(80, ' ');
    bytes.append(reinterpret_cast<const char*>(&declaredCount), 4);
    for (const auto& t : triangles) {
        bytes.append(12, '\0');
        bytes.append(reinterpret_cast<const char*>(t.data()), 36);
        bytes.append(2, '\0');
    }
    return bytes;
}

TEST(LidLockPlacementTest, OnAFlatShellThePlateSitsOneMillimetreUpAndTheKeeperTiltsToTheShell)
{
    // The plate spans x from −35 to 35 and y from −15 to 15, which covers the whole lock footprint
    // of s from −24.6 to 24.6 and u within ±7. No edge can influence the result.
    auto plate = lidPlate(-35.0, 35.0, -15.0, 15.0);
    const LidLockPlacement lock = placeLockOn(plate);
    ASSERT_TRUE(lock.ok) << lock.statusKey;
    EXPECT_TRUE(lock.statusKey.empty());
    // The pin zone's 1 mm clearance governs over the 0.05 mm of the rest.
    EXPECT_NEAR(lock.plateHeight, 1.0, 1e-6);
    // The keeper's underside (s′/cos θ down to about −24.4 on the 0.3 mm map)
    // comes within 0.05 mm of the shell: −0.95 − 2.854(1 − cos θ) + 24.4 sin θ = 0.
    EXPECT_NEAR(lock.keeperAngleDeg, 2.23, 0.05);
    EXPECT_NEAR(lock.fillUnderPlate, 1.0, 1e-6);
    for (vtkPolyData* part : {lock.frameMesh.Get(), lock.keyMesh.Get(), lock.keeperMesh.Get(),
             lock.framePadMesh.Get(), lock.keeperPadMesh.Get()}) {
        // ASSERT rather than EXPECT, because the next line dereferences the part.
        ASSERT_NE(part, nullptr);
        EXPECT_GT(part->GetNumberOfCells(), 20);
    }
    double bounds[6];
    lock.frameMesh->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], 1.0 - 0.996, 1e-5); // model underside at the plate base − 0.996
    EXPECT_NEAR(bounds[0], -1.65, 1e-5); // s = x
    EXPECT_NEAR(bounds[1], 24.6, 1e-5);
    // The pads reach 0.8 mm into the shell and stop below the plate; closed.
    lock.framePadMesh->GetBounds(bounds);
    EXPECT_NEAR(bounds[4], -0.8, 0.26);
    // The pad top stays at least half a millimetre under the plate base, which sits at 1.0 here.
    EXPECT_LE(bounds[5], 0.5 + 1e-6);
    EXPECT_GT(bounds[0], -3.6 - 0.26);
    EXPECT_EQ(testsupport::openOrNonManifoldEdgeCount(lock.framePadMesh), 0);
    EXPECT_EQ(testsupport::openOrNonManifoldEdgeCount(lock.keeperPadMesh), 0);
    // A positive signed volume means that the triangles face outwards; closedness alone would not
    // show that.
    EXPECT_GT(testsupport::signedVolume(lock.framePadMesh), 0.0);

    // The preview's offset lifts every height alike.
    const LidLockPlacement lifted = placeLockOn(plate, 3.0);
    ASSERT_TRUE(lifted.ok);
    EXPECT_NEAR(lifted.plateHeight, 4.0, 1e-6);
    // The offset is added after the fit. If it entered the clearance search, 3 mm of extra height
    // would let the keeper tilt further and this angle would change.
    EXPECT_NEAR(lifted.keeperAngleDeg, lock.keeperAngleDeg, 1e-9);
}

TEST(LidLockPlacementTest, KeeperTiltsFurtherWhereTheShellFallsAway)
{
    const double flat = placeLockOn(lidPlate(-35.0, 35.0, -15.0, 15.0)).keeperAngleDeg;
    const LidLockPlacement gentle = placeLockOn(fallingLockShell(10.0, -10.0));
    ASSERT_TRUE(gentle.ok) << gentle.statusKey;
    EXPECT_GT(gentle.keeperAngleDeg, flat + 1.5);
    EXPECT_LT(gentle.keeperAngleDeg, 30.0);
    // Falling faster than the keeper may follow: stopped at 30°, the gap under
    // it exceeds the 4 mm fill.
    const LidLockPlacement steep = placeLockOn(fallingLockShell(45.0, -1.5));
    // A rejected placement still reports the angle and the gap it reached, but carries no meshes.
    // At 30° the keeper's far end drops about 24.6 · sin 30° = 12.3 mm, while the shell there has
    // fallen 23.1 mm.
    EXPECT_FALSE(steep.ok);
    EXPECT_EQ(steep.statusKey, "hsd_lid_status_lock_too_curved");
    EXPECT_NEAR(steep.keeperAngleDeg, 30.0, 1e-9);
    EXPECT_GT(steep.fillUnderPlate, 4.0);
    EXPECT_EQ(steep.frameMesh, nullptr);
}

TEST(LidLockPlacementTest, LocksOverTheEdgeOrOnACurvedShellAreRejected)
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> shell;
        const char* key;
    };
    // Each shell fails for one reason. The frame reaches s = 24.6 but the first plate ends at 15;
    // the keeper reaches −24.6 but the second starts at −19; the models are 7 mm wide to each side
    // but the strip only 4. The curved shell covers the footprint, yet drops 24.6² / 60 ≈ 10 mm at
    // its ends, beyond the 4 mm fill.
    const Case cases[] = {
        {"plate footprint over the edge", lidPlate(-35.0, 15.0, -15.0, 15.0), "hsd_lid_status_lock_off_edge"},
        {"keeper footprint over the edge", lidPlate(-19.0, 35.0, -15.0, 15.0),
            "hsd_lid_status_lock_off_edge"},
        {"narrow strip along the seam", lidPlate(-35.0, 35.0, -4.0, 4.0), "hsd_lid_status_lock_off_edge"},
        {"tight cylinder",
            parametricSheet(140, 60, -35.0, 35.0, -15.0, 15.0,
                [](double x, double y) {
                    return std::array<double, 3> {x, y, -x * x / 60.0};
                }),
            "hsd_lid_status_lock_too_curved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LidLockPlacement lock = placeLockOn(c.shell);
        EXPECT_FALSE(lock.ok);
        EXPECT_EQ(lock.statusKey, c.key);
        // Merging a failed placement gives null, not an empty mesh.
        EXPECT_EQ(mergeLidLockParts(lock), nullptr);
    }
    // The locator has no data set, matching the null shell. The failure has a key of its own,
    // distinct from the edge and curvature ones.
    const LidLockPlacement noMesh = placeLidLock(flatLockFrame(), nullptr, locator, 0.0);
    EXPECT_FALSE(noMesh.ok);
    EXPECT_EQ(noMesh.statusKey, "hsd_lid_status_auto_failed");
}

TEST(LidLockPlacementTest, FrameOnTheBandFollowsTheShellBesideTheSeam)
{
    auto band = testsupport::lidBand();
    auto locator = lockLocatorOver(band);
    const double lat = 32.0 * std::numbers::pi / 180.0;
    // The anchor lies on the radius 70 sphere at 32° latitude in the plane y = 0, which is the
    // seam plane given by the normal +y.
    const std::array<double, 3> anchor {70.0 * std::cos(lat), 0.0, 70.0 * std::sin(lat)};
    const std::array<double, 3> seamNormal {0.0, 1.0, 0.0};
    const LidLockFrame frame = computeLidLockFrame(band, locator, anchor, seamNormal);

    auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    // Orthonormal, across = −seam normal in the tangent plane.
    EXPECT_NEAR(dot(frame.normal, frame.normal), 1.0, 1e-9);
    EXPECT_NEAR(dot(frame.across, frame.across), 1.0, 1e-9);
    EXPECT_NEAR(dot(frame.along, frame.along), 1.0, 1e-9);
    EXPECT_NEAR(dot(frame.normal, frame.across), 0.0, 1e-9);
    EXPECT_GT(dot(frame.across, {0.0, -1.0, 0.0}), 0.95);
    // Measured 16 mm from the seam on the frame's side: the sphere's normal
    // there is turned by about 16/70 rad towards −y.
    const double turn = 16.0 / 70.0;
    // sin(16/70) ≈ 0.227, so the expected y component is about −0.227. A normal taken at the
    // anchor itself would give 0 and fail the 0.03 tolerance.
    EXPECT_NEAR(frame.normal[1], -std::sin(turn), 0.03);
    EXPECT_GT(dot(frame.normal, {std::cos(lat), 0.0, std::sin(lat)}), 0.95);
    // The origin is shifted 5 mm in a straight line along `across`, not along the curved shell.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(frame.origin[k], anchor[k] + 5.0 * frame.across[k], 1e-9);

    const LidLockPlacement lock = placeLidLock(frame, band, locator, 3.0);
    ASSERT_TRUE(lock.ok) << lock.statusKey;
    auto merged = mergeLidLockParts(lock);
    ASSERT_NE(merged, nullptr);
    vtkIdType cells = 0;
    for (vtkPolyData* part : {lock.frameMesh.Get(), lock.keyMesh.Get(), lock.keeperMesh.Get(),
             lock.framePadMesh.Get(), lock.keeperPadMesh.Get()})
        cells += part ? part->GetNumberOfCells() : 0;
    // Equal counts show that merging neither drops nor duplicates cells. A null part adds nothing
    // to the expected sum.
    EXPECT_EQ(merged->GetNumberOfCells(), cells);
}

TEST(LidLockPlacementTest, AveragedNormalTurnsTowardsTheHint)
{
    auto plate = lidPlate(-20.0, 20.0, -20.0, 20.0);
    auto locator = lockLocatorOver(plate);
    // Same point and same mesh with opposite hints: the hint alone decides the sign of the result,
    // so callers have to pass one on the side they want.
    const auto up = averagedSurfaceNormal(plate, locator, {0.0, 0.0, 0.0}, {0.0, 0.0, 1.0});
    const auto down = averagedSurfaceNormal(plate, locator, {0.0, 0.0, 0.0}, {0.0, 0.0, -1.0});
    EXPECT_NEAR(up[2], 1.0, 1e-9);
    EXPECT_NEAR(down[2], -1.0, 1e-9);
}

TEST(LidLockPlacementTest, LockModelsAreClosedOutwardSolidsOfTheStatedExtents)
{
    const lidlock::Models& models = lidlock::loadLidLockModels();
    ASSERT_TRUE(models.complete());
    struct Case {
        const char* name;
        vtkPolyData* model;
        std::array<double, 6> bounds;
    };
    // Bounds are in model axes, in the order u, s, h. Frame and keeper lie on opposite sides of s
    // = 0, which is why the keeper's range is negative.
    const Case cases[] = {
        {"frame", models.frame, {-7.0, 7.0, -1.65, 24.6, -0.996, 4.504}},
        {"key", models.key, {-3.0, 3.0, -2.5, 2.5, 0.354, 21.354}},
        {"keeper", models.keeper, {-7.0, 7.0, -24.6, -16.0, -0.996, 4.504}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double bounds[6];
        c.model->GetBounds(bounds);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(bounds[k], c.bounds[k], 1e-5); // stored as 32-bit floats
        EXPECT_EQ(testsupport::openOrNonManifoldEdgeCount(c.model), 0);
        EXPECT_GT(testsupport::signedVolume(c.model), 0.0);
    }
    // The key's lower end turns about the pivot: within 2.5 mm of its axis.
    double farthest = 0.0;
    for (vtkIdType i = 0; i < models.key->GetNumberOfPoints(); ++i) {
        double p[3];
        models.key->GetPoint(i, p);
        // The pivot axis runs along model x, so the distance is taken in the y–z plane only.
        // Starting from 0, the later check against 2.5 also fails if no point lies below the
        // pivot.
        if (p[2] < lidlock::kPivotHeightMm)
            farthest = std::max(farthest, std::hypot(p[1], p[2] - lidlock::kPivotHeightMm));
    }
    EXPECT_NEAR(farthest, 2.5, 1e-5);
    // An untilted keeper is the model itself; a tilt lowers its far end.
    EXPECT_EQ(lidlock::tiltKeeperModel(models.keeper, 0.0).Get(), models.keeper.Get());
    // The angle is in radians here, whereas a placement reports degrees. At 30° the far end sinks
    // by roughly 12 mm, well past the 5 mm asked for below.
    auto tilted = lidlock::tiltKeeperModel(models.keeper, std::numbers::pi / 6.0);
    double tiltedBounds[6];
    tilted->GetBounds(tiltedBounds);
    EXPECT_LT(tiltedBounds[4], -0.996 - 5.0);
    EXPECT_EQ(tilted->GetNumberOfCells(), models.keeper->GetNumberOfCells());
}

TEST(LidLockPlacementTest, BinaryStlReadingChecksTheLengthWith64BitArithmetic)
{
    const std::array<float, 9> triangle {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::string one = lockStlBytes({triangle}, 1);
    // 50·85899346 = 2^32 + 4: in 32 bits the needed length would wrap to 88.
    std::string wrapping = lockStlBytes({triangle}, 85899346u);
    struct Case {
        const char* name;
        std::string bytes;
        bool readable;
    };
    // Header and count need 84 bytes, so 83 is just too short. A count of zero is valid and yields
    // an empty mesh, which callers must tell apart from null.
    const Case cases[] = {
        {"empty", std::string(), false},
        {"short header", std::string(83, ' '), false},
        {"one triangle", one, true},
        {"one triangle, one byte short", one.substr(0, one.size() - 1), false},
        {"count whose length wraps in 32 bits", wrapping, false},
        {"no triangles", lockStlBytes({}, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = lidlock::parseBinaryStl(c.bytes);
        EXPECT_EQ(mesh != nullptr, c.readable);
    }
    auto mesh = lidlock::parseBinaryStl(one);
    EXPECT_EQ(mesh->GetNumberOfPoints(), 3);
    EXPECT_EQ(mesh->GetNumberOfCells(), 1);
    // An empty reader and one that finds nothing both end in null, without an exception.
    EXPECT_EQ(lidlock::readStlResource("anything", {}), nullptr);
    EXPECT_EQ(lidlock::readStlResource("anything", [](const std::string&) { return std::nullopt; }), nullptr);
}

TEST(LidLockPlacementTest, LockMeshStoreKeepsOneMeshPerSide)
{
    // The store outlives a single test, so it is emptied before use and again at the end. It hands
    // back the very mesh that was set, not a copy.
    clearLidLockMeshes();
    auto right = testsupport::lidPlate(0.0, 1.0, 0.0, 1.0);
    auto left = testsupport::lidPlate(0.0, 2.0, 0.0, 1.0);
    setLidLockMesh(true, right);
    setLidLockMesh(false, left);
    EXPECT_EQ(lidLockMesh(true).Get(), right.Get());
    EXPECT_EQ(lidLockMesh(false).Get(), left.Get());
    clearLidLockMeshes();
    EXPECT_EQ(lidLockMesh(true), nullptr);
    EXPECT_EQ(lidLockMesh(false), nullptr);
}

std::optional<std::string> truncatedKeeperReader(const std::string& path)
{
    ortivex::initResources();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray all = file.readAll();
    std::string bytes(all.constData(), static_cast<std::size_t>(all.size()));
    // Only the keeper is cut, to show that one bad model is enough to fail the whole set. Removing
    // 30 bytes leaves the last 50-byte triangle incomplete while the declared count stays the
    // same.
    if (path == lidlock::kKeeperModelPath)
        bytes.resize(bytes.size() - 30); // shorter than its triangle count needs
    return bytes;
}

/// Runs in a fresh process (the models load once per process).
int placeWithATruncatedKeeper()
{
    // The reader is accepted only before the first load, which the placement below triggers. Each
    // non-zero return value marks a different failed step, so the child's exit code tells which
    // one it was.
    if (!lidlock::setResourceReader(truncatedKeeperReader))
        return 2;
    auto plate = lidPlate(-35.0, 35.0, -15.0, 15.0);
    if (placeLockOn(plate).statusKey != "hsd_lid_status_no_model")
        return 3;
    // A sound reader comes too late: the process keeps its failed load.
    if (lidlock::setResourceReader({}))
        return 4;
    const LidLockPlacement again = placeLockOn(plate);
    return !again.ok && again.statusKey == "hsd_lid_status_no_model" && !again.frameMesh ? 0 : 5;
}

TEST(LidLockPlacementDeathTest, ATruncatedModelLeavesEveryPlacementWithoutModel)
{
    // The threadsafe style runs the test program anew for the child. A plain fork would inherit
    // models already loaded by earlier tests, the reader would be refused and the child would exit
    // with 2.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // _Exit: the child leaves at once, without tearing down Qt and VTK.
    EXPECT_EXIT(std::_Exit(placeWithATruncatedKeeper()), testing::ExitedWithCode(0), "");
}

} // namespace

// The outer face of a rim-mode wall: the set wall's distance from the
// designed surface along low-pass normals, without folding over itself.
#include "OuterFaceFixtures.h"
#include "scene/MeshLoadService.h"
#include "support/MeshFactory.h"
#include "support/UniformNoise.h"
#include "tools/geom/TriangleDistanceTree.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <numbers>
#include <random>
#include <vector>

namespace {

using testsupport::MeshFactory;

/// A 0.65 mm grid 52 mm square bent along x = 26: z = slope *
/// |x - 26|, with `noiseMm` of uniform noise on every coordinate (fixed seed).
vtkSmartPointer<vtkPolyData> crease(double slope, double noiseMm)
{
    auto surface = MeshFactory::flatGrid(80, 80, 0.65);
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        double q[3];
        surface->GetPoint(i, q);
        q[2] = slope * std::abs(q[0] - 26.0);
        surface->GetPoints()->SetPoint(i, q);
    }
    return noiseMm > 0.0 ? testsupport::withUniformNoise(surface, noiseMm, 11) : surface;
}

/// A floor with a side standing on it at a right angle, as where a finger's
/// side meets the bridge between two fingers, drawn round a ring so that no
/// open edge comes near the crease: in r-z about the z axis, the floor from
/// r = 25 to 40 at z = 0, the side up to `heightMm` at r = 40 and a top from
/// there to r = 55, facing the floor's side of the crease; 0.65 mm along the
/// profile and along the crease, each point moved along its face's normal by
/// up to `noiseMm` (uniform, fixed seed), as a scanner's noise moves it. The
/// crease's own points stay on it: moved along either face's normal or
/// between them, they crossed the scan over itself in the crease.
vtkSmartPointer<vtkPolyData> sideOnAFloor(double heightMm, double noiseMm)
{
    constexpr double kStep = 0.65;
    constexpr double kCrease = 40.0;
    struct ProfilePoint {
        double r, z;
        double alongR, alongZ; ///< the profile's normal there
    };
    std::vector<ProfilePoint> profile;
    for (int i = 0; i * kStep < 15.0 - 1e-9; ++i)
        profile.push_back({kCrease - 15.0 + i * kStep, 0.0, 0.0, 1.0});
    const int up = std::max(1, static_cast<int>(std::round(heightMm / kStep)));
    profile.push_back({kCrease, 0.0, 0.0, 0.0}); // the crease
    for (int k = 1; k < up; ++k)
        profile.push_back({kCrease, heightMm * k / up, -1.0, 0.0});
    for (int i = 0; i * kStep <= 15.0 + 1e-9; ++i)
        profile.push_back({kCrease + i * kStep, heightMm, 0.0, 1.0});
    const int around = static_cast<int>(std::round(2.0 * std::numbers::pi * kCrease / kStep));
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> noise(-noiseMm, noiseMm);
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int j = 0; j < around; ++j) {
        const double angle = 2.0 * std::numbers::pi * j / around;
        for (const ProfilePoint& p : profile) {
            const double moved = noiseMm > 0.0 ? noise(rng) : 0.0;
            const double r = p.r + moved * p.alongR;
            points->InsertNextPoint(r * std::cos(angle), r * std::sin(angle), p.z + moved * p.alongZ);
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const auto n = static_cast<vtkIdType>(profile.size());
    for (vtkIdType j = 0; j < around; ++j)
        for (vtkIdType i = 0; i + 1 < n; ++i) {
            const vtkIdType a = j * n + i;
            const vtkIdType b = (j + 1) % around * n + i;
            const vtkIdType first[3] = {a, a + 1, b + 1};
            const vtkIdType second[3] = {a, b + 1, b};
            polys->InsertNextCell(3, first);
            polys->InsertNextCell(3, second);
        }
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    surface->SetPolys(polys);
    return surface;
}

} // namespace

// The outer face is offset along normals averaged over about 2 mm; beside
// holes, where a cut leaves a dense band of short edges, they were averaged
// over 1 mm in space instead and turned about twice as fast. Inside a
// right-angled or steeper bend of a noisy scan with holes cut beside it the
// 3 mm wall's offset directions crossed before the wall's distance and the
// outer face folded (60 and 92 crossing triangle pairs). On either side of
// every bend the outer face now stays free of crossings, keeps the set wall
// (within 0.05 mm, the shell's tolerance) 8 mm from the bend, and no outer
// point comes nearer the surface than the wall.
TEST(ShellWallOffsetTest, TheOuterFaceDoesNotFoldInsideABendBesideHoles)
{
    struct Case {
        const char* name;
        double slope;
        double noiseMm;
        bool holes;
    };
    for (const Case c :
        {Case {"right-angled bend", 1.0, 0.0, false}, Case {"right-angled, noisy scan", 1.0, 0.15, false},
            Case {"right-angled, noisy scan with holes", 1.0, 0.15, true},
            Case {"steep, noisy scan with holes", 2.0, 0.15, true},
            Case {"flat, noisy scan with holes", 0.0, 0.15, true}}) {
        SCOPED_TRACE(c.name);
        for (const double side : {1.0, -1.0}) { // -1: the wall on the bend's inside
            const auto bent = crease(side * c.slope, c.noiseMm);
            const auto surface = c.holes ? testsupport::withAfoHoles(bent) : bent;
            ASSERT_NE(surface, nullptr);
            const testsupport::OffsetFaces faces = testsupport::offsetOuterFace(surface, 3.0);
            ASSERT_NE(faces.outer, nullptr);
            const auto pairs
                = mesh::MeshLoadService {}.detectSelfIntersections(faces.outer, {}).intersectingPairs;
            const geom::TriangleDistanceTree tree(faces.inner);
            std::int64_t hint = -1;
            double thinnest = 1e300, worstAway = 0.0;
            for (std::size_t i = 0; i < faces.outerPoints.size(); ++i) {
                const double d = std::sqrt(tree.closestDistance2(faces.outerPoints[i], hint));
                thinnest = std::min(thinnest, d);
                const double x = faces.innerPoints[i][0], y = faces.innerPoints[i][1];
                if (std::abs(x - 26.0) > 8.0 && x > 8.0 && x < 44.0 && y > 8.0 && y < 44.0)
                    worstAway = std::max(worstAway, std::abs(d - 3.0));
            }
            EXPECT_EQ(pairs, 0) << (side > 0.0 ? "wall outside the bend" : "wall inside the bend");
            EXPECT_LT(worstAway, 0.05);
            EXPECT_GT(thinnest, 3.0 - 0.05);
        }
    }
}

// The leg of the limb workspaces as a scan gives it (0.15 mm of noise): the
// sole is a fan of triangles up to 95 mm long that meets the foot's side at a
// right angle, and the front of the ankle a bend far tighter than the wall.
// Area-weighted normals let the sole's few big triangles turn the first rings
// above it downwards, through the sole's edge (the wall 1.78 mm there, for
// 3 mm); inside the ankle's bend the offset folded over itself. Every outer
// point more than 12 mm from the open top now lies the set wall off the leg
// (within 0.05 mm), and no part of the outer face crosses another.
TEST(ShellWallOffsetTest, TheWallHoldsOnAScannedLegWithItsSoleAndAnkle)
{
    const testsupport::MeshFactory::LegParams leg;
    const auto scan = testsupport::withUniformNoise(MeshFactory::taperedLegWithFoot(leg), 0.15);
    const testsupport::OffsetFaces faces = testsupport::offsetOuterFace(scan, 3.0);
    ASSERT_NE(faces.outer, nullptr);
    struct Band {
        const char* name;
        double top; ///< of the inner point's height
        double thinnest = 1e300;
        double thickest = 0.0;
    };
    Band bands[] = {{"sole", 6.0}, {"foot", 60.0}, {"ankle", 110.0}, {"shin", leg.lengthMm - 12.0}};
    const geom::TriangleDistanceTree tree(faces.inner);
    std::int64_t hint = -1;
    for (std::size_t i = 0; i < faces.outerPoints.size(); ++i) {
        const auto band = std::find_if(std::begin(bands), std::end(bands),
            [z = faces.innerPoints[i][2]](const Band& b) { return z < b.top; });
        if (band == std::end(bands))
            continue; // beside the open top
        const double d = std::sqrt(tree.closestDistance2(faces.outerPoints[i], hint));
        band->thinnest = std::min(band->thinnest, d);
        band->thickest = std::max(band->thickest, d);
    }
    const auto pairs = mesh::MeshLoadService {}.detectSelfIntersections(faces.outer, {}).intersectingPairs;
    std::printf("leg: %lld crossing pairs on the outer face\n", static_cast<long long>(pairs));
    for (const Band& b : bands) {
        std::printf("  %-6s wall %.4f to %.4f mm\n", b.name, b.thinnest, b.thickest);
        EXPECT_NEAR(b.thinnest, 3.0, 0.05) << b.name;
        EXPECT_NEAR(b.thickest, 3.0, 0.05) << b.name;
    }
    EXPECT_EQ(pairs, 0);
}

// Beside a helmet's rim a band of long slivers reaching into a crease of the
// liner left the build's offset directions of a run of rim points leaning up
// to 70 degrees past the rim, while the flared face's normal there leans 24
// degrees the other way: the outer points of that run took the head's side of
// the face, and the wall a few millimetres above the rim came down to 0.4 to
// 1.7 mm. Here a flared band (the face's normal 24 degrees up) with such a run
// of rim directions (70 degrees down) keeps its whole outer face on the
// build's side, the set 3 mm from the face.
TEST(ShellWallOffsetTest, RimDirectionsLeaningPastTheRimKeepTheirFacesSide)
{
    using namespace volume::pipeline::builder_detail;
    constexpr int around = 180, rows = 15;
    const double lean = 24.0 * std::numbers::pi / 180.0, tilt = 70.0 * std::numbers::pi / 180.0;
    const auto radiusAt = [&](double z) { return 60.0 + (30.0 - z) * std::tan(lean); };
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    std::vector<Vec> built;
    for (int i = 0; i < around; ++i) {
        const double azimuth = 2.0 * std::numbers::pi * i / around;
        const Vec radial {std::cos(azimuth), std::sin(azimuth), 0.0};
        for (int k = 0; k <= rows; ++k) {
            const double z = 2.0 * k;
            const Vec p = scale(radial, radiusAt(z));
            points->InsertNextPoint(p[0], p[1], z);
            const bool leaning = k == 0 && i >= 40 && i < 55;
            const double up = leaning ? -tilt : lean;
            const Vec direction {std::cos(up) * radial[0], std::cos(up) * radial[1], std::sin(up)};
            built.push_back(add(Vec {p[0], p[1], z}, scale(direction, 3.0)));
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType i = 0; i < around; ++i)
        for (vtkIdType k = 0; k < rows; ++k) {
            const vtkIdType a = i * (rows + 1) + k, b = ((i + 1) % around) * (rows + 1) + k;
            const vtkIdType t1[3] = {a, b, b + 1}, t2[3] = {a, b + 1, a + 1};
            polys->InsertNextCell(3, t1);
            polys->InsertNextCell(3, t2);
        }
    auto face = vtkSmartPointer<vtkPolyData>::New();
    face->SetPoints(points);
    face->SetPolys(polys);

    const std::vector<Vec> inner = readPoints(face);
    std::vector<Vec> outer = built;
    ASSERT_TRUE(offsetAlongLowPassNormals(buildPointCells(face), face, inner, outer, nullptr));
    int offTheWall = 0;
    for (std::size_t i = 0; i < outer.size(); ++i) {
        // Signed distance from the flared face in its section (outward positive).
        const double r = std::hypot(outer[i][0], outer[i][1]);
        const double beyond = (r - radiusAt(outer[i][2])) * std::cos(lean);
        // 0.05 mm: the shell's tolerance (the 180-gon lies 0.01 mm inside the cone).
        if (std::abs(beyond - 3.0) > 0.05) {
            ++offTheWall;
            ADD_FAILURE() << "outer point " << i << " lies " << beyond << " mm off the face";
        }
        if (offTheWall > 5)
            break;
    }
    EXPECT_EQ(offTheWall, 0);
}

// Where a scan's triangles are needles (the fan and first rings at the end of
// a limb scanned in rings, a band squeezed by the scanner's stitching) its
// noise stands some of them on edge and turns them over against the surface
// around them. The offset along low-pass normals smooths such a spot away, so
// its outer triangles face the other way than the inner ones; counted as
// folds the offset could not undo, they kept the fold guard's rounds going
// and widened the normals ever further around them, moving the outer face
// far from the spot. Away from the noisy needles the outer face now lies
// exactly where it lies on the same surface without their noise.
TEST(ShellWallOffsetTest, TrianglesTurnedOverInTheScanLeaveTheOuterFaceAwayFromThemAlone)
{
    // A sheet curved as z = 0.0002 x^3 (its normals turn unevenly, so that
    // wider averaging moves them), 0.65 mm grid with a band of needles
    // 0.03 mm wide at x = 26.
    const auto sheet = [](double noiseMm) {
        auto surface = MeshFactory::flatGrid(80, 80, 0.65);
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> noise(-noiseMm, noiseMm);
        for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); ++id) {
            double q[3];
            surface->GetPoint(id, q);
            const long i = std::lround(q[0] / 0.65), j = std::lround(q[1] / 0.65);
            const bool needle = i >= 40 && i <= 43;
            if (needle)
                q[0] = 26.0 + 0.03 * static_cast<double>(i - 40);
            q[2] = 0.0002 * q[0] * q[0] * q[0];
            if (needle && j >= 36 && j <= 44)
                for (double& v : q)
                    v += noise(rng);
            surface->GetPoints()->SetPoint(id, q);
        }
        return surface;
    };
    const testsupport::OffsetFaces clean = testsupport::offsetOuterFace(sheet(0.0), 3.0);
    const testsupport::OffsetFaces noisy = testsupport::offsetOuterFace(sheet(0.15), 3.0);
    ASSERT_NE(clean.outer, nullptr);
    ASSERT_NE(noisy.outer, nullptr);
    ASSERT_EQ(clean.outerPoints.size(), noisy.outerPoints.size());
    double worst = 0.0;
    int moved = 0;
    for (std::size_t i = 0; i < noisy.outerPoints.size(); ++i) {
        const auto& p = clean.innerPoints[i];
        if (std::hypot(p[0] - 26.0, p[1] - 26.0) < 16.0 || p[0] < 6.0 || p[0] > 46.0 || p[1] < 6.0 || p[1] > 46.0)
            continue; // the noisy needles; the sheet's edge
        const auto& a = noisy.outerPoints[i];
        const auto& b = clean.outerPoints[i];
        const double d = std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
        worst = std::max(worst, d);
        moved += d > 1e-6 ? 1 : 0;
    }
    std::printf("noisy needles: %d outer points away from them moved, at most %.6f mm\n", moved, worst);
    EXPECT_EQ(moved, 0);
}

// On the outside of a convex surface of few, large triangles the point of the
// surface nearest an outer point lies on an edge or a corner more often than
// inside a triangle: around a coarse cube's edges and corners, where the
// low-pass normals lean across them, and on a coarse tube between its flat
// strips. The distance along the normal grows there as from a line or a
// point, not as from a plane. Every outer point still lies the wall off the
// surface within the placement's tolerance (1e-4 mm).
TEST(ShellWallOffsetTest, TheWallIsMetWhereTheNearestPointIsAnEdgeOrACorner)
{
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> surface;
    };
    for (const Case& c : {Case {"coarse cube", MeshFactory::cube(40.0, 4)},
             Case {"coarse tube", MeshFactory::openCylinder(20.0, 60.0, 12, 6)}}) {
        SCOPED_TRACE(c.name);
        const testsupport::OffsetFaces faces = testsupport::offsetOuterFace(c.surface, 3.0);
        ASSERT_NE(faces.outer, nullptr);
        const geom::TriangleDistanceTree tree(faces.inner);
        std::int64_t hint = -1;
        double worst = 0.0;
        for (const auto& p : faces.outerPoints)
            worst = std::max(worst, std::abs(std::sqrt(tree.closestDistance2(p, hint)) - 3.0));
        EXPECT_LE(worst, 1e-4 + 1e-9);
    }
}

// Over a convex corner of coarse faces the offsets of a triangle's corners
// fan out on every side: its middle sinks further than any of its edges'
// middles. Once the outer face is lifted against the surface, the middle
// of every outer triangle and of each of its edges lies at least the wall
// less 0.1 mm (the minimum a limb device states) off the surface; they fell
// short by 0.4 to 0.6 mm.
TEST(ShellWallOffsetTest, OverAConvexCornerTheMiddleOfEveryOuterTriangleKeepsTheWall)
{
    namespace detail = volume::pipeline::builder_detail;
    constexpr double kWall = 3.0;
    for (const int subdivisions : {2, 4}) {
        SCOPED_TRACE(subdivisions);
        testsupport::OffsetFaces faces = testsupport::offsetOuterFace(MeshFactory::cube(40.0, subdivisions), kWall);
        ASSERT_NE(faces.outer, nullptr);
        std::vector<detail::Vec> outer = faces.outerPoints;
        const std::vector<unsigned char> all(outer.size(), 1);
        const geom::TriangleDistanceTree tree(faces.inner);
        detail::liftOuterFace(outer, faces.outer->GetPolys(), all, tree,
            [](const detail::Vec&, std::int64_t) { return kWall; }, nullptr);
        const detail::PointCells links = detail::buildPointCells(faces.inner);
        std::int64_t hint = -1;
        double least = kWall;
        for (std::size_t c = 0; c + 1 < links.cellStart.size(); ++c) {
            const std::size_t first = links.cellStart[c], count = links.cellStart[c + 1] - first;
            detail::Vec middle {0.0, 0.0, 0.0};
            for (std::size_t k = 0; k < count; ++k) {
                const detail::Vec& a = outer[static_cast<std::size_t>(links.cellIds[first + k])];
                const detail::Vec& b = outer[static_cast<std::size_t>(links.cellIds[first + (k + 1) % count])];
                middle = detail::add(middle, detail::scale(a, 1.0 / static_cast<double>(count)));
                least = std::min(least, std::sqrt(tree.closestDistance2(detail::scale(detail::add(a, b), 0.5), hint)));
            }
            least = std::min(least, std::sqrt(tree.closestDistance2(middle, hint)));
        }
        std::printf("cube of %d: thinnest triangle or edge middle %.4f mm\n", subdivisions, least);
        EXPECT_GE(least, kWall - 0.1);
    }
}

/// The outer face's lift as plain rounds (builder_detail::liftOuterFace
/// says what it makes): every movable point measured at its place before
/// anything moves, every sample of every triangle asked searched without a
/// bound, no distance taken as proof that a sample lies clear.
std::vector<volume::pipeline::builder_detail::Vec> plainLift(
    std::vector<volume::pipeline::builder_detail::Vec> at, vtkCellArray* polys,
    const std::vector<unsigned char>& movable, const geom::TriangleDistanceTree& surface,
    const volume::pipeline::builder_detail::WallOnSurface& wallAt)
{
    namespace detail = volume::pipeline::builder_detail;
    using detail::Vec;
    // The lift's rounds, the tolerance of a sample and the least step.
    constexpr int kRounds = 8;
    constexpr double kTolerance = 0.08;
    constexpr double kStep = 1e-3;
    const std::size_t n = at.size();
    std::vector<double> wall(n, 0.0);
    std::vector<Vec> out(n, Vec {0.0, 0.0, 0.0});
    std::vector<unsigned char> moving(n, 0);
    std::int64_t hint = -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (!movable[i])
            continue;
        const Vec c = surface.closestPoint(at[i], hint);
        const Vec u = detail::sub(at[i], c);
        const double d = detail::length(u);
        wall[i] = hint >= 0 ? wallAt(c, surface.triangleIndex(hint)) : 0.0;
        const Vec away = d > 0.0 ? detail::scale(u, 1.0 / d) : Vec {0.0, 0.0, 0.0};
        out[i] = wall[i] > 0.0 && d >= 0.5 * wall[i] ? away : Vec {0.0, 0.0, 0.0};
        moving[i] = out[i] != Vec {0.0, 0.0, 0.0};
    }
    const detail::TriangleCorners faces = detail::trianglesAmong(polys, moving);
    std::vector<unsigned char> asked(faces.size(), 1);
    for (int round = 0; round < kRounds; ++round) {
        std::vector<double> push(n, 0.0);
        bool any = false;
        for (std::size_t f = 0; f < faces.size(); ++f) {
            if (!asked[f])
                continue;
            const auto a = static_cast<std::size_t>(faces[f][0]), b = static_cast<std::size_t>(faces[f][1]),
                       e = static_cast<std::size_t>(faces[f][2]);
            const double w = std::min({wall[a], wall[b], wall[e]});
            const double bound = std::max(w - kTolerance, 0.0);
            double most = 0.0;
            for (const Vec& q : {detail::scale(detail::add(detail::add(at[a], at[b]), at[e]), 1.0 / 3.0),
                     detail::scale(detail::add(at[a], at[b]), 0.5),
                     detail::scale(detail::add(at[b], at[e]), 0.5),
                     detail::scale(detail::add(at[e], at[a]), 0.5)}) {
                const double d2 = surface.closestDistance2(q, hint);
                if (d2 < bound * bound)
                    most = std::max(most, w - std::sqrt(d2));
            }
            const double lack = most - kTolerance > kStep ? most - kTolerance : 0.0;
            for (const std::size_t c : {a, b, e})
                push[c] = std::max(push[c], lack);
            any = any || lack > 0.0;
        }
        if (!any)
            break;
        for (std::size_t i = 0; i < n; ++i)
            if (push[i] > 0.0)
                at[i] = detail::add(at[i], detail::scale(out[i], push[i]));
        for (std::size_t f = 0; f < faces.size(); ++f)
            asked[f] = push[static_cast<std::size_t>(faces[f][0])] > 0.0
                || push[static_cast<std::size_t>(faces[f][1])] > 0.0
                || push[static_cast<std::size_t>(faces[f][2])] > 0.0;
    }
    return at;
}

// The lift takes over the offset's distance tree and what its placement
// measured: each outer point's distance, bounded below by what it moved
// since, and the range of the walls asked. A point whose bounds prove that
// it moves, and a triangle whose samples they prove clear, are not measured
// again, nor in a later round a sample that its corners' distances, less
// what they moved, prove clear. The lifted face must be the one the plain
// rounds make (every sample searched) and the one the lift makes measuring
// every point, bit for bit, with tight bounds and loose ones, a wall that is the
// same everywhere and one graded across the surface; and every distance
// the placement kept must be the surface's distance at the point it names.
TEST(ShellWallOffsetTest, TheLiftGivesTheSameFaceFromTheOffsetsMeasuresAsFromItsOwn)
{
    namespace detail = volume::pipeline::builder_detail;
    constexpr double kWall = 3.0;
    const testsupport::MeshFactory::LegParams leg;
    const struct {
        const char* name;
        vtkSmartPointer<vtkPolyData> surface;
    } surfaces[] = {{"coarse cube", MeshFactory::cube(40.0, 2)}, {"cube", MeshFactory::cube(40.0, 4)},
        {"fine cube", MeshFactory::cube(40.0, 24)},
        {"noisy leg", testsupport::withUniformNoise(MeshFactory::taperedLegWithFoot(leg), 0.15)}};
    for (const auto& [name, surface] : surfaces) {
        SCOPED_TRACE(name);
        const auto built = volume::pipeline::VolumeBuilder::build({.surface = surface, .thickness = kWall});
        ASSERT_NE(built.inner, nullptr);
        const detail::PointCells links = detail::buildPointCells(built.inner);
        const std::vector<detail::Vec> inner = detail::readPoints(built.inner);
        std::vector<detail::Vec> placed = detail::readPoints(built.outer);
        detail::OffsetKept kept;
        ASSERT_TRUE(detail::offsetAlongLowPassNormals(links, built.inner, inner, placed, nullptr, &kept));
        ASSERT_NE(kept.surface, nullptr);
        ASSERT_EQ(kept.measuredOff.size(), placed.size());
        const geom::TriangleDistanceTree fresh(built.inner);
        std::int64_t hint = -1;
        std::size_t measured = 0;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            if (std::isnan(kept.measuredOff[i]))
                continue;
            ++measured;
            ASSERT_NEAR(std::sqrt(fresh.closestDistance2(kept.measuredAt[i], hint)), kept.measuredOff[i], 1e-9) << i;
        }
        EXPECT_GT(measured, placed.size() * 9 / 10);
        double low = 1e300, high = -1e300;
        for (const detail::Vec& p : inner) {
            low = std::min(low, p[2]);
            high = std::max(high, p[2]);
        }
        const struct {
            const char* name;
            detail::WallOnSurface wallAt;
            double least, most;
        } walls[] = {{"even", [](const detail::Vec&, std::int64_t) { return kWall; }, kWall, kWall},
            {"graded", [=](const detail::Vec& at, std::int64_t) { return kWall + 0.3 * (at[2] - low) / (high - low); },
                kWall, kWall + 0.3}};
        const std::vector<unsigned char> all(placed.size(), 1);
        for (const auto& wall : walls) {
            SCOPED_TRACE(wall.name);
            std::vector<detail::Vec> expected = placed;
            detail::liftOuterFace(expected, built.inner->GetPolys(), all, fresh, wall.wallAt, nullptr);
            std::size_t lifted = 0;
            std::size_t unlike = 0;
            const std::vector<detail::Vec> plain
                = plainLift(placed, built.inner->GetPolys(), all, fresh, wall.wallAt);
            for (std::size_t i = 0; i < placed.size(); ++i) {
                lifted += expected[i] != placed[i];
                unlike += expected[i] != plain[i];
            }
            EXPECT_GT(lifted, 0u);
            EXPECT_EQ(unlike, 0u) << "points unlike the plain rounds' of " << lifted << " lifted";
            for (const double slack : {1e-9, 0.5}) {
                SCOPED_TRACE(slack);
                detail::OuterFaceClearance bounds;
                bounds.leastWall = wall.least;
                bounds.mostWall = wall.most;
                bounds.below.resize(placed.size(), 0.0);
                for (std::size_t i = 0; i < placed.size(); ++i)
                    if (!std::isnan(kept.measuredOff[i]))
                        bounds.below[i] = std::max(kept.measuredOff[i] - slack, 0.0);
                std::vector<detail::Vec> outer = placed;
                detail::liftOuterFace(
                    outer, built.inner->GetPolys(), all, *kept.surface, wall.wallAt, nullptr, std::move(bounds));
                std::size_t differ = 0;
                for (std::size_t i = 0; i < outer.size(); ++i)
                    differ += outer[i] != expected[i];
                EXPECT_EQ(differ, 0u) << lifted << " points lifted";
            }
        }
    }
}

// Where a side stands on a floor (a finger's side on the bridge between two
// fingers) the normals averaged over the broad floor lie nearly along the
// side, and the floor's points within a wall of the side have no point a
// wall off the surface along theirs: such points were left the wall's length
// along the normal, under a wall off the side. On a scan's noise the 3 mm
// shell read 0.60 mm thin beside a side of 4 mm, 1.57 mm (702 faces) beside
// one of 8 mm and 2.58 mm beside one of 12 mm. The outer face now lies a wall
// off both the floor and the side, rounded over the crease: the shell passes
// the product check at the 2.9 mm it states, with no faces crossing, also on
// an exact surface, whose floor points beside the side all reach one crease.
TEST(ShellWallOffsetTest, WhereASideMeetsAFloorTheWallLiesAWallOffBothWithoutCrossing)
{
    const VolumeShellSettings settings;
    const struct {
        double heightMm;
        double noiseMm;
    } cases[] = {{4.0, 0.15}, {8.0, 0.15}, {12.0, 0.15}, {8.0, 0.0}};
    for (const auto& [height, noise] : cases) {
        SCOPED_TRACE(testing::Message() << "side " << height << " mm, noise " << noise << " mm");
        const auto shell = buildVolumeShell(sideOnAFloor(height, noise), settings, {}, nullptr);
        ASSERT_NE(shell, nullptr);
        const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(shell,
            {.expectedParts = 1, .minThicknessMm = statedMinimumWallMm(settings), .refuseCrossingFaces = true});
        EXPECT_TRUE(check.passed) << check.messageKey << ": " << check.detail;
    }
}

// The low-pass normals come out the same, bit for bit, with the passes and
// the fine points' averages side by side in the processor's widest lanes
// and one value at a time: on a noisy crease (short edges beside long ones:
// many fine points), a noisy side standing on a floor, and a noisy grid of
// quads (rings of other lengths, a point count no multiple of four).
TEST(ShellWallOffsetTest, LowPassNormalsAreTheSameSideBySideAndOneAtATime)
{
    namespace detail = volume::pipeline::builder_detail;
    const std::vector<std::pair<const char*, vtkSmartPointer<vtkPolyData>>> faces = {
        {"noisy crease", crease(1.0, 0.15)},
        {"side on a floor", sideOnAFloor(6.0, 0.1)},
        {"grid of quads", testsupport::withUniformNoise(MeshFactory::quadMesh(23, 17, 0.6), 0.1, 5)},
    };
    for (const auto& [name, face] : faces) {
        const detail::PointCells links = detail::buildPointCells(face);
        std::vector<detail::Vec> at(static_cast<std::size_t>(face->GetNumberOfPoints()));
        for (std::size_t i = 0; i < at.size(); ++i)
            face->GetPoint(static_cast<vtkIdType>(i), at[i].data());
        std::vector<detail::Vec> wide;
        std::vector<detail::Vec> one;
        ASSERT_TRUE(detail::lowPassNormals(links, at, wide, nullptr)) << name;
        ASSERT_TRUE(detail::lowPassNormals(links, at, one, nullptr, geom::NormalsNearby::Lanes::One)) << name;
        ASSERT_EQ(wide.size(), at.size()) << name;
        ASSERT_EQ(one.size(), at.size()) << name;
        std::size_t differing = 0;
        std::size_t unit = 0;
        for (std::size_t i = 0; i < at.size(); ++i) {
            differing += wide[i] != one[i] ? 1 : 0;
            const double length = std::sqrt(wide[i][0] * wide[i][0] + wide[i][1] * wide[i][1] + wide[i][2] * wide[i][2]);
            unit += std::abs(length - 1.0) < 1e-12 ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << name;
        EXPECT_EQ(unit, at.size()) << name;
    }
}

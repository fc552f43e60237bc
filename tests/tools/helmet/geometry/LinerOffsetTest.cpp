#include "tools/helmet/geometry/LinerOffset.h"

#include "support/MeshFactory.h"
#include "support/SurfaceFolds.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

namespace {

using testsupport::MeshFactory;

vtkSmartPointer<vtkPolyData> sphere(double r, int triangles = 4000)
{
    return MeshFactory::ellipsoidHead({.radiusX = r, .radiusY = r, .radiusZ = r, .targetTriangles = triangles});
}

/// A 50 mm sphere target with uniform clearance and, optionally, uniform k2.
vtkSmartPointer<vtkPolyData> target(double clearance, std::optional<double> k2)
{
    auto mesh = sphere(50.0);
    auto c = vtkSmartPointer<vtkFloatArray>::New();
    c->SetName("helmetClearanceMm");
    c->SetNumberOfTuples(mesh->GetNumberOfPoints());
    c->FillValue(static_cast<float>(clearance));
    mesh->GetPointData()->AddArray(c);
    if (k2) {
        auto k = vtkSmartPointer<vtkFloatArray>::New();
        k->SetName("curvatureK2");
        k->SetNumberOfTuples(mesh->GetNumberOfPoints());
        k->FillValue(static_cast<float>(*k2));
        mesh->GetPointData()->AddArray(k);
    }
    return mesh;
}

/// How far point i moved from the target to the surface.
double moved(vtkPolyData* surface, vtkPolyData* mesh, vtkIdType i)
{
    const double* a = surface->GetPoint(i);
    double b[3];
    mesh->GetPoint(i, b);
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double radiusOf(vtkPolyData* mesh, vtkIdType i)
{
    const double* p = mesh->GetPoint(i);
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
}

TEST(LinerOffsetTest, SafeguardsShapeTheClearance)
{
    struct Case {
        double clearance;
        std::optional<double> k2;
        double liner;
        int clamped;
        std::size_t warnings;
    };
    const Case cases[] = {
        {0.3, std::nullopt, 1.0, 0, 1}, // minimum; missing curvature is reported
        {3.0, -0.4, 2.0, 1, 0},         // concave cap 0.8 / 0.4
        {3.0, -2.0, 1.0, 1, 0},         // cap 0.4 lifted back to the minimum, still counted
        {3.0, 0.5, 3.0, 0, 0},          // convex: no cap
        {3.0, 0.0, 3.0, 0, 0},
        {std::nan(""), 0.0, 1.0, 0, 0}, // a clearance that is not a number gets the minimum
    };
    LinerOffsetOptions options;
    options.foamMm = 10.0;
    for (const Case& c : cases) {
        auto mesh = target(c.clearance, c.k2);
        const LinerOffsetResult r = computeLinerOffset(mesh, options, nullptr);
        ASSERT_TRUE(r.ok) << c.clearance;
        const vtkIdType n = mesh->GetNumberOfPoints();
        EXPECT_EQ(r.concaveClampedCount, c.clamped * n) << c.k2.value_or(99);
        EXPECT_EQ(r.warnings.size(), c.warnings);
        EXPECT_FALSE(r.contactFloorApplied);
        for (vtkIdType i : {vtkIdType {0}, n / 2, n - 1}) {
            EXPECT_NEAR(moved(r.liner, mesh, i), c.liner, 1e-4) << i; // float points
            EXPECT_NEAR(moved(r.shellInner, mesh, i), c.liner + 10.0, 1e-4) << i;
            EXPECT_GT(radiusOf(r.liner, i), radiusOf(mesh, i)); // outward
        }
    }
}

TEST(LinerOffsetTest, ContactFloorKeepsLinerOutsideTheScan)
{
    // The target lies 2 mm inside the scan: clearance 1.0 is raised to about 2.5.
    auto mesh = target(1.0, 0.0);
    const LinerOffsetResult r = computeLinerOffset(mesh, {}, sphere(52.0, 20000));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.contactFloorApplied);
    EXPECT_EQ(r.contactFloorCount, mesh->GetNumberOfPoints());
    EXPECT_NEAR(moved(r.liner, mesh, 0), 2.5, 0.15); // faceting of the scan

    // A scan 0.2 mm inside the target leaves clearance 1.0 alone (floor 0.3).
    auto outside = computeLinerOffset(mesh, {}, sphere(49.8, 20000));
    EXPECT_EQ(outside.contactFloorCount, 0);

    auto empty = vtkSmartPointer<vtkPolyData>::New();
    const LinerOffsetResult noScan = computeLinerOffset(mesh, {}, empty);
    ASSERT_TRUE(noScan.ok);
    EXPECT_FALSE(noScan.contactFloorApplied);
    ASSERT_EQ(noScan.warnings.size(), 1u);
    EXPECT_EQ(noScan.warnings[0], "Tarama bos — liner temas tabani uygulanamadi.");
}

TEST(LinerOffsetTest, SurfacesKeepTargetStructureAndInputStaysUntouched)
{
    auto mesh = target(2.0, 0.0);
    const double before = radiusOf(mesh, 3);
    const LinerOffsetResult r = computeLinerOffset(mesh, {}, nullptr);
    ASSERT_TRUE(r.ok);
    for (vtkPolyData* surface : {r.liner.Get(), r.shellInner.Get()}) {
        EXPECT_EQ(surface->GetNumberOfPoints(), mesh->GetNumberOfPoints());
        EXPECT_EQ(surface->GetNumberOfCells(), mesh->GetNumberOfCells());
        EXPECT_NE(surface->GetPointData()->GetArray("helmetClearanceMm"), nullptr);
    }
    EXPECT_EQ(radiusOf(mesh, 3), before);
}

/// A head-like target as a scan gives it: a 60 mm sphere (a subdivided
/// cube pushed out to the sphere: no poles of slivers) with a crease
/// 3 mm deep and about 12 mm wide over its upper half (concave outward, its
/// radius about 15 mm at the bottom, within the shell's 16 mm offset),
/// 0.15 mm of scanner noise along the
/// radius (point normals turning by 10-20 degrees between neighbours),
/// 6 mm of clearance asked everywhere and a k2 that jumps from point to
/// point along the crease.
vtkSmartPointer<vtkPolyData> creasedNoisyHead()
{
    auto mesh = MeshFactory::cube(100.0, 40);
    vtkPoints* points = mesh->GetPoints();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-0.15, 0.15);
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double across = p[0] - 25.0;
        const double rise = std::max(0.0, p[2] / r); // fading out towards the equator
        const double depth = 3.5 * rise * rise * std::exp(-across * across / (2.0 * 5.0 * 5.0));
        const double radial = 60.0 - depth + noise(rng);
        for (double& v : p)
            v *= radial / r;
        points->SetPoint(i, p);
    }
    // The crease's k2 as a scan's curvature gives it: -0.1 to -0.6 per mm
    // from point to point, so the concave cap jumps between 8 and 1.3 mm.
    std::uniform_real_distribution<double> jump(0.1, 0.6);
    auto k2 = vtkSmartPointer<vtkFloatArray>::New();
    k2->SetName("curvatureK2");
    k2->SetNumberOfTuples(mesh->GetNumberOfPoints());
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double* p = mesh->GetPoint(i);
        k2->SetValue(i, std::abs(p[0] - 25.0) < 5.0 && p[2] > 20.0 ? static_cast<float>(-jump(rng)) : 0.0f);
    }
    mesh->GetPointData()->AddArray(k2);
    auto c = vtkSmartPointer<vtkFloatArray>::New();
    c->SetName("helmetClearanceMm");
    c->SetNumberOfTuples(mesh->GetNumberOfPoints());
    c->FillValue(6.0f);
    mesh->GetPointData()->AddArray(c);
    return mesh;
}

TEST(LinerOffsetTest, NoisyNormalsAndAJumpyConcaveClampFoldNeitherSurface)
{
    auto mesh = creasedNoisyHead();
    ASSERT_EQ(testsupport::foldedNeighbourPairs(mesh), 0);
    LinerOffsetOptions options;
    options.foamMm = 10.0;
    const LinerOffsetResult r = computeLinerOffset(mesh, options, mesh);
    ASSERT_TRUE(r.ok);
    ASSERT_GT(r.concaveClampedCount, 0); // the crease is clamped
    EXPECT_EQ(testsupport::foldedNeighbourPairs(r.liner), 0);
    EXPECT_EQ(testsupport::foldedNeighbourPairs(r.shellInner), 0);

    // Every point keeps at least the distance from the head its safeguards
    // ask for (the clearance, the minimum, its own concave cap), measured to
    // the nearest facet: 0.3 mm for the noise (0.15 mm either way at the
    // point and at the facet a bump brings nearer).
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    auto* k2 = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetArray("curvatureK2"));
    double nearest = std::numeric_limits<double>::infinity();
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        const double k = k2->GetValue(i);
        const double asked = std::max(options.minClearanceMm, k < 0.0 ? std::min(6.0, 0.8 / -k) : 6.0);
        double closest[3], d2 = 0.0;
        vtkIdType cell = -1;
        int sub = 0;
        locator->FindClosestPoint(r.liner->GetPoint(i), closest, cell, sub, d2);
        nearest = std::min(nearest, std::sqrt(d2) - asked);
    }
    EXPECT_GT(nearest, -0.3);
    // Raising the clamped points towards their neighbours is all the rate
    // limit does: never beyond the 6 mm asked around them.
    EXPECT_GT(r.raisedCount, 0);
    EXPECT_LE(r.maxRaiseMm, 6.0 - options.minClearanceMm);

    // The same surfaces on a second run.
    const LinerOffsetResult again = computeLinerOffset(mesh, options, mesh);
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); i += 97)
        for (int axis = 0; axis < 3; ++axis)
            ASSERT_EQ(again.shellInner->GetPoint(i)[axis], r.shellInner->GetPoint(i)[axis]);
}

TEST(LinerOffsetTest, MissingInputGivesNoSurfaces)
{
    EXPECT_FALSE(computeLinerOffset(nullptr, {}, nullptr).ok);
    EXPECT_TRUE(computeLinerOffset(nullptr, {}, nullptr).warnings.empty());
    auto bare = sphere(50.0, 500);
    const LinerOffsetResult r = computeLinerOffset(bare, {}, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.liner);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0], "helmetClearanceMm dizisi yok — ofset yapilamadi.");
}

TEST(LinerOffsetTest, OptionsThatWouldCrossTheSurfacesAreRefused)
{
    auto target = sphere(50.0, 500);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        LinerOffsetOptions options;
        const char* warning;
    } cases[] {
        {{.foamMm = -1.0}, "foamMm: negatif olamaz — işlem yapılmadı"},
        {{.minClearanceMm = -0.5}, "minClearanceMm: negatif olamaz — işlem yapılmadı"},
        {{.contactFloorMm = -0.1}, "contactFloorMm: negatif olamaz — işlem yapılmadı"},
        {{.foamMm = nan}, "foamMm: geçersiz değer (sayı değil ya da sonsuz) — işlem yapılmadı"},
    };
    for (const auto& c : cases) {
        const LinerOffsetResult r = computeLinerOffset(target, c.options, nullptr);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.liner);
        ASSERT_EQ(r.warnings.size(), 1u);
        EXPECT_EQ(r.warnings[0], c.warning);
    }
}

} // namespace

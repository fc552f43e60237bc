// The import kernels (hole patch and its merge, counts, density, the cleanup
// brush) on scans and settings no clinic should hand them: hostile meshes
// with a hole, a stray vertex a metre up, sizes and brush dabs that are not
// numbers. Each gives a finite result or refuses in its own terms; none
// crashes, hangs or throws, and no input changes.

#include "scene/GeometryInputChecks.h"
#include "tools/import/CleanupMaskPaint.h"
#include "tools/import/ImportMeshService.h"

#include "support/BadInputMeshes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>

// A named namespace: the unity build puts these files beside others with
// helpers of the same names.
namespace importbadinput {

using namespace testsupport::badinput;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// The small head with a few neighbouring triangles taken out of its middle:
/// one hole for the patch to close. The first cell stays (the stray vertex
/// of the shared fixtures hangs on it).
vtkSmartPointer<vtkPolyData> headWithHole()
{
    const auto head = smallHead(3000);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType mid = head->GetNumberOfCells() / 2;
    for (vtkIdType c = 0; c < head->GetNumberOfCells(); ++c) {
        if (c >= mid && c < mid + 4)
            continue;
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        head->GetPolys()->GetCellAtId(c, n, ids);
        polys->InsertNextCell(n, ids);
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(head->GetPoints());
    out->SetPolys(polys);
    return out;
}

TEST(ImportBadInputTest, KernelsRefuseOrStayFiniteOnHostileMeshes)
{
    const auto head = headWithHole();
    const ImportMeshService service;
    const HolePatchResult goodPatch = service.buildHolePatch(head, 1000.0, 0.0);
    ASSERT_TRUE(goodPatch.error.empty());
    ASSERT_TRUE(goodPatch.patch && goodPatch.patch->GetNumberOfCells() > 0);
    auto cases = hostileMeshes(head);
    cases.push_back(strayVertexOneMetreUp(head));
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        const bool unusable = !geom::pointsUsable(c.mesh);

        int openEnds = -1;
        ASSERT_NO_THROW(service.countComponents(c.mesh));
        ASSERT_NO_THROW(service.countHoles(c.mesh, &openEnds, 150.0));
        ASSERT_NO_THROW(service.countHoles(c.mesh, &openEnds, kNaN));
        MeshDensityStats stats;
        ASSERT_NO_THROW(stats = service.measureDensity(c.mesh));
        EXPECT_TRUE(std::isfinite(stats.meanEdgeLength));

        for (const double size : {1000.0, kNaN, kInf}) {
            SCOPED_TRACE(size);
            HolePatchResult built;
            ASSERT_NO_THROW(built = service.buildHolePatch(c.mesh, size, size));
            if (unusable)
                EXPECT_EQ(built.error, "points not usable");
            else if (built.patch)
                EXPECT_TRUE(geom::allPointsFinite(built.patch));
        }

        vtkSmartPointer<vtkPolyData> merged;
        ASSERT_NO_THROW(merged = service.appendPatch(c.mesh, goodPatch.patch));
        if (unusable)
            EXPECT_FALSE(merged);
        else if (merged)
            EXPECT_TRUE(geom::allPointsFinite(merged));
        // A scan of usable points refuses a patch that is not.
        EXPECT_FALSE(service.appendPatch(head, c.mesh) && unusable);

        vtkSmartPointer<vtkStaticPointLocator> locator;
        ASSERT_NO_THROW(locator = buildCleanupLocator(c.mesh));
        if (unusable)
            EXPECT_FALSE(locator);

        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

// A scan large enough for its points to be checked in parallel blocks: one
// value that is not a number, at a block's edge or in the last, short block,
// still makes the points unusable, and the patch build refuses the scan.
TEST(ImportBadInputTest, OneBadValueAnywhereInALargeScanIsFound)
{
    constexpr vtkIdType kPoints = 70000; // 210,000 values: three blocks and a short fourth
    const auto scanOf = [](bool asFloat, vtkIdType badValue, double bad) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataType(asFloat ? VTK_FLOAT : VTK_DOUBLE);
        points->SetNumberOfPoints(kPoints);
        for (vtkIdType i = 0; i < kPoints; ++i)
            points->SetPoint(i, 0.001 * static_cast<double>(i % 1000), 0.01 * static_cast<double>(i / 1000), 1.0);
        if (badValue >= 0)
            points->GetData()->SetComponent(badValue / 3, static_cast<int>(badValue % 3), bad);
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        for (vtkIdType i = 0; i + 1001 < kPoints; i += 7) {
            const vtkIdType tri[3] = {i, i + 1, i + 1000};
            polys->InsertNextCell(3, tri);
        }
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(points);
        mesh->SetPolys(polys);
        return mesh;
    };
    const ImportMeshService service;
    for (const bool asFloat : {true, false}) {
        SCOPED_TRACE(asFloat ? "float" : "double");
        EXPECT_TRUE(geom::pointsUsable(scanOf(asFloat, -1, 0.0).Get()));
        for (const vtkIdType at : {vtkIdType(0), vtkIdType(65535), vtkIdType(65536), vtkIdType(131072),
                 vtkIdType(196608), 3 * kPoints - 1}) {
            for (const double bad : {kNaN, kInf, -kInf}) {
                SCOPED_TRACE(testing::Message() << "value " << at << " is " << bad);
                const auto mesh = scanOf(asFloat, at, bad);
                EXPECT_FALSE(geom::allPointsFinite(mesh->GetPoints()));
                EXPECT_FALSE(geom::pointsUsable(mesh.Get()));
                EXPECT_EQ(service.buildHolePatch(mesh, 1000.0, 0.0).error, "points not usable");
            }
        }
    }
}

TEST(ImportBadInputTest, BrushDabsThatAreNotNumbersMarkNothing)
{
    const auto head = headWithHole();
    auto painted = vtkSmartPointer<vtkPolyData>::New();
    painted->DeepCopy(head);
    vtkFloatArray* mask = ensureCleanupMask(painted);
    ASSERT_TRUE(mask);
    const auto locator = buildCleanupLocator(painted);
    ASSERT_TRUE(locator);
    double top[3];
    painted->GetPoint(0, top);
    const std::array<double, 3> onScan {top[0], top[1], top[2]};

    struct Case {
        const char* name;
        CleanupBrushDab dab;
    };
    const Case cases[] = {
        {"NaN centre", {.centre = {kNaN, 0.0, 0.0}}},
        {"infinite centre", {.centre = {0.0, kInf, 0.0}}},
        {"centre 1e12 mm away", {.centre = {0.0, 0.0, 1e12}}},
        {"NaN radius", {.centre = onScan, .radius = kNaN}},
        {"infinite radius", {.centre = onScan, .radius = kInf}},
        {"radius of 10 km", {.centre = onScan, .radius = 1e7}},
        {"negative radius", {.centre = onScan, .radius = -8.0}},
        {"NaN camera", {.centre = onScan, .cameraPosition = std::array<double, 3> {kNaN, 0.0, 0.0}}},
        {"NaN centre, smoothing", {.centre = {kNaN, 0.0, 0.0}, .smooth = true}},
        {"NaN radius, erasing", {.centre = onScan, .radius = kNaN, .erase = true}},
    };
    const MeshSnapshot before = MeshSnapshot::of(painted);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtkIdType touched = -1;
        ASSERT_NO_THROW(touched = paintCleanupMask(painted, locator, c.dab));
        EXPECT_EQ(touched, 0);
        EXPECT_EQ(mask->GetRange()[1], 0.0f) << "nothing marked";
    }
    EXPECT_TRUE(MeshSnapshot::of(painted) == before);
    EXPECT_GT(paintCleanupMask(painted, locator, {.centre = onScan}), 0) << "a sound dab on the scan marks";
    EXPECT_EQ(mask->GetRange()[1], 1.0f);
}

} // namespace importbadinput

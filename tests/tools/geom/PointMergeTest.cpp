/*
 * Holds geom::mergePoints to the mesh that vtkCleanPolyData gives for the same input and
 * tolerance. soupOf and scanLikeLimbWithDegenerates build inputs whose point distances are set
 * against that tolerance, vtkMerged makes the expected mesh, and expectSameMesh compares the two.
 * The other tests feed meshes that may be refused, checking that the source stays as it was, and
 * raise the cancel flag before and during a merge.
 */
#include "tools/geom/PointMerge.h"

#include "support/BadInputMeshes.h"
#include "support/RealScanTraits.h"
#include "tools/geom/MeshEquality.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkFloatArray.h>
#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::equality::expectSameMesh;

/// Every triangle of `mesh` with its own three corners, as an STL reader
/// gives it, each copy moved by up to `jitter` mm on each axis; the corners
/// of every seventh triangle are moved `apart` mm instead (0: left alone).
vtkSmartPointer<vtkPolyData> soupOf(
    vtkPolyData* mesh, double jitter, double apart, int pointType = VTK_DOUBLE)
{
    // The fixed seed gives the same soup on each run, so a failing case can be repeated.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> offset(-jitter, jitter);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(pointType);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType c = 0; c < mesh->GetNumberOfPolys(); ++c) {
        mesh->GetPolys()->GetCellAtId(c, n, ids);
        std::vector<vtkIdType> corners;
        for (vtkIdType k = 0; k < n; ++k) {
            double p[3];
            mesh->GetPoint(ids[k], p);
            // Triangles 3, 10, 17 and so on move as a whole by `apart` on all three axes, which is
            // sqrt(3) x `apart` in distance; the corners of the others each draw their own offset.
            for (double& x : p)
                x += c % 7 == 3 ? apart : offset(random);
            corners.push_back(points->InsertNextPoint(p));
        }
        polys->InsertNextCell(n, corners.data());
    }
    auto soup = vtkSmartPointer<vtkPolyData>::New();
    soup->SetPoints(points);
    soup->SetPolys(polys);
    return soup;
}

/// A limb as a scan gives it: noise, a scanner pose and a stray vertex no
/// cell uses, plus a few degenerate cells (two corners equal, two within the
/// tolerance, a polygon that comes back to its first corner), a vert, a
/// polyline over coincident points, and point, cell and field data.
vtkSmartPointer<vtkPolyData> scanLikeLimbWithDegenerates(double tolerance)
{
    auto limb = testsupport::realscan::residualLimb(60, 40);
    testsupport::realscan::makeScanLike(limb, 0.2, {}, true);
    vtkPoints* points = limb->GetPoints();
    double p[3];
    points->GetPoint(5, p);
    // Against point 5, `near` lies inside the tolerance, `twin` at distance zero and `far` outside
    // it, so the first two should merge with it and the last should not. With a merge tolerance of
    // 0 only `twin` may.
    const vtkIdType near = points->InsertNextPoint(p[0] + 0.4 * tolerance, p[1], p[2]);
    const vtkIdType twin = points->InsertNextPoint(p);
    const vtkIdType far = points->InsertNextPoint(p[0] + 3.0 * tolerance, p[1], p[2]);
    // A -1 in the last place marks a triangle: the loop below then passes a count of 3 and the -1
    // is never read as a point id.
    const vtkIdType degenerate[][4]
        = {{5, 6, 6, 7}, {5, near, 9, -1}, {6, 5, twin, -1}, {9, 10, 11, 9}, {5, far, 12, -1}};
    for (const auto& cell : degenerate)
        limb->GetPolys()->InsertNextCell(cell[3] < 0 ? 3 : 4, cell);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType vert[] = {twin};
    verts->InsertNextCell(1, vert);
    limb->SetVerts(verts);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    // Points 5, twin and near can fall together, which leaves this line three distinct points of
    // its five, and the short line just one.
    const vtkIdType line[] = {5, twin, near, 20, 21};
    const vtkIdType shortLine[] = {5, twin};
    lines->InsertNextCell(5, line);
    lines->InsertNextCell(2, shortLine);
    limb->SetLines(lines);

    auto label = vtkSmartPointer<vtkIntArray>::New();
    label->SetName("label");
    // The arrays are filled only after the last point and cell went in, so each has one value per
    // point or cell. GetNumberOfCells counts the vert and the lines too, not just the polygons.
    for (vtkIdType i = 0; i < limb->GetNumberOfPoints(); ++i)
        label->InsertNextValue(static_cast<int>(i % 13));
    limb->GetPointData()->AddArray(label);
    auto cellLabel = vtkSmartPointer<vtkFloatArray>::New();
    cellLabel->SetName("cellLabel");
    for (vtkIdType c = 0; c < limb->GetNumberOfCells(); ++c)
        cellLabel->InsertNextValue(static_cast<float>(c) * 0.5f);
    limb->GetCellData()->AddArray(cellLabel);
    auto note = vtkSmartPointer<vtkIntArray>::New();
    note->SetName("note");
    note->InsertNextValue(42);
    limb->GetFieldData()->AddArray(note);
    return limb;
}

vtkSmartPointer<vtkPolyData> vtkMerged(vtkPolyData* mesh, double tolerance, bool absolute)
{
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    // The three conversions are off so that a collapsed cell is not turned into a lower kind, such
    // as a polygon into a line or a line into a vert.
    clean->SetInputData(mesh);
    clean->ConvertLinesToPointsOff();
    clean->ConvertPolysToLinesOff();
    clean->ConvertStripsToPolysOff();
    clean->PointMergingOn();
    // The flag picks which tolerance the filter reads: a length in mesh units, or a fraction of
    // the bounding box diagonal.
    clean->SetToleranceIsAbsolute(absolute);
    if (absolute)
        clean->SetAbsoluteTolerance(tolerance);
    else
        clean->SetTolerance(tolerance);
    clean->Update();
    // The returned smart pointer takes its reference before `clean` goes out of scope, so the
    // output outlives the filter.
    return clean->GetOutput();
}

struct MergeCase {
    std::string name;
    vtkSmartPointer<vtkPolyData> mesh;
    // In mm when `absolute` is set, otherwise a fraction of the mesh diagonal.
    double tolerance;
    bool absolute;
};

TEST(PointMergeTest, GivesWhatVtkCleanPolyDataGives)
{
    const auto limb = testsupport::realscan::residualLimb(60, 40);
    // Sizes the offsets for the relative cases. A jitter of 0.25e-6 diagonals puts two copies at
    // most 0.5e-6 apart per axis, about 0.87e-6 in all, inside the 1e-6 tolerance; a shift of 3e-6
    // per axis is about 5.2e-6, well outside.
    const double diagonal = limb->GetLength();
    // The volume tool's two merges: 1e-7 mm after densification, 1e-6 of the
    // diagonal before the wall is built.
    const std::vector<MergeCase> cases {
        {"exact soup, absolute", soupOf(limb, 0.0, 0.0), 1e-7, true},
        {"exact soup, relative", soupOf(limb, 0.0, 0.0), 1e-6, false},
        {"float soup", soupOf(limb, 0.0, 0.0, VTK_FLOAT), 1e-7, true},
        {"near copies within", soupOf(limb, 0.25e-6 * diagonal, 0.0), 1e-6, false},
        {"copies outside", soupOf(limb, 0.0, 3e-6 * diagonal), 1e-6, false},
        {"scan-like, absolute", scanLikeLimbWithDegenerates(1e-7), 1e-7, true},
        {"scan-like, relative", scanLikeLimbWithDegenerates(1e-6 * diagonal), 1e-6, false},
        {"exact only", scanLikeLimbWithDegenerates(1e-3), 0.0, true},
        {"one triangle", testsupport::badinput::oneTriangle(), 1e-7, true},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = vtkMerged(c.mesh, c.tolerance, c.absolute);
        const auto merged
            = geom::mergePoints(c.mesh, {.tolerance = c.tolerance, .toleranceIsAbsolute = c.absolute});
        ASSERT_TRUE(merged.failure.empty()) << merged.failure;
        expectSameMesh(expected, merged.mesh);
    }
}

TEST(PointMergeTest, RefusesWhatItCannotMergeAndLeavesTheInputAlone)
{
    const auto head = testsupport::badinput::smallHead();
    for (const auto& c : testsupport::badinput::hostileMeshes(head)) {
        SCOPED_TRACE(c.name);
        const auto before = testsupport::badinput::MeshSnapshot::of(c.mesh);
        const auto merged = geom::mergePoints(c.mesh, {.tolerance = 1e-7});
        // A hostile mesh may be merged or refused, but a result with neither a mesh nor a reason
        // fails.
        EXPECT_TRUE(merged.mesh || !merged.failure.empty());
        EXPECT_TRUE(testsupport::badinput::MeshSnapshot::of(c.mesh) == before);
    }
    auto broken = testsupport::badinput::oneTriangle();
    const vtkIdType outside[3] = {0, 1, 7};
    broken->GetPolys()->InsertNextCell(3, outside);
    EXPECT_FALSE(geom::mergePoints(broken, {}).failure.empty());
    EXPECT_FALSE(geom::mergePoints(head, {.tolerance = -1.0}).failure.empty());
    EXPECT_FALSE(geom::mergePoints(nullptr, {}).failure.empty());
}

TEST(PointMergeTest, ACancelGivesNoMesh)
{
    const auto soup = soupOf(testsupport::realscan::residualLimb(800, 600), 0.0, 0.0);
    std::atomic<bool> cancel {true};
    // The flag is up before the call, so this covers a cancel seen at the start; the second half
    // covers one that arrives during the work.
    auto merged = geom::mergePoints(soup, {.tolerance = 1e-7, .cancel = &cancel});
    EXPECT_TRUE(merged.cancelled);
    EXPECT_FALSE(merged.mesh);

    // Must be lowered before the thread starts, or the second merge would begin already cancelled.
    cancel = false;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel = true;
    });
    merged = geom::mergePoints(soup, {.tolerance = 1e-7, .cancel = &cancel});
    // Joined before the checks, since the thread holds a reference to `cancel` and destroying a
    // joinable std::thread ends the program.
    canceller.join();
    // About 1M triangles take far longer than the delay.
    EXPECT_TRUE(merged.cancelled);
    EXPECT_FALSE(merged.mesh);
}

} // namespace

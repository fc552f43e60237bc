// The one-pass merge of a hole patch against the general append, clean and
// orient pipeline it stands in for.

#include "tools/import/PatchMerge.h"

#include "scene/SurfaceCleanup.h"
#include "support/TransformedMesh.h"
#include "support/PunchedHead.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/HoleFilling.h"
#include "tools/geom/SurfaceNormals.h"
#include "tools/import/ImportMeshService.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <span>
#include <vector>

namespace {

vtkSmartPointer<vtkPolyData> cleaned(vtkPolyData* mesh)
{
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(mesh);
    clean->Update();
    return clean->GetOutput();
}

vtkSmartPointer<vtkPolyData> reversed(vtkPolyData* mesh)
{
    auto reverse = vtkSmartPointer<vtkReverseSense>::New();
    reverse->SetInputData(mesh);
    reverse->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(reverse->GetOutput()->GetPoints());
    out->SetPolys(reverse->GetOutput()->GetPolys());
    return out;
}

/// The same surface with its point ids permuted (a fixed shuffle).
vtkSmartPointer<vtkPolyData> shuffled(vtkPolyData* mesh)
{
    return testsupport::withShuffledPointIds(mesh, 7u);
}

/// The same points in the same order (exactly) and the same polygons with the
/// same corners.
void expectSameSurface(vtkPolyData* a, vtkPolyData* b)
{
    ASSERT_EQ(a->GetNumberOfPoints(), b->GetNumberOfPoints());
    ASSERT_EQ(a->GetNumberOfPolys(), b->GetNumberOfPolys());
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
        double p[3], q[3];
        a->GetPoint(i, p);
        b->GetPoint(i, q);
        ASSERT_EQ(p[0], q[0]) << i;
        ASSERT_EQ(p[1], q[1]) << i;
        ASSERT_EQ(p[2], q[2]) << i;
    }
    auto ia = vtk::TakeSmartPointer(a->GetPolys()->NewIterator());
    auto ib = vtk::TakeSmartPointer(b->GetPolys()->NewIterator());
    for (ia->GoToFirstCell(), ib->GoToFirstCell(); !ia->IsDoneWithTraversal();
         ia->GoToNextCell(), ib->GoToNextCell()) {
        vtkIdType na = 0, nb = 0;
        const vtkIdType *pa = nullptr, *pb = nullptr;
        ia->GetCurrentCell(na, pa);
        ib->GetCurrentCell(nb, pb);
        ASSERT_EQ(na, nb);
        ASSERT_TRUE(std::equal(pa, pa + na, pb)) << ia->GetCurrentCellId();
    }
}

/// The merge through the general pipeline: a patch carrying a point array of
/// its own does not qualify for the one-pass merge (the array is dropped by
/// the append all the same).
vtkSmartPointer<vtkPolyData> generalMerge(vtkPolyData* scan, vtkPolyData* patch)
{
    auto marked = vtkSmartPointer<vtkPolyData>::New();
    marked->ShallowCopy(patch);
    auto flag = vtkSmartPointer<vtkDoubleArray>::New();
    flag->SetName("patch_only");
    flag->SetNumberOfTuples(patch->GetNumberOfPoints());
    flag->FillValue(1.0);
    marked->GetPointData()->AddArray(flag);
    return ImportMeshService {}.appendPatch(scan, marked);
}

// Scans with ten holes, outward and inward oriented, in first-use order,
// with their points shuffled and with the unused points of the punched-out
// triangles: the one-pass merge gives the general pipeline's points in the
// same order, its triangles with the same corners and orientation, and its
// normals.
TEST(PatchMergeTest, EqualsTheGeneralPipeline)
{
    const auto punched = testsupport::punchedHead(30000, 10, 9.0);
    const auto outward = cleaned(punched);
    const auto inward = cleaned(reversed(outward));
    for (const auto& scan : {outward, inward, shuffled(outward), shuffled(inward), punched}) {
        const auto patch = ImportMeshService {}.buildHolePatch(scan, 1000.0, 0.0).patch;
        ASSERT_NE(patch, nullptr);
        const auto fast = mergePatchIntoScan(scan, patch);
        ASSERT_NE(fast, nullptr);
        const auto general = generalMerge(scan, patch);
        expectSameSurface(fast, general);
        for (vtkIdType i = 0; i < fast->GetNumberOfPoints(); ++i) {
            double na[3], nb[3];
            fast->GetPointData()->GetNormals()->GetTuple(i, na);
            general->GetPointData()->GetNormals()->GetTuple(i, nb);
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(na[k], nb[k], 1e-5); // float normals summed in another order
        }
        EXPECT_TRUE(geom::findBoundaryLoops(fast, false, 3).empty());
    }
}

// The holes are patched side by side: the patch is that of each loop built
// and relaxed one after the other (the service's budget and relaxation),
// appended in loop order, on every run.
TEST(PatchMergeTest, PatchOfManyHolesEqualsTheirPatchesOneByOne)
{
    const auto scan = cleaned(testsupport::punchedHead(30000, 10, 9.0));
    const double reference = geom::referenceEdgeLength(scan);
    const auto loops = geom::findBoundaryLoops(scan, false, 3);
    ASSERT_EQ(loops.size(), 10u);
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    for (const auto& loop : loops) {
        auto patch = geom::fillHole(scan, loop, 20000, reference);
        ASSERT_NE(patch, nullptr);
        geom::relaxHoleFillPatch(patch, 24, {}, 0.5);
        append->AddInputData(patch);
    }
    append->Update();
    auto oneByOne = vtkSmartPointer<vtkPolyData>::New();
    oneByOne->DeepCopy(append->GetOutput());
    for (int run = 0; run < 3; ++run) {
        const auto patch = ImportMeshService {}.buildHolePatch(scan, 1000.0, 0.0).patch;
        ASSERT_NE(patch, nullptr);
        expectSameSurface(patch, oneByOne);
    }
}

// Inputs outside the simple form go to the general pipeline.
TEST(PatchMergeTest, RefusesInputsItCannotMergeExactly)
{
    const auto scan = cleaned(testsupport::punchedHead(5000, 3, 12.0));
    const auto patch = ImportMeshService {}.buildHolePatch(scan, 1000.0, 0.0).patch;
    ASSERT_NE(patch, nullptr);
    EXPECT_NE(mergePatchIntoScan(scan, patch), nullptr);
    auto duplicated = vtkSmartPointer<vtkPolyData>::New(); // cleaning would join two scan points
    duplicated->DeepCopy(scan);
    double p[3];
    duplicated->GetPoint(0, p);
    duplicated->GetPoints()->SetPoint(duplicated->GetNumberOfPoints() - 1, p);
    EXPECT_EQ(mergePatchIntoScan(duplicated, patch), nullptr);
    EXPECT_EQ(mergePatchIntoScan(nullptr, patch), nullptr);
    EXPECT_EQ(mergePatchIntoScan(scan, vtkSmartPointer<vtkPolyData>::New()), nullptr);
}

// A clean scan is patched without being cleaned again; a scan that only needs
// its points renumbered (unused points, another order) gets the cleaning
// pass's points and triangles through one id map; one with coincident points
// is left to the cleaning pass. Each gives the patch of its cleaned copy.
TEST(PatchMergeTest, CleanScansAreRecognisedAndPatchedAlike)
{
    const auto punched = testsupport::punchedHead(5000, 3, 12.0);
    const auto scan = cleaned(punched);
    EXPECT_TRUE(isCleanTriangleMesh(scan));
    EXPECT_EQ(cleanTriangleView(scan), scan);

    auto withStray = vtkSmartPointer<vtkPolyData>::New();
    withStray->DeepCopy(scan);
    withStray->GetPoints()->InsertNextPoint(500.0, 0.0, 0.0);
    auto duplicated = vtkSmartPointer<vtkPolyData>::New();
    duplicated->DeepCopy(scan);
    double p[3];
    duplicated->GetPoint(0, p);
    duplicated->GetPoints()->SetPoint(1, p);
    EXPECT_FALSE(isCleanTriangleMesh(duplicated));
    EXPECT_EQ(cleanTriangleView(duplicated), nullptr);
    // So are two coincident points far apart in the list of a larger scan.
    const auto large = cleaned(testsupport::punchedHead(60000, 3, 12.0));
    ASSERT_GT(large->GetNumberOfPoints(), 3 * 8192);
    EXPECT_EQ(cleanTriangleView(large), large);
    auto largeDuplicated = vtkSmartPointer<vtkPolyData>::New();
    largeDuplicated->DeepCopy(large);
    largeDuplicated->GetPoint(17, p);
    largeDuplicated->GetPoints()->SetPoint(largeDuplicated->GetNumberOfPoints() - 2, p);
    EXPECT_EQ(cleanTriangleView(largeDuplicated), nullptr);
    // -0 and +0 are the same place to the cleaning pass, in float and double points.
    for (const int type : {VTK_FLOAT, VTK_DOUBLE}) {
        auto zeros = vtkSmartPointer<vtkPolyData>::New();
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataType(type);
        for (const auto& p : std::vector<std::array<double, 3>> {{0.0, 1.0, 0.0}, {1.0, 1.0, 0.0},
                 {0.0, 2.0, 0.0}, {-0.0, 1.0, -0.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 1.0}})
            points->InsertNextPoint(p.data());
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        const vtkIdType a[3] = {0, 1, 2}, b[3] = {3, 4, 5};
        polys->InsertNextCell(3, a);
        polys->InsertNextCell(3, b);
        zeros->SetPoints(points);
        zeros->SetPolys(polys);
        EXPECT_EQ(cleanTriangleView(zeros), nullptr) << type;
        points->SetPoint(3, 0.0, 1.0, 0.5);
        EXPECT_EQ(cleanTriangleView(zeros), zeros) << type;
    }

    const ImportMeshService service;
    const auto direct = service.buildHolePatch(scan, 1000.0, 0.0).patch;
    ASSERT_NE(direct, nullptr);
    for (const auto& mesh : {withStray, punched, shuffled(scan)}) {
        EXPECT_FALSE(isCleanTriangleMesh(mesh));
        const auto view = cleanTriangleView(mesh);
        ASSERT_NE(view, nullptr);
        expectSameSurface(view, mesh::cleanTriangulate(mesh));
        const auto patch = service.buildHolePatch(mesh, 1000.0, 0.0).patch;
        ASSERT_NE(patch, nullptr);
        expectSameSurface(patch, direct);
    }
}

/// The point normals of `mesh` as floats, bit for bit comparable.
std::vector<float> normalValues(vtkPolyData* mesh)
{
    auto* normals = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetNormals());
    return normals ? std::vector<float>(normals->GetPointer(0), normals->GetPointer(0) + normals->GetNumberOfValues())
                   : std::vector<float>();
}

// Given the scan's own normal sums, the merge gives the surface and the
// normals it finds reading the scan's triangles, to the bit. A patch with a
// triangle laid over one of the scan's runs one of the scan's sides again
// (whichever way it is turned), and a scan known to run a side twice, are
// refused with the sums as without them.
TEST(PatchMergeTest, TheScansNormalSumsGiveTheSameMergeAndRefuseASideRunTwice)
{
    const auto scan = cleaned(testsupport::punchedHead(5000, 3, 12.0));
    const auto patch = ImportMeshService {}.buildHolePatch(scan, 1000.0, 0.0).patch;
    ASSERT_NE(patch, nullptr);
    const auto found = geom::orientedManifoldNormalSums(scan, {});
    ASSERT_TRUE(found.measured && found.oriented);
    const ScanNormalSums sums {true, true, std::span<const double>(found.sums.data(), found.sums.size())};
    const auto read = mergePatchIntoScan(scan, patch, true);
    const auto summed = mergePatchIntoScan(scan, patch, true, nullptr, sums);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(summed, nullptr);
    expectSameSurface(summed, read);
    EXPECT_EQ(normalValues(summed), normalValues(read));

    auto overlaid = vtkSmartPointer<vtkPolyData>::New();
    overlaid->DeepCopy(patch);
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    scan->GetPolys()->GetCellAtId(100, npts, ids);
    vtkIdType copy[3];
    for (int k = 0; k < 3; ++k)
        copy[k] = overlaid->GetPoints()->InsertNextPoint(scan->GetPoint(ids[k]));
    overlaid->GetPolys()->InsertNextCell(3, copy);
    EXPECT_EQ(mergePatchIntoScan(scan, overlaid, true), nullptr);
    EXPECT_EQ(mergePatchIntoScan(scan, overlaid, true, nullptr, sums), nullptr);
    EXPECT_EQ(mergePatchIntoScan(scan, patch, true, nullptr, ScanNormalSums {true, false, {}}), nullptr);
}

// A scan numbered by first use everywhere but at two points whose first uses
// come in swapped order far into its triangle list (past the blocks the
// triangles are read in) still needs its points renumbered, and gets what the
// cleaning pass gives; the merge of its patch agrees with the general pipeline.
TEST(PatchMergeTest, LateOutOfOrderFirstUseIsRenumbered)
{
    const auto scan = cleaned(testsupport::punchedHead(200000, 3, 12.0));
    ASSERT_TRUE(isCleanTriangleMesh(scan));
    ASSERT_GT(scan->GetNumberOfPolys(), 150000);

    // The next new id after the first 120000 triangles, and the one after it.
    vtkIdType largest = -1;
    {
        auto it = vtk::TakeSmartPointer(scan->GetPolys()->NewIterator());
        for (it->GoToFirstCell(); it->GetCurrentCellId() < 120000; it->GoToNextCell()) {
            vtkIdType n = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(n, ids);
            largest = std::max(largest, *std::max_element(ids, ids + n));
        }
    }
    const vtkIdType a = largest + 1, b = largest + 2;
    ASSERT_LT(b, scan->GetNumberOfPoints());
    std::vector<vtkIdType> to(static_cast<std::size_t>(scan->GetNumberOfPoints()));
    std::iota(to.begin(), to.end(), vtkIdType(0));
    std::swap(to[static_cast<std::size_t>(a)], to[static_cast<std::size_t>(b)]);
    const auto swapped = testsupport::withPermutedPointIds(scan, to);

    EXPECT_FALSE(isCleanTriangleMesh(swapped));
    const auto view = cleanTriangleView(swapped);
    ASSERT_NE(view, nullptr);
    expectSameSurface(view, mesh::cleanTriangulate(swapped));
    const auto patch = ImportMeshService {}.buildHolePatch(swapped, 1000.0, 0.0).patch;
    ASSERT_NE(patch, nullptr);
    const auto fast = mergePatchIntoScan(swapped, patch);
    ASSERT_NE(fast, nullptr);
    expectSameSurface(fast, generalMerge(swapped, patch));
}

/// A gently curved square grid of 41 x 41 points 1 mm apart, in double, with the
/// squares of [12, 28)^2 taken out, and the patch of those squares over points
/// of its own: each rim point moved off its scan point by `offset` (a
/// distance), inwards and along the rim and the normal by fixed random parts;
/// `farRim` of them (from the middle of one side on) moved by `farOffset`.
struct GridHole {
    vtkSmartPointer<vtkPolyData> scan, patch;
    vtkIdType interiorPoints = 0;
};

GridHole gridHole(double offset, int farRim, double farOffset)
{
    constexpr int kSide = 41, kLow = 12, kHigh = 28;
    const auto inHole = [](int i, int j) { return i >= kLow && i < kHigh && j >= kLow && j < kHigh; };
    const auto make = [](const std::vector<std::array<double, 3>>& xyz,
                          const std::vector<std::array<vtkIdType, 3>>& tris) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToDouble();
        for (const auto& p : xyz)
            points->InsertNextPoint(p.data());
        auto polys = vtkSmartPointer<vtkCellArray>::New();
        for (const auto& t : tris)
            polys->InsertNextCell(3, t.data());
        auto mesh = vtkSmartPointer<vtkPolyData>::New();
        mesh->SetPoints(points);
        mesh->SetPolys(polys);
        return mesh;
    };
    const auto at = [](int i, int j) {
        return std::array<double, 3> {100.0 + i, 50.0 + j, 0.01 * (i - 20) * (i - 20) + 0.2 * j};
    };
    std::vector<std::array<double, 3>> xyz;
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j)
            xyz.push_back(at(i, j));
    std::vector<std::array<vtkIdType, 3>> tris;
    for (int i = 0; i + 1 < kSide; ++i)
        for (int j = 0; j + 1 < kSide; ++j)
            if (!inHole(i, j)) {
                const vtkIdType a = i * kSide + j, b = a + kSide, c = b + 1, d = a + 1;
                tris.push_back({a, b, c});
                tris.push_back({a, c, d});
            }
    GridHole hole;
    hole.scan = cleaned(make(xyz, tris));
    // The tolerance of the merge: 1e-6 of the diagonal of both inputs' bounds.
    const double tolerance = 1e-6 * std::sqrt(2.0) * (kSide - 1);
    std::mt19937 random(11u);
    std::uniform_real_distribution<double> part(-1.0, 1.0);
    std::vector<std::array<double, 3>> patchXyz;
    std::vector<vtkIdType> patchId(static_cast<std::size_t>(kSide * kSide), -1);
    int far = 0;
    for (int i = kLow; i <= kHigh; ++i)
        for (int j = kLow; j <= kHigh; ++j) {
            std::array<double, 3> p = at(i, j);
            if (i == kLow || i == kHigh || j == kLow || j == kHigh) {
                double move[3] = {(i == kLow) - (i == kHigh) + 0.5 * part(random),
                    (j == kLow) - (j == kHigh) + 0.5 * part(random), part(random)};
                const double length = std::sqrt(move[0] * move[0] + move[1] * move[1] + move[2] * move[2]);
                const double by = i == kLow && j >= (kLow + kHigh) / 2 && far++ < farRim ? farOffset : offset;
                for (int k = 0; k < 3; ++k)
                    p[k] += move[k] / length * by * tolerance;
            } else {
                ++hole.interiorPoints;
            }
            patchId[static_cast<std::size_t>(i * kSide + j)] = static_cast<vtkIdType>(patchXyz.size());
            patchXyz.push_back(p);
        }
    std::vector<std::array<vtkIdType, 3>> patchTris;
    for (int i = kLow; i < kHigh; ++i)
        for (int j = kLow; j < kHigh; ++j) {
            const auto id = [&](int a, int b) { return patchId[static_cast<std::size_t>(a * kSide + b)]; };
            patchTris.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            patchTris.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    hole.patch = make(patchXyz, patchTris);
    return hole;
}

// Rim points of a patch off their scan points by less than the tolerance, in
// all directions (across the cells the search files points in, and outside
// the patch's own bounds), merge into them as the cleaning pass merges them;
// rim points off by more stay points of their own.
TEST(PatchMergeTest, RimPointsWithinTheToleranceMergeIntoTheScan)
{
    struct Case {
        double offset;
        int farRim;
        double farOffset;
    };
    for (const Case& c : {Case {0.0, 0, 0.0}, Case {0.8, 0, 0.0}, Case {0.95, 0, 0.0}, Case {0.8, 3, 1.3}}) {
        const GridHole hole = gridHole(c.offset, c.farRim, c.farOffset);
        const auto fast = mergePatchIntoScan(hole.scan, hole.patch);
        ASSERT_NE(fast, nullptr) << c.offset;
        EXPECT_EQ(fast->GetNumberOfPoints(), hole.scan->GetNumberOfPoints() + hole.interiorPoints + c.farRim)
            << c.offset;
        expectSameSurface(fast, generalMerge(hole.scan, hole.patch));
        if (c.farRim == 0)
            EXPECT_EQ(geom::findBoundaryLoops(fast, false, 3).size(), 1u)
                << c.offset; // the grid's own border
    }
}

} // namespace

// The one-pass merge of a hole patch against the general append, clean and
// orient pipeline it stands in for.

#include "tools/import/PatchMerge.h"

#include "support/PunchedHead.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/import/ImportMeshService.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkPoints.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>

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

// A cleaned scan with ten holes, outward and inward oriented: the one-pass
// merge gives the general pipeline's points in the same order, its triangles
// with the same corners and orientation, and its normals.
TEST(PatchMergeTest, EqualsTheGeneralPipeline)
{
    const auto outward = cleaned(testsupport::punchedHead(30000, 10, 9.0));
    for (const auto& scan : {outward, cleaned(reversed(outward))}) {
        const auto patch = ImportMeshService {}.buildHolePatch(scan, 1000.0, 0.0).patch;
        ASSERT_NE(patch, nullptr);
        const auto fast = mergePatchIntoScan(scan, patch);
        ASSERT_NE(fast, nullptr);
        const auto general = generalMerge(scan, patch);
        ASSERT_EQ(fast->GetNumberOfPoints(), general->GetNumberOfPoints());
        ASSERT_EQ(fast->GetNumberOfPolys(), general->GetNumberOfPolys());
        for (vtkIdType i = 0; i < fast->GetNumberOfPoints(); ++i) {
            double a[3], b[3];
            fast->GetPoint(i, a);
            general->GetPoint(i, b);
            ASSERT_EQ(a[0], b[0]);
            ASSERT_EQ(a[1], b[1]);
            ASSERT_EQ(a[2], b[2]);
            double na[3], nb[3];
            fast->GetPointData()->GetNormals()->GetTuple(i, na);
            general->GetPointData()->GetNormals()->GetTuple(i, nb);
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(na[k], nb[k], 1e-5); // float normals summed in another order
        }
        auto a = vtk::TakeSmartPointer(fast->GetPolys()->NewIterator());
        auto b = vtk::TakeSmartPointer(general->GetPolys()->NewIterator());
        for (a->GoToFirstCell(), b->GoToFirstCell(); !a->IsDoneWithTraversal(); a->GoToNextCell(), b->GoToNextCell()) {
            vtkIdType na = 0, nb = 0;
            const vtkIdType *ia = nullptr, *ib = nullptr;
            a->GetCurrentCell(na, ia);
            b->GetCurrentCell(nb, ib);
            ASSERT_EQ(na, nb);
            ASSERT_TRUE(std::equal(ia, ia + na, ib)) << a->GetCurrentCellId();
        }
        EXPECT_TRUE(geom::findBoundaryLoops(fast, false, 3).empty());
    }
}

// Inputs outside the simple form go to the general pipeline.
TEST(PatchMergeTest, RefusesInputsItCannotMergeExactly)
{
    const auto punched = testsupport::punchedHead(5000, 3, 12.0);
    const auto scan = cleaned(punched);
    const auto patch = ImportMeshService {}.buildHolePatch(scan, 1000.0, 0.0).patch;
    ASSERT_NE(patch, nullptr);
    EXPECT_NE(mergePatchIntoScan(scan, patch), nullptr);
    EXPECT_EQ(mergePatchIntoScan(punched, patch), nullptr); // unused points: the pipeline drops them
    EXPECT_EQ(mergePatchIntoScan(nullptr, patch), nullptr);
    EXPECT_EQ(mergePatchIntoScan(scan, vtkSmartPointer<vtkPolyData>::New()), nullptr);
}

// A clean scan is patched without being cleaned again, with the same patch
// as the cleaned copy of the same scan carrying one unused point.
TEST(PatchMergeTest, CleanScansAreRecognisedAndPatchedAlike)
{
    const auto scan = cleaned(testsupport::punchedHead(5000, 3, 12.0));
    EXPECT_TRUE(isCleanTriangleMesh(scan));
    EXPECT_FALSE(isCleanTriangleMesh(testsupport::punchedHead(5000, 3, 12.0))); // unused points

    auto withStray = vtkSmartPointer<vtkPolyData>::New();
    withStray->DeepCopy(scan);
    withStray->GetPoints()->InsertNextPoint(500.0, 0.0, 0.0);
    EXPECT_FALSE(isCleanTriangleMesh(withStray));
    auto duplicated = vtkSmartPointer<vtkPolyData>::New();
    duplicated->DeepCopy(scan);
    double p[3];
    duplicated->GetPoint(0, p);
    duplicated->GetPoints()->SetPoint(1, p);
    EXPECT_FALSE(isCleanTriangleMesh(duplicated));

    const ImportMeshService service;
    const auto direct = service.buildHolePatch(scan, 1000.0, 0.0).patch;
    const auto viaClean = service.buildHolePatch(withStray, 1000.0, 0.0).patch;
    ASSERT_NE(direct, nullptr);
    ASSERT_NE(viaClean, nullptr);
    ASSERT_EQ(direct->GetNumberOfPoints(), viaClean->GetNumberOfPoints());
    ASSERT_EQ(direct->GetNumberOfPolys(), viaClean->GetNumberOfPolys());
    for (vtkIdType i = 0; i < direct->GetNumberOfPoints(); ++i) {
        double a[3], b[3];
        direct->GetPoint(i, a);
        viaClean->GetPoint(i, b);
        ASSERT_EQ(a[0], b[0]);
        ASSERT_EQ(a[1], b[1]);
        ASSERT_EQ(a[2], b[2]);
    }
}

} // namespace

/*
 * Compares two meshes inside a GoogleTest test and reports differences as test failures instead of
 * returning a result. The mesh comparison checks points first, then flattens the four cell arrays
 * into id lists, then hands point, cell and field data to the array comparison. A fatal failure in
 * a helper ends that helper only, so later attribute groups are still compared.
 */
#pragma once

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkFieldData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <string>
#include <vector>

namespace testsupport::equality {

/// The ids of every cell of `cells`, each cell preceded by its size.
inline std::vector<vtkIdType> flatCells(vtkCellArray* cells)
{
    std::vector<vtkIdType> out;
    // A null cell array gives the same empty list as one without cells, so the two compare equal.
    if (cells == nullptr)
        return out;
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    for (vtkIdType c = 0; c < cells->GetNumberOfCells(); ++c) {
        cells->GetCellAtId(c, n, ids);
        // The size keeps cell boundaries apart: cells (4, 5) and (6) give 2 4 5 1 6, while (4) and
        // (5, 6) give 1 4 2 5 6.
        out.push_back(n);
        out.insert(out.end(), ids, ids + n);
    }
    return out;
}

/// Names, sizes and every value of the arrays of `a` and `b`.
inline void expectSameArrays(vtkFieldData* a, vtkFieldData* b, const std::string& what)
{
    ASSERT_EQ(a->GetNumberOfArrays(), b->GetNumberOfArrays()) << what;
    for (int i = 0; i < a->GetNumberOfArrays(); ++i) {
        vtkDataArray* x = a->GetArray(i);
        // Matching by name lets the arrays stand in a different order in the two meshes.
        vtkDataArray* y = b->GetArray(x ? x->GetName() : "");
        // GetArray gives null for an array that isn't a vtkDataArray, such as a string array; its
        // contents are not compared.
        if (x == nullptr)
            continue;
        ASSERT_NE(y, nullptr) << what << " " << x->GetName();
        ASSERT_EQ(x->GetNumberOfValues(), y->GetNumberOfValues()) << what << " " << x->GetName();
        ASSERT_EQ(x->GetDataType(), y->GetDataType()) << what << " " << x->GetName();
        // The index runs over components, not tuples: with three components, value 7 is component
        // 1 of tuple 2.
        for (vtkIdType k = 0; k < x->GetNumberOfValues(); ++k)
            ASSERT_EQ(x->GetVariantValue(k), y->GetVariantValue(k))
                << what << " " << x->GetName() << " " << k;
    }
}

/// Points (type and coordinates), cells of every kind and all attribute
/// arrays equal to the bit.
inline void expectSameMesh(vtkPolyData* expected, vtkPolyData* actual)
{
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(actual, nullptr);
    ASSERT_EQ(expected->GetNumberOfPoints(), actual->GetNumberOfPoints());
    // A mesh without points may have no vtkPoints object, so GetPoints is dereferenced only past
    // this check.
    if (expected->GetNumberOfPoints() > 0) {
        EXPECT_EQ(expected->GetPoints()->GetDataType(), actual->GetPoints()->GetDataType());
        for (vtkIdType i = 0; i < expected->GetNumberOfPoints(); ++i) {
            double p[3], q[3];
            expected->GetPoint(i, p);
            actual->GetPoint(i, q);
            ASSERT_TRUE(p[0] == q[0] && p[1] == q[1] && p[2] == q[2]) << "point " << i;
        }
    }
    // Order counts: triangle 0 1 2 differs from 1 2 0.
    EXPECT_EQ(flatCells(expected->GetVerts()), flatCells(actual->GetVerts()));
    EXPECT_EQ(flatCells(expected->GetLines()), flatCells(actual->GetLines()));
    EXPECT_EQ(flatCells(expected->GetPolys()), flatCells(actual->GetPolys()));
    EXPECT_EQ(flatCells(expected->GetStrips()), flatCells(actual->GetStrips()));
    expectSameArrays(expected->GetPointData(), actual->GetPointData(), "point data");
    expectSameArrays(expected->GetCellData(), actual->GetCellData(), "cell data");
    expectSameArrays(expected->GetFieldData(), actual->GetFieldData(), "field data");
}

} // namespace testsupport::equality

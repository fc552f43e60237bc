#include "tools/geom/TriangleDistanceTree.h"

#include "support/MeshFactory.h"

#include <vtkCellArray.h>
#include <vtkGenericCell.h>
#include <vtkMinimalStandardRandomSequence.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// Distance to the surface by the cell locator, with the closest point in `q`.
double locatorDistance(vtkStaticCellLocator* locator, const geom::TriangleDistanceTree::Point& p, double* q)
{
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    double in[3] = {p[0], p[1], p[2]};
    vtkIdType cellId = -1;
    int subId = 0;
    double d2 = 0.0;
    locator->FindClosestPoint(in, q, cell, cellId, subId, d2);
    return std::sqrt(d2);
}

/// Checks the tree against the locator on `surface` (see the test below).
void expectLocatorAnswers(vtkPolyData* surface)
{
    ASSERT_GT(surface->GetNumberOfCells(), 100);
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(surface);
    locator->BuildLocator();
    const geom::TriangleDistanceTree tree(surface);
    ASSERT_FALSE(tree.empty());

    double b[6];
    surface->GetBounds(b);
    auto random = vtkSmartPointer<vtkMinimalStandardRandomSequence>::New();
    random->SetSeed(7);
    std::int64_t hint = -1;
    for (int i = 0; i < 2000; ++i) {
        geom::TriangleDistanceTree::Point p;
        for (int k = 0; k < 3; ++k) {
            const double extent = b[2 * k + 1] - b[2 * k];
            // From well inside to three extents outside the bounds.
            p[static_cast<size_t>(k)] = b[2 * k] - 3.0 * extent + 7.0 * extent * random->GetNextValue();
        }
        if (i % 3 == 0)
            hint = -1;
        if (i % 7 == 0)
            hint = i % 50; // any triangle is only a bound
        const double d = std::sqrt(tree.closestDistance2(p, hint));
        // Both are exact closest-point constructions; they differ by rounding only.
        double q[3];
        EXPECT_NEAR(d, locatorDistance(locator, p, q), 1e-9 * (1.0 + d)) << i;
        EXPECT_GE(hint, 0);
        // The closest point itself: the locator's, unless two triangles are
        // equally near (then it lies as far away).
        const geom::TriangleDistanceTree::Point c = tree.closestPoint(p, hint);
        EXPECT_NEAR(std::hypot(c[0] - p[0], c[1] - p[1], c[2] - p[2]), d, 1e-9 * (1.0 + d)) << i;
        EXPECT_LT(std::hypot(c[0] - q[0], c[1] - q[1], c[2] - q[2]), 1e-6 * (1.0 + d)) << i;
    }
    // Points of the surface lie on it.
    for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); id += 97) {
        geom::TriangleDistanceTree::Point p;
        surface->GetPoint(id, p.data());
        EXPECT_LT(tree.closestDistance2(p, hint), 1e-18);
    }
}

} // namespace

// The tree answers what an exhaustive cell locator answers, near the surface,
// inside it and far away, whatever hint it is given: on a small head, on a
// noisy one of 120k triangles whose subtrees are built on several threads,
// and on a noisy one metres from the origin, where the margin of the
// triangles' float boxes must still cover the rounding of coordinates in the
// thousands.
TEST(TriangleDistanceTree, MatchesTheCellLocatorEverywhere)
{
    for (const double shift : {0.0, 4000.0})
        for (const int triangles : {20000, 120000}) {
            SCOPED_TRACE(testing::Message() << triangles << " triangles, shifted " << shift);
            vtkSmartPointer<vtkPolyData> head = testsupport::MeshFactory::ellipsoidHead(
                {.targetTriangles = triangles, .noiseMm = triangles > 20000 ? 0.5 : 0.0});
            for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
                double p[3];
                head->GetPoint(i, p);
                head->GetPoints()->SetPoint(i, p[0] + shift, p[1] - 0.75 * shift, p[2] + 0.6 * shift);
            }
            expectLocatorAnswers(head);
        }
}

TEST(TriangleDistanceTree, QuadsStripsAndEmptyInput)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p :
        {std::array<double, 3> {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {20, 0, 0}, {20, 10, 0}})
        points->InsertNextPoint(p.data());
    auto quad = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType q[4] = {0, 1, 2, 3};
    quad->InsertNextCell(4, q);
    auto strip = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType s[4] = {1, 4, 2, 5};
    strip->InsertNextCell(4, s);
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetPolys(quad);
    poly->SetStrips(strip);
    const geom::TriangleDistanceTree tree(poly);
    std::int64_t hint = -1;
    EXPECT_NEAR(tree.closestDistance2({5, 5, 3}, hint), 9.0, 1e-12); // over the quad
    EXPECT_NEAR(tree.closestDistance2({15, 5, -4}, hint), 16.0, 1e-12); // under the strip
    EXPECT_NEAR(tree.closestDistance2({25, 5, 0}, hint), 25.0, 1e-12); // beside the strip's edge
    const geom::TriangleDistanceTree::Point beside = tree.closestPoint({25, 5, 0}, hint);
    EXPECT_NEAR(beside[0], 20.0, 1e-12);
    EXPECT_NEAR(beside[1], 5.0, 1e-12);

    const geom::TriangleDistanceTree none(vtkSmartPointer<vtkPolyData>::New());
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(std::isinf(none.closestDistance2({0, 0, 0}, hint)));
    EXPECT_EQ(hint, -1);
    EXPECT_EQ(none.closestPoint({1, 2, 3}, hint), (geom::TriangleDistanceTree::Point {1, 2, 3}));
    const geom::TriangleDistanceTree null(nullptr);
    EXPECT_TRUE(null.empty());
}

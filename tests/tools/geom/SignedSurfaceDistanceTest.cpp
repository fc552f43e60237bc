#include "tools/geom/SignedSurfaceDistance.h"

#include "support/MeshFactory.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkMinimalStandardRandomSequence.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Point = geom::SignedSurfaceDistance::Point;

/// Queries near a closed surface: random points from inside it to an extent
/// beyond its box, every 7th of its points (on the surface: on a corner) and
/// the midpoints of their triangles' first edges lifted a little on either
/// side (near an edge, where the sign comes from both faces).
std::vector<Point> queriesAround(vtkPolyData* surface)
{
    std::vector<Point> queries;
    double b[6];
    surface->GetBounds(b);
    vtkNew<vtkMinimalStandardRandomSequence> random;
    random->SetSeed(11);
    for (int i = 0; i < 1500; ++i) {
        Point p;
        for (int k = 0; k < 3; ++k) {
            const double extent = b[2 * k + 1] - b[2 * k];
            p[static_cast<std::size_t>(k)] = b[2 * k] - extent + 3.0 * extent * random->GetNextValue();
        }
        queries.push_back(p);
    }
    for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); id += 7) {
        Point p;
        surface->GetPoint(id, p.data());
        queries.push_back(p);
    }
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < surface->GetPolys()->GetNumberOfCells(); c += 11) {
        surface->GetPolys()->GetCellAtId(c, ids);
        double a[3], e[3];
        surface->GetPoint(ids->GetId(0), a);
        surface->GetPoint(ids->GetId(1), e);
        for (const double lift : {1.001, 0.999})
            queries.push_back({lift * 0.5 * (a[0] + e[0]), lift * 0.5 * (a[1] + e[1]), lift * 0.5 * (a[2] + e[2])});
    }
    return queries;
}

/// Our answers against the library's implicit distance on `surface`.
void expectLibraryAnswers(vtkPolyData* surface, const geom::SignedSurfaceDistance& distance)
{
    vtkNew<vtkImplicitPolyDataDistance> library;
    library->SetInput(surface);
    int signsTold = 0;
    for (Point p : queriesAround(surface)) {
        SCOPED_TRACE(testing::Message() << "at " << p[0] << " " << p[1] << " " << p[2]);
        const double expected = library->EvaluateFunction(p.data());
        const geom::SignedSurfaceDistance::Answer answer = distance.query(p);
        // Both are exact closest-point constructions; they differ by rounding only.
        EXPECT_NEAR(std::abs(answer.distance), std::abs(expected), 1e-9 * (1.0 + std::abs(expected)));
        // A point on the surface counts as inside for both; elsewhere the
        // sign is the pseudonormal's.
        if (std::abs(expected) > 1e-9) {
            EXPECT_EQ(answer.distance < 0.0, expected < 0.0);
            ++signsTold;
        } else {
            EXPECT_LE(answer.distance, 0.0);
        }
        ASSERT_GE(answer.cell, 0);
        ASSERT_LT(answer.cell, surface->GetPolys()->GetNumberOfCells());
    }
    EXPECT_GT(signsTold, 1500);
}

} // namespace

// The distances and signs of the library's implicit distance: on a noisy
// closed head (noise turns faces, edges and corners every way, so all three
// cases of the pseudonormal meet concave and convex places), and again after
// its points moved, where the tree was refitted rather than built anew.
TEST(SignedSurfaceDistance, MatchesTheLibraryDistanceAlsoAfterThePointsMove)
{
    vtkSmartPointer<vtkPolyData> head
        = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 20000, .noiseMm = 0.4});
    ASSERT_EQ(head->GetNumberOfPolys(), head->GetNumberOfCells());
    geom::SignedSurfaceDistance distance(head);
    ASSERT_FALSE(distance.empty());
    {
        SCOPED_TRACE("as built");
        expectLibraryAnswers(head, distance);
    }
    // Every point outwards by up to 2 mm, unevenly, as a lift moves them.
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double s = 1.0 + (i % 5 == 0 ? 2.0 : 0.3) / std::max(r, 1.0);
        head->GetPoints()->SetPoint(i, s * p[0], s * p[1], s * p[2]);
    }
    head->GetPoints()->Modified();
    distance.refresh();
    SCOPED_TRACE("moved");
    expectLibraryAnswers(head, distance);
}

TEST(SignedSurfaceDistance, EmptyInputAnswersNothing)
{
    const geom::SignedSurfaceDistance none(vtkSmartPointer<vtkPolyData>::New());
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.query({1, 2, 3}).cell, -1);
    const geom::SignedSurfaceDistance null(nullptr);
    EXPECT_TRUE(null.empty());
}

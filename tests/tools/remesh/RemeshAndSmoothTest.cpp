#include "tools/remesh/RemeshAndSmooth.h"
#include "support/MeshFactory.h"
#include "tools/geom/BoundaryLoops.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

using testsupport::MeshFactory;

double meanEdgeLength(vtkPolyData* mesh)
{
    double sum = 0.0;
    int count = 0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        mesh->GetCellPoints(c, ids);
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            double a[3], b[3];
            mesh->GetPoint(ids->GetId(k), a);
            mesh->GetPoint(ids->GetId((k + 1) % ids->GetNumberOfIds()), b);
            sum += std::sqrt(vtkMath::Distance2BetweenPoints(a, b));
            ++count;
        }
    }
    return sum / count;
}

TEST(RemeshAndSmoothTest, NeedsAtLeastOneHundredPoints)
{
    EXPECT_EQ(remeshAndSmoothSurface(nullptr), nullptr);
    EXPECT_EQ(remeshAndSmoothSurface(MeshFactory::flatGrid(8, 10, 3.0)), nullptr); // 9 x 11 = 99 points
    EXPECT_NE(remeshAndSmoothSurface(MeshFactory::flatGrid(9, 9, 3.0)), nullptr); // 10 x 10 = 100 points
}

TEST(RemeshAndSmoothTest, AimsAtTwoMillimetresAndCarriesNormalsAndColours)
{
    // A uniform 5 mm grid would be "already uniform" for an automatic target;
    // the pipeline's explicit 2 mm target still remeshes it.
    auto grid = MeshFactory::flatGrid(20, 20, 5.0);
    auto result = remeshAndSmoothSurface(grid);
    ASSERT_NE(result, nullptr);
    EXPECT_GT(result->GetNumberOfCells(), 4 * grid->GetNumberOfCells());
    EXPECT_NEAR(meanEdgeLength(result), 2.0, 0.5);
    ASSERT_NE(result->GetPointData()->GetNormals(), nullptr);
    EXPECT_EQ(result->GetPointData()->GetNormals()->GetNumberOfTuples(), result->GetNumberOfPoints());

    auto coloured = MeshFactory::coloredMesh(3000);
    auto colouredOut = remeshAndSmoothSurface(coloured);
    ASSERT_NE(colouredOut, nullptr);
    ASSERT_NE(colouredOut->GetPointData()->GetArray("RGB"), nullptr);
    EXPECT_EQ(
        colouredOut->GetPointData()->GetArray("RGB")->GetNumberOfTuples(), colouredOut->GetNumberOfPoints());
}

TEST(RemeshAndSmoothTest, OpenRimsKeepTheirPlace)
{
    auto tube = MeshFactory::openCylinder(40.0, 80.0, 48, 20);
    auto result = remeshAndSmoothSurface(tube);
    ASSERT_NE(result, nullptr);
    const auto loops = geom::findBoundaryLoops(result, false, 3);
    ASSERT_EQ(loops.size(), 2u);
    // The windowed-sinc filter holds boundary vertices only up to its window
    // (VTK's filter weights do not sum to exactly 1): about 0.05 % of the size.
    const double tolerance = 0.1;
    for (const auto& loop : loops)
        for (vtkIdType id : loop) {
            double p[3];
            result->GetPoint(id, p);
            EXPECT_TRUE(std::abs(p[2]) < tolerance || std::abs(p[2] - 80.0) < tolerance) << p[2];
            // Rim points are the input's corners or midpoints of its rim chords.
            EXPECT_NEAR(std::hypot(p[0], p[1]), 40.0, 40.0 * (1.0 - std::cos(M_PI / 48)) + tolerance);
        }
}

} // namespace

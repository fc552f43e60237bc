#include "tools/helmet/geometry/NoCompressionCheck.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace {

using helmet::validation::checkNoCompression;

/// The cube of edge 100 whose top face lies in z = 0, in double precision.
vtkSmartPointer<vtkPolyData> contactBox()
{
    auto cube = testsupport::MeshFactory::cube(100.0, 4);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < cube->GetNumberOfPoints(); ++i) {
        double p[3];
        cube->GetPoint(i, p);
        points->InsertNextPoint(p[0], p[1], p[2] - 50.0);
    }
    cube->SetPoints(points);
    return cube;
}

/// A flat 40 × 40 mm patch of head at height z over the box's top face, in
/// double precision.
vtkSmartPointer<vtkPolyData> headPatch(double z)
{
    auto grid = testsupport::MeshFactory::flatGrid(8, 8, 5.0);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
        double p[3];
        grid->GetPoint(i, p);
        points->InsertNextPoint(p[0] - 20.0, p[1] - 20.0, z);
    }
    grid->SetPoints(points);
    return grid;
}

TEST(NoCompressionCheckTest, SmallestClearanceAgainstTheTolerance)
{
    // The head patch lies `depth` mm beyond the contact surface (outside the
    // box), so its every vertex has clearance −depth. Binary-exact depths
    // keep the comparison at the limit free of rounding.
    struct Case {
        double depth;
        double tolerance;
        bool passes;
    };
    const Case cases[] = {{0.25, 0.25, true}, {0.25, 0.24, false}, {0.19, 0.2, true}, {0.21, 0.2, false},
        {-1.0, 0.2, true}};
    for (const Case& c : cases) {
        auto head = headPatch(c.depth);
        double minClearance = 99.0;
        EXPECT_EQ(checkNoCompression(head, contactBox(), &minClearance, c.tolerance), c.passes) << c.depth;
        EXPECT_NEAR(minClearance, -c.depth, 1e-9) << c.depth;
        EXPECT_NE(head->GetPointData()->GetArray("fitClearanceMm"), nullptr);
    }
    EXPECT_TRUE(checkNoCompression(headPatch(0.1), contactBox(), nullptr, 0.2)); // the output is optional
}

TEST(NoCompressionCheckTest, NothingCoveredOrNothingToMeasure)
{
    double minClearance = 99.0;
    // More than 30 mm from the contact surface: no vertex lies under a zone.
    EXPECT_FALSE(checkNoCompression(headPatch(40.0), contactBox(), &minClearance, 0.2));
    EXPECT_EQ(minClearance, 0.0);

    auto empty = vtkSmartPointer<vtkPolyData>::New();
    minClearance = 99.0;
    EXPECT_FALSE(checkNoCompression(empty, contactBox(), &minClearance, 0.2));
    EXPECT_FALSE(checkNoCompression(headPatch(0.0), empty, &minClearance, 0.2));
    EXPECT_FALSE(checkNoCompression(nullptr, contactBox(), &minClearance, 0.2));
    EXPECT_EQ(minClearance, 99.0);
}

} // namespace

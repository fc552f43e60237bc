// The density operations (measure, densify, resample, subdivide, decimate) on
// scans and settings no clinic should hand them: hostile meshes, a stray
// vertex a metre up, edge lengths that are not numbers. Each gives a finite
// mesh or refuses in its own terms (densify null, measure zeros, the others
// an empty polydata); none crashes, hangs or throws, and no input changes.

#include "scene/GeometryInputChecks.h"
#include "tools/density/MeshDensityService.h"

#include "support/BadInputMeshes.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>
#include <limits>

// A named namespace: the unity build puts these files beside others with
// helpers of the same names.
namespace densitybadinput {

using namespace testsupport::badinput;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

bool finiteMesh(vtkPolyData* mesh)
{
    return mesh && geom::allPointsFinite(mesh);
}

bool emptyMesh(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfPoints() == 0 && mesh->GetNumberOfCells() == 0;
}

TEST(DensityBadInputTest, OperationsRefuseOrStayFiniteOnHostileMeshes)
{
    const auto head = smallHead(2000);
    auto cases = hostileMeshes(head);
    cases.push_back(strayVertexOneMetreUp(head));
    MeshDensityService service;
    service.targetEdgeLength = 6.0; // a few thousand vertices on the small head: the table stays quick
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        const bool unusable = !geom::pointsUsable(c.mesh);

        MeshDensityStats stats;
        ASSERT_NO_THROW(stats = service.measure(c.mesh));
        EXPECT_TRUE(std::isfinite(stats.meanEdgeLength) && std::isfinite(stats.surfaceArea));

        vtkSmartPointer<vtkPolyData> densified, linear, subdivided, resampled, decimated;
        ASSERT_NO_THROW(densified = service.densify(c.mesh, 0));
        ASSERT_NO_THROW(linear = service.subdivideLinear(c.mesh, 1));
        ASSERT_NO_THROW(subdivided = service.subdivideToEdgeLength(c.mesh, 6.0));
        ASSERT_NO_THROW(resampled = service.resampleToVertexCount(c.mesh, 1500));
        ASSERT_NO_THROW(decimated = service.decimateToCount(c.mesh, 300, c.mesh->GetNumberOfPoints()));
        if (unusable) {
            EXPECT_EQ(stats.triangleCount, 0);
            EXPECT_EQ(stats.surfaceArea, 0.0);
            EXPECT_FALSE(densified);
            EXPECT_TRUE(emptyMesh(linear));
            EXPECT_TRUE(emptyMesh(subdivided));
            EXPECT_TRUE(emptyMesh(resampled));
            EXPECT_TRUE(emptyMesh(decimated));
        } else {
            for (vtkPolyData* out :
                {densified.Get(), linear.Get(), subdivided.Get(), resampled.Get(), decimated.Get()})
                EXPECT_TRUE(finiteMesh(out));
        }
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(DensityBadInputTest, AHugeScanIsRefusedBeforeItsSubdivisionGrows)
{
    // A head in the wrong unit (1e7 times too large) would subdivide to
    // millimetre edges pass after pass until the triangle cap, four times
    // over; it is refused at once and nothing is built.
    const auto huge = scaled(smallHead(2000), 1e7);
    const MeshDensityService service;
    EXPECT_FALSE(service.densify(huge, 0));
    EXPECT_EQ(service.subdivideToEdgeLength(huge, 1.2)->GetNumberOfCells(), 0);
    EXPECT_EQ(service.measure(huge).triangleCount, 0);
}

TEST(DensityBadInputTest, EdgeLengthsThatAreNotNumbersGiveACopyOrAFiniteMesh)
{
    const auto head = smallHead(2000);
    const MeshSnapshot before = MeshSnapshot::of(head);
    for (const double length : {kNaN, kInf, -kInf, 0.0, -3.0}) {
        SCOPED_TRACE(length);
        MeshDensityService service;
        service.targetEdgeLength = length;
        vtkSmartPointer<vtkPolyData> densified, subdivided;
        ASSERT_NO_THROW(densified = service.densify(head, 0));
        ASSERT_NO_THROW(subdivided = service.subdivideToEdgeLength(head, length));
        EXPECT_TRUE(finiteMesh(densified));
        ASSERT_TRUE(finiteMesh(subdivided));
        EXPECT_EQ(subdivided->GetNumberOfCells(), head->GetNumberOfCells()) << "nothing to split: a copy";
    }
    EXPECT_TRUE(MeshSnapshot::of(head) == before);
}

} // namespace densitybadinput

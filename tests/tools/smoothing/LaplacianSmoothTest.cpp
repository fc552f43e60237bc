#include "tools/smoothing/LaplacianSmooth.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "tools/geom/PointRings.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmoothPolyDataFilter.h>

#include <array>
#include <string>
#include <vector>

namespace laplacian_smooth_test {

using testsupport::MeshFactory;
using testsupport::pointTriples;
using Points = std::vector<std::array<double, 3>>;


Points filtered(vtkPolyData* mesh, int iterations, double relaxation, double edgeAngle)
{
    auto filter = vtkSmartPointer<vtkSmoothPolyDataFilter>::New();
    filter->SetInputData(mesh);
    filter->SetNumberOfIterations(iterations);
    filter->SetRelaxationFactor(relaxation);
    filter->FeatureEdgeSmoothingOff();
    filter->BoundarySmoothingOff();
    filter->SetEdgeAngle(edgeAngle);
    filter->SetFeatureAngle(edgeAngle);
    filter->Update();
    return pointTriples(filter->GetOutput());
}

/// The head with fins on two sides of its first triangle that meet at a
/// corner: those sides are shared by three triangles, so their ends lie on
/// feature edges, the shared corner on exactly two of them.
vtkSmartPointer<vtkPolyData> finnedHead()
{
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(MeshFactory::ellipsoidHead({.targetTriangles = 6000, .noiseMm = 0.5, .seed = 3}));
    vtkIdType npts = 0;
    const vtkIdType* ids = nullptr;
    mesh->GetCellPoints(0, npts, ids);
    const vtkIdType a = ids[0], b = ids[1], c = ids[2];
    for (const auto& [p, q] : {std::pair {a, b}, std::pair {b, c}}) {
        double x[3], y[3];
        mesh->GetPoint(p, x);
        mesh->GetPoint(q, y);
        const vtkIdType tip
            = mesh->GetPoints()->InsertNextPoint(0.5 * (x[0] + y[0]) * 1.2, 0.5 * (x[1] + y[1]) * 1.2, 0.5 * (x[2] + y[2]) * 1.2);
        const vtkIdType fin[3] = {p, q, tip};
        mesh->GetPolys()->InsertNextCell(3, fin);
    }
    return mesh;
}

/// The head with every 997th triangle removed: boundary points.
vtkSmartPointer<vtkPolyData> openedHead()
{
    auto head = MeshFactory::ellipsoidHead({.targetTriangles = 6000, .noiseMm = 0.5, .seed = 5});
    auto opened = vtkSmartPointer<vtkPolyData>::New();
    opened->SetPoints(head->GetPoints());
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType c = 0; c < head->GetNumberOfCells(); ++c) {
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        head->GetCellPoints(c, npts, ids);
        if (c % 997 != 500)
            polys->InsertNextCell(npts, ids);
    }
    opened->SetPolys(polys);
    return opened;
}

vtkSmartPointer<vtkPolyData> withDoublePoints(vtkPolyData* mesh)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->DeepCopy(mesh->GetPoints());
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->SetPoints(points);
    copy->SetPolys(mesh->GetPolys());
    return copy;
}

// The pass gives the filter's points exactly: closed, opened and scanner-like
// surfaces (slivers, points in no spatial order, ragged holes), feature edges
// that hold or let a point slide by the edge angle, float and double points.
// On four threads the passes over points in a spatial order overlap (the
// opened head's), on one they run one after another.
TEST(LaplacianSmoothTest, GivesTheFiltersPointsExactly)
{
    const auto finned = finnedHead();
    const auto scan = MeshFactory::scanLikeHead({.targetTriangles = 20000, .holes = 4});
    const struct {
        std::string what;
        vtkSmartPointer<vtkPolyData> mesh;
    } cases[] = {
        {"closed head", MeshFactory::ellipsoidHead({.targetTriangles = 6000, .noiseMm = 1.0, .seed = 7})},
        {"opened head", openedHead()},
        {"fins", finned},
        {"fins, double points", withDoublePoints(finned)},
        {"scan-like", scan},
    };
    for (const auto& c : cases) {
        geom::PointRings rings;
        ASSERT_TRUE(geom::buildPointRings(c.mesh->GetPolys(), c.mesh->GetNumberOfPoints(), rings)) << c.what;
        const Points before = pointTriples(c.mesh);
        for (const double edgeAngle : {90.0, 130.0}) {
            for (const int iterations : {1, 25}) {
                const Points expected = filtered(c.mesh, iterations, 0.3, edgeAngle);
                for (const int threads : {1, 4}) {
                    vtkSmartPointer<vtkPolyData> out;
                    tbb::task_arena(threads).execute(
                        [&] { out = laplacianSmooth(c.mesh, rings, iterations, 0.3, edgeAngle); });
                    ASSERT_NE(out, nullptr) << c.what;
                    EXPECT_EQ(out->GetPoints()->GetDataType(), c.mesh->GetPoints()->GetDataType()) << c.what;
                    EXPECT_EQ(pointTriples(out), expected) << c.what << ", edge angle " << edgeAngle << ", "
                                                           << iterations << " passes on " << threads << " threads";
                }
            }
        }
        EXPECT_EQ(pointTriples(c.mesh), before) << c.what; // the input is only read
    }
}

TEST(LaplacianSmoothTest, NonTrianglesAreLeftToTheFilter)
{
    auto quad = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : {std::array {0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {1.0, 1.0, 0.0}, {0.0, 1.0, 0.0}})
        points->InsertNextPoint(p.data());
    quad->SetPoints(points);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType ids[4] = {0, 1, 2, 3};
    polys->InsertNextCell(4, ids);
    quad->SetPolys(polys);
    geom::PointRings rings;
    ASSERT_TRUE(geom::buildPointRings(quad->GetPolys(), 4, rings));
    EXPECT_EQ(laplacianSmooth(quad, rings, 5, 0.3, 90.0), nullptr);
}

} // namespace laplacian_smooth_test

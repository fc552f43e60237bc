#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkFeatureEdges.h>
#include <vtkMassProperties.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <functional>
#include <numbers>

using testsupport::MeshFactory;

namespace {

struct Topology {
    vtkIdType boundaryEdges = 0;
    vtkIdType nonManifoldEdges = 0;
    int boundaryLoops = 0;
    int components = 0;
};

Topology topologyOf(vtkPolyData* mesh)
{
    Topology t;
    auto edges = vtkSmartPointer<vtkFeatureEdges>::New();
    edges->SetInputData(mesh);
    edges->BoundaryEdgesOn();
    edges->NonManifoldEdgesOff();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    t.boundaryEdges = edges->GetOutput()->GetNumberOfLines();
    if (t.boundaryEdges > 0) {
        auto loops = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
        loops->SetInputConnection(edges->GetOutputPort());
        loops->SetExtractionModeToAllRegions();
        loops->Update();
        t.boundaryLoops = loops->GetNumberOfExtractedRegions();
    }
    edges->BoundaryEdgesOff();
    edges->NonManifoldEdgesOn();
    edges->Update();
    t.nonManifoldEdges = edges->GetOutput()->GetNumberOfLines();

    auto parts = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    parts->SetInputData(mesh);
    parts->SetExtractionModeToAllRegions();
    parts->Update();
    t.components = parts->GetNumberOfExtractedRegions();
    return t;
}

struct Measures {
    double area = 0;
    double volume = 0;
};

Measures measure(vtkPolyData* mesh)
{
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputData(mesh);
    mass->Update();
    return {mass->GetSurfaceArea(), mass->GetVolume()};
}

struct ShapeCase {
    const char* name;
    std::function<vtkSmartPointer<vtkPolyData>()> make;
    int components;
    int boundaryLoops;
    double expectedArea;   // 0: not checked
    double expectedVolume; // 0: not checked
    double relTolerance;
};

const double pi = std::numbers::pi;

} // namespace

// Tolerances: a faceted surface inscribed in a smooth one loses area and volume
// with the square of the facet angle; the stated tolerances are a few times that
// loss for the default resolutions.
TEST(MeshFactory, ShapesHaveTheirGeometryAndTopology)
{
    MeshFactory::EllipsoidParams sphere;
    sphere.radiusX = sphere.radiusY = sphere.radiusZ = 60.0;
    sphere.targetTriangles = 20000;
    const ShapeCase cases[] = {
        {"ellipsoid", [] { return MeshFactory::ellipsoidHead(); }, 1, 0, 0,
         4.0 / 3.0 * pi * 75 * 90 * 70, 0.01},
        {"sphere", [sphere] { return MeshFactory::ellipsoidHead(sphere); }, 1, 0, 4 * pi * 60 * 60,
         4.0 / 3.0 * pi * 60 * 60 * 60, 0.01},
        {"open cylinder", [] { return MeshFactory::openCylinder(50, 300, 64, 60); }, 1, 2,
         2 * pi * 50 * 300, 0, 0.005},
        {"cube", [] { return MeshFactory::cube(100, 3); }, 1, 0, 6 * 100 * 100, 100 * 100 * 100, 1e-9},
        {"nested shells", [] { return MeshFactory::nestedShells(80, 2); }, 2, 0,
         4 * pi * (80 * 80 + 78 * 78), 4.0 / 3.0 * pi * (80 * 80 * 80 + 78 * 78 * 78), 0.01},
        {"piercing shells", [] { return MeshFactory::piercingShells(50, 60); }, 2, 0, 0, 0, 0},
        {"flat grid", [] { return MeshFactory::flatGrid(10, 20, 2.0); }, 1, 1, 10 * 20 * 4.0, 0, 1e-9},
        {"quad mesh", [] { return MeshFactory::quadMesh(4, 5, 1.0); }, 1, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = c.make();
        const Topology t = topologyOf(mesh);
        EXPECT_EQ(t.components, c.components);
        EXPECT_EQ(t.boundaryLoops, c.boundaryLoops);
        EXPECT_EQ(t.nonManifoldEdges, 0);
        if (c.boundaryLoops == 0) {
            EXPECT_EQ(t.boundaryEdges, 0);
        }
        const Measures m = measure(mesh);
        if (c.expectedArea > 0) {
            EXPECT_NEAR(m.area, c.expectedArea, c.expectedArea * c.relTolerance);
        }
        if (c.expectedVolume > 0) {
            EXPECT_NEAR(m.volume, c.expectedVolume, c.expectedVolume * c.relTolerance);
        }
    }
}

TEST(MeshFactory, EllipsoidReachesTheRequestedTriangleCountAndIsDeterministic)
{
    for (int target : {1000, 20000, 200000}) {
        MeshFactory::EllipsoidParams p;
        p.targetTriangles = target;
        EXPECT_NEAR(MeshFactory::ellipsoidHead(p)->GetNumberOfPolys(), target, target * 0.05) << target;
    }
    MeshFactory::EllipsoidParams noisy;
    noisy.noiseMm = 1.0;
    auto a = MeshFactory::ellipsoidHead(noisy);
    auto b = MeshFactory::ellipsoidHead(noisy);
    noisy.seed = 2;
    auto c = MeshFactory::ellipsoidHead(noisy);
    double pa[3], pb[3], pc[3];
    bool allSame = true, anyDifferent = false;
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
        a->GetPoint(i, pa);
        b->GetPoint(i, pb);
        c->GetPoint(i, pc);
        allSame = allSame && pa[0] == pb[0] && pa[1] == pb[1] && pa[2] == pb[2];
        anyDifferent = anyDifferent || pa[0] != pc[0];
    }
    EXPECT_TRUE(allSame);
    EXPECT_TRUE(anyDifferent);
}

TEST(MeshFactory, ColouredAndQuadMeshesCarryTheirAttributes)
{
    auto coloured = MeshFactory::coloredMesh(2000);
    auto* rgb = vtkUnsignedCharArray::SafeDownCast(coloured->GetPointData()->GetArray("RGB"));
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->GetNumberOfComponents(), 3);
    EXPECT_EQ(rgb->GetNumberOfTuples(), coloured->GetNumberOfPoints());
    EXPECT_EQ(coloured->GetPointData()->GetScalars(), rgb);

    auto quads = MeshFactory::quadMesh(4, 5, 1.0);
    EXPECT_EQ(quads->GetNumberOfPolys(), 20);
    EXPECT_EQ(quads->GetPolys()->GetMaxCellSize(), 4);
}

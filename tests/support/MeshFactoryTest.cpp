/*
 * Builds the meshes of MeshFactory and checks them against numbers known beforehand: closed-form
 * areas, volumes and perimeters, counts of parts and holes, and the attributes they carry. The
 * helpers reduce a mesh to plain figures with VTK filters, and the tests compare these figures
 * with tables of expected values. Each loop opens a scoped trace or prints its target, so that a
 * failure names the shape at fault. The tests share no state and can run in any order.
 */
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"

#include <gtest/gtest.h>

#include <vtkCutter.h>
#include <vtkFeatureEdges.h>
#include <vtkPlane.h>
#include <vtkMassProperties.h>
#include <vtkPointData.h>
#include <vtkMath.h>
#include <vtkPlane.h>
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

// Counts come from two filters: vtkFeatureEdges for open and over-shared edges,
// vtkPolyDataConnectivityFilter for separate pieces. Both go by point ids, so two triangles that
// touch in space but have their own copies of the corners count as open and unconnected.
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
    // A closed mesh has no edge lines to group, and boundaryLoops stays 0. Loops that share a
    // vertex are joined by it and count as one.
    if (t.boundaryEdges > 0) {
        auto loops = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
        loops->SetInputConnection(edges->GetOutputPort());
        loops->SetExtractionModeToAllRegions();
        loops->Update();
        t.boundaryLoops = loops->GetNumberOfExtractedRegions();
    }
    // The same filter runs again with other switches and overwrites its output, so the boundary
    // count and the loops, which read that output, have to be taken before this point.
    edges->BoundaryEdgesOff();
    edges->NonManifoldEdgesOn();
    edges->Update();
    t.nonManifoldEdges = edges->GetOutput()->GetNumberOfLines();

    // Regions are joined through shared points, not through space: two shells that cross without
    // common points are still two components.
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

// vtkMassProperties works on triangles and assumes a closed surface for the volume. For an open
// mesh only the area means something, so the table gives such shapes an expected volume of 0.
Measures measure(vtkPolyData* mesh)
{
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputData(mesh);
    mass->Update();
    return {mass->GetSurfaceArea(), mass->GetVolume()};
}

struct ShapeCase {
    const char* name;
    // Called inside the loop, under the trace of its case, so a mesh is built only when its row is
    // reached.
    std::function<vtkSmartPointer<vtkPolyData>()> make;
    int components;
    int boundaryLoops;
    double expectedArea;   // 0: not checked
    double expectedVolume; // 0: not checked
    // Fraction of the expected value, for area and volume alike: 0.01 on the sphere's area of 4 *
    // pi * 60 * 60 = 45239 mm^2 allows 452 mm^2 either way.
    double relTolerance;
};

const double pi = std::numbers::pi;

} // namespace

// Tolerances: a faceted surface inscribed in a smooth one loses area and volume
// with the square of the facet angle; the stated tolerances are a few times that
// loss for the default resolutions.
TEST(MeshFactory, ShapesHaveTheirGeometryAndTopology)
{
    // With three equal radii the area has a simple closed form. The general ellipsoid has none, so
    // its row checks the volume only.
    MeshFactory::EllipsoidParams sphere;
    sphere.radiusX = sphere.radiusY = sphere.radiusZ = 60.0;
    sphere.targetTriangles = 20000;
    // Nested shells add up: the inner one counts with its full area and volume and is not
    // subtracted as a cavity. Piercing shells get no measures, only two closed components.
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
        {"leg with foot", [] { return MeshFactory::taperedLegWithFoot(); }, 1, 1, 0, 0, 0},
        {"residual limb", [] { return MeshFactory::residualLimb(); }, 1, 1, 0, 0, 0},
        {"forearm with hand", [] { return MeshFactory::forearmWithHand(); }, 1, 1, 0, 0, 0},
        // Both faces of the outline and its walls but the cut: 94 x 400 mm less
        // three 10 x 70 mm gaps with half-disc webs of 5 mm; 1331.1 mm of wall, 20 mm high.
        {"hand with fingers", [] { return MeshFactory::handWithFingers(); }, 1, 1,
         2 * (94.0 * 400.0 - 3 * (700.0 + pi * 12.5)) + 20.0 * (800.0 + 64.0 + 420.0 + 3 * pi * 5.0), 0, 1e-3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = c.make();
        const Topology t = topologyOf(mesh);
        EXPECT_EQ(t.components, c.components);
        EXPECT_EQ(t.boundaryLoops, c.boundaryLoops);
        EXPECT_EQ(t.nonManifoldEdges, 0);
        // Implied by zero loops, but on failure this reports how many edges are open.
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
    // The 5 % band scales with the request: 950 to 1050 triangles for 1000, and 190000 to 210000
    // for 200000.
    for (int target : {1000, 20000, 200000}) {
        MeshFactory::EllipsoidParams p;
        p.targetTriangles = target;
        EXPECT_NEAR(MeshFactory::ellipsoidHead(p)->GetNumberOfPolys(), target, target * 0.05) << target;
    }
    MeshFactory::EllipsoidParams noisy;
    noisy.noiseMm = 1.0;
    auto a = MeshFactory::ellipsoidHead(noisy);
    auto b = MeshFactory::ellipsoidHead(noisy);
    // Changed only after a and b are built, so those two share every parameter and c differs from
    // them in the seed alone.
    noisy.seed = 2;
    auto c = MeshFactory::ellipsoidHead(noisy);
    double pa[3], pb[3], pc[3];
    bool allSame = true, anyDifferent = false;
    for (vtkIdType i = 0; i < a->GetNumberOfPoints(); ++i) {
        a->GetPoint(i, pa);
        b->GetPoint(i, pb);
        c->GetPoint(i, pc);
        // Compared exactly, without a tolerance: the same seed has to give the same bits. Points
        // are paired by id, so a changed point order would fail too.
        allSame = allSame && pa[0] == pb[0] && pa[1] == pb[1] && pa[2] == pb[2];
        // One point with another x is enough to show that the seed has an effect.
        anyDifferent = anyDifferent || pa[0] != pc[0];
    }
    EXPECT_TRUE(allSame);
    EXPECT_TRUE(anyDifferent);
}

// The scanner-like head is there to be irregular: it must stay one closed,
// outward-facing manifold (or open only at its holes) while carrying the
// slivers and uneven edges that remeshing is judged on.
TEST(MeshFactory, ScanLikeHeadIsAnIrregularManifoldWithItsHoles)
{
    for (int holes : {0, 4}) {
        SCOPED_TRACE(holes);
        auto mesh = MeshFactory::scanLikeHead({.targetTriangles = 20000, .holes = holes});
        const Topology t = topologyOf(mesh);
        EXPECT_EQ(t.components, 1);
        EXPECT_EQ(t.nonManifoldEdges, 0);
        EXPECT_EQ(t.boundaryLoops, holes);
        // Cutting holes moves the count further from the request, hence 19000 to 21000 with holes
        // against 19990 to 20010 without.
        EXPECT_NEAR(mesh->GetNumberOfPolys(), 20000, holes > 0 ? 1000 : 10);
        // Reversing the winding flips the sign of this sum, so a positive value stands for outward
        // faces.
        EXPECT_GT(testsupport::signedVolume(mesh), 0.0);
        const auto q = testsupport::triangleQuality(mesh);
        // These bounds demand bad triangles: a generator made smoother or more even would fail
        // here, since the head would no longer put remeshing to the test.
        EXPECT_LT(q.minAngleDeg, 1.0);
        EXPECT_GT(q.shareBelow10Deg, 0.05);
        EXPECT_GT(q.edgeSpread, 0.3);
    }
}

TEST(MeshFactory, ColouredAndQuadMeshesCarryTheirAttributes)
{
    auto coloured = MeshFactory::coloredMesh(2000);
    auto* rgb = vtkUnsignedCharArray::SafeDownCast(coloured->GetPointData()->GetArray("RGB"));
    // Stops the test here, because the next lines dereference rgb. The cast gives null when the
    // array is absent or not of unsigned chars.
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb->GetNumberOfComponents(), 3);
    EXPECT_EQ(rgb->GetNumberOfTuples(), coloured->GetNumberOfPoints());
    // The colours must also be the active scalars, not just an array found by its name.
    EXPECT_EQ(coloured->GetPointData()->GetScalars(), rgb);

    auto quads = MeshFactory::quadMesh(4, 5, 1.0);
    // 4 x 5 cells kept as quads; split into triangles they would be 40 polygons of 3 corners.
    EXPECT_EQ(quads->GetNumberOfPolys(), 20);
    EXPECT_EQ(quads->GetPolys()->GetMaxCellSize(), 4);
}

namespace {

/// Length of the section of `mesh` by the plane z = `z` (every segment once).
double sectionLengthMm(vtkPolyData* mesh, double z)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0, 0, z);
    plane->SetNormal(0, 0, 1);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(mesh);
    // The cutter's default contour value is 0, which is the plane itself.
    cutter->SetCutFunction(plane);
    cutter->Update();
    vtkPolyData* cut = cutter->GetOutput();
    double length = 0.0;
    // Takes each cell as a segment of two points. The segments need not be chained into a loop,
    // since only their lengths are summed.
    for (vtkIdType c = 0; c < cut->GetNumberOfCells(); ++c) {
        double a[3], b[3];
        cut->GetPoint(cut->GetCell(c)->GetPointId(0), a);
        cut->GetPoint(cut->GetCell(c)->GetPointId(1), b);
        length += std::sqrt(vtkMath::Distance2BetweenPoints(a, b));
    }
    return length;
}

} // namespace

// The limbs' closed forms are what the workflow tests compare the program's
// measurements with: a section between two rings of the round part is the
// regular polygon, and the length runs from the distal end (z = 0) to the cut.
TEST(MeshFactory, LimbSectionsAndLengthsFollowTheirClosedForms)
{
    // The same parameter objects feed both the meshes and the formulas, so changed defaults move
    // both sides together.
    const MeshFactory::LegParams leg;
    const MeshFactory::ResidualLimbParams stump;
    const MeshFactory::ForearmParams arm;
    struct LimbCase {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        double length;
        double z;
        double radius;
        int segments;
    };
    // The leg has to stay the first row: the balance check after the loop takes its mesh from
    // cases[0].
    const LimbCase cases[] = {
        {"leg", MeshFactory::taperedLegWithFoot(leg), leg.lengthMm, 201.0, MeshFactory::legRadiusAt(leg, 201.0),
         leg.segments},
        {"residual limb", MeshFactory::residualLimb(stump), stump.lengthMm, 151.0,
         MeshFactory::residualLimbRadiusAt(stump, 151.0), stump.segments},
        {"forearm", MeshFactory::forearmWithHand(arm), arm.lengthMm, 301.0, MeshFactory::forearmRadiusAt(arm, 301.0),
         arm.segments},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double bounds[6];
        // VTK orders bounds as x, y, z pairs, so entries 4 and 5 are the lowest and highest z.
        c.mesh->GetBounds(bounds);
        EXPECT_NEAR(bounds[4], 0.0, 1e-9);
        EXPECT_NEAR(bounds[5], c.length, 1e-9);
        // 1e-6: the cut's interpolation in double precision.
        EXPECT_NEAR(sectionLengthMm(c.mesh, c.z), MeshFactory::polygonPerimeterMm(c.radius, c.segments), 1e-6);
    }
    // The foot reaches forward, and the calf leans back so far that the
    // leg's axes stay its principal axes.
    vtkPolyData* legMesh = cases[0].mesh;
    // Plain mean of the vertices, not weighted by area, so it depends on how the points are spread
    // over the leg.
    double mean[3] = {0, 0, 0};
    const vtkIdType n = legMesh->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a)
            mean[a] += legMesh->GetPoint(i)[a] / double(n);
    // Covariance of y and z over the vertices. At zero, neither axis is tilted towards the other
    // in the y-z plane.
    double yz = 0.0;
    for (vtkIdType i = 0; i < n; ++i)
        yz += (legMesh->GetPoint(i)[1] - mean[1]) * (legMesh->GetPoint(i)[2] - mean[2]) / double(n);
    EXPECT_NEAR(yz, 0.0, 1e-6);
    EXPECT_GT(mean[1], 10.0) << "the foot is not in front of the leg";
}

#include "tools/volume/BooleanMeshOps.h"
#include "support/HelmetShellFixtures.h"
#include "support/MeshMeasures.h"
#include "support/RealScanTraits.h"
#include "scene/ProductMeshCheck.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkCubeSource.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkTriangleFilter.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

using testsupport::signedVolume;
using testsupport::sortedTriangles;
using testsupport::surfaceArea;

vtkSmartPointer<vtkPolyData> sphere(
    double x, double radius = 10.0, double endPhi = 180.0, double y = 0.0, double z = 0.0)
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetCenter(x, y, z);
    source->SetRadius(radius);
    source->SetThetaResolution(32);
    source->SetPhiResolution(24);
    source->SetEndPhi(endPhi);
    source->Update();
    return source->GetOutput();
}

vtkSmartPointer<vtkPolyData> fromCells(vtkPoints* points, const std::vector<std::vector<vtkIdType>>& cells,
    const std::vector<std::vector<vtkIdType>>& lines = {})
{
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& c : cells)
        polys->InsertNextCell(static_cast<vtkIdType>(c.size()), c.data());
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    if (!lines.empty()) {
        auto lineCells = vtkSmartPointer<vtkCellArray>::New();
        for (const auto& l : lines)
            lineCells->InsertNextCell(static_cast<vtkIdType>(l.size()), l.data());
        mesh->SetLines(lineCells);
    }
    return mesh;
}

/// The point ids of every polygon of `mesh`, in order.
std::vector<std::vector<vtkIdType>> polygonsOf(vtkPolyData* mesh)
{
    std::vector<std::vector<vtkIdType>> cells;
    auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        cells.emplace_back(ids, ids + n);
    }
    return cells;
}

/// A sphere whose every other face is stored reversed.
vtkSmartPointer<vtkPolyData> mixedOrientationSphere()
{
    const auto s = sphere(0.0);
    std::vector<std::vector<vtkIdType>> cells = polygonsOf(s);
    for (std::size_t i = 1; i < cells.size(); i += 2)
        std::reverse(cells[i].begin(), cells[i].end());
    return fromCells(s->GetPoints(), cells);
}

/// Two tetrahedra sharing the edge 0-1 (used four times).
vtkSmartPointer<vtkPolyData> tetrahedraSharingAnEdge()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    const double p[6][3] = {{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, 0.5, 1}, {0.5, -1, 0}, {0.5, -0.5, -1}};
    for (const auto& q : p)
        points->InsertNextPoint(q);
    return fromCells(
        points, {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}, {0, 1, 4}, {0, 5, 1}, {1, 5, 4}, {0, 4, 5}});
}

/// Every triangle of `mesh` with points of its own (a soup with duplicate points).
vtkSmartPointer<vtkPolyData> exploded(vtkPolyData* mesh)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    std::vector<std::vector<vtkIdType>> cells;
    testsupport::forEachTriangle(mesh, [&](const double* a, const double* b, const double* c) {
        cells.push_back({points->InsertNextPoint(a), points->InsertNextPoint(b), points->InsertNextPoint(c)});
    });
    return fromCells(points, cells);
}

/// Two closed tetrahedra meeting at the point 0 only.
vtkSmartPointer<vtkPolyData> tetrahedraSharingAPoint()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    const double p[7][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
    for (const auto& q : p)
        points->InsertNextPoint(q);
    return fromCells(
        points, {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 5, 4}, {0, 4, 6}, {0, 6, 5}, {4, 5, 6}});
}

/// A closed sphere and, apart from it, two triangles over the same corners
/// facing opposite ways.
vtkSmartPointer<vtkPolyData> sphereWithPillow()
{
    const auto s = sphere(0.0);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(s->GetPoints());
    const vtkIdType a = points->InsertNextPoint(30, 0, 0), b = points->InsertNextPoint(31, 0, 0),
                    c = points->InsertNextPoint(30, 1, 0);
    std::vector<std::vector<vtkIdType>> cells = polygonsOf(s);
    cells.push_back({a, b, c});
    cells.push_back({a, c, b});
    return fromCells(points, cells);
}

TEST(BooleanMeshOpsTest, RecognisesClosedManifolds)
{
    const auto closed = sphere(0.0);
    const auto withLine = fromCells(closed->GetPoints(), {}, {{0, 1}});
    auto sphereAndLine = vtkSmartPointer<vtkAppendPolyData>::New();
    sphereAndLine->AddInputData(closed);
    sphereAndLine->AddInputData(withLine);
    sphereAndLine->Update();
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        bool closed;
    };
    const Case cases[] = {
        {"closed sphere", closed, true},
        {"open hemisphere", sphere(0.0, 10.0, 90.0), false},
        {"edge used four times", tetrahedraSharingAnEdge(), false},
        {"line cell", vtkSmartPointer<vtkPolyData>(sphereAndLine->GetOutput()), false},
        {"null", nullptr, false},
        {"no cells", vtkSmartPointer<vtkPolyData>::New(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(volume::isClosedManifold(c.mesh), c.closed) << c.name;
}

// Converting and converting back: a fresh, outward oriented copy, also of a
// closed mesh stored with mixed face orientation.
TEST(BooleanMeshOpsTest, ComposeWithoutOperandsReturnsTheOrientedBase)
{
    for (const auto& base : {sphere(0.0), mixedOrientationSphere(), exploded(sphere(0.0))}) {
        const double reference = std::fabs(signedVolume(sphere(0.0)));
        const auto out = volume::composeSolids(base, nullptr, {});
        ASSERT_NE(out, nullptr);
        EXPECT_NE(out.Get(), base.Get());
        EXPECT_EQ(out->GetPoints()->GetDataType(), VTK_DOUBLE);
        EXPECT_TRUE(volume::isClosedManifold(out));
        EXPECT_NEAR(signedVolume(out), reference, 1e-6 * reference);
    }
}

// The triangles of quads and of triangle strips are what is united, and a
// mesh of triangles keeps its triangles also beside a line: each unit cube
// comes back closed, holding its volume.
TEST(BooleanMeshOpsTest, QuadsStripsAndTrianglesBesideLinesAreUnitedAsTheirTriangles)
{
    auto corners = vtkSmartPointer<vtkPoints>::New();
    for (int v = 0; v < 8; ++v)
        corners->InsertNextPoint(v & 1, (v >> 1) & 1, (v >> 2) & 1);
    // Outward, counter-clockwise seen from outside.
    const std::vector<std::vector<vtkIdType>> quads {
        {0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<std::vector<vtkIdType>> strips, triangles;
    for (const auto& q : quads) {
        strips.push_back({q[0], q[1], q[3], q[2]});
        triangles.push_back({q[0], q[1], q[2]});
        triangles.push_back({q[0], q[2], q[3]});
    }
    auto stripCube = vtkSmartPointer<vtkPolyData>::New();
    stripCube->SetPoints(corners);
    auto stripCells = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& st : strips)
        stripCells->InsertNextCell(static_cast<vtkIdType>(st.size()), st.data());
    stripCube->SetStrips(stripCells);
    const std::pair<const char*, vtkSmartPointer<vtkPolyData>> cubes[] = {
        {"quads", fromCells(corners, quads)},
        {"strips", stripCube},
        {"triangles beside a line", fromCells(corners, triangles, {{0, 7}})},
    };
    for (const auto& [name, cube] : cubes) {
        SCOPED_TRACE(name);
        const auto out = volume::composeSolids(cube, nullptr, {});
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(volume::isClosedManifold(out));
        EXPECT_EQ(out->GetNumberOfPolys(), 12);
        EXPECT_NEAR(signedVolume(out), 1.0, 1e-12);
    }
}

// A pole of 600 triangles goes through the check of large fans: a clean
// sphere comes back as it is, one stored with mixed orientation is oriented,
// and two spheres pinched at a shared pole are refused. (An edge defect at a
// pole is also seen from its other end, and a pinch is refused further on,
// so these results hold whatever that check answers; what it saves is the
// full repair, which the compose benchmark shows.)
TEST(BooleanMeshOpsTest, PointsWithLargeFansAreCheckedLikeAnyOther)
{
    const auto fineSphere = [](double z) {
        auto source = vtkSmartPointer<vtkSphereSource>::New();
        source->SetCenter(0.0, 0.0, z);
        source->SetRadius(10.0);
        source->SetThetaResolution(600);
        source->SetPhiResolution(24);
        source->Update();
        return vtkSmartPointer<vtkPolyData>(source->GetOutput());
    };
    const auto clean = fineSphere(0.0);
    std::vector<std::vector<vtkIdType>> cells = polygonsOf(clean);
    for (std::size_t i = 1; i < cells.size(); i += 2)
        std::reverse(cells[i].begin(), cells[i].end());
    const auto mixed = fromCells(clean->GetPoints(), cells);
    const double reference = std::fabs(signedVolume(clean));
    for (const auto& base : {clean, mixed}) {
        const auto out = volume::composeSolids(base, nullptr, {});
        ASSERT_NE(out, nullptr);
        EXPECT_TRUE(volume::isClosedManifold(out));
        EXPECT_NEAR(signedVolume(out), reference, 1e-6 * reference);
    }

    // The upper sphere's south pole (id 1) is the lower one's north pole (id 0).
    const auto upper = fineSphere(10.0);
    const auto lower = fineSphere(-10.0);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->DeepCopy(upper->GetPoints());
    const vtkIdType base = points->GetNumberOfPoints() - 1;
    for (vtkIdType i = 1; i < lower->GetNumberOfPoints(); ++i)
        points->InsertNextPoint(lower->GetPoint(i));
    std::vector<std::vector<vtkIdType>> pinched = polygonsOf(upper);
    for (std::vector<vtkIdType> cell : polygonsOf(lower)) {
        for (vtkIdType& id : cell)
            id = id == 0 ? 1 : base + id;
        pinched.push_back(cell);
    }
    EXPECT_EQ(volume::composeSolids(fromCells(points, pinched), nullptr, {}), nullptr);
}

TEST(BooleanMeshOpsTest, UnitesAndSubtractsClosedMeshes)
{
    const double one = signedVolume(sphere(0.0));
    // Disjoint spheres: two closed components.
    const auto apart = volume::composeSolids(sphere(0.0), nullptr, {sphere(30.0)});
    ASSERT_NE(apart, nullptr);
    EXPECT_TRUE(volume::isClosedManifold(apart));
    EXPECT_NEAR(signedVolume(apart), 2.0 * one, 1e-6 * one);

    // Overlapping spheres: between one and two volumes; the base minus a cut loses volume.
    const auto united = volume::composeSolids(sphere(0.0), nullptr, {nullptr, sphere(10.0)});
    ASSERT_NE(united, nullptr);
    EXPECT_TRUE(volume::isClosedManifold(united));
    EXPECT_GT(signedVolume(united), 1.3 * one);
    EXPECT_LT(signedVolume(united), 1.9 * one);

    const auto bitten = volume::composeSolids(sphere(0.0), sphere(10.0), {});
    ASSERT_NE(bitten, nullptr);
    EXPECT_TRUE(volume::isClosedManifold(bitten));
    EXPECT_GT(signedVolume(bitten), 0.1 * one);
    EXPECT_LT(signedVolume(bitten), 0.7 * one);
}

/// `solid` with a small sphere of `radius` through its surface at (x, y, z),
/// as one mesh of two closed shells: a solid that crosses itself there.
vtkSmartPointer<vtkPolyData> crossingItselfAt(
    vtkPolyData* solid, double x, double y, double z, double radius = 1.5)
{
    auto both = vtkSmartPointer<vtkAppendPolyData>::New();
    both->AddInputData(solid);
    both->AddInputData(sphere(x, radius, 180.0, y, z));
    both->Update();
    return both->GetOutput();
}

// A solid crossing itself where the two solids meet gives no solid: the union
// is refused whichever operand crosses, as is a cut. A crossing away from
// where they meet (on the far side, or deep inside the other where the
// corefinement cuts nothing) is no concern of the union: it is united, and
// the device's own check judges crossings on what it exports.
TEST(BooleanMeshOpsTest, AnOperandCrossingItselfWhereTheyMeetIsRefused)
{
    // Two spheres of radius 10, centres 12 apart: their surfaces meet on a
    // circle of radius 8 in the plane x = 6, through (6, 8, 0).
    const auto base = sphere(0.0);
    const auto addition = sphere(12.0);
    const struct {
        std::string name;
        vtkSmartPointer<vtkPolyData> base, addition;
        bool refused;
    } cases[] = {
        {"base crossing itself on the meeting circle", crossingItselfAt(base, 6.0, 8.0, 0.0), addition, true},
        {"addition crossing itself on the meeting circle", base, crossingItselfAt(addition, 6.0, 0.0, -8.0), true},
        // Corefined without a check for crossing faces, this one crashes the cut.
        {"base crossing itself in a 0.3 mm sphere on the meeting circle", crossingItselfAt(base, 6.0, 8.0, 0.0, 0.3),
            addition, true},
        {"base crossing itself deep inside the addition", crossingItselfAt(base, 10.0, 0.0, 0.0), addition, false},
        {"base crossing itself on its far side", crossingItselfAt(base, -10.0, 0.0, 0.0), addition, false},
        {"addition crossing itself on its far side", base, crossingItselfAt(addition, 22.0, 0.0, 0.0), false},
        {"neither crossing itself", base, addition, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto united = volume::composeSolids(k.base, nullptr, {k.addition});
        const auto bitten = volume::composeSolids(k.base, k.addition, {});
        if (k.refused) {
            EXPECT_EQ(united, nullptr);
            EXPECT_EQ(bitten, nullptr);
            continue;
        }
        ASSERT_NE(united, nullptr);
        ASSERT_NE(bitten, nullptr);
        EXPECT_TRUE(volume::isClosedManifold(united));
        EXPECT_TRUE(volume::isClosedManifold(bitten));
    }
}

TEST(BooleanMeshOpsTest, RefusesOpenOrBrokenInputs)
{
    const auto hemisphere = sphere(5.0, 10.0, 90.0);
    EXPECT_EQ(volume::composeSolids(hemisphere, nullptr, {}), nullptr);
    EXPECT_EQ(volume::composeSolids(nullptr, nullptr, {}), nullptr);
    // An open addition fails the whole composition, even after a union that worked.
    EXPECT_EQ(volume::composeSolids(sphere(0.0), nullptr, {sphere(30.0), hemisphere}), nullptr);
    EXPECT_EQ(volume::composeSolids(sphere(0.0), hemisphere, {}), nullptr);
    EXPECT_EQ(volume::composeSolids(tetrahedraSharingAnEdge(), nullptr, {}), nullptr);
    EXPECT_EQ(volume::composeSolids(tetrahedraSharingAPoint(), nullptr, {}), nullptr);
    // The repair merges the two opposite triangles into one, which leaves a border.
    EXPECT_EQ(volume::composeSolids(sphereWithPillow(), nullptr, {}), nullptr);
}

// Additions far apart from each other are united with the base in one step;
// the surface must be the one that uniting them one after another gives,
// triangle for triangle, also when some of them overlap and must wait. The
// one-after-another result goes through poly data between the steps, which
// starts some faces at another corner: intersection points may then differ
// by round-off, far below the 1e-9 mm compared.
TEST(BooleanMeshOpsTest, UnitingAdditionsTogetherGivesTheSurfaceOfOneAfterAnother)
{
    const auto base = sphere(0.0, 40.0);
    // Three small spheres on the base's surface, far apart; the fourth overlaps the first.
    const std::vector<vtkSmartPointer<vtkPolyData>> additions {sphere(40.0, 6.0),
        sphere(0.0, 6.0, 180.0, 40.0), sphere(-40.0, 6.0), sphere(44.0, 5.0, 180.0, 3.0),
        sphere(0.0, 6.0, 180.0, 0.0, 80.0)};
    std::vector<vtkPolyData*> raw;
    vtkSmartPointer<vtkPolyData> oneAfterAnother = base;
    for (const auto& addition : additions) {
        raw.push_back(addition);
        oneAfterAnother = volume::composeSolids(oneAfterAnother, nullptr, {addition});
        ASSERT_NE(oneAfterAnother, nullptr);
    }
    const auto together = volume::composeSolids(base, nullptr, raw);
    ASSERT_NE(together, nullptr);
    EXPECT_TRUE(volume::isClosedManifold(together));
    EXPECT_EQ(together->GetNumberOfPoints(), oneAfterAnother->GetNumberOfPoints());
    EXPECT_EQ(sortedTriangles(together, 1e-9), sortedTriangles(oneAfterAnother, 1e-9));
}

// Operands are converted side by side: moved copies of one part (sharing
// its cell array, as a transform filter's output does) unite as deep copies
// of them do.
TEST(BooleanMeshOpsTest, PartsSharingTheirCellsUniteAsSeparateCopies)
{
    const auto base = sphere(0.0, 40.0);
    const auto part = sphere(0.0, 6.0);
    std::vector<vtkSmartPointer<vtkPolyData>> shared, copies;
    for (const double a : {0.0, 0.5 * std::numbers::pi, std::numbers::pi}) {
        auto points = vtkSmartPointer<vtkPoints>::New();
        for (vtkIdType i = 0; i < part->GetNumberOfPoints(); ++i) {
            double p[3];
            part->GetPoint(i, p);
            points->InsertNextPoint(p[0] + 40.0 * std::cos(a), p[1] + 40.0 * std::sin(a), p[2]);
        }
        auto moved = vtkSmartPointer<vtkPolyData>::New();
        moved->SetPoints(points);
        moved->SetPolys(part->GetPolys());
        shared.push_back(moved);
        auto copy = vtkSmartPointer<vtkPolyData>::New();
        copy->DeepCopy(moved);
        copies.push_back(copy);
    }
    const auto together = volume::composeSolids(base, nullptr, {shared[0], shared[1], shared[2]});
    const auto separate = volume::composeSolids(base, nullptr, {copies[0], copies[1], copies[2]});
    ASSERT_NE(together, nullptr);
    ASSERT_NE(separate, nullptr);
    EXPECT_TRUE(volume::isClosedManifold(together));
    EXPECT_EQ(sortedTriangles(together, 1e-9), sortedTriangles(separate, 1e-9));
}

/// `mesh` with every point moved by `pose` and, when `sigmaMm` > 0, by
/// scanner noise.
vtkSmartPointer<vtkPolyData> posed(
    vtkPolyData* mesh, const testsupport::realscan::ScannerPose& pose, double sigmaMm)
{
    std::vector<double> xyz(static_cast<std::size_t>(3 * mesh->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i)
        mesh->GetPoint(i, &xyz[static_cast<std::size_t>(3 * i)]);
    if (sigmaMm > 0.0)
        testsupport::realscan::addNoise(xyz, sigmaMm);
    testsupport::realscan::applyPose(xyz, pose);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (std::size_t i = 0; i < xyz.size(); i += 3)
        points->InsertNextPoint(xyz[i], xyz[i + 1], xyz[i + 2]);
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(mesh->GetPolys());
    return out;
}

TEST(BooleanMeshOpsTest, AUnionIntoALargeWallCorefinesItsNearFacesAndGivesTheWholeUnion)
{
    // A 4 mm helmet wall of about 230,000 faces (outer radius 74 mm, the
    // inner sheet at 70) and additions at 30° latitude on the +x side.
    testsupport::DomeParams p;
    p.latMinDeg = 10.0;
    p.segments = 400;
    p.rings = 140;
    const auto wall = testsupport::thickDome(p);
    const double c = std::cos(30.0 * std::numbers::pi / 180.0), s = std::sin(30.0 * std::numbers::pi / 180.0);
    const struct {
        std::string name;
        vtkSmartPointer<vtkPolyData> wall, addition;
        int parts;
    } cases[] = {
        {"through the outer sheet", wall, sphere(76.0 * c, 6.0, 180.0, 0.0, 76.0 * s), 1},
        {"through both sheets", wall, sphere(72.0 * c, 9.0, 180.0, 0.0, 72.0 * s), 1},
        {"inside the wall", wall, sphere(72.0 * c, 1.2, 180.0, 0.0, 72.0 * s), 1},
        {"apart from the wall", wall, sphere(90.0 * c, 5.0, 180.0, 0.0, 90.0 * s), 2},
        {"scanner pose, noisy addition", posed(wall, {}, 0.0),
            posed(sphere(76.0 * c, 6.0, 180.0, 0.0, 76.0 * s), {}, 0.05), 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_GE(k.wall->GetNumberOfCells(), 200000);
        const auto near = volume::composeSolids(k.wall, nullptr, {k.addition});
        const auto whole = volume::detail::composeSolidsUnitingWhole(k.wall, nullptr, {k.addition});
        ASSERT_NE(near, nullptr);
        ASSERT_NE(whole, nullptr);
        const auto check = mesh::checkProductMesh(near, {.expectedParts = k.parts});
        EXPECT_TRUE(check.passed) << check.messageKey << ": " << check.detail;
        // The same solid: volume and area to 0.01 % (the rounded
        // intersection points and the sliver removal may place a point a
        // few ulps apart).
        EXPECT_NEAR(signedVolume(near), signedVolume(whole), 1e-4 * std::abs(signedVolume(whole)));
        EXPECT_NEAR(surfaceArea(near), surfaceArea(whole), 1e-4 * surfaceArea(whole));
    }
}


vtkSmartPointer<vtkPolyData> fineSphere(double x, double radius, int resolution, double y = 0.0)
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetCenter(x, y, 0.0);
    source->SetRadius(radius);
    source->SetThetaResolution(resolution);
    source->SetPhiResolution(resolution * 2 / 3);
    source->Update();
    return source->GetOutput();
}

/// A closed box of `side` mm centred at (x, 0, 0), each square side cut into
/// 2 · 4^levels triangles.
vtkSmartPointer<vtkPolyData> fineBox(double x, double side, int levels)
{
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetCenter(x, 0.0, 0.0);
    cube->SetXLength(side);
    cube->SetYLength(side);
    cube->SetZLength(side);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(cube->GetOutputPort());
    auto merged = vtkSmartPointer<vtkCleanPolyData>::New();
    merged->SetInputConnection(triangles->GetOutputPort());
    auto fine = vtkSmartPointer<vtkLinearSubdivisionFilter>::New();
    fine->SetInputConnection(merged->GetOutputPort());
    fine->SetNumberOfSubdivisions(levels);
    fine->Update();
    return fine->GetOutput();
}

// Two large solids whose surfaces meet over a part of them: the union
// corefines only the bands where they may meet and must give the whole
// union's triangles (to 1e-9 mm: an intersection point may round
// differently in its last bits when its edge runs the other way in the
// band). Where the bands cannot decide (the surfaces do
// not meet, one inside the other, touching along a face) the whole union is
// made; an operand crossing itself where they meet is still refused.
TEST(BooleanMeshOpsTest, TwoLargeSolidsAreUnitedWhereTheyMeetAsTheWholeUnionIs)
{
    // A 40 mm sphere of about 120,000 faces and a 20 mm one of about
    // 120,000 centred 45 mm away: they meet on a circle through
    // (35.83, 17.84, 0).
    const auto base = fineSphere(0.0, 40.0, 300);
    const auto addition = fineSphere(45.0, 20.0, 300);
    const testsupport::realscan::ScannerPose pose;
    const struct {
        std::string name;
        vtkSmartPointer<vtkPolyData> base, addition;
        bool throughBands;
        int parts; // 0: refused
    } cases[] = {
        {"overlapping", base, addition, true, 1},
        {"in a scanner's pose, both noisy", posed(base, pose, 0.05), posed(addition, pose, 0.05), true, 1},
        // The small sphere crossing the addition stays a part of its own.
        {"addition crossing itself on its far side", base, crossingItselfAt(addition, 65.0, 0.0, 0.0), true, 2},
        {"apart, their boxes overlapping", base, fineSphere(38.0, 10.0, 300, 38.0), false, 2},
        {"nested inside", base, fineSphere(5.0, 10.0, 300), false, 1},
        {"touching along a face", fineBox(0.0, 60.0, 7), fineBox(40.0, 20.0, 5), false, 1},
        // Twelve faces each far larger than the grid's cells.
        {"a coarse box through a finer sphere", fineSphere(0.0, 40.0, 420), fineBox(40.0, 20.0, 0), false, 1},
        {"base crossing itself where they meet", crossingItselfAt(base, 35.83, 17.84, 0.0), addition, true, 0},
        {"addition crossing itself where they meet", base, crossingItselfAt(addition, 35.83, 0.0, -17.84), true, 0},
        // Corefined without a check for crossing faces, this one crashes.
        {"base crossing itself in a 0.3 mm sphere where they meet", crossingItselfAt(base, 35.83, 17.84, 0.0, 0.3),
            addition, true, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_GE(k.base->GetNumberOfCells() + k.addition->GetNumberOfCells(), 200000);
        const auto ours = volume::composeSolids(k.base, nullptr, {k.addition});
        const auto bands = volume::detail::composeSolidsUnitingBands(k.base, nullptr, {k.addition});
        const auto whole = volume::detail::composeSolidsUnitingWhole(k.base, nullptr, {k.addition});
        if (k.parts == 0) {
            EXPECT_EQ(ours, nullptr);
            EXPECT_EQ(bands, nullptr);
            EXPECT_EQ(whole, nullptr);
            continue;
        }
        ASSERT_NE(ours, nullptr);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(bands != nullptr, k.throughBands);
        const auto check = mesh::checkProductMesh(ours, {.expectedParts = k.parts, .countCrossingFaces = false});
        EXPECT_TRUE(check.passed) << check.messageKey << ": " << check.detail;
        EXPECT_TRUE(sortedTriangles(ours, 1e-9) == sortedTriangles(whole, 1e-9));
        if (bands != nullptr)
            EXPECT_TRUE(sortedTriangles(bands, 1e-9) == sortedTriangles(whole, 1e-9));
    }
}

} // namespace

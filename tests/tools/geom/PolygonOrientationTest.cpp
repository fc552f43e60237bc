/*
 * Holds geom::orientPolygons to the mesh that vtkPolyDataNormals gives with the same settings.
 * Small builders make limbs, boxes, bands and fins, and withReversed turns chosen polygons so that
 * there is winding to repair; vtkOriented supplies the expected mesh and expectSameMesh compares.
 * Further tests check what the result reports beside its mesh: whether the outcome depends on the
 * input winding, the triangles at each point, and the count of turned polygons. The last ones
 * cover bad input and cancelling.
 */
#include "tools/geom/PolygonOrientation.h"

#include "support/BadInputMeshes.h"
#include "support/RealScanTraits.h"
#include "tools/geom/MeshEquality.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkCubeSource.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::equality::expectSameMesh;
using testsupport::realscan::residualLimb;

/// `mesh` with every `stride`-th polygon reversed (all of them for 1).
vtkSmartPointer<vtkPolyData> withReversed(vtkPolyData* mesh, int stride, int offset = 0)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy keeps the shared source mesh unturned, as callers build several cases from one
    // limb.
    out->DeepCopy(mesh);
    // Starts at `offset` and steps by `stride`: 3 and 1 turn polygons 1, 4, 7 and so on. A stride
    // as large as the polygon count turns the one at `offset` alone. Only the order of corner ids
    // changes, never the points.
    for (vtkIdType c = offset; c < out->GetNumberOfPolys(); c += stride)
        out->GetPolys()->ReverseCellAtId(c);
    return out;
}

/// `mesh` moved by `dx` along x.
vtkSmartPointer<vtkPolyData> shifted(vtkPolyData* mesh, double dx)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(mesh);
    for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i) {
        double p[3];
        out->GetPoint(i, p);
        out->GetPoints()->SetPoint(i, p[0] + dx, p[1], p[2]);
    }
    return out;
}

// Puts both meshes into one, the polygons of `b` after those of `a`. Coincident points are not
// merged by the append filter, so the two stay separate pieces, each needing its own decision on
// which way is out.
vtkSmartPointer<vtkPolyData> appended(vtkPolyData* a, vtkPolyData* b)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(a);
    append->AddInputData(b);
    append->Update();
    return append->GetOutput();
}

/// A strip of quads around a ring, closed with a half twist when `twisted`
/// (a Möbius band: no consistent winding exists).
vtkSmartPointer<vtkPolyData> band(bool twisted, int segments = 40)
{
    constexpr double kPi = 3.14159265358979323846;
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int s = 0; s < segments; ++s) {
        // When twisted, the strip turns by half the angle travelled, so after a full round it has
        // turned by pi and its two rims have changed places.
        const double t = 2.0 * kPi * s / segments, half = twisted ? 0.5 * t : 0.0;
        for (const double w : {-10.0, 10.0}) {
            // The strip's width direction leans from radial towards z by `half`. Untwisted, the
            // sine is 0 and the band is a flat ring with radii 50 and 70.
            const double r = 60.0 + w * std::cos(half);
            points->InsertNextPoint(r * std::cos(t), r * std::sin(t), w * std::sin(half));
        }
    }
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int s = 0; s < segments; ++s) {
        // Segment s owns points 2s (w = -10) and 2s + 1 (w = 10); the modulo joins the last
        // segment to the first.
        const vtkIdType a = 2 * s, b = 2 * ((s + 1) % segments);
        // Only the closing quad of a twisted band swaps its far corners, to follow the exchanged
        // rims. With 40 segments it is 78, 79, 0, 1, where the plain ring has 78, 79, 1, 0;
        // without the swap the quad would cross itself.
        const bool seam = twisted && s + 1 == segments;
        const vtkIdType quad[4] = {a, a + 1, seam ? b : b + 1, seam ? b + 1 : b};
        polys->InsertNextCell(4, quad);
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

// Splits polygons into triangles, so each quad of a box or band gives two. The triangle lists of
// orientPolygons are expected only for such meshes.
vtkSmartPointer<vtkPolyData> triangulated(vtkPolyData* mesh)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputData(mesh);
    triangles->Update();
    return triangles->GetOutput();
}

/// A box of triangles, its faces apart or sharing their corners (`joined`):
/// the four corners of the side facing -x are the leftmost points, all at
/// the same x, and four sides have normals without x.
vtkSmartPointer<vtkPolyData> box(bool joined)
{
    // The cube source gives each face its own four corners, 24 points in all. Merging them leaves
    // 8 and one closed surface; without merging there are six pieces that share no point.
    auto cube = vtkSmartPointer<vtkCubeSource>::New();
    cube->SetBounds(-20.0, 20.0, -10.0, 10.0, 0.0, 30.0);
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(cube->GetOutputPort());
    clean->PointMergingOn();
    if (!joined)
        clean->PointMergingOff();
    clean->Update();
    return triangulated(clean->GetOutput());
}

/// A limb with a fin of two triangles on one of its edges (three and four
/// polygons on an edge), a zero-area triangle (unless `sliver` is false) and
/// a flat patch facing y, whose normals have no x to seed from.
vtkSmartPointer<vtkPolyData> limbWithFinsAndFlats(bool sliver = true)
{
    auto limb = residualLimb(48, 30);
    testsupport::realscan::makeScanLike(limb, 0.2, {}, false);
    vtkPoints* points = limb->GetPoints();
    const vtkIdType tip = points->InsertNextPoint(0.0, 0.0, 400.0);
    const vtkIdType tip2 = points->InsertNextPoint(10.0, 0.0, 400.0);
    // The two fins run along edge 60-61 in opposite directions, so no winding of the limb can
    // agree with both. The sliver names point 60 twice, which gives it no area and also rules out
    // the triangle lists tested further down.
    const vtkIdType fin[3] = {60, 61, tip}, fin2[3] = {tip2, 61, 60}, flat[3] = {60, 61, 60};
    limb->GetPolys()->InsertNextCell(3, fin);
    limb->GetPolys()->InsertNextCell(3, fin2);
    if (sliver)
        limb->GetPolys()->InsertNextCell(3, flat);
    // Only the first id is kept; the next three insertions follow on from it, which is why the
    // triangles may name q0 + 1 to q0 + 3.
    const vtkIdType q0 = points->InsertNextPoint(300.0, 0.0, 0.0);
    points->InsertNextPoint(310.0, 0.0, 0.0);
    points->InsertNextPoint(310.0, 0.0, 10.0);
    points->InsertNextPoint(300.0, 0.0, 10.0);
    // The two triangles disagree on purpose: both run from q0 + 2 to q0 along their shared edge,
    // so the first faces -y and the second +y, and one has to be turned.
    const vtkIdType t1[3] = {q0, q0 + 1, q0 + 2}, t2[3] = {q0, q0 + 3, q0 + 2};
    limb->GetPolys()->InsertNextCell(3, t1);
    limb->GetPolys()->InsertNextCell(3, t2);
    return limb;
}

/// A limb that also has a vert, a line, a point no cell uses, point normals
/// and other arrays on its points, cells and field data.
vtkSmartPointer<vtkPolyData> limbWithCellsAndArrays()
{
    auto limb = residualLimb(30, 20);
    testsupport::realscan::makeScanLike(limb, 0.2, {}, false);
    // Added before the arrays are made, so that the point arrays also hold a tuple for this unused
    // point.
    limb->GetPoints()->InsertNextPoint(500.0, 0.0, 0.0);
    const vtkIdType vert[1] = {3}, line[2] = {4, 5};
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    verts->InsertNextCell(1, vert);
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(2, line);
    limb->SetVerts(verts);
    limb->SetLines(lines);
    // Fills an array with the repeating values -3 to 3, so that a tuple moved to a wrong place is
    // likely to show. Used as normals they are not of unit length.
    const auto filled = [](const char* name, int components, vtkIdType tuples) {
        auto array = vtkSmartPointer<vtkFloatArray>::New();
        array->SetName(name);
        array->SetNumberOfComponents(components);
        array->SetNumberOfTuples(tuples);
        for (vtkIdType k = 0; k < array->GetNumberOfValues(); ++k)
            array->SetValue(k, static_cast<float>(k % 7) - 3.0F);
        return array;
    };
    limb->GetPointData()->SetNormals(filled("Normals", 3, limb->GetNumberOfPoints()));
    limb->GetPointData()->AddArray(filled("Depth", 1, limb->GetNumberOfPoints()));
    // Sized by all cells, so this has to come after SetVerts and SetLines; by VTK's numbering the
    // vert and the line come before the polygons in cell data.
    limb->GetCellData()->SetNormals(filled("Normals", 3, limb->GetNumberOfCells()));
    limb->GetCellData()->AddArray(filled("Region", 1, limb->GetNumberOfCells()));
    // Field data belongs to no point or cell, so its size of 3 tuples is free.
    limb->GetFieldData()->AddArray(filled("Scanner", 2, 3));
    return limb;
}

// The reference result: the same four switches handed to vtkPolyDataNormals.
vtkSmartPointer<vtkPolyData> vtkOriented(vtkPolyData* mesh, const geom::OrientPolygonsParams& p)
{
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(mesh);
    // Splitting would duplicate points along sharp edges, such as those of the box, and the points
    // could no longer be compared one to one.
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->SetAutoOrientNormals(p.autoOrient);
    normals->SetNonManifoldTraversal(p.nonManifoldTraversal);
    normals->SetComputePointNormals(p.pointNormals);
    normals->SetComputeCellNormals(p.cellNormals);
    normals->Update();
    return normals->GetOutput();
}

TEST(PolygonOrientationTest, GivesWhatVtkPolyDataNormalsGives)
{
    const auto limb = residualLimb(60, 40);
    auto scanLike = residualLimb(60, 40);
    testsupport::realscan::makeScanLike(scanLike, 0.3, {}, true);
    // The strides leave a mix of right and wrong windings, or for stride 1 a consistent mesh
    // facing the wrong way, which only auto-orient can tell from a good one.
    const std::vector<std::pair<std::string, vtkSmartPointer<vtkPolyData>>> meshes {
        {"limb", limb},
        {"limb inside out", withReversed(limb, 1)},
        {"limb, every third reversed", withReversed(scanLike, 3, 1)},
        {"two limbs, one inside out", appended(withReversed(limb, 5), withReversed(residualLimb(30, 20), 1))},
        {"two limbs side by side",
            appended(shifted(withReversed(residualLimb(30, 20), 1), 35.0), withReversed(limb, 5))},
        {"fins, sliver, flat patch", withReversed(limbWithFinsAndFlats(), 4, 2)},
        {"fins and a flat patch", withReversed(limbWithFinsAndFlats(false), 4, 2)},
        {"box of six apart sides", withReversed(box(false), 3)},
        {"closed box", withReversed(box(true), 3, 1)},
        {"closed box inside out", withReversed(box(true), 1)},
        {"triangulated moebius band", triangulated(band(true))},
        {"quad band", withReversed(band(false), 3)},
        {"moebius band", band(true)},
        {"one triangle", testsupport::badinput::oneTriangle()},
        {"verts, lines, an unused point and arrays", withReversed(limbWithCellsAndArrays(), 3)},
    };
    // Both orientation switches appear in all four combinations, while point and cell normals are
    // asked for alone and together.
    const std::vector<geom::OrientPolygonsParams> settings {
        {.autoOrient = true, .nonManifoldTraversal = false, .pointNormals = false, .cellNormals = true},
        {.autoOrient = true, .nonManifoldTraversal = true, .pointNormals = true, .cellNormals = false},
        {.autoOrient = false, .nonManifoldTraversal = true, .pointNormals = true, .cellNormals = false},
        {.autoOrient = false, .nonManifoldTraversal = false, .pointNormals = true, .cellNormals = true},
    };
    for (const auto& [name, mesh] : meshes)
        for (const auto& p : settings) {
            // Names the mesh and the walk in a failure message, as all pairs of mesh and setting
            // share the same checks.
            SCOPED_TRACE(name + (p.autoOrient ? ", auto-orient" : ", consistency")
                + (p.nonManifoldTraversal ? ", non-manifold walk" : ""));
            const auto oriented = geom::orientPolygons(mesh, p);
            ASSERT_TRUE(oriented.failure.empty()) << oriented.failure;
            expectSameMesh(vtkOriented(mesh, p), oriented.mesh);
        }
}

// Where the orientation says its outcome holds for any input winding, the
// same polygons with any of them turned give the same mesh to the bit (the
// rim closing writes the shell's inner face turned and keeps the outcome
// when the flag is set); where a piece is not orientable or has no normal
// with an x to seed from, the flag stays off.
TEST(PolygonOrientationTest, TheSameMeshForAnyInputWindingWhereItSaysSo)
{
    const auto limb = residualLimb(40, 30);
    // Used as a stride below: 17 plus the polygon count is past the end, so just polygon 17 is
    // turned.
    const vtkIdType cells = limb->GetNumberOfPolys();
    struct Case {
        std::string name;
        vtkSmartPointer<vtkPolyData> mesh;
        // The flag the result is expected to carry, not a wish: a wrong value in either direction
        // fails.
        bool sameForAny;
    };
    const std::vector<Case> cases {
        {"consistent limb", limb, true},
        {"limb with one polygon turned", withReversed(limb, static_cast<int>(cells), 17), true},
        {"limb with all turned", withReversed(limb, 1), true},
        {"closed box, a third turned", withReversed(box(true), 3, 1), true},
        {"two parts, one inside out",
            appended(shifted(withReversed(residualLimb(30, 20), 1), 35.0), withReversed(limb, 5)), true},
        {"moebius band", triangulated(band(true)), false},
        {"fins and a patch facing y", limbWithFinsAndFlats(false), false},
    };
    // Pairs of stride and offset: all polygons, then 1, 3, 5 and so on, then 3, 10, 17 and so on.
    // They are applied on top of any turning the case already has.
    const std::vector<std::pair<int, int>> turnings {{1, 0}, {2, 1}, {7, 3}};
    for (const bool cellNormals : {false, true}) {
        const geom::OrientPolygonsParams p {
            .autoOrient = true, .nonManifoldTraversal = false, .pointNormals = true, .cellNormals = cellNormals};
        for (const auto& [name, mesh, sameForAny] : cases) {
            SCOPED_TRACE(name + (cellNormals ? ", cell normals" : ""));
            const auto oriented = geom::orientPolygons(mesh, p);
            ASSERT_TRUE(oriented.mesh);
            EXPECT_EQ(oriented.sameForAnyInputWinding, sameForAny);
            // Without the flag the result promises nothing about other windings, so there is
            // nothing to compare.
            if (!oriented.sameForAnyInputWinding)
                continue;
            for (const auto& [stride, offset] : turnings) {
                SCOPED_TRACE("every " + std::to_string(stride) + " from " + std::to_string(offset) + " turned");
                // Turns the case's own input rather than the oriented mesh, and compares with the
                // first outcome. Point normals, and cell normals in the second round, must
                // therefore agree as well.
                const auto again = geom::orientPolygons(withReversed(mesh, stride, offset), p);
                ASSERT_TRUE(again.mesh);
                EXPECT_TRUE(again.sameForAnyInputWinding);
                expectSameMesh(oriented.mesh, again.mesh);
            }
        }
    }
}

/// The polygons at each point of `mesh` (polygon ids among its polygons),
/// as a walk over the polygons in order lists them.
std::vector<std::vector<vtkIdType>> polygonsAtEachPoint(vtkPolyData* mesh)
{
    // Sized by the points, so a point no polygon uses keeps an empty list.
    std::vector<std::vector<vtkIdType>> at(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    vtkIdType c = 0;
    // The count `c` starts at 0 with the first polygon, unlike VTK cell ids, where verts and lines
    // come first. A polygon that names a point twice would be listed twice there.
    for (mesh->GetPolys()->InitTraversal(); mesh->GetPolys()->GetNextCell(count, ids); ++c)
        for (vtkIdType k = 0; k < count; ++k)
            at[static_cast<std::size_t>(ids[k])].push_back(c);
    return at;
}

// The triangles at each point that the orientation hands back are those a
// walk over the oriented polygons lists, in its order (the wall builder
// takes them for its neighbour lists); where a polygon is not a triangle or
// names a point twice there are none. Asking for them changes no mesh.
TEST(PolygonOrientationTest, KeepsTheTrianglesAtEachPointWhereAsked)
{
    struct Case {
        std::string name;
        vtkSmartPointer<vtkPolyData> mesh;
        // Whether the lists are expected; when false they must come back empty although they were
        // asked for.
        bool kept;
    };
    auto scanLike = residualLimb(40, 30);
    testsupport::realscan::makeScanLike(scanLike, 0.3, {}, true);
    const std::vector<Case> cases {
        {"limb, every third reversed", withReversed(scanLike, 3, 1), true},
        {"two limbs, one inside out", appended(withReversed(residualLimb(30, 20), 5), withReversed(scanLike, 1)),
            true},
        {"fins and a flat patch", withReversed(limbWithFinsAndFlats(false), 4, 2), true},
        {"triangulated moebius band (walked)", triangulated(band(true)), true},
        {"verts, lines, an unused point and arrays", withReversed(limbWithCellsAndArrays(), 3), true},
        {"a triangle naming a point twice", withReversed(limbWithFinsAndFlats(), 4, 2), false},
        {"quads", withReversed(band(false), 3), false},
    };
    for (const bool nonManifold : {false, true})
        for (const auto& [name, mesh, kept] : cases) {
            SCOPED_TRACE(name + (nonManifold ? ", non-manifold walk" : ""));
            geom::OrientPolygonsParams p {.autoOrient = true,
                .nonManifoldTraversal = nonManifold,
                .pointNormals = false,
                .cellNormals = true};
            // Run once before the lists are asked for, to have a mesh to compare with and to show
            // that the lists stay empty by default.
            const auto plain = geom::orientPolygons(mesh, p);
            p.pointTriangles = true;
            const auto oriented = geom::orientPolygons(mesh, p);
            ASSERT_TRUE(plain.mesh);
            ASSERT_TRUE(oriented.mesh);
            expectSameMesh(plain.mesh, oriented.mesh);
            EXPECT_TRUE(plain.pointTriangles.start.empty());
            const geom::PointTriangles& links = oriented.pointTriangles;
            if (!kept) {
                EXPECT_TRUE(links.start.empty());
                continue;
            }
            // Built from the oriented mesh, not the input, since the promise is about the polygons
            // handed back.
            const auto expected = polygonsAtEachPoint(oriented.mesh);
            // One offset more than there are points: the triangles at point i lie from start[i] up
            // to, not including, start[i + 1]. With offsets 0, 2, 5, point 0 has the first two
            // entries and point 1 the next three. This check must stop the test on failure, as the
            // loop reads start[i + 1].
            ASSERT_EQ(links.start.size(), expected.size() + 1);
            for (std::size_t i = 0; i < expected.size(); ++i) {
                // Equal offsets give an empty vector, which matches the empty list of an unused
                // point.
                const std::vector<vtkIdType> found(
                    links.triangles.data() + links.start[i], links.triangles.data() + links.start[i + 1]);
                // Compares order as well as content, so a list with the right triangles in another
                // order fails.
                ASSERT_EQ(found, expected[i]) << "point " << i;
            }
        }
}

TEST(PolygonOrientationTest, TurnsAnInsideOutLimbOutward)
{
    const auto inside = withReversed(residualLimb(60, 40), 1);
    const auto oriented = geom::orientPolygons(inside, {.autoOrient = true});
    // The limb as built already faces outward, so after turning all of it, each polygon has to be
    // turned back and counted.
    EXPECT_EQ(oriented.reversedPolygons, inside->GetNumberOfPolys());
    // The expected mesh comes from the limb that was never turned. Reversing a corner list twice
    // restores it, so even the first corner of each polygon should match.
    testsupport::equality::expectSameMesh(
        vtkOriented(residualLimb(60, 40), {.autoOrient = true}), oriented.mesh);
}

TEST(PolygonOrientationTest, RefusesWhatItCannotWalkAndLeavesTheInputAlone)
{
    const auto head = testsupport::badinput::smallHead();
    for (const auto& c : testsupport::badinput::hostileMeshes(head)) {
        SCOPED_TRACE(c.name);
        const auto before = testsupport::badinput::MeshSnapshot::of(c.mesh);
        const auto oriented = geom::orientPolygons(c.mesh, {.autoOrient = true});
        // Either outcome is accepted for these meshes, as long as a missing mesh comes with a
        // reason.
        EXPECT_TRUE(oriented.mesh || !oriented.failure.empty());
        EXPECT_TRUE(testsupport::badinput::MeshSnapshot::of(c.mesh) == before);
    }
    auto broken = testsupport::badinput::oneTriangle();
    // Id 7 lies beyond the points of a mesh made for a single triangle.
    const vtkIdType outside[3] = {0, 1, 7};
    broken->GetPolys()->InsertNextCell(3, outside);
    EXPECT_FALSE(geom::orientPolygons(broken, {}).failure.empty());
    EXPECT_FALSE(geom::orientPolygons(nullptr, {}).failure.empty());
}

TEST(PolygonOrientationTest, RefusesACellIdOutsideThePointsWhereverItLies)
{
    // Many blocks of ids are checked apart: a bad id in the first, a middle
    // or the last one, in either storage width, is still found.
    const auto limb = residualLimb(300, 200);
    const vtkIdType n = limb->GetNumberOfPoints();
    // The ids of all polygons together, one per corner, so `at` is a position in that flat list
    // and not a polygon number.
    const vtkIdType ids = limb->GetPolys()->GetNumberOfConnectivityIds();
    // Two widths, three positions and two bad ids make twelve meshes. The id n is the first one
    // past the points, and -1 lies below them.
    for (const bool wide : {false, true})
        for (const vtkIdType at : {vtkIdType {0}, ids / 2 + 1, ids - 1})
            for (const vtkIdType bad : {n, vtkIdType {-1}}) {
                SCOPED_TRACE(std::to_string(wide) + " " + std::to_string(at) + " " + std::to_string(bad));
                auto mesh = vtkSmartPointer<vtkPolyData>::New();
                mesh->DeepCopy(limb);
                // A fresh cell array is filled each time, because choosing the storage width
                // discards what an array holds; it has to be set before the first cell goes in.
                auto polys = vtkSmartPointer<vtkCellArray>::New();
                if (wide)
                    polys->Use64BitStorage();
                else
                    polys->Use32BitStorage();
                for (vtkIdType c = 0; c < limb->GetNumberOfPolys(); ++c) {
                    vtkIdType count = 0;
                    const vtkIdType* corners = nullptr;
                    limb->GetPolys()->GetCellAtId(c, count, corners);
                    polys->InsertNextCell(count, corners);
                }
                // Makes sure that the insertions kept the chosen width, or both rounds could test
                // the same storage.
                ASSERT_EQ(polys->IsStorage64Bit(), wide);
                // Writes the bad id straight into the stored ids once the cells are complete, so
                // offsets and cell sizes stay valid and the id itself is the only thing wrong.
                polys->GetConnectivityArray()->SetComponent(at, 0, static_cast<double>(bad));
                mesh->SetPolys(polys);
                EXPECT_FALSE(geom::orientPolygons(mesh, {}).failure.empty());
            }
}

TEST(PolygonOrientationTest, ACancelGivesNoMesh)
{
    // Every seventh polygon is turned, so the walk has winding to repair as well as a large mesh
    // to cross.
    const auto limb = withReversed(residualLimb(800, 600), 7);
    std::atomic<bool> cancel {true};
    // A flag that is already up must give a cancelled result with no mesh, rather than a partly
    // oriented one.
    auto oriented = geom::orientPolygons(limb, {.autoOrient = true, .cancel = &cancel});
    EXPECT_TRUE(oriented.cancelled);
    EXPECT_FALSE(oriented.mesh);

    // Lowered again before the thread starts, so that the second call begins its work and is
    // stopped in the middle of it.
    cancel = false;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancel = true;
    });
    oriented = geom::orientPolygons(limb, {.autoOrient = true, .cancel = &cancel});
    // The thread refers to the local flag and must have ended before the function returns.
    canceller.join();
    // About 1M polygons take far longer than the delay.
    EXPECT_TRUE(oriented.cancelled);
    EXPECT_FALSE(oriented.mesh);
}

} // namespace

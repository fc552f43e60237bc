/*
 * Checks the enclosure query in two ways: on scattered probes it must agree with
 * vtkSelectEnclosedPoints over the same surface, and on hand-placed probes the answer is known
 * beforehand. Both probing helpers return one char per probe, 1 for inside and 0 for outside, in
 * probe order, so the results compare index by index. The other helpers supply probes and surfaces
 * that bring in quads, triangle strips and duplicated triangles.
 */
#include "scene/SurfaceEnclosure.h"

#include "scene/MeshRegions.h"
#include "support/MeshFactory.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSelectEnclosedPoints.h>
#include <vtkStripper.h>

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>

using testsupport::MeshFactory;

namespace {

/// Probes every point against all cells of `surface`.
std::vector<char> probeAll(vtkPolyData* surface, const std::vector<std::array<double, 3>>& probes)
{
    // The query gets raw pointers into flat, cells and xyz, so all three must stay alive and
    // unresized until it returns. Listing the ids 0 to cellCount() - 1 leaves no cell out.
    const mesh::FlatCells flat(surface);
    std::vector<vtkIdType> cells(std::size_t(flat.cellCount()));
    std::iota(cells.begin(), cells.end(), vtkIdType(0));
    std::vector<double> xyz(3 * std::size_t(surface->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i)
        surface->GetPoint(i, xyz.data() + 3 * i);
    return mesh::probesEnclosedBy(
        {&flat, cells.data(), cells.size(), xyz.data(), surface->GetNumberOfPoints()}, probes);
}

// Reference answer from VTK. The probes go in as a point set without cells, and since ids follow
// insertion order, probe i is read back as point id i. IsInside() has results only after Update().
std::vector<char> probeWithVtk(vtkPolyData* surface, const std::vector<std::array<double, 3>>& probes)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p : probes)
        points->InsertNextPoint(p.data());
    auto input = vtkSmartPointer<vtkPolyData>::New();
    input->SetPoints(points);
    auto select = vtkSmartPointer<vtkSelectEnclosedPoints>::New();
    select->SetInputData(input);
    select->SetSurfaceData(surface);
    // VTK takes this tolerance as a fraction of the surface's bounding box diagonal, not as a
    // length.
    select->SetTolerance(1e-6);
    select->Update();
    std::vector<char> inside;
    for (std::size_t i = 0; i < probes.size(); ++i)
        inside.push_back(select->IsInside(vtkIdType(i)) != 0 ? 1 : 0);
    return inside;
}

/// Random points in the surface's bounding box grown by 10 % on each side.
std::vector<std::array<double, 3>> scatteredProbes(vtkPolyData* surface, int count)
{
    double b[6];
    surface->GetBounds(b);
    std::mt19937 random(7);
    std::vector<std::array<double, 3>> probes;
    for (int i = 0; i < count; ++i) {
        std::array<double, 3> p;
        for (int a = 0; a < 3; ++a) {
            const double margin = 0.1 * (b[2 * a + 1] - b[2 * a]);
            p[std::size_t(a)]
                = std::uniform_real_distribution<double>(b[2 * a] - margin, b[2 * a + 1] + margin)(random);
        }
        probes.push_back(p);
    }
    return probes;
}

/// A closed cube of six outward quads.
vtkSmartPointer<vtkPolyData> quadCube(double half)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Bits 0, 1 and 2 of the index choose the sign of x, y and z: corner 5 is (half, -half, half).
    // The face list relies on this numbering; its first face 0, 2, 3, 1 runs along +y and then +x,
    // so its normal points to -z, out of the cube.
    for (int i = 0; i < 8; ++i)
        points->InsertNextPoint(i & 1 ? half : -half, i & 2 ? half : -half, i & 4 ? half : -half);
    const vtkIdType faces[6][4]
        = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& f : faces)
        polys->InsertNextCell(4, f);
    auto cube = vtkSmartPointer<vtkPolyData>::New();
    cube->SetPoints(points);
    cube->SetPolys(polys);
    return cube;
}

vtkSmartPointer<vtkPolyData> asStrips(vtkPolyData* mesh)
{
    // The returned smart pointer takes its own reference to the output, which therefore outlives
    // the filter.
    auto stripper = vtkSmartPointer<vtkStripper>::New();
    stripper->SetInputData(mesh);
    stripper->Update();
    return stripper->GetOutput();
}

// The append filter copies the points of both inputs without merging them, so coincident triangles
// share coordinates but no point ids.
vtkSmartPointer<vtkPolyData> doubled(vtkPolyData* mesh)
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(mesh);
    append->AddInputData(mesh);
    append->Update();
    return append->GetOutput();
}

} // namespace

TEST(SurfaceEnclosureTest, AgreesWithSelectEnclosedPointsOnScatteredProbes)
{
    const struct {
        std::string name;
        vtkSmartPointer<vtkPolyData> surface;
    } cases[] = {
        {"noisy head", MeshFactory::ellipsoidHead({.targetTriangles = 20000, .noiseMm = 0.5})},
        {"nested spheres", MeshFactory::nestedShells(80.0, 10.0, 3000)}, // between the walls is inside
        {"crossing spheres", MeshFactory::piercingShells(50.0, 60.0, 3000)}, // the lens is outside
        {"grid cube", MeshFactory::cube(100.0, 8)}, // axis-aligned edges and corners
        {"quad cube", quadCube(20.0)},
        {"stripped head", asStrips(MeshFactory::ellipsoidHead({.targetTriangles = 5000}))},
        // Every triangle twice: coincident crossings count once, so inside stays inside.
        {"doubled head", doubled(MeshFactory::ellipsoidHead({.targetTriangles = 5000}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto probes = scatteredProbes(c.surface, 400);
        const std::vector<char> ours = probeAll(c.surface, probes);
        const std::vector<char> theirs = probeWithVtk(c.surface, probes);
        // For the quad cube the probes span -24 to 24 per axis around walls at -20 and 20, so
        // about (40 / 48)^3 = 58 % of the 400, some 231, should count as inside.
        int inside = 0;
        for (std::size_t i = 0; i < probes.size(); ++i) {
            EXPECT_EQ(ours[i], theirs[i]) << probes[i][0] << " " << probes[i][1] << " " << probes[i][2];
            inside += ours[i];
        }
        EXPECT_GT(inside, 20); // both answers occur
        EXPECT_LT(inside, 380);
    }
}

TEST(SurfaceEnclosureTest, ProbesOnTheAxesAndDiagonalsOfAGridCube)
{
    // Grid-aligned meshes put edges and corners where axis-bound rays would
    // graze them; the box test decides the probes beyond the walls.
    auto cube = MeshFactory::cube(10.0, 10);
    std::vector<std::array<double, 3>> probes;
    for (double s : {0.0, 1.0, 2.5, 4.0, 4.9})
        probes.push_back({s, s, s});
    for (double s : {1.0, 3.0})
        probes.push_back({s, 0.0, 0.0});
    for (char inside : probeAll(cube, probes))
        EXPECT_EQ(inside, 1);
    const std::vector<char> outside = probeAll(cube, {{5.1, 0.0, 0.0}, {0.0, 0.0, 40.0}, {4.0, 4.0, 5.2}});
    EXPECT_EQ(outside, std::vector<char>(3, 0));
}

TEST(SurfaceEnclosureTest, NoTrianglesEncloseNothing)
{
    // The segment's ends span a box that contains the probe at the origin, so a bounding box test
    // alone cannot reject it.
    auto lines = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->InsertNextPoint(-1, -1, -1);
    points->InsertNextPoint(1, 1, 1);
    lines->SetPoints(points);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType segment[2] = {0, 1};
    cells->InsertNextCell(2, segment);
    lines->SetLines(cells);
    EXPECT_EQ(probeAll(lines, {{0.0, 0.0, 0.0}}), std::vector<char>(1, 0));
    // An empty input has no cells at all, yet the result still needs one entry per probe.
    EXPECT_TRUE(mesh::probesEnclosedBy({}, {{0.0, 0.0, 0.0}}) == std::vector<char>(1, 0));
}

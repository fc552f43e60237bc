/*
 * Builds synthetic test meshes from formulas: ellipsoids, tubes, cubes, grids, shells, limbs, a
 * hand and a head that resembles a scan. Shapes are gathered as flat coordinate and index lists,
 * which assemble() turns into polydata; some functions then move, colour or join finished meshes.
 * The limbs are lists of elliptic sections skinned by sweptLimb(). The scan-like head samples
 * directions, triangulates them, flips edges and only then gives the points their radii. Its
 * random draws, like the ellipsoid noise, come from a generator seeded by the parameters, so a
 * shape can be repeated.
 */
#include "support/MeshFactory.h"

#include "tools/geom/PolyDataCells.h"
#include "tools/geom/Smoothstep.h"
#include "tools/geom/Vec3Math.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkDelaunay2D.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <unordered_map>
#include <vector>

namespace testsupport {

namespace {

/// Builds a polydata from flat point and triangle/quad lists in one pass.
vtkSmartPointer<vtkPolyData> assemble(const std::vector<double>& xyz, const std::vector<vtkIdType>& conn,
                                      int cellSize)
{
    // The coordinate count must be a multiple of 3 and the index count a multiple of `cellSize`;
    // one call cannot mix triangles and quads.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(xyz.size() / 3));
    // The raw copy relies on the double data type set above; with VTK's default float storage it
    // would write past the buffer.
    std::copy(xyz.begin(), xyz.end(), static_cast<double*>(points->GetVoidPointer(0)));

    const vtkIdType cells = static_cast<vtkIdType>(conn.size()) / cellSize;
    auto offsets = vtkSmartPointer<vtkIdTypeArray>::New();
    // The offsets hold one entry more than there are cells, the last being the end of the
    // connectivity: two triangles give 0, 3, 6.
    offsets->SetNumberOfValues(cells + 1);
    for (vtkIdType i = 0; i <= cells; ++i)
        offsets->SetValue(i, i * cellSize);
    auto connectivity = vtkSmartPointer<vtkIdTypeArray>::New();
    connectivity->SetNumberOfValues(static_cast<vtkIdType>(conn.size()));
    std::copy(conn.begin(), conn.end(), connectivity->GetPointer(0));
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    polys->SetData(offsets, connectivity);

    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

/// UV ellipsoid with single-vertex poles; triangles = 2 * lon * (lat - 1).
vtkSmartPointer<vtkPolyData> uvEllipsoid(double rx, double ry, double rz, int targetTriangles,
                                         double noise, std::uint32_t seed, const double centre[3])
{
    // With lon = 2 * (lat - 1) the triangle count is 4 * (lat - 1)^2, hence the root of a quarter
    // of the target. A target of 10000 gives lat 51 and lon 100, which is 10000 triangles again.
    // The lower limits leave at least 16.
    const int lat = std::max(3, static_cast<int>(std::lround(std::sqrt(targetTriangles / 4.0))) + 1);
    const int lon = std::max(4, 2 * (lat - 1));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-noise, noise);

    std::vector<double> xyz;
    xyz.reserve(static_cast<std::size_t>((lat - 1) * lon + 2) * 3);
    auto push = [&](double ux, double uy, double uz) {
        // The noise scales the point along its ray from the centre, so it reaches its full
        // millimetres only on the longest axis. With radii 100, 80 and 60, a draw of 0.5 gives a
        // scale of 1.005: 0.5 mm at the x end, 0.3 mm at the z end.
        const double scale = noise > 0.0 ? 1.0 + jitter(rng) / std::max({rx, ry, rz}) : 1.0;
        xyz.insert(xyz.end(), {centre[0] + rx * ux * scale, centre[1] + ry * uy * scale,
                               centre[2] + rz * uz * scale});
    };
    push(0, 0, 1); // north pole, id 0
    for (int i = 1; i < lat; ++i) {
        const double theta = std::numbers::pi * i / lat;
        for (int j = 0; j < lon; ++j) {
            const double phi = 2.0 * std::numbers::pi * j / lon;
            push(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
        }
    }
    push(0, 0, -1); // south pole
    const vtkIdType south = static_cast<vtkIdType>(xyz.size() / 3) - 1;
    // Rings count from 1 because the pole holds id 0, and `j % lon` closes the seam. With lon 100,
    // ring(2, 100) is 101, the same point as ring(2, 0).
    auto ring = [lon](int i, int j) { return static_cast<vtkIdType>(1 + (i - 1) * lon + (j % lon)); };

    std::vector<vtkIdType> conn;
    conn.reserve(static_cast<std::size_t>(2 * lon * (lat - 1)) * 3);
    for (int j = 0; j < lon; ++j) // counter-clockwise seen from outside
        conn.insert(conn.end(), {0, ring(1, j), ring(1, j + 1)});
    for (int i = 1; i < lat - 1; ++i)
        for (int j = 0; j < lon; ++j) {
            conn.insert(conn.end(), {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
            conn.insert(conn.end(), {ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
        }
    // The ring is walked backwards compared with the north fan, so that these triangles face
    // outward too.
    for (int j = 0; j < lon; ++j)
        conn.insert(conn.end(), {south, ring(lat - 1, j + 1), ring(lat - 1, j)});
    return assemble(xyz, conn, 3);
}

/// One elliptic section of a limb: half axes rx (x) and ry (y), centred at (0, cy, z).
struct LimbSection {
    double z;
    double rx;
    double ry;
    double cy;
};

/// A tube through `sections` (ascending z), `segments` points per section at
/// the same angles, the first section closed by a fan from its centre and the
/// last left open; the fan's centre lies at height tipZ. Outward normals.
vtkSmartPointer<vtkPolyData> sweptLimb(const std::vector<LimbSection>& sections, int segments, double tipZ)
{
    std::vector<double> xyz;
    std::vector<vtkIdType> conn;
    xyz.reserve((sections.size() * static_cast<std::size_t>(segments) + 1) * 3);
    for (const LimbSection& s : sections)
        for (int j = 0; j < segments; ++j) {
            const double phi = 2.0 * std::numbers::pi * j / segments;
            xyz.insert(xyz.end(), {s.rx * std::cos(phi), s.cy + s.ry * std::sin(phi), s.z});
        }
    // The fan's centre goes in after the section points, so section i still starts at id i *
    // segments.
    const vtkIdType tip = static_cast<vtkIdType>(xyz.size() / 3);
    // Reads the first section, so the list must not be empty. When tipZ equals that section's z,
    // the fan is a flat cap.
    xyz.insert(xyz.end(), {0.0, sections.front().cy, tipZ});
    auto id = [segments](std::size_t i, int j) {
        return static_cast<vtkIdType>(i * static_cast<std::size_t>(segments) + static_cast<std::size_t>(j % segments));
    };
    for (int j = 0; j < segments; ++j) // the distal fan faces down
        conn.insert(conn.end(), {tip, id(0, j + 1), id(0, j)});
    // Point j of one section is joined to point j of the next, which works without twisting
    // because the sections share their angles.
    for (std::size_t i = 0; i + 1 < sections.size(); ++i)
        for (int j = 0; j < segments; ++j) {
            conn.insert(conn.end(), {id(i, j), id(i, j + 1), id(i + 1, j + 1)});
            conn.insert(conn.end(), {id(i, j), id(i + 1, j + 1), id(i + 1, j)});
        }
    return assemble(xyz, conn, 3);
}

// Does not clamp: a `t` outside 0 to 1 would extrapolate, so the callers keep it in that range.
double limbLerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// Joins two meshes into one polydata without merging points, so they stay separate components even
// where they touch or cross.
vtkSmartPointer<vtkPolyData> append(vtkPolyData* a, vtkPolyData* b)
{
    auto appender = vtkSmartPointer<vtkAppendPolyData>::New();
    appender->AddInputData(a);
    appender->AddInputData(b);
    appender->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The shallow copy shares the filter's arrays, which therefore outlive the appender.
    out->ShallowCopy(appender->GetOutput());
    return out;
}

} // namespace

vtkSmartPointer<vtkPolyData> MeshFactory::ellipsoidHead(const EllipsoidParams& p)
{
    const double origin[3] = {0, 0, 0};
    return uvEllipsoid(p.radiusX, p.radiusY, p.radiusZ, p.targetTriangles, p.noiseMm, p.seed, origin);
}

// Stacks `rings` + 1 circles from z = 0 to z = `length` and leaves both ends open. `rings` must be
// at least 1, as the heights are divided by it. The result has 2 * segments * rings triangles.
vtkSmartPointer<vtkPolyData> MeshFactory::openCylinder(double radius, double length, int segments, int rings)
{
    std::vector<double> xyz;
    std::vector<vtkIdType> conn;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const double phi = 2.0 * std::numbers::pi * j / segments;
            xyz.insert(xyz.end(), {radius * std::cos(phi), radius * std::sin(phi), length * i / rings});
        }
    auto id = [segments](int i, int j) { return static_cast<vtkIdType>(i * segments + (j % segments)); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) { // normals point away from the axis
            conn.insert(conn.end(), {id(i, j), id(i, j + 1), id(i + 1, j + 1)});
            conn.insert(conn.end(), {id(i, j), id(i + 1, j + 1), id(i + 1, j)});
        }
    return assemble(xyz, conn, 3);
}

vtkSmartPointer<vtkPolyData> MeshFactory::ellipticTube(
    double radiusX, double radiusY, double length, int segments, int rings)
{
    // Starting from radius 1 makes the two factors below the half axes themselves. The length is
    // already right, so z is left alone, and the triangles need no change.
    auto tube = openCylinder(1.0, length, segments, rings);
    vtkPoints* points = tube->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0] * radiusX, p[1] * radiusY, p[2]);
    }
    return tube;
}

vtkSmartPointer<vtkPolyData> MeshFactory::cube(double edge, int subdivisions)
{
    const int n = std::max(1, subdivisions);
    const double h = edge / 2.0;
    std::vector<double> xyz;
    std::vector<vtkIdType> conn;
    // Each face: origin corner and two edge directions whose cross product points outward.
    const double faces[6][9] = {
        {-h, -h, h, 1, 0, 0, 0, 1, 0},   {-h, h, -h, 1, 0, 0, 0, -1, 0},
        {h, -h, -h, 0, 1, 0, 0, 0, 1},   {-h, -h, -h, 0, 0, 1, 0, 1, 0},
        {-h, h, -h, 0, 0, 1, 1, 0, 0},   {-h, -h, -h, 1, 0, 0, 0, 0, 1}};
    for (const auto& f : faces) {
        // The faces are laid out one after another, so the ids of each face's grid start at the
        // number of points so far.
        const vtkIdType base = static_cast<vtkIdType>(xyz.size() / 3);
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                const double u = edge * i / n, v = edge * j / n;
                xyz.insert(xyz.end(), {f[0] + u * f[3] + v * f[6], f[1] + u * f[4] + v * f[7],
                                       f[2] + u * f[5] + v * f[8]});
            }
        auto id = [base, n](int i, int j) { return base + i * (n + 1) + j; };
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                conn.insert(conn.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1)});
                conn.insert(conn.end(), {id(i, j), id(i + 1, j + 1), id(i, j + 1)});
            }
    }
    // Face grids share their border points by position only; merge them so the cube is closed.
    auto mesh = assemble(xyz, conn, 3);
    std::vector<vtkIdType> remap(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    std::vector<double> merged;
    // Rounds to a millionth, so that border points reached from different faces match even if
    // their last bits differ; 0.5 becomes 500000.
    auto key = [](double x) { return std::llround(x * 1e6); };
    std::vector<std::pair<std::array<long long, 3>, vtkIdType>> seen;
    seen.reserve(remap.size());
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        seen.push_back({{key(p[0]), key(p[1]), key(p[2])}, i});
    }
    // Sorting by rounded position, then by id, puts the copies of a point next to each other, the
    // lowest id first.
    std::sort(seen.begin(), seen.end());
    for (std::size_t k = 0; k < seen.size(); ++k) {
        // The first copy of a position becomes the merged point; the later ones add nothing and
        // map to it.
        if (k == 0 || seen[k].first != seen[k - 1].first) {
            double p[3];
            mesh->GetPoint(seen[k].second, p);
            merged.insert(merged.end(), {p[0], p[1], p[2]});
        }
        // The point added last is the one this position belongs to, so its index is the merged
        // count minus 1.
        remap[static_cast<std::size_t>(seen[k].second)] = static_cast<vtkIdType>(merged.size() / 3) - 1;
    }
    for (auto& c : conn)
        c = remap[static_cast<std::size_t>(c)];
    // With one subdivision, the 24 face corners shrink to 8 points while the 12 triangles remain.
    return assemble(merged, conn, 3);
}

// Both spheres get the same directions, so an inner vertex lies `gapMm` straight below its outer
// twin. Both surfaces face outward. The gap must stay below the outer radius, or the inner radius
// would turn negative.
vtkSmartPointer<vtkPolyData> MeshFactory::nestedShells(double outerRadius, double gapMm, int targetTrianglesEach)
{
    const double origin[3] = {0, 0, 0};
    auto outer = uvEllipsoid(outerRadius, outerRadius, outerRadius, targetTrianglesEach, 0, 1, origin);
    const double r = outerRadius - gapMm;
    auto inner = uvEllipsoid(r, r, r, targetTrianglesEach, 0, 1, origin);
    return append(outer, inner);
}

// Places two equal spheres symmetrically about x = 0. They cut through each other while `distance`
// is above 0 and below twice the radius: radius 50 and distance 60 meet in a circle of about
// radius 40.
vtkSmartPointer<vtkPolyData> MeshFactory::piercingShells(double radius, double distance, int targetTrianglesEach)
{
    const double left[3] = {-distance / 2.0, 0, 0};
    const double right[3] = {distance / 2.0, 0, 0};
    auto a = uvEllipsoid(radius, radius, radius, targetTrianglesEach, 0, 1, left);
    auto b = uvEllipsoid(radius, radius, radius, targetTrianglesEach, 0, 1, right);
    return append(a, b);
}

vtkSmartPointer<vtkPolyData> MeshFactory::coloredMesh(int targetTriangles)
{
    EllipsoidParams p;
    p.targetTriangles = targetTriangles;
    auto mesh = ellipsoidHead(p);
    auto rgb = vtkSmartPointer<vtkUnsignedCharArray>::New();
    rgb->SetName("RGB");
    rgb->SetNumberOfComponents(3);
    rgb->SetNumberOfTuples(mesh->GetNumberOfPoints());
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        // Height as a share of the ellipsoid's z extent: at z = 0 it is 0.5, which gives red 128
        // and blue 127.
        const double t = (mesh->GetPoint(i)[2] + p.radiusZ) / (2.0 * p.radiusZ);
        const auto red = static_cast<unsigned char>(std::lround(255.0 * t));
        rgb->SetTypedTuple(i, std::array<unsigned char, 3>{red, 64, static_cast<unsigned char>(255 - red)}.data());
    }
    // Makes the colours the active point scalars, besides being findable by their name.
    mesh->GetPointData()->SetScalars(rgb);
    return mesh;
}

// One four-point cell per grid square, so code that handles only triangles can be tried against
// it. The corners run counter-clockwise seen from +z.
vtkSmartPointer<vtkPolyData> MeshFactory::quadMesh(int nx, int ny, double spacing)
{
    std::vector<double> xyz;
    std::vector<vtkIdType> conn;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            xyz.insert(xyz.end(), {i * spacing, j * spacing, 0.0});
    auto id = [nx](int i, int j) { return static_cast<vtkIdType>(j * (nx + 1) + i); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            conn.insert(conn.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1), id(i, j + 1)});
    return assemble(xyz, conn, 4);
}

// The same points as quadMesh(), but each square is split along its diagonal from (i, j) to (i +
// 1, j + 1). A 10 by 5 grid has 66 points and 100 triangles.
vtkSmartPointer<vtkPolyData> MeshFactory::flatGrid(int nx, int ny, double spacing)
{
    std::vector<double> xyz;
    std::vector<vtkIdType> conn;
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            xyz.insert(xyz.end(), {i * spacing, j * spacing, 0.0});
    auto id = [nx](int i, int j) { return static_cast<vtkIdType>(j * (nx + 1) + i); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            conn.insert(conn.end(), {id(i, j), id(i + 1, j), id(i + 1, j + 1)});
            conn.insert(conn.end(), {id(i, j), id(i + 1, j + 1), id(i, j + 1)});
        }
    return assemble(xyz, conn, 3);
}

namespace scan_like {

using geom::vec3::Vec3;
namespace v3 = geom::vec3;
using DirectedEdges = std::unordered_map<std::uint64_t, int>;

// Packs the start of an edge into the upper 32 bits and its end into the lower, so a to b and b to
// a differ. Ids must be non-negative and below 2^32, or they would run into each other. The edge 1
// to 2 gives 4294967298.
std::uint64_t directedKey(vtkIdType a, vtkIdType b)
{
    return (static_cast<std::uint64_t>(a) << 32) | static_cast<std::uint64_t>(b);
}

/// Unit directions, the last one the south pole; no other lies within half a
/// mean spacing of it, so the stereographic projection from it stays bounded.
std::vector<Vec3> sampleDirections(const MeshFactory::ScanLikeParams& p, int count, std::mt19937& rng)
{
    std::normal_distribution<double> gauss;
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The side of a square holding one direction's share of the unit sphere: about 0.035 for 10000
    // directions.
    const double spacing = std::sqrt(4.0 * std::numbers::pi / count);
    const double poleCap = -std::cos(0.5 * spacing);
    // Kept at 1 or more, so the acceptance test below never divides the density below its base
    // value.
    const double densest = std::max(1.0, p.faceDensity);
    std::vector<Vec3> dirs;
    dirs.reserve(static_cast<std::size_t>(count));
    // Stops one short, since the pole is appended at the end.
    while (static_cast<int>(dirs.size()) < count - 1) {
        Vec3 d;
        // Some points are put right beside the previously accepted one, which gives very short
        // edges; the first point has no predecessor.
        if (!dirs.empty() && unit(rng) < p.nearPointShare) {
            const Vec3& q = dirs.back();
            Vec3 r {gauss(rng), gauss(rng), gauss(rng)};
            // Removing the part along q leaves a random direction tangent to the sphere.
            r = v3::normalized(v3::madd(r, -v3::dot(r, q), q));
            // The step is between 0.02 and 0.25 of the mean spacing; scanLikeHead() relies on this
            // upper bound to recognise such pairs.
            d = v3::normalized(v3::madd(q, spacing * (0.02 + 0.23 * unit(rng)), r));
        } else {
            d = v3::normalized({gauss(rng), gauss(rng), gauss(rng)});
            // The weight rises from 1 towards `faceDensity` as y goes from 0.1 to 0.7, so the +y
            // side gets more points.
            const double weight = 1.0 + (densest - 1.0) * geom::smoothstep((d[1] - 0.1) / 0.6);
            // Keeps a candidate with probability weight / densest. With a density of 3, a
            // direction of weight 1 survives one time in three.
            if (unit(rng) * densest > weight)
                continue;
        }
        // Also applies to the points placed beside another, so neither kind can land in the cap
        // around the pole.
        if (d[2] > poleCap)
            dirs.push_back(d);
    }
    dirs.push_back({0.0, 0.0, -1.0});
    return dirs;
}

/// Delaunay triangulation of the directions (all but the pole) projected
/// stereographically from the pole, closed by a fan around the pole;
/// triangles face outward.
std::vector<std::array<vtkIdType, 3>> sphereTriangulation(const std::vector<Vec3>& dirs)
{
    // The pole is the last direction. The others keep their index in the plane, so ids from the
    // triangulation can index `dirs` directly.
    const vtkIdType pole = static_cast<vtkIdType>(dirs.size()) - 1;
    auto plane = vtkSmartPointer<vtkPoints>::New();
    plane->SetDataTypeToDouble();
    plane->SetNumberOfPoints(pole);
    for (vtkIdType i = 0; i < pole; ++i) {
        const Vec3& d = dirs[static_cast<std::size_t>(i)];
        // The north pole maps to the origin and the equator to the unit circle. The divisor is
        // zero only at the south pole, which is left out here.
        plane->SetPoint(i, d[0] / (1.0 + d[2]), d[1] / (1.0 + d[2]), 0.0);
    }
    auto input = vtkSmartPointer<vtkPolyData>::New();
    input->SetPoints(plane);
    auto delaunay = vtkSmartPointer<vtkDelaunay2D>::New();
    delaunay->SetInputData(input);
    // A tiny tolerance, because points closer than it are dropped as duplicates, and the closely
    // placed pairs must survive.
    delaunay->SetTolerance(1e-12);
    delaunay->Update();
    std::vector<std::array<vtkIdType, 3>> tris;
    polydata_cells::forEachPolygon(delaunay->GetOutput(), [&](vtkIdType n, const vtkIdType* ids) {
        if (n != 3)
            return;
        std::array<vtkIdType, 3> t {ids[0], ids[1], ids[2]};
        const Vec3 &a = dirs[t[0]], &b = dirs[t[1]], &c = dirs[t[2]];
        // On a sphere around the origin the sum of the corners points outward, so a negative
        // product means the triangle faces inward and two corners are swapped.
        if (v3::dot(v3::cross(v3::sub(b, a), v3::sub(c, a)), v3::add(v3::add(a, b), c)) < 0.0)
            std::swap(t[1], t[2]);
        tris.push_back(t);
    });
    // Counts how many triangles share an edge regardless of direction, hence the smaller id first.
    // Edges used once form the border around the pole.
    std::unordered_map<std::uint64_t, int> uses;
    for (const auto& t : tris)
        for (int k = 0; k < 3; ++k)
            ++uses[directedKey(std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3]))];
    // Fixed before the loop, which appends to the same list; the fan's own triangles must not be
    // visited.
    const std::size_t inner = tris.size();
    for (std::size_t i = 0; i < inner; ++i)
        for (int k = 0; k < 3; ++k) {
            const vtkIdType a = tris[i][k], b = tris[i][(k + 1) % 3];
            // The new triangle runs along the border edge the other way, from b to a, so both
            // neighbours agree on which side is out.
            if (uses[directedKey(std::min(a, b), std::max(a, b))] == 1)
                tris.push_back({b, a, pole});
        }
    return tris;
}

/// Flips about `share` of the edges at random, wherever the two new
/// triangles still face outward on the sphere and the new edge is new.
void flipAtRandom(std::vector<std::array<vtkIdType, 3>>& tris, const std::vector<Vec3>& dirs, double share,
    std::mt19937& rng)
{
    // Maps a directed edge to the triangle that runs along it. In a closed, consistently oriented
    // mesh there is exactly one, and the neighbour owns the reverse edge.
    DirectedEdges owner;
    owner.reserve(tris.size() * 3);
    for (std::size_t t = 0; t < tris.size(); ++t)
        for (int k = 0; k < 3; ++k)
            owner[directedKey(tris[t][k], tris[t][(k + 1) % 3])] = static_cast<int>(t);
    std::vector<std::uint64_t> keys;
    // Both directions are in the map; taking the one from lower to higher id lists an edge once.
    for (const auto& [key, t] : owner)
        if ((key >> 32) < (key & 0xffffffffu))
            keys.push_back(key);
    // The order of a hash map is unspecified, so the keys are sorted first; otherwise the shuffle
    // would not be repeatable for a seed.
    std::sort(keys.begin(), keys.end());
    std::shuffle(keys.begin(), keys.end(), rng);
    // Keeps the first part of the shuffled list: 3000 edges and a share of 0.25 leave 750
    // attempts. The share must lie between 0 and 1, since a larger one would pad the list with
    // zero keys.
    keys.resize(static_cast<std::size_t>(share * static_cast<double>(keys.size())));
    // The corner of triangle t that is not on the edge a-b, or -1 if there is none.
    auto third = [&](int t, vtkIdType a, vtkIdType b) {
        for (vtkIdType c : tris[static_cast<std::size_t>(t)])
            if (c != a && c != b)
                return c;
        return vtkIdType {-1};
    };
    auto outward = [&](vtkIdType a, vtkIdType b, vtkIdType c) {
        const Vec3 &p = dirs[a], &q = dirs[b], &r = dirs[c];
        return v3::dot(v3::cross(v3::sub(q, p), v3::sub(r, p)), v3::add(v3::add(p, q), r)) > 0.0;
    };
    for (std::uint64_t key : keys) {
        const vtkIdType a = static_cast<vtkIdType>(key >> 32), b = static_cast<vtkIdType>(key & 0xffffffffu);
        // Looked up again for each key, because the earlier flips change the owners.
        const auto ab = owner.find(directedKey(a, b)), ba = owner.find(directedKey(b, a));
        if (ab == owner.end() || ba == owner.end())
            continue;
        const int t1 = ab->second, t2 = ba->second;
        const vtkIdType c = third(t1, a, b), d = third(t2, a, b);
        // Skips a flip that would give a degenerate triangle, repeat an edge that already exists,
        // or turn a triangle inward. Skipped edges are not replaced, so fewer than the requested
        // share may flip.
        if (c == d || owner.count(directedKey(c, d)) || !outward(c, a, d) || !outward(d, b, c))
            continue;
        owner.erase(ab);
        owner.erase(directedKey(b, a));
        // The two triangles cover the quad a, d, b, c, now split along c-d. Its four outer edges
        // keep their direction, so the neighbours still match.
        tris[static_cast<std::size_t>(t1)] = {c, a, d};
        tris[static_cast<std::size_t>(t2)] = {d, b, c};
        // Two of the outer edges have changed triangles, so the owners are written anew for all
        // edges of both.
        for (const int t : {t1, t2})
            for (int k = 0; k < 3; ++k)
                owner[directedKey(tris[t][k], tris[t][(k + 1) % 3])] = t;
    }
}

} // namespace scan_like

vtkSmartPointer<vtkPolyData> MeshFactory::scanLikeHead(const ScanLikeParams& p)
{
    using namespace scan_like;
    std::mt19937 rng(p.seed);
    // A closed triangulated sphere with n points has 2n - 4 triangles. A target of 10000 thus
    // needs 5002 points; holes cut later lower the count.
    const int count = std::max(16, p.targetTriangles / 2 + 2);
    const std::vector<Vec3> dirs = sampleDirections(p, count, rng);
    auto tris = sphereTriangulation(dirs);
    flipAtRandom(tris, dirs, p.flipShare, rng);

    // Radii: the ellipsoid's, with gentle bumps and noise; a point placed
    // beside another shares its noise, as both saw the same skin.
    std::uniform_real_distribution<double> jitter(-p.noiseMm, p.noiseMm);
    std::vector<double> xyz(3 * dirs.size());
    double noise = 0.0;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        const Vec3& d = dirs[i];
        // The ellipsoid's radius along d is 1 / sqrt(e): for d = (1, 0, 0) and radiusX 75, e is
        // 1/5625 and the radius 75.
        const double e = d[0] * d[0] / (p.radiusX * p.radiusX) + d[1] * d[1] / (p.radiusY * p.radiusY)
            + d[2] * d[2] / (p.radiusZ * p.radiusZ);
        // The two waves change the radius by at most 7 percent.
        const double bumps = 1.0 + 0.04 * std::sin(3.0 * d[0] + 1.0) * std::cos(2.0 * d[1])
            + 0.03 * std::sin(5.0 * d[2] + 0.5 * d[0]);
        // The limit of 0.3 spacings lies above the 0.25 used when sampling, so closely placed
        // pairs are caught. It compares with the previous direction only, so the order of `dirs`
        // matters.
        const bool beside
            = i > 0 && v3::distance(d, dirs[i - 1]) < 0.3 * std::sqrt(4.0 * std::numbers::pi / count);
        // Declared outside the loop so that the value of the point before carries over.
        if (!beside)
            noise = p.noiseMm > 0.0 ? jitter(rng) : 0.0;
        const double r = bumps / std::sqrt(e) + noise;
        for (int k = 0; k < 3; ++k)
            xyz[3 * i + k] = r * d[k];
    }

    // Holes: triangles whose centroid lies within the hole's radius of one of
    // a few fixed spots (crown, temple, back, cheek) go, with their lone points.
    const Vec3 spots[] = {{0.1, 0.2, 1.0}, {1.0, 0.1, 0.3}, {-0.2, -1.0, 0.2}, {-0.8, 0.6, -0.2}};
    std::vector<vtkIdType> conn;
    conn.reserve(3 * tris.size());
    for (const auto& t : tris) {
        Vec3 centroid {0, 0, 0};
        for (vtkIdType c : t)
            centroid = v3::add(centroid, {xyz[3 * c], xyz[3 * c + 1], xyz[3 * c + 2]});
        centroid = v3::scale(centroid, 1.0 / 3.0);
        bool cut = false;
        // There are four spots, so a larger number of holes has no further effect.
        for (int h = 0; h < std::min(p.holes, 4); ++h) {
            const Vec3 spot = v3::normalized(spots[h]);
            // The first test measures the distance from the line through the origin and the spot.
            // The second keeps to the spot's side, as the line leaves the head on the opposite
            // side as well.
            cut = cut
                || v3::norm(v3::madd(centroid, -v3::dot(centroid, spot), spot)) < p.holeRadiusMm
                    && v3::dot(centroid, spot) > 0.0;
        }
        if (!cut)
            conn.insert(conn.end(), t.begin(), t.end());
    }
    // -1 marks a point that no kept triangle has used yet; points still at -1 after the loop are
    // left out.
    std::vector<vtkIdType> newId(dirs.size(), -1);
    std::vector<double> kept;
    // Rewrites the indices in place and numbers the points in the order of their first use.
    for (vtkIdType& c : conn) {
        if (newId[c] < 0) {
            newId[c] = static_cast<vtkIdType>(kept.size() / 3);
            kept.insert(kept.end(), xyz.begin() + 3 * c, xyz.begin() + 3 * c + 3);
        }
        c = newId[c];
    }
    return assemble(kept, conn, 3);
}

vtkSmartPointer<vtkPolyData> MeshFactory::foldedFlapHead(const EllipsoidParams& p)
{
    auto head = ellipsoidHead(p);
    const double foldAt = 0.8 * p.radiusX;
    vtkPoints* points = head->GetPoints();
    double x[3];
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        points->GetPoint(i, x);
        // Mirrors the cap at the plane x = foldAt without touching the triangles. With radiusX 100
        // the fold is at 80, and a point at x = 95 moves to 65.
        if (x[0] > foldAt) {
            // Folded back and widened, so the flap pokes through the side of the head.
            x[0] = 2.0 * foldAt - x[0];
            x[1] *= 1.6;
            x[2] *= 1.6;
            points->SetPoint(i, x);
        }
    }
    // SetPoint does not mark the points as changed, so bounds computed earlier could otherwise
    // stay in use.
    points->Modified();
    return head;
}

// The length of a regular polygon inscribed in the circle, which is what a section of a faceted
// tube really measures. Radius 50 with 6 segments gives 300, against 314.16 for the circle.
double MeshFactory::polygonPerimeterMm(double radius, int segments)
{
    return 2.0 * segments * radius * std::sin(std::numbers::pi / segments);
}

double MeshFactory::legRadiusAt(const LegParams& p, double z)
{
    // Below the ankle the ankle radius holds, above the top the proximal one. The length must
    // exceed the ankle height. With ankle 80 and length 400, z = 240 gives 0.5.
    const double t = std::clamp((z - p.ankleHeightMm) / (p.lengthMm - p.ankleHeightMm), 0.0, 1.0);
    return limbLerp(p.ankleRadiusMm, p.proximalRadiusMm, t);
}

vtkSmartPointer<vtkPolyData> MeshFactory::taperedLegWithFoot(const LegParams& p)
{
    // The calf leans back (its section centres move by lean * w(z) along y),
    // just enough that the points' y-z covariance vanishes: the leg's own
    // axes are then its principal axes, so aligning the scan to them keeps
    // every horizontal section horizontal.
    const auto sectionsFor = [&p](double lean) {
        std::vector<LimbSection> sections;
        for (int i = 0; i <= p.rings; ++i) {
            const double z = p.lengthMm * i / p.rings;
            // Below the ankle the front half of the section reaches forward, most at the sole.
            const double below = std::clamp(1.0 - z / p.ankleHeightMm, 0.0, 1.0);
            // The root makes the foot shrink slowly near the sole and fast at the ankle. With
            // ankle 80 and foot length 180, it reaches 180 forward at z = 0 and still 90 at z =
            // 60.
            const double forward = p.footLengthMm * std::sqrt(below);
            const double w = std::clamp((z - p.ankleHeightMm) / (p.lengthMm - p.ankleHeightMm), 0.0, 1.0);
            // Half of the reach widens the section and half moves its centre, so the back stays at
            // minus the leg radius, apart from the lean, and only the front extends.
            sections.push_back({z, legRadiusAt(p, z), legRadiusAt(p, z) + forward / 2.0, forward / 2.0 + lean * w});
        }
        return sections;
    };
    const auto covarianceYz = [&p](const std::vector<LimbSection>& sections) {
        // Sums over the same points that sweptLimb() will create, with the same angles. The count
        // starts at 1 for the fan's centre, whose z of 0 adds nothing to the other two sums.
        double n = 1.0, sy = sections.front().cy, sz = 0.0, syz = 0.0; // the sole's centre
        for (const LimbSection& s : sections)
            for (int j = 0; j < p.segments; ++j) {
                const double y = s.cy + s.ry * std::sin(2.0 * std::numbers::pi * j / p.segments);
                n += 1.0;
                sy += y;
                sz += s.z;
                syz += y * s.z;
            }
        return syz / n - (sy / n) * (sz / n);
    };
    // The covariance is affine in the lean.
    const double c0 = covarianceYz(sectionsFor(0.0));
    const double c1 = covarianceYz(sectionsFor(1.0));
    // Two samples fix the straight line, and its zero is the lean wanted: c0 = -30 and c1 = -20
    // give 3. It is a line because the lean enters y only as a term added to the centre.
    return sweptLimb(sectionsFor(-c0 / (c1 - c0)), p.segments, 0.0);
}

// Describes the shaft. Below the dome's rim it returns the distal radius, although the dome is
// narrower there.
double MeshFactory::residualLimbRadiusAt(const ResidualLimbParams& p, double z)
{
    const double t = std::clamp((z - p.distalRadiusMm) / (p.lengthMm - p.distalRadiusMm), 0.0, 1.0);
    return limbLerp(p.distalRadiusMm, p.proximalRadiusMm, t);
}

vtkSmartPointer<vtkPolyData> MeshFactory::residualLimb(const ResidualLimbParams& p)
{
    std::vector<LimbSection> sections;
    const int domeRings = std::max(4, p.rings / 5);
    for (int i = 1; i <= domeRings; ++i) { // the dome, from just above its pole to its rim
        // Goes up to a right angle, where radius and height both equal the distal radius and the
        // shaft takes over. With a distal radius of 40, an angle of 60 degrees gives a radius of
        // 34.6 at z = 20.
        const double angle = 0.5 * std::numbers::pi * i / domeRings;
        const double r = p.distalRadiusMm * std::sin(angle);
        sections.push_back({p.distalRadiusMm * (1.0 - std::cos(angle)), r, r, 0.0});
    }
    const int shaftRings = std::max(1, p.rings - domeRings);
    // Starts at 1 because the dome's last section already lies at the shaft's lower end; a second
    // one there would give triangles without area.
    for (int i = 1; i <= shaftRings; ++i) {
        const double z = limbLerp(p.distalRadiusMm, p.lengthMm, double(i) / shaftRings);
        const double r = residualLimbRadiusAt(p, z);
        sections.push_back({z, r, r, 0.0});
    }
    return sweptLimb(sections, p.segments, 0.0); // the fan closes the dome at its pole
}

double MeshFactory::forearmRadiusAt(const ForearmParams& p, double z)
{
    // Below the wrist this stays at the wrist radius; the hand's own widths come from
    // forearmWithHand().
    const double t = std::clamp((z - p.wristHeightMm) / (p.lengthMm - p.wristHeightMm), 0.0, 1.0);
    return limbLerp(p.wristRadiusMm, p.elbowRadiusMm, t);
}

vtkSmartPointer<vtkPolyData> MeshFactory::forearmWithHand(const ForearmParams& p)
{
    std::vector<LimbSection> sections;
    for (int i = 0; i <= p.rings; ++i) {
        const double z = p.lengthMm * i / p.rings;
        // From the wrist up the sections are circles; below it they are ellipses that meet the
        // wrist circle without a step.
        if (z >= p.wristHeightMm) {
            const double r = forearmRadiusAt(p, z);
            sections.push_back({z, r, r, 0.0});
            continue;
        }
        // t runs 0 at the fingertips to 1 at the wrist; the palm is widest in between.
        const double t = z / p.wristHeightMm;
        // The sine is 0 at both ends and 1 halfway, so the width starts at the wrist radius,
        // swells to the palm's and returns.
        const double rx = limbLerp(p.wristRadiusMm, p.palmHalfWidthMm, std::sin(std::numbers::pi * t));
        // Squaring keeps the hand thin for longer: halfway up, only a quarter of the way to the
        // wrist radius is done.
        const double ry = limbLerp(p.palmHalfThicknessMm, p.wristRadiusMm, t * t);
        sections.push_back({z, rx, ry, 0.0});
    }
    return sweptLimb(sections, p.segments, 0.0);
}

} // namespace testsupport

namespace testsupport {

vtkSmartPointer<vtkPolyData> MeshFactory::handWithFingers(const HandParams& p)
{
    // Half the gap is also the radius of the arc that joins two fingers.
    const double w = p.palmHalfWidth(), web = p.fingerGapMm / 2.0, h = p.thicknessMm / 2.0;
    const int layers = std::max(1, p.wallLayers);
    // The outline, counter-clockwise in (x, z), from the cut's left corner
    // down the left side, across the fingertips and webs, up the right side;
    // the last point is the cut's right corner (the cut itself has no wall).
    std::vector<std::array<double, 2>> outline;
    const auto line = [&](double x0, double z0, double x1, double z1) {
        // Pieces are at most cellMm long: 25 mm with a cell of 10 gives 3. A line of no length
        // still adds its start point.
        const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(x1 - x0, z1 - z0) / p.cellMm)));
        for (int i = 0; i < n; ++i) // the end point is the next piece's start
            outline.push_back({x0 + (x1 - x0) * i / n, z0 + (z1 - z0) * i / n});
    };
    line(-w, p.lengthMm, -w, 0.0);
    for (int k = 0; k < 4; ++k) {
        const double left = p.fingerCentreX(k) - p.fingerWidthMm / 2.0, right = left + p.fingerWidthMm;
        // The first finger's left side belongs to the hand's left edge drawn above, so only the
        // later fingers go down from the web.
        if (k > 0)
            line(left, p.fingerLengthMm, left, 0.0);
        line(left, 0.0, right, 0.0);
        if (k == 3) {
            line(right, 0.0, right, p.lengthMm);
            break;
        }
        line(right, 0.0, right, p.fingerLengthMm);
        // Doubling makes the number of steps even, so one point falls exactly on the top of the
        // arc.
        const int steps = std::max(4, static_cast<int>(std::ceil(std::numbers::pi * web / p.cellMm)) * 2);
        for (int i = 0; i < steps; ++i) { // the web over the gap, from the right edge of finger k
            // Stops one step before the far end of the arc, whose point is the start of the next
            // finger's left side.
            const double a = std::numbers::pi * i / steps;
            outline.push_back({right + web - web * std::cos(a), p.fingerLengthMm + web * std::sin(a)});
        }
    }
    outline.push_back({w, p.lengthMm});

    // Inside the outline by more than `margin`.
    const auto insideBy = [&](double x, double z, double margin) {
        if (std::abs(x) > w - margin || z < margin || z > p.lengthMm - margin)
            return false;
        for (int k = 0; k < 3; ++k) {
            // The middle of the gap after finger k. The gap is a straight slot topped by a half
            // disc, and the two tests below cover one each.
            const double gx = p.fingerCentreX(k) + p.fingerWidthMm / 2.0 + web;
            if ((z < p.fingerLengthMm && std::abs(x - gx) < web + margin)
                || std::hypot(x - gx, z - p.fingerLengthMm) < web + margin)
                return false;
        }
        return true;
    };
    vtkNew<vtkPoints> plane;
    plane->SetDataTypeToDouble();
    // The outline goes in before the interior points, so ids 0 to rim - 1 are the outline; the
    // boundary loop and the wall depend on it.
    for (const auto& q : outline)
        plane->InsertNextPoint(q[0], q[1], 0.0);
    // Fills the inside with a square grid. The margin of 0.7 cells keeps grid points off the
    // outline, where they would cause thin triangles.
    for (double z = p.cellMm / 2.0; z < p.lengthMm; z += p.cellMm)
        for (double x = -w + p.cellMm / 2.0; x < w; x += p.cellMm)
            if (insideBy(x, z, 0.7 * p.cellMm))
                plane->InsertNextPoint(x, z, 0.0);
    vtkNew<vtkPolyData> cloud, boundary;
    cloud->SetPoints(plane);
    vtkNew<vtkCellArray> loop;
    // The polygon closes itself from its last point to its first, along the cut.
    loop->InsertNextCell(static_cast<vtkIdType>(outline.size()));
    for (vtkIdType i = 0; i < static_cast<vtkIdType>(outline.size()); ++i)
        loop->InsertCellPoint(i);
    boundary->SetPoints(plane);
    boundary->SetPolys(loop);
    vtkNew<vtkDelaunay2D> delaunay;
    delaunay->SetInputData(cloud);
    // The boundary shares the cloud's point ids. It forces the outline's edges into the
    // triangulation and removes the triangles outside, which would otherwise fill the gaps between
    // the fingers.
    delaunay->SetSourceData(boundary);
    delaunay->Update();
    vtkPolyData* faces = delaunay->GetOutput();

    // Point ids: layer 0 (palm side) is every plane point, the top layer
    // again every plane point, the layers between only the outline's.
    const vtkIdType planeCount = plane->GetNumberOfPoints(), rim = static_cast<vtkIdType>(outline.size());
    std::vector<double> xyz;
    for (int side = 0; side < 2; ++side)
        for (vtkIdType i = 0; i < planeCount; ++i) {
            const double* q = plane->GetPoint(i);
            // The plane's second coordinate becomes z, and the thickness runs along y from -h to
            // h.
            xyz.insert(xyz.end(), {q[0], side == 0 ? -h : h, q[1]});
        }
    // With one layer this adds nothing. A thickness of 20 in 4 layers puts rings at y = -5, 0 and
    // 5.
    for (int l = 1; l < layers; ++l)
        for (vtkIdType i = 0; i < rim; ++i)
            xyz.insert(xyz.end(), {outline[i][0], -h + 2.0 * h * l / layers, outline[i][1]});
    // Ids of outline points are valid in any layer; interior points exist only in the first and
    // last.
    const auto at = [&](vtkIdType i, int layer) {
        if (layer == 0)
            return i;
        if (layer == layers)
            return planeCount + i;
        return 2 * planeCount + (layer - 1) * rim + i;
    };
    std::vector<vtkIdType> conn;
    for (vtkIdType c = 0; c < faces->GetNumberOfCells(); ++c) {
        vtkIdType n = 0;
        const vtkIdType* t = nullptr;
        faces->GetCellPoints(c, n, t);
        const double *a = plane->GetPoint(t[0]), *b = plane->GetPoint(t[1]), *d = plane->GetPoint(t[2]);
        // Counter-clockwise in (x, z) faces -y: the palm side keeps it, the back turns it.
        const bool ccw = (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0]) > 0.0;
        // Brings the corners into counter-clockwise order, whichever way the triangulation gave
        // them. The back then uses the same triangle with two corners exchanged.
        const vtkIdType u = ccw ? t[1] : t[2], v = ccw ? t[2] : t[1];
        conn.insert(conn.end(), {t[0], u, v, at(t[0], layers), at(v, layers), at(u, layers)});
    }
    // Ends before the last point, so no wall joins it to the first: the cut stays open as the
    // mesh's rim.
    for (vtkIdType i = 0; i + 1 < rim; ++i) // the wall, outward to the right of the outline
        for (int l = 0; l < layers; ++l) {
            const vtkIdType a = at(i, l), b = at(i + 1, l), c = at(i + 1, l + 1), d = at(i, l + 1);
            conn.insert(conn.end(), {a, d, c, a, c, b});
        }
    return assemble(xyz, conn, 3);
}

} // namespace testsupport

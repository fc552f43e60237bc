/*
 * Measures a finished helmet shell against a head scan: topology, volume, wall thickness,
 * clearance and whether the head can get in. measureRailShell drives it on a cleaned triangle copy
 * of the product and stops after the topology and product check if the shell is not watertight.
 * prepareShellWallContext then builds an outward-oriented mesh with one normal per triangle, and
 * the later measurements share that context. Rays are cast in parallel, each item writing its own
 * slot, and the results are gathered serially afterwards. Cell ids double as indices into the
 * normals, so the order of the triangles must be kept.
 */
#include "tools/helmet/geometry/RailShellMeasurement.h"

#include "scene/SegmentChains.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/geom/SurfaceSide.h"
#include "tools/helmet/geometry/HelmetMath.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticCellLocator.h>
#include <vtkStaticPointLocator.h>
#include <vtkTriangleFilter.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

namespace helmet {

namespace {

using Vec3 = std::array<double, 3>;

// Penetration up to this depth is tolerated: a vertex at −0.1 mm is no collision, one at −0.2 mm
// is. The same band decides noCompression.
constexpr double kCollisionBandMm = 0.15;
/// Closer than this a head vertex touches the shell (float coordinates round by ~1e-5 mm).
constexpr double kOnSurfaceMm = 1e-4;
constexpr double kMinWallMm = kHelmetMinWallMm;
// With fewer samples or vertices than these two limits, the wall or the clearance counts as not
// measured.
constexpr std::int32_t kMinWallSamples = 100;
constexpr std::size_t kMinClearanceVertices = 100;

Vec3 sub(const Vec3& a, const Vec3& b)
{
    Vec3 r {};
    vtkMath::Subtract(a.data(), b.data(), r.data());
    return r;
}

double dot(const Vec3& a, const Vec3& b)
{
    return vtkMath::Dot(a.data(), b.data());
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    Vec3 r {};
    vtkMath::Cross(a.data(), b.data(), r.data());
    return r;
}

double norm(const Vec3& a)
{
    return vtkMath::Norm(a.data());
}

Vec3 pointOf(vtkPoints* points, vtkIdType id)
{
    Vec3 p {};
    points->GetPoint(id, p.data());
    return p;
}

/// Union–find over point ids with path halving; a union hangs the second
/// root under the first.
class DisjointSets {
public:
    explicit DisjointSets(vtkIdType n)
        : parent_(static_cast<std::size_t>(n))
    {
        std::iota(parent_.begin(), parent_.end(), vtkIdType {0});
    }
    // Each step hangs x under its grandparent and moves there: in the chain 3 → 2 → 1 → 0, find(3)
    // links 3 to 1 and then reaches 0. It writes to parent_ even though it only looks up, so
    // threads must not share an instance.
    vtkIdType find(vtkIdType x)
    {
        while (parent_[static_cast<std::size_t>(x)] != x) {
            auto& p = parent_[static_cast<std::size_t>(x)];
            p = parent_[static_cast<std::size_t>(p)];
            x = p;
        }
        return x;
    }
    void unite(vtkIdType a, vtkIdType b)
    {
        const vtkIdType ra = find(a);
        const vtkIdType rb = find(b);
        if (ra != rb)
            parent_[static_cast<std::size_t>(rb)] = ra;
    }

private:
    std::vector<vtkIdType> parent_;
};

using Triangle = std::array<vtkIdType, 3>;

/// The cells of exactly three points, in cell order.
std::vector<Triangle> trianglesOf(vtkPolyData* mesh)
{
    std::vector<Triangle> triangles;
    vtkCellArray* polys = mesh->GetPolys();
    if (!polys)
        return triangles;
    triangles.reserve(static_cast<std::size_t>(polys->GetNumberOfCells()));
    auto it = vtk::TakeSmartPointer(polys->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        // The pointer is only good until the iterator moves on, so the three ids are copied. In a
        // mesh made of triangles alone, the position in the result equals the cell id.
        it->GetCurrentCell(npts, pts);
        if (npts == 3)
            triangles.push_back({pts[0], pts[1], pts[2]});
    }
    return triangles;
}

// Both directions of an edge give the same key: (5, 2) and (2, 5) both put 2 in the upper half and
// 5 in the lower. The ids must fit into 32 bits each, or the halves would overlap.
std::uint64_t edgeKey(vtkIdType a, vtkIdType b)
{
    const auto lo = static_cast<std::uint64_t>(std::min(a, b));
    const auto hi = static_cast<std::uint64_t>(std::max(a, b));
    return (lo << 32) | hi;
}

// Triangulates and joins points, so that triangles meeting at equal coordinates share point ids.
// The edge and component counts rely on shared ids. The input mesh is left unchanged.
vtkSmartPointer<vtkPolyData> cleanTriangleCopy(vtkPolyData* mesh)
{
    auto triangulate = vtkSmartPointer<vtkTriangleFilter>::New();
    triangulate->SetInputData(mesh);
    triangulate->PassVertsOff();
    triangulate->PassLinesOff();
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(triangulate->GetOutputPort());
    clean->PointMergingOn();
    // Zero tolerance joins only points with equal coordinates, so near but separate walls stay
    // apart.
    clean->SetTolerance(0.0);
    // Cells that collapse when their points merge must not come back as lines or points, since
    // only triangles are measured.
    clean->ConvertLinesToPointsOff();
    clean->ConvertPolysToLinesOff();
    clean->ConvertStripsToPolysOff();
    clean->Update();
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(clean->GetOutput());
    return copy;
}

/// Open edge loops, components and extents of the clean copy. Whether it is
/// a solid, its parts and triangles are the product check's, on the mesh as
/// it is exported.
void measureTopology(vtkPolyData* clean, const std::vector<Triangle>& triangles, HelmetRailFigures& rail)
{
    // The counters in `rail` are incremented and not reset, so they must be zero on entry.
    const vtkIdType n = clean->GetNumberOfPoints();
    std::unordered_map<std::uint64_t, std::int32_t> edgeUses;
    edgeUses.reserve(2 * triangles.size());
    DisjointSets components(n);
    for (const Triangle& t : triangles) {
        const std::array<std::pair<vtkIdType, vtkIdType>, 3> edges {{{t[0], t[1]}, {t[1], t[2]}, {t[0], t[2]}}};
        for (const auto& [a, b] : edges) {
            ++edgeUses[edgeKey(a, b)];
            components.unite(a, b);
        }
    }
    // Points that no triangle uses are their own roots and would each be counted as a component
    // without this mark.
    std::vector<unsigned char> used(static_cast<std::size_t>(n), 0);
    for (const Triangle& t : triangles)
        for (const vtkIdType corner : t)
            used[static_cast<std::size_t>(corner)] = 1;
    // Each set has exactly one point that is its own root, so counting roots counts the
    // components.
    for (vtkIdType i = 0; i < n; ++i)
        if (used[static_cast<std::size_t>(i)] && components.find(i) == i)
            ++rail.connectedComponents;

    DisjointSets loops(n);
    std::vector<unsigned char> onOpenEdge(static_cast<std::size_t>(n), 0);
    for (const auto& [key, uses] : edgeUses) {
        // An edge used by one triangle only is a border of the surface. Inner edges have two uses,
        // and edges with three or more are not open either.
        if (uses != 1)
            continue;
        // Takes the two point ids back out of the key built by edgeKey.
        const auto a = static_cast<vtkIdType>(key >> 32);
        const auto b = static_cast<vtkIdType>(key & 0xffffffffULL);
        // Open edges that share a point fall into one set, so two holes that touch at a corner
        // count as one loop.
        loops.unite(a, b);
        onOpenEdge[static_cast<std::size_t>(a)] = 1;
        onOpenEdge[static_cast<std::size_t>(b)] = 1;
    }
    for (vtkIdType i = 0; i < n; ++i)
        if (onOpenEdge[static_cast<std::size_t>(i)] && loops.find(i) == i)
            ++rail.openEdgeLoops;

    double bounds[6];
    clean->GetBounds(bounds);
    rail.extentX = bounds[1] - bounds[0];
    rail.extentY = bounds[3] - bounds[2];
    rail.extentZ = bounds[5] - bounds[4];
}

// Six times the signed volume of the tetrahedron from the coordinate origin to the triangle. Over
// a closed, consistently wound surface the parts outside cancel, and the sum is positive when the
// normals point outwards.
double signedVolume6(const Vec3& p0, const Vec3& p1, const Vec3& p2)
{
    return dot(p0, cross(p1, p2));
}

vtkSmartPointer<vtkStaticCellLocator> cellLocatorOf(vtkPolyData* mesh)
{
    mesh->BuildCells(); // cell access from the worker threads must not build lazily
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    return locator;
}

Vec3 boundsCentre(vtkPolyData* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    return {0.5 * (b[0] + b[1]), 0.5 * (b[2] + b[3]), 0.5 * (b[4] + b[5])};
}

/// Parallel loop over [0, n) in chunks, each chunk with its own generic cell.
template <typename Body>
void forEachWithCell(std::size_t n, const Body& body)
{
    // Bodies run at the same time, so each may write only to data belonging to its own index. The
    // generic cell is scratch space for the locator calls and cannot be shared between threads,
    // hence one per chunk.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 256), [&](const tbb::blocked_range<std::size_t>& range) {
        auto cell = vtkSmartPointer<vtkGenericCell>::New();
        for (std::size_t i = range.begin(); i != range.end(); ++i)
            body(i, cell.Get());
    });
}

/// The first face hit by the segment from `origin` + a·`direction` to
/// `origin` + b·`direction` (tolerance 1e-6): its cell id and the hit point;
/// -1 when none, or when the id has no face normal.
vtkIdType castRay(vtkStaticCellLocator* locator, const ShellWallContext& context, const Vec3& origin,
    const Vec3& direction, double a, double b, vtkGenericCell* cell, Vec3& hit)
{
    // a and b are signed distances when `direction` is a unit vector. Negative values run against
    // it, as the wall measurement does to look into the material.
    double from[3] = {origin[0] + a * direction[0], origin[1] + a * direction[1], origin[2] + a * direction[2]};
    double to[3] = {origin[0] + b * direction[0], origin[1] + b * direction[1], origin[2] + b * direction[2]};
    double t = 0.0, pcoords[3];
    int subId = 0;
    vtkIdType hitCell = -1;
    // Callers use the returned id as an index into faceNormals without a further check, so an id
    // beyond that array is reported as a miss.
    if (!locator->IntersectWithLine(from, to, 1e-6, t, hit.data(), pcoords, subId, hitCell, cell) || hitCell < 0
        || static_cast<std::size_t>(hitCell) >= context.faceNormals.size())
        return -1;
    return hitCell;
}

/// Crossings of the shell along the ray from `origin` in the unit
/// `direction` out to `length` mm, each crossing once (hits closer than
/// 1e-4 mm along the ray are one crossing, as where two faces share an edge).
int crossingsAlong(vtkStaticCellLocator* locator, const ShellWallContext& context, const Vec3& origin,
    const Vec3& direction, double length, vtkGenericCell* cell)
{
    // Bounds the loop on a surface with very many crossings; counting stops there.
    constexpr int kMaxCrossings = 256;
    int crossings = 0;
    double from = 0.0;
    Vec3 hit {};
    while (crossings < kMaxCrossings && from < length) {
        if (castRay(locator, context, origin, direction, from, length, cell, hit) < 0)
            break;
        ++crossings;
        // The next cast starts just past the last hit, measured from the ray's origin: a hit at 5
        // mm continues from 5.0001 mm. Without the step the same face would be found again.
        from = norm(sub(hit, origin)) + 1e-4;
    }
    return crossings;
}

/// Whether `p` lies in the material by the parity of the crossings along
/// `u` and two rays tilted about 10° from it (the majority of the three),
/// out to `length` mm: a judgement of the whole surface, which a folded
/// sliver next to the point cannot turn.
bool insideByParity(vtkStaticCellLocator* locator, const ShellWallContext& context, const Vec3& p,
    const Vec3& u, double length, vtkGenericCell* cell)
{
    // The helper axis must not be nearly parallel to u, or the cross product would be close to
    // zero and could not be normalised. It switches to y once u is within about 26° of the x axis.
    Vec3 side = std::abs(u[0]) < 0.9 ? Vec3 {1.0, 0.0, 0.0} : Vec3 {0.0, 1.0, 0.0};
    Vec3 a = cross(u, side);
    const double la = norm(a);
    a = {a[0] / la, a[1] / la, a[2] / la};
    // u and a are perpendicular unit vectors, so b has unit length without normalising.
    const Vec3 b = cross(u, a);
    int odd = 0;
    // The zero tilt casts along u itself.
    for (const Vec3& tilt : {Vec3 {0.0, 0.0, 0.0}, a, b}) {
        Vec3 d {u[0] + 0.18 * tilt[0], u[1] + 0.18 * tilt[1], u[2] + 0.18 * tilt[2]};
        const double ld = norm(d);
        d = {d[0] / ld, d[1] / ld, d[2] / ld};
        // A ray that leaves the material crosses the surface an odd number of times; from outside,
        // every entry is matched by an exit. Counts of 1, 1 and 2 give two odd rays, so the point
        // is inside.
        odd += crossingsAlong(locator, context, p, d, length, cell) % 2;
    }
    return odd >= 2;
}

// Uses x and y only, and the absolute value makes the direction of the loop irrelevant. A repeated
// last point adds an edge of zero length and does not change the area.
double shoelaceArea(const ShellSectionLoop& loop)
{
    double twice = 0.0;
    const std::size_t n = loop.points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& a = loop.points[i];
        const Vec3& b = loop.points[(i + 1) % n];
        twice += a[0] * b[1] - b[0] * a[1];
    }
    return 0.5 * std::abs(twice);
}

/// Winding number of the loop's points (closed by its last edge) around (x, y).
int windingNumber(const ShellSectionLoop& loop, double x, double y)
{
    int winding = 0;
    const std::size_t n = loop.points.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec3& a = loop.points[i];
        const Vec3& b = loop.points[(i + 1) % n];
        // Positive when (x, y) lies to the left of the edge from a to b.
        const double side = (b[0] - a[0]) * (y - a[1]) - (x - a[0]) * (b[1] - a[1]);
        // An edge includes its lower end and excludes its upper one, so a corner exactly at height
        // y is not counted twice. Upward edges to the right of the point add one and downward ones
        // take one away.
        if (a[1] <= y) {
            if (b[1] > y && side > 0.0)
                ++winding;
        } else if (b[1] <= y && side < 0.0) {
            --winding;
        }
    }
    return winding;
}

// An open polyline surrounds nothing here, although windingNumber would close it with a last edge.
bool surrounds(const ShellSectionLoop& loop, double x, double y)
{
    return loop.closed && loop.points.size() >= 2 && windingNumber(loop, x, y) != 0;
}

} // namespace

// Makes the winding uniform, turns each connected component outwards by the sign of its volume,
// then builds the normals and a new mesh from those triangles. The context is reset first, so
// after a failure it holds no mesh and the measurements return early.
bool prepareShellWallContext(vtkPolyData* mesh, ShellWallContext& context)
{
    context = ShellWallContext {};
    if (!mesh)
        return false;
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(mesh);
    normals->SplittingOff(); // splitting would cut the components apart at sharp edges
    // Gives neighbouring triangles the same winding, so that one sign can decide for a whole
    // component below.
    normals->ConsistencyOn();
    // Orientation is left to the volume test below.
    normals->AutoOrientNormalsOff();
    normals->NonManifoldTraversalOn();
    normals->ComputeCellNormalsOff();
    normals->Update();
    vtkPolyData* out = normals->GetOutput();
    if (!out || out->GetNumberOfPoints() == 0 || out->GetNumberOfCells() == 0)
        return false;
    std::vector<Triangle> triangles = trianglesOf(out);
    if (triangles.empty())
        return false;
    vtkPoints* points = out->GetPoints();
    const vtkIdType n = out->GetNumberOfPoints();

    DisjointSets components(n);
    for (const Triangle& t : triangles) {
        // Two unions are enough to join three corners.
        components.unite(t[0], t[1]);
        components.unite(t[1], t[2]);
    }
    // Six times the signed volume per component, keyed by its root. Only the sign is used.
    std::unordered_map<vtkIdType, double> volume;
    for (const Triangle& t : triangles)
        volume[components.find(t[0])] += signedVolume6(pointOf(points, t[0]), pointOf(points, t[1]), pointOf(points, t[2]));
    // Swapping two corners reverses a triangle's normal. Every triangle of a component with
    // negative volume is turned, so its uniform winding is kept.
    for (Triangle& t : triangles)
        if (volume[components.find(t[0])] < 0.0)
            std::swap(t[1], t[2]);

    // A triangle without area keeps this default normal, so the array still has one entry per
    // triangle.
    context.faceNormals.resize(triangles.size(), Vec3 {0.0, 0.0, 1.0});
    context.vertexNormals.assign(static_cast<std::size_t>(n), Vec3 {0.0, 0.0, 0.0});
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->AllocateExact(static_cast<vtkIdType>(triangles.size()), 3 * static_cast<vtkIdType>(triangles.size()));
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const Triangle& t = triangles[i];
        const Vec3 p0 = pointOf(points, t[0]);
        // The length of c is twice the triangle's area. Adding it unnormalised to the corners
        // weights each vertex normal by area, so slivers hardly tilt it.
        const Vec3 c = cross(sub(pointOf(points, t[1]), p0), sub(pointOf(points, t[2]), p0));
        const double length = norm(c);
        if (length > 0.0)
            context.faceNormals[i] = {c[0] / length, c[1] / length, c[2] / length};
        for (vtkIdType id : t)
            for (int k = 0; k < 3; ++k)
                context.vertexNormals[static_cast<std::size_t>(id)][static_cast<std::size_t>(k)] += c[static_cast<std::size_t>(k)];
        // Cells go in the same order as faceNormals is filled, which lets a hit cell id index the
        // normals.
        cells->InsertNextCell(3, t.data());
    }
    for (Vec3& v : context.vertexNormals) {
        // A vertex without usable triangles keeps a zero vector.
        const double length = norm(v);
        if (length > 0.0)
            v = {v[0] / length, v[1] / length, v[2] / length};
    }
    auto pointsCopy = vtkSmartPointer<vtkPoints>::New();
    pointsCopy->DeepCopy(points);
    context.mesh = vtkSmartPointer<vtkPolyData>::New();
    context.mesh->SetPoints(pointsCopy);
    context.mesh->SetPolys(cells);
    std::unordered_map<vtkIdType, int> roots;
    // The map keeps one entry per distinct root, so its size is the number of components.
    for (const Triangle& t : triangles)
        roots.emplace(components.find(t[0]), 0);
    context.componentCount = static_cast<std::int32_t>(roots.size());
    return true;
}

double shellEnclosedVolumeCc(const ShellWallContext& context)
{
    if (!context.mesh)
        return 0.0;
    vtkPoints* points = context.mesh->GetPoints();
    double sum = 0.0;
    for (const Triangle& t : trianglesOf(context.mesh))
        sum += signedVolume6(pointOf(points, t[0]), pointOf(points, t[1]), pointOf(points, t[2]));
    // The sum is six times the volume in mm³. A cube of 100 mm sums to 6,000,000, which gives
    // 1,000,000 mm³ or 1000 cc.
    return std::abs(sum / 6.0) / 1000.0;
}

// Casts a ray from the centre of sampled triangles through the wall to the opposite face, then
// reports the smallest local median of those distances. `samples` and `lidSkipped` are filled even
// when too few samples make it return false; minWallMm is then 0.
bool measureShellWallThickness(const ShellWallContext& context, const std::vector<LidSeatBox>& lidSeats,
    double& minWallMm, std::int32_t& samples, std::int32_t& lidSkipped, std::array<double, 3>* thinnestAt)
{
    minWallMm = 0.0;
    samples = 0;
    lidSkipped = 0;
    if (!context.mesh || context.mesh->GetNumberOfCells() == 0)
        return false;
    vtkPolyData* mesh = context.mesh;
    auto locator = cellLocatorOf(mesh);
    const auto cellCount = static_cast<std::size_t>(mesh->GetNumberOfCells());
    const std::size_t limit = std::min(cellCount, context.faceNormals.size());
    // Large meshes are thinned out: 100000 cells keep stride 1, while 300000 take every fifth cell
    // and give 60000 slots.
    std::size_t stride = cellCount / 60000;
    if (stride < 2)
        stride = 1;
    const Vec3 centre = boundsCentre(mesh);

    // Per sampled cell: NaN = no sample, -1 = lid-skipped, else the thickness.
    constexpr double kLidSkipped = -1.0;
    // Rounds up so the last partial stride gets a slot: 10 cells at stride 3 use cells 0, 3, 6 and
    // 9.
    const std::size_t slots = (limit + stride - 1) / stride;
    std::vector<double> thickness(slots, std::numeric_limits<double>::quiet_NaN());
    std::vector<Vec3> at(slots);
    // The context holds triangles only, so a triangle's index is its cell id.
    const std::vector<Triangle> triangles = trianglesOf(mesh);
    vtkPoints* points = mesh->GetPoints();
    forEachWithCell(slots, [&](std::size_t k, vtkGenericCell* cell) {
        const auto id = static_cast<vtkIdType>(k * stride);
        if (static_cast<std::size_t>(id) >= triangles.size())
            return;
        const Triangle& tri = triangles[static_cast<std::size_t>(id)];
        Vec3 c {0.0, 0.0, 0.0};
        for (vtkIdType j : tri) {
            const Vec3 p = pointOf(points, j);
            for (int a = 0; a < 3; ++a)
                c[static_cast<std::size_t>(a)] += p[static_cast<std::size_t>(a)] / 3.0;
        }
        const Vec3 d = sub(c, centre);
        const double dLength = norm(d);
        const Vec3& n = context.faceNormals[static_cast<std::size_t>(id)];
        // Keeps faces whose normal lies within about 53° of the line through the box centre, in
        // either direction. Rim and edge faces point sideways, and a ray from them would not cross
        // the wall.
        if (dLength < 1e-9 || std::abs(dot(d, n)) < 0.6 * dLength)
            return;
        // Seats are tested after the direction filter, so lidSkipped counts only faces that would
        // otherwise have been tried.
        for (const LidSeatBox& seat : lidSeats)
            if (seat.contains(c.data())) {
                thickness[k] = kLidSkipped;
                return;
            }
        Vec3 hit {};
        // Runs against the outward normal, into the material. The 0.01 mm offset keeps the ray
        // from hitting the face it starts on, and faces more than 40 mm away are ignored.
        const vtkIdType hitCell = castRay(locator, context, c, n, -0.01, -40.0, cell, hit);
        // The opposite side of a wall faces roughly the other way. A hit whose normal is more than
        // about 46° off the exact opposite is no wall thickness and is dropped.
        if (hitCell < 0 || dot(context.faceNormals[static_cast<std::size_t>(hitCell)], n) > -0.7)
            return;
        thickness[k] = norm(sub(hit, c));
        at[k] = c;
    });

    std::vector<double> values;
    auto samplePoints = vtkSmartPointer<vtkPoints>::New();
    for (std::size_t k = 0; k < slots; ++k) {
        if (std::isnan(thickness[k]))
            continue;
        // The marker is stored unchanged and a measured distance is never negative, so the exact
        // comparison holds.
        if (thickness[k] == kLidSkipped) {
            ++lidSkipped;
            continue;
        }
        // Value and point are added together, so a point id in the cloud below is also the index
        // into `values`.
        values.push_back(thickness[k]);
        samplePoints->InsertNextPoint(at[k].data());
    }
    samples = static_cast<std::int32_t>(values.size());
    if (samples < kMinWallSamples)
        return false;

    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(samplePoints);
    auto pointLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
    pointLocator->SetDataSet(cloud);
    pointLocator->BuildLocator();
    // The median over the samples within 5 mm stands for each place, so one stray short ray cannot
    // set the minimum: 0.3, 2.1 and 2.2 give 2.1. The large start value marks places without a
    // median.
    std::vector<double> medians(values.size(), 1e30);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, values.size(), 256),
        [&](const tbb::blocked_range<std::size_t>& range) {
            auto ids = vtkSmartPointer<vtkIdList>::New();
            std::vector<double> near;
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                double p[3];
                samplePoints->GetPoint(static_cast<vtkIdType>(i), p);
                pointLocator->FindPointsWithinRadius(5.0, p, ids);
                near.clear();
                for (vtkIdType j = 0; j < ids->GetNumberOfIds(); ++j)
                    near.push_back(values[static_cast<std::size_t>(ids->GetId(j))]);
                medians[i] = selectMedian(near, 1e30);
            }
        });
    const auto smallest = std::min_element(medians.begin(), medians.end());
    if (*smallest >= 1e29)
        return false;
    minWallMm = *smallest;
    // The position in `medians` is the sample's point id. thinnestAt stays untouched on every path
    // that returns false.
    if (thinnestAt)
        samplePoints->GetPoint(smallest - medians.begin(), thinnestAt->data());
    return true;
}

// Gives each head vertex near the shell a signed gap, negative inside the material, and sums up
// the result. The report is returned in its initial state when fewer than 100 vertices can be
// measured, and `perVertex` is then not written.
validation::FitReport measureHeadClearance(
    const ShellWallContext& context, vtkPolyData* head, std::vector<double>* perVertex)
{
    validation::FitReport report;
    if (!context.mesh || context.mesh->GetNumberOfCells() == 0 || !head || head->GetNumberOfPoints() == 0)
        return report;
    vtkPolyData* mesh = context.mesh;
    auto locator = cellLocatorOf(mesh);
    const geom::SurfaceSide side(mesh);
    const Vec3 centre = boundsCentre(mesh);
    double box[6];
    mesh->GetBounds(box);
    // Vertices more than 5 mm outside the shell's box are skipped and stay NaN.
    for (int a = 0; a < 3; ++a) {
        box[2 * a] -= 5.0;
        box[2 * a + 1] += 5.0;
    }
    // Rays for the parity reach past the shell's box from anywhere inside it.
    const double reach = 2.0
        * std::sqrt((box[1] - box[0]) * (box[1] - box[0]) + (box[3] - box[2]) * (box[3] - box[2])
            + (box[5] - box[4]) * (box[5] - box[4]));
    const auto n = static_cast<std::size_t>(head->GetNumberOfPoints());
    std::vector<double> clearance(n, std::numeric_limits<double>::quiet_NaN());
    vtkPoints* headPoints = head->GetPoints();
    forEachWithCell(n, [&](std::size_t i, vtkGenericCell* cell) {
        Vec3 p = pointOf(headPoints, static_cast<vtkIdType>(i));
        if (p[0] < box[0] || p[0] > box[1] || p[1] < box[2] || p[1] > box[3] || p[2] < box[4] || p[2] > box[5])
            return;
        const Vec3 d = sub(p, centre);
        const double length = norm(d);
        if (length < 1e-9)
            return;
        // Looks outwards from the middle of the shell, the way from the head to the wall around
        // it.
        const Vec3 u {d[0] / length, d[1] / length, d[2] / length};
        Vec3 hit {};
        const vtkIdType hitCell = castRay(locator, context, p, u, -0.2, 30.0, cell, hit);
        // No wall within 30 mm in this direction, for example below the rim: the vertex is left
        // unmeasured, not counted as clear.
        if (hitCell < 0)
            return;
        // The ray's hit is a point of the surface, so the true closest distance cannot exceed w.
        // The search below uses it as its radius, with 0.5 mm to spare.
        const double w = norm(sub(p, hit));
        Vec3 closest = hit;
        double dist2 = 0.0;
        vtkIdType closestCell = -1;
        int subId = 0, inside = 0;
        double gap = w;
        if (locator->FindClosestPointWithinRadius(p.data(), w + 0.5, closest.data(), cell, closestCell, subId, dist2, inside)
                >= 0
            && closestCell >= 0)
            gap = std::sqrt(dist2);
        else {
            closest = hit;
            closestCell = hitCell;
        }
        // The side is judged at the closest point, where the gap is measured.
        // The ray starts 0.2 mm behind the vertex, so the face it meets first
        // may lie behind or ahead of it: a vertex short of the inner face by
        // less than that is clear, not in the material. A vertex on the
        // surface (within rounding) counts as touching.
        // A face the side test puts the vertex behind may be a folded
        // sliver of near zero area beside the true surface: the parity of
        // the crossings out of the shell has the last word.
        const bool inMaterial = gap < kOnSurfaceMm
            || (side.side(p, closestCell, closest) < 0.0
                && insideByParity(locator, context, p, u, reach, cell));
        // The sign carries the side and the size the distance, so the smallest value is the
        // deepest penetration, or the tightest gap if nothing penetrates.
        clearance[i] = inMaterial ? -gap : gap;
    });

    std::vector<double> measured;
    double lowest = std::numeric_limits<double>::infinity();
    vtkIdType lowestAt = -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(clearance[i]))
            continue;
        measured.push_back(clearance[i]);
        if (clearance[i] < lowest) {
            lowest = clearance[i];
            lowestAt = static_cast<vtkIdType>(i);
        }
    }
    // Too few vertices near the shell would make the minimum and median meaningless.
    if (measured.size() < kMinClearanceVertices)
        return report;

    const std::vector<double> areas = validation::vertexAreas(head);
    for (std::size_t i = 0; i < n; ++i) {
        const double c = clearance[i];
        // Skips unmeasured vertices as well as those within the tolerated band.
        if (!std::isfinite(c) || c >= -kCollisionBandMm)
            continue;
        ++report.collisionCount;
        report.deepestMm = std::max(report.deepestMm, -c);
        // Each colliding vertex adds its own share of the head's surface, so the area does not
        // depend on how densely the scan is sampled.
        report.collisionAreaMm2 += areas[i];
    }
    report.minClearanceMm = lowest;
    const auto middle = static_cast<std::ptrdiff_t>(measured.size() / 2);
    // Reorders `measured` only; `clearance` keeps the vertex order for the caller. For an even
    // count this takes the upper of the two middle values: index 50 of 100.
    std::nth_element(measured.begin(), measured.begin() + middle, measured.end());
    report.medianClearanceMm = measured[static_cast<std::size_t>(middle)];
    report.valid = true;
    // With a collision present, the lowest clearance is also the deepest one, so lowestAt is the
    // vertex that deepestMm was measured at.
    if (report.collisionCount > 0)
        report.findings.push_back({2, "COLLISION", "Kabuk kafaya giriyor (baskı) — basılamaz.", report.deepestMm,
            pointOf(headPoints, lowestAt)});
    // Moved out last, since the loops above still read it. Unmeasured vertices appear as NaN.
    if (perVertex)
        *perVertex = std::move(clearance);
    return report;
}

// Returns one loop for each polyline of the section that has at least three points. Open ones are
// kept and marked, so callers must look at `closed`.
std::vector<ShellSectionLoop> sliceShellAtHeight(vtkPolyData* mesh, double z)
{
    std::vector<ShellSectionLoop> loops;
    if (!mesh || mesh->GetNumberOfCells() == 0)
        return loops;
    const vtkSmartPointer<vtkPolyData> joined = mesh::horizontalSectionLines(mesh, z);
    vtkPolyData* section = joined;
    polydata_cells::forEachCell(section, [&](vtkIdType npts, const vtkIdType* pts) {
        if (npts < 3)
            return;
        ShellSectionLoop loop;
        loop.points.reserve(static_cast<std::size_t>(npts));
        for (vtkIdType j = 0; j < npts; ++j)
            loop.points.push_back(pointOf(section->GetPoints(), pts[j]));
        // A closed polyline repeats its first point id at the end, and the repeated point stays in
        // `points`.
        loop.closed = pts[0] == pts[npts - 1];
        loops.push_back(std::move(loop));
    });
    return loops;
}

// Compares the head's width with the shell's opening near the rim. Only if the head does not fit,
// or no opening is found, does it look for closed rings further up.
void checkDonningBySections(const ShellWallContext& context, vtkPolyData* head, HelmetShellCheck& shell)
{
    if (!context.mesh || !head || head->GetNumberOfPoints() == 0)
        return;
    double shellBounds[6];
    context.mesh->GetBounds(shellBounds);
    // The cut lies 3 mm above the lowest point of the shell, so that it crosses the wall and does
    // not graze the edge.
    const double z0 = shellBounds[4] + 3.0;
    double minX = std::numeric_limits<double>::infinity(), maxX = -minX;
    double minY = minX, maxY = -minX, top = -minX;
    bool any = false;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        // Neck and shoulders below the cut do not have to pass through the opening.
        if (p[2] < z0)
            continue;
        any = true;
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
        top = std::max(top, p[2]);
    }
    if (!any)
        return;
    // The middle of the head's box serves as the test point for which loops run around the head.
    const double cx = 0.5 * (minX + maxX);
    const double cy = 0.5 * (minY + maxY);

    const ShellSectionLoop* opening = nullptr;
    double openingArea = std::numeric_limits<double>::infinity();
    const std::vector<ShellSectionLoop> rim = sliceShellAtHeight(context.mesh, z0);
    for (const ShellSectionLoop& loop : rim) {
        if (!surrounds(loop, cx, cy))
            continue;
        const double area = shoelaceArea(loop);
        // A cut through the wall has an inner and an outer loop around the head. The smaller one
        // bounds the free opening.
        if (area < openingArea) {
            openingArea = area;
            opening = &loop;
        }
    }
    shell.donningAssessed = true;
    shell.donningUndercutMm = 0.0;
    if (opening) {
        double ox0 = std::numeric_limits<double>::infinity(), ox1 = -ox0, oy0 = ox0, oy1 = -ox0;
        for (const Vec3& p : opening->points) {
            ox0 = std::min(ox0, p[0]);
            ox1 = std::max(ox1, p[0]);
            oy0 = std::min(oy0, p[1]);
            oy1 = std::max(oy1, p[1]);
        }
        // The head may be up to 3 mm wider than the opening in x and in y. A head 160 mm wide and
        // an opening of 155 mm leave an undercut of 2 mm.
        shell.donningUndercutMm = std::max({0.0, (maxX - minX) - (ox1 - ox0) - 3.0, (maxY - minY) - (oy1 - oy0) - 3.0});
        // The head passes the rim, so no levels are counted, and donningClosedRingLevels and
        // donningOpen keep the values they came with.
        if (shell.donningUndercutMm <= 0.0)
            return;
    }

    std::int32_t closedLevels = 0;
    // Steps of 3 mm up to the top of the head: if the top is 10 mm above z0, the levels are 0, 3,
    // 6 and 9 mm.
    for (int k = 0;; ++k) {
        const double z = z0 + 3.0 * k;
        if (z > top + 1e-6)
            break;
        const std::vector<ShellSectionLoop> loops = sliceShellAtHeight(context.mesh, z);
        if (std::any_of(loops.begin(), loops.end(), [&](const ShellSectionLoop& l) { return surrounds(l, cx, cy); }))
            ++closedLevels;
    }
    // A single level with a closed ring around the head's middle is enough to make the shell not
    // open.
    shell.donningClosedRingLevels = closedLevels;
    shell.donningOpen = closedLevels == 0;
}

// Puts the boxes of the lid seats first and then those stated on the product itself, without
// removing duplicates.
std::vector<mesh::ThinByDesignBox> helmetThinByDesign(vtkPolyData* product, const std::vector<LidSeatBox>& lidSeats)
{
    std::vector<mesh::ThinByDesignBox> boxes(lidSeats.begin(), lidSeats.end());
    const std::vector<mesh::ThinByDesignBox> stated = mesh::statedThinByDesign(product);
    boxes.insert(boxes.end(), stated.begin(), stated.end());
    return boxes;
}

// Runs all measurements in the order they depend on each other. `ok` says that the measurement
// ran, not that the shell passed; the verdicts are in `shell`, `rail` and `fit`.
RailMeasurement measureRailShell(vtkPolyData* product, vtkPolyData* head, const std::vector<LidSeatBox>& lidSeats)
{
    RailMeasurement result;
    if (!product || product->GetNumberOfPoints() == 0 || product->GetNumberOfCells() == 0) {
        result.error = "hel_err_rail_no_mesh";
        return result;
    }
    if (!head || head->GetNumberOfPoints() == 0) {
        result.error = "hel_err_rail_no_scan";
        return result;
    }
    vtkSmartPointer<vtkPolyData> clean = cleanTriangleCopy(product);
    if (clean->GetNumberOfCells() == 0) {
        result.error = "hel_err_rail_no_mesh";
        return result;
    }
    result.shell.ok = true;
    // Must be set before the product check below, which takes these boxes as a parameter.
    result.rail.thinByDesign = helmetThinByDesign(product, lidSeats);
    measureTopology(clean, trianglesOf(clean), result.rail);
    // The check gets the product as it came in, while the topology above is counted on the cleaned
    // copy.
    recordProductCheck(mesh::checkProductMesh(product, helmetProductCheckParams(result.rail.thinByDesign)),
        result.shell, result.rail);
    // Volume, inside tests and wall rays need a closed surface. An open shell therefore ends here
    // with ok = true and the later figures not filled in.
    if (!result.shell.watertight) {
        result.ok = true;
        return result;
    }

    ShellWallContext context;
    if (!prepareShellWallContext(clean, context)) {
        result.error = "hel_err_rail_no_mesh";
        return result;
    }
    result.shellComponents = context.componentCount;
    result.rail.enclosedVolumeCc = shellEnclosedVolumeCc(context);

    double minWall = 0.0;
    std::int32_t lidSkipped = 0;
    std::array<double, 3> thinnestAt {0.0, 0.0, 0.0};
    const bool wallMeasured
        = measureShellWallThickness(context, lidSeats, minWall, result.wallSamples, lidSkipped, &thinnestAt);
    result.shell.minWallAt = thinnestAt;
    // Tells readers whether minWallAt is a real place or just the zero it was initialised with.
    result.shell.minWallAtKnown = wallMeasured;
    // All seats are counted as soon as one wall sample fell into any of them; none are counted
    // otherwise.
    result.rail.lockCount = lidSkipped > 0 ? static_cast<std::int32_t>(lidSeats.size()) : 0;
    // A wall that could not be measured does not pass, and its thickness is reported as 0.
    result.shell.minWallOk = wallMeasured && minWall >= kMinWallMm;
    result.shell.minWallMm = wallMeasured ? minWall : 0.0;

    result.fit = measureHeadClearance(context, head, &result.headClearanceMm);
    // Needs a valid clearance report, so a head that could not be measured does not pass as free
    // of compression.
    result.shell.noCompression = result.fit.valid && result.fit.minClearanceMm >= -kCollisionBandMm;
    result.shell.minClearanceMm = result.fit.valid ? result.fit.minClearanceMm : 0.0;

    checkDonningBySections(context, head, result.shell);
    result.shell.volumeChecked = false;
    result.ok = true;
    return result;
}

} // namespace helmet

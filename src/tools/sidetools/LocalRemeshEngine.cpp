/*
 * Splits long edges and collapses short ones under a brush, in a working copy of the mesh. The
 * first stamp builds the copy; each stamp then gathers vertices, adds coverage, gathers the
 * triangles around them, picks the edges it may change and records its edits in a result. That
 * result is replayed on the live polydata, and results must be applied in the order they were
 * computed, because both sides number new points and cells by appending. During a stroke nothing
 * is erased from the copy: triangles are only marked dead, so indices stay valid. The compact mesh
 * is written from the copy, or from the live mesh, at the end.
 */
#include "tools/sidetools/LocalRemeshEngine.h"

#include "scene/GeometryInputChecks.h"
#include "tools/sculpt/Brush.h"
#include "tools/sculpt/SculptSpatialIndex.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticPointLocator.h>
#include <vtkUnsignedCharArray.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace {

using RemeshPoint = std::array<double, 3>;

constexpr double kRemeshStampSpacing = 0.12; ///< of the radius
constexpr double kMinTargetLength = 0.05; ///< mm
// With a target of 1 mm, edges from 0.8 to 1.333 mm are left alone.
constexpr double kSplitAbove = 4.0 / 3.0; ///< of the target
constexpr double kCollapseBelow = 0.8; ///< of the target

// Gives the same key for both directions of an edge: (5,2) and (2,5) both put 2 in the high half
// and 5 in the low half. Ids must fit in 32 bits, since findCandidates takes the halves apart
// again.
std::uint64_t remeshEdgeKey(vtkIdType u, vtkIdType v)
{
    return (static_cast<std::uint64_t>(std::min(u, v)) << 32) ^ static_cast<std::uint64_t>(std::max(u, v));
}

RemeshPoint minus(const RemeshPoint& a, const RemeshPoint& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

RemeshPoint cross(const RemeshPoint& a, const RemeshPoint& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

double dot(const RemeshPoint& a, const RemeshPoint& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double distanceOf(const RemeshPoint& a, const RemeshPoint& b)
{
    const RemeshPoint d = minus(a, b);
    return std::sqrt(dot(d, d));
}

RemeshPoint midpoint(const RemeshPoint& a, const RemeshPoint& b)
{
    return {(a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5, (a[2] + b[2]) * 0.5};
}

} // namespace

/// Use count and the first two triangles of an edge in the patch.
struct LocalRemeshEngine::EdgeUse {
    // Goes on past 2 where more triangles share the edge, though only two sides are stored. Edges
    // with a count other than 2 are neither split nor collapsed.
    int count = 0;
    std::int32_t side0 = -1;
    std::int32_t side1 = -1;
};

// An edge the stamp may change, with its length at the time of the census. In a collapse `a` is
// the end that survives.
struct LocalRemeshEngine::Candidate {
    vtkIdType a = 0;
    vtkIdType b = 0;
    double length = 0.0;
};

LocalRemeshEngine::LocalRemeshEngine() = default;
LocalRemeshEngine::~LocalRemeshEngine() = default;

// Clearing prepared_ makes the next stamp rebuild the working copy, and clearing hasLastStamp
// keeps that stamp from being refused for lying close to the previous stroke's last one. The
// vertex and triangle arrays keep their old contents until the rebuild overwrites them.
void LocalRemeshEngine::resetStroke()
{
    prepared_ = false;
    unsupported_ = false;
    modified_ = false;
    hasLastStamp = false;
    sourcePolyData = nullptr;
    colourComponents = 0;
    coloursAreScalars = 0;
    colourArrayName.clear();
    locator = nullptr;
    locatorData = nullptr;
}

// Empties the working copy but keeps the vectors' capacity for the next stroke, whereas
// releaseBrush gives the memory of the large ones back.
void LocalRemeshEngine::bindBrush(const Brush* brush)
{
    boundBrush = brush;
    resetStroke();
    positions.clear();
    coverage.clear();
    colours.clear();
    triangles.clear();
    alive.clear();
    vertexTriangles.clear();
    vertexStamp.clear();
    triangleStamp.clear();
    addedVertices.clear();
    maxCoverage_ = 0.0;
    vertexStampCounter = 0;
    triangleStampCounter = 0;
}

// The working copy is dropped even when another brush is bound; that brush keeps its binding, and
// its next stamp rebuilds the copy because prepared_ is false.
void LocalRemeshEngine::releaseBrush(const Brush* brush)
{
    if (boundBrush == brush)
        boundBrush = nullptr;
    resetStroke();
    // Swapping with an empty temporary frees the storage, which clear() would keep.
    std::vector<Point>().swap(positions);
    std::vector<float>().swap(coverage);
    std::vector<std::uint8_t>().swap(colours);
    std::vector<Triangle>().swap(triangles);
    std::vector<std::vector<std::int32_t>>().swap(vertexTriangles);
    alive.clear();
    vertexStamp.clear();
    triangleStamp.clear();
    addedVertices.clear();
}

// Takes the active scalars if they are unsigned char with 3 or 4 components, else the first such
// point array by index. The build and the replay both choose through this method, so they agree on
// the array. The flag is set to false first, so it is valid on every return.
vtkUnsignedCharArray* LocalRemeshEngine::findColourArray(vtkPolyData* polyData, bool* isActiveScalars)
{
    if (isActiveScalars)
        *isActiveScalars = false;
    vtkPointData* pointData = polyData ? polyData->GetPointData() : nullptr;
    if (!pointData)
        return nullptr;
    auto usable = [](vtkDataArray* array) -> vtkUnsignedCharArray* {
        auto* colours = vtkUnsignedCharArray::SafeDownCast(array);
        return colours && (colours->GetNumberOfComponents() == 3 || colours->GetNumberOfComponents() == 4)
            ? colours
            : nullptr;
    };
    if (auto* scalars = usable(pointData->GetScalars())) {
        if (isActiveScalars)
            *isActiveScalars = true;
        return scalars;
    }
    for (int i = 0; i < pointData->GetNumberOfArrays(); ++i) {
        if (auto* colours = usable(pointData->GetArray(i)))
            return colours;
    }
    return nullptr;
}

void LocalRemeshEngine::buildFromMesh(vtkPolyData* polyData)
{
    // Set before the checks, so that an unsupported mesh is not examined again at each stamp:
    // computeStamp sees unsupported_ and returns.
    prepared_ = true;
    unsupported_ = false;
    sourcePolyData = polyData;
    if (!polyData)
        return;
    const vtkIdType n = polyData->GetNumberOfPoints();
    const vtkIdType c = polyData->GetNumberOfCells();
    // The cell count covers vertices, lines, polygons and strips. The polygons must account for
    // all of it, so that triangle t of the copy is also polygon t of the mesh, the index
    // replacedCells uses.
    vtkCellArray* polys = polyData->GetPolys();
    // Points that are not finite or out of scale would put the locator's
    // buckets and every split midpoint out of reach: the stroke does nothing.
    if ((polys && polys->GetNumberOfCells() != c) || (!polys && c != 0) || !geom::pointsUsable(polyData)) {
        unsupported_ = true;
        return;
    }
    positions.resize(static_cast<std::size_t>(n));
    vtkPoints* points = polyData->GetPoints();
    for (vtkIdType i = 0; i < n; ++i)
        points->GetPoint(i, positions[static_cast<std::size_t>(i)].data());
    coverage.assign(static_cast<std::size_t>(n), 0.0f);
    maxCoverage_ = 0.0;

    colours.clear();
    colourArrayName.clear();
    colourComponents = 0;
    coloursAreScalars = 0;
    bool active = false;
    if (vtkUnsignedCharArray* array = findColourArray(polyData, &active)) {
        const int components = array->GetNumberOfComponents();
        // Without one colour per point colourComponents stays 0, which turns off all colour work
        // in the stroke.
        if (array->GetNumberOfValues() / components == n) {
            colourComponents = components;
            colourArrayName = array->GetName() ? array->GetName() : (components == 4 ? "RGBA" : "RGB");
            const auto bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(components);
            colours.assign(array->GetPointer(0), array->GetPointer(0) + bytes);
            coloursAreScalars = active ? 1 : 0;
        }
    }

    triangles.clear();
    triangles.reserve(static_cast<std::size_t>(c));
    alive.assign(static_cast<std::size_t>(c), 1);
    if (polys) {
        auto it = vtk::TakeSmartPointer(polys->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType size = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(size, ids);
            // A single cell that is not a triangle refuses the whole mesh. The lists are then only
            // partly filled, and unsupported_ keeps the stamps and the output away from them.
            if (size != 3) {
                unsupported_ = true;
                return;
            }
            for (int j = 0; j < 3; ++j) {
                if (ids[j] < 0 || ids[j] >= n) {
                    unsupported_ = true;
                    return;
                }
            }
            triangles.push_back({ids[0], ids[1], ids[2]});
        }
    }
    // During a stroke these lists only grow: an entry stays when its triangle dies or is rewritten
    // to another vertex. Every reader must therefore test both alive and containsVertex.
    vertexTriangles.assign(static_cast<std::size_t>(n), {});
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (vtkIdType v : triangles[t])
            vertexTriangles[static_cast<std::size_t>(v)].push_back(static_cast<std::int32_t>(t));
    }
    // Marks of 0 mean "in no stamp", because the counters are raised before each use. Comparing
    // marks saves clearing these arrays at every stamp.
    vertexStamp.assign(static_cast<std::size_t>(n), 0);
    triangleStamp.assign(triangles.size(), 0);
    vertexStampCounter = 0;
    triangleStampCounter = 0;
    addedVertices.clear();
    hadNormals = polyData->GetPointData() && polyData->GetPointData()->GetNormals();

    // The locator works on its own deep copy of the points, so edits replayed on the live mesh do
    // not shift the points under its buckets.
    locatorData = vtkSmartPointer<vtkPolyData>::New();
    auto copy = vtkSmartPointer<vtkPoints>::New();
    copy->DeepCopy(points);
    locatorData->SetPoints(copy);
    locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(locatorData);
    locator->BuildLocator();
    idList = vtkSmartPointer<vtkIdList>::New();
}

bool LocalRemeshEngine::containsVertex(std::int32_t triangle, vtkIdType v) const
{
    const Triangle& t = triangles[static_cast<std::size_t>(triangle)];
    return t[0] == v || t[1] == v || t[2] == v;
}

// Sums the cross products without normalising them first; their length is twice the triangle's
// area, so large triangles weigh more. A vertex with no live triangles, or whose sum nearly
// cancels, gets +z instead of a division by zero.
LocalRemeshEngine::Point LocalRemeshEngine::vertexNormal(vtkIdType v) const
{
    Point sum {0.0, 0.0, 0.0};
    for (std::int32_t t : vertexTriangles[static_cast<std::size_t>(v)]) {
        if (!alive[static_cast<std::size_t>(t)] || !containsVertex(t, v))
            continue;
        const Triangle& tri = triangles[static_cast<std::size_t>(t)];
        const Point& p0 = positions[static_cast<std::size_t>(tri[0])];
        const Point n = cross(minus(positions[static_cast<std::size_t>(tri[1])], p0),
            minus(positions[static_cast<std::size_t>(tri[2])], p0));
        sum = {sum[0] + n[0], sum[1] + n[1], sum[2] + n[2]};
    }
    const double length = std::sqrt(dot(sum, sum));
    if (length <= 1e-12)
        return {0.0, 0.0, 1.0};
    return {sum[0] / length, sum[1] / length, sum[2] / length};
}

// Keeps triangles, alive and triangleStamp at the same length. Each corner must already have its
// list in vertexTriangles, so trySplit adds the new vertex's list first.
void LocalRemeshEngine::appendTriangle(const Triangle& triangle)
{
    const auto index = static_cast<std::int32_t>(triangles.size());
    triangles.push_back(triangle);
    alive.push_back(1);
    triangleStamp.push_back(0);
    for (vtkIdType v : triangle)
        vertexTriangles[static_cast<std::size_t>(v)].push_back(index);
}

// Returns 1 to split, -1 to collapse and 0 to leave the edge. The target runs from the mean length
// at falloff 0 to the wanted length at falloff 1. With L = 0.5, mean = 1 and falloff = 0.5 it is
// 0.75, so edges above 1.0 are split and those below 0.6 collapsed.
int LocalRemeshEngine::classifyEdge(double length, double L, double mean, double falloff)
{
    // However small L is, the wanted length never drops below 0.05 mm.
    const double m = std::max(kMinTargetLength, L);
    const double target = m + (1.0 - falloff) * (mean - m);
    if (length > target * kSplitAbove)
        return 1;
    if (length < target * kCollapseBelow)
        return -1;
    return 0;
}

// Follows the edge in the triangle's own direction, so both halves keep its winding: (7,8,9) split
// on edge 8-9 by vertex 20 gives (8,20,7) and (20,9,7). A triangle without that edge comes back
// twice, unchanged.
std::array<LocalRemeshEngine::Triangle, 2> LocalRemeshEngine::splitTriangleAtEdge(
    const Triangle& triangle, vtkIdType a, vtkIdType b, vtkIdType n)
{
    for (int i = 0; i < 3; ++i) {
        const vtkIdType u = triangle[static_cast<std::size_t>(i)];
        const vtkIdType v = triangle[static_cast<std::size_t>((i + 1) % 3)];
        const vtkIdType w = triangle[static_cast<std::size_t>((i + 2) % 3)];
        if ((u == a && v == b) || (u == b && v == a))
            return {Triangle {u, n, w}, Triangle {n, v, w}};
    }
    return {triangle, triangle};
}

// The result is sorted and free of duplicates because tryCollapse passes it to set_intersection,
// which needs sorted input, and an inner neighbour turns up in two triangles.
std::vector<vtkIdType> LocalRemeshEngine::collectNeighbours(vtkIdType v) const
{
    std::vector<vtkIdType> out;
    for (std::int32_t t : vertexTriangles[static_cast<std::size_t>(v)]) {
        if (!alive[static_cast<std::size_t>(t)] || !containsVertex(t, v))
            continue;
        for (vtkIdType u : triangles[static_cast<std::size_t>(t)]) {
            if (u != v)
                out.push_back(u);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Tries the collapse on the live triangles around `v`, leaving out the two that will vanish. It
// sees the ring of one end only, so the caller must ask for both `a` and `b`.
bool LocalRemeshEngine::collapseKeepsOrientation(
    vtkIdType v, vtkIdType a, vtkIdType b, const Point& m, std::int32_t t0, std::int32_t t1) const
{
    for (std::int32_t t : vertexTriangles[static_cast<std::size_t>(v)]) {
        if (t == t0 || t == t1 || !alive[static_cast<std::size_t>(t)] || !containsVertex(t, v))
            continue;
        const Triangle& tri = triangles[static_cast<std::size_t>(t)];
        std::array<Point, 3> before;
        std::array<Point, 3> after;
        for (std::size_t i = 0; i < 3; ++i) {
            before[i] = positions[static_cast<std::size_t>(tri[i])];
            after[i] = (tri[i] == a || tri[i] == b) ? m : before[i];
        }
        const Point nOld = cross(minus(before[1], before[0]), minus(before[2], before[0]));
        const Point nNew = cross(minus(after[1], after[0]), minus(after[2], after[0]));
        // Refuses a triangle whose normal would turn by 90 degrees or more, or whose cross product
        // would be shorter than 1e-9.
        if (dot(nOld, nNew) <= 0.0 || dot(nNew, nNew) < 1e-18)
            return false;
    }
    return true;
}

// With three components the fourth value stays 255, so callers can handle four bytes in either
// case. Vertex 10 of an RGB mesh is read from bytes 30 to 32.
std::array<std::uint8_t, 4> LocalRemeshEngine::colourOf(vtkIdType v) const
{
    std::array<std::uint8_t, 4> colour {255, 255, 255, 255};
    const auto base = static_cast<std::size_t>(v) * static_cast<std::size_t>(colourComponents);
    for (int c = 0; c < colourComponents; ++c)
        colour[static_cast<std::size_t>(c)] = colours[base + static_cast<std::size_t>(c)];
    return colour;
}

std::array<std::uint8_t, 4> LocalRemeshEngine::meanColour(vtkIdType a, vtkIdType b) const
{
    const auto ca = colourOf(a);
    const auto cb = colourOf(b);
    std::array<std::uint8_t, 4> mean {255, 255, 255, 255};
    // Adding 1 rounds halves up: 10 and 13 give 12. The sum is computed as int, so it does not
    // overflow a byte.
    for (std::size_t c = 0; c < static_cast<std::size_t>(colourComponents); ++c)
        mean[c] = static_cast<std::uint8_t>((ca[c] + cb[c] + 1) / 2);
    return mean;
}

/// The state of one stamp: the region, the patch and its edge census, the
/// free vertices, the candidate edges and the vertices already touched.
struct LocalRemeshEngine::StampWork {
    std::array<double, 3> centre {0.0, 0.0, 0.0};
    double radius = 0.0;
    const Brush* brush = nullptr;
    Brush::FalloffShape shape;
    // A vertex is in the region exactly when its vertexStamp equals this mark.
    std::int32_t vertexMark = 0;
    std::vector<vtkIdType> region;
    std::vector<std::int32_t> patch;
    std::unordered_map<std::uint64_t, EdgeUse> edges;
    std::unordered_set<vtkIdType> freeVertices;
    std::vector<Candidate> candidates;
    // Sum over the candidate edges only, each counted once.
    double lengthSum = 0.0;
    std::unordered_set<vtkIdType> touched;
    int operations = 0;

    double falloff(const RemeshPoint& p) const
    {
        // A vertex moved by an earlier collapse is still found at its old place and may now lie
        // outside the radius; the clamp treats it as being on the rim.
        const double t = std::clamp(distanceOf(p, centre) / radius, 0.0, 1.0);
        return brush->parametricFalloff(t, shape.inner, shape.outer, shape.exponent);
    }
};

// Edits the working copy and describes the same edits in the result; the polydata is only read,
// and only when the copy is built. Refused input gives an empty result. A stamp that finds no edge
// to change can still return coverage.
LocalRemeshStampResult LocalRemeshEngine::computeStamp(
    vtkPolyData* polyData, const Brush* brush, double L, const std::array<double, 3>& centre)
{
    LocalRemeshStampResult result;
    if (!polyData || !brush || !geom::finiteInRange(L, 0.0, geom::kMaxExtentMm) || !(L > 0.0))
        return result;
    const double r = brush->size;
    if (!sculptDabUsable(r, centre.data()))
        return result;
    // Has to come before the prepared_ test below, since binding a new brush clears that flag and
    // so forces a rebuild.
    if (brush != boundBrush)
        bindBrush(brush);
    if (polyData->GetNumberOfPoints() <= 0)
        return result;
    // The test is on the pointer: a replaced polydata is copied afresh, while edits replayed in
    // place keep the copy in use.
    if (!prepared_ || sourcePolyData.Get() != polyData)
        buildFromMesh(polyData);
    if (unsupported_ || positions.empty() || triangles.empty())
        return result;
    result.source = sourcePolyData;
    result.colourComponents = colourComponents;

    // With a radius of 5 mm, a centre less than 0.6 mm from the last accepted one is refused. The
    // stored centre moves only on acceptance, so slow small steps add up until the distance is
    // reached.
    if (hasLastStamp && distanceOf(centre, lastStampCentre) < kRemeshStampSpacing * r)
        return result;
    lastStampCentre = centre;
    hasLastStamp = true;

    StampWork work;
    work.centre = centre;
    work.radius = r;
    work.brush = brush;
    work.shape = brush->clampedFalloffShape();
    gatherRegion(work);
    if (work.region.empty())
        return result;
    // Comes before any split, because a new vertex takes the mean of its ends' coverage, this
    // stamp's share included.
    accumulateCoverage(work, result);
    gatherPatch(work);
    if (work.patch.empty())
        return result;
    findCandidates(work);
    if (work.candidates.empty())
        return result;

    // The candidates are not empty here, so the division is defined.
    const double mean = work.lengthSum / static_cast<double>(work.candidates.size());
    std::vector<Candidate> splits;
    std::vector<Candidate> collapses;
    for (const Candidate& e : work.candidates) {
        const double f = work.falloff(
            midpoint(positions[static_cast<std::size_t>(e.a)], positions[static_cast<std::size_t>(e.b)]));
        const int verdict = classifyEdge(e.length, L, mean, f);
        if (verdict > 0)
            splits.push_back(e);
        else if (verdict < 0)
            collapses.push_back(e);
    }
    if (splits.empty() && collapses.empty())
        return result;
    // Each operation blocks the vertices around it and the number of operations is limited, so the
    // longest edges go first here and the shortest first below. The stable sort keeps equal
    // lengths in patch order.
    std::stable_sort(splits.begin(), splits.end(),
        [](const Candidate& x, const Candidate& y) { return x.length > y.length; });
    std::stable_sort(collapses.begin(), collapses.end(),
        [](const Candidate& x, const Candidate& y) { return x.length < y.length; });

    work.touched.reserve(2 * work.candidates.size());
    // Splits and collapses share the touched vertices and the operation limit, so collapses get
    // only what the splits leave over.
    for (const Candidate& e : splits) {
        trySplit(work, e, result);
        if (work.operations >= kMaxOperations)
            break;
    }
    for (const Candidate& e : collapses) {
        if (work.operations >= kMaxOperations)
            break;
        tryCollapse(work, e, result);
    }
    // Without this flag buildOutputMesh returns null, so a stroke that only gathered coverage
    // produces no new mesh.
    if (work.operations > 0)
        modified_ = true;
    return result;
}

// Raising the counter makes the marks of earlier stamps void at once, and the mark also keeps a
// vertex from entering the region twice.
void LocalRemeshEngine::gatherRegion(StampWork& work)
{
    // Locator ids first (positions as built), then the vertices splits added.
    work.vertexMark = ++vertexStampCounter;
    idList->Reset();
    double c[3] = {work.centre[0], work.centre[1], work.centre[2]};
    locator->FindPointsWithinRadius(work.radius, c, idList);
    const auto vertexTotal = static_cast<vtkIdType>(positions.size());
    work.region.reserve(static_cast<std::size_t>(idList->GetNumberOfIds()) + addedVertices.size());
    for (vtkIdType i = 0; i < idList->GetNumberOfIds(); ++i) {
        const vtkIdType v = idList->GetId(i);
        if (v < 0 || v >= vertexTotal || vertexStamp[static_cast<std::size_t>(v)] == work.vertexMark)
            continue;
        vertexStamp[static_cast<std::size_t>(v)] = work.vertexMark;
        work.region.push_back(v);
    }
    // The locator is built once with the copy and does not know these vertices, so each is tested
    // against its current position.
    for (vtkIdType v : addedVertices) {
        const RemeshPoint d = minus(positions[static_cast<std::size_t>(v)], work.centre);
        if (dot(d, d) <= work.radius * work.radius
            && vertexStamp[static_cast<std::size_t>(v)] != work.vertexMark) {
            vertexStamp[static_cast<std::size_t>(v)] = work.vertexMark;
            work.region.push_back(v);
        }
    }
}

// The weight added here also goes into the result as an increment, so the live array can follow
// without a full copy. The maximum only rises.
void LocalRemeshEngine::accumulateCoverage(const StampWork& work, LocalRemeshStampResult& result)
{
    if (coverage.size() < positions.size())
        coverage.resize(positions.size(), 0.0f);
    for (vtkIdType v : work.region) {
        const double w = work.falloff(positions[static_cast<std::size_t>(v)]);
        if (w > 0.0) {
            float& value = coverage[static_cast<std::size_t>(v)];
            value += static_cast<float>(w);
            maxCoverage_ = std::max(maxCoverage_, static_cast<double>(value));
            result.coverageDeltas.emplace_back(v, static_cast<float>(w));
        }
    }
}

// Takes every live triangle with at least one corner in the region, so the patch can reach one
// ring beyond it. All triangles around a region vertex are thus present, and its edges show their
// true use count.
void LocalRemeshEngine::gatherPatch(StampWork& work)
{
    const std::int32_t mark = ++triangleStampCounter;
    for (vtkIdType v : work.region) {
        for (std::int32_t t : vertexTriangles[static_cast<std::size_t>(v)]) {
            const auto ti = static_cast<std::size_t>(t);
            if (!alive[ti] || triangleStamp[ti] == mark || !containsVertex(t, v))
                continue;
            triangleStamp[ti] = mark;
            work.patch.push_back(t);
        }
    }
}

// Narrows the patch to edges that can change without disturbing anything outside the region. For a
// lone square of triangles (0,1,2) and (0,2,3), only edge 0-2 is used twice; the four outer edges
// lock all four vertices, and no candidate is left.
void LocalRemeshEngine::findCandidates(StampWork& work)
{
    auto inRegion
        = [this, &work](vtkIdType v) { return vertexStamp[static_cast<std::size_t>(v)] == work.vertexMark; };
    // Edge census of the patch: use counts and the first two sides.
    work.edges.reserve(3 * work.patch.size());
    for (std::int32_t t : work.patch) {
        const Triangle& tri = triangles[static_cast<std::size_t>(t)];
        for (std::size_t i = 0; i < 3; ++i) {
            EdgeUse& use = work.edges[remeshEdgeKey(tri[i], tri[(i + 1) % 3])];
            if (use.count == 0)
                use.side0 = t;
            else if (use.count == 1)
                use.side1 = t;
            ++use.count;
        }
    }
    // Locked: the ends of edges used once (the patch border, with the mesh's open border).
    std::unordered_set<vtkIdType> locked;
    for (const auto& [key, use] : work.edges) {
        if (use.count == 1) {
            // The high half holds the smaller id and the low half the larger, as packed by
            // remeshEdgeKey.
            locked.insert(static_cast<vtkIdType>(key >> 32));
            locked.insert(static_cast<vtkIdType>(key & 0xffffffffULL));
        }
    }
    // Free: unlocked vertices whose whole triangle ring lies in the region.
    for (vtkIdType v : work.region) {
        if (locked.count(v))
            continue;
        int aliveCount = 0;
        bool allInside = true;
        for (std::int32_t t : vertexTriangles[static_cast<std::size_t>(v)]) {
            if (!alive[static_cast<std::size_t>(t)] || !containsVertex(t, v))
                continue;
            ++aliveCount;
            for (vtkIdType u : triangles[static_cast<std::size_t>(t)])
                allInside = allInside && inRegion(u);
        }
        // A count of 0 means a vertex that a collapse has left without triangles.
        if (aliveCount > 0 && allInside)
            work.freeVertices.insert(v);
    }
    std::unordered_set<std::uint64_t> seen;
    for (std::int32_t t : work.patch) {
        const Triangle& tri = triangles[static_cast<std::size_t>(t)];
        if (!inRegion(tri[0]) || !inRegion(tri[1]) || !inRegion(tri[2]))
            continue;
        for (std::size_t i = 0; i < 3; ++i) {
            const vtkIdType a = tri[i];
            const vtkIdType b = tri[(i + 1) % 3];
            const std::uint64_t key = remeshEdgeKey(a, b);
            // An inner edge is met from both its triangles; the set lets it in once, so lengthSum
            // and the mean stay right.
            if (!work.freeVertices.count(a) || !work.freeVertices.count(b) || work.edges[key].count != 2
                || !seen.insert(key).second)
                continue;
            const double length
                = distanceOf(positions[static_cast<std::size_t>(a)], positions[static_cast<std::size_t>(b)]);
            work.candidates.push_back({a, b, length});
            work.lengthSum += length;
        }
    }
}

// Checks a candidate against the operations already done in this stamp, since the edge census is
// not updated after them. A touched end, a touched opposite vertex or a dead side refuses the
// edge. The outputs hold usable values only when it returns true.
bool LocalRemeshEngine::edgeSides(StampWork& work, vtkIdType a, vtkIdType b, std::int32_t& t0,
    std::int32_t& t1, vtkIdType& o0, vtkIdType& o1) const
{
    if (work.touched.count(a) || work.touched.count(b))
        return false;
    const EdgeUse& use = work.edges[remeshEdgeKey(a, b)];
    if (use.count != 2 || use.side0 < 0 || use.side1 < 0 || !alive[static_cast<std::size_t>(use.side0)]
        || !alive[static_cast<std::size_t>(use.side1)])
        return false;
    auto opposite = [this, a, b](std::int32_t t) -> vtkIdType {
        for (vtkIdType u : triangles[static_cast<std::size_t>(t)]) {
            if (u != a && u != b)
                return u;
        }
        // A side with a repeated corner has no third vertex; the -1 makes the caller refuse the
        // edge.
        return -1;
    };
    t0 = use.side0;
    t1 = use.side1;
    o0 = opposite(t0);
    o1 = opposite(t1);
    return o0 >= 0 && o1 >= 0 && !work.touched.count(o0) && !work.touched.count(o1);
}

// Puts a vertex at the edge's midpoint and replaces the two side triangles by four. The length
// measured in the census still holds, because no edge with a moved end gets past edgeSides.
void LocalRemeshEngine::trySplit(StampWork& work, const Candidate& e, LocalRemeshStampResult& result)
{
    std::int32_t t0 = -1, t1 = -1;
    vtkIdType o0 = -1, o1 = -1;
    if (!edgeSides(work, e.a, e.b, t0, t1, o0, o1))
        return;
    const vtkIdType a = e.a, b = e.b;
    const auto n = static_cast<vtkIdType>(positions.size());
    const Point mid
        = midpoint(positions[static_cast<std::size_t>(a)], positions[static_cast<std::size_t>(b)]);
    // Positions, marks, triangle lists, coverage and colours all grow by one entry here, so `n` is
    // the new vertex's index in each of them. It is also the index the live mesh gives the point
    // when results are applied in order.
    positions.push_back(mid);
    vertexStamp.push_back(0);
    vertexTriangles.emplace_back();
    addedVertices.push_back(n);
    result.newPoints.push_back(mid);
    const float cov = (coverage[static_cast<std::size_t>(a)] + coverage[static_cast<std::size_t>(b)]) * 0.5f;
    coverage.push_back(cov);
    maxCoverage_ = std::max(maxCoverage_, static_cast<double>(cov));
    // The whole value is sent as the increment, because applyStampResult starts new entries at 0:
    // ends at 0.4 and 0.8 give 0.6.
    result.coverageDeltas.emplace_back(n, cov);
    if (colourComponents >= 1) {
        const auto colour = meanColour(a, b);
        colours.insert(colours.end(), colour.begin(), colour.begin() + colourComponents);
        result.newColours.push_back(colour);
    }
    const auto halves0 = splitTriangleAtEdge(triangles[static_cast<std::size_t>(t0)], a, b, n);
    const auto halves1 = splitTriangleAtEdge(triangles[static_cast<std::size_t>(t1)], a, b, n);
    alive[static_cast<std::size_t>(t0)] = 0;
    alive[static_cast<std::size_t>(t1)] = 0;
    for (const Triangle& half : {halves0[0], halves0[1], halves1[0], halves1[1]}) {
        appendTriangle(half);
        result.newCells.push_back(half);
    }
    // A dead triangle is sent as a cell with one id three times instead of being removed, which
    // would shift the ids of all later cells.
    result.replacedCells.push_back({t0, {a, a, a}});
    result.replacedCells.push_back({t1, {a, a, a}});
    // Must follow the appending of the halves: before that the new vertex has no triangles and
    // would get the +z fallback.
    if (hadNormals)
        result.newNormals.push_back(vertexNormal(n));
    // Blocks all four corners for the rest of the stamp, since the triangles recorded for the
    // edges there have been replaced. The new vertex needs no entry, as no candidate contains it.
    work.touched.insert({a, b, o0, o1});
    ++work.operations;
}

// Merges `b` into `a` at the midpoint. The two side triangles die and the others around `b` are
// rewritten to use `a`; `b` itself stays in the arrays unused, so no index shifts, and is left out
// of the output mesh.
void LocalRemeshEngine::tryCollapse(StampWork& work, const Candidate& e, LocalRemeshStampResult& result)
{
    std::int32_t t0 = -1, t1 = -1;
    vtkIdType o0 = -1, o1 = -1;
    if (!edgeSides(work, e.a, e.b, t0, t1, o0, o1))
        return;
    const vtkIdType a = e.a, b = e.b;
    const std::vector<vtkIdType> na = collectNeighbours(a);
    const std::vector<vtkIdType> nb = collectNeighbours(b);
    if (na.empty())
        return;
    // Link condition: the ends share exactly the two opposite vertices.
    std::vector<vtkIdType> common;
    // Any further shared neighbour would have an edge to each end, and merging the ends would lay
    // those two edges on top of each other.
    std::set_intersection(na.begin(), na.end(), nb.begin(), nb.end(), std::back_inserter(common));
    if (common.size() != 2
        || std::any_of(common.begin(), common.end(), [&](vtkIdType u) { return u != o0 && u != o1; }))
        return;
    const Point mid
        = midpoint(positions[static_cast<std::size_t>(a)], positions[static_cast<std::size_t>(b)]);
    // Both rings are tested before anything is changed, so a refusal leaves the copy and the
    // result as they were.
    if (!collapseKeepsOrientation(a, a, b, mid, t0, t1) || !collapseKeepsOrientation(b, a, b, mid, t0, t1))
        return;
    positions[static_cast<std::size_t>(a)] = mid;
    result.movedPoints.emplace_back(a, mid);
    if (colourComponents >= 1) {
        const auto colour = meanColour(a, b);
        std::copy(colour.begin(), colour.begin() + colourComponents,
            colours.begin()
                + static_cast<std::ptrdiff_t>(
                    static_cast<std::size_t>(a) * static_cast<std::size_t>(colourComponents)));
        result.colourUpdates.emplace_back(a, colour);
    }
    // Marked dead before the loop over b's triangles, which would otherwise rewrite these two as
    // well, giving them `a` twice.
    alive[static_cast<std::size_t>(t0)] = 0;
    alive[static_cast<std::size_t>(t1)] = 0;
    result.replacedCells.push_back({t0, {a, a, a}});
    result.replacedCells.push_back({t1, {a, a, a}});
    const std::vector<std::int32_t> bList = vertexTriangles[static_cast<std::size_t>(b)];
    for (std::int32_t j : bList) {
        if (!alive[static_cast<std::size_t>(j)] || !containsVertex(j, b))
            continue;
        Triangle& tri = triangles[static_cast<std::size_t>(j)];
        for (vtkIdType& u : tri) {
            if (u == b)
                u = a;
        }
        // The entry left in b's list is harmless to readers, because containsVertex now fails for
        // `b`.
        vertexTriangles[static_cast<std::size_t>(a)].push_back(j);
        result.replacedCells.push_back({j, tri});
    }
    work.touched.insert({a, b});
    // Blocks both whole rings, more than a split does, because every triangle around the merged
    // vertex has changed its shape or its corners.
    work.touched.insert(na.begin(), na.end());
    work.touched.insert(nb.begin(), nb.end());
    ++work.operations;
}

// Replays one result on the live mesh: new points, moved points, colours, replaced cells, new
// cells, then coverage. Returns false before changing anything if the mesh has no points or
// polygons, or if the result was computed from another polydata.
bool LocalRemeshEngine::applyStampResult(vtkPolyData* polyData, const LocalRemeshStampResult& result)
{
    if (!polyData || !polyData->GetPoints() || !polyData->GetPolys())
        return false;
    if (result.source && result.source.Get() != polyData)
        return false;
    vtkPoints* points = polyData->GetPoints();
    vtkCellArray* polys = polyData->GetPolys();
    vtkPointData* pointData = polyData->GetPointData();
    vtkDataArray* normals = pointData ? pointData->GetNormals() : nullptr;
    vtkUnsignedCharArray* colours = findColourArray(polyData);
    // Evaluated before points are inserted; afterwards the colour array would be shorter than the
    // point list and the comparison would fail.
    const bool useColours = colours && result.colourComponents > 0
        && colours->GetNumberOfComponents() == result.colourComponents
        && colours->GetNumberOfTuples() == polyData->GetNumberOfPoints();

    for (std::size_t i = 0; i < result.newPoints.size(); ++i) {
        // Appending in order gives each new point the index it has in the working copy, on which
        // the new cells rely.
        points->InsertNextPoint(result.newPoints[i].data());
        if (normals && i < result.newNormals.size())
            normals->InsertNextTuple(result.newNormals[i].data());
        if (useColours && i < result.newColours.size())
            colours->InsertNextTypedTuple(result.newColours[i].data());
    }
    const vtkIdType pointCount = points->GetNumberOfPoints();
    for (const auto& [index, position] : result.movedPoints) {
        if (index >= 0 && index < pointCount)
            points->SetPoint(index, position.data());
    }
    if (useColours) {
        for (const auto& [index, colour] : result.colourUpdates) {
            if (index >= 0 && index < colours->GetNumberOfTuples())
                colours->SetTypedTuple(index, colour.data());
        }
        colours->Modified();
    }
    bool topologyChanged = false;
    // The count from before the new cells are added is enough: a collapse does not reach triangles
    // made by splits in the same stamp, since their corners are touched or new.
    const vtkIdType cellCount = polys->GetNumberOfCells();
    for (const auto& [cell, ids] : result.replacedCells) {
        if (cell < 0 || cell >= cellCount)
            continue;
        polys->ReplaceCellAtId(cell, 3, ids.data());
        topologyChanged = true;
    }
    for (const auto& ids : result.newCells) {
        polys->InsertNextCell(3, ids.data());
        topologyChanged = true;
    }
    // The cell map and the point-to-cell links no longer match the polygons.
    if (topologyChanged)
        polyData->DeleteCells();
    if (auto* cov = vtkFloatArray::SafeDownCast(pointData ? pointData->GetArray(kCoverageArray) : nullptr)) {
        const vtkIdType before = cov->GetNumberOfTuples();
        // SetNumberOfTuples leaves the added values undefined, so they are zeroed before the
        // increments are added.
        if (before < pointCount) {
            cov->SetNumberOfTuples(pointCount);
            for (vtkIdType i = before; i < pointCount; ++i)
                cov->SetValue(i, 0.0f);
        }
        for (const auto& [index, weight] : result.coverageDeltas) {
            if (index >= 0 && index < pointCount)
                cov->SetValue(index, cov->GetValue(index) + weight);
        }
        cov->Modified();
    }
    // Writing points and tuples in place does not raise their modification times; without these
    // calls the pipeline would go on showing the old data.
    points->Modified();
    polys->Modified();
    if (normals)
        normals->Modified();
    polyData->Modified();
    return true;
}

// Reads the live mesh into a fresh engine and writes it out compact. Coverage starts at 0 in that
// engine, so the output's coverage array is all zeros. Returns null for a null or unsupported
// mesh.
vtkSmartPointer<vtkPolyData> LocalRemeshEngine::compactApplied(vtkPolyData* polyData)
{
    if (!polyData)
        return nullptr;
    LocalRemeshEngine engine;
    engine.buildFromMesh(polyData);
    engine.modified_ = true; // the live mesh carries the stroke's splits and collapses
    return engine.buildOutputMesh();
}

// Writes the live triangles with only the points they use, numbered by first use. If the first
// triangle is (4,7,2), these become points 0, 1 and 2, and `kept` starts with 4, 7, 2; coverage
// and colours are copied through that list.
vtkSmartPointer<vtkPolyData> LocalRemeshEngine::buildOutputMesh() const
{
    if (!prepared_ || unsupported_ || !modified_)
        return nullptr;
    std::vector<vtkIdType> remap(positions.size(), -1);
    std::vector<vtkIdType> kept;
    auto points = vtkSmartPointer<vtkPoints>::New();
    // The positions are doubles; the default single precision would round them.
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        const Triangle& tri = triangles[t];
        // The corner tests matter for compactApplied: there the dead cells are read from the live
        // mesh as ordinary triangles, marked alive, and only their repeated ids give them away.
        if (!alive[t] || tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
            continue;
        vtkIdType ids[3];
        for (std::size_t i = 0; i < 3; ++i) {
            auto& mapped = remap[static_cast<std::size_t>(tri[i])];
            if (mapped < 0) {
                mapped = points->InsertNextPoint(positions[static_cast<std::size_t>(tri[i])].data());
                kept.push_back(tri[i]);
            }
            ids[i] = mapped;
        }
        polys->InsertNextCell(3, ids);
    }
    auto compact = vtkSmartPointer<vtkPolyData>::New();
    compact->SetPoints(points);
    compact->SetPolys(polys);
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(compact);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    // Splitting would duplicate points at sharp edges, and the output points would no longer match
    // `kept` one to one.
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOff();
    normals->Update();
    auto output = vtkSmartPointer<vtkPolyData>::New();
    output->ShallowCopy(normals->GetOutput());

    auto cov = vtkSmartPointer<vtkFloatArray>::New();
    cov->SetName(kCoverageArray);
    cov->SetNumberOfComponents(1);
    cov->SetNumberOfTuples(static_cast<vtkIdType>(kept.size()));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto v = static_cast<std::size_t>(kept[i]);
        cov->SetValue(static_cast<vtkIdType>(i), v < coverage.size() ? coverage[v] : 0.0f);
    }
    output->GetPointData()->AddArray(cov);

    if (colourComponents > 0
        && colours.size() >= static_cast<std::size_t>(colourComponents) * positions.size()) {
        auto out = vtkSmartPointer<vtkUnsignedCharArray>::New();
        out->SetName(colourArrayName.c_str());
        out->SetNumberOfComponents(colourComponents);
        out->SetNumberOfTuples(static_cast<vtkIdType>(kept.size()));
        out->FillValue(255);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const auto colour = colourOf(kept[i]);
            // Only the array's own number of components is read from the four bytes.
            out->SetTypedTuple(static_cast<vtkIdType>(i), colour.data());
        }
        // Colours that were the active scalars become so again, which also makes findColourArray
        // pick them first in the new mesh.
        if (coloursAreScalars)
            output->GetPointData()->SetScalars(out);
        else
            output->GetPointData()->AddArray(out);
    }
    return output;
}

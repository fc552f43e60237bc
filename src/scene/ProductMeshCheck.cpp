// The product check: corners welded by position, triangles listed, then the
// edges and the faces sorted (two parallel sorts) so that every rule is one
// linear walk. Sorting instead of hashing keeps the figures independent of
// scheduling. Crossing faces come from the exact pair search of the
// self-intersection test; the wall thickness from the wall measure
// (findThinWall).
#include "scene/ProductMeshCheck.h"

#include "scene/GeometryInputChecks.h"
#include "scene/MeetingTriangles.h"
#include "scene/ProductWallThickness.h"
#include "scene/TriangleBoxTree.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <vector>

namespace mesh {

namespace {

using Corner = std::uint32_t;
using Triangle = std::array<Corner, 3>;
using P3 = std::array<double, 3>;

/// The field-data array of stateThinByDesign: one box per tuple (centre,
/// three axes, the U and V half extents, the W range).
constexpr const char* kThinByDesignArray = "DeviceThinByDesign";
// Three values for the centre, nine for the axes, two half extents and two W limits make 3 + 9 + 2
// + 2 = 16. stateThinByDesign writes them in that order and statedThinByDesign reads them back by
// index, so the three places change together.
constexpr int kThinByDesignValues = 16;
/// The field-data arrays of stateThinnerTowardsRims: the rim points, and one
/// tuple of the band's width, minimum and rim closing.
constexpr const char* kRimPointsArray = "DeviceThinnerTowardsRimPoints";
constexpr const char* kRimBandArray = "DeviceThinnerTowardsRimBand";
/// The field-data array of stateMinimumWall: one value, mm.
constexpr const char* kMinimumWallArray = "DeviceMinimumWall";
/// The least |cos| between a face's normal and the direction from the centre
/// of the bounds for judgeFacesAcrossTheDomeOnly (about 53 degrees).
constexpr double kAcrossTheDomeCos = 0.6;

/// Height below this fraction of the longest edge: no area (float32 files
/// keep about 1e-7 of a coordinate; a real sliver is far above this).
constexpr double kZeroHeightFraction = 1e-9;

/// Mean wall (twice the volume over the area) below this, mm: the closed
/// surface is flat, it holds no material a printer could lay down.
constexpr double kMinMeanWallMm = 1e-3;

/// Where each rule was first seen, so that the message can point at it.
struct Places {
    // Indexed by the numeric value of the rule, so each ProductRule value has to stay below 16.
    std::array<P3, 16> at {};
    std::array<bool, 16> set {};
    // The first place noted for a rule stays; later calls for it change nothing. Callers can
    // therefore report each finding as they walk, and the order of their walk decides which place
    // the message shows.
    void note(ProductRule rule, const P3& p)
    {
        const auto k = static_cast<std::size_t>(rule);
        if (!set[k]) {
            set[k] = true;
            at[k] = p;
        }
    }
};

P3 midpoint(const P3& a, const P3& b)
{
    return {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])};
}

// Corners are numbered in ascending order of x, then y, then z, because weldByPosition appends
// them from a sorted list. The rest of the check works on corner numbers and goes back to
// `positions` for coordinates.
struct Welded {
    std::vector<Corner> cornerOf; ///< point id → corner
    std::vector<P3> positions; ///< corner → position
};

/// One corner per distinct position: the point ids sorted by coordinates,
/// equal neighbours joined.
Welded weldByPosition(vtkPoints* points)
{
    Welded w;
    // Null points give n = 0 and so two empty vectors.
    const vtkIdType n = points ? points->GetNumberOfPoints() : 0;
    std::vector<P3> xyz(static_cast<std::size_t>(n));
    // The GetPoint overload that fills the caller's buffer is needed here: the one returning a
    // pointer uses a buffer inside vtkPoints, which the threads would share.
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, n, 4096), [&](const tbb::blocked_range<vtkIdType>& r) {
        for (vtkIdType i = r.begin(); i != r.end(); ++i)
            points->GetPoint(i, xyz[static_cast<std::size_t>(i)].data());
    });
    // Point ids are held in 32 bits; checkProductMesh turns away larger meshes before calling
    // this.
    std::vector<Corner> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), Corner {0});
    // Arrays compare x first, then y, then z. NaN would break the ordering the sort relies on,
    // which is why checkProductMesh returns on non-finite points before it welds.
    tbb::parallel_sort(order.begin(), order.end(), [&](Corner a, Corner b) { return xyz[a] < xyz[b]; });
    w.cornerOf.resize(static_cast<std::size_t>(n));
    // Equality is exact, without a tolerance. Points 0 = (0,0,0), 1 = (1,0,0), 2 = (0,0,0) sort
    // with 0 and 2 side by side, so cornerOf becomes {0, 1, 0} and positions holds two entries.
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || xyz[order[k]] != xyz[order[k - 1]])
            w.positions.push_back(xyz[order[k]]);
        w.cornerOf[order[k]] = static_cast<Corner>(w.positions.size() - 1);
    }
    return w;
}

/// The faces as triangles of corners: polygons fanned from their first
/// point, strips with alternating winding. Faces with fewer than three
/// points or a point id out of range are counted in `unusable`.
std::vector<Triangle> trianglesOf(vtkPolyData* input, const Welded& w, std::int64_t& unusable)
{
    std::vector<Triangle> triangles;
    const auto n = static_cast<vtkIdType>(w.cornerOf.size());
    // Accepts or refuses a face as a whole: one bad id drops the entire polygon or strip and adds
    // one to `unusable`, however many ids are bad.
    const auto usable = [&](vtkIdType count, const vtkIdType* ids) {
        if (count < 3) {
            ++unusable;
            return false;
        }
        // All ids are checked before the first one is mapped, since `corner` below indexes
        // cornerOf without a check of its own.
        for (vtkIdType k = 0; k < count; ++k)
            if (ids[k] < 0 || ids[k] >= n) {
                ++unusable;
                return false;
            }
        return true;
    };
    const auto corner = [&](vtkIdType id) { return w.cornerOf[static_cast<std::size_t>(id)]; };
    vtkCellArray* polys = input->GetPolys();
    // One triangle per polygon is the least to expect; the vector grows by itself where polygons
    // have more corners.
    triangles.reserve(static_cast<std::size_t>(polys ? polys->GetNumberOfCells() : 0));
    for (vtkIdType c = 0; polys && c < polys->GetNumberOfCells(); ++c) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        polys->GetCellAtId(c, count, ids);
        if (!usable(count, ids))
            continue;
        // A polygon of n points gives n - 2 triangles: 10, 11, 12, 13 becomes (10,11,12) and
        // (10,12,13). The two run along the diagonal 10-12 in opposite directions, so countEdges
        // sees it as a properly shared edge.
        for (vtkIdType k = 1; k + 1 < count; ++k)
            triangles.push_back({corner(ids[0]), corner(ids[k]), corner(ids[k + 1])});
    }
    vtkCellArray* strips = input->GetStrips();
    for (vtkIdType c = 0; strips && c < strips->GetNumberOfCells(); ++c) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        strips->GetCellAtId(c, count, ids);
        if (!usable(count, ids))
            continue;
        // Points 0, 1, 2, 3, 4 give (0,1,2), (1,3,2), (2,3,4). Swapping the last two ids in every
        // second triangle keeps one winding along the strip; without it countEdges would report
        // the inner edges as misoriented.
        for (vtkIdType k = 0; k + 2 < count; ++k) {
            const bool even = k % 2 == 0;
            triangles.push_back(
                {corner(ids[k]), corner(ids[even ? k + 1 : k + 2]), corner(ids[even ? k + 2 : k + 1])});
        }
    }
    return triangles;
}

// Length of the cross product of two edges, which is twice the area. The longest edge comes back
// squared through `longestEdge2`, so that the caller can test the height without another root.
double twiceArea(const P3& a, const P3& b, const P3& c, double& longestEdge2)
{
    const P3 u {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const P3 v {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const P3 x {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const auto len2 = [](const P3& e) { return e[0] * e[0] + e[1] * e[1] + e[2] * e[2]; };
    const P3 w {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    longestEdge2 = std::max({len2(u), len2(v), len2(w)});
    return std::sqrt(len2(x));
}

// Centroid of the three corners. It stands for the whole face wherever a face is tested against a
// box, a rim or a place is reported.
P3 centreOf(const Triangle& t, const Welded& w)
{
    P3 c {0.0, 0.0, 0.0};
    for (Corner k : t)
        for (std::size_t a = 0; a < 3; ++a)
            c[a] += w.positions[k][a] / 3.0;
    return c;
}

// Works on welded corners, so a face with three different point ids also counts when two of its
// points share a position.
bool repeatsCorner(const Triangle& t)
{
    return t[0] == t[1] || t[1] == t[2] || t[0] == t[2];
}

/// Zero-area triangles (repeated corners or no height) and each triangle's
/// area, in parallel.
std::int64_t measureAreas(
    const std::vector<Triangle>& triangles, const Welded& w, std::vector<double>& area, std::vector<char>& flat)
{
    // Both vectors get one entry per triangle, in the same order, and later steps index them by
    // triangle number. `flat` holds char because the threads write neighbouring entries, which a
    // vector of bool would pack into shared words.
    area.assign(triangles.size(), 0.0);
    flat.assign(triangles.size(), 0);
    // Each range writes its own indices and carries its own count; the counts are whole numbers,
    // so their sum does not depend on how the ranges were split.
    return tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, triangles.size(), 8192), std::int64_t {0},
        [&](const tbb::blocked_range<std::size_t>& r, std::int64_t zero) {
            for (std::size_t i = r.begin(); i != r.end(); ++i) {
                const Triangle& t = triangles[i];
                // The area stays at the 0.0 it was assigned, so such a face adds nothing to its
                // shell or to the total.
                if (repeatsCorner(t)) {
                    ++zero;
                    flat[i] = 1;
                    continue;
                }
                double longest2 = 0.0;
                const double a2
                    = twiceArea(w.positions[t[0]], w.positions[t[1]], w.positions[t[2]], longest2);
                // Stored before the height test, so a sliver marked flat still contributes its
                // tiny area.
                area[i] = 0.5 * a2;
                // height = 2A / longest edge; no height when below the fraction of that edge
                if (!(a2 > kZeroHeightFraction * longest2)) {
                    // With a longest edge of 10 mm the limit for twice the area is 1e-9 * 100 =
                    // 1e-7, a height of 1e-8 mm. The test above is negated so that a NaN also
                    // lands here.
                    ++zero;
                    flat[i] = 1;
                }
            }
            return zero;
        },
        std::plus<>());
}

/// Triangles repeating the corner set of another one, whatever their winding.
std::int64_t countDuplicates(const std::vector<Triangle>& triangles, const Welded& w, Places& places)
{
    // A sorted copy is used because the original corner order carries the winding that countEdges
    // and enclosedVolume need.
    std::vector<Triangle> sorted;
    sorted.reserve(triangles.size());
    for (Triangle t : triangles) {
        if (repeatsCorner(t))
            continue;
        // Ordering the three corners makes (4,9,2) and (9,4,2) the same entry, (2,4,9), which is
        // how opposite windings come to match.
        std::sort(t.begin(), t.end());
        sorted.push_back(t);
    }
    tbb::parallel_sort(sorted.begin(), sorted.end());
    std::int64_t duplicates = 0;
    // Equal entries are neighbours after the sort, and each one after the first of its run is
    // counted: three faces on the same corners count as two duplicates.
    for (std::size_t k = 1; k < sorted.size(); ++k)
        if (sorted[k] == sorted[k - 1]) {
            ++duplicates;
            places.note(ProductRule::DuplicateFaces, centreOf(sorted[k], w));
        }
    return duplicates;
}

// The smaller corner sits in the upper 32 bits, so edgeKey(7, 3) equals edgeKey(3, 7). Sorting
// keys sorts edges by smaller corner, then larger; countEdges unpacks the two halves again.
std::uint64_t edgeKey(Corner a, Corner b)
{
    return (std::uint64_t(std::min(a, b)) << 32) | std::max(a, b);
}

/// Open, non-manifold and misoriented edges: each triangle's half-edges go
/// into the list of the direction they run (smaller corner first or not);
/// both lists sorted, an edge's uses are its entries in the two.
void countEdges(const std::vector<Triangle>& triangles, const Welded& w, Places& places, ProductMeshCheckResult& r)
{
    std::vector<std::uint64_t> forward, backward;
    forward.reserve(2 * triangles.size());
    backward.reserve(2 * triangles.size());
    for (const Triangle& t : triangles) {
        // A face with a repeated corner would enter an edge from a corner to itself. It is
        // reported through the zero-area count instead.
        if (repeatsCorner(t))
            continue;
        for (int k = 0; k < 3; ++k) {
            const Corner a = t[k];
            const Corner b = t[(k + 1) % 3];
            (a < b ? forward : backward).push_back(edgeKey(a, b));
        }
    }
    tbb::parallel_sort(forward.begin(), forward.end());
    tbb::parallel_sort(backward.begin(), backward.end());
    std::size_t i = 0, j = 0;
    // Counts the entries equal to `key` and moves `at` past them. Since `key` is the smaller of
    // the two list heads, at least one list advances in each pass of the loop below, which is what
    // ends it.
    const auto runOf = [](const std::vector<std::uint64_t>& list, std::size_t& at, std::uint64_t key) {
        std::int64_t n = 0;
        while (at < list.size() && list[at] == key) {
            ++n;
            ++at;
        }
        return n;
    };
    // Stands in for the head of a list that has run out. No real key equals it: both corners would
    // have to be 0xffffffff, and corner numbers stay below that.
    constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
    while (i < forward.size() || j < backward.size()) {
        // The smaller head is the next edge; a list without that edge gives a run of 0.
        const std::uint64_t key
            = std::min(i < forward.size() ? forward[i] : kNone, j < backward.size() ? backward[j] : kNone);
        const std::int64_t f = runOf(forward, i, key);
        const std::int64_t b = runOf(backward, j, key);
        const std::int64_t uses = f + b;
        // The number of uses is judged before the direction. One forward and one backward entry is
        // a sound edge; two forward and none backward means two neighbours wound against each
        // other; a single entry is open; three or more are non-manifold whatever their directions.
        const ProductRule broken = uses == 1 ? ProductRule::Open
            : uses > 2                       ? ProductRule::NonManifold
            : f == 2 || b == 2               ? ProductRule::Misoriented
                                             : ProductRule::None;
        if (broken == ProductRule::None)
            continue;
        // Each comparison adds 0 or 1, and exactly one of the three is true here.
        r.openEdges += broken == ProductRule::Open;
        r.nonManifoldEdges += broken == ProductRule::NonManifold;
        r.misorientedEdges += broken == ProductRule::Misoriented;
        // Upper and lower half of the key are the two corners. Edges are visited in ascending key
        // order, so the place noted is the lowest such edge and not a matter of scheduling.
        places.note(broken, midpoint(w.positions[key >> 32], w.positions[key & 0xffffffffu]));
    }
}

/// Union–find over corners with path halving.
class Shells {
public:
    // Each corner starts as its own root, a set of one.
    explicit Shells(std::size_t n)
        : parent_(n)
    {
        std::iota(parent_.begin(), parent_.end(), Corner {0});
    }
    // Returns the root that stands for the whole set. It shortens paths as it goes and so writes
    // to parent_: calls must not run in parallel.
    Corner find(Corner x)
    {
        // Each step hangs x on its grandparent and continues from there, which roughly halves the
        // path for the next search.
        while (parent_[x] != x)
            x = parent_[x] = parent_[parent_[x]];
        return x;
    }
    // The root of `a` survives. Which corner ends up as root depends on the order of the calls, so
    // it serves as an identity and has no meaning beyond that.
    void unite(Corner a, Corner b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            parent_[b] = a;
    }

private:
    std::vector<Corner> parent_;
};

/// The shell of each triangle (its root corner) and whether that shell is a
/// small part (below the area fraction).
struct TriangleShells {
    // Both vectors run parallel to the triangle list. Two faces belong to the same shell exactly
    // when their root corners are equal.
    std::vector<Corner> shell;
    std::vector<char> small;
};

// Needs the areas from measureAreas. Faces are joined through shared corners, not edges, so two
// bodies that touch in a single welded point count as one part.
TriangleShells countParts(const std::vector<Triangle>& triangles, const std::vector<double>& area,
    std::size_t corners, double minFraction, ProductMeshCheckResult& r)
{
    Shells shells(corners);
    for (const Triangle& t : triangles) {
        // Two unions are enough to bring all three corners into one set.
        shells.unite(t[0], t[1]);
        shells.unite(t[0], t[2]);
    }
    TriangleShells of {std::vector<Corner>(triangles.size()), std::vector<char>(triangles.size(), 0)};
    std::unordered_map<Corner, double> shellArea;
    double total = 0.0;
    // Roots are looked up after the last union, when they no longer change. Corners that no
    // triangle uses never enter shellArea and so do not count as parts.
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        of.shell[i] = shells.find(triangles[i][0]);
        shellArea[of.shell[i]] += area[i];
        total += area[i];
    }
    // With shell areas 98, 1.5 and 0.5 and a fraction of 0.01 the limit is 1, giving two parts and
    // one small part. A fraction of 0 makes every shell a full part.
    for (const auto& [root, a] : shellArea)
        (a >= minFraction * total ? r.parts : r.smallParts) += 1;
    // The exact opposite of the comparison above, so the faces marked small are those of the
    // shells counted in smallParts.
    for (std::size_t i = 0; i < triangles.size(); ++i)
        of.small[i] = shellArea[of.shell[i]] < minFraction * total;
    return of;
}

/// Signed volume by the divergence theorem: the tetrahedra from the origin
/// (moved to the first corner, which keeps the sums small far from it).
double enclosedVolume(const std::vector<Triangle>& triangles, const Welded& w)
{
    // The origin is taken from the first triangle, so there has to be one.
    if (triangles.empty())
        return 0.0;
    // Moving the origin leaves the volume unchanged for a closed surface; on an open one the
    // figure depends on this choice.
    const P3 o = w.positions[triangles.front()[0]];
    return tbb::parallel_reduce(
               tbb::blocked_range<std::size_t>(0, triangles.size(), 8192), 0.0,
               [&](const tbb::blocked_range<std::size_t>& r, double sum) {
                   for (std::size_t i = r.begin(); i != r.end(); ++i) {
                       P3 q[3];
                       for (int k = 0; k < 3; ++k)
                           for (std::size_t a = 0; a < 3; ++a)
                               q[k][a] = w.positions[triangles[i][std::size_t(k)]][a] - o[a];
                       // The triple product is six times the signed volume of a tetrahedron, hence
                       // the division at the end. Outward winding gives a positive sum; a body
                       // wound inside out gives a negative one, which firstFailedRule reports as
                       // NoVolume.
                       sum += q[0][0] * (q[1][1] * q[2][2] - q[1][2] * q[2][1])
                           - q[0][1] * (q[1][0] * q[2][2] - q[1][2] * q[2][0])
                           + q[0][2] * (q[1][0] * q[2][1] - q[1][1] * q[2][0]);
                   }
                   return sum;
               },
               std::plus<>())
        / 6.0;
}

/// Pairs of faces that meet beyond their shared corners (exact test);
/// faces without area are left out, they are a rule of their own. A small
/// part (a lid lock, embossed text) is a body added onto the wall it sits
/// in: where it meets another shell the two are one body to the printer,
/// and only its own faces crossing each other count.
std::int64_t countCrossings(const std::vector<Triangle>& triangles, const std::vector<char>& flat,
    const TriangleShells& shells, const Welded& w, Places& places)
{
    // The two vectors run parallel to the triangle list, so the pairs that come back index
    // `triangles`, `shells` and `flat` alike.
    std::vector<CornerIds> corners(triangles.size());
    std::vector<char> asked(triangles.size(), 1);
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        corners[i] = {triangles[i][0], triangles[i][1], triangles[i][2]};
        asked[i] = !flat[i];
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs = meetingTrianglePairs(w.positions, corners, asked);
    // A pair is dropped when its faces lie in different shells and at least one of these is small.
    // Pairs within one shell stay, whether it is small or not, and so do pairs between two full
    // parts.
    std::erase_if(pairs, [&shells](const std::pair<std::uint32_t, std::uint32_t>& p) {
        return shells.shell[p.first] != shells.shell[p.second] && (shells.small[p.first] || shells.small[p.second]);
    });
    // Comes after the filter, so the place shown belongs to a pair that is really counted.
    if (!pairs.empty())
        places.note(ProductRule::SelfIntersecting,
            midpoint(centreOf(triangles[pairs.front().first], w), centreOf(triangles[pairs.front().second], w)));
    return static_cast<std::int64_t>(pairs.size());
}

// The order of the tests decides which message the user sees when several rules fail. Basic damage
// comes first because crossings and walls are measured on closed solids alone, so their figures
// say nothing about a broken surface.
ProductRule firstFailedRule(const ProductMeshCheckResult& r, const ProductMeshCheckParams& p)
{
    // Stands before the empty test because checkProductMesh returns on non-finite points before it
    // lists any triangles.
    if (r.nonFinitePoints > 0)
        return ProductRule::NonFinitePoint;
    if (r.triangles == 0)
        return ProductRule::Empty;
    if (r.openEdges > 0)
        return ProductRule::Open;
    if (r.nonManifoldEdges > 0)
        return ProductRule::NonManifold;
    if (r.misorientedEdges > 0)
        return ProductRule::Misoriented;
    if (r.duplicateFaces > 0)
        return ProductRule::DuplicateFaces;
    if (r.zeroAreaFaces > 0)
        return ProductRule::ZeroArea;
    // For a thin plate twice the volume over the area is about its thickness: 100 x 100 x 1 mm has
    // 10000 mm3 and 20400 mm2, so 0.98 mm. The negated form also fails a negative volume or a NaN.
    if (!(2.0 * r.volumeMm3 > kMinMeanWallMm * r.areaMm2))
        return ProductRule::NoVolume;
    // A caller that asks for the count without refusing gets the figure in the result while the
    // mesh can still pass.
    if (r.crossingPairs > 0 && p.refuseCrossingFaces)
        return ProductRule::SelfIntersecting;
    if (r.thinFaces > 0)
        return ProductRule::TooThin;
    // Compares full parts only; small ones are listed in the detail text but do not fail the mesh.
    // An expected count of 0 or less accepts any number.
    if (p.expectedParts > 0 && r.parts != p.expectedParts)
        return ProductRule::PartCount;
    return ProductRule::None;
}

// Lists the figures of all rules, not just the failed one. Volume is divided by 1000 to turn mm3
// into ml. A thinnest reading below zero stands for none taken, and its clause is left out.
std::string detailOf(const ProductMeshCheckResult& r, const ProductMeshCheckParams& p)
{
    return "triangles " + std::to_string(r.triangles) + ", points " + std::to_string(r.points) + ", parts "
        + std::to_string(r.parts) + " (+" + std::to_string(r.smallParts) + " small, expected "
        + (p.expectedParts > 0 ? std::to_string(p.expectedParts) : std::string("any")) + "), open edges "
        + std::to_string(r.openEdges) + ", non-manifold edges " + std::to_string(r.nonManifoldEdges)
        + ", misoriented edges " + std::to_string(r.misorientedEdges) + ", duplicate faces "
        + std::to_string(r.duplicateFaces) + ", zero-area faces " + std::to_string(r.zeroAreaFaces)
        + ", non-finite points " + std::to_string(r.nonFinitePoints) + ", volume "
        + std::to_string(r.volumeMm3 / 1000.0) + " ml, area " + std::to_string(r.areaMm2) + " mm2, crossing pairs "
        + (p.countCrossingFaces || p.refuseCrossingFaces ? std::to_string(r.crossingPairs)
                                                         : std::string("(unchecked)"))
        + ", faces thinner than "
        + (p.minThicknessMm > 0.0 ? std::to_string(p.minThicknessMm) + " mm " : std::string("(unchecked) "))
        + (p.thinnerTowardsRims.rimPoints.empty() ? std::string()
                                                  : "(" + std::to_string(p.thinnerTowardsRims.minThicknessMm)
                    + " mm within " + std::to_string(p.thinnerTowardsRims.withinMm) + " mm of the rims) ")
        + std::to_string(r.thinFaces)
        + (r.thinnestMm >= 0.0 ? ", thinnest " + std::to_string(r.thinnestMm) + " mm (below "
                    + std::to_string(r.thinnestBelowMm) + " mm)"
                               : std::string())
        + (r.hasPlace ? ", at (" + std::to_string(r.place[0]) + ", " + std::to_string(r.place[1]) + ", "
                    + std::to_string(r.place[2]) + ")"
                      : std::string());
}

// Turns the collected figures into the verdict; each return of checkProductMesh goes through here,
// so rule, key, place and detail agree. Early returns pass no places and so report none. Neither
// does a passing mesh, since nothing is ever noted under None.
ProductMeshCheckResult finish(ProductMeshCheckResult r, const ProductMeshCheckParams& p, const Places& places = {})
{
    r.failedRule = firstFailedRule(r, p);
    r.passed = r.failedRule == ProductRule::None;
    const auto k = static_cast<std::size_t>(r.failedRule);
    r.hasPlace = places.set[k];
    r.place = places.at[k];
    r.messageKey = productRuleKey(r.failedRule);
    r.detail = detailOf(r, p);
    return r;
}

/// The faces the thickness rule does not judge (1): those whose centre lies
/// in one of the params' boxes, and with judgeFacesAcrossTheDomeOnly those
/// looking sideways from the centre of the bounds.
std::vector<char> unjudgedFaces(
    const std::vector<Triangle>& triangles, const Welded& w, const ProductMeshCheckParams& params)
{
    // The result has one entry per triangle even when nothing is excluded, because
    // leaveOutSmallParts and judgeWall index it directly.
    std::vector<char> out(triangles.size(), 0);
    const std::vector<ThinByDesignBox>& boxes = params.thinByDesign;
    if (boxes.empty() && !params.judgeFacesAcrossTheDomeOnly)
        return out;
    // The bounds start inverted, so the first point sets both sides.
    P3 lo {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    P3 hi {-lo[0], -lo[1], -lo[2]};
    for (const P3& p : w.positions)
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    const P3 middle {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        const P3 c = centreOf(triangles[i], w);
        // A stated box excludes a face whatever its direction, so the direction test is not
        // reached for it.
        if (std::any_of(boxes.begin(), boxes.end(), [&c](const ThinByDesignBox& b) { return b.contains(c.data()); })) {
            out[i] = 1;
            continue;
        }
        if (!params.judgeFacesAcrossTheDomeOnly)
            continue;
        const P3& a = w.positions[triangles[i][0]];
        const P3& b = w.positions[triangles[i][1]];
        const P3& e = w.positions[triangles[i][2]];
        const P3 u {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const P3 v {e[0] - a[0], e[1] - a[1], e[2] - a[2]};
        // Not normalised: its length is twice the area of the face, which the comparison below
        // makes up for with nLen.
        const P3 n {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const P3 d {c[0] - middle[0], c[1] - middle[1], c[2] - middle[2]};
        const double nLen = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        const double dLen = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The absolute value treats the outer and the inner side of a wall alike.
        const double along = std::abs(n[0] * d[0] + n[1] * d[1] + n[2] * d[2]);
        // Multiplying the limit by both lengths avoids a division by zero. For a normal along z, d
        // = (3,0,4) gives a cosine of 0.8 and the face is judged; d = (12,0,5) gives 0.38 and it
        // is not. A face centred on the middle has no direction and is left out; one without area
        // stays 0 here and is covered by `flat`.
        out[i] = dLen < 1e-9 || !(along >= kAcrossTheDomeCos * nLen * dLen);
    }
    return out;
}

/// Per face, 1 where its centre lies within the band's width of one of its
/// rim points, 2 within the rim's closing, else 0; empty without a band.
std::vector<char> facesBesideRims(const std::vector<Triangle>& triangles, const Welded& w, const ThinnerTowardsRims& rims)
{
    const double within = geom::clampFinite(rims.withinMm, 0.0, 1e6, 0.0);
    // The empty vector tells judgeWall that there is no band, as opposed to a band that touches no
    // face.
    if (rims.rimPoints.empty() || within <= 0.0)
        return {};
    const double closing = geom::clampFinite(rims.rimClosingMm, 0.0, within, 0.0);
    vtkNew<vtkPoints> points;
    // vtkPoints stores float by default, which would round the rim points before the distances are
    // taken.
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(rims.rimPoints.size()));
    for (std::size_t i = 0; i < rims.rimPoints.size(); ++i)
        points->SetPoint(static_cast<vtkIdType>(i), rims.rimPoints[i].data());
    vtkNew<vtkPolyData> rim;
    rim->SetPoints(points);
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(rim);
    locator->BuildLocator();
    // Built once, then only queried: the static locator allows that from several threads.
    std::vector<char> beside(triangles.size(), 0);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles.size()), [&](const auto& range) {
        // Declared inside the range body so that each thread has its own.
        double distance2 = 0.0;
        for (std::size_t i = range.begin(); i != range.end(); ++i) {
            const P3 c = centreOf(triangles[i], w);
            // A negative id means no rim point within reach, and distance2 is then not to be used.
            if (locator->FindClosestPointWithinRadius(within, c.data(), distance2) < 0)
                continue;
            // Distances are compared squared. With a width of 5 and a closing of 1, a centre 0.5
            // away gets 2, one 3 away gets 1, and one 6 away keeps 0. A closing of 0 never gives
            // 2, as no squared distance is below 0.
            beside[i] = distance2 < closing * closing ? 2 : 1;
        }
    });
    return beside;
}

/// Marks in `unjudged` the faces of the small parts and the faces of the
/// others under them (within `reachMm` of a small part's bounds): a body
/// added onto the device (an embossed letter sunk into its wall) is no wall
/// of it, and the wall under it is the device's and the body's together.
void leaveOutSmallParts(const std::vector<Triangle>& triangles, const Welded& w, const TriangleShells& shells,
    double reachMm, std::vector<char>& unjudged)
{
    // One axis-aligned box, lowest and highest corner, per small shell.
    std::unordered_map<Corner, std::array<P3, 2>> bounds;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (!shells.small[i])
            continue;
        unjudged[i] = 1;
        // `fresh` is true for the first face of a shell. The new box is all zeros then, and taking
        // min and max against these would wrongly stretch it to the origin.
        auto [it, fresh] = bounds.try_emplace(shells.shell[i]);
        auto& [lo, hi] = it->second;
        for (const Corner c : triangles[i])
            for (std::size_t k = 0; k < 3; ++k) {
                const double x = w.positions[c][k];
                lo[k] = fresh ? x : std::min(lo[k], x);
                hi[k] = fresh ? x : std::max(hi[k], x);
                // Stays true through x and y of the first corner and turns false after z, so that
                // corner sets the box and the following ones widen it.
                fresh = fresh && k < 2;
            }
    }
    if (bounds.empty())
        return;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        if (unjudged[i])
            continue;
        const P3 c = centreOf(triangles[i], w);
        // The box grows by reachMm on each side and the centre of the face must lie inside on all
        // three axes. A part spanning x 10 to 14 with a reach of 1 covers centres from x 9 to 15.
        for (const auto& [shell, box] : bounds) {
            bool inside = true;
            for (std::size_t k = 0; k < 3 && inside; ++k)
                inside = c[k] >= box[0][k] - reachMm && c[k] <= box[1][k] + reachMm;
            if (inside) {
                unjudged[i] = 1;
                break;
            }
        }
    }
}

/// The thickness rule: the faces beside the rims (thinnerTowardsRims)
/// against the band's minimum, the others against the device's. The
/// reading outside the band names the place when both find a thin wall.
void judgeWall(const std::vector<Triangle>& triangles, const Welded& w, const std::vector<char>& flat,
    const TriangleShells& shells, const ProductMeshCheckParams& params, ProductMeshCheckResult& r, Places& places)
{
    const double minimum = geom::clampFinite(params.minThicknessMm, 0.0, 1e6, 0.0);
    const double bandMinimum = geom::clampFinite(params.thinnerTowardsRims.minThicknessMm, 0.0, 1e6, 0.0);
    const std::vector<char> band = facesBesideRims(triangles, w, params.thinnerTowardsRims);
    // Goes on when either minimum can apply, since a band may be judged on a device that has no
    // general minimum.
    if (minimum <= 0.0 && (band.empty() || bandMinimum <= 0.0))
        return;
    std::vector<char> unjudged = unjudgedFaces(triangles, w, params);
    // The larger of the two minima is the reach, so the area around a small part is wide enough
    // for both passes.
    if (!params.judgeSmallPartWalls)
        leaveOutSmallParts(triangles, w, shells, std::max(minimum, bandMinimum), unjudged);
    // One pass of the rule over either the band or the rest, against its own minimum.
    const auto judge = [&](double below, bool inBand) {
        if (below <= 0.0 || (inBand && band.empty()))
            return;
        std::vector<char> left = unjudged;
        // Faces marked 1 are judged in the band pass, faces marked 0 in the other, and those
        // marked 2, in the rim's closing, in neither. Without a band the loop does nothing and all
        // faces not excluded so far remain.
        for (std::size_t i = 0; i < band.size(); ++i)
            left[i] = left[i] || band[i] != (inBand ? 1 : 0);
        const ThinWallReading wall = findThinWall(w.positions, triangles, flat, left, below);
        // Added up over both passes. No face is counted twice, because a face carries one band
        // mark.
        r.thinFaces += wall.thinFaces;
        // thinnestBelowMm is set above zero by the first pass that finds a thin wall, so the later
        // pass adds its count but leaves that reading alone.
        if (wall.thinFaces == 0 || r.thinnestBelowMm > 0.0)
            return;
        r.thinnestMm = wall.thinnestMm;
        r.thinnestBelowMm = below;
        if (wall.placed)
            places.note(ProductRule::TooThin, wall.place);
    };
    // This pass has to run first: the thinnest reading and the noted place both keep what they are
    // given first.
    judge(minimum, false);
    judge(bandMinimum, true);
}

} // namespace

// Stores the boxes on the mesh itself, so that they travel with its field data until
// statedThinByDesign reads them. An empty list takes an earlier statement away.
void stateThinByDesign(vtkPolyData* product, const std::vector<ThinByDesignBox>& boxes)
{
    if (!product)
        return;
    vtkFieldData* fields = product->GetFieldData();
    if (boxes.empty()) {
        fields->RemoveArray(kThinByDesignArray);
        return;
    }
    vtkNew<vtkDoubleArray> stated;
    stated->SetName(kThinByDesignArray);
    stated->SetNumberOfComponents(kThinByDesignValues);
    for (const ThinByDesignBox& b : boxes) {
        const double values[kThinByDesignValues] = {b.center[0], b.center[1], b.center[2], b.axisU[0], b.axisU[1],
            b.axisU[2], b.axisV[0], b.axisV[1], b.axisV[2], b.axisW[0], b.axisW[1], b.axisW[2], b.halfExtentU,
            b.halfExtentV, b.minW, b.maxW};
        stated->InsertNextTuple(values);
    }
    // Replaces an array of the same name. The field data keeps its own reference, so the array
    // outlives the vtkNew here.
    fields->AddArray(stated);
}

// Writes two arrays that belong together; statedThinnerTowardsRims accepts them only as a pair.
void stateThinnerTowardsRims(vtkPolyData* product, const ThinnerTowardsRims& band)
{
    if (!product)
        return;
    vtkFieldData* fields = product->GetFieldData();
    // Both are removed up front, so an earlier statement cannot survive when the new band has no
    // rim points.
    fields->RemoveArray(kRimPointsArray);
    fields->RemoveArray(kRimBandArray);
    if (band.rimPoints.empty())
        return;
    vtkNew<vtkDoubleArray> points;
    points->SetName(kRimPointsArray);
    points->SetNumberOfComponents(3);
    points->SetNumberOfTuples(static_cast<vtkIdType>(band.rimPoints.size()));
    for (std::size_t i = 0; i < band.rimPoints.size(); ++i)
        points->SetTuple(static_cast<vtkIdType>(i), band.rimPoints[i].data());
    vtkNew<vtkDoubleArray> figures;
    figures->SetName(kRimBandArray);
    figures->SetNumberOfComponents(3);
    const double values[3] = {band.withinMm, band.minThicknessMm, band.rimClosingMm};
    figures->InsertNextTuple(values);
    fields->AddArray(points);
    fields->AddArray(figures);
}

// Counterpart of stateThinnerTowardsRims. A missing array, another number of components or a
// figure that is not finite gives a default band without rim points, which facesBesideRims takes
// as no band.
ThinnerTowardsRims statedThinnerTowardsRims(vtkPolyData* product)
{
    ThinnerTowardsRims band;
    vtkFieldData* fields = product ? product->GetFieldData() : nullptr;
    vtkDataArray* points = fields ? fields->GetArray(kRimPointsArray) : nullptr;
    vtkDataArray* figures = fields ? fields->GetArray(kRimBandArray) : nullptr;
    if (!points || !figures || points->GetNumberOfComponents() != 3 || figures->GetNumberOfComponents() != 3
        || figures->GetNumberOfTuples() != 1)
        return band;
    double values[3];
    figures->GetTuple(0, values);
    if (!std::all_of(std::begin(values), std::end(values), [](double x) { return std::isfinite(x); }))
        return band;
    band.withinMm = values[0];
    band.minThicknessMm = values[1];
    band.rimClosingMm = values[2];
    band.rimPoints.reserve(static_cast<std::size_t>(points->GetNumberOfTuples()));
    for (vtkIdType i = 0; i < points->GetNumberOfTuples(); ++i) {
        std::array<double, 3> p {};
        points->GetTuple(i, p.data());
        // A rim point that is not finite is dropped alone and the others are kept, while a bad
        // figure above rejects the whole band.
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
            band.rimPoints.push_back(p);
    }
    return band;
}

std::vector<ThinByDesignBox> statedThinByDesign(vtkPolyData* product)
{
    std::vector<ThinByDesignBox> boxes;
    vtkFieldData* fields = product ? product->GetFieldData() : nullptr;
    vtkDataArray* stated = fields ? fields->GetArray(kThinByDesignArray) : nullptr;
    // The indices below rely on exactly 16 values per tuple, so an array of another width is
    // ignored as a whole.
    if (!stated || stated->GetNumberOfComponents() != kThinByDesignValues)
        return boxes;
    for (vtkIdType i = 0; i < stated->GetNumberOfTuples(); ++i) {
        double v[kThinByDesignValues];
        stated->GetTuple(i, v);
        // One bad value drops its box only; the remaining boxes are still read.
        if (!std::all_of(std::begin(v), std::end(v), [](double x) { return std::isfinite(x); }))
            continue;
        ThinByDesignBox b;
        b.center = {v[0], v[1], v[2]};
        b.axisU = {v[3], v[4], v[5]};
        b.axisV = {v[6], v[7], v[8]};
        b.axisW = {v[9], v[10], v[11]};
        b.halfExtentU = v[12];
        b.halfExtentV = v[13];
        b.minW = v[14];
        b.maxW = v[15];
        boxes.push_back(b);
    }
    return boxes;
}

void stateMinimumWall(vtkPolyData* product, double minimumMm)
{
    if (!product)
        return;
    vtkFieldData* fields = product->GetFieldData();
    // Zero, negative, NaN and infinite minima all withdraw the statement, which matches the 0.0
    // that statedMinimumWall returns when nothing is stated.
    if (!(std::isfinite(minimumMm) && minimumMm > 0.0)) {
        fields->RemoveArray(kMinimumWallArray);
        return;
    }
    vtkNew<vtkDoubleArray> stated;
    stated->SetName(kMinimumWallArray);
    // Gives one tuple of one component, the shape statedMinimumWall insists on.
    stated->InsertNextValue(minimumMm);
    fields->AddArray(stated);
}

// Returns 0.0 for no statement, an array of another shape or an unusable value, so callers need
// one test only.
double statedMinimumWall(vtkPolyData* product)
{
    vtkFieldData* fields = product ? product->GetFieldData() : nullptr;
    vtkDataArray* stated = fields ? fields->GetArray(kMinimumWallArray) : nullptr;
    if (!stated || stated->GetNumberOfTuples() != 1 || stated->GetNumberOfComponents() != 1)
        return 0.0;
    const double mm = stated->GetTuple1(0);
    return std::isfinite(mm) && mm > 0.0 ? mm : 0.0;
}

// Projects the offset from the centre onto the three axes and compares in the box's own
// coordinates. The axes are expected to have unit length, otherwise the limits are not in mm.
// Borders count as inside, and the W range need not be symmetric: with minW -1 and maxW 3, w = 2
// is inside and w = -2 is not.
bool ThinByDesignBox::contains(const double p[3]) const
{
    double u = 0.0, v = 0.0, w = 0.0;
    for (std::size_t k = 0; k < 3; ++k) {
        const double d = p[k] - center[k];
        u += d * axisU[k];
        v += d * axisV[k];
        w += d * axisW[k];
    }
    return std::abs(u) <= halfExtentU && std::abs(v) <= halfExtentV && minW <= w && w <= maxW;
}

std::string productRuleKey(ProductRule rule)
{
    // All rules are listed and there is no default, so a compiler that checks enum switches can
    // point out a newly added rule.
    switch (rule) {
    case ProductRule::None:
        return {};
    case ProductRule::Empty:
        return "product_check_fail_empty";
    case ProductRule::NonFinitePoint:
        return "product_check_fail_nonfinite";
    case ProductRule::Open:
        return "product_check_fail_open";
    case ProductRule::NonManifold:
        return "product_check_fail_nonmanifold";
    case ProductRule::Misoriented:
        return "product_check_fail_misoriented";
    case ProductRule::DuplicateFaces:
        return "product_check_fail_duplicates";
    case ProductRule::ZeroArea:
        return "product_check_fail_zero_area";
    case ProductRule::NoVolume:
        return "product_check_fail_no_volume";
    case ProductRule::SelfIntersecting:
        return "product_check_fail_crossing";
    case ProductRule::TooThin:
        return "product_check_fail_thin";
    case ProductRule::PartCount:
        return "product_check_fail_parts";
    }
    // Reached only by a value outside the listed rules.
    return "product_check_fail_empty";
}

// The number to show beside the message of productRuleKey. A passing and an empty mesh have none
// and give 0.
std::int64_t failedRuleFigure(const ProductMeshCheckResult& check)
{
    switch (check.failedRule) {
    case ProductRule::NonFinitePoint:
        return check.nonFinitePoints;
    case ProductRule::Open:
        return check.openEdges;
    case ProductRule::NonManifold:
        return check.nonManifoldEdges;
    case ProductRule::Misoriented:
        return check.misorientedEdges;
    case ProductRule::DuplicateFaces:
        return check.duplicateFaces;
    case ProductRule::ZeroArea:
        return check.zeroAreaFaces;
    case ProductRule::NoVolume:
        // Whole millilitres, rounded: -2600 mm3 is -2.6 ml and gives -3, so a body wound inside
        // out shows up as a negative figure.
        return std::llround(check.volumeMm3 / 1000.0);
    case ProductRule::SelfIntersecting:
        return check.crossingPairs;
    case ProductRule::TooThin:
        return check.thinFaces;
    case ProductRule::PartCount:
        return check.parts;
    default:
        return 0;
    }
}

// Runs the steps in the order their inputs need: finite points, welding, triangles, areas, then
// the counts that use them, and last the costly crossing and wall tests.
ProductMeshCheckResult checkProductMesh(vtkPolyData* input, const ProductMeshCheckParams& params)
{
    ProductMeshCheckResult r;
    if (!input || !input->GetPoints() || input->GetNumberOfPoints() == 0)
        return finish(r, params);
    vtkPoints* points = input->GetPoints();
    if (!geom::allPointsFinite(points)) {
        const vtkIdType n = points->GetNumberOfPoints();
        for (vtkIdType i = 0; i < n; ++i) {
            const double* q = points->GetPoint(i);
            // Counts points, not coordinates: a point with three NaN values adds one.
            r.nonFinitePoints += !(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]));
        }
        // Ends here because neither the sort in weldByPosition nor any measure after it works with
        // NaN.
        return finish(r, params);
    }
    // Keeps each point id within 32 bits and corner numbers below the largest value, as
    // weldByPosition and the end marker in countEdges require.
    if (points->GetNumberOfPoints() >= vtkIdType(std::numeric_limits<Corner>::max())) {
        r.triangles = 0; // beyond what any device mesh holds; judged as unreadable
        return finish(r, params);
    }
    const Welded welded = weldByPosition(points);
    std::int64_t unusable = 0;
    const std::vector<Triangle> triangles = trianglesOf(input, welded, unusable);
    // Number of distinct positions, which is lower than the file's count when points coincide. The
    // triangle count likewise is taken after splitting, so a quad counts as two.
    r.points = static_cast<std::int64_t>(welded.positions.size());
    r.triangles = static_cast<std::int64_t>(triangles.size());
    std::vector<double> area;
    std::vector<char> flat;
    Places places;
    // Faces that could not be used are reported under the zero-area rule. They left no triangle
    // behind, so when they are the only ones the message has no place.
    r.zeroAreaFaces = measureAreas(triangles, welded, area, flat) + unusable;
    // Looked up afterwards because measureAreas runs in parallel and Places has no lock; the
    // lowest triangle index is taken, the same in each run.
    const auto firstFlat = std::find(flat.begin(), flat.end(), char {1});
    if (firstFlat != flat.end())
        places.note(ProductRule::ZeroArea, centreOf(triangles[std::size_t(firstFlat - flat.begin())], welded));
    r.duplicateFaces = countDuplicates(triangles, welded, places);
    countEdges(triangles, welded, places, r);
    // Has to follow measureAreas, whose areas decide which shells are small. Its result is used
    // again by the crossing and the wall test.
    const TriangleShells shells = countParts(triangles, area, welded.positions.size(),
        geom::clampFinite(params.minPartAreaFraction, 0.0, 1.0, 0.0), r);
    r.volumeMm3 = enclosedVolume(triangles, welded);
    // Summed one after the other, so the rounding is the same in each run.
    r.areaMm2 = std::accumulate(area.begin(), area.end(), 0.0);
    // Crossings and walls mean something only on a closed, oriented surface
    // with a volume; anything less has already failed.
    const bool closedSolid = r.triangles > 0 && r.openEdges == 0 && r.nonManifoldEdges == 0
        && r.misorientedEdges == 0 && 2.0 * r.volumeMm3 > kMinMeanWallMm * r.areaMm2;
    // Duplicate and zero-area faces do not hold these tests back. Such a mesh still gets its
    // crossing and wall figures, although firstFailedRule names the earlier rule.
    if (closedSolid) {
        if (params.countCrossingFaces || params.refuseCrossingFaces)
            r.crossingPairs = countCrossings(triangles, flat, shells, welded, places);
        judgeWall(triangles, welded, flat, shells, params, r, places);
    }
    return finish(r, params, places);
}

} // namespace mesh

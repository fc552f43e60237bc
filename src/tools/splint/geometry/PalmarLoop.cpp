/*
 * Traces the line on a mesh where a keep value crosses one half, smooths it and writes the result
 * back as per-point offsets. Keep is a ramp over each point's distance, 0.5 at the level, plus the
 * offset. A graph is built with one node per crossed mesh edge, linked through the cells they
 * share; relaxing moves the node positions while the anchors stay on the edges. Writing back turns
 * the moved nodes into new offsets, after which small islands are flipped. Handle points and the
 * feasibility test read the same graph, and depth snapping takes such a test as a callback.
 */
#include "tools/splint/geometry/PalmarLoop.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/splint/geometry/SplintInputChecks.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <tuple>

namespace splint {

namespace {

// The keep formulas, visible to the loops of this file so that they inline.
inline double loopHalfWidth(double level)
{
    // The width grows with the level, so a level of 10 gives 3.5. The floor of 1e-9 covers a level
    // of zero or below and keeps the division in loopBaseKeep away from zero.
    return std::max(1e-9, 0.35 * level);
}

// Falls linearly from 1 to 0 across two half widths centred on the level. At level 10 the ramp is
// 7 wide: distance 6.5 gives 1, 10 gives 0.5, 12 gives about 0.214 and 13.5 gives 0.
inline double loopBaseKeep(double distance, double level)
{
    return std::clamp((level - distance) / (2.0 * loopHalfWidth(level)) + 0.5, 0.0, 1.0);
}

bool fieldFits(vtkPolyData* mesh, const std::vector<double>& field)
{
    return mesh && static_cast<vtkIdType>(field.size()) == mesh->GetNumberOfPoints();
}

/// The entry check of every pass over a level: fields of the mesh's size
/// with finite values, a finite level within the largest box, and usable
/// points. A value that is not a number would otherwise pass every keep
/// comparison as "inside" and put NaN anchors into the loop.
bool levelInputUsable(
    vtkPolyData* mesh, const std::vector<double>& dist, const std::vector<double>* keepOffset, double level)
{
    // The order matters: the mesh and its points are tested before anything reads them, and
    // pointsRefusal, which gives null for points that can be used, is asked last, after the
    // cheaper tests.
    return mesh && mesh->GetPoints() && fieldFits(mesh, dist) && (!keepOffset || fieldFits(mesh, *keepOffset))
        && geom::finiteInRange(level, -geom::kMaxExtentMm, geom::kMaxExtentMm) && allFinite(dist)
        && (!keepOffset || allFinite(*keepOffset)) && !pointsRefusal(mesh);
}

// The base is already clamped when the offset is added, so an offset of -1 always ends at 0 and
// one of +1 at 1, whatever the distance. removeSmallKeepIslands relies on this to flip a point for
// certain.
double loopKeepValue(
    const std::vector<double>& dist, const std::vector<double>* offset, double level, size_t i)
{
    double k = loopBaseKeep(dist[i], level);
    if (offset && offset->size() == dist.size())
        k += (*offset)[i];
    return std::clamp(k, 0.0, 1.0);
}

// A value of exactly 0.5 counts as inside. removeSmallKeepIslands tests with >= 0.5 and has to
// stay in step with this, or the two would disagree about points lying right on the level.
bool loopPointOutside(
    const std::vector<double>& dist, const std::vector<double>* offset, double level, size_t i)
{
    return loopKeepValue(dist, offset, level, i) < 0.5;
}

Point3 loopPoint(vtkPolyData* mesh, vtkIdType id)
{
    Point3 p;
    mesh->GetPoint(id, p.data());
    return p;
}

double loopDistance(const Point3& a, const Point3& b)
{
    return std::sqrt(
        (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// A vector no longer than 1e-12 is left as it is rather than divided by almost nothing, so the
// result is not guaranteed to have unit length.
void normaliseLoopVector(Point3& v)
{
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 1e-12)
        for (double& c : v)
            c /= len;
}

// Each end is filled on its own and takes at most two different neighbours; a further link to a
// full node is dropped. A link may therefore be recorded at one end alone, and code that walks the
// graph has to keep its own list of visited nodes instead of counting on links to be mutual.
void linkLoopNodes(PalmarLoopGraph& graph, int a, int b)
{
    auto add = [&graph](int from, int to) {
        PalmarLoopNode& n = graph.nodes[static_cast<size_t>(from)];
        if (n.neighbourCount >= 2 || n.neighbours[0] == to || n.neighbours[1] == to)
            return;
        n.neighbours[static_cast<size_t>(n.neighbourCount++)] = to;
    };
    add(a, b);
    add(b, a);
}

/// Union-find over point ids.
struct LoopPointSets {
    // A root is its own parent, and a parent's id is never larger than the child's, so the root of
    // a set is its smallest point id whatever the order of the unions.
    std::vector<vtkIdType> parent;
    explicit LoopPointSets(vtkIdType n)
        : parent(static_cast<size_t>(n))
    {
        std::iota(parent.begin(), parent.end(), vtkIdType {0});
    }
    vtkIdType find(vtkIdType x)
    {
        while (parent[static_cast<size_t>(x)] != x) {
            // Points x at its grandparent while climbing, which shortens the path for later
            // searches without a second pass or recursion.
            parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
            x = parent[static_cast<size_t>(x)];
        }
        return x;
    }
    void unite(vtkIdType a, vtkIdType b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
};

/// Calls visit(cellIds) with the ids of a superset of the cells whose first
/// three points are not all on one side (`outside`, one flag per point).
/// Polygon-only meshes (and meshes of one cell kind) are read from their
/// cell array in parallel; mixed ones cell by cell.
std::vector<long long> loopCellsAcross(vtkPolyData* mesh, const std::vector<char>& outside)
{
    vtkCellArray* arrays[4] = {mesh->GetVerts(), mesh->GetLines(), mesh->GetPolys(), mesh->GetStrips()};
    vtkCellArray* only = nullptr;
    int kinds = 0;
    for (vtkCellArray* cells : arrays)
        if (!polydata_cells::noCells(cells)) {
            only = cells;
            ++kinds;
        }
    std::vector<long long> across;
    if (kinds == 0)
        return across;
    // Cell ids run through vertices, lines, polygons and strips in that order, so the index in one
    // array equals the cell id only when the other arrays are empty. With several kinds the ids
    // have to come from the mesh, which needs its cells built beforehand; buildLoopGraphOf does
    // that.
    if (kinds > 1) {
        const vtkIdType n = mesh->GetNumberOfCells();
        for (vtkIdType cid = 0; cid < n; ++cid) {
            vtkIdType npts = 0;
            const vtkIdType* ids = nullptr;
            mesh->GetCellPoints(cid, npts, ids);
            if (npts >= 3
                && (outside[static_cast<size_t>(ids[0])] != outside[static_cast<size_t>(ids[1])]
                    || outside[static_cast<size_t>(ids[1])] != outside[static_cast<size_t>(ids[2])]))
                across.push_back(cid);
        }
        return across;
    }
    tbb::enumerable_thread_specific<std::vector<long long>> found;
    polydata_cells::withCellArrays(only, [&](const auto* offsets, const auto* conn, vtkIdType count) {
        tbb::parallel_for(
            tbb::blocked_range<vtkIdType>(0, count, 8192), [&](const tbb::blocked_range<vtkIdType>& range) {
                std::vector<long long>& mine = found.local();
                for (vtkIdType c = range.begin(); c != range.end(); ++c) {
                    const auto first = offsets[c];
                    if (offsets[c + 1] - first < 3)
                        continue;
                    const char o0 = outside[static_cast<size_t>(conn[first])];
                    if (o0 != outside[static_cast<size_t>(conn[first + 1])]
                        || o0 != outside[static_cast<size_t>(conn[first + 2])])
                        mine.push_back(c);
                }
            });
    });
    // The parts arrive in whatever order the threads left them, so the ids are not sorted here.
    // assemblePalmarLoopGraph sorts them before use, which keeps the graph the same from run to
    // run.
    for (const std::vector<long long>& part : found)
        across.insert(across.end(), part.begin(), part.end());
    return across;
}

/// The nearest relaxed node of a point, found in a k-d tree over the node
/// positions. The squared distance is summed as the point locator sums it,
/// so where one node is nearest by a clear margin both agree; near ties are
/// left to the locator, which breaks them its own way.
class LoopNodeTree {
public:
    explicit LoopNodeTree(const PalmarLoopGraph& graph)
        : node_(graph.nodes.size())
    {
        std::iota(node_.begin(), node_.end(), 0);
        position_.reserve(graph.nodes.size());
        for (const PalmarLoopNode& node : graph.nodes)
            position_.push_back(node.position);
        if (!node_.empty())
            split(0, static_cast<int>(node_.size()));
        // Positions in tree order, so that a leaf reads one block.
        std::vector<Point3> ordered(node_.size());
        for (size_t k = 0; k < node_.size(); ++k)
            ordered[k] = position_[static_cast<size_t>(node_[k])];
        // The swap has to wait until split has finished, because its comparisons look positions up
        // by graph node. From here on they are looked up by tree slot, and node_ leads from the
        // slot back to the graph node.
        position_.swap(ordered);
    }

    struct Nearest {
        int node = -1; ///< -1: no node within the radius
        bool tie = false; ///< another node lies about as near
    };

    /// The nearest node with a squared distance below radius2.
    Nearest find(const Point3& p, double radius2) const
    {
        // The limit is widened by the tie margin so that a node just outside the radius can still
        // show up as a tie. With radius2 = 1, a best of 0.9999999 and a second of 1.0000003 are a
        // tie, yet a limit of exactly 1 could skip the second one's box.
        Search search {p, radius2 * (1.0 + kTieMargin)};
        if (!boxes_.empty() && gap2(boxes_[0], p) <= search.bound())
            visit(0, search);
        Nearest out;
        // Leaves measure their nodes without regard to the radius, so the best may lie beyond it
        // and is turned down here. An empty tree leaves best at infinity and ends here too.
        if (search.best >= radius2)
            return out;
        out.node = search.bestNode;
        out.tie = search.second <= search.best * (1.0 + kTieMargin);
        return out;
    }

private:
    static constexpr double kTieMargin = 1e-6;
    static constexpr int kLeafSize = 8;

    struct Box {
        Point3 lo;
        Point3 hi;
        // The range of tree slots under the box; left and right are indices into boxes_ and stay
        // -1 in a leaf.
        int begin = 0, end = 0;
        int left = -1, right = -1;
    };
    struct Search {
        Point3 p;
        double cap;
        double best = std::numeric_limits<double>::infinity();
        double second = std::numeric_limits<double>::infinity();
        int bestNode = -1;
        // Uses the best distance plus the margin, not the second best. A second that matters for a
        // tie lies within that margin, so its box is still visited, while boxes further out are
        // skipped even if second is then larger than the true runner-up.
        double bound() const { return std::min(cap, best * (1.0 + kTieMargin)); }
    };

    /// Squared distance from p to the box, never above that of a point inside
    /// it as the leaves sum it (each term is rounded the same way, and no
    /// larger).
    static double gap2(const Box& box, const Point3& p)
    {
        double sum = 0.0;
        for (size_t c = 0; c < 3; ++c) {
            const double g
                = p[c] < box.lo[c] ? box.lo[c] - p[c] : (p[c] > box.hi[c] ? p[c] - box.hi[c] : 0.0);
            sum += g * g;
        }
        return sum;
    }

    // Halves the range at the median of its widest axis until at most 8 nodes are left: 20 nodes
    // become 10 and 10, then four leaves of 5. Halving by count keeps both sides filled and ends
    // the recursion even when many nodes coincide. The first call stores its box at index 0, where
    // find starts.
    int split(int begin, int end)
    {
        const int index = static_cast<int>(boxes_.size());
        Box box;
        box.begin = begin;
        box.end = end;
        box.lo = box.hi = position_[static_cast<size_t>(node_[static_cast<size_t>(begin)])];
        for (int k = begin + 1; k < end; ++k) {
            const Point3& q = position_[static_cast<size_t>(node_[static_cast<size_t>(k)])];
            for (size_t c = 0; c < 3; ++c) {
                box.lo[c] = std::min(box.lo[c], q[c]);
                box.hi[c] = std::max(box.hi[c], q[c]);
            }
        }
        boxes_.push_back(box);
        if (end - begin <= kLeafSize)
            return index;
        size_t axis = 0;
        for (size_t c = 1; c < 3; ++c)
            if (box.hi[c] - box.lo[c] > box.hi[axis] - box.lo[axis])
                axis = c;
        const int middle = begin + (end - begin) / 2;
        std::nth_element(
            node_.begin() + begin, node_.begin() + middle, node_.begin() + end, [this, axis](int a, int b) {
                return position_[static_cast<size_t>(a)][axis] < position_[static_cast<size_t>(b)][axis];
            });
        const int left = split(begin, middle);
        const int right = split(middle, end);
        // The children are entered by index because their own push_back calls may have moved the
        // storage of boxes_; a reference taken before the recursion could dangle.
        boxes_[static_cast<size_t>(index)].left = left;
        boxes_[static_cast<size_t>(index)].right = right;
        return index;
    }

    void visit(int index, Search& s) const
    {
        const Box& box = boxes_[static_cast<size_t>(index)];
        if (box.left < 0) {
            for (int k = box.begin; k < box.end; ++k) {
                const Point3& q = position_[static_cast<size_t>(k)];
                const double d2 = (s.p[0] - q[0]) * (s.p[0] - q[0]) + (s.p[1] - q[1]) * (s.p[1] - q[1])
                    + (s.p[2] - q[2]) * (s.p[2] - q[2]);
                if (d2 < s.best) {
                    s.second = s.best;
                    s.best = d2;
                    s.bestNode = node_[static_cast<size_t>(k)];
                } else if (d2 < s.second) {
                    s.second = d2;
                }
            }
            return;
        }
        const Box& left = boxes_[static_cast<size_t>(box.left)];
        const Box& right = boxes_[static_cast<size_t>(box.right)];
        const double toLeft = gap2(left, s.p);
        const double toRight = gap2(right, s.p);
        const bool leftFirst = toLeft <= toRight;
        const int first = leftFirst ? box.left : box.right;
        const int second = leftFirst ? box.right : box.left;
        if ((leftFirst ? toLeft : toRight) <= s.bound())
            visit(first, s);
        // The bound is read afresh after the nearer child, which has usually lowered it, so the
        // farther child is often skipped. The comparison includes equality so that an exact tie is
        // still seen.
        if ((leftFirst ? toRight : toLeft) <= s.bound())
            visit(second, s);
    }

    std::vector<int> node_; ///< graph node of each tree slot
    std::vector<Point3> position_; ///< by graph node while building, then by tree slot
    std::vector<Box> boxes_;
};

/// Two doubles in one register (GCC and Clang vector extension); each
/// operation acts on both lanes as on two scalars.
using LoopPair = double __attribute__((vector_size(16)));

// Copies through memcpy because the flat arrays are read at arbitrary double offsets, such as f -
// 3, which need not have the 16-byte alignment that dereferencing a LoopPair pointer would assume.
LoopPair loadLoopPair(const double* at)
{
    LoopPair v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void storeLoopPair(double* at, LoopPair v)
{
    std::memcpy(at, &v, sizeof v);
}

/// The nodes in chain order (open chains from an end, then closed loops,
/// then lone nodes), so that most nodes sit between their two neighbours.
std::vector<int> loopChainOrder(const PalmarLoopGraph& graph)
{
    const size_t n = graph.nodes.size();
    std::vector<char> placed(n, 0);
    std::vector<int> order;
    order.reserve(n);
    // Follows unplaced neighbours until none is left. Since walks also start at unplaced nodes
    // alone, each node enters the order exactly once, which relaxLoopPositions needs to invert the
    // order into slots.
    auto walk = [&](int start) {
        int previous = -1;
        for (int current = start; current >= 0;) {
            placed[static_cast<size_t>(current)] = 1;
            order.push_back(current);
            const PalmarLoopNode& node = graph.nodes[static_cast<size_t>(current)];
            int next = -1;
            for (int slot = 0; slot < node.neighbourCount; ++slot) {
                const int candidate = node.neighbours[static_cast<size_t>(slot)];
                if (candidate != previous && !placed[static_cast<size_t>(candidate)]) {
                    next = candidate;
                    break;
                }
            }
            previous = current;
            current = next;
        }
    };
    // Ends go first: a walk begun in the middle of an open chain would follow one side and leave
    // the other for a later walk, tearing neighbours apart in the layout.
    for (size_t i = 0; i < n; ++i)
        if (!placed[i] && graph.nodes[i].neighbourCount == 1)
            walk(static_cast<int>(i));
    for (size_t i = 0; i < n; ++i)
        if (!placed[i])
            walk(static_cast<int>(i));
    return order;
}

/// Relaxes the positions of the graph's nodes in flat arrays: every node with
/// two neighbours moves towards their midpoint and back towards its anchor,
/// all from the previous iteration's positions. The nodes are laid out in
/// chain order; a run of nodes each between its two neighbours is one
/// stencil over the flat coordinates, which vectorises. Every node's update
/// is the same expression in any layout, so the result does not depend on it.
void relaxLoopPositions(PalmarLoopGraph& graph, int iterations, double stiffness)
{
    const size_t n = graph.nodes.size();
    const std::vector<int> order = loopChainOrder(graph);
    std::vector<int> slotOf(n);
    for (size_t k = 0; k < n; ++k)
        slotOf[static_cast<size_t>(order[k])] = static_cast<int>(k);
    std::vector<double> position(3 * n);
    std::vector<double> anchor(3 * n);
    std::vector<std::array<size_t, 2>> runs; ///< [begin, end) of flat coordinates
    std::vector<std::array<size_t, 3>> others; ///< flat index of the node and of its neighbours
    for (size_t k = 0; k < n; ++k) {
        const PalmarLoopNode& node = graph.nodes[static_cast<size_t>(order[k])];
        for (size_t c = 0; c < 3; ++c) {
            position[3 * k + c] = node.position[c];
            anchor[3 * k + c] = node.anchor[c];
        }
        // A node without two neighbours gets no update at all, so the ends of an open chain stay
        // fixed while the nodes between them move.
        if (node.neighbourCount != 2)
            continue;
        const auto a = static_cast<size_t>(slotOf[static_cast<size_t>(node.neighbours[0])]);
        const auto b = static_cast<size_t>(slotOf[static_cast<size_t>(node.neighbours[1])]);
        // (a + b) and (b + a) round alike, so the neighbours' order is free.
        if (k > 0 && std::min(a, b) == k - 1 && std::max(a, b) == k + 1) {
            // A node that directly follows the previous run extends it; otherwise a new run
            // starts. A closed loop in slots 0 to 4 gives the run [3, 12) for slots 1 to 3, while
            // slots 0 and 4, whose neighbours wrap round, go to the others.
            if (!runs.empty() && runs.back()[1] == 3 * k)
                runs.back()[1] += 3;
            else
                runs.push_back({3 * k, 3 * k + 3});
        } else {
            others.push_back({3 * k, 3 * a, 3 * b});
        }
    }
    // Starts as a full copy so that the nodes no step writes hold the right values in both
    // buffers; after a swap they would otherwise be read as zeros.
    std::vector<double> next = position;
    for (int it = 0; it < iterations; ++it) {
        const double* p = position.data();
        const double* q = anchor.data();
        double* out = next.data();
        for (const std::array<size_t, 2>& run : runs) {
            size_t f = run[0];
            // Two coordinates per step: the same operations, lane by lane.
            for (; f + 2 <= run[1]; f += 2) {
                // The lanes may straddle two nodes, which does no harm because each coordinate
                // depends only on the values three places before and after it and on its own
                // anchor. The run [3, 12) takes four pairs and leaves one coordinate to the scalar
                // loop.
                const LoopPair here = loadLoopPair(p + f);
                const LoopPair mid = 0.5 * (loadLoopPair(p + f - 3) + loadLoopPair(p + f + 3));
                storeLoopPair(out + f, here + 0.5 * (mid - here) + stiffness * (loadLoopPair(q + f) - here));
            }
            for (; f < run[1]; ++f)
                out[f] = p[f] + 0.5 * (0.5 * (p[f - 3] + p[f + 3]) - p[f]) + stiffness * (q[f] - p[f]);
        }
        // Has to stay the same expression as the run above, term by term. Example with both
        // neighbours resting at 0, the anchor at 1 and stiffness 0.0008: a coordinate at 1 goes to
        // 0.5, then to 0.5 - 0.25 + 0.0004 = 0.2504.
        for (const std::array<size_t, 3>& m : others)
            for (size_t c = 0; c < 3; ++c)
                out[m[0] + c] = p[m[0] + c] + 0.5 * (0.5 * (p[m[1] + c] + p[m[2] + c]) - p[m[0] + c])
                    + stiffness * (q[m[0] + c] - p[m[0] + c]);
        position.swap(next);
    }
    for (size_t k = 0; k < n; ++k)
        for (size_t c = 0; c < 3; ++c)
            graph.nodes[static_cast<size_t>(order[k])].position[c] = position[3 * k + c];
}

} // namespace

double palmarHalfWidth(double level)
{
    return loopHalfWidth(level);
}

double palmarBaseKeep(double distance, double level)
{
    return loopBaseKeep(distance, level);
}

// Gives the node on the edge between two points, creating it at the first request. Cells that
// share an edge thus get the same index, and that is what joins their segments into a chain.
int findOrAddLoopNode(PalmarLoopBuild& build, long long a, long long b)
{
    const auto lo = static_cast<unsigned long long>(std::min(a, b));
    const auto hi = static_cast<unsigned long long>(std::max(a, b));
    // The smaller id fills the upper 32 bits and the larger the lower ones, so (7, 3) and (3, 7)
    // give one key. Ids have to stay below 2^32 for keys to be distinct.
    const unsigned long long key = (lo << 32U) ^ hi;
    if (auto it = build.edgeNodes.find(key); it != build.edgeNodes.end())
        return it->second;
    const std::vector<double>& dist = *build.dist;
    const double sa = loopKeepValue(dist, build.keepOffset, build.level, static_cast<size_t>(a)) - 0.5;
    const double sb = loopKeepValue(dist, build.keepOffset, build.level, static_cast<size_t>(b)) - 0.5;
    // Places the crossing where the clamped keep reaches 0.5, which is not always where the
    // distance reaches the level. At level 10 without offsets, distances 2 and 12 have keeps 1 and
    // 0.214, so t = 0.5 / 0.786 = 0.636, whereas the distances alone would give 0.8. Nearly equal
    // ends fall back to the middle.
    const double t = std::abs(sa - sb) > 1e-20 ? sa / (sa - sb) : 0.5;
    const Point3 pa = loopPoint(build.mesh, a);
    const Point3 pb = loopPoint(build.mesh, b);
    PalmarLoopNode node;
    for (int c = 0; c < 3; ++c)
        node.anchor[static_cast<size_t>(c)]
            = pa[static_cast<size_t>(c)] + t * (pb[static_cast<size_t>(c)] - pa[static_cast<size_t>(c)]);
    // The direction runs from the end with the higher keep to the one with the lower, that is, out
    // of the kept side. writeLoopToKeepOffset depends on this sign: a point ahead of the node gets
    // a keep below one half.
    const bool aToB = sb < sa;
    for (int c = 0; c < 3; ++c) {
        const auto k = static_cast<size_t>(c);
        node.direction[k] = aToB ? pb[k] - pa[k] : pa[k] - pb[k];
    }
    const double len = std::sqrt(node.direction[0] * node.direction[0] + node.direction[1] * node.direction[1]
        + node.direction[2] * node.direction[2]);
    if (len > 1e-12)
        for (double& c : node.direction)
            c /= len;
    else
        node.direction = {0.0, 0.0, 0.0};
    node.position = node.anchor;
    const int index = static_cast<int>(build.graph.nodes.size());
    build.graph.nodes.push_back(node);
    build.edgeNodes.emplace(key, index);
    return index;
}

// Takes the ids of cells that may be crossed and tests each again, so a superset, duplicates and
// ids out of range do no harm. The candidate points are not filled in here; buildLoopGraphOf adds
// them, and writeLoopToKeepOffset writes nothing without them.
PalmarLoopGraph assemblePalmarLoopGraph(vtkPolyData* mesh, const std::vector<double>& dist,
    const std::vector<double>* keepOffset, double level, std::vector<long long> crossedCells)
{
    PalmarLoopBuild build;
    if (!levelInputUsable(mesh, dist, keepOffset, level))
        return build.graph;
    build.mesh = mesh;
    build.dist = &dist;
    build.keepOffset = keepOffset;
    build.level = level;
    if (crossedCells.empty())
        return build.graph;
    if (mesh->NeedToBuildCells())
        mesh->BuildCells();
    // The list form of GetPointCells builds the links when they are missing.
    if (mesh->GetNumberOfPoints() > 0) {
        auto probe = vtkSmartPointer<vtkIdList>::New();
        mesh->GetPointCells(0, probe);
    }

    // A scan of the candidate points in id order, each through its cell
    // list, meets a cell first at its smallest candidate point, at the
    // cell's place in that point's list: sorting by that pair keeps the
    // node numbering of the full scan.
    const double band = std::max(1e-9, 3.0 * palmarHalfWidth(level));
    const vtkIdType cellCount = mesh->GetNumberOfCells();
    struct Met {
        vtkIdType point;
        vtkIdType place;
        vtkIdType tri[3];
        bool outside[3];
    };
    std::vector<Met> met;
    met.reserve(crossedCells.size());
    std::sort(crossedCells.begin(), crossedCells.end());
    crossedCells.erase(std::unique(crossedCells.begin(), crossedCells.end()), crossedCells.end());
    for (long long cid : crossedCells) {
        if (cid < 0 || cid >= cellCount)
            continue;
        vtkIdType npts = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(cid, npts, ids);
        if (npts < 3)
            continue;
        Met m {};
        for (int k = 0; k < 3; ++k) {
            m.tri[k] = ids[k];
            m.outside[k] = loopPointOutside(dist, keepOffset, level, static_cast<size_t>(ids[k]));
        }
        if (m.outside[0] == m.outside[1] && m.outside[1] == m.outside[2])
            continue;
        vtkIdType first = -1;
        // Looks at all corners of the cell, not just the first three, for the smallest id within
        // the band. A crossed cell without such a corner is left out of the graph.
        for (vtkIdType k = 0; k < npts; ++k)
            if (std::abs(dist[static_cast<size_t>(ids[k])] - level) < band && (first < 0 || ids[k] < first))
                first = ids[k];
        if (first < 0)
            continue;
        vtkIdType ncells = 0;
        vtkIdType* cells = nullptr;
        mesh->GetPointCells(first, ncells, cells);
        m.point = first;
        m.place = static_cast<vtkIdType>(std::find(cells, cells + ncells, cid) - cells);
        // The search gives ncells when the point's list does not hold the cell, and such a cell is
        // dropped.
        if (m.place < ncells)
            met.push_back(m);
    }
    std::sort(met.begin(), met.end(),
        [](const Met& a, const Met& b) { return std::tie(a.point, a.place) < std::tie(b.point, b.place); });

    // Three corners with mixed flags always change sides on exactly two edges, so each cell here
    // adds one segment between two nodes. An edge at the rim of the mesh belongs to one cell,
    // which leaves its node with a single neighbour and makes it the end of an open chain.
    for (const Met& m : met) {
        int crossed[2] = {-1, -1};
        int count = 0;
        for (int k = 0; k < 3; ++k) {
            const int next = (k + 1) % 3;
            if (m.outside[k] == m.outside[next])
                continue;
            const int node = findOrAddLoopNode(build, m.tri[k], m.tri[next]);
            if (count < 2)
                crossed[count] = node;
            ++count;
        }
        if (count == 2)
            linkLoopNodes(build.graph, crossed[0], crossed[1]);
    }
    PalmarLoopGraph& graph = build.graph;
    if (graph.nodes.empty())
        return graph;
    // Evens out the directions along the chain with weights 0.25, 0.5 and 0.25, since raw edge
    // directions follow the triangulation and jump from node to node. Each pass reads only the
    // previous pass's values, so the node order has no influence; nodes without two neighbours
    // keep their direction.
    for (int pass = 0; pass < 5; ++pass) {
        std::vector<Point3> next(graph.nodes.size());
        for (size_t i = 0; i < graph.nodes.size(); ++i) {
            const PalmarLoopNode& node = graph.nodes[i];
            if (node.neighbourCount != 2) {
                next[i] = node.direction;
                continue;
            }
            const Point3& d0 = graph.nodes[static_cast<size_t>(node.neighbours[0])].direction;
            const Point3& d1 = graph.nodes[static_cast<size_t>(node.neighbours[1])].direction;
            for (size_t c = 0; c < 3; ++c)
                next[i][c] = 0.25 * d0[c] + 0.5 * node.direction[c] + 0.25 * d1[c];
        }
        for (size_t i = 0; i < graph.nodes.size(); ++i) {
            normaliseLoopVector(next[i]);
            graph.nodes[i].direction = next[i];
        }
    }
    graph.valid = true;
    // The move is spelled out because a member of a local object is not moved implicitly on return
    // and would be copied.
    return std::move(build.graph);
}

namespace {

/// The graph at the level with `keepOffset` (null: none): candidate points
/// first, then only the cells whose corners lie on both sides.
PalmarLoopGraph buildLoopGraphOf(
    vtkPolyData* mesh, const std::vector<double>& dist, const std::vector<double>* keepOffset, double level)
{
    const double band = std::max(1e-9, 3.0 * palmarHalfWidth(level));
    const size_t n = dist.size();
    std::vector<long long> candidates;
    // The band is measured on the plain distance, without the offset, so earlier relaxations do
    // not change which points may be rewritten.
    for (size_t i = 0; i < n; ++i)
        if (std::abs(dist[i] - level) < band)
            candidates.push_back(static_cast<long long>(i));
    if (candidates.empty())
        return {};
    // One char per point rather than vector<bool>, whose packed bits would have neighbouring
    // threads write to the same word.
    std::vector<char> outside(n);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 16384), [&](const tbb::blocked_range<size_t>& range) {
        for (size_t i = range.begin(); i != range.end(); ++i)
            outside[i] = loopPointOutside(dist, keepOffset, level, i) ? 1 : 0;
    });
    // Has to come before loopCellsAcross, which reads a mesh of several cell kinds through its
    // cell table.
    if (mesh->NeedToBuildCells())
        mesh->BuildCells();
    PalmarLoopGraph graph
        = assemblePalmarLoopGraph(mesh, dist, keepOffset, level, loopCellsAcross(mesh, outside));
    graph.candidatePointIds = std::move(candidates);
    return graph;
}

} // namespace

PalmarLoopGraph buildPalmarLoopGraph(vtkPolyData* mesh, vtkStaticPointLocator* locator,
    const std::vector<double>& dist, const std::vector<double>& keepOffset, double level)
{
    if (!locator || !levelInputUsable(mesh, dist, &keepOffset, level))
        return {};
    return buildLoopGraphOf(mesh, dist, &keepOffset, level);
}

// Gives the candidates near the loop the offset that makes their keep a straight ramp across the
// nearest node. Old offsets there are replaced, not added to; points with no node within the reach
// keep theirs.
void writeLoopToKeepOffset(vtkPolyData* mesh, const std::vector<double>& dist,
    std::vector<double>& keepOffset, const PalmarLoopGraph& graph, double level)
{
    if (graph.nodes.empty() || graph.candidatePointIds.empty()
        || !levelInputUsable(mesh, dist, &keepOffset, level))
        return;
    auto nodePoints = vtkSmartPointer<vtkPoints>::New();
    // Double precision keeps the locator's nodes at the very positions the tree holds; rounding to
    // float could change which node is nearest.
    nodePoints->SetDataTypeToDouble();
    nodePoints->SetNumberOfPoints(static_cast<vtkIdType>(graph.nodes.size()));
    for (size_t i = 0; i < graph.nodes.size(); ++i)
        nodePoints->SetPoint(static_cast<vtkIdType>(i), graph.nodes[i].position.data());
    auto nodeSet = vtkSmartPointer<vtkPolyData>::New();
    nodeSet->SetPoints(nodePoints);
    auto nodeLocator = vtkSmartPointer<vtkStaticPointLocator>::New();
    nodeLocator->SetDataSet(nodeSet);
    nodeLocator->BuildLocator();

    // The reach equals the full width of the base ramp, 7 at level 10, so the rewritten ramp is as
    // steep as the original one.
    const double w = 2.0 * palmarHalfWidth(level);
    const LoopNodeTree tree(graph);
    vtkPoints* points = mesh->GetPoints();
    const std::vector<long long>& candidates = graph.candidatePointIds;
    // Each candidate writes only its own offset: the order does not matter.
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, candidates.size(), 1024), [&](const tbb::blocked_range<size_t>& range) {
            for (size_t k = range.begin(); k != range.end(); ++k) {
                const auto pid = static_cast<vtkIdType>(candidates[k]);
                Point3 p;
                points->GetPoint(pid, p.data());
                const LoopNodeTree::Nearest nearest = tree.find(p, w * w);
                vtkIdType j = nearest.node;
                // The tree's answer stands unless a second node is about as near; then the locator
                // decides. Its choice may lie just beyond the reach, so the distance is tested
                // again below.
                if (nearest.tie)
                    j = nodeLocator->FindClosestPoint(p.data());
                if (j < 0)
                    continue;
                const PalmarLoopNode& node = graph.nodes[static_cast<size_t>(j)];
                const Point3 d {p[0] - node.position[0], p[1] - node.position[1], p[2] - node.position[2]};
                if (d[0] * d[0] + d[1] * d[1] + d[2] * d[2] >= w * w)
                    continue;
                const double b = std::clamp(
                    d[0] * node.direction[0] + d[1] * node.direction[1] + d[2] * node.direction[2], -w, w);
                // On the node's plane the keep is 0.5, and it reaches 1 and 0 at half the reach
                // behind and ahead of it. At level 10, a point 1.75 ahead gets 0.25; with distance
                // 11 its base is 0.357, so the offset becomes -0.107 and the two add up to 0.25
                // again.
                const double target = std::clamp(0.5 - b / w, 0.0, 1.0);
                const double base = loopBaseKeep(dist[static_cast<size_t>(pid)], level);
                keepOffset[static_cast<size_t>(pid)] = std::clamp(target - base, -1.0, 1.0);
            }
        });
}

void relaxPalmarLoop(vtkPolyData* mesh, vtkStaticPointLocator* locator, const std::vector<double>& dist,
    std::vector<double>& keepOffset, int iterations, double stiffness, double level)
{
    // A stiffness that is not finite or not within 0 to 1 leaves the offsets untouched, whereas
    // the iteration count is clamped into its range instead of being turned down.
    if (!geom::finiteInRange(stiffness, 0.0, 1.0))
        return;
    PalmarLoopGraph graph = buildPalmarLoopGraph(mesh, locator, dist, keepOffset, level);
    if (!graph.valid)
        return;
    relaxLoopPositions(graph, std::clamp(iterations, 0, kMaxRelaxIterations), stiffness);
    writeLoopToKeepOffset(mesh, dist, keepOffset, graph, level);
}

void removeSmallKeepIslands(
    vtkPolyData* mesh, const std::vector<double>& dist, std::vector<double>& keepOffset, double level)
{
    if (!mesh || !mesh->GetPolys() || !levelInputUsable(mesh, dist, &keepOffset, level))
        return;
    const size_t n = dist.size();
    // The classes are fixed before any offset is changed, so flipping one island cannot affect the
    // decision about another.
    std::vector<unsigned char> inside(n, 0);
    for (size_t i = 0; i < n; ++i)
        inside[i] = loopKeepValue(dist, &keepOffset, level, i) >= 0.5 ? 1 : 0;
    // Components of both classes at once: a cell joins its inside points
    // with each other and its outside points with each other.
    LoopPointSets sets(static_cast<vtkIdType>(n));
    vtkCellArray* polys = mesh->GetPolys();
    if (!polydata_cells::noCells(polys))
        polydata_cells::withCellArrays(polys, [&](const auto* offsets, const auto* conn, vtkIdType count) {
            for (vtkIdType c = 0; c < count; ++c) {
                // The first corner met of each class leads the others of that class in the cell.
                // Corners of different classes are never united, so a component cannot span the
                // level.
                vtkIdType first[2] = {-1, -1};
                for (auto k = offsets[c]; k < offsets[c + 1]; ++k) {
                    const auto id = static_cast<vtkIdType>(conn[k]);
                    vtkIdType& lead = first[inside[static_cast<size_t>(id)]];
                    if (lead < 0)
                        lead = id;
                    else
                        sets.unite(lead, id);
                }
            }
        });
    std::vector<vtkIdType> root(n);
    std::vector<vtkIdType> size(n, 0);
    vtkIdType largest[2] = {0, 0};
    for (size_t i = 0; i < n; ++i) {
        root[i] = sets.find(static_cast<vtkIdType>(i));
        vtkIdType& s = size[static_cast<size_t>(root[i])];
        // The count grows as the points are met, so its running maximum ends at the size of the
        // largest component of the class. A point that no polygon uses forms a component of one.
        largest[inside[i]] = std::max(largest[inside[i]], ++s);
    }
    // Inside islands are pushed out (-1), outside ones in (+1); a class whose
    // largest component is below 100 points stays as it is.
    vtkIdType threshold[2];
    for (int cls = 0; cls < 2; ++cls)
        threshold[cls] = largest[cls] < 100
            ? 0
            : static_cast<vtkIdType>(std::floor(0.01 * static_cast<double>(largest[cls])));
    for (size_t i = 0; i < n; ++i)
        if (size[static_cast<size_t>(root[i])] < threshold[inside[i]])
            keepOffset[i] = inside[i] ? -1.0 : 1.0;
}

void relaxPalmarLevelSet(vtkPolyData* mesh, vtkStaticPointLocator* locator, const std::vector<double>& dist,
    std::vector<double>& keepOffset, double level)
{
    // The pull to the anchor is 625 times weaker than the pull to the midpoint (0.0008 against
    // 0.5), so short wiggles fade while the loop is still held near its course. Islands come
    // second because writing the loop back would overwrite their offsets near a node.
    relaxPalmarLoop(mesh, locator, dist, keepOffset, 2000, 0.0008, level);
    removeSmallKeepIslands(mesh, dist, keepOffset, level);
}

// Picks one chain of the graph and gives evenly spaced points along it. It reads the anchors, not
// the relaxed positions, so the points follow the crossings on the mesh edges even when the graph
// has been relaxed.
std::vector<Point3> extractPalmarLoopPoints(const PalmarLoopGraph& graph, double diagonal)
{
    if (!graph.valid || graph.nodes.empty())
        return {};
    const size_t count = graph.nodes.size();
    std::vector<char> visited(count, 0);
    std::vector<std::vector<int>> chains;
    auto walk = [&](int start) {
        std::vector<int> chain {start};
        visited[static_cast<size_t>(start)] = 1;
        int previous = -1;
        int current = start;
        for (;;) {
            int next = -1;
            const PalmarLoopNode& node = graph.nodes[static_cast<size_t>(current)];
            for (int slot = 0; slot < 2; ++slot) {
                const int candidate = node.neighbours[static_cast<size_t>(slot)];
                if (candidate >= 0 && static_cast<size_t>(candidate) < count && candidate != previous
                    && !visited[static_cast<size_t>(candidate)]) {
                    next = candidate;
                    break;
                }
            }
            if (next < 0)
                break;
            visited[static_cast<size_t>(next)] = 1;
            chain.push_back(next);
            previous = current;
            current = next;
        }
        chains.push_back(std::move(chain));
    };
    for (size_t i = 0; i < count; ++i)
        if (!visited[i] && graph.nodes[i].neighbourCount == 1)
            walk(static_cast<int>(i));
    // What is left after the open chains is mostly closed loops, which may be entered anywhere.
    // Nodes without neighbours are skipped, as they form no curve.
    for (size_t i = 0; i < count; ++i)
        if (!visited[i] && graph.nodes[i].neighbourCount >= 1)
            walk(static_cast<int>(i));

    const std::vector<int>* best = nullptr;
    bool bestClosed = false;
    double bestLength = -1.0;
    for (const std::vector<int>& chain : chains) {
        if (chain.size() < 4)
            continue;
        const PalmarLoopNode& last = graph.nodes[static_cast<size_t>(chain.back())];
        const bool closed = last.neighbours[0] == chain.front() || last.neighbours[1] == chain.front();
        double length = 0.0;
        for (size_t k = 1; k < chain.size(); ++k)
            length += loopDistance(graph.nodes[static_cast<size_t>(chain[k - 1])].anchor,
                graph.nodes[static_cast<size_t>(chain[k])].anchor);
        if (closed)
            length += loopDistance(last.anchor, graph.nodes[static_cast<size_t>(chain.front())].anchor);
        // A closed chain beats an open one however long the latter is; length decides only between
        // two of the same kind. On equal length the chain found first stays.
        const bool better = !best || (closed && !bestClosed) || (closed == bestClosed && length > bestLength);
        if (better) {
            best = &chain;
            bestClosed = closed;
            bestLength = length;
        }
    }
    if (!best || bestLength <= 1e-9)
        return {};

    std::vector<Point3> anchors;
    for (int id : *best)
        anchors.push_back(graph.nodes[static_cast<size_t>(id)].anchor);
    // Repeating the first anchor lets the arc length include the closing segment, so samples can
    // fall on it too.
    if (bestClosed)
        anchors.push_back(anchors.front());
    std::vector<double> arc(anchors.size(), 0.0);
    for (size_t k = 1; k < anchors.size(); ++k)
        arc[k] = arc[k - 1] + loopDistance(anchors[k - 1], anchors[k]);
    const double total = arc.back();
    const double spacing = std::max(1e-6, 0.05 * diagonal);
    // Aims at one point per 5 % of the diagonal, with at most 40 and at least 12. With a diagonal
    // of 200 the spacing is 10: a loop of 300 gets 30 points, one of 1000 is cut to 40 and one of
    // 90 is raised from 9 to 12.
    long n = std::lround(total / spacing);
    n = std::min(n, 40L);
    if (n < 13)
        n = 12;
    // A closed loop divides by n, so its last sample stops one step short of the start and no
    // point is repeated. An open chain divides by n - 1, so that its last sample lands on the end.
    const double divisor = std::max(1.0, static_cast<double>(bestClosed ? n : n - 1));
    std::vector<Point3> out;
    out.reserve(static_cast<size_t>(n));
    size_t segment = 1;
    for (long k = 0; k < n; ++k) {
        const double s = std::min(total, static_cast<double>(k) * total / divisor);
        // The sample positions only grow, so the segment moves forward and never needs a search
        // from the start. The size test keeps it on the last segment when rounding puts s at the
        // very end.
        while (segment + 1 < arc.size() && arc[segment] < s)
            ++segment;
        const double segLength = arc[segment] - arc[segment - 1];
        const double t = segLength < 1e-12 ? 0.0 : std::clamp((s - arc[segment - 1]) / segLength, 0.0, 1.0);
        const Point3& a = anchors[segment - 1];
        const Point3& b = anchors[segment];
        out.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])});
    }
    if (out.size() < 3 || !allUsable(out))
        return {};
    return out;
}

bool isPalmarDepthFeasible(vtkPolyData* mesh, vtkStaticPointLocator* locator, const std::vector<double>& dist,
    double level, double diagonal)
{
    if (!locator || !levelInputUsable(mesh, dist, nullptr, level))
        return false;
    // Judged without offsets, so the answer depends on the distance field and the level alone, not
    // on an earlier relaxation.
    const PalmarLoopGraph graph = buildLoopGraphOf(mesh, dist, nullptr, level);
    return graph.valid && extractPalmarLoopPoints(graph, diagonal).size() > 2;
}

// Whole millimetres from 1 to 40, nearest to the request first and the deeper one first on a tie:
// 10 gives 11, 9, 12, 8 and so on. The requested value itself is left out.
std::vector<int> palmarSnapCandidates(double requestedMm)
{
    std::vector<int> candidates;
    for (int mm = 1; mm <= 40; ++mm)
        if (!(std::abs(mm - requestedMm) <= 1e-9))
            candidates.push_back(mm);
    std::stable_sort(candidates.begin(), candidates.end(), [requestedMm](int a, int b) {
        const double da = std::abs(a - requestedMm);
        const double db = std::abs(b - requestedMm);
        if (da != db)
            return da < db;
        return a > b;
    });
    return candidates;
}

// Tries the candidates in order and stops at the first feasible one, so a costly test runs no more
// often than needed. The request itself is not tried when it is a whole depth. A result of 0 means
// that none was feasible or no test was given, and cannot be mistaken for a depth because
// candidates start at 1.
double snapPalmarDepth(double requestedMm, const std::function<bool(double)>& feasible)
{
    if (!feasible)
        return 0.0;
    for (int mm : palmarSnapCandidates(requestedMm))
        if (feasible(static_cast<double>(mm)))
            return static_cast<double>(mm);
    return 0.0;
}

} // namespace splint

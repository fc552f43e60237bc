/*
 * Flattens an open triangulated surface into the plane with little stretching. The input is
 * reduced to compact vertices and triangles, its border is traced into loops, and the longest loop
 * is laid on a circle to give a start layout free of guesswork. RigidRefinement then alternates
 * between turning each triangle rigidly and solving for the vertices that fit those turns best. At
 * the end the layout is scaled to the surface's lengths and turned to fit a small rectangle.
 * Compact vertex indices are shared by the loops, both linear systems and the result, so their
 * order must not change on the way.
 */
#include "tools/hsd/geometry/FlattenSolver.h"

#include "tools/geom/PolyDataCells.h"
#include "tools/hsd/geometry/FlattenSolverDetail.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <Eigen/SparseLU>

#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

namespace {

using namespace hsd_flatten;

using SparseMatrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
// The column approximate-minimum-degree ordering: with Eigen's symmetric AMD
// ordering the LU of a 60,000-vertex disc takes about 50 times longer.
using LuSolver = Eigen::SparseLU<SparseMatrix, Eigen::COLAMDOrdering<int>>;
using Triplets = std::vector<Eigen::Triplet<double, int>>;

constexpr const char* kEmpty = "hsd_flatten_err_empty";
constexpr const char* kClosed = "hsd_flatten_err_closed";
constexpr const char* kSolver = "hsd_flatten_err_solver";
constexpr const char* kCancelled = "hsd_flatten_err_cancelled";

constexpr int kMaxIterations = 400;

// A null flag means the run cannot be cancelled. Relaxed order is enough, because the flag guards
// no other data.
bool cancelRequested(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

FlattenResult failure(const char* key)
{
    FlattenResult result;
    result.statusKey = key;
    return result;
}

double distance(const Vec3& a, const Vec3& b)
{
    return std::sqrt(
        (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

double loopPerimeter(const CompactMesh& mesh, const std::vector<int>& loop)
{
    double length = 0.0;
    // The index wraps round, so the edge from the last vertex back to the first is counted.
    for (std::size_t k = 0; k < loop.size(); ++k)
        length += distance(mesh.positions[loop[k]], mesh.positions[loop[(k + 1) % loop.size()]]);
    return length;
}

/// The three-point cells of the triangulated surface over compact vertices;
/// false when the triangulation has no cells.
bool compactTriangles(vtkPolyData* surface, CompactMesh& mesh)
{
    vtkNew<vtkTriangleFilter> triangulate;
    triangulate->SetInputData(surface);
    // Loose vertices and lines carry no area and are kept out of the triangulation.
    triangulate->PassVertsOff();
    triangulate->PassLinesOff();
    triangulate->Update();
    vtkPolyData* triangulated = triangulate->GetOutput();
    if (!triangulated || triangulated->GetNumberOfCells() == 0 || !triangulated->GetPoints())
        return false;
    vtkPoints* points = triangulated->GetPoints();
    // Maps point ids to compact indices, -1 while unseen. Numbers are given in order of first use,
    // so points that no triangle uses get none and add no empty rows to the solver.
    std::vector<int> compact(static_cast<std::size_t>(triangulated->GetNumberOfPoints()), -1);
    mesh.triangles.reserve(static_cast<std::size_t>(triangulated->GetNumberOfPolys()));
    polydata_cells::forEachPolygon(triangulated, [&](vtkIdType count, const vtkIdType* ids) {
        if (count != 3)
            return;
        Triangle triangle {};
        for (int k = 0; k < 3; ++k) {
            int& index = compact[static_cast<std::size_t>(ids[k])];
            if (index < 0) {
                index = static_cast<int>(mesh.positions.size());
                Vec3 p {};
                points->GetPoint(ids[k], p.data());
                mesh.positions.push_back(p);
            }
            triangle[k] = index;
        }
        // A triangle that names a vertex twice would add an edge from that vertex to itself. Its
        // vertices have already been numbered by now.
        if (triangle[0] != triangle[1] && triangle[1] != triangle[2] && triangle[2] != triangle[0])
            mesh.triangles.push_back(triangle);
    });
    return true;
}

/// Border loops: boundary half-edges in triangle order, each loop continued
/// through the first unvisited half-edge that starts where the last one ended.
std::vector<std::vector<int>> traceBorderLoops(const CompactMesh& mesh)
{
    // Counts the triangles at each edge; an edge used once is on the border. With triangles 0-1-2
    // and 0-2-3, edge 0-2 counts two and drops out, and the rest gives the loop 0, 1, 2, 3.
    std::unordered_map<std::uint64_t, int> uses;
    uses.reserve(mesh.triangles.size() * 2);
    for (const Triangle& t : mesh.triangles)
        for (int k = 0; k < 3; ++k)
            ++uses[edgeKey(t[k], t[(k + 1) % 3])];
    struct HalfEdge {
        int from, to;
    };
    std::vector<HalfEdge> half;
    for (const Triangle& t : mesh.triangles)
        for (int k = 0; k < 3; ++k)
            if (uses.find(edgeKey(t[k], t[(k + 1) % 3]))->second == 1)
                half.push_back({t[k], t[(k + 1) % 3]});
    // Half-edges by start vertex, in list order.
    const std::size_t vertexCount = mesh.positions.size();
    // A counting sort: the half-edges that start at v occupy byStart[first[v]] up to but not
    // including byStart[first[v + 1]]. Starts 2, 0, 2 over three vertices give first = 0, 1, 1, 3
    // and byStart = 1, 0, 2.
    std::vector<int> first(vertexCount + 1, 0);
    for (const HalfEdge& h : half)
        ++first[static_cast<std::size_t>(h.from) + 1];
    for (std::size_t v = 0; v < vertexCount; ++v)
        first[v + 1] += first[v];
    std::vector<int> byStart(half.size());
    // A separate write position per vertex, since first must keep the range starts for the walk
    // below.
    std::vector<int> cursor(first.begin(), first.end() - 1);
    for (std::size_t h = 0; h < half.size(); ++h)
        byStart[static_cast<std::size_t>(cursor[static_cast<std::size_t>(half[h].from)]++)]
            = static_cast<int>(h);

    std::vector<char> visited(half.size(), 0);
    std::vector<std::vector<int>> loops;
    for (std::size_t start = 0; start < half.size(); ++start) {
        if (visited[start])
            continue;
        std::vector<int> loop;
        const int s = half[start].from;
        int current = static_cast<int>(start);
        // Ends in all cases, because every step marks a half-edge that was not visited before.
        for (;;) {
            visited[static_cast<std::size_t>(current)] = 1;
            loop.push_back(half[static_cast<std::size_t>(current)].from);
            const int v = half[static_cast<std::size_t>(current)].to;
            // Closes at the first return to the start vertex, so where several loops touch at that
            // vertex they come out separately.
            if (v == s)
                break;
            int next = -1;
            for (int i = first[static_cast<std::size_t>(v)]; i < first[static_cast<std::size_t>(v) + 1];
                 ++i) {
                if (!visited[static_cast<std::size_t>(byStart[static_cast<std::size_t>(i)])]) {
                    next = byStart[static_cast<std::size_t>(i)];
                    break;
                }
            }
            if (next < 0)
                break; // an open chain counts as a closed loop
            current = next;
        }
        // Fewer than three vertices enclose nothing.
        if (loop.size() >= 3)
            loops.push_back(std::move(loop));
    }
    return loops;
}

/// Whether the triangles form one piece (connected through shared vertices).
/// A second piece would float freely in both linear systems: the solver
/// would place it anywhere, over the first, and still report success.
bool isOnePiece(const CompactMesh& mesh)
{
    // Union-find: every vertex starts as its own root, and each triangle joins its three vertices
    // under one.
    std::vector<int> parent(mesh.positions.size());
    for (std::size_t v = 0; v < parent.size(); ++v)
        parent[v] = static_cast<int>(v);
    const auto root = [&parent](int v) {
        while (parent[static_cast<std::size_t>(v)] != v) {
            // Points each visited vertex at its grandparent, which keeps later searches short.
            parent[static_cast<std::size_t>(v)]
                = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
            v = parent[static_cast<std::size_t>(v)];
        }
        return v;
    };
    for (const Triangle& t : mesh.triangles)
        for (int k = 1; k < 3; ++k)
            parent[static_cast<std::size_t>(root(t[k]))] = root(t[0]);
    // Needs at least one triangle, which the caller has checked. Vertices that no triangle uses
    // are not looked at.
    const int first = root(mesh.triangles.front()[0]);
    for (const Triangle& t : mesh.triangles)
        if (root(t[0]) != first)
            return false;
    return true;
}

bool factorise(LuSolver& solver, SparseMatrix& matrix)
{
    // The factorisation expects compressed storage. Callers solve only after this function has
    // returned true.
    matrix.makeCompressed();
    solver.compute(matrix);
    return solver.info() == Eigen::Success;
}

/// Tutte embedding with uniform weights: the outer loop on a circle of its own
/// perimeter (arc-length spacing, counter-clockwise), each hole closed by a
/// temporary fan around its centroid (appended after the input vertices).
/// False when there is no free vertex or the system cannot be solved.
bool embedInDisc(const CompactMesh& mesh, const std::vector<int>& outer, double outerPerimeter,
    const std::vector<std::vector<int>>& holes, std::vector<Vec2>& plane)
{
    const std::size_t inputCount = mesh.positions.size();
    // One extra vertex per hole, the centre of its fan, numbered after the input vertices so that
    // their indices stay valid.
    const std::size_t count = inputCount + holes.size();
    std::vector<Triangle> triangles = mesh.triangles;
    for (std::size_t h = 0; h < holes.size(); ++h) {
        const std::vector<int>& loop = holes[h];
        const int centre = static_cast<int>(inputCount + h);
        const std::size_t n = loop.size();
        // The fan runs along each border edge backwards, opposite to the triangle already there,
        // so the winding stays consistent. A loop a, b, c gives (b, a, centre), (c, b, centre) and
        // (a, c, centre).
        for (std::size_t k = 1; k <= n; ++k)
            triangles.push_back({loop[k % n], loop[k - 1], centre});
    }
    std::vector<std::vector<int>> neighbours(count);
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(triangles.size() * 2);
    for (const Triangle& t : triangles) {
        for (int k = 0; k < 3; ++k) {
            const int a = t[k], b = t[(k + 1) % 3];
            // Each edge enters both neighbour lists exactly once, so the list's size is the number
            // of distinct neighbours used on the diagonal.
            if (seen.insert(edgeKey(a, b)).second) {
                neighbours[static_cast<std::size_t>(a)].push_back(b);
                neighbours[static_cast<std::size_t>(b)].push_back(a);
            }
        }
    }

    plane.assign(count, Vec2 {0.0, 0.0});
    std::vector<char> fixed(count, 0);
    // A perimeter of almost zero would otherwise be divided by below.
    const double length = outerPerimeter > 1e-9 ? outerPerimeter : 1.0;
    const double radius = length / (2.0 * std::numbers::pi);
    double arc = 0.0;
    for (std::size_t k = 0; k < outer.size(); ++k) {
        // The angle grows with the distance walked along the border. For a perimeter of 400 the
        // radius is about 63.7, and a vertex 100 along sits at a quarter turn, (0, 63.7).
        const double theta = 2.0 * std::numbers::pi * arc / length;
        plane[static_cast<std::size_t>(outer[k])] = {radius * std::cos(theta), radius * std::sin(theta)};
        fixed[static_cast<std::size_t>(outer[k])] = 1;
        arc += distance(mesh.positions[outer[k]], mesh.positions[outer[(k + 1) % outer.size()]]);
    }

    // Row of each unknown in the system; -1 marks a vertex fixed on the circle, which has no row.
    std::vector<int> freeIndex(count, -1);
    int freeCount = 0;
    for (std::size_t v = 0; v < count; ++v)
        if (!fixed[v])
            freeIndex[v] = freeCount++;
    if (freeCount == 0)
        return false;
    Triplets triplets;
    Eigen::MatrixX2d rhs = Eigen::MatrixX2d::Zero(freeCount, 2);
    for (std::size_t v = 0; v < count; ++v) {
        const int row = freeIndex[v];
        if (row < 0)
            continue;
        // A vertex seen only in dropped triangles has no neighbours. Its row of its own puts it at
        // the origin; an empty row would make the matrix singular.
        if (neighbours[v].empty()) {
            triplets.emplace_back(row, row, 1.0);
            continue;
        }
        // Each free vertex becomes the average of its neighbours. With four neighbours, two of
        // them fixed at (10, 0) and (0, 10), the row holds 4 and two entries of -1, and the right
        // side is (10, 10).
        triplets.emplace_back(row, row, static_cast<double>(neighbours[v].size()));
        for (int n : neighbours[v]) {
            if (freeIndex[static_cast<std::size_t>(n)] >= 0) {
                triplets.emplace_back(row, freeIndex[static_cast<std::size_t>(n)], -1.0);
            } else {
                rhs(row, 0) += plane[static_cast<std::size_t>(n)][0];
                rhs(row, 1) += plane[static_cast<std::size_t>(n)][1];
            }
        }
    }
    SparseMatrix matrix(freeCount, freeCount);
    matrix.setFromTriplets(triplets.begin(), triplets.end());
    LuSolver solver;
    if (!factorise(solver, matrix))
        return false;
    const Eigen::MatrixX2d solution = solver.solve(rhs);
    // A factorisation that reports success can still yield infinities or NaN when the matrix is
    // close to singular.
    if (!solution.allFinite())
        return false;
    for (std::size_t v = 0; v < count; ++v)
        if (freeIndex[v] >= 0)
            plane[v] = {solution(freeIndex[v], 0), solution(freeIndex[v], 1)};
    return true;
}

/// One input triangle laid out in its own plane, with the cotangent weight of
/// each half-edge (0: i->j, 1: j->k, 2: k->i).
struct TriangleFrame {
    // The zero defaults matter: a triangle whose first edge has no length keeps them and adds
    // nothing to either side of the system.
    std::array<Vec2, 3> corner {};
    std::array<double, 3> weight {};
};

// Places i at the origin, j on the positive x axis and k at y >= 0. Each weight is the cotangent
// of the angle opposite its edge. For sides ij = 3 and ik = 4 with the right angle at i: h = 3, g
// = 0, f = 4, twice the area is 12, and the weights are 16/12, 0 and 9/12.
std::vector<TriangleFrame> buildFrames(const CompactMesh& mesh, bool clamped)
{
    std::vector<TriangleFrame> frames(mesh.triangles.size());
    const auto dot = [](const Vec2& a, const Vec2& b) { return a[0] * b[0] + a[1] * b[1]; };
    const auto minus = [](const Vec2& a, const Vec2& b) { return Vec2 {a[0] - b[0], a[1] - b[1]}; };
    for (std::size_t t = 0; t < frames.size(); ++t) {
        const Vec3& xi = mesh.positions[mesh.triangles[t][0]];
        const Vec3& xj = mesh.positions[mesh.triangles[t][1]];
        const Vec3& xk = mesh.positions[mesh.triangles[t][2]];
        const Vec3 eij {xj[0] - xi[0], xj[1] - xi[1], xj[2] - xi[2]};
        const Vec3 eik {xk[0] - xi[0], xk[1] - xi[1], xk[2] - xi[2]};
        const double h = std::sqrt(eij[0] * eij[0] + eij[1] * eij[1] + eij[2] * eij[2]);
        TriangleFrame& frame = frames[t];
        if (h < 1e-12)
            continue; // contributes nothing
        const double g = (eij[0] * eik[0] + eij[1] * eik[1] + eij[2] * eik[2]) / h;
        const double radicand = eik[0] * eik[0] + eik[1] * eik[1] + eik[2] * eik[2] - g * g;
        // Rounding can push the radicand slightly below zero for a flat triangle.
        const double f = radicand > 0.0 ? std::sqrt(radicand) : 0.0;
        frame.corner = {Vec2 {0.0, 0.0}, Vec2 {h, 0.0}, Vec2 {g, f}};
        const double twiceArea = std::abs(f * h);
        // The cotangents of a sliver grow without bound, so it gets tiny equal weights that still
        // tie its vertices to the rest.
        if (twiceArea < 1e-14) {
            frame.weight = {1e-6, 1e-6, 1e-6};
            continue;
        }
        const Vec2 &pi = frame.corner[0], &pj = frame.corner[1], &pk = frame.corner[2];
        frame.weight[0] = dot(minus(pi, pk), minus(pj, pk)) / twiceArea;
        frame.weight[1] = dot(minus(pj, pi), minus(pk, pi)) / twiceArea;
        frame.weight[2] = dot(minus(pi, pj), minus(pk, pj)) / twiceArea;
        // An angle over 90 degrees has a negative cotangent, about -0.58 at 120 degrees. Clamping
        // gives up some accuracy for a matrix with positive weights only.
        if (clamped)
            for (double& w : frame.weight)
                w = std::max(w, 1e-6);
    }
    return frames;
}

/// The as-rigid-as-possible refinement over the input vertices, the first
/// outer vertex pinned. Returns null on success, else the failure key.
class RigidRefinement {
public:
    RigidRefinement(const CompactMesh& mesh, int pinned)
        : mesh_(mesh)
        , pinned_(pinned)
        , size_(static_cast<int>(mesh.positions.size()) - 1)
    {
    }

    const char* run(int iterations, const std::atomic<bool>* cancel, std::vector<Vec2>& plane)
    {
        // The true cotangents are tried first; only when that matrix cannot be factorised is
        // everything rebuilt with clamped weights.
        if (!prepare(false) && !prepare(true))
            return kSolver;
        // At least one pass is made even for zero or a negative count, and a request for 1000
        // stops at 400.
        const int runs = std::clamp(iterations, 1, kMaxIterations);
        Eigen::MatrixX2d rhs(size_, 2);
        for (int it = 0; it < runs; ++it) {
            if (cancelRequested(cancel))
                return kCancelled;
            // Only the right-hand side depends on the current layout. The matrix stays the same,
            // so one factorisation serves all passes and each costs a single solve.
            assembleRightHandSide(plane, rhs);
            const Eigen::MatrixX2d solution = solver_.solve(rhs);
            if (!solution.allFinite())
                return kSolver;
            // The pinned vertex keeps its place on the circle. Entries of plane past the input
            // vertices, the hole centres, are left as they were.
            for (int v = 0; v <= size_; ++v) {
                if (v != pinned_)
                    plane[static_cast<std::size_t>(v)] = {solution(row(v), 0), solution(row(v), 1)};
            }
        }
        return nullptr;
    }

private:
    // Closes the gap left by the pinned vertex: with 3 pinned, vertex 2 has row 2 and vertex 4 has
    // row 3. It must not be called for the pinned vertex, which would get the row of its
    // predecessor.
    int row(int v) const { return v < pinned_ ? v : v - 1; }

    // The two tables list the half-edges in the order of TriangleFrame::weight; all three must
    // change together.
    static constexpr int kFrom[3] = {0, 1, 2};
    static constexpr int kTo[3] = {1, 2, 0};

    /// Frames, matrix and factorisation; false when the factorisation fails.
    bool prepare(bool clamped)
    {
        frames_ = buildFrames(mesh_, clamped);
        // Starts from zero each time, since a second call with clamped weights must not add to the
        // first one's sums.
        coupling_.assign(mesh_.positions.size(), 0.0);
        Triplets triplets;
        // Three edges with up to four entries each.
        triplets.reserve(mesh_.triangles.size() * 12);
        for (std::size_t t = 0; t < frames_.size(); ++t) {
            for (int e = 0; e < 3; ++e) {
                const int a = mesh_.triangles[t][kFrom[e]], b = mesh_.triangles[t][kTo[e]];
                const double w = frames_[t].weight[e];
                // Entries at the same position are summed by setFromTriplets, so an inner edge
                // ends up with the weights from both of its triangles.
                if (a != pinned_)
                    triplets.emplace_back(row(a), row(a), w);
                if (b != pinned_)
                    triplets.emplace_back(row(b), row(b), w);
                if (a != pinned_ && b != pinned_) {
                    triplets.emplace_back(row(a), row(b), -w);
                    triplets.emplace_back(row(b), row(a), -w);
                } else if (a == pinned_ && b != pinned_) {
                    // The pinned position is known, so its term belongs on the right-hand side;
                    // only the factor is stored here, as the position is read in each pass.
                    coupling_[static_cast<std::size_t>(b)] -= w;
                } else if (b == pinned_ && a != pinned_) {
                    coupling_[static_cast<std::size_t>(a)] -= w;
                }
            }
        }
        matrix_ = SparseMatrix(size_, size_);
        matrix_.setFromTriplets(triplets.begin(), triplets.end());
        return factorise(solver_, matrix_);
    }

    /// Local step (best rotation per triangle) and the right-hand side it gives.
    void assembleRightHandSide(const std::vector<Vec2>& u, Eigen::MatrixX2d& rhs) const
    {
        rhs.setZero();
        for (std::size_t t = 0; t < frames_.size(); ++t) {
            const TriangleFrame& frame = frames_[t];
            const Triangle& tri = mesh_.triangles[t];
            // The weighted sum of current edge times rest edge, a 2 x 2 matrix that shows how the
            // triangle has turned.
            double s11 = 0.0, s12 = 0.0, s21 = 0.0, s22 = 0.0;
            for (int e = 0; e < 3; ++e) {
                const Vec2& ua = u[static_cast<std::size_t>(tri[kFrom[e]])];
                const Vec2& ub = u[static_cast<std::size_t>(tri[kTo[e]])];
                const double w = frame.weight[e];
                const double du0 = ua[0] - ub[0], du1 = ua[1] - ub[1];
                const double dp0 = frame.corner[kFrom[e]][0] - frame.corner[kTo[e]][0];
                const double dp1 = frame.corner[kFrom[e]][1] - frame.corner[kTo[e]][1];
                s11 += w * du0 * dp0;
                s12 += w * du0 * dp1;
                s21 += w * du1 * dp0;
                s22 += w * du1 * dp1;
            }
            // The closed form of the best-fitting turn, which is never a reflection. A rest edge
            // (1, 0) now lying at (0, 1) gives s21 = 1 and the others 0, so phi = atan2(1, 0), a
            // quarter turn.
            const double phi = std::atan2(s21 - s12, s11 + s22);
            const double c = std::cos(phi), s = std::sin(phi);
            for (int e = 0; e < 3; ++e) {
                const int a = tri[kFrom[e]], b = tri[kTo[e]];
                const double w = frame.weight[e];
                const double dp0 = frame.corner[kFrom[e]][0] - frame.corner[kTo[e]][0];
                const double dp1 = frame.corner[kFrom[e]][1] - frame.corner[kTo[e]][1];
                // The rest edge turned by phi and weighted. It is added at one end and subtracted
                // at the other, matching the signs in the matrix.
                const double t0 = w * (c * dp0 - s * dp1), t1 = w * (s * dp0 + c * dp1);
                if (a != pinned_) {
                    rhs(row(a), 0) += t0;
                    rhs(row(a), 1) += t1;
                }
                if (b != pinned_) {
                    rhs(row(b), 0) -= t0;
                    rhs(row(b), 1) -= t1;
                }
            }
        }
        const Vec2& up = u[static_cast<std::size_t>(pinned_)];
        for (int v = 0; v <= size_; ++v) {
            const double c = coupling_[static_cast<std::size_t>(v)];
            if (v == pinned_ || c == 0.0)
                continue;
            // The stored factor is a negative sum, so this adds: c = -2 and a pinned point at (5,
            // 0) put 10 into the first column.
            rhs(row(v), 0) -= c * up[0];
            rhs(row(v), 1) -= c * up[1];
        }
    }

    // Held by reference, so the mesh must outlive this object.
    const CompactMesh& mesh_;
    int pinned_ = 0;
    int size_ = 0;
    std::vector<TriangleFrame> frames_;
    std::vector<double> coupling_; ///< per vertex: the summed -w of its couplings to the pinned vertex
    SparseMatrix matrix_;
    LuSolver solver_;
};

} // namespace

FlattenResult flattenSurfaceToPlane(vtkPolyData* surface, int iterations, const std::atomic<bool>* cancel)
{
    if (!surface || surface->GetNumberOfCells() == 0 || !surface->GetPoints())
        return failure(kEmpty);
    CompactMesh mesh;
    if (!compactTriangles(surface, mesh))
        return failure(kEmpty);
    // A single triangle or three vertices leave nothing to solve for. This also catches a
    // triangulation whose triangles were all dropped.
    if (mesh.triangles.size() < 2 || mesh.positions.size() < 4)
        return failure(kEmpty);

    std::vector<std::vector<int>> loops = traceBorderLoops(mesh);
    // Without a border there is no loop to lay on the circle.
    if (loops.empty())
        return failure(kClosed);
    std::vector<double> perimeters;
    std::size_t outer = 0;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        perimeters.push_back(loopPerimeter(mesh, loops[i]));
        // The longest border is taken as the outer one and all others as holes; the first wins a
        // tie.
        if (perimeters[i] > perimeters[outer])
            outer = i;
    }
    std::vector<std::vector<int>> holes;
    std::vector<double> holePerimeters;
    for (std::size_t i = 0; i < loops.size(); ++i) {
        if (i != outer) {
            holes.push_back(loops[i]);
            holePerimeters.push_back(perimeters[i]);
        }
    }

    // Tested after the border, so a closed surface in several pieces is reported as closed.
    if (!isOnePiece(mesh))
        return failure(kSolver);
    std::vector<Vec2> plane;
    if (!embedInDisc(mesh, loops[outer], perimeters[outer], holes, plane))
        return failure(kSolver);
    // The embedding does not watch the flag itself, so a request made during it takes effect here.
    if (cancelRequested(cancel))
        return failure(kCancelled);
    // One vertex must be pinned because any shifted layout fits equally well, which would leave
    // the system without a unique solution.
    if (const char* key = RigidRefinement(mesh, loops[outer].front()).run(iterations, cancel, plane))
        return failure(key);

    // Scales the layout in place, so the outline taken below is already in the surface's units.
    const DistortionStats stats = scaleAndMeasure(mesh, plane);

    std::vector<Vec2> outline;
    outline.reserve(loops[outer].size());
    for (int v : loops[outer])
        outline.push_back(plane[static_cast<std::size_t>(v)]);
    const double theta = minimumAreaRectangleAngle(outline);
    const double c = std::cos(theta), s = std::sin(theta);
    // Turns by -theta, which changes no length and leaves the statistics valid. For a quarter
    // turn, (0, 5) becomes (5, 0).
    for (Vec2& p : plane)
        p = {p[0] * c + p[1] * s, -p[0] * s + p[1] * c};

    FlattenResult result;
    // Cuts off the hole centres that the embedding appended, so uv has one entry per compact
    // vertex, under the indices the loops use.
    result.uv.assign(plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(mesh.positions.size()));
    // The loop is moved out only now, after its last use. The perimeters were measured on the
    // surface in space and not on the flat layout.
    result.outerLoop = std::move(loops[outer]);
    result.outerPerimeterMm = perimeters[outer];
    result.holeLoops = std::move(holes);
    result.holePerimetersMm = std::move(holePerimeters);
    result.meanDistortionPct = stats.mean;
    result.peakDistortionPct = stats.peak;
    result.areaDistortionPct = stats.area;
    result.ok = true;
    return result;
}

// The exact triangle test and the self-intersection detection against an
// independent exact reference: a separating-axis test in integer arithmetic on
// meshes whose coordinates lie on a binary grid (so every double is an exact
// integer multiple of the grid step and every product fits in 128 bits).
#include "scene/ExactPredicates.h"
#include "scene/MeetingTriangles.h"
#include "scene/MeshLoadService.h"

#include "support/MeshFactory.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

using testsupport::MeshFactory;

namespace {

__extension__ typedef __int128 Wide; // exact products of grid coordinates
using I3 = std::array<Wide, 3>;
using Tri = std::array<I3, 3>;

I3 minus(const I3& a, const I3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
I3 cross(const I3& a, const I3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Wide dot(const I3& a, const I3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/// Closed triangles intersect unless one of the candidate axes (both normals,
/// the nine edge cross products and, for the coplanar case, each normal
/// crossed with the other triangle's and its own edges) separates them strictly.
bool referenceIntersect(const Tri& p, const Tri& q)
{
    std::vector<I3> axes;
    const I3 ep[3] = {minus(p[1], p[0]), minus(p[2], p[1]), minus(p[0], p[2])};
    const I3 eq[3] = {minus(q[1], q[0]), minus(q[2], q[1]), minus(q[0], q[2])};
    const I3 np = cross(ep[0], ep[1]), nq = cross(eq[0], eq[1]);
    axes.push_back(np);
    axes.push_back(nq);
    for (const I3& a : ep)
        for (const I3& b : eq)
            axes.push_back(cross(a, b));
    for (int k = 0; k < 3; ++k) {
        axes.push_back(cross(np, ep[k]));
        axes.push_back(cross(np, eq[k]));
        axes.push_back(cross(nq, ep[k]));
        axes.push_back(cross(nq, eq[k]));
    }
    for (const I3& axis : axes) {
        if (axis[0] == 0 && axis[1] == 0 && axis[2] == 0)
            continue;
        Wide pMin = dot(axis, p[0]), pMax = pMin, qMin = dot(axis, q[0]), qMax = qMin;
        for (int k = 1; k < 3; ++k) {
            pMin = std::min(pMin, dot(axis, p[k]));
            pMax = std::max(pMax, dot(axis, p[k]));
            qMin = std::min(qMin, dot(axis, q[k]));
            qMax = std::max(qMax, dot(axis, q[k]));
        }
        if (pMax < qMin || qMax < pMin)
            return false;
    }
    return true;
}

/// Moves every point of `mesh` onto the grid of step 2^-bits mm.
void snapToGrid(vtkPolyData* mesh, int bits)
{
    const double scale = std::ldexp(1.0, bits);
    vtkPoints* points = mesh->GetPoints();
    points->SetDataTypeToDouble();
    double x[3];
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        points->GetPoint(i, x);
        for (double& v : x)
            v = std::round(v * scale) / scale;
        points->SetPoint(i, x);
    }
    points->Modified();
}

/// Intersecting pairs of non-degenerate, non-repeated triangles that share no
/// vertex, by brute force over all pairs with the integer reference.
std::int64_t referencePairs(vtkPolyData* mesh, int bits)
{
    const double scale = std::ldexp(1.0, bits);
    std::vector<Tri> tris;
    std::vector<std::array<vtkIdType, 3>> ids;
    const vtkIdType* cell = nullptr;
    vtkIdType n = 0;
    for (mesh->GetPolys()->InitTraversal(); mesh->GetPolys()->GetNextCell(n, cell);) {
        Tri t;
        for (int k = 0; k < 3; ++k) {
            double x[3];
            mesh->GetPoint(cell[k], x);
            for (int a = 0; a < 3; ++a)
                t[std::size_t(k)][std::size_t(a)] = Wide(std::llround(x[a] * scale));
        }
        if (cross(minus(t[1], t[0]), minus(t[2], t[0])) == I3{0, 0, 0})
            continue; // zero area: set aside by the detection too
        tris.push_back(t);
        ids.push_back({cell[0], cell[1], cell[2]});
    }
    std::int64_t count = 0;
    for (std::size_t i = 0; i < tris.size(); ++i)
        for (std::size_t j = i + 1; j < tris.size(); ++j) {
            if (std::find_first_of(ids[i].begin(), ids[i].end(), ids[j].begin(), ids[j].end()) != ids[i].end())
                continue;
            bool apart = false;
            for (int a = 0; a < 3 && !apart; ++a) {
                Wide iMin = tris[i][0][a], iMax = iMin, jMin = tris[j][0][a], jMax = jMin;
                for (int k = 1; k < 3; ++k) {
                    iMin = std::min(iMin, tris[i][k][a]);
                    iMax = std::max(iMax, tris[i][k][a]);
                    jMin = std::min(jMin, tris[j][k][a]);
                    jMax = std::max(jMax, tris[j][k][a]);
                }
                apart = iMax < jMin || jMax < iMin;
            }
            count += !apart && referenceIntersect(tris[i], tris[j]);
        }
    return count;
}

TEST(ExactTriangleTest, TouchingCoplanarAndPiercingCasesAreDecidedExactly)
{
    using P = std::array<double, 3>;
    const struct {
        const char* name;
        std::array<P, 3> a, b;
        bool meet;
    } cases[] = {
        {"piercing", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{1, 1, -1}, {1, 1, 1}, {3, 3, 1}}}, true},
        {"parallel apart", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{0, 0, 1}, {4, 0, 1}, {0, 4, 1}}}, false},
        {"vertex on face", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{1, 1, 0}, {1, 1, 3}, {2, 3, 3}}}, true},
        {"vertex just above", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{1, 1, 1e-300}, {1, 1, 3}, {2, 3, 3}}}, false},
        {"edge touches edge", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{2, -1, -1}, {2, 1, 1}, {2, -1, 1}}}, true},
        {"edge in plane crosses", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{-1, 1, 0}, {5, 1, 0}, {2, 1, 3}}}, true},
        {"edge in plane misses", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{3, 3, 0}, {5, 3, 0}, {4, 3, 3}}}, false},
        {"coplanar overlap", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{1, 1, 0}, {5, 1, 0}, {1, 5, 0}}}, true},
        {"coplanar inside", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{0.5, 0.5, 0}, {1, 0.5, 0}, {0.5, 1, 0}}}, true},
        {"coplanar corner touch", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{4, 0, 0}, {6, 0, 0}, {6, 2, 0}}}, true},
        {"coplanar apart", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {{{3, 3, 0}, {5, 3, 0}, {3, 5, 0}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double* a[3] = {c.a[0].data(), c.a[1].data(), c.a[2].data()};
        const double* b[3] = {c.b[0].data(), c.b[1].data(), c.b[2].data()};
        EXPECT_EQ(geom::exact::trianglesIntersect(a, b), c.meet);
        EXPECT_EQ(geom::exact::trianglesIntersect(b, a), c.meet);
    }

    // Orientation of a point a hair off a plane, where the rounded determinant is 0.
    const double a[3] = {0.1, 0.1, 0.1}, b[3] = {0.7, 0.3, 0.1}, c[3] = {0.2, 0.9, 0.1};
    const double above[3] = {0.3, 0.3, std::nextafter(0.1, 1.0)}, on[3] = {0.3, 0.3, 0.1};
    EXPECT_NE(geom::exact::orient3d(a, b, c, above), 0);
    EXPECT_EQ(geom::exact::orient3d(a, b, c, on), 0);
    EXPECT_EQ(geom::exact::orient3d(a, b, c, above), -geom::exact::orient3d(b, a, c, above));
    const double p0[3] = {0, 0, 0}, p1[3] = {1, 1, 1}, p2[3] = {3, 3, 3}, p3[3] = {3, 3, std::nextafter(3.0, 4.0)};
    EXPECT_TRUE(geom::exact::collinear(p0, p1, p2));
    EXPECT_FALSE(geom::exact::collinear(p0, p1, p3));
}

// Two triangles sharing one corner meet beyond it exactly where the edge of
// either opposite that corner meets the other: the quick verdict from the
// sides of those edges' ends must agree with the two edge tests on every
// pair of a small integer grid, where coplanar, touching and straddling
// pairs abound, with the shared corner at each place of either triangle.
TEST(ExactTriangleTest, CornerNeighboursMeetAsTheirOppositeEdgesDo)
{
    using P = std::array<double, 3>;
    std::uint64_t state = 12345;
    const auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(static_cast<int>((state >> 33) % 5) - 2);
    };
    int meet = 0, apart = 0;
    for (int trial = 0; trial < 40000; ++trial) {
        const P c {0.0, 0.0, 0.0};
        const P a1 {next(), next(), next()}, a2 {next(), next(), next()};
        const P b1 {next(), next(), next()}, b2 {next(), next(), next()};
        const int k = trial % 3, l = (trial / 3) % 3;
        P a[3], b[3];
        a[k] = c;
        a[(k + 1) % 3] = a1;
        a[(k + 2) % 3] = a2;
        b[l] = c;
        b[(l + 1) % 3] = b1;
        b[(l + 2) % 3] = b2;
        if (geom::exact::collinear(a[0].data(), a[1].data(), a[2].data())
            || geom::exact::collinear(b[0].data(), b[1].data(), b[2].data()) || a1 == b1 || a1 == b2 || a2 == b1
            || a2 == b2)
            continue;
        const double* pa[3] = {a[0].data(), a[1].data(), a[2].data()};
        const double* pb[3] = {b[0].data(), b[1].data(), b[2].data()};
        const bool byEdges = geom::exact::segmentMeetsTriangle(a1.data(), a2.data(), pb)
            || geom::exact::segmentMeetsTriangle(b1.data(), b2.data(), pa);
        ASSERT_EQ(geom::exact::cornerNeighboursMeet(pa, k, pb, l), byEdges) << "trial " << trial;
        ASSERT_EQ(geom::exact::cornerNeighboursMeet(pb, l, pa, k), byEdges) << "trial " << trial;
        (byEdges ? meet : apart) += 1;
    }
    EXPECT_GT(meet, 1000);
    EXPECT_GT(apart, 1000);
}

// The rounded side test the pair search asks before the exact predicates
// may only answer where it is sure: wherever it gives a sign, that is
// orient3d's, and a point exactly on the plane never gets one. Hard cases
// (corners on the plane, a hair off it, neighbours folded flat over their
// edge, a grazing corner, coordinates 100 m from the origin), then points
// strewn about each triangle's plane and as near it as doubles go; the
// points clearly off the plane must be decided, or the filter spares nothing.
TEST(ExactTriangleTest, CertainSidesAgreeWithTheExactOrientation)
{
    using P = std::array<double, 3>;
    const double up = std::nextafter(0.1, 1.0);
    const struct {
        const char* name;
        std::array<P, 3> t;
        P p;
        bool clear = false; ///< clearly off the plane: must be decided
    } cases[] = {
        {"corner of the plane", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {4, 0, 0}},
        {"on the plane beyond the triangle", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {9, 9, 0}},
        {"a hair above", {{{0.1, 0.1, 0.1}, {0.7, 0.3, 0.1}, {0.2, 0.9, 0.1}}}, {0.3, 0.3, up}},
        {"on a tilted plane", {{{0, 0, 0}, {3, 1, 2}, {1, 3, 5}}}, {4, 4, 7}},
        {"folded flat over the edge", {{{0, 0, 0}, {4, 0, 0}, {2, 3, 0}}}, {2, -3, 0}},
        {"folded nearly flat", {{{0, 0, 0}, {4, 0, 0}, {2, 3, 0}}}, {2, -3, 1e-300}},
        {"grazing corner", {{{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}}, {1, 1, -std::ldexp(1.0, -60)}},
        {"far from the origin",
            {{{1e5, 1e5, 1e5}, {1e5 + 1, 1e5, 1e5}, {1e5, 1e5 + 1, 1e5}}}, {1e5 + 0.5, 1e5 + 0.25, 1e5}},
        {"far, a step above",
            {{{1e5, 1e5, 1e5}, {1e5 + 1, 1e5, 1e5}, {1e5, 1e5 + 1, 1e5}}},
            {1e5 + 0.5, 1e5 + 0.25, std::nextafter(1e5, 2e5)}},
        {"far, clearly below",
            {{{1e5, 1e5, 1e5}, {1e5 + 1, 1e5, 1e5}, {1e5, 1e5 + 1, 1e5}}},
            {1e5 + 0.5, 1e5 + 0.25, 1e5 - 0.01}, true},
        {"clearly above a tilted plane", {{{0, 0, 0}, {3, 1, 2}, {1, 3, 5}}}, {4, 4, 9}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int turn = 0; turn < 3; ++turn) {
            const double* t[3] = {c.t[turn].data(), c.t[(turn + 1) % 3].data(), c.t[(turn + 2) % 3].data()};
            const int exact = geom::exact::orient3d(t[0], t[1], t[2], c.p.data());
            const int quick = geom::exact::certainSide(geom::exact::planeOf(t), c.p.data());
            if (quick != 0 || c.clear) {
                EXPECT_EQ(quick, exact);
            }
        }
    }

    std::uint64_t state = 777;
    const auto uniform = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) * 0x1p-53;
    };
    int clearlyOff = 0, clearlyOffDecided = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        const double far = trial % 2 ? 1e5 : 0.0, size = trial % 3 ? 1.0 : 1e-3;
        P t[3];
        for (P& corner : t)
            corner = {far + size * uniform(), far + size * uniform(), far - size * uniform()};
        const double* tp[3] = {t[0].data(), t[1].data(), t[2].data()};
        if (geom::exact::collinear(tp[0], tp[1], tp[2]))
            continue;
        // A point of the plane as rounded (on it or a few steps off), then
        // pushed off by a tiny, a small or a clear amount along z.
        const double s = 2.0 * uniform() - 0.5, r = 2.0 * uniform() - 0.5;
        P p;
        for (int x = 0; x < 3; ++x)
            p[std::size_t(x)] = t[0][std::size_t(x)] + s * (t[1][std::size_t(x)] - t[0][std::size_t(x)])
                + r * (t[2][std::size_t(x)] - t[0][std::size_t(x)]);
        const int push = trial % 4;
        if (push == 1)
            p[2] = std::nextafter(p[2], trial % 8 < 4 ? -1e300 : 1e300);
        else if (push == 2)
            p[2] += size * 1e-12;
        else if (push == 3)
            p[2] -= size * 0.1;
        const int exact = geom::exact::orient3d(tp[0], tp[1], tp[2], p.data());
        const int quick = geom::exact::certainSide(geom::exact::planeOf(tp), p.data());
        if (quick != 0) {
            ASSERT_EQ(quick, exact) << "trial " << trial;
        }
        if (push == 3) {
            ++clearlyOff;
            clearlyOffDecided += quick != 0;
        }
    }
    // A tenth of the size off the plane is decided unless the triangle is a
    // sliver nearly edge-on to z.
    EXPECT_GT(clearlyOffDecided, clearlyOff * 9 / 10);
}

TEST(SelfIntersectionExactTest, FoldedFlapCountsMatchABruteForceExactReference)
{
    // Fine grid: general position; coarse grid (1/8 mm): many exact touches and
    // coplanar contacts, the cases a tolerance-based test gets wrong.
    for (const int bits : {12, 3}) {
        SCOPED_TRACE(bits);
        auto flap = MeshFactory::foldedFlapHead({.targetTriangles = 3000});
        snapToGrid(flap, bits);
        const mesh::SelfIntersectionReport r = mesh::MeshLoadService().detectSelfIntersections(flap, {});
        const std::int64_t expected = referencePairs(flap, bits);
        EXPECT_GT(expected, 0);
        EXPECT_EQ(r.intersectingPairs, expected);
    }
}

TEST(SelfIntersectionExactTest, DegenerateAndRepeatedTrianglesAreSetAsideAndCounted)
{
    // A small closed cube, then a flood of zero-area triangles on one point and
    // on one line, and three repeats of a cube face with their own points.
    auto mesh = MeshFactory::cube(10.0, 1);
    vtkPoints* points = mesh->GetPoints();
    vtkCellArray* polys = mesh->GetPolys();
    const vtkIdType cubeTriangles = polys->GetNumberOfCells();
    const vtkIdType onePoint = points->InsertNextPoint(1, 1, 1);
    const vtkIdType lineA = points->InsertNextPoint(0, 0, 0), lineB = points->InsertNextPoint(1, 2, 3);
    const vtkIdType lineC = points->InsertNextPoint(2, 4, 6);
    constexpr int kFlood = 20000;
    for (int k = 0; k < kFlood; ++k) {
        const vtkIdType same[3] = {onePoint, onePoint, onePoint};
        const vtkIdType line[3] = {lineA, lineB, lineC};
        polys->InsertNextCell(3, k % 2 ? same : line);
    }
    const vtkIdType* first = nullptr;
    vtkIdType n = 0;
    polys->GetCellAtId(0, n, first);
    const std::array<vtkIdType, 3> face{first[0], first[1], first[2]};
    for (int copy = 0; copy < 3; ++copy) {
        vtkIdType twin[3];
        for (int k = 0; k < 3; ++k) {
            double x[3];
            points->GetPoint(face[std::size_t(k)], x);
            twin[k] = points->InsertNextPoint(x);
        }
        polys->InsertNextCell(3, twin);
    }
    mesh->Modified();

    const mesh::SelfIntersectionReport r = mesh::MeshLoadService().detectSelfIntersections(mesh, {});
    EXPECT_EQ(r.degenerateTriangles, kFlood);
    EXPECT_EQ(r.repeatedTriangles, 3);
    EXPECT_EQ(r.processedTriangles, cubeTriangles + kFlood + 3);
    EXPECT_EQ(r.intersectingPairs, 0); // the closed cube alone is left to test
    EXPECT_LT(r.testedPairs, cubeTriangles * cubeTriangles);
}

} // namespace

namespace {

/// The points and triangles of `flap`.
std::pair<std::vector<std::array<double, 3>>, std::vector<mesh::CornerIds>> pointsAndTriangles(vtkPolyData* flap)
{
    std::vector<std::array<double, 3>> points(static_cast<std::size_t>(flap->GetNumberOfPoints()));
    for (std::size_t i = 0; i < points.size(); ++i)
        flap->GetPoint(static_cast<vtkIdType>(i), points[i].data());
    std::vector<mesh::CornerIds> triangles;
    const vtkIdType* cell = nullptr;
    vtkIdType k = 0;
    for (flap->GetPolys()->InitTraversal(); flap->GetPolys()->GetNextCell(k, cell);)
        triangles.push_back({cell[0], cell[1], cell[2]});
    return {std::move(points), std::move(triangles)};
}

/// The folded flap's points, snapped to the grid of step 1/8 mm, and its triangles.
std::pair<std::vector<std::array<double, 3>>, std::vector<mesh::CornerIds>> flapOnGrid()
{
    auto flap = MeshFactory::foldedFlapHead({.targetTriangles = 3000});
    snapToGrid(flap, 3);
    return pointsAndTriangles(flap);
}

} // namespace

TEST(MeetingTrianglePairsTest, TheSearchForEveryPairMissesNoneAndRepeatsNone)
{
    // The search for every pair asks each leaf of its tree for the later
    // slots only, and shows neighbours apart by their boxes where it can.
    // Every triangle asked (each pair looked for from its lower id, over
    // the whole tree) and the moving search must give the same pairs, each
    // once, as many as the load check's count (by the exact tests alone);
    // those between triangles without a common corner must be the
    // brute-force reference's, on a fine grid and on a coarse one full of
    // exact touches, and on a flat grid folded over itself in its plane
    // (one point pushed past its neighbour), where triangles that share a
    // corner or an edge lie over each other.
    const auto foldedGrid = [] {
        auto grid = MeshFactory::flatGrid(12, 12, 1.0);
        double p[3];
        grid->GetPoint(6 * 13 + 6, p);
        p[0] += 1.3;
        grid->GetPoints()->SetPoint(6 * 13 + 6, p);
        return grid;
    };
    const struct {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        int bits;
    } cases[] = {{"flap, fine grid", MeshFactory::foldedFlapHead({.targetTriangles = 3000}), 12},
        {"flap, coarse grid", MeshFactory::foldedFlapHead({.targetTriangles = 3000}), 3},
        {"folded flat grid", foldedGrid(), 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vtkPolyData* flap = c.mesh;
        const int bits = c.bits;
        snapToGrid(flap, bits);
        const auto [points, triangles] = pointsAndTriangles(flap);

        const auto all = mesh::meetingTrianglePairs(points, triangles);
        EXPECT_EQ(all, mesh::meetingTrianglePairs(points, triangles, std::vector<char>(triangles.size(), 1)));
        EXPECT_EQ(mesh::MovingTrianglePairs(points, triangles).pairs(points, {}), all);
        EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a pair found twice";
        EXPECT_EQ(static_cast<std::int64_t>(all.size()),
            mesh::MeshLoadService().detectSelfIntersections(flap, {}).intersectingPairs);
        const auto apart = std::count_if(all.begin(), all.end(), [&](const auto& pair) {
            const auto& a = triangles[pair.first];
            const auto& b = triangles[pair.second];
            return std::find_first_of(a.begin(), a.end(), b.begin(), b.end()) == a.end();
        });
        EXPECT_EQ(apart, referencePairs(flap, bits));
        EXPECT_GT(all.size(), 0u);
    }
}

TEST(MeetingTrianglePairsTest, AskedTrianglesFindExactlyTheirShareOfAllPairs)
{
    // The folded flap on a coarse grid: crossings, exact touches and the
    // neighbours around each triangle. A few asked triangles are searched
    // from the few, many from the whole list; both give every pair with an
    // asked triangle once, and no other.
    auto [points, triangles] = flapOnGrid();
    const auto all = mesh::meetingTrianglePairs(points, triangles);
    ASSERT_GT(all.size(), 10u);

    std::vector<char> crossing(triangles.size(), 0);
    for (std::size_t p = 0; p < all.size(); p += 7)
        crossing[all[p].first] = crossing[all[p].second] = 1;
    const struct {
        const char* name;
        std::vector<char> asked;
    } cases[] = {
        {"both triangles of some pairs", crossing},
        {"every 97th", [&] {
             std::vector<char> a(triangles.size(), 0);
             for (std::size_t t = 0; t < a.size(); t += 97)
                 a[t] = 1;
             return a;
         }()},
        {"every other", [&] {
             std::vector<char> a(triangles.size(), 0);
             for (std::size_t t = 0; t < a.size(); t += 2)
                 a[t] = 1;
             return a;
         }()},
        {"none", std::vector<char>(triangles.size(), 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
        for (const auto& pair : all)
            if (c.asked[pair.first] || c.asked[pair.second])
                expected.push_back(pair);
        EXPECT_EQ(mesh::meetingTrianglePairs(points, triangles, c.asked), expected);
    }
}

TEST(MeetingTrianglePairsTest, SearchMadeElsewhereAndMovedAllFindsThePairsOfTheNewPlaces)
{
    // A search made on the flat grid, then taken to the folded flap's
    // places, finds what one made on the flap finds: with every box still
    // finite (the tree refitted) and with a corner that was not a number
    // before (the tree planted again).
    const auto [flap, triangles] = flapOnGrid();
    const auto expected = mesh::meetingTrianglePairs(flap, triangles);
    ASSERT_GT(expected.size(), 10u);
    std::vector<std::array<double, 3>> flat = flap;
    for (auto& p : flat)
        p[2] = 0.0;
    std::vector<std::array<double, 3>> broken = flat;
    broken[std::size_t(triangles.front()[0])][1] = std::numeric_limits<double>::quiet_NaN();
    for (const auto* before : {&flat, &broken}) {
        SCOPED_TRACE(before == &flat ? "refitted" : "planted again");
        mesh::MovingTrianglePairs search(*before, triangles);
        search.moveAll(flap);
        EXPECT_EQ(search.pairs(flap, {}), expected);
    }
}

TEST(MeetingTrianglePairsTest, MovingSearchFollowsTheMovedCorners)
{
    // Rounds of moves on the folded flap: a few points pulled towards their
    // neighbours, one triangle pressed onto a line and taken off it again,
    // and half the triangles left out after the first search. Each search
    // gives the pairs of meetingTrianglePairs over the kept triangles, with
    // the triangles around the moved points asked.
    auto [points, triangles] = flapOnGrid();
    mesh::MovingTrianglePairs search(points, triangles);
    const auto all = mesh::meetingTrianglePairs(points, triangles);
    ASSERT_GT(all.size(), 10u);
    EXPECT_EQ(search.pairs(points, {}), all);

    std::vector<char> keep(triangles.size(), 0);
    for (std::size_t t = 0; t < keep.size(); t += 2)
        keep[t] = 1;
    for (const auto& [a, b] : all)
        keep[a] = keep[b] = 1;
    search.keepOnly(keep);
    const mesh::CornerIds pressed = triangles[all.front().first];
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        std::vector<char> moved(points.size(), 0);
        const auto move = [&](std::size_t p, const std::array<double, 3>& to) {
            points[p] = to;
            moved[p] = 1;
        };
        for (std::size_t t = std::size_t(round); t < triangles.size(); t += 37) {
            const auto p = std::size_t(triangles[t][0]), q = std::size_t(triangles[t][1]);
            move(p, {0.5 * (points[p][0] + points[q][0]), 0.5 * (points[p][1] + points[q][1]),
                        0.5 * (points[p][2] + points[q][2])});
        }
        // Round 1 presses a triangle's first corner onto the middle of its other two; round 2 lifts it off.
        const auto p0 = std::size_t(pressed[0]), p1 = std::size_t(pressed[1]), p2 = std::size_t(pressed[2]);
        if (round == 1)
            move(p0, {0.5 * (points[p1][0] + points[p2][0]), 0.5 * (points[p1][1] + points[p2][1]),
                         0.5 * (points[p1][2] + points[p2][2])});
        if (round == 2)
            move(p0, {points[p0][0] + 0.125, points[p0][1] + 0.25, points[p0][2] - 0.125});
        std::vector<char> asked(triangles.size(), 0);
        for (std::size_t t = 0; t < triangles.size(); ++t)
            asked[t] = std::any_of(triangles[t].begin(), triangles[t].end(),
                [&](std::int64_t id) { return moved[std::size_t(id)] != 0; });
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
        for (const auto& pair : mesh::meetingTrianglePairs(points, triangles, asked))
            if (keep[pair.first] && keep[pair.second])
                expected.push_back(pair);
        EXPECT_EQ(search.pairs(points, asked), expected);
    }
}

TEST(MeetingTrianglePairsTest, PairsAfterMovesAreThoseOfANewSearch)
{
    // Rounds of moves on the folded flap, each asking only the triangles
    // around the moved points and carrying the last round's pairs over: every
    // round ends with all the pairs a new search of the whole flap finds,
    // including the pairs that come apart and the ones that come to cross.
    auto [points, triangles] = flapOnGrid();
    mesh::MovingTrianglePairs search(points, triangles);
    auto pairs = search.pairs(points, {});
    ASSERT_EQ(pairs, mesh::meetingTrianglePairs(points, triangles));
    ASSERT_GT(pairs.size(), 10u);
    bool lost = false, gained = false;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::vector<char> moved(points.size(), 0);
        for (std::size_t t = std::size_t(round) * 5; t < triangles.size(); t += 23) {
            const auto p = std::size_t(triangles[t][0]), q = std::size_t(triangles[t][2]);
            // Even rounds pull a corner towards a neighbour, odd ones push it past it.
            const double s = round % 2 == 0 ? 0.5 : -0.75;
            for (int a = 0; a < 3; ++a)
                points[p][std::size_t(a)] += s * (points[q][std::size_t(a)] - points[p][std::size_t(a)]);
            moved[p] = 1;
        }
        std::vector<char> asked(triangles.size(), 0);
        for (std::size_t t = 0; t < triangles.size(); ++t)
            asked[t] = std::any_of(triangles[t].begin(), triangles[t].end(),
                [&](std::int64_t id) { return moved[std::size_t(id)] != 0; });
        const auto before = pairs;
        pairs = search.pairsAfterMoves(points, std::move(pairs), asked);
        const auto expected = mesh::meetingTrianglePairs(points, triangles);
        EXPECT_EQ(pairs, expected);
        lost = lost || std::any_of(before.begin(), before.end(), [&](const auto& p) {
            return !std::binary_search(expected.begin(), expected.end(), p);
        });
        gained = gained || std::any_of(expected.begin(), expected.end(), [&](const auto& p) {
            return !std::binary_search(before.begin(), before.end(), p);
        });
    }
    EXPECT_TRUE(lost);
    EXPECT_TRUE(gained);
}

namespace {

/// Whether triangles i and j meet beyond the corners they share, by the
/// exact predicates alone and no search: any common point when they share
/// none, the opposite edges' test when they share one corner, a fold onto
/// each other when they share an edge.
bool meetByExactTestAlone(const std::vector<std::array<double, 3>>& points, const mesh::CornerIds& s,
    const mesh::CornerIds& t)
{
    const double* a[3] = {points[std::size_t(s[0])].data(), points[std::size_t(s[1])].data(),
        points[std::size_t(s[2])].data()};
    const double* b[3] = {points[std::size_t(t[0])].data(), points[std::size_t(t[1])].data(),
        points[std::size_t(t[2])].data()};
    std::vector<std::pair<int, int>> shared;
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l < 3; ++l)
            if (s[std::size_t(k)] == t[std::size_t(l)])
                shared.emplace_back(k, l);
    if (shared.empty())
        return geom::exact::trianglesIntersect(a, b);
    if (shared.size() == 1)
        return geom::exact::cornerNeighboursMeet(a, shared[0].first, b, shared[0].second);
    if (shared.size() == 2) {
        const int p = 3 - shared[0].first - shared[1].first, q = 3 - shared[0].second - shared[1].second;
        return geom::exact::coplanarOnSameSide(a[shared[0].first], a[shared[1].first], a[p], b[q]);
    }
    return false;
}

} // namespace

TEST(MeetingTrianglePairsTest, EverySearchFindsThePairsOfTheExactTestOverAllPairs)
{
    // Small fixtures side by side in one list, 20 mm apart, so the tree holds
    // many leaves and a fixture's triangles fall into several of them: two
    // triangles piercing each other, one touching another's face with a
    // corner, two coplanar ones overlapping, neighbours folded onto each
    // other over their edge and open along it, neighbours at one corner
    // whose opposite edge passes through the other and apart, a triangle
    // with its corners on one line through another (left out), a sliver
    // piercing a triangle, two touching at one place with a corner each,
    // and a fan of 24 triangles around a point with one blade folded back
    // over its neighbours. Every search, the whole list's, the moving one's and the
    // one of many asked triangles, must give the pairs of the exact test
    // over all pairs (each from its own brute-force loop), on grid
    // coordinates near the origin and 10 m away from it.
    using P = std::array<double, 3>;
    std::vector<std::vector<P>> pointSets;
    std::vector<std::vector<mesh::CornerIds>> triangleSets;
    const auto add = [&](std::vector<P> p, std::vector<mesh::CornerIds> t) {
        pointSets.push_back(std::move(p));
        triangleSets.push_back(std::move(t));
    };
    add({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, -1}, {1, 1, 1}, {3, 3, 1}}, {{0, 1, 2}, {3, 4, 5}});
    add({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 0}, {1, 1, 2}, {3, 1, 2}}, {{0, 1, 2}, {3, 4, 5}});
    add({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, 0}, {5, 1, 0}, {1, 5, 0}}, {{0, 1, 2}, {3, 4, 5}});
    add({{0, 0, 0}, {4, 0, 0}, {2, 3, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 0, 3}});
    add({{0, 0, 0}, {4, 0, 0}, {2, 3, 0}, {2, -3, 1}}, {{0, 1, 2}, {1, 0, 3}});
    add({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {2, 2, -2}, {2, 2, 2}}, {{0, 1, 2}, {0, 3, 4}});
    add({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {-2, -1, 1}, {-1, -2, 2}}, {{0, 1, 2}, {0, 3, 4}});
    add({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, -1}, {1, 1, 0}, {1, 1, 1}}, {{0, 1, 2}, {3, 4, 5}});
    // The sliver is 1/1024 mm wide; the two touching triangles hold the
    // place they share in two points, so neither shares a corner id.
    add({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {1, 1, -1}, {1, 1, 1}, {1 + 1.0 / 1024, 1 + 1.0 / 1024, 1}},
        {{0, 1, 2}, {3, 4, 5}});
    add({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 0}, {-4, 0, 1}, {0, -4, 1}}, {{0, 1, 2}, {3, 4, 5}});
    {
        std::vector<P> p {{0, 0, 0}};
        std::vector<mesh::CornerIds> t;
        constexpr int kBlades = 24;
        for (int k = 0; k < kBlades; ++k) {
            const double angle = 2.0 * 3.14159265358979 * k / kBlades;
            // On a grid of 1/64 mm, so every predicate meets exact values.
            p.push_back(
                {std::round(64 * 5 * std::cos(angle)) / 64, std::round(64 * 5 * std::sin(angle)) / 64, 0});
        }
        p[3] = {p[6][0], p[6][1], 0}; // the third blade point pushed past three others
        for (int k = 0; k < kBlades; ++k)
            t.push_back({0, 1 + k, 1 + (k + 1) % kBlades});
        add(std::move(p), std::move(t));
    }
    for (const double far : {0.0, 10000.0}) {
        SCOPED_TRACE(far);
        std::vector<P> points;
        std::vector<mesh::CornerIds> triangles;
        for (std::size_t f = 0; f < pointSets.size(); ++f) {
            const auto base = static_cast<std::int64_t>(points.size());
            for (const P& q : pointSets[f])
                points.push_back({q[0] + far + 20.0 * static_cast<double>(f), q[1] + far, q[2] - far});
            for (const mesh::CornerIds& t : triangleSets[f])
                triangles.push_back({t[0] + base, t[1] + base, t[2] + base});
        }
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
        const auto flat = [&](const mesh::CornerIds& t) {
            return geom::exact::collinear(points[std::size_t(t[0])].data(), points[std::size_t(t[1])].data(),
                points[std::size_t(t[2])].data());
        };
        for (std::uint32_t i = 0; i < triangles.size(); ++i)
            for (std::uint32_t j = i + 1; j < triangles.size(); ++j)
                if (!flat(triangles[i]) && !flat(triangles[j])
                    && meetByExactTestAlone(points, triangles[i], triangles[j]))
                    expected.emplace_back(i, j);
        // Every fixture but the open edge, the corner apart and the line has
        // its pair, and the fold of the fan more than one.
        EXPECT_GE(expected.size(), 10u);

        EXPECT_EQ(mesh::meetingTrianglePairs(points, triangles), expected);
        EXPECT_EQ(mesh::MovingTrianglePairs(points, triangles).pairs(points, {}), expected);
        std::vector<char> everyOther(triangles.size(), 0);
        for (std::size_t t = 0; t < everyOther.size(); t += 2)
            everyOther[t] = 1;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ofEveryOther;
        std::copy_if(expected.begin(), expected.end(), std::back_inserter(ofEveryOther),
            [&](const auto& pair) { return everyOther[pair.first] || everyOther[pair.second]; });
        EXPECT_EQ(mesh::meetingTrianglePairs(points, triangles, everyOther), ofEveryOther);
    }
}

#include "tools/geom/TriangleDistanceTree.h"

#include "tools/geom/TriangleClosest.h"

#include "support/MeshFactory.h"
#include "support/RealScanTraits.h"

#include <vtkCellArray.h>
#include <vtkGenericCell.h>
#include <vtkMinimalStandardRandomSequence.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

/// Distance to the surface by the cell locator, with the closest point in `q`.
double locatorDistance(vtkStaticCellLocator* locator, const geom::TriangleDistanceTree::Point& p, double* q)
{
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    double in[3] = {p[0], p[1], p[2]};
    vtkIdType cellId = -1;
    int subId = 0;
    double d2 = 0.0;
    locator->FindClosestPoint(in, q, cell, cellId, subId, d2);
    return std::sqrt(d2);
}

/// The tree's answer from `p` against the locator's.
void expectLocatorAnswerAt(const geom::TriangleDistanceTree& tree, vtkStaticCellLocator* locator,
    const geom::TriangleDistanceTree::Point& p, std::int64_t& hint)
{
    SCOPED_TRACE(testing::Message() << "from " << p[0] << " " << p[1] << " " << p[2]);
    const double d = std::sqrt(tree.closestDistance2(p, hint));
    // Both are exact closest-point constructions; they differ by rounding only.
    double q[3];
    EXPECT_NEAR(d, locatorDistance(locator, p, q), 1e-9 * (1.0 + d));
    EXPECT_GE(hint, 0);
    // The closest point itself: the locator's, unless two triangles are
    // equally near (then it lies as far away).
    const geom::TriangleDistanceTree::Point c = tree.closestPoint(p, hint);
    EXPECT_NEAR(std::hypot(c[0] - p[0], c[1] - p[1], c[2] - p[2]), d, 1e-9 * (1.0 + d));
    EXPECT_LT(std::hypot(c[0] - q[0], c[1] - q[1], c[2] - q[2]), 1e-6 * (1.0 + d));
}

/// Checks the tree against the locator on `surface` (see the test below).
void expectLocatorAnswers(vtkPolyData* surface)
{
    ASSERT_GT(surface->GetNumberOfCells(), 100);
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(surface);
    locator->BuildLocator();
    const geom::TriangleDistanceTree tree(surface);
    ASSERT_FALSE(tree.empty());

    double b[6];
    surface->GetBounds(b);
    auto random = vtkSmartPointer<vtkMinimalStandardRandomSequence>::New();
    random->SetSeed(7);
    std::int64_t hint = -1;
    for (int i = 0; i < 2000; ++i) {
        geom::TriangleDistanceTree::Point p;
        for (int k = 0; k < 3; ++k) {
            const double extent = b[2 * k + 1] - b[2 * k];
            // From well inside to three extents outside the bounds.
            p[static_cast<size_t>(k)] = b[2 * k] - 3.0 * extent + 7.0 * extent * random->GetNextValue();
        }
        if (i % 3 == 0)
            hint = -1;
        if (i % 7 == 0)
            hint = i % 50; // any triangle is only a bound
        expectLocatorAnswerAt(tree, locator, p, hint);
    }
    // Points of the surface lie on it.
    for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); id += 97) {
        geom::TriangleDistanceTree::Point p;
        surface->GetPoint(id, p.data());
        EXPECT_LT(tree.closestDistance2(p, hint), 1e-18);
    }
}

/// A scan-like limb of `segments` x `rings` points, moved by `shift` mm
/// along (1, -1/2, 1/4).
vtkSmartPointer<vtkPolyData> scanLikeLimbMoved(int segments, int rings, double shift)
{
    vtkSmartPointer<vtkPolyData> limb = testsupport::realscan::residualLimb(segments, rings);
    testsupport::realscan::makeScanLike(limb, 0.2, testsupport::realscan::ScannerPose {}, false);
    for (vtkIdType id = 0; id < limb->GetNumberOfPoints(); ++id) {
        double at[3];
        limb->GetPoint(id, at);
        limb->GetPoints()->SetPoint(id, at[0] + shift, at[1] - 0.5 * shift, at[2] + 0.25 * shift);
    }
    return limb;
}

/// The corners of the triangles of `surface`, in cell order (empty where
/// a polygon is not a triangle).
std::vector<std::array<geom::TriangleDistanceTree::Point, 3>> trianglesOf(vtkPolyData* surface)
{
    std::vector<std::array<geom::TriangleDistanceTree::Point, 3>> triangles;
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    for (surface->GetPolys()->InitTraversal(); surface->GetPolys()->GetNextCell(count, ids);) {
        if (count != 3)
            return {};
        std::array<geom::TriangleDistanceTree::Point, 3> t;
        for (int k = 0; k < 3; ++k)
            surface->GetPoint(ids[k], t[static_cast<std::size_t>(k)].data());
        triangles.push_back(t);
    }
    return triangles;
}


/// A fan of `needles` thin triangles 30 mm long from the origin, each
/// turned `step` radians on from the last, their far corners raised 0,
/// `rise` and twice `rise` mm in turn.
vtkSmartPointer<vtkPolyData> needleFan(int needles, double step, double rise)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    points->InsertNextPoint(0.0, 0.0, 0.0);
    for (int i = 0; i <= needles; ++i) {
        const double angle = step * i;
        points->InsertNextPoint(30.0 * std::cos(angle), 30.0 * std::sin(angle), rise * (i % 3));
        if (i > 0) {
            const vtkIdType corners[3] = {0, i, i + 1};
            polys->InsertNextCell(3, corners);
        }
    }
    auto fan = vtkSmartPointer<vtkPolyData>::New();
    fan->SetPoints(points);
    fan->SetPolys(polys);
    return fan;
}

/// The triangles of `surface` (triangles only) in the order a tree's leaves
/// hold them, split as plainly as can be: a range of more than eight
/// triangles whose centroids spread split at its median (std::nth_element)
/// along the axis they spread most along, the first such axis of the
/// largest extent, the lower half first.
std::vector<int> plainlySplitOrder(const std::vector<std::array<geom::TriangleDistanceTree::Point, 3>>& triangles)
{
    struct Centroid {
        double at[3];
        int triangle;
    };
    std::vector<Centroid> sorted(triangles.size());
    for (std::size_t t = 0; t < triangles.size(); ++t) {
        for (std::size_t k = 0; k < 3; ++k)
            sorted[t].at[k] = (triangles[t][0][k] + triangles[t][1][k] + triangles[t][2][k]) / 3.0;
        sorted[t].triangle = static_cast<int>(t);
    }
    const auto split = [&](const auto& self, std::ptrdiff_t first, std::ptrdiff_t count) -> void {
        if (count <= 8)
            return;
        double lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::numeric_limits<double>::infinity();
            hi[k] = -std::numeric_limits<double>::infinity();
        }
        for (std::ptrdiff_t i = first; i < first + count; ++i)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], sorted[static_cast<std::size_t>(i)].at[k]);
                hi[k] = std::max(hi[k], sorted[static_cast<std::size_t>(i)].at[k]);
            }
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (hi[k] - lo[k] > hi[axis] - lo[axis])
                axis = k;
        if (!(hi[axis] > lo[axis]))
            return;
        const auto begin = sorted.begin() + first;
        std::nth_element(begin, begin + count / 2, begin + count,
            [axis](const Centroid& a, const Centroid& b) { return a.at[axis] < b.at[axis]; });
        self(self, first, count / 2);
        self(self, first + count / 2, count - count / 2);
    };
    split(split, 0, static_cast<std::ptrdiff_t>(sorted.size()));
    std::vector<int> order(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
        order[i] = sorted[i].triangle;
    return order;
}

/// Surfaces where several triangles lie as near a point as its answer: a
/// flat grid (its corners and edges), a needle fan (its apex), and a
/// scan-like limb.
std::vector<std::pair<const char*, vtkSmartPointer<vtkPolyData>>> surfacesWithTies()
{
    vtkSmartPointer<vtkPolyData> limb = testsupport::realscan::residualLimb(48, 10);
    testsupport::realscan::makeScanLike(limb, 0.2, testsupport::realscan::ScannerPose {}, false);
    return {{"flat grid", testsupport::MeshFactory::flatGrid(12, 12, 1.0)}, {"needle fan", needleFan(40, 0.02, 0.05)},
        {"scan-like limb", limb}};
}

} // namespace

// The tree answers what an exhaustive cell locator answers, near the surface,
// inside it and far away, whatever hint it is given: on a small head, on a
// noisy one of 120k triangles whose subtrees are built on several threads,
// and on a noisy one metres from the origin, where the margin of the
// triangles' float boxes must still cover the rounding of coordinates in the
// thousands.
TEST(TriangleDistanceTree, MatchesTheCellLocatorEverywhere)
{
    for (const double shift : {0.0, 4000.0})
        for (const int triangles : {20000, 120000}) {
            SCOPED_TRACE(testing::Message() << triangles << " triangles, shifted " << shift);
            vtkSmartPointer<vtkPolyData> head = testsupport::MeshFactory::ellipsoidHead(
                {.targetTriangles = triangles, .noiseMm = triangles > 20000 ? 0.5 : 0.0});
            for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
                double p[3];
                head->GetPoint(i, p);
                head->GetPoints()->SetPoint(i, p[0] + shift, p[1] - 0.75 * shift, p[2] + 0.6 * shift);
            }
            expectLocatorAnswers(head);
        }
}

// A wall's distance off a noisy scan, where the triangles' planes pass a
// third of the triangles near each query over: a residual limb with 0.2 mm
// noise on 0.6 mm edges (needles and slivers stood on their edges among
// them), in the scanner's pose, with a stray vertex, asked from 3 mm off the
// face on both sides and from a hundredth of a millimetre off it, with the
// last answer as the hint as a wall's offset asks.
TEST(TriangleDistanceTree, MatchesTheCellLocatorAWallOffANoisyScan)
{
    vtkSmartPointer<vtkPolyData> limb = testsupport::realscan::residualLimb(512, 30);
    // Per point, the way off the face before the pose: away from the limb's
    // axis, or along it under the closed end; turned with the scan.
    const testsupport::realscan::ScannerPose pose;
    std::vector<std::array<double, 3>> out;
    for (vtkIdType id = 0; id < limb->GetNumberOfPoints(); id += 13) {
        double at[3];
        limb->GetPoint(id, at);
        const double radial = std::hypot(at[0], at[1]);
        const std::array<double, 3> way = at[2] < -45.0
            ? std::array<double, 3> {0.0, 0.0, -1.0}
            : std::array<double, 3> {at[0] / radial, at[1] / radial, 0.0};
        const auto from = pose.apply({at[0], at[1], at[2]});
        const auto to = pose.apply({at[0] + way[0], at[1] + way[1], at[2] + way[2]});
        out.push_back({to[0] - from[0], to[1] - from[1], to[2] - from[2]});
    }
    testsupport::realscan::makeScanLike(limb, 0.2, pose, true);
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(limb);
    locator->BuildLocator();
    const geom::TriangleDistanceTree tree(limb);
    std::int64_t hint = -1;
    for (std::size_t k = 0; k < out.size(); ++k) {
        double at[3];
        limb->GetPoint(static_cast<vtkIdType>(13 * k), at);
        for (const double off : {3.0, -3.0, 0.01})
            expectLocatorAnswerAt(tree, locator,
                {at[0] + off * out[k][0], at[1] + off * out[k][1], at[2] + off * out[k][2]}, hint);
    }
}

// A query bounded from above answers what an unbounded one does, to the
// bit, wherever the surface is nearer than the bound, and the bound itself
// (its hint left as given) wherever it is not: from points inside, on and far
// around a noisy head, against bounds from a hair to beyond the head.
TEST(TriangleDistanceTree, ABoundedQueryIsExactBelowItsBound)
{
    vtkSmartPointer<vtkPolyData> head
        = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 60000, .noiseMm = 0.5});
    const geom::TriangleDistanceTree tree(head);
    double b[6];
    head->GetBounds(b);
    auto random = vtkSmartPointer<vtkMinimalStandardRandomSequence>::New();
    random->SetSeed(11);
    int below = 0;
    int beyond = 0;
    for (int i = 0; i < 3000; ++i) {
        geom::TriangleDistanceTree::Point p;
        for (int k = 0; k < 3; ++k) {
            const double extent = b[2 * k + 1] - b[2 * k];
            p[static_cast<size_t>(k)] = b[2 * k] - extent + 3.0 * extent * random->GetNextValue();
        }
        if (i % 10 == 0)
            head->GetPoint(i % head->GetNumberOfPoints(), p.data());
        std::int64_t free = -1;
        const double exact = tree.closestDistance2(p, free);
        for (const double bound : {1e-6, 2.0, 30.0, 1000.0}) {
            SCOPED_TRACE(testing::Message() << "point " << i << ", bound " << bound);
            std::int64_t hint = i % 2 == 0 ? -1 : i % 97;
            const std::int64_t given = hint;
            const double d2 = tree.closestDistance2Below(p, bound * bound, hint);
            if (exact < bound * bound) {
                EXPECT_EQ(d2, exact);
                EXPECT_GE(hint, 0);
                ++below;
            } else {
                EXPECT_EQ(d2, bound * bound);
                EXPECT_EQ(hint, given);
                ++beyond;
            }
        }
    }
    EXPECT_GT(below, 1000) << "both sides of the bounds are asked";
    EXPECT_GT(beyond, 1000);
}

// The leaves screen their triangles in floats: a screen that passes over a
// triangle wrongly shows as a distance other than the nearest triangle's.
// From points a hair to a few millimetres off a noisy limb, at the origin
// and far from it, where a float of a coordinate is off by more than those
// hairs, every answer is the smallest over all triangles to the bit, as
// the same closest-point construction finds it triangle by triangle.
TEST(TriangleDistanceTree, IsTheNearestTriangleToTheBitAHairOffTheSurface)
{
    using Point = geom::TriangleDistanceTree::Point;
    for (const double shift : {0.0, 2500.0, 1.0e5}) {
        SCOPED_TRACE(testing::Message() << "limb moved by " << shift << " mm");
        vtkSmartPointer<vtkPolyData> limb = scanLikeLimbMoved(48, 10, shift);
        const std::vector<std::array<Point, 3>> triangles = trianglesOf(limb);
        ASSERT_EQ(triangles.size(), static_cast<std::size_t>(limb->GetNumberOfPolys()));
        const auto nearest2 = [&](const Point& p) {
            double best = std::numeric_limits<double>::infinity();
            for (const auto& t : triangles) {
                const Point c = geom::closestOnTriangle(p, t[0], t[1], t[2]).at;
                const Point d {c[0] - p[0], c[1] - p[1], c[2] - p[2]};
                best = std::min(best, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            }
            return best;
        };
        const geom::TriangleDistanceTree tree(limb);
        auto random = vtkSmartPointer<vtkMinimalStandardRandomSequence>::New();
        random->SetSeed(5);
        std::int64_t hint = -1;
        int asked = 0;
        for (vtkIdType id = 0; id < limb->GetNumberOfPoints(); id += 13) {
            double at[3];
            limb->GetPoint(id, at);
            for (const double off : {1e-7, 1e-4, 3e-3, 0.3, 3.0}) {
                Point way;
                for (double& w : way)
                    w = random->GetNextValue() - 0.5;
                const double len = std::hypot(way[0], way[1], way[2]);
                const Point p {at[0] + off * way[0] / len, at[1] + off * way[1] / len, at[2] + off * way[2] / len};
                SCOPED_TRACE(testing::Message() << "point " << id << ", " << off << " mm off");
                ASSERT_EQ(tree.closestDistance2(p, hint), nearest2(p));
                ++asked;
            }
        }
        EXPECT_GT(asked, 500);
    }
}

TEST(TriangleDistanceTree, QuadsStripsAndEmptyInput)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto& p :
        {std::array<double, 3> {0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {20, 0, 0}, {20, 10, 0}})
        points->InsertNextPoint(p.data());
    auto quad = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType q[4] = {0, 1, 2, 3};
    quad->InsertNextCell(4, q);
    auto strip = vtkSmartPointer<vtkCellArray>::New();
    const vtkIdType s[4] = {1, 4, 2, 5};
    strip->InsertNextCell(4, s);
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(points);
    poly->SetPolys(quad);
    poly->SetStrips(strip);
    const geom::TriangleDistanceTree tree(poly);
    std::int64_t hint = -1;
    EXPECT_NEAR(tree.closestDistance2({5, 5, 3}, hint), 9.0, 1e-12); // over the quad
    EXPECT_NEAR(tree.closestDistance2({15, 5, -4}, hint), 16.0, 1e-12); // under the strip
    EXPECT_NEAR(tree.closestDistance2({25, 5, 0}, hint), 25.0, 1e-12); // beside the strip's edge
    const geom::TriangleDistanceTree::Point beside = tree.closestPoint({25, 5, 0}, hint);
    EXPECT_NEAR(beside[0], 20.0, 1e-12);
    EXPECT_NEAR(beside[1], 5.0, 1e-12);

    const geom::TriangleDistanceTree none(vtkSmartPointer<vtkPolyData>::New());
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(std::isinf(none.closestDistance2({0, 0, 0}, hint)));
    EXPECT_EQ(hint, -1);
    EXPECT_EQ(none.closestPoint({1, 2, 3}, hint), (geom::TriangleDistanceTree::Point {1, 2, 3}));
    const geom::TriangleDistanceTree null(nullptr);
    EXPECT_TRUE(null.empty());
}

// Triangles that share their centroid cannot be split: they make one leaf,
// here the whole tree, of more triangles than the search screens at once
// (eleven: blocks of four, four and three). Each turns about the vertical
// through the centroid, its own size, so each is the nearest from some
// points around them.
TEST(TriangleDistanceTree, ALeafOfManyTrianglesAroundOneCentroid)
{
    constexpr int kTriangles = 11;
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (int i = 0; i < kTriangles; ++i) {
        const double angle = 3.14159265358979 * i / kTriangles;
        const double r = 1.0 + 0.3 * i;
        const double u[2] = {std::cos(angle), std::sin(angle)};
        const vtkIdType a = points->InsertNextPoint(r * u[0], r * u[1], 0.0);
        const vtkIdType b = points->InsertNextPoint(-0.5 * r * u[0], -0.5 * r * u[1], 0.8 * r);
        const vtkIdType c = points->InsertNextPoint(-0.5 * r * u[0], -0.5 * r * u[1], -0.8 * r);
        const vtkIdType corners[3] = {a, b, c};
        polys->InsertNextCell(3, corners);
    }
    auto fan = vtkSmartPointer<vtkPolyData>::New();
    fan->SetPoints(points);
    fan->SetPolys(polys);
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(fan);
    locator->BuildLocator();
    const geom::TriangleDistanceTree tree(fan);
    auto random = vtkSmartPointer<vtkMinimalStandardRandomSequence>::New();
    random->SetSeed(11);
    std::vector<int> nearest(kTriangles, 0);
    std::int64_t hint = -1;
    for (int i = 0; i < 600; ++i) {
        geom::TriangleDistanceTree::Point p;
        for (double& x : p)
            x = -6.0 + 12.0 * random->GetNextValue();
        if (i % 5 == 0)
            hint = i % kTriangles;
        expectLocatorAnswerAt(tree, locator, p, hint);
        ASSERT_GE(hint, 0);
        ASSERT_LT(hint, kTriangles);
        ++nearest[static_cast<std::size_t>(hint)];
    }
    // The last block's triangles were nearest too.
    EXPECT_GT(nearest[8] + nearest[9] + nearest[10], 0);
}

// Given a distance the surface is known to lie within (a triangle's, found
// before), the search leaves out what lies farther and still gives the same
// point and triangle as without it, to the bit, also where several triangles
// are as near (over a flat grid's corners and edges, at a needle fan's
// apex): the bound at the answer's own distance, a hair over it, another
// triangle's distance, and one below the answer, where the plain search
// answers. Points on, just off, between and far from the triangles, each
// with a hint of its own, of a neighbour and none.
TEST(TriangleDistanceTree, AKnownReachGivesThePlainAnswerToTheBit)
{
    using Point = geom::TriangleDistanceTree::Point;
    for (const auto& [name, surface] : surfacesWithTies()) {
        SCOPED_TRACE(name);
        const geom::TriangleDistanceTree tree(surface);
        std::vector<Point> from;
        for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); id += 3) {
            Point at;
            surface->GetPoint(id, at.data());
            Point next;
            surface->GetPoint((id + 1) % surface->GetNumberOfPoints(), next.data());
            for (const double off : {0.0, 1e-6, 0.4, 3.0, 80.0}) {
                from.push_back({at[0], at[1], at[2] + off});
                from.push_back(
                    {0.5 * (at[0] + next[0]), 0.5 * (at[1] + next[1]), 0.5 * (at[2] + next[2]) - off});
            }
        }
        const auto distance2To = [&](std::int64_t slot, const Point& p) {
            const auto& t = tree.triangleCorners(slot);
            const Point c = geom::closestOnTriangle(p, t[0], t[1], t[2]).at;
            return (c[0] - p[0]) * (c[0] - p[0]) + (c[1] - p[1]) * (c[1] - p[1])
                + (c[2] - p[2]) * (c[2] - p[2]);
        };
        int ties = 0;
        std::int64_t previous = -1;
        for (const Point& p : from) {
            // Points with more than one triangle at the nearest distance
            // (counted on the small surfaces).
            if (surface->GetNumberOfCells() < 500) {
                std::int64_t free = -1;
                const double nearest2 = tree.closestDistance2(p, free);
                int asNear = 0;
                for (vtkIdType slot = 0; slot < surface->GetNumberOfCells(); ++slot)
                    asNear += distance2To(slot, p) == nearest2;
                ties += asNear > 1;
            }
            for (const std::int64_t start : {std::int64_t {-1}, std::int64_t {0}, previous}) {
                std::int64_t plainHint = start;
                const Point plain = tree.closestPoint(p, plainHint);
                ASSERT_GE(plainHint, 0);
                const Point d {plain[0] - p[0], plain[1] - p[1], plain[2] - p[2]};
                const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                // Another triangle's distance, as a caller knows one.
                const double other2 = distance2To(start >= 0 ? start : (plainHint + 1) % 7, p);
                for (const double within2 : {d2, d2 * (1.0 + 1e-12), other2, 0.5 * d2}) {
                    SCOPED_TRACE(testing::Message()
                        << "from " << p[0] << " " << p[1] << " " << p[2] << ", hint " << start << ", reach "
                        << within2 << " of " << d2);
                    std::int64_t hint = start;
                    const Point within = tree.closestPointWithin(p, hint, within2);
                    ASSERT_EQ(hint, plainHint);
                    ASSERT_EQ(within, plain);
                }
            }
            previous = (previous + 5) % 9;
        }
        EXPECT_GT(from.size(), 100u);
        if (surface->GetNumberOfCells() < 500) {
            EXPECT_GT(ties, 50) << "triangles as near as the answer are asked";
        }
    }
}

// Small subtrees leave out what their slabs and boxes put beyond the best
// distance so far: a slab that left out too much shows as a distance other
// than the nearest triangle's, or a nearest triangle other than the one
// found first among those as near. From points along the faces' own normals
// (where a wall is placed and lifted, the slabs leave out most) and across
// them, a hair to a few walls off, on each side, on a noisy limb at the
// origin and far from it, on a flat grid of exact ties, and on the limb's
// tree refitted to its points moved along their way out: every distance is
// the smallest over all triangles to the bit, every nearest triangle is
// that near, and a bounded query answers the same below its bound.
TEST(TriangleDistanceTree, SlabsOfSmallSubtreesLeaveOutNoNearerTriangle)
{
    using Point = geom::TriangleDistanceTree::Point;
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> surface;
        bool refit;
    };
    const std::vector<Case> cases {{"limb", scanLikeLimbMoved(64, 16, 0.0), false},
        {"limb far away", scanLikeLimbMoved(64, 16, 2500.0), false},
        {"flat grid", testsupport::MeshFactory::flatGrid(40, 40, 1.0), false},
        {"limb refitted", scanLikeLimbMoved(64, 16, 0.0), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtkPolyData* surface = c.surface;
        std::vector<std::array<Point, 3>> triangles = trianglesOf(surface);
        ASSERT_EQ(triangles.size(), static_cast<std::size_t>(surface->GetNumberOfPolys()));
        geom::TriangleDistanceTree tree(surface);
        if (c.refit) {
            // Every corner 0.4 mm along a wave across the limb: the leaves
            // keep their shape and take the moved corners and slabs.
            for (auto& t : triangles)
                for (Point& corner : t)
                    corner[2] += 0.4 * std::sin(0.3 * corner[0]) * std::cos(0.2 * corner[1]);
            tree.refit([&](std::int64_t k) { return triangles[static_cast<std::size_t>(k)]; });
        }
        const auto distance2To = [&](const std::array<Point, 3>& t, const Point& p) {
            const Point q = geom::closestOnTriangle(p, t[0], t[1], t[2]).at;
            const Point d {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
            return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        };
        const auto nearest2 = [&](const Point& p) {
            double best = std::numeric_limits<double>::infinity();
            for (const auto& t : triangles)
                best = std::min(best, distance2To(t, p));
            return best;
        };
        std::int64_t hint = -1;
        int asked = 0;
        for (std::size_t f = 0; f < triangles.size(); f += triangles.size() / 40 + 1) {
            const auto& t = triangles[f];
            const Point ab {t[1][0] - t[0][0], t[1][1] - t[0][1], t[1][2] - t[0][2]};
            const Point ac {t[2][0] - t[0][0], t[2][1] - t[0][1], t[2][2] - t[0][2]};
            Point n {
                ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
            const double len = std::hypot(n[0], n[1], n[2]);
            if (!(len > 0.0))
                continue;
            const Point mid {(t[0][0] + t[1][0] + t[2][0]) / 3.0, (t[0][1] + t[1][1] + t[2][1]) / 3.0,
                (t[0][2] + t[1][2] + t[2][2]) / 3.0};
            // Along the normal, and leaning along the first edge.
            for (const double lean : {0.0, 0.7})
                for (const double off : {1e-4, 0.5, 3.0, -3.0, 9.0}) {
                    Point way {
                        n[0] / len + lean * ab[0], n[1] / len + lean * ab[1], n[2] / len + lean * ab[2]};
                    const double wayLength = std::hypot(way[0], way[1], way[2]);
                    const Point p {mid[0] + off * way[0] / wayLength, mid[1] + off * way[1] / wayLength,
                        mid[2] + off * way[2] / wayLength};
                    SCOPED_TRACE(
                        testing::Message() << "triangle " << f << ", " << off << " mm off, lean " << lean);
                    const double exact = nearest2(p);
                    ASSERT_EQ(tree.closestDistance2(p, hint), exact);
                    ASSERT_GE(hint, 0);
                    EXPECT_EQ(distance2To(tree.triangleCorners(hint), p), exact);
                    // A bound a little beyond the answer and one short of it.
                    std::int64_t bounded = -1;
                    EXPECT_EQ(tree.closestDistance2Below(p, 1.01 * exact + 1e-9, bounded), exact);
                    EXPECT_EQ(tree.closestDistance2Below(p, 0.99 * exact, bounded), 0.99 * exact);
                    ++asked;
                }
        }
        EXPECT_GT(asked, 350);
    }
}

// The build's splits leave the triangles in the order plain median splits
// leave them (the order decides which of two triangles as near a query
// answers with), slot by slot with their corners: where centroids tie (a
// flat grid's, repeated triangles', a needle fan's thin ones side by side)
// and on a scan-like limb large enough for its subtrees to be built on
// several threads.
TEST(TriangleDistanceTree, SlotsInTheOrderOfPlainMedianSplits)
{
#if !defined(__GLIBCXX__)
    GTEST_SKIP() << "the plain splits are those of the GNU library's selection";
#else
    auto repeated = testsupport::MeshFactory::flatGrid(6, 6, 1.0);
    {
        // Every triangle of the grid twice more, and one of them forty times.
        vtkCellArray* polys = repeated->GetPolys();
        const vtkIdType cells = polys->GetNumberOfCells();
        for (int copy = 0; copy < 2; ++copy)
            for (vtkIdType c = 0; c < cells; ++c) {
                vtkIdType count = 0;
                const vtkIdType* ids = nullptr;
                polys->GetCellAtId(c, count, ids);
                const std::vector<vtkIdType> corners(ids, ids + count);
                polys->InsertNextCell(count, corners.data());
            }
        const vtkIdType first[3] = {0, 1, 7};
        for (int copy = 0; copy < 40; ++copy)
            polys->InsertNextCell(3, first);
    }
    const vtkSmartPointer<vtkPolyData> fan = needleFan(300, 1e-4, 0.0);
    vtkSmartPointer<vtkPolyData> limb = testsupport::realscan::residualLimb(240, 90);
    testsupport::realscan::makeScanLike(limb, 0.2, testsupport::realscan::ScannerPose {}, false);
    const struct {
        const char* name;
        vtkSmartPointer<vtkPolyData> surface;
    } surfaces[] = {{"flat grid", testsupport::MeshFactory::flatGrid(40, 40, 1.0)}, {"repeated triangles", repeated},
        {"needle fan", fan}, {"scan-like limb", limb}};
    for (const auto& [name, surface] : surfaces) {
        SCOPED_TRACE(name);
        const auto triangles = trianglesOf(surface);
        ASSERT_FALSE(triangles.empty());
        const std::vector<int> expected = plainlySplitOrder(triangles);
        const geom::TriangleDistanceTree tree(surface);
        for (std::size_t slot = 0; slot < expected.size(); ++slot) {
            const auto hint = static_cast<std::int64_t>(slot);
            ASSERT_EQ(tree.triangleIndex(hint), expected[slot]) << "slot " << slot;
            ASSERT_EQ(tree.triangleCorners(hint), triangles[static_cast<std::size_t>(expected[slot])]);
        }
    }
#endif
}

// Side-by-side queries give each point to the bit what its single query
// gives: the bounded distance below a bound at, above and below the
// answer's, and the point and triangle found within a reach, where the
// hint, measured alone, must win the ties it wins in the single query (a
// flat grid's corners and edges, a needle fan's apex). Groups of one, a
// few, a full group and more, of neighbouring points and of points far
// apart; an empty tree answers as its single queries do.
TEST(TriangleDistanceTree, SideBySideQueriesGiveEachPointItsSingleAnswer)
{
    using Point = geom::TriangleDistanceTree::Point;
    {
        const geom::TriangleDistanceTree empty(nullptr);
        const Point p[2] = {{1.0, 2.0, 3.0}, {-4.0, 0.5, 2.0}};
        const double bound2[2] = {4.0, std::numeric_limits<double>::infinity()};
        double d2[2] = {0.0, 0.0};
        empty.closestDistances2Below(p, bound2, 2, d2);
        EXPECT_EQ(d2[0], 4.0);
        EXPECT_EQ(d2[1], std::numeric_limits<double>::infinity());
        geom::TriangleDistanceTree::NearestWithin found[2];
        empty.nearestWithin(p, bound2, 2, found);
        std::int64_t hint = -1;
        EXPECT_EQ(empty.closestPointWithin(p[0], hint, found[0]), p[0]);
        EXPECT_EQ(hint, -1);
    }
    for (const auto& [name, surface] : surfacesWithTies()) {
        SCOPED_TRACE(name);
        const geom::TriangleDistanceTree tree(surface);
        // Neighbouring points on, just off and a wall off the surface, and
        // between them points far off it.
        std::vector<Point> from;
        for (vtkIdType id = 0; id < surface->GetNumberOfPoints(); id += 2) {
            Point at;
            surface->GetPoint(id, at.data());
            Point next;
            surface->GetPoint((id + 1) % surface->GetNumberOfPoints(), next.data());
            for (const double off : {0.0, 1e-6, 0.4, 3.0})
                from.push_back({0.5 * (at[0] + next[0]), 0.5 * (at[1] + next[1]), 0.5 * (at[2] + next[2]) + off});
            from.push_back({at[0], at[1], at[2] - 3.0});
            if (id % 14 == 0)
                from.push_back({at[0] + 80.0, at[1] - 50.0, at[2] + 120.0});
        }
        std::vector<double> answer2(from.size());
        for (std::size_t k = 0; k < from.size(); ++k) {
            std::int64_t free = -1;
            answer2[k] = tree.closestDistance2(from[k], free);
        }
        for (const std::size_t group : {std::size_t {1}, std::size_t {3}, std::size_t {4}, std::size_t {9}}) {
            SCOPED_TRACE(testing::Message() << "groups of " << group);
            for (const double share : {1.0, 1.0 + 1e-12, 1.5, 0.5}) {
                SCOPED_TRACE(testing::Message() << "bound at " << share << " of the answer");
                std::vector<double> bound2(from.size());
                for (std::size_t k = 0; k < from.size(); ++k)
                    bound2[k] = answer2[k] * share;
                // Bounded distances, group by group.
                std::vector<double> d2(from.size());
                for (std::size_t k = 0; k < from.size(); k += group) {
                    const std::size_t n = std::min(group, from.size() - k);
                    tree.closestDistances2Below(from.data() + k, bound2.data() + k, n, d2.data() + k);
                }
                for (std::size_t k = 0; k < from.size(); ++k) {
                    std::int64_t hint = -1;
                    ASSERT_EQ(d2[k], tree.closestDistance2Below(from[k], bound2[k], hint)) << "point " << k;
                }
                // Within a reach, with the hints a caller passes on.
                std::vector<geom::TriangleDistanceTree::NearestWithin> found(from.size());
                for (std::size_t k = 0; k < from.size(); k += group) {
                    const std::size_t n = std::min(group, from.size() - k);
                    tree.nearestWithin(from.data() + k, bound2.data() + k, n, found.data() + k);
                }
                std::int64_t singleHint = -1;
                std::int64_t sideHint = -1;
                for (std::size_t k = 0; k < from.size(); ++k) {
                    SCOPED_TRACE(testing::Message() << "point " << k);
                    for (const std::int64_t start : {std::int64_t {-1}, std::int64_t {0}, std::int64_t {5}}) {
                        std::int64_t a = start;
                        std::int64_t b = start;
                        ASSERT_EQ(tree.closestPointWithin(from[k], a, found[k]),
                            tree.closestPointWithin(from[k], b, bound2[k]));
                        ASSERT_EQ(a, b);
                    }
                    const Point single = tree.closestPointWithin(from[k], singleHint, bound2[k]);
                    ASSERT_EQ(tree.closestPointWithin(from[k], sideHint, found[k]), single);
                    ASSERT_EQ(sideHint, singleHint);
                }
            }
        }
    }
}

#include "tools/geom/MidpointDistanceMemo.h"

#include "tools/geom/TriangleDistanceTree.h"

#include "support/MeshFactory.h"

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using Point = geom::TriangleDistanceTree::Point;
using Corners = std::array<std::uint64_t, 3>;

/// A shell-like face over `surface`: its points moved `off` along the way
/// from the centre, triangle by triangle as the surface lists them.
struct OffsetFace {
    std::vector<Point> at;
    std::vector<Corners> triangles;
};

OffsetFace offsetFace(vtkPolyData* surface, double off)
{
    OffsetFace face;
    double c[3] = {0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        Point p;
        surface->GetPoint(i, p.data());
        face.at.push_back(p);
        for (int k = 0; k < 3; ++k)
            c[k] += p[static_cast<std::size_t>(k)] / static_cast<double>(surface->GetNumberOfPoints());
    }
    for (Point& p : face.at) {
        const double r = std::hypot(p[0] - c[0], p[1] - c[1], p[2] - c[2]);
        for (std::size_t k = 0; k < 3; ++k)
            p[k] += off * (p[k] - c[k]) / r;
    }
    auto ids = vtkSmartPointer<vtkIdList>::New();
    vtkCellArray* polys = surface->GetPolys();
    for (vtkIdType cell = 0; cell < polys->GetNumberOfCells(); ++cell) {
        polys->GetCellAtId(cell, ids);
        if (ids->GetNumberOfIds() == 3)
            face.triangles.push_back({static_cast<std::uint64_t>(ids->GetId(0)),
                static_cast<std::uint64_t>(ids->GetId(1)), static_cast<std::uint64_t>(ids->GetId(2))});
    }
    return face;
}

Point midpoint(const OffsetFace& face, std::uint64_t a, std::uint64_t b)
{
    const Point& p = face.at[a];
    const Point& q = face.at[b];
    return {(p[0] + q[0]) * 0.5, (p[1] + q[1]) * 0.5, (p[2] + q[2]) * 0.5};
}

/// Every edge of every triangle of `face` asked of the memo from many
/// threads, each answer bit for bit the tree's own (asked without a hint):
/// the edges both triangles share are asked twice, in either order.
void expectTheTreesAnswers(const geom::TriangleDistanceTree& tree, const geom::MidpointDistanceMemo& memo,
    const OffsetFace& face, double bound2)
{
    std::vector<double> memoAnswer(3 * face.triangles.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, face.triangles.size(), 64), [&](const auto& range) {
        std::int64_t hint = -1;
        for (std::size_t t = range.begin(); t != range.end(); ++t)
            for (std::size_t k = 0; k < 3; ++k) {
                const std::uint64_t a = face.triangles[t][k];
                const std::uint64_t b = face.triangles[t][(k + 1) % 3];
                memoAnswer[3 * t + k] = memo.closestDistance2Below(midpoint(face, a, b), a, b, bound2, hint);
            }
    });
    std::size_t below = 0;
    for (std::size_t t = 0; t < face.triangles.size(); ++t)
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint64_t a = face.triangles[t][k];
            const std::uint64_t b = face.triangles[t][(k + 1) % 3];
            std::int64_t hint = -1;
            const double direct = tree.closestDistance2Below(midpoint(face, a, b), bound2, hint);
            below += direct < bound2 ? 1 : 0;
            ASSERT_EQ(
                std::bit_cast<std::uint64_t>(memoAnswer[3 * t + k]), std::bit_cast<std::uint64_t>(direct))
                << "triangle " << t << " edge " << k;
        }
    // The fixture asks both kinds of answer: a distance below the bound, and the bound.
    EXPECT_GT(below, 0u);
    EXPECT_LT(below, 3 * face.triangles.size());
}

} // namespace

// The tree's bounded distance is the same whatever hint it starts from: the
// memo gives an edge's answer again for that reason.
TEST(MidpointDistanceMemo, TheTreesBoundedDistanceDoesNotDependOnTheHint)
{
    vtkSmartPointer<vtkPolyData> head
        = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 20000, .noiseMm = 0.5});
    const geom::TriangleDistanceTree tree(head);
    const OffsetFace face = offsetFace(head, 3.0);
    for (std::size_t t = 0; t < face.triangles.size(); t += 7) {
        const Point q = midpoint(face, face.triangles[t][0], face.triangles[t][1]);
        std::int64_t none = -1;
        const double reference = tree.closestDistance2Below(q, 3.0 * 3.0, none);
        for (const std::int64_t start : {std::int64_t {0}, static_cast<std::int64_t>(t), none}) {
            std::int64_t hint = start;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(tree.closestDistance2Below(q, 3.0 * 3.0, hint)),
                std::bit_cast<std::uint64_t>(reference));
        }
    }
}

// What the memo answers is what the tree answers, for a noisy face 3 mm off
// a head asked below 2.8 mm (some midpoints nearer, some not); for another
// bound on the same edges; and after half the face's points moved, for the
// moved midpoints, not the remembered ones.
TEST(MidpointDistanceMemo, AnswersAsTheTreeAcrossBoundsAndMovedPoints)
{
    vtkSmartPointer<vtkPolyData> head
        = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 20000, .noiseMm = 0.5});
    const geom::TriangleDistanceTree tree(head);
    OffsetFace face = offsetFace(head, 3.0);
    const geom::MidpointDistanceMemo memo(tree);
    expectTheTreesAnswers(tree, memo, face, 2.8 * 2.8);
    expectTheTreesAnswers(tree, memo, face, 2.9 * 2.9);
    // Every other point 0.3 mm further out: an edge keeps its ids and its bound, its midpoint moves.
    for (std::size_t i = 0; i < face.at.size(); i += 2)
        for (double& c : face.at[i])
            c *= 1.0 + 0.3 / std::hypot(face.at[i][0], face.at[i][1], face.at[i][2]);
    expectTheTreesAnswers(tree, memo, face, 2.9 * 2.9);
}

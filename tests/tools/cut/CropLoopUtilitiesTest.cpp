/*
 * Checks the geometry helpers behind a loop cut on shapes small enough to work out by hand. The
 * cases follow a loop from closing and dragging it, through choosing and ordering the pieces a cut
 * leaves, to detecting a changed line and refusing loops that cannot cut. Flat squares stand in
 * for cut pieces, since their area, centroid and height are known exactly. Each test builds its
 * own input, so they can run in any order.
 */
#include "tools/cut/CropLoopUtilities.h"
#include "support/MeshFactory.h"
#include "tools/cut/CutTestShapes.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>

namespace {

using geom::Point3;
using testsupport::MeshFactory;

// One square cell with its lowest corner at (x, 0, z), so square(2, 4) covers x from 4 to 6 and y
// from 0 to 2.
vtkSmartPointer<vtkPolyData> square(double side, double x = 0.0, double z = 0.0)
{
    return cuttest::translated(MeshFactory::flatGrid(1, 1, side), x, 0, z);
}

TEST(CropLoopUtilitiesTest, PolylineFromPointsClosesTheLoop)
{
    auto line = geom::polylineFromPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    auto ids = vtkSmartPointer<vtkIdList>::New();
    ASSERT_EQ(line->GetNumberOfLines(), 1);
    line->GetLines()->GetCellAtId(0, ids);
    ASSERT_EQ(ids->GetNumberOfIds(), 4);
    // The loop closes by repeating the first point's id, not by adding a duplicate point.
    EXPECT_EQ(ids->GetId(3), 0);
    // Two points cannot enclose anything: the result is an empty mesh, not null, so callers can
    // query it without a null check.
    auto empty = geom::polylineFromPoints({{0, 0, 0}, {1, 0, 0}});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetNumberOfPoints(), 0);
}

TEST(CropLoopUtilitiesTest, DragLoopPointFallsOffAlongTheLoop)
{
    const std::vector<Point3> loop {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const auto dragged = geom::dragLoopPoint(loop, 0, {-1, 0, 0}, 0.28);
    // The dragged point lands exactly on its target; the others move by the same offset, here -1
    // in x, scaled by a Gaussian of their distance along the loop.
    EXPECT_EQ(dragged[0], (Point3 {-1, 0, 0}));
    // Opposite corner: arc distance 20, sigma 0.28 x 40 = 11.2.
    EXPECT_NEAR(10.0 - dragged[2][0], std::exp(-std::pow(20.0 / 11.2, 2)), 1e-12);
    EXPECT_NEAR(10.0 - dragged[2][0], 0.04, 0.005);
    // Point 3 is 10 mm away across the closing edge, not 30 mm the long way round, so it moves as
    // far as point 1: exp(-(10 / 11.2)^2), about 0.45 mm.
    EXPECT_DOUBLE_EQ(10.0 - dragged[1][0], std::exp(-std::pow(10.0 / 11.2, 2))); // neighbours move equally
    EXPECT_DOUBLE_EQ(-dragged[3][0], std::exp(-std::pow(10.0 / 11.2, 2)));
    // An index outside 0 to 3 leaves the loop unchanged.
    EXPECT_EQ(geom::dragLoopPoint(loop, -1, {5, 5, 5}, 0.28), loop);
    EXPECT_EQ(geom::dragLoopPoint(loop, 4, {5, 5, 5}, 0.28), loop);
}

TEST(CropLoopUtilitiesTest, KeepPiecesBelowPlane)
{
    auto low = square(10, 0, -5), high = square(10, 0, 5);
    auto bigHigh = MeshFactory::flatGrid(3, 3, 4.0); // z = 0, 16 points
    const Point3 up {0, 0, 1};
    auto kept = geom::keepPiecesBelowPlane({low, high}, {0, 0, 0}, up);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetNumberOfPoints(), low->GetNumberOfPoints());
    // The highest z is -5, so nothing of the piece at z = 5 was merged in.
    EXPECT_DOUBLE_EQ(kept->GetBounds()[5], -5.0);
    // Nothing below: a copy of the piece with the most points.
    auto fallback = geom::keepPiecesBelowPlane({high, nullptr, bigHigh}, {0, 0, -10}, up);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->GetNumberOfPoints(), 16);
    EXPECT_NE(fallback.Get(), bigHigh.Get());
    // With no usable piece there is nothing to fall back on, and the result is null.
    EXPECT_FALSE(geom::keepPiecesBelowPlane({}, {0, 0, 0}, up));
    EXPECT_FALSE(geom::keepPiecesBelowPlane({nullptr}, {0, 0, 0}, up));
}

TEST(CropLoopUtilitiesTest, AreaAndCentroid)
{
    EXPECT_DOUBLE_EQ(geom::polygonArea(square(3)), 9.0);
    EXPECT_DOUBLE_EQ(geom::polygonArea(nullptr), 0.0);
    EXPECT_EQ(geom::pointCentroid(square(2, 4)), (Point3 {5, 1, 0}));
    EXPECT_EQ(geom::pointCentroid(nullptr), (Point3 {0, 0, 0}));
}

TEST(CropLoopUtilitiesTest, PiecesAreOrderedByAreaAndKind)
{
    // Areas 5, 9 and 7 (squares of side sqrt(area)), far apart along x.
    auto a = square(std::sqrt(5.0), 0), b = square(3.0, 100), c = square(std::sqrt(7.0), 200);
    const std::vector<vtkPolyData*> pieces {a, b, c};
    // The result holds indices into the input, largest area first: 9 is at index 1, 7 at index 2
    // and 5 at index 0.
    EXPECT_EQ(orderCropPieces(pieces, CropCutKind::Standard, {0, 0, 0}), (std::vector<int> {1, 2, 0}));
    // This kind keeps the input order, although the areas 5, 9, 7 are not sorted.
    EXPECT_EQ(orderCropPieces(pieces, CropCutKind::Hsd, {0, 0, 0}), (std::vector<int> {0, 1, 2}));
    // Kind 1: the piece nearest the point comes first.
    EXPECT_EQ(orderCropPieces(pieces, CropCutKind::Insoles, {201, 1, 0}), (std::vector<int> {2, 1, 0}));
    // A null piece has area -1: sorted last and never chosen for kind 1.
    const std::vector<vtkPolyData*> withNull {nullptr, a, c};
    EXPECT_EQ(orderCropPieces(withNull, CropCutKind::Standard, {0, 0, 0}), (std::vector<int> {2, 1, 0}));
    EXPECT_EQ(orderCropPieces(withNull, CropCutKind::Insoles, {0, 0, 0}), (std::vector<int> {1, 2, 0}));
}

TEST(CropLoopUtilitiesTest, SignatureNoticesAMovedLinePoint)
{
    auto mesh = MeshFactory::flatGrid(4, 4, 1.0);
    auto line = geom::polylineFromPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    const CropLineSignature first = makeCropLineSignature(mesh, line, 0);
    EXPECT_TRUE(sameCropLineSignature(first, makeCropLineSignature(mesh, line, 0)));
    EXPECT_FALSE(sameCropLineSignature(first, makeCropLineSignature(mesh, line, 3)));
    // The mesh and the point counts stay the same; only the line's y coordinates now add up to 1.5
    // instead of 1, so counts alone would miss the move.
    line->GetPoints()->SetPoint(1, 1, 0.5, 0);
    EXPECT_FALSE(sameCropLineSignature(first, makeCropLineSignature(mesh, line, 0)));
    const CropLineSignature none = makeCropLineSignature(nullptr, nullptr, 0);
    // A missing mesh gives -1, a value no real point count can take.
    EXPECT_EQ(none.meshPointCount, -1);
    EXPECT_EQ(none.linePointCount, 0);
    CropLineSignature nan = none;
    // NaN never equals itself, so a signature containing one does not match even its own copy and
    // always reads as changed.
    nan.lineCoordinateSums[0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(sameCropLineSignature(nan, nan));
}

/// `count` samples of a closed curve t -> f(t), t in [0, 2 pi), tilted out of
/// every axis plane as a loop drawn round a head would be.
template <typename F>
std::vector<Point3> sampled(int count, F f)
{
    // The samples stop one step short of 2 pi, so the closing point is not repeated. The tilt is
    // linear and maps distinct points to distinct points, so it neither adds nor removes
    // crossings: (80, 0) becomes (80, 0, 8).
    std::vector<Point3> loop;
    for (int i = 0; i < count; ++i) {
        const auto [x, y] = f(2.0 * M_PI * i / count);
        loop.push_back({x, 0.6 * y, 0.8 * y + 0.1 * x});
    }
    return loop;
}

TEST(CropLoopUtilitiesTest, CutLoopsThatCrossThemselvesOrEncloseNothingAreRefused)
{
    using geom::CutLoopFault;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto circle = sampled(400, [](double t) { return std::pair {80 * std::cos(t), 80 * std::sin(t)}; });
    // Passes through the origin at t = 0 and again at t = pi, which is the crossing.
    const auto eight = sampled(400, [](double t) { return std::pair {80 * std::sin(t), 40 * std::sin(2 * t)}; });
    // A spline through A, B, A runs out and back on the same path.
    const auto backAndForth = sampled(400, [](double t) { return std::pair {80 * std::cos(t), 5 * std::sin(t) * std::sin(t)}; });
    const Point3 a {0, 0, 0}, b {50, 0, 0}, c {0, 50, 0};
    // The loop is the sampled curve and the corners are the points it was placed through; with no
    // corners, the loop is judged alone. In the "placed at A, B, A" case the circle itself is
    // sound, so the refusal comes from the corners, which have only two distinct positions.
    const struct {
        const char* name;
        std::vector<Point3> loop;
        std::vector<Point3> corners;
        CutLoopFault fault;
    } cases[] = {
        {"circle", circle, {}, CutLoopFault::None},
        {"circle with its closing point repeated", [&] { auto l = circle; l.push_back(circle[0]); return l; }(), {},
         CutLoopFault::None},
        {"triangle", {a, b, c}, {}, CutLoopFault::None},
        {"figure eight", eight, {}, CutLoopFault::CrossesItself},
        {"back and forth", backAndForth, {}, CutLoopFault::CrossesItself},
        {"placed at A, B, A", circle, {a, b, a}, CutLoopFault::TooFewPoints},
        {"two points", {a, b, a}, {}, CutLoopFault::TooFewPoints},
        {"non-finite", {a, b, {nan, 0, 0}}, {}, CutLoopFault::NonFinite},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(geom::checkCutLoop(k.loop, k.corners), k.fault);
    }
}

} // namespace

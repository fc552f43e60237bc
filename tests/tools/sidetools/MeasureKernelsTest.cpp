// The geometry of the measurement side tools: angles, surface paths, box
// volumes and plane sections.

#include "tools/sidetools/MeasureKernels.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkAppendPolyData.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>

namespace {

using measuretool::Point3;
using testsupport::MeshFactory;

// An empty optional in an expected value means the angle must be absent, not zero. The four values
// are the angle in space, then the angles of the legs projected onto XY, YZ and XZ.
struct AngleCase {
    const char* name;
    Point3 a, vertex, c;
    std::optional<double> angle3d, xy, yz, xz;
};

TEST(MeasureKernels, AnglesInSpaceAndOnThePlanes)
{
    // The dot product is 25 and both legs have length sqrt(125), so the cosine is 0.2 and the
    // angle about 78.46 degrees.
    const double tilted = std::acos(25.0 / 125.0) * 180.0 / M_PI; // legs (10,0,5) and (0,10,5)
    // In YZ the legs become (0,5) and (10,5): 25 / (5 * sqrt(125)) = 1 / sqrt(5), about 63.43
    // degrees. XZ gives the same pair in the other order, so one value serves both planes.
    const double side = std::acos(1.0 / std::sqrt(5.0)) * 180.0 / M_PI; // (0,5)·(10,5) and (10,5)·(0,5)
    // A plane has no angle when a leg shrinks to a point in it: (10,0,0) has no extent in YZ, and
    // (0,10,0) has none in XZ. The 1e6 case matters because a cosine of parallel legs can round to
    // just above 1, where acos returns NaN, and NaN fails the comparison.
    const AngleCase cases[] = {
        {"right angle in XY", {10, 0, 0}, {0, 0, 0}, {0, 10, 0}, 90.0, 90.0, std::nullopt, std::nullopt},
        {"legs lifted out of XY", {10, 0, 5}, {0, 0, 0}, {0, 10, 5}, tilted, 90.0, side, side},
        {"opposite legs", {-7, 0, 0}, {0, 0, 0}, {3, 0, 0}, 180.0, 180.0, std::nullopt, 180.0},
        {"same direction", {1e6, 1e6, 1e6}, {0, 0, 0}, {1, 1, 1}, 0.0, 0.0, 0.0, 0.0},
        {"coinciding picks", {1, 2, 3}, {1, 2, 3}, {4, 5, 6}, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt},
    };
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const measuretool::AngleSet angles = measuretool::computeAngles(c.a, c.vertex, c.c);
        // A failed ASSERT leaves only this lambda, so an empty optional is not dereferenced and
        // the remaining angles of the case are still compared.
        const auto expectAngle = [](const std::optional<double>& got, const std::optional<double>& want) {
            ASSERT_EQ(got.has_value(), want.has_value());
            if (want)
                EXPECT_NEAR(*got, *want, 1e-6);
        };
        expectAngle(angles.angle3d, c.angle3d);
        expectAngle(angles.angleXY, c.xy);
        expectAngle(angles.angleYZ, c.yz);
        expectAngle(angles.angleXZ, c.xz);
    }
    EXPECT_NEAR(tilted, 78.46, 0.01);
}

TEST(MeasureKernels, PathFallsBackToTheStraightSegment)
{
    // No mesh, and two picks that snap to the same corner of a coarse cube.
    const Point3 a {40, 40, 40};
    // The difference is (3, 4, 12), whose length is exactly 13.
    const Point3 b {43, 44, 52};
    vtkSmartPointer<vtkPolyData> cube = MeshFactory::cube(100.0, 1);
    // The cast gives both list entries the same type, without which the initializer list would not
    // compile.
    for (vtkPolyData* mesh : {static_cast<vtkPolyData*>(nullptr), cube.Get()}) {
        const measuretool::SurfaceSegment segment = measuretool::computeGeodesicPath(mesh, a, b);
        ASSERT_TRUE(segment.path);
        EXPECT_DOUBLE_EQ(segment.length, 13.0);
        EXPECT_EQ(segment.path->GetNumberOfPoints(), 2);
        EXPECT_DOUBLE_EQ(measuretool::polylineLength(segment.path), 13.0);
    }
}

TEST(MeasureKernels, SurfacePathRunsFromFirstToSecondPickOverTheSurface)
{
    // Around a tube of radius 50 from one side to the opposite: the path over the
    // surface is half the circumference, far longer than the 100 mm chord.
    vtkSmartPointer<vtkPolyData> tube = MeshFactory::openCylinder(50.0, 100.0, 128, 20);
    // Both picks have z = 50 and lie on opposite sides, so the two ways round are equally long and
    // the test does not depend on which one is taken.
    const Point3 a {50, 0, 50};
    const Point3 b {-50, 0, 50};
    const measuretool::SurfaceSegment segment = measuretool::computeGeodesicPath(tube, a, b);
    ASSERT_TRUE(segment.path);
    const vtkIdType n = segment.path->GetNumberOfPoints();
    // The straight fallback has exactly two points, so this tells a real surface path apart from
    // it.
    ASSERT_GT(n, 2);
    double first[3], last[3];
    segment.path->GetPoint(0, first);
    segment.path->GetPoint(n - 1, last);
    EXPECT_DOUBLE_EQ(first[0], 50.0); // the ends are the picks exactly, first pick first
    EXPECT_DOUBLE_EQ(last[0], -50.0);
    // Half the circumference (157.08); the polygonal tube and the relaxation keep it within 2 %.
    EXPECT_NEAR(segment.length, M_PI * 50.0, M_PI * 50.0 * 0.02);
    EXPECT_LE(n, 401);
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        segment.path->GetPoint(i, p);
        // The middle of a facet of the 128-gon lies at 50 * cos(pi/128) = 49.985 from the axis,
        // well within the tolerance. A shortcut through the inside of the tube would come far
        // closer to the axis and fail.
        EXPECT_NEAR(std::hypot(p[0], p[1]), 50.0, 0.5) << "point " << i << " left the surface";
    }
}

TEST(MeasureKernels, ResampleSpacesPointsEvenlyByArcLength)
{
    // The input steps are 1 and 9 long, so vertices spread by index would not come out even. The
    // total length of 10 in 5 steps gives x = 0, 2, 4, 6, 8, 10.
    const std::vector<Point3> line {{0, 0, 0}, {1, 0, 0}, {10, 0, 0}};
    const std::vector<Point3> resampled = measuretool::resamplePolyline(line, 5);
    // The second argument counts steps, not points, so 5 steps make 6 points.
    ASSERT_EQ(resampled.size(), 6u);
    for (std::size_t i = 0; i < resampled.size(); ++i)
        EXPECT_NEAR(resampled[i][0], 2.0 * static_cast<double>(i), 1e-12);
    // A single point has no length to divide and comes back alone. With zero steps the three input
    // points remain.
    EXPECT_EQ(measuretool::resamplePolyline({{1, 1, 1}}, 5).size(), 1u);
    EXPECT_EQ(measuretool::resamplePolyline(line, 0).size(), 3u);
}

TEST(MeasureKernels, VolumeOfACubeInsideTheBox)
{
    // A closed cube of side 20 spanning [0, 20] on every axis.
    vtkSmartPointer<vtkPolyData> cube = MeshFactory::cube(20.0, 2);
    // The factory centres the cube on the origin, so moving it by half its side puts one corner at
    // zero.
    auto shift = vtkSmartPointer<vtkTransform>::New();
    shift->Translate(10, 10, 10);
    auto moved = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    moved->SetInputData(cube);
    moved->SetTransform(shift);
    moved->Update();
    // This raw pointer belongs to the filter, which must stay alive as long as the mesh is used.
    vtkPolyData* mesh = moved->GetOutput();

    struct Case {
        const char* name;
        measuretool::Box box;
        bool valid;
        // For the half box the volume is 10 * 20 * 20 = 4000. Its area is two faces of 400, one of
        // them the cut, plus four of 200, which makes 1600.
        double volume, area;
    } cases[] = {
        {"whole cube", {0, 20, 0, 20, 0, 20}, true, 8000, 2400},
        {"half along x, the cut face counts", {0, 10, 0, 20, 0, 20}, true, 4000, 1600},
        {"box larger than the cube", {-5, 30, -5, 30, -5, 30}, true, 8000, 2400},
        {"empty x axis", {6, 6, 0, 20, 0, 20}, false, 0, 0},
        {"box beside the cube", {30, 40, 0, 20, 0, 20}, true, 0, 0},
    };
    // A flat box is invalid, while a proper box that misses the mesh is a valid measurement of
    // zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const measuretool::BoxVolumeResult result = measuretool::measureVolumeInBox(mesh, c.box);
        EXPECT_EQ(result.valid, c.valid);
        EXPECT_NEAR(result.volume, c.volume, 1e-6 * 8000);
        EXPECT_NEAR(result.surfaceArea, c.area, 1e-6 * 2400);
        // The clipped mesh must exist exactly when the result is valid, so the box beside the cube
        // still yields one.
        EXPECT_EQ(static_cast<bool>(result.clipped), c.valid);
    }
    // A null mesh gives an invalid result whatever the box is.
    EXPECT_FALSE(measuretool::measureVolumeInBox(nullptr, {0, 1, 0, 1, 0, 1}).valid);
}

/// Two parallel upright tubes of radius 20, centred at x = -50 and x = +50 ("two legs").
vtkSmartPointer<vtkPolyData> twoLegs()
{
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    for (double x : {-50.0, 50.0}) {
        auto shift = vtkSmartPointer<vtkTransform>::New();
        shift->Translate(x, 0, 0);
        auto leg = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        leg->SetInputData(MeshFactory::openCylinder(20.0, 200.0, 64, 20));
        leg->SetTransform(shift);
        append->AddInputConnection(leg->GetOutputPort());
    }
    append->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy shares no arrays with the filters, which are released when the function
    // returns.
    mesh->DeepCopy(append->GetOutput());
    return mesh;
}

TEST(MeasureKernels, SectionKeepsTheLoopNearestToTheSeed)
{
    vtkSmartPointer<vtkPolyData> legs = twoLegs();
    // A side of the 64-gon is 2 * 20 * sin(pi/64) = 1.9627 long, so the perimeter is about
    // 125.613. A true circle would give 125.664, which the tolerance of 1e-6 would reject.
    const double polygonPerimeter = 64 * 2 * 20 * std::sin(M_PI / 64); // the tube's 64-gon
    for (double side : {-1.0, 1.0}) {
        SCOPED_TRACE(side);
        // The arguments are a point on the plane, its normal and the seed. The plane point lies
        // midway between the legs, so only the seed at x = -70 or +70, on the outer wall of one
        // leg, can decide which loop is kept.
        const measuretool::SectionCut cut
            = measuretool::cutNearestSection(legs, {0, 0, 105}, {0, 0, 1}, {side * 70, 0, 105});
        ASSERT_TRUE(cut.valid);
        EXPECT_NEAR(cut.perimeter, polygonPerimeter, 1e-6);
        EXPECT_NEAR(cut.centroid[0], side * 50, 1e-6);
        EXPECT_NEAR(cut.centroid[2], 105, 1e-9);
        // The maximum is taken along the world x axis, not away from the origin: it is -30 for the
        // left leg and 70 for the right one.
        EXPECT_NEAR(cut.maxXPoint[0], side * 50 + 20, 1e-9);
        // The wide tolerance accepts both a corner of the polygon at 20 and the middle of a facet
        // at 19.976.
        EXPECT_NEAR(cut.maxYPoint[1], 20 * std::cos(M_PI / 64), 0.5);
        ASSERT_TRUE(cut.tube);
        EXPECT_GT(cut.tube->GetNumberOfPoints(), 0);
        // The loop is closed: its last point repeats its first.
        double first[3], last[3];
        cut.loop->GetPoint(0, first);
        cut.loop->GetPoint(cut.loop->GetNumberOfPoints() - 1, last);
        EXPECT_EQ(std::vector<double>(first, first + 3), std::vector<double>(last, last + 3));
    }
}

TEST(MeasureKernels, SectionFailuresAndOpenChains)
{
    vtkSmartPointer<vtkPolyData> tube = MeshFactory::openCylinder(20.0, 200.0, 64, 20);
    EXPECT_FALSE(measuretool::cutNearestSection(tube, {0, 0, 300}, {0, 0, 1}, {0, 0, 300}).valid)
        << "a plane above the mesh";
    // A zero vector gives the plane no direction, so the cut fails even though the point lies
    // within the mesh.
    EXPECT_FALSE(measuretool::cutNearestSection(tube, {0, 0, 100}, {0, 0, 0}, {0, 0, 100}).valid)
        << "no normal";
    EXPECT_FALSE(measuretool::cutNearestSection(nullptr, {0, 0, 100}, {0, 0, 1}, {0, 0, 100}).valid);

    // A vertical plane through the open tube leaves it at both ends: two open
    // chains (the two sides), each closed by its chord; the nearer side wins.
    const measuretool::SectionCut side
        = measuretool::cutNearestSection(tube, {1, 0, 0}, {1, 0, 0}, {1, 30, 100});
    ASSERT_TRUE(side.valid);
    EXPECT_NEAR(side.perimeter, 400.0, 1e-6) << "200 mm up the side and the 200 mm closing segment back";
    // The perimeter is the same for both sides, so only the sign of the centroid shows that the
    // nearer chain was chosen.
    EXPECT_GT(side.centroid[1], 0);
}

} // namespace

namespace {

TEST(MeasureKernels, PathBetweenSeparatePiecesIsTheStraightSegment)
{
    // The search finds no edge path from one leg to the other.
    vtkSmartPointer<vtkPolyData> legs = twoLegs();
    // The picks lie on the inner walls that face each other, at -50 + 20 and 50 - 20, so the gap
    // between them is 60.
    const measuretool::SurfaceSegment segment
        = measuretool::computeGeodesicPath(legs, {-30, 0, 100}, {30, 0, 100});
    EXPECT_DOUBLE_EQ(segment.length, 60.0);
    // Two points mean the straight fallback was used, not a partial path along one leg.
    EXPECT_EQ(segment.path->GetNumberOfPoints(), 2);
}

} // namespace

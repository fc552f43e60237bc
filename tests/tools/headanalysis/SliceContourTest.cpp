// Horizontal slice contours: the own plane slicer on hand-built triangles,
// loop choice, the smoothed perimeter and chords through a point.

#include "tools/headanalysis/SliceContour.h"

#include "tools/headanalysis/HorizontalContour.h"

#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

namespace {

using namespace headanalysis;
using testsupport::MeshFactory;
using Tri = std::array<std::array<double, 3>, 3>;

vtkSmartPointer<vtkPolyData> triangles(const std::vector<Tri>& tris)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (const Tri& t : tris) {
        polys->InsertNextCell(3);
        for (const auto& p : t)
            polys->InsertCellPoint(points->InsertNextPoint(p.data()));
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

vtkSmartPointer<vtkPolyData> sliceAtZ0(const vtkSmartPointer<vtkPolyData>& mesh)
{
    const double origin[3] = {0.0, 0.0, 0.0};
    const double normal[3] = {0.0, 0.0, 5.0}; // any length
    return slicePolyDataByPlane(mesh, origin, normal);
}

std::vector<vtkIdType> polylineSizes(vtkPolyData* cut)
{
    std::vector<vtkIdType> sizes;
    vtkCellArray* lines = cut->GetLines();
    for (vtkIdType c = 0; lines && c < lines->GetNumberOfCells(); ++c)
        sizes.push_back(lines->GetCellSize(c));
    return sizes;
}

ContourLoop circleLoop(double r, int n, double cx = 0.0, double cy = 0.0)
{
    ContourLoop loop;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * std::numbers::pi * i / n;
        loop.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return loop;
}

vtkSmartPointer<vtkPolyData> polylineOf(const ContourLoop& loop, bool close)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    lines->InsertNextCell(static_cast<int>(loop.size() + (close ? 1 : 0)));
    for (const auto& p : loop)
        lines->InsertCellPoint(points->InsertNextPoint(p.x, p.y, 5.0));
    if (close)
        lines->InsertCellPoint(0);
    auto pd = vtkSmartPointer<vtkPolyData>::New();
    pd->SetPoints(points);
    pd->SetLines(lines);
    return pd;
}

struct TriangleCase {
    std::string name;
    std::vector<Tri> tris;
    std::vector<vtkIdType> polylines; ///< point count of each output polyline
};

TEST(SliceContourTest, TrianglesAgainstThePlane)
{
    const std::vector<TriangleCase> cases = {
        {"vertex on plane, rest above", {{{{0, 0, 5e-10}, {1, 0, 1}, {0, 1, 2}}}}, {}},
        {"vertex on plane, rest on both sides", {{{{0, 0, 0}, {1, 0, 1}, {1, 1, -1}}}}, {2}},
        {"lying in the plane", {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}}, {}},
        // A vertex on the plane counts as above it: a lone triangle resting
        // on the plane with an edge meets it in nothing of length.
        {"edge in the plane", {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}}}, {}},
        // The vertex on the plane sits between the corners above and below:
        // its two edges must not stand for the crossing of the third.
        {"vertex on plane between the other corners", {{{{1, 0, 1}, {0, 0, 0}, {1, 1, -1}}}}, {2}},
        // The surface passes through the plane along an edge: one segment.
        {"edge shared by two triangles",
            {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}}, {{{1, 0, 0}, {0, 0, 0}, {0, -1, -1}}}}, {2}},
        // The surface touches the plane along an edge, from above or below.
        {"edge touched from above",
            {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}}, {{{1, 0, 0}, {0, 0, 0}, {0, -1, 1}}}}, {}},
        {"edge touched from below",
            {{{{0, 0, 0}, {1, 0, 0}, {0, 1, -1}}}, {{{1, 0, 0}, {0, 0, 0}, {0, -1, -1}}}}, {}},
        // Segment ends 0.002 mm apart on one 0.01 mm grid key weld ...
        {"ends on one weld key",
            {{{{0, 0, -1}, {0, 0, 1}, {1.0041, 0, 0}}}, {{{1.0049, 0, 0}, {2, 0, -1}, {2, 0, 1}}}}, {3}},
        // ... but 0.002 mm apart across a key boundary they do not.
        {"ends across a weld key boundary",
            {{{{0, 0, -1}, {0, 0, 1}, {1.004, 0, 0}}}, {{{1.006, 0, 0}, {2, 0, -1}, {2, 0, 1}}}}, {2, 2}},
        // Three segments meet at the origin: the walk takes the first one in
        // input order, the third starts a polyline of its own.
        {"non-manifold contact",
            {{{{0, 0, 0}, {1, 0, -1}, {1, 0, 1}}}, {{{0, 0, 0}, {-1, 0, -1}, {-1, 0, 1}}},
                {{{0, 0, 0}, {0, 1, -1}, {0, 1, 1}}}},
            {3, 2}},
    };
    for (const TriangleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cut = sliceAtZ0(triangles(c.tris));
        EXPECT_EQ(polylineSizes(cut), c.polylines);
    }
}

TEST(SliceContourTest, SlicerRejectsDegenerateInputWithAnEmptyResult)
{
    const double o[3] = {0, 0, 0};
    const double n[3] = {0, 0, 1};
    const double zero[3] = {0, 0, 1e-13};
    const auto tri = triangles({{{{0, 0, -1}, {1, 0, 1}, {0, 1, 1}}}});
    for (const auto& cut : {slicePolyDataByPlane(nullptr, o, n), slicePolyDataByPlane(tri, o, zero),
             slicePolyDataByPlane(vtkSmartPointer<vtkPolyData>::New(), o, n)}) {
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(cut->GetNumberOfPoints(), 0);
        EXPECT_EQ(cut->GetNumberOfCells(), 0);
    }
}

TEST(SliceContourTest, ClosedSliceOfAHeadIsOnePolylineEndingOnItsStart)
{
    const double origin[3] = {0.0, 0.0, 0.3}; // off the equator's ring of vertices
    const double normal[3] = {0.0, 0.0, 1.0};
    const auto cut = slicePolyDataByPlane(MeshFactory::ellipsoidHead(), origin, normal);
    ASSERT_EQ(cut->GetNumberOfLines(), 1);
    const vtkIdType n = cut->GetNumberOfPoints();
    double first[3];
    double last[3];
    cut->GetPoint(0, first);
    cut->GetPoint(n - 1, last);
    EXPECT_DOUBLE_EQ(first[0], last[0]);
    EXPECT_DOUBLE_EQ(first[1], last[1]);

    const vtkIdType* ids = nullptr;
    vtkIdType count = 0;
    cut->GetLines()->GetCellAtId(0, count, ids);
    EXPECT_EQ(loopFromPolyline(cut->GetPoints(), ids, count).size(), static_cast<std::size_t>(count - 1));
}

TEST(SliceContourTest, PlaneThroughARingOfVerticesMeasuresTheRingOnce)
{
    // Rings every 2 mm: z = 40 runs through one, z = 41 between two. Every
    // ring edge is cut from the triangles above and below it.
    const auto tube = MeshFactory::openCylinder(50.0, 100.0, 64, 50);
    const SliceContour onRing = extractSliceContour(tube, 40.0);
    const SliceContour between = extractSliceContour(tube, 41.0);
    ASSERT_TRUE(onRing.valid);
    ASSERT_TRUE(between.valid);
    EXPECT_EQ(onRing.points.size(), 64u);
    EXPECT_NEAR(onRing.perimeterMm, 2 * std::numbers::pi * 50.0, 0.1);
    EXPECT_NEAR(onRing.perimeterMm, between.perimeterMm, 0.1);
    EXPECT_NEAR(onRing.areaMm2, between.areaMm2, 0.01);
}

TEST(SliceContourTest, PerimeterIsMeasuredOnTheSmoothResampling)
{
    const ContourLoop corners = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    ContourLoop square;
    for (int i = 0; i < 400; ++i) {
        const int side = i / 100;
        const double t = i % 100;
        const ContourPoint2 p[4] = {{t, 0}, {100, t}, {100 - t, 100}, {0, 100 - t}};
        square.push_back(p[side]);
    }
    struct Case {
        const char* name;
        ContourLoop loop;
        double perimeter;
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"square corners only", corners, 420.4, 0.1},
        {"square every 1 mm", square, 400.0, 0.05},
        {"circle r 50 at 360 points", circleLoop(50.0, 360), 314.15, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SliceContour s = pickMainContourLoop({c.loop}, 7.0);
        ASSERT_TRUE(s.valid);
        EXPECT_NEAR(s.perimeterMm, c.perimeter, c.tolerance);
        EXPECT_EQ(s.points.size(), c.loop.size()); // the loop as cut, not resampled
        EXPECT_DOUBLE_EQ(s.z, 7.0);
    }
    EXPECT_NEAR(pickMainContourLoop({square}, 0.0).areaMm2, 10000.0, 1e-9);
    EXPECT_EQ(resampleClosedContour(corners, 1.0).size(), 420u);
}

TEST(SliceContourTest, ResamplingKeepsShortOrUnspacedLoops)
{
    const ContourLoop triangle = {{0, 0}, {10, 0}, {0, 10}};
    EXPECT_EQ(resampleClosedContour(triangle, 1.0).size(), 3u);
    const ContourLoop square = {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}};
    EXPECT_EQ(resampleClosedContour(square, 0.0).size(), 4u);
    // Smoothed length about 2.1 mm: under 3.5 spacings gives exactly 3 points.
    EXPECT_EQ(resampleClosedContour(square, 1.0).size(), 3u);
}

TEST(SliceContourTest, MainLoopIsTheLargestOfAtLeast100SquareMillimetres)
{
    // Too small on its own: invalid, with z kept.
    const SliceContour small = pickMainContourLoop({circleLoop(5.0, 60)}, 3.0); // ~78.5 mm²
    EXPECT_FALSE(small.valid);
    EXPECT_DOUBLE_EQ(small.z, 3.0);
    EXPECT_EQ(small.perimeterMm, 0.0);

    // Equal areas (a loop and its mirror image): the first stays; a strictly
    // larger later loop wins.
    ContourLoop mirrored = circleLoop(20, 90);
    for (auto& q : mirrored)
        q.x = -q.x;
    const SliceContour tie = pickMainContourLoop({circleLoop(20, 90), mirrored}, 0.0);
    ASSERT_TRUE(tie.valid);
    EXPECT_NEAR(tie.points.front().x, 20.0, 1e-9);
    const SliceContour larger = pickMainContourLoop({circleLoop(20, 90), circleLoop(21, 90, 100, 0)}, 0.0);
    EXPECT_NEAR(larger.points.front().x, 121.0, 1e-9);
}

TEST(SliceContourTest, HeadSlicesMeasureTheEllipse)
{
    MeshFactory::EllipsoidParams p;
    p.targetTriangles = 60000;
    const auto head = MeshFactory::ellipsoidHead(p);
    const double a = p.radiusX;
    const double b = p.radiusY;
    const double h = std::pow(a - b, 2) / std::pow(a + b, 2);
    const double ellipse = std::numbers::pi * (a + b) * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));

    const SliceContour equator = extractSliceContour(head, 0.3);
    ASSERT_TRUE(equator.valid);
    EXPECT_NEAR(equator.perimeterMm, ellipse, 0.005 * ellipse);
    EXPECT_NEAR(equator.areaMm2, std::numbers::pi * a * b, 0.01 * std::numbers::pi * a * b);

    // A plane grazing the top meets only a tiny loop; above the head nothing.
    EXPECT_FALSE(extractSliceContour(head, p.radiusZ - 0.05).valid);
    EXPECT_FALSE(extractSliceContour(head, p.radiusZ + 1.0).valid);
    EXPECT_FALSE(extractSliceContour(nullptr, 0.0).valid);

    // Many levels in one pass agree with one cut per level.
    const std::vector<double> levels = {-30.3, 0.3, 30.3, 200.0};
    const std::vector<SliceContour> many = extractSliceContours(head, levels);
    ASSERT_EQ(many.size(), levels.size());
    for (std::size_t k = 0; k < levels.size(); ++k) {
        SCOPED_TRACE(levels[k]);
        const SliceContour one = extractSliceContour(head, levels[k]);
        EXPECT_EQ(many[k].valid, one.valid);
        EXPECT_DOUBLE_EQ(many[k].z, levels[k]);
        EXPECT_NEAR(many[k].perimeterMm, one.perimeterMm, 0.01);
    }

    // The widest of 19 levels from 5 % to 95 % is the equator (level 9).
    const SliceContour widest = maxPerimeterContourAcrossLevels(head, 19);
    ASSERT_TRUE(widest.valid);
    EXPECT_NEAR(widest.z, 0.0, 1e-9);
    EXPECT_FALSE(maxPerimeterContourAcrossLevels(triangles({{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}}), 10).valid);
}

// Cutting many planes at once hands the cutter only the triangles the planes
// reach; the loops are those of the whole mesh cut, to the bit: planes
// between points, through rows of points and a hair beside them, on a noisy
// head. A lone vertex cell (below every plane) makes the cut take the whole
// mesh, as the reference.
TEST(SliceContourTest, ManyPlanesCutOnlyWhatTheyReachAndGiveTheWholeCutsLoops)
{
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 40000, .noiseMm = 0.3});
    std::vector<double> levels = {-20.25, 0.5, 17.0, 41.3};
    for (const vtkIdType id : {vtkIdType {101}, vtkIdType {7777}})
        for (const double hair : {0.0, 1e-7, -1e-7})
            levels.push_back(head->GetPoint(id)[2] + hair);
    double bounds[6];
    head->GetBounds(bounds);
    auto whole = vtkSmartPointer<vtkPolyData>::New();
    whole->DeepCopy(head);
    const vtkIdType below = whole->GetPoints()->InsertNextPoint(0.0, 0.0, bounds[4] - 10.0);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    verts->InsertNextCell(1, &below);
    whole->SetVerts(verts);

    const std::vector<SliceContour> cut = extractSliceContours(head, levels);
    const std::vector<SliceContour> reference = extractSliceContours(whole, levels);
    ASSERT_EQ(cut.size(), levels.size());
    int valid = 0;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        SCOPED_TRACE(levels[k]);
        EXPECT_EQ(cut[k].valid, reference[k].valid);
        EXPECT_EQ(cut[k].perimeterMm, reference[k].perimeterMm);
        ASSERT_EQ(cut[k].points.size(), reference[k].points.size());
        for (std::size_t i = 0; i < cut[k].points.size(); ++i) {
            EXPECT_EQ(cut[k].points[i].x, reference[k].points[i].x);
            EXPECT_EQ(cut[k].points[i].y, reference[k].points[i].y);
        }
        valid += cut[k].valid ? 1 : 0;
    }
    EXPECT_GE(valid, 8) << "the planes meet the head";
}

TEST(SliceContourTest, ChordThroughPointReachesTheFarthestCrossings)
{
    const auto circle = polylineOf(circleLoop(50.0, 360, 10.0, 0.0), true);
    const double centre[3] = {10.0, 0.0, 5.0};
    const auto [back, ahead] = chordThroughPoint(circle, centre, 0.0);
    EXPECT_NEAR(back[0], -40.0, 1e-9);
    EXPECT_NEAR(ahead[0], 60.0, 1e-9);
    EXPECT_NEAR(ahead[2], 5.0, 1e-12);

    const auto [up, down] = chordThroughPoint(circle, centre, std::numbers::pi / 2);
    EXPECT_NEAR(up[1], -50.0, 1e-6);
    EXPECT_NEAR(down[1], 50.0, 1e-6);

    // The last point is not joined back to the first: an open polyline that
    // leaves out the +X side has no crossing ahead.
    ContourLoop arc;
    for (int i = 10; i <= 350; ++i)
        arc.push_back({50 * std::cos(i * std::numbers::pi / 180), 50 * std::sin(i * std::numbers::pi / 180)});
    const double origin[3] = {0.0, 0.0, 0.0};
    const auto [arcBack, arcAhead] = chordThroughPoint(polylineOf(arc, false), origin, 0.0);
    EXPECT_NEAR(arcBack[0], -50.0, 1e-9);
    EXPECT_EQ(arcAhead, (ChordEnd {0.0, 0.0, 0.0}));

    const double away[3] = {500.0, 500.0, 0.0};
    const auto [m1, m2] = chordThroughPoint(circle, away, 0.0);
    EXPECT_EQ(m1, (ChordEnd {500.0, 500.0, 0.0}));
    EXPECT_EQ(m2, (ChordEnd {500.0, 500.0, 0.0}));
}

/// An infant's head: an ellipsoid of half axes 65 (left-right), 75
/// (front-back) and 70 mm (up-down) centred on the origin.
vtkSmartPointer<vtkPolyData> infantHead(int triangles, double noiseMm)
{
    MeshFactory::EllipsoidParams p;
    p.radiusX = 65.0;
    p.radiusY = 75.0;
    p.radiusZ = 70.0;
    p.targetTriangles = triangles;
    p.noiseMm = noiseMm;
    return MeshFactory::ellipsoidHead(p);
}

TEST(SliceContourTest, DenseSlicesAreNeverCutShort)
{
    // 6,000 points around (12,000 cut segments): every way of slicing gives
    // the whole ellipse, never a piece closed by a chord.
    const double a = 75.0;
    const double b = 65.0;
    const auto tube = MeshFactory::ellipticTube(a, b, 20.0, 6000, 2);
    const double perimeter = testsupport::ellipsePerimeter(a, b);
    const double area = std::numbers::pi * a * b;
    struct Case {
        const char* name;
        double perimeterMm;
        double areaMm2;
    };
    const SliceContour one = extractSliceContour(tube, 5.0);
    const std::vector<SliceContour> many = extractSliceContours(tube, {5.0, 15.0});
    ASSERT_EQ(many.size(), 2u);
    const ContourChain chain = horizontalContourChain(tube, 5.0);
    const std::vector<Case> cases = {
        {"one plane", one.perimeterMm, one.areaMm2},
        {"levels in one pass", many[0].perimeterMm, many[0].areaMm2},
        {"second level", many[1].perimeterMm, many[1].areaMm2},
        {"horizontal chain", closedChainLength(chain), area},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.perimeterMm, perimeter, 0.001 * perimeter);
        EXPECT_NEAR(c.areaMm2, area, 0.001 * area);
    }
    EXPECT_GT(one.points.size(), 5000u);
    EXPECT_GT(chain.size(), 5000u);
}

TEST(SliceContourTest, InfantHeadTenMillimetresAboveTheCentre)
{
    // Half axes 65 x 75 x 70 mm, about 1,100 points per slice: the cut at
    // z = 10 is the ellipse of half axes 65 k and 75 k, k = sqrt(1 - (10/70)^2)
    // (perimeter 435.9 mm, area 15,003 mm²).
    const auto head = infantHead(300000, 0.0);
    const double k = std::sqrt(1.0 - (10.0 / 70.0) * (10.0 / 70.0));
    const double perimeter = testsupport::ellipsePerimeter(65.0 * k, 75.0 * k);
    const double area = std::numbers::pi * 65.0 * 75.0 * k * k;

    const std::vector<SliceContour> levels = extractSliceContours(head, {10.0, 30.0});
    ASSERT_TRUE(levels[0].valid);
    EXPECT_GT(levels[0].points.size(), 1000u);
    EXPECT_NEAR(levels[0].perimeterMm, perimeter, 0.001 * perimeter);
    EXPECT_NEAR(levels[0].areaMm2, area, 0.001 * area);
    const SliceContour one = extractSliceContour(head, 10.0);
    EXPECT_NEAR(one.perimeterMm, perimeter, 0.001 * perimeter);
    EXPECT_NEAR(one.areaMm2, area, 0.001 * area);

    // The widest of 21 levels is the one through the centre.
    const SliceContour widest = maxPerimeterContourAcrossLevels(head, 21);
    EXPECT_NEAR(widest.z, 0.0, 1e-9);
    EXPECT_NEAR(widest.perimeterMm, testsupport::ellipsePerimeter(65.0, 75.0), 0.001 * 440.0);
}

TEST(SliceContourTest, NoisyScanCutThroughVerticesAndAlongEdgesIsOneLoop)
{
    // A dense noisy head whose heights come in steps of 0.25 mm, as some
    // scanners store them: the plane z = 10 runs through more than a hundred
    // vertices, along edges between them, and touches the surface here and
    // there. The cut must be the one loop the plane just below gives.
    const auto head = infantHead(200000, 0.3);
    vtkPoints* points = head->GetPoints();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> lift(-0.4, 0.4); // rings lie about 1 mm apart
    int onPlane = 0;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double q[3];
        points->GetPoint(i, q);
        q[2] = std::round((q[2] + lift(rng)) * 4.0) / 4.0;
        onPlane += q[2] == 10.0;
        points->SetPoint(i, q);
    }
    ASSERT_GT(onPlane, 100);

    const SliceContour through = extractSliceContour(head, 10.0);
    const SliceContour below = extractSliceContour(head, 10.0 - 1e-6); // meets no vertex
    ASSERT_TRUE(through.valid);
    ASSERT_TRUE(below.valid);
    EXPECT_NEAR(through.areaMm2, below.areaMm2, 0.01); // 1e-6 mm lower: a band of ~5e-4 mm²
    EXPECT_NEAR(through.perimeterMm, below.perimeterMm, 0.01);
    const double k = std::sqrt(1.0 - (10.0 / 70.0) * (10.0 / 70.0));
    EXPECT_NEAR(through.areaMm2, std::numbers::pi * 65.0 * 75.0 * k * k, 0.01 * 15003.0); // noise 0.3 mm

    const double origin[3] = {0.0, 0.0, 10.0};
    const double normal[3] = {0.0, 0.0, 1.0};
    const auto cut = slicePolyDataByPlane(head, origin, normal);
    vtkIdType longest = 0;
    for (vtkIdType c = 0; c < cut->GetNumberOfLines(); ++c)
        longest = std::max(longest, cut->GetLines()->GetCellSize(c));
    EXPECT_EQ(static_cast<std::size_t>(longest), through.points.size() + 1); // closed on its first point
}

// Many planes cut in one pass give, plane by plane, what each plane cut
// alone gives, to the bit: planes through vertices and along edges (heights
// in steps of 0.25 mm), between vertices, in any order and repeated, over a
// head stored in floats and one of quads in doubles, and a plane that meets
// nothing.
TEST(SliceContourTest, PlanesCutTogetherAreThePlanesCutOneByOne)
{
    auto stepped = infantHead(60000, 0.3);
    vtkPoints* points = stepped->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double q[3];
        points->GetPoint(i, q);
        q[2] = std::round(q[2] * 4.0) / 4.0;
        points->SetPoint(i, q);
    }
    const auto quads = MeshFactory::quadMesh(40, 40, 2.0);
    vtkPoints* quadPoints = quads->GetPoints();
    for (vtkIdType i = 0; i < quadPoints->GetNumberOfPoints(); ++i) {
        double q[3];
        quadPoints->GetPoint(i, q);
        quadPoints->SetPoint(i, q[0], q[2], q[1]); // standing upright: its cut is a line
    }
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        std::vector<double> heights;
    };
    const std::vector<Case> cases {
        {"stepped head", stepped, {10.0, 30.25, 10.0, -20.0, 12.1, 55.5, 0.0, 500.0}},
        {"upright quads", quads, {4.0, 5.0, 0.0, 80.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<SliceContour> together = extractSliceContoursExactly(c.mesh, c.heights);
        ASSERT_EQ(together.size(), c.heights.size());
        int valid = 0;
        for (std::size_t k = 0; k < c.heights.size(); ++k) {
            const SliceContour alone = extractSliceContour(c.mesh, c.heights[k]);
            EXPECT_EQ(together[k].valid, alone.valid) << c.heights[k];
            EXPECT_EQ(together[k].z, alone.z);
            EXPECT_EQ(together[k].perimeterMm, alone.perimeterMm) << c.heights[k];
            EXPECT_EQ(together[k].areaMm2, alone.areaMm2) << c.heights[k];
            ASSERT_EQ(together[k].points.size(), alone.points.size()) << c.heights[k];
            for (std::size_t i = 0; i < alone.points.size(); ++i) {
                EXPECT_EQ(together[k].points[i].x, alone.points[i].x);
                EXPECT_EQ(together[k].points[i].y, alone.points[i].y);
            }
            valid += alone.valid;
        }
        if (std::string(c.name) == "stepped head")
            EXPECT_EQ(valid, static_cast<int>(c.heights.size()) - 1); // all but the plane above the head
    }
}

} // namespace

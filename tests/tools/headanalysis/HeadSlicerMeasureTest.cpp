// Head slicer contours, measurements and slice table on shapes with known
// answers: round and elliptic tubes, a cube, a flat wall, hand-made arcs.

#include "tools/headanalysis/HeadSlicer.h"

#include "core/EventBus.h"
#include "support/EventRecorder.h"
#include "support/HeadTubes.h"
#include "support/MeshFactory.h"
#include "tools/headanalysis/HeadSlicerEvents.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "tools/headanalysis/HorizontalContour.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkLineSource.h>
#include <vtkPoints.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <cmath>
#include <numbers>

namespace {

using testsupport::ellipticTube;
using testsupport::MeshFactory;

/// Open polylines, each as a run of 2-point line cells (as a cutter gives them).
vtkSmartPointer<vtkPolyData> segments(const std::vector<std::vector<std::array<double, 2>>>& arcs)
{
    // Each arc gets its own points, so nothing is shared between arcs even where two of them meet,
    // and all of them lie at z = 0.
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto lines = vtkSmartPointer<vtkCellArray>::New();
    for (const auto& arc : arcs) {
        // Restarting at -1 for each arc keeps its first point from being linked to the last point
        // of the arc before. Without this the gap under test would already be bridged by a cell.
        // An arc of a single point adds the point but no cell.
        vtkIdType previous = -1;
        for (const auto& p : arc) {
            const vtkIdType id = points->InsertNextPoint(p[0], p[1], 0.0);
            if (previous >= 0) {
                const vtkIdType cell[2] = {previous, id};
                lines->InsertNextCell(2, cell);
            }
            previous = id;
        }
    }
    auto pd = vtkSmartPointer<vtkPolyData>::New();
    pd->SetPoints(points);
    pd->SetLines(lines);
    return pd;
}

// Gives n + 1 evenly spaced points with both ends included: straightArc(0, 0, 100, 0, 10) yields
// 11 points 10 mm apart. n must be positive, because it is the divisor even for the first point.
std::vector<std::array<double, 2>> straightArc(double x0, double y0, double x1, double y1, int n)
{
    std::vector<std::array<double, 2>> arc;
    for (int i = 0; i <= n; ++i)
        arc.push_back({x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n});
    return arc;
}

TEST(HeadSlicerContourTest, OpenArcsJoinAcrossGapsUnderFortyMillimetres)
{
    // B has 9 points. At 39.9 mm the arcs join into 11 + 9 = 20 points, with none added or dropped
    // at the gap. At 40.0 mm, which 100 + 40 hits exactly in double, the join is refused and the
    // longer arc A is left with its 11 points, so the limit is exclusive.
    struct Case {
        double gap;
        std::size_t points;
    };
    // A: 0..100 along x (11 points); B: 80 mm further on, starting `gap` past A's end.
    for (const Case& c : {Case {39.9, 20}, Case {40.0, 11}}) {
        SCOPED_TRACE(c.gap);
        const auto chain = headanalysis::mainContourChain(
            segments({straightArc(0, 0, 100, 0, 10), straightArc(100 + c.gap, 0, 100 + c.gap, 80, 8)}));
        EXPECT_EQ(chain.size(), c.points);
        // The chain starts at A's free end in both cases, so joining B neither reverses the order
        // nor puts B in front.
        EXPECT_DOUBLE_EQ(chain.front()[0], 0.0);
    }
    // An arc under 2 mm is ignored even alone.
    EXPECT_TRUE(headanalysis::mainContourChain(segments({straightArc(0, 0, 1.9, 0, 4)})).empty());
}

TEST(HeadSlicerContourTest, ClosedLoopBecomesOnePolylineEndingOnItsFirstPoint)
{
    HeadSlicer slicer;
    slicer.setMesh(ellipticTube(50.0, 50.0), false);
    const int id = slicer.addSlice(40.3);
    const HeadSlicer::SliceRecord* s = slicer.findSlice(id);
    ASSERT_TRUE(s->hasContour);
    const vtkIdType n = s->contourPolyData->GetNumberOfPoints();
    EXPECT_GE(n, 720 * 2); // every vertical and diagonal edge of the tube crosses
    const vtkIdType* ids = nullptr;
    vtkIdType count = 0;
    // Cell 0 is the whole contour. A closed loop repeats an id instead of a point: four points
    // would be stored as 0 1 2 3 0, five ids over four points. Code that walks the ids therefore
    // meets the first point twice.
    s->contourPolyData->GetLines()->GetCellAtId(0, count, ids);
    EXPECT_EQ(count, n + 1);
    EXPECT_EQ(ids[count - 1], 0);
}

TEST(HeadSlicerMeasureTest, RoundAndEllipticSectionsAboutTheCentre)
{
    HeadSlicer slicer;
    slicer.setMesh(ellipticTube(50.0, 50.0), false);
    // The record belongs to the slicer, so the pointer is good only while the slicer lives and
    // keeps that slice.
    const HeadSlicer::SliceRecord* round = slicer.findSlice(slicer.addSlice(40.3));
    // On a circle of radius 50 any chord through the centre is a diameter, so all six lengths
    // agree whatever their direction. The tolerance leaves room for the tube being made of flat
    // facets.
    for (double v : {round->apChordMm, round->mlChordMm, round->rminMm, round->rmaxMm, round->diagonal1Mm,
             round->diagonal2Mm})
        EXPECT_NEAR(v, 100.0, 0.01);
    EXPECT_NEAR(round->hullPerimeterMm, 2 * std::numbers::pi * 50.0, 0.01);

    HeadSlicer elliptic;
    elliptic.setMesh(ellipticTube(60.0, 45.0), false);
    const HeadSlicer::SliceRecord* e = elliptic.findSlice(elliptic.addSlice(40.3));
    // With half axes 60 along x and 45 along y, the shortest chord is 2 x 45 = 90 along y and the
    // longest 2 x 60 = 120 along x. The AP chord is thus measured along y and the ML chord along
    // x.
    EXPECT_NEAR(e->rminMm, 90.0, 0.01);
    EXPECT_NEAR(e->rminStart[0], 0.0, 1e-6);
    EXPECT_NEAR(e->rminStart[1], -45.0, 0.01); // the first angle of the sweep wins: back end at -y
    EXPECT_NEAR(e->rmaxMm, 120.0, 0.01);
    EXPECT_NEAR(e->rmaxStart[0], -60.0, 0.01);
    EXPECT_NEAR(e->apChordMm, 90.0, 0.01);
    EXPECT_NEAR(e->mlChordMm, 120.0, 0.01);
}

TEST(HeadSlicerMeasureTest, FlatFragmentThroughTheCentreHasNoChords)
{
    // A vertical wall in the plane y = 0: its cut is a straight run of points
    // through the centre, so every chord has zero length.
    vtkNew<vtkTransform> t;
    // vtkTransform applies the last call first, so the grid is turned upright and then shifted: a
    // point (x, y, 0) ends at (x - 50, 0, y). Swapping the two calls would be harmless here only
    // because the shift runs along the rotation axis.
    t->Translate(-50.0, 0.0, 0.0);
    t->RotateX(90.0);
    vtkNew<vtkTransformPolyDataFilter> f;
    f->SetInputData(MeshFactory::flatGrid(10, 10, 10.0));
    f->SetTransform(t);
    f->Update();
    auto wall = vtkSmartPointer<vtkPolyData>::New();
    wall->DeepCopy(f->GetOutput());

    HeadSlicer slicer;
    slicer.setMesh(wall, false);
    const HeadSlicer::SliceRecord* s = slicer.findSlice(slicer.addSlice(45.3));
    ASSERT_TRUE(s->hasContour);
    // The comparison is exact on purpose: the chords must be true zeros, not small rounding
    // residues.
    EXPECT_EQ(s->rminMm, 0.0);
    EXPECT_EQ(s->rmaxMm, 0.0);
    // The ends stay at the origin with z = 0, not at the slice height of 45.3, so they can't be
    // taken for a position on the slice.
    EXPECT_EQ(s->rminStart, (HeadSlicer::Point {0.0, 0.0, 0.0}));
    EXPECT_EQ(s->rminEnd, (HeadSlicer::Point {0.0, 0.0, 0.0}));
    EXPECT_EQ(s->hullPerimeterMm, 0.0);
}

TEST(HeadSlicerMeasureTest, MovingASliceMovesLinesAndSphereButNotTheSquare)
{
    HeadSlicer slicer;
    slicer.setMesh(ellipticTube(50.0, 50.0), false);
    const int id = slicer.addSlice(20.3);
    const HeadSlicer::SliceRecord* s = slicer.findSlice(id);
    // Raw pointers are kept from before the move so that the same actors can be recognised after
    // it; replaced actors would fail the identity checks.
    vtkActor* square = s->referencePlaneActor;
    vtkActor* ap = s->apLineActor;
    ASSERT_TRUE(slicer.setSliceHeight(id, 60.3));
    EXPECT_EQ(s->referencePlaneActor.GetPointer(), square);
    EXPECT_EQ(s->apLineActor.GetPointer(), ap); // updated in place
    EXPECT_NEAR(s->referencePlaneActor->GetBounds()[4], 20.3, 1e-5);
    // Bounds index 4 is the lowest z. The sphere has a radius of 2.2 mm and sits on the new
    // height, so its bottom is at 58.1, while the square above still reports the old 20.3.
    EXPECT_NEAR(s->centerActor->GetBounds()[4], 60.3 - 2.2, 0.01);
    // The line is drawn 0.5 mm above its slice: 60.3 + 0.5 = 60.8.
    EXPECT_NEAR(lineSourceOfActor(s->apLineActor)->GetPoint1()[2], 60.8, 1e-9);
    const double* label = s->diagonal1Label->GetPosition();
    EXPECT_NEAR(label[0], 0.5 * (s->diagonal1Start[0] + s->diagonal1End[0]), 1e-9);
}

TEST(HeadSlicerRowsTest, RowsAreOrderedRoundedAndPairedWithTheSlabBelow)
{
    const auto cube = MeshFactory::cube(200.0, 2); // z from -100 to 100
    // Every level of the cube has the same area, 40,000 mm², so a slab's volume is just this times
    // its thickness: 40 mm gives 1,600,000 mm³.
    const double layer = 200.0 * 200.0;
    struct Case {
        std::vector<double> heights;
        std::vector<int> rounded;
        std::vector<double> slabMm; ///< slab thickness of each row
    };
    // The lowest slab starts at z = 0 and each later one at the slice below it: 80, 40, 60 become
    // the slabs 0 to 40, 40 to 60 and 60 to 80. Halves round away from zero, so 45.5 gives 46 and
    // -45.5 gives -46.
    const std::vector<Case> cases = {
        {{45.4}, {45}, {45.4}},
        {{45.5}, {46}, {45.5}},
        {{-45.5}, {-46}, {0.0}}, // below z = 0: no volume
        {{80.0, 40.0, 60.0}, {40, 60, 80}, {40.0, 20.0, 20.0}},
        {{150.0}, {150}, {100.0}}, // above the top: up to zmax
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heights.front());
        HeadSlicer slicer;
        slicer.setMesh(cube, false);
        for (double h : c.heights)
            slicer.addSlice(h);
        if (c.heights.front() == 150.0) { // no contour up there: move it after measuring inside
            // A slice needs a contour to get a row. Measuring at 99 supplies one, and writing
            // heightMm directly then changes the height without measuring again. Id 0 is the first
            // one a new slicer hands out.
            slicer.setSliceHeight(0, 99.0);
            slicer.findSlice(0)->heightMm = 150.0;
        }
        const auto rows = slicer.collectSliceRows();
        ASSERT_EQ(rows.size(), c.rounded.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(rows[k].roundedHeightMm, c.rounded[k]);
            EXPECT_NEAR(rows[k].slabVolumeMm3, layer * c.slabMm[k], 1e-3);
            EXPECT_NEAR(rows[k].totalVolumeMm3, rows[k].slabVolumeMm3, 1e-3);
        }
    }
}

TEST(HeadSlicerRowsTest, ServicePublishesTheTableEvenWhenEmpty)
{
    EventBus bus;
    testsupport::EventRecorder events(bus);
    events.watch<HeadSlicerSlicesReadyEvent>("rows");
    HeadSlicerService service;
    // A null bus is accepted and publishes nothing, while a real bus gets an event even when there
    // are no slices, so listeners can clear their table.
    service.publishSlicesReady(nullptr);
    EXPECT_EQ(events.count<HeadSlicerSlicesReadyEvent>(), 0u);
    service.publishSlicesReady(&bus);
    ASSERT_EQ(events.count<HeadSlicerSlicesReadyEvent>(), 1u);
    EXPECT_TRUE(events.all<HeadSlicerSlicesReadyEvent>().front().rows.empty());

    service.slicer()->setMesh(MeshFactory::cube(200.0, 2), false);
    service.slicer()->addSlice(30.0);
    service.slicer()->addSlice(500.0); // no contour: not in the table
    service.publishSlicesReady(&bus);
    // The rows are copied out of the recorded event, so they don't depend on the lifetime of what
    // all() returns.
    const auto rows = events.all<HeadSlicerSlicesReadyEvent>().back().rows;
    ASSERT_EQ(rows.size(), 1u);
    // Only the slice at 30 counts: 40,000 x 30 = 1,200,000 mm³. The cube is centred on the axis,
    // so each quadrant holds a quarter, 300,000 mm³.
    EXPECT_NEAR(rows[0].slabVolumeMm3, 200.0 * 200.0 * 30.0, 1e-3);
    EXPECT_NEAR(rows[0].q1VolumeMm3, rows[0].slabVolumeMm3 / 4, 1e-3);
}

} // namespace

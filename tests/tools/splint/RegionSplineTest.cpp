/*
 * Checks region splines at two levels. The geometry tests build small meshes with a known border,
 * call the regionspline functions directly and compare control points and curve samples with
 * positions worked out by hand. The editor tests go through a fixture that owns a scene and a
 * renderer: they set a mesh, generate or assign splines, then look at the actors, marker ids and
 * enclosed point ids that result. Lengths share one unit, and most expected counts are border
 * length divided by the spacing argument.
 */
#include "tools/splint/RegionSplineEditor.h"
#include "tools/splint/geometry/RegionSplineGeometry.h"

#include "support/MeshFactory.h"
#include "tools/MeshToolTestScene.h"

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkGenericCell.h>
#include <vtkNew.h>
#include <vtkParametricSpline.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using testsupport::pointsOf;

/// A flat plate in z = 0 from (0, 0) to (w, h), cells about `step` wide.
vtkSmartPointer<vtkPolyData> plate(double w, double h, double step)
{
    // At least one cell per side, so the divisions by nx and ny below stay valid even when step
    // exceeds the plate.
    const int nx = std::max(1, static_cast<int>(std::round(w / step)));
    const int ny = std::max(1, static_cast<int>(std::round(h / step)));
    auto grid = testsupport::MeshFactory::flatGrid(nx, ny, 1.0);
    auto scaled = vtkSmartPointer<vtkPolyData>::New();
    scaled->DeepCopy(grid);
    for (vtkIdType i = 0; i < scaled->GetNumberOfPoints(); ++i) {
        double p[3];
        scaled->GetPoint(i, p);
        // Rescaling from cell counts puts the far edge exactly on w and h when step does not
        // divide them: 25 at step 1.5 gives 17 cells of about 1.47.
        scaled->GetPoints()->SetPoint(i, p[0] * w / nx, p[1] * h / ny, 0.0);
    }
    return scaled;
}

// n control points in z = 0, evenly spaced from angle 0, with marker id -1 and unselected. The
// first point is not repeated at the end.
std::vector<RegionControlPoint> circle(double cx, double cy, double radius, int n)
{
    std::vector<RegionControlPoint> points;
    for (int j = 0; j < n; ++j) {
        const double a = 2.0 * M_PI * j / n;
        points.push_back({cx + radius * std::cos(a), cy + radius * std::sin(a), 0.0, -1, 0});
    }
    return points;
}

// A closed mesh has no border to trace, so the splines come from its extent instead.
TEST(RegionSplineGeometry, ClosedMeshGetsFourEllipsesAboveAndAroundIt)
{
    auto cube = testsupport::MeshFactory::cube(100.0, 2);
    const auto splines = regionspline::generateRegionSplines(cube, 0.0, 10.0);
    ASSERT_EQ(splines.size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(splines[k].index, static_cast<int>(k));
        ASSERT_EQ(splines[k].controlPoints.size(), 8u);
        // The cube spans z from -50 to 50, so the four heights are -30, -10, 10 and 30, splitting
        // it into five equal layers.
        EXPECT_NEAR(splines[k].controlPoints[0].z, -50.0 + 20.0 * static_cast<double>(k + 1), 1e-9);
        EXPECT_NEAR(splines[k].controlPoints[0].x, 55.0, 1e-9); // 1.1 x the half extent, not on the cube
        // Eight control points with at least ten curve samples for each.
        EXPECT_GE(splines[k].curve->GetNumberOfPoints(), 80);
    }
    EXPECT_TRUE(regionspline::defaultRegionSplines(cube->GetBounds(), 1).empty());
    EXPECT_TRUE(regionspline::generateRegionSplines(nullptr, 0.0, 10.0).empty());
}

TEST(RegionSplineGeometry, OpenTubeBordersBecomeSplinesOnTheSurface)
{
    // Chosen for a circumference of 250, which at spacing 10 gives the 25 control points expected
    // on each rim.
    const double radius = 250.0 / (2.0 * M_PI);
    auto tube = testsupport::MeshFactory::openCylinder(radius, 100.0, 128, 20);
    const auto splines = regionspline::generateRegionSplines(tube, 0.0, 10.0);
    ASSERT_EQ(splines.size(), 2u); // both open ends
    vtkNew<vtkCellLocator> locator;
    locator->SetDataSet(tube);
    locator->BuildLocator();
    for (const RegionSpline& spline : splines) {
        EXPECT_EQ(spline.controlPoints.size(), 25u);
        EXPECT_GE(spline.curve->GetNumberOfPoints(), 250);
        for (const auto& p : pointsOf(spline.curve)) // the 128-gon is within 0.1 mm of the circle
            EXPECT_NEAR(std::hypot(p[0], p[1]), radius, 0.1);
        // The samples nearest the control points are the control points' surface points.
        for (const RegionControlPoint& c : spline.controlPoints) {
            double best = 1e9;
            for (const auto& p : pointsOf(spline.curve))
                best = std::min(best, std::hypot(p[0] - c.x, p[1] - c.y, p[2] - c.z));
            EXPECT_LT(best, 1e-4);
        }
    }
}

TEST(RegionSplineGeometry, ControlPointCountFollowsTheBorderLength)
{
    // Plates are w by h, each with a single border. At spacing 10 a perimeter of 24 would round to
    // 2, but the expected count is 3, the fewest a closed border gets.
    struct Case {
        double w, h;
        std::size_t expected;
    };
    // Perimeters 24 and 30 round to at most 3, 36 to 4 (halves away from zero), 100 to 10.
    for (const Case& c :
        {Case {6.0, 6.0, 3u}, Case {7.5, 7.5, 3u}, Case {9.0, 9.0, 4u}, Case {25.0, 25.0, 10u}}) {
        const auto splines = regionspline::generateRegionSplines(plate(c.w, c.h, 1.5), 0.0, 10.0);
        ASSERT_EQ(splines.size(), 1u);
        EXPECT_EQ(splines[0].controlPoints.size(), c.expected) << c.w;
    }
}

TEST(RegionSplineGeometry, OffsetMovesThePointsInwardsOnTheSurface)
{
    auto flat = plate(100.0, 100.0, 2.0);
    const auto splines = regionspline::generateRegionSplines(flat, 5.0, 10.0);
    ASSERT_EQ(splines.size(), 1u);
    // Perimeter 400 at spacing 10.
    ASSERT_EQ(splines[0].controlPoints.size(), 40u);
    for (const RegionControlPoint& p : splines[0].controlPoints) {
        // Distance to the nearest of the plate's four sides; it would turn negative for a point
        // pushed outside.
        const double toBorder = std::min({p.x, p.y, 100.0 - p.x, 100.0 - p.y});
        // A corner point moved 5 along the diagonal ends 5 / sqrt(2), about 3.54, from both sides,
        // so the bound sits just below that.
        EXPECT_GT(toBorder, 3.4); // corners move along the diagonal
        EXPECT_LT(toBorder, 5.0 + 1e-6);
        EXPECT_NEAR(p.z, 0.0, 1e-9);
    }
}

TEST(RegionSplineGeometry, TwoPointsMakeAnOpenCurveAndMovesRebuildIt)
{
    auto flat = plate(40.0, 40.0, 2.0);
    // Both points start 1 above the plate. The last two values are the marker id and the selected
    // flag, which the move further down must preserve.
    std::vector<RegionControlPoint> two {{5.0, 20.0, 1.0, 3, 1}, {35.0, 20.0, 1.0, 4, 0}};
    RegionSpline spline = regionspline::buildRegionSpline(two, 7, flat);
    EXPECT_FALSE(spline.spline->GetClosed());
    ASSERT_GE(spline.curve->GetNumberOfPoints(), 50);
    // The remaining gap is 0.15 / 1024, about 0.00015, just under the tolerance.
    for (const auto& p : pointsOf(spline.curve))
        // Laid onto the plate: 1 mm above it, 15 % of the gap is left after the pull and halved ten times.
        EXPECT_NEAR(p[2], 0.0, 2e-4);
    // Moving a point rebuilds the curve but keeps the spline's index, the marker ids and the
    // selection.
    regionspline::moveRegionControlPoint(spline, 1, 30.0, 10.0, 0.0, flat);
    EXPECT_EQ(spline.index, 7);
    EXPECT_EQ(spline.controlPoints[1].x, 30.0);
    EXPECT_EQ(spline.controlPoints[1].markerId, 4);
    EXPECT_EQ(spline.controlPoints[0].selected, 1);
    regionspline::moveRegionControlPoint(spline, 5, 0.0, 0.0, 0.0, flat); // out of range: nothing
    EXPECT_EQ(spline.controlPoints.size(), 2u);
}

// The editor is built from pointers to the scene and renderer, so it is declared last: it is
// constructed after them and destroyed before them.
class RegionSplineEditorTest : public testing::Test {
protected:
    testsupport::MeshToolTestScene s;
    vtkNew<vtkRenderer> renderer;
    RegionSplineEditor editor {s.bus.get(), &s.scene, renderer.Get()};
};

TEST_F(RegionSplineEditorTest, GenerateUsesTheDefaultMeshAndNumbersTheMarkers)
{
    s.recorder.watch<RegionSplinesGeneratedEvent>("generated");
    // A closed mesh that sorts before "default" must not be the one outlined.
    s.scene.getMeshHandler()->setMesh("a_cube", Mesh(testsupport::MeshFactory::cube(30.0, 2)));
    s.setScan(plate(60.0, 60.0, 2.0));
    editor.generate();
    // One spline shows that the plate's single border was used; the closed cube would have given
    // four ellipses.
    ASSERT_EQ(editor.splines().size(), 1u);
    ASSERT_EQ(s.recorder.all<RegionSplinesGeneratedEvent>().back().count, 1);
    const std::size_t markers = editor.splines()[0].controlPoints.size();
    ASSERT_EQ(editor.markerActors().size(), markers);
    EXPECT_EQ(editor.curveActors().size(), 1u);
    EXPECT_EQ(editor.markerIdForActor(editor.markerActors()[2]), 2);
    // Curve actors are not markers, so looking one up gives -1.
    EXPECT_EQ(editor.markerIdForActor(editor.curveActors()[0]), -1);

    editor.selectMarker(2);
    EXPECT_EQ(editor.splines()[0].controlPoints[2].selected, 1);
    double colour[3];
    editor.markerActors()[2]->GetProperty()->GetColor(colour);
    EXPECT_EQ(colour[1], 1.0);

    vtkActor* old = editor.markerActors()[0];
    editor.generate(); // renumbered from 0 on new actors
    EXPECT_EQ(editor.markerIdForActor(old), -1);
    EXPECT_EQ(editor.markerIdForActor(editor.markerActors()[0]), 0);
    // Markers and curves are cleared separately, and the renderer is empty only after both calls.
    editor.clearMarkers();
    editor.clearCurveActors();
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 0);
    EXPECT_EQ(editor.splines().size(), 1u); // the splines stay

    // Without a "default" mesh the first mesh stands in.
    s.scene.getMeshHandler()->meshes.erase("default");
    editor.generate();
    // Four ellipses again, now from the closed cube.
    EXPECT_EQ(editor.splines().size(), 4u);
}

TEST_F(RegionSplineEditorTest, EnclosedPointsAreThoseClosedOffFromTheBorder)
{
    s.setScan(plate(100.0, 100.0, 2.0));
    EXPECT_TRUE(editor.collectEnclosedPointIds(0.0).empty()); // no splines yet
    editor.setSplines({regionspline::buildRegionSpline(circle(50.0, 50.0, 20.0, 12), 0, s.scan()->polyData)});
    // The argument is the width kept clear on the inner side of the curve, so points are expected
    // up to a radius of about 17.
    const auto ids = editor.collectEnclosedPointIds(3.0);
    ASSERT_FALSE(ids.empty());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    for (vtkIdType id : ids) {
        double p[3];
        s.scan()->polyData->GetPoint(id, p);
        // The slack is one cell diagonal, 2 * sqrt(2), which puts the limit at about 19.83, still
        // inside the circle.
        EXPECT_LT(std::hypot(p[0] - 50.0, p[1] - 50.0), 20.0 - 3.0 + 2.0 * std::sqrt(2.0)); // inside the band
    }
    // A circle of radius 20 holds about pi (20 - 3)^2 / 4 grid points.
    EXPECT_GT(ids.size(), 150u);

    // A closed surface has no border: both sides of the band count.
    s.setScan(testsupport::MeshFactory::cube(100.0, 25));
    // A belt around the cube's waist. At radius 70 all twelve points lie outside the faces at 50,
    // and building the spline with the mesh lays the curve onto them.
    std::vector<RegionControlPoint> belt;
    for (int j = 0; j < 12; ++j) {
        const double a = 2.0 * M_PI * j / 12;
        belt.push_back({70.0 * std::cos(a), 70.0 * std::sin(a), 0.0, -1, 0});
    }
    editor.setSplines({regionspline::buildRegionSpline(belt, 0, s.scan()->polyData)});
    const auto both = editor.collectEnclosedPointIds(0.0);
    // The cube reaches from z = -50 to 50, so ids beyond 40 on both sides show that neither half
    // was dropped.
    bool above = false, below = false;
    for (vtkIdType id : both) {
        double p[3];
        s.scan()->polyData->GetPoint(id, p);
        above = above || p[2] > 40.0;
        below = below || p[2] < -40.0;
    }
    EXPECT_TRUE(above && below);
}

} // namespace

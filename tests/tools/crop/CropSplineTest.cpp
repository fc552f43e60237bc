#include "tools/crop/CropSpline.h"

#include "core/WorkspaceStepEvents.h"
#include "tools/crop/CropEvents.h"
#include "tools/crop/CropTestScene.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>

using croptest::Point;

namespace {

/// A square loop 2 mm above the plate: the drawn curve must come down onto it.
const std::vector<Point> kSquare{{15, 15, 2}, {45, 15, 2}, {45, 45, 2}, {15, 45, 2}};

class CropSplineTest : public testing::Test, protected croptest::CropScene {
protected:
    vtkPoints* samples() { return spline.curve()->GetPoints(); }
    Point sample(vtkIdType i)
    {
        double p[3];
        samples()->GetPoint(i, p);
        return {p[0], p[1], p[2]};
    }
    double maxAbsZ()
    {
        double m = 0;
        for (vtkIdType i = 0; i < samples()->GetNumberOfPoints(); ++i)
            m = std::max(m, std::abs(sample(i)[2]));
        return m;
    }
    /// Grabs the sample halfway between the first two anchors.
    bool grabBetweenFirstAnchors(Point& grabbed, vtkIdType& index)
    {
        const auto& a = spline.anchorSamples();
        index = (a[0] + a[1]) / 2;
        const auto d = display(sample(index));
        return spline.beginSegmentDrag(renderer, d[0], d[1], 10.0, grabbed);
    }
};

} // namespace

TEST_F(CropSplineTest, DrapesTheCurveOnTheSurfaceAndPinsOneSamplePerControlPoint)
{
    spline.setControlPoints(points(kSquare));
    EXPECT_EQ(spline.revision(), 1u);
    ASSERT_EQ(spline.anchorSamples().size(), 4u);
    // Every sample lies on the plate: the 2 mm lift is cut to 15 %, then
    // halved by each of the ten relaxation passes (0.3 mm / 1024).
    EXPECT_LT(maxAbsZ(), 1e-3);
    // Anchors are the control points projected onto the surface.
    const Point first = sample(spline.anchorSamples()[0]);
    EXPECT_NEAR(first[0], 15, 1e-9);
    EXPECT_NEAR(first[1], 15, 1e-9);

    // One control point changes nothing.
    spline.setControlPoints(points({{1, 1, 1}}));
    EXPECT_EQ(spline.revision(), 1u);
    EXPECT_EQ(spline.anchorSamples().size(), 4u);

    // Two control points nearest to the same sample pin it once.
    spline.setControlPoints(points({{15, 15, 0}, {15, 15, 0}, {45, 45, 0}}));
    EXPECT_EQ(spline.anchorSamples().size(), 2u);
}

TEST_F(CropSplineTest, WithoutASurfaceTheCurveStaysRawAndCannotBeDragged)
{
    module.getMeshHandler()->meshes.erase("default");
    spline.setControlPoints(points(kSquare));
    EXPECT_TRUE(spline.anchorSamples().empty());
    EXPECT_NEAR(sample(0)[2], 2.0, 1e-9); // not draped
    Point grabbed;
    const auto d = display(sample(50));
    EXPECT_FALSE(spline.beginSegmentDrag(renderer, d[0], d[1], 10.0, grabbed));

    // The raw closed curve repeats its first sample at the end; an edit of
    // the first sample carries the seam along.
    const vtkIdType n = samples()->GetNumberOfPoints();
    ASSERT_EQ(sample(n - 1), sample(0));
    EXPECT_TRUE(spline.applySegmentAdjustment(spline.revision(), {0}, {Point{14, 14, 2}}));
    EXPECT_EQ(sample(n - 1), (Point{14, 14, 2}));
}

TEST_F(CropSplineTest, SegmentDragMovesTheStretchKeepsTheSeamAndRecordsTheEdit)
{
    spline.setControlPoints(points(kSquare));
    const vtkIdType n = samples()->GetNumberOfPoints();
    Point grabbed;
    vtkIdType index = -1;
    ASSERT_TRUE(grabBetweenFirstAnchors(grabbed, index));
    EXPECT_TRUE(spline.dragActive());
    const Point anchor = sample(spline.anchorSamples()[0]);

    spline.updateSegmentDrag({0, -5, 0});
    EXPECT_NEAR(sample(index)[1], grabbed[1] - 5, 1e-6); // full offset at the grabbed sample
    EXPECT_EQ(sample(spline.anchorSamples()[0]), anchor); // anchors stay

    const Point moved = sample(index);
    const auto edit = spline.finishSegmentDrag();
    ASSERT_TRUE(edit.valid);
    EXPECT_EQ(edit.revision, spline.revision());
    EXPECT_FALSE(spline.dragActive());
    EXPECT_EQ(edit.sampleIndices.size(), edit.before.size());

    // Undo and redo by revision; an index past the end or an old revision is refused.
    EXPECT_TRUE(spline.applySegmentAdjustment(edit.revision, edit.sampleIndices, edit.before));
    EXPECT_NEAR(sample(index)[1], grabbed[1], 1e-9);
    EXPECT_FALSE(spline.applySegmentAdjustment(edit.revision, {n}, {Point{0, 0, 0}}));
    EXPECT_FALSE(spline.applySegmentAdjustment(edit.revision + 1, edit.sampleIndices, edit.after));
    EXPECT_NEAR(sample(index)[1], grabbed[1], 1e-9);
    EXPECT_TRUE(spline.applySegmentAdjustment(edit.revision, edit.sampleIndices, edit.after));
    EXPECT_EQ(sample(index), moved);
}

TEST_F(CropSplineTest, RefusesToGrabAnAnchorOrOutsideAnOpenCurve)
{
    spline.setControlPoints(points(kSquare));
    Point grabbed;
    const auto onAnchor = display(sample(spline.anchorSamples()[1]));
    EXPECT_FALSE(spline.beginSegmentDrag(renderer, onAnchor[0], onAnchor[1], 10.0, grabbed));
    const auto far = display({30, 30, 0}); // the middle of the square: no sample within 10 px
    EXPECT_FALSE(spline.beginSegmentDrag(renderer, far[0], far[1], 10.0, grabbed));

    // An open curve drags between its anchors too.
    spline.setClosed(false);
    spline.setControlPoints(points({{15, 30, 0}, {30, 30, 0}, {45, 30, 0}}));
    const auto& a = spline.anchorSamples();
    ASSERT_EQ(a.size(), 3u);
    const auto inside = display(sample((a[0] + a[1]) / 2));
    EXPECT_TRUE(spline.beginSegmentDrag(renderer, inside[0], inside[1], 1.0, grabbed));
    spline.cancelSegmentDrag();

    // Outside an open curve: past its last anchor. The last control point
    // repeats the first and pins sample 0 again, so the stretch running back
    // to the start has no anchor after it and does not drag.
    spline.setControlPoints(points({{15, 30, 0}, {45, 30, 0}, {30, 45, 0}, {15, 30, 0}}));
    const auto& b = spline.anchorSamples();
    ASSERT_EQ(b.size(), 3u);
    const vtkIdType last = samples()->GetNumberOfPoints() - 1;
    ASSERT_LT(b.back() + 4, last);
    const auto outside = display(sample((b.back() + last) / 2));
    EXPECT_FALSE(spline.beginSegmentDrag(renderer, outside[0], outside[1], 1.0, grabbed));
    EXPECT_FALSE(spline.dragActive());
}

TEST_F(CropSplineTest, ClearDuringADragPutsTheSamplesBackFirst)
{
    spline.setControlPoints(points(kSquare));
    Point grabbed;
    vtkIdType index = -1;
    ASSERT_TRUE(grabBetweenFirstAnchors(grabbed, index));
    spline.updateSegmentDrag({0, -5, 0});
    const auto revision = spline.revision();
    bus->publish(CropNewRequestedEvent{});
    EXPECT_TRUE(spline.dragActive()); // not registered yet: nothing happened
    EXPECT_EQ(spline.revision(), revision);
    spline.registerEvents();
    bus->publish(workspaceStepChangedEvent{});
    EXPECT_FALSE(spline.dragActive());
    EXPECT_EQ(spline.revision(), revision + 1);
    EXPECT_EQ(sample(index), grabbed); // put back before the collapse
    EXPECT_TRUE(spline.anchorSamples().empty());
    EXPECT_EQ(spline.parametricSpline->GetPoints()->GetNumberOfPoints(), 1);
}

TEST_F(CropSplineTest, PreviewLineShowsOnceAndHidesOnlyWhenShown)
{
    spline.showPreviewLine({0, 0, 0}, {1, 1, 0});
    spline.showPreviewLine({0, 0, 0}, {2, 2, 0});
    EXPECT_TRUE(spline.isPreviewShown());
    EXPECT_TRUE(renderer->HasViewProp(spline.previewActor));
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 2); // the scan and one preview
    spline.hidePreviewLine();
    spline.hidePreviewLine();
    EXPECT_FALSE(spline.isPreviewShown());
    EXPECT_FALSE(renderer->HasViewProp(spline.previewActor));
}

TEST(CropSplineWeights, RaisedCosineFullAtTheGrabbedSampleAndNeverZeroInside)
{
    const auto w = CropSpline::segmentWeights(5, 2);
    ASSERT_EQ(w.size(), 5u);
    EXPECT_DOUBLE_EQ(w[2], 1.0);
    EXPECT_NEAR(w[0], w[4], 1e-12);
    for (double v : w)
        EXPECT_GT(v, 0.0);
    EXPECT_EQ(CropSpline::segmentSamplesBetween(8, 2, 10), (std::vector<vtkIdType>{9, 0, 1}));
    EXPECT_TRUE(CropSpline::segmentSamplesBetween(3, 3, 10).empty());
}

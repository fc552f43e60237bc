/*
 * Checks when the loop curve and the preview line are visible and whether the curve is projected
 * onto a surface. Control points 5 mm off a ball make projection measurable: the distance from the
 * origin is 55 without it and about 50 with it.
 */
#include "tools/region/RegionLoopSpline.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

using testsupport::MeshFactory;

/// Four control points around the top of a 50 mm ball, lifted 5 mm off it.
vtkSmartPointer<vtkPoints> ringAboveBall()
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int k = 0; k < 4; ++k) {
        const double a = k * M_PI / 2.0;
        // The ring has a radius of 55 x sin(0.5) = 26.4 mm at a height of 48.3 mm, so every
        // control point is 55 mm from the origin.
        const double r = 55.0, polar = 0.5;
        points->InsertNextPoint(
            r * std::sin(polar) * std::cos(a), r * std::sin(polar) * std::sin(a), r * std::cos(polar));
    }
    return points;
}

TEST(RegionLoopSplineTest, CurveIsShownFromTwoPointsAndProjectedOntoTheSurface)
{
    RegionLoopSpline loop;
    EXPECT_FALSE(loop.curveActor()->GetVisibility());
    EXPECT_FALSE(loop.curveActor()->GetPickable());

    auto one = vtkSmartPointer<vtkPoints>::New();
    one->InsertNextPoint(0, 0, 0);
    loop.setControlPoints(one);
    EXPECT_FALSE(loop.curveActor()->GetVisibility());

    loop.setClosed(true);
    loop.setControlPoints(ringAboveBall());
    EXPECT_TRUE(loop.curveActor()->GetVisibility());
    ASSERT_NE(loop.drawnCurve(), nullptr);
    // Only the first point is compared, as the spline need not keep this distance between control
    // points.
    EXPECT_NEAR(
        vtkMath::Norm(loop.drawnCurve()->GetPoint(0)), 55.0, 0.5); // unprojected: through the control points

    auto ball
        = MeshFactory::ellipsoidHead({.radiusX = 50, .radiusY = 50, .radiusZ = 50, .targetTriangles = 8000});
    loop.setSurface(ball);
    // Set again after the surface, so the check does not rely on setSurface redrawing the curve.
    loop.setControlPoints(ringAboveBall());
    vtkPolyData* drawn = loop.drawnCurve();
    ASSERT_NE(drawn, nullptr);
    // With more than 100 points, the loop below, which takes every tenth, tests at least 11.
    ASSERT_GT(drawn->GetNumberOfPoints(), 100);
    for (vtkIdType i = 0; i < drawn->GetNumberOfPoints(); i += 10)
        EXPECT_NEAR(vtkMath::Norm(drawn->GetPoint(i)), 50.0, 0.2); // on the faceted ball
    EXPECT_EQ(drawn->GetNumberOfLines(), 1);

    // A surface without cells drops the projection.
    auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    // The mesh has points but no facets to project onto. Getting 55 again also shows that the ball
    // set earlier is no longer used.
    pointsOnly->SetPoints(ball->GetPoints());
    loop.setSurface(pointsOnly);
    loop.setControlPoints(ringAboveBall());
    EXPECT_NEAR(vtkMath::Norm(loop.drawnCurve()->GetPoint(0)), 55.0, 0.5);
}

TEST(RegionLoopSplineTest, PreviewLineAndClear)
{
    RegionLoopSpline loop;
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    loop.showPreviewLine(a, b);
    EXPECT_TRUE(loop.isPreviewShown());
    EXPECT_TRUE(loop.previewActor()->GetVisibility());
    loop.hidePreviewLine();
    EXPECT_FALSE(loop.previewActor()->GetVisibility());

    // Both actors are made visible first, so that clear has a curve and a preview line to hide.
    loop.setControlPoints(ringAboveBall());
    loop.showPreviewLine(a, b);
    loop.clear();
    EXPECT_FALSE(loop.curveActor()->GetVisibility());
    EXPECT_FALSE(loop.previewActor()->GetVisibility());
    EXPECT_FALSE(loop.isPreviewShown());
}

} // namespace

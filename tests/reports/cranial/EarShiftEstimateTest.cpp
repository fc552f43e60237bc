#include "reports/cranial/EarShiftEstimate.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>
#include <numbers>

using namespace cranialreport::internal;

namespace {

/// An ellipsoid head (95 mm high above the ear plane, 80 mm front and back) whose
/// front is turned `shiftMm` to the right of its back: every point moves
/// sideways in proportion to its y, so front and back extremes stay 160 mm apart.
vtkSmartPointer<vtkPolyData> turnedHead(double frontRightOfBackMm, double radiusY = 80.0)
{
    auto head
        = testsupport::MeshFactory::ellipsoidHead({.radiusX = 70.0, .radiusY = radiusY, .radiusZ = 70.0});
    const double shear = frontRightOfBackMm / (2.0 * radiusY);
    vtkPoints* points = head->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        p[0] += shear * p[1];
        p[2] += 25.0; // the widest part above the ear plane, as on a real head
        points->SetPoint(i, p);
    }
    head->Modified();
    return head;
}

TEST(EarShiftEstimateTest, HeadTurnedByThreeAndAHalfDegrees)
{
    // Front 10 mm right of the back over 160 mm: atan(10 / 160) = 3.58 degrees,
    // a shift of 8.73 mm on a 140 mm wide head. The test mesh's tessellation is
    // not quite symmetric near the front and back (about 0.07 degrees).
    const TpdEstimate right = estimateTpd(turnedHead(10.0), 95.0, 140.0);
    ASSERT_TRUE(right.valid);
    EXPECT_NEAR(right.angleDeg, 3.58, 0.1);
    EXPECT_NEAR(right.shiftMm, 8.73, 0.25);
    EXPECT_TRUE(right.rightForward);

    const TpdEstimate left = estimateTpd(turnedHead(-10.0), 95.0, 140.0);
    ASSERT_TRUE(left.valid);
    EXPECT_NEAR(left.angleDeg, -3.58, 0.1);
    EXPECT_NEAR(left.shiftMm, 8.73, 0.25); // never negative
    EXPECT_FALSE(left.rightForward);
    // Turning the other way cancels the tessellation's part.
    EXPECT_NEAR((right.angleDeg - left.angleDeg) / 2.0, 3.576, 0.005);

    const TpdEstimate straight = estimateTpd(turnedHead(0.0), 95.0, 140.0);
    ASSERT_TRUE(straight.valid);
    EXPECT_LT(straight.shiftMm, 0.25);
}

TEST(EarShiftEstimateTest, GuardConditions)
{
    const auto head = turnedHead(10.0);
    const double tan25 = std::tan(24.9 * std::numbers::pi / 180.0) * 160.0;
    const double tan30 = std::tan(30.0 * std::numbers::pi / 180.0) * 160.0;
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> mesh;
        double height;
        double width;
        bool valid;
    };
    const Case cases[] = {
        {"height 29.9 mm", head, 29.9, 140.0, false},
        {"height exactly 30 mm", head, 30.0, 140.0, true},
        {"width not measured", head, 95.0, 0.0, false},
        {"width exactly 60 mm", head, 95.0, 60.0, true},
        {"turned 24.9 degrees", turnedHead(tan25), 95.0, 140.0, true},
        {"turned 30 degrees", turnedHead(tan30), 95.0, 140.0, false},
        {"extremes 38 mm apart", turnedHead(0.0, 19.0), 95.0, 140.0, false},
        {"no mesh", nullptr, 95.0, 140.0, false},
        {"empty mesh", vtkSmartPointer<vtkPolyData>::New(), 95.0, 140.0, false},
    };
    for (const Case& c : cases) {
        const TpdEstimate estimate = estimateTpd(c.mesh, c.height, c.width);
        EXPECT_EQ(estimate.valid, c.valid) << c.name;
        if (!c.valid) {
            EXPECT_EQ(estimate.shiftMm, 0.0) << c.name;
        }
    }
}

} // namespace

// Layer ids from scene mesh names and the 2D frames of the section outlines.

#include "tools/cranial/HsdSectionContours.h"

#include "support/BadInputMeshes.h"
#include "support/MeshFactory.h"
#include "tools/headanalysis/SliceContour.h"

#include <gtest/gtest.h>

#include <vtkPlane.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>

namespace {

// Two names have fixed ids, and the others take the number after the "hsd_layer_" prefix.
TEST(HsdSectionContoursTest, LayerIdsComeFromMeshNames)
{
    struct Case {
        const char* name;
        int id;
    };
    // The number is read leniently: a leading blank, a minus sign and trailing letters are
    // accepted, so "hsd_layer_12abc" gives 12. Without a number, or with the prefix further inside
    // the name, the answer is -1.
    for (const Case c : {Case{"default", 1}, Case{"helmetTarget", 90}, Case{"hsd_layer_5", 5}, Case{"hsd_layer_ 7", 7},
                         Case{"hsd_layer_12abc", 12}, Case{"hsd_layer_-3", -3}, Case{"hsd_layer_x", -1},
                         Case{"hsd_layer_", -1}, Case{"helmetShell", -1}, Case{"my_hsd_layer_4", -1}})
        EXPECT_EQ(hsdsections::hsdLayerIdFromName(c.name), c.id) << c.name;
}

// For the normal (0, 0, 1) the frame is u = z × x = (0, 1, 0) and v = z × u = (-1, 0, 0). The
// values are compared exactly because only zeros and ones are involved.
TEST(HsdSectionContoursTest, HorizontalPlaneFallsBackToTheXAxisFrame)
{
    const double normal[3] = {0.0, 0.0, 1.0};
    double u[3];
    double v[3];
    hsdsections::planeFrame(normal, u, v);
    EXPECT_EQ(u[0], 0.0);
    EXPECT_EQ(u[1], 1.0);
    EXPECT_EQ(v[0], -1.0);
    EXPECT_EQ(v[1], 0.0);

    // Its contour on a cube is still found, in (y, -x) coordinates.
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, 10.0);
    plane->SetNormal(0.0, 0.0, 1.0);
    // The same origin and normal are used for the cut and for the vtkPlane, so the projected
    // points lie in the plane whose frame they are measured in.
    const double origin[3] = {0.0, 0.0, 10.0};
    const auto section = headanalysis::slicePolyDataByPlane(testsupport::MeshFactory::cube(100.0, 2), origin, normal);
    const auto points = hsdsections::projectSectionToPlaneFrame(plane, section);
    ASSERT_GE(points.size(), 4u);
    for (const auto& [a, b] : points) {
        EXPECT_LE(std::abs(a), 50.0 + 1e-6);
        EXPECT_LE(std::abs(b), 50.0 + 1e-6);
        // The larger coordinate has to be 50 on each point: (50, 12) is on the border, while (30,
        // 12) would be inside the square and fail.
        EXPECT_NEAR(std::max(std::abs(a), std::abs(b)), 50.0, 1e-6); // on the square's border
    }
    // A vertical plane's "up" is up in the scene.
    const double tilted[3] = {1.0, 0.0, 0.0};
    hsdsections::planeFrame(tilted, u, v);
    EXPECT_NEAR(v[2], 1.0, 1e-12);
}

// Broken input may give an empty outline but never a coordinate that is not finite, since such a
// value would spread into whatever uses the points.
TEST(HsdSectionContoursTest, SectionsAndPlanesThatAreNotNumbersGiveNoOutline)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double origin[3] = {0.0, 0.0, 10.0};
    const double up[3] = {0.0, 0.0, 1.0};
    const auto head = testsupport::badinput::smallHead(3000);
    for (const auto& c : testsupport::badinput::hostileMeshes(head)) {
        SCOPED_TRACE(c.name);
        vtkSmartPointer<vtkPolyData> section;
        ASSERT_NO_THROW(section = headanalysis::slicePolyDataByPlane(c.mesh, origin, up));
        auto plane = vtkSmartPointer<vtkPlane>::New();
        plane->SetOrigin(0.0, 0.0, 10.0);
        plane->SetNormal(0.0, 0.0, 1.0);
        // An empty result passes here, as the loop then has nothing to check.
        for (const auto& [a, b] : hsdsections::projectSectionToPlaneFrame(plane, section))
            EXPECT_TRUE(std::isfinite(a) && std::isfinite(b));
        for (const auto& [a, b] : hsdsections::longestPolyline2D(section, 0, 1))
            EXPECT_TRUE(std::isfinite(a) && std::isfinite(b));
    }
    // A section with a NaN point, and a plane whose origin is not a number.
    const auto section = headanalysis::slicePolyDataByPlane(head, origin, up);
    // The intact section has to give an outline first, or the empty result for its damaged copy
    // would say nothing.
    ASSERT_FALSE(hsdsections::longestPolyline2D(section, 0, 1).empty());
    // A single NaN point, the first one, is enough to drop the whole outline.
    auto broken = testsupport::badinput::withPointAt(section, 0, nan, 0.0, 10.0);
    EXPECT_TRUE(hsdsections::longestPolyline2D(broken, 0, 1).empty());
    auto plane = vtkSmartPointer<vtkPlane>::New();
    // The section is the intact one, so only the plane's origin can cause the empty result. The
    // normal keeps VTK's default of (0, 0, 1).
    plane->SetOrigin(nan, 0.0, 10.0);
    EXPECT_TRUE(hsdsections::projectSectionToPlaneFrame(plane, section).empty());
}

} // namespace

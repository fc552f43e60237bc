/*
 * Sets the ring tool's fields directly and checks its numbers, from the profile over height and
 * the easing of the entry zone to the deformed mesh. A refresh needs an active tool and a living
 * target; it takes a copy of the undeformed mesh once and computes each result from that copy.
 * Most cases use falloff 0 or no smoothing so that the expected radii follow from simple
 * arithmetic.
 */
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "support/SceneViewSpy.h"
#include "tools/rings/VtkRingTool.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

// Places a station at a height, with an axis centre that may lie off the z axis; the key that
// orders the stations is the same height.
ConstrictionStation station(double height, double fraction, double cx = 0.0, double cy = 0.0)
{
    ConstrictionStation s;
    s.centreX = cx;
    s.centreY = cy;
    s.centreZ = height;
    s.key = height;
    s.fraction = fraction;
    return s;
}

class VtkRingToolTest : public ::testing::Test {
protected:
    VtkRingTool tool{nullptr, &scene, &view};
    MeshModule scene;
    testsupport::SceneViewSpy view;
};

TEST_F(VtkRingToolTest, ProfileValueFollowsTheStations)
{
    tool.falloff = 0;
    tool.entry = 20.0;
    tool.profile = {station(100.0, 0.2)};
    struct Case {
        double z;
        double expected;
    };
    // Above the station the fraction runs out over the 20 mm entry zone: at 110 it is 0.2 x (1 -
    // 10/20) = 0.1, and from 120 up it is zero. Below the lowest station the fraction holds, so 40
    // still gives 0.2.
    for (const Case& c : {Case{110.0, 0.1}, Case{120.0, 0.0}, Case{130.0, 0.0}, Case{100.0, 0.2}, Case{40.0, 0.2}})
        EXPECT_NEAR(tool.profileValue(c.z), c.expected, 1e-12) << "one station, z = " << c.z;

    tool.profile = {station(100.0, 0.1), station(50.0, 0.3)};
    // Between stations the fraction is interpolated: 75 is halfway between 0.1 and 0.3. Above them
    // the entry zone fades the top station's fraction, so 110 gives 0.1 x 0.5 = 0.05.
    for (const Case& c : {Case{75.0, 0.2}, Case{100.0, 0.1}, Case{50.0, 0.3}, Case{10.0, 0.3}, Case{110.0, 0.05}})
        EXPECT_NEAR(tool.profileValue(c.z), c.expected, 1e-12) << "two stations, z = " << c.z;

    // Stations at the same height: the upper one's fraction.
    tool.profile = {station(100.0, 0.1), station(100.0, 0.4), station(50.0, 0.3)};
    EXPECT_NEAR(tool.profileValue(100.0), 0.1, 1e-12);

    tool.entry = 0.0; // no entry zone: nothing above the top station
    EXPECT_EQ(tool.profileValue(100.5), 0.0);
    // A profile without stations is valid input and constricts nothing.
    tool.profile.clear();
    EXPECT_EQ(tool.profileValue(0.0), 0.0);
}

TEST_F(VtkRingToolTest, EaseCurves)
{
    struct Case {
        int falloff;
        double soft;
        double t;
        double expected;
    };
    // Soft blends falloff 1 from the straight ramp towards smoothstep, which is 3t² - 2t³ =
    // 0.15625 at t = 0.25. For falloff 3 it lowers the exponent from 6 to 2, and the upper half
    // mirrors the lower: 1 - 0.5 x 0.5² = 0.875 at t = 0.75.
    const Case cases[] = {
        {0, 0.5, 0.3, 0.3},
        {1, 0.0, 0.3, 0.3},           // soft 0: smoothstep share 0 leaves the ramp
        {2, 0.0, 0.3, 0.3},
        {1, 0.5, 0.25, 0.203125},     // 0.5 * 0.25 + 0.5 * 0.15625
        {2, 1.0, 0.5, 0.5},
        {3, 0.0, 0.25, 0.0078125},    // exponent 6: 0.5 * 0.5^6
        {3, 1.0, 0.25, 0.125},        // exponent 2: 0.5 * 0.5^2
        {3, 1.0, 0.75, 0.875},
        {7, 0.5, 0.25, 0.203125},     // unknown curves act as smoothstep
    };
    for (const Case& c : cases) {
        // The tool is shared by all cases, so both settings are written each time.
        tool.falloff = c.falloff;
        tool.soft = c.soft;
        EXPECT_NEAR(tool.ease(c.t), c.expected, 1e-12) << "falloff " << c.falloff << " soft " << c.soft;
        // Whatever the curve, the ends stay at 0 and 1; otherwise the wall would show a step where
        // the entry zone begins or ends.
        EXPECT_NEAR(tool.ease(0.0), 0.0, 1e-12);
        EXPECT_NEAR(tool.ease(1.0), 1.0, 1e-12);
    }
}

TEST_F(VtkRingToolTest, RefreshDeformsFromTheUndeformedCopyOnly)
{
    auto limb = testsupport::MeshFactory::openCylinder(50.0, 300.0, 64, 60); // rings every 5 mm
    tool.target = limb;
    tool.smooth = 0;
    tool.falloff = 0;
    tool.profile = {station(100.0, 0.2)};

    tool.refresh();
    EXPECT_FALSE(tool.undeformed) << "an inactive tool does nothing";

    tool.activate();
    tool.refresh();
    // Reads the limb anew at each call and so sees the latest refresh. Index ring * 64 + 5 is one
    // fixed column, with the rows 5 mm apart.
    auto radiusAt = [&](int ring) {
        double p[3];
        limb->GetPoint(ring * 64 + 5, p);
        return std::hypot(p[0], p[1]);
    };
    EXPECT_NEAR(radiusAt(24), 50.0, 1e-9);  // z = 120: end of the entry zone
    EXPECT_NEAR(radiusAt(22), 45.0, 1e-9);  // z = 110: half of 20 %
    EXPECT_NEAR(radiusAt(20), 40.0, 1e-9);  // z = 100
    EXPECT_NEAR(radiusAt(2), 40.0, 1e-9);   // z = 10: the lowest fraction holds
    double p[3];
    limb->GetPoint(20 * 64, p);
    EXPECT_DOUBLE_EQ(p[2], 100.0) << "heights never change";

    // Working from the already deformed mesh would give 40 x 0.8 = 32 mm here.
    tool.refresh(); // twice is the same as once
    EXPECT_NEAR(radiusAt(20), 40.0, 1e-9);

    tool.deactivate();
    // If this refresh ran, the radius would become 50 x 0.5 = 25 mm.
    tool.profile = {station(100.0, 0.5)};
    tool.refresh();
    EXPECT_NEAR(radiusAt(20), 40.0, 1e-9) << "a deactivated tool leaves the mesh as it is";
}

TEST_F(VtkRingToolTest, PointsOnTheAxisStayAndSmoothingKeepsTheShape)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    // Both points lie below the station at 100, so the full fraction of 0.5 applies. The first has
    // no distance to the axis to scale; the second, 10 mm away, moves to 5 mm, from x = 13 to x =
    // 8.
    points->InsertNextPoint(3.0, 4.0, 50.0); // on the axis through the station centre
    points->InsertNextPoint(13.0, 4.0, 50.0);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    verts->InsertNextCell(2);
    verts->InsertCellPoint(0);
    verts->InsertCellPoint(1);
    auto cloud = vtkSmartPointer<vtkPolyData>::New();
    cloud->SetPoints(points);
    cloud->SetVerts(verts);
    tool.target = cloud;
    tool.smooth = 0;
    tool.profile = {station(100.0, 0.5, 3.0, 4.0)};
    tool.activate();
    tool.refresh();
    double p[3];
    cloud->GetPoint(0, p);
    EXPECT_DOUBLE_EQ(p[0], 3.0);
    cloud->GetPoint(1, p);
    EXPECT_DOUBLE_EQ(p[0], 8.0);
    EXPECT_DOUBLE_EQ(tool.axisCentre[0], 3.0);
    EXPECT_DOUBLE_EQ(tool.axisCentre[1], 4.0);

    auto limb = testsupport::MeshFactory::openCylinder(50.0, 300.0, 64, 60);
    const vtkIdType cells = limb->GetNumberOfCells();
    // A second tool, because the fixture's has its smoothing switched off and this part relies on
    // the defaults.
    VtkRingTool smoothing(nullptr, &scene, &view);
    smoothing.target = limb;
    smoothing.profile = {station(150.0, 0.1)};
    smoothing.activate();
    smoothing.refresh(); // default: smoothstep, 3 smoothing passes
    EXPECT_EQ(limb->GetNumberOfCells(), cells);
    double q[3];
    // Row 10 is at 50 mm, far below the station at 150, so the expected radius is the full 50 x
    // 0.9 = 45 mm.
    limb->GetPoint(10 * 64, q);
    EXPECT_NEAR(std::hypot(q[0], q[1]), 45.0, 0.3); // Laplacian passes shrink a 64-gon by hundredths
}

TEST_F(VtkRingToolTest, ReleasedTargetIsNotUsed)
{
    auto limb = testsupport::MeshFactory::openCylinder(20.0, 100.0, 16, 10);
    tool.target = limb;
    EXPECT_TRUE(tool.ensureOriginalSnapshot());
    // Kept just to compare identity: a second call must return the same copy, not take a new one
    // from a mesh that may be deformed by then.
    vtkPolyData* snapshot = tool.undeformed;
    EXPECT_TRUE(tool.ensureOriginalSnapshot());
    EXPECT_EQ(tool.undeformed.Get(), snapshot) << "the reference copy is taken once";

    limb = nullptr; // the scene dropped the mesh
    // The copy taken earlier still exists, but without a living target there is nothing to deform,
    // so the answer is false.
    EXPECT_FALSE(tool.ensureOriginalSnapshot());
    tool.activate();
    tool.profile = {station(50.0, 0.2)};
    tool.refresh(); // must not touch freed memory
    SUCCEED();
}

} // namespace

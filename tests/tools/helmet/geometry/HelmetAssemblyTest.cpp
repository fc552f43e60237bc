/*
 * Sends caps and closed heads through the shell assembly and checks the openings, the messages and
 * the verdict that come back. Strap slots and vents are first planned, then cut, then matched with
 * the holes measured on the cut surface; a planned slot without a hole of its own is dropped from
 * the plan and counted. When a solid is built, its check decides validity; with buildSolid off,
 * the topology of the punched liner does. The later tests each provoke one awkward cut: across the
 * rim, overlapping, splitting the surface, or consuming it.
 */
#include "tools/helmet/geometry/HelmetAssembly.h"

#include "support/MeshFactory.h"
#include "support/CapLiner.h"
#include "tools/helmet/geometry/AssemblyTopology.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

using namespace helmet::shell;
using testsupport::MeshFactory;
using testsupport::capLiner;

// Matches a whole message, not a part of one.
bool contains(const std::vector<std::string>& messages, const std::string& text)
{
    return std::find(messages.begin(), messages.end(), text) != messages.end();
}

/// A liner 6 mm outside the default 75 × 90 × 70 mm head, open 5 mm below its equator.
vtkSmartPointer<vtkPolyData> headLiner(int triangles = 30000)
{
    return capLiner({.targetTriangles = triangles});
}

TEST(HelmetAssembly, VentsAndEarSlotsMakeAValidSolid)
{
    auto liner = headLiner();
    // The modification time of a vtkPolyData also covers its points, cells and attribute arrays,
    // so a Modified() on one of them shows up here.
    const auto before = liner->GetMTime();
    AssemblyOptions options;
    // Both points lie on the liner: its half-axes are 75 + 6 = 81 and 70 + 6 = 76 mm, and 81 × √(1
    // − (10/76)²) = 80.3.
    options.earPoints = {{-80.3, 0.0, 10.0}, {80.3, 0.0, 10.0}}; // 15 mm above the trimline
    const HelmetAssemblyResult result = assembleHelmetShell(liner, options, nullptr);

    EXPECT_EQ(liner->GetMTime(), before) << "the input liner is not changed";
    EXPECT_TRUE(result.strapSlotsAutoPlaced);
    EXPECT_EQ(result.keptStrapSlots, 2);
    EXPECT_EQ(result.inputBoundaryCount, 1);
    EXPECT_GE(result.ventCount, 8);
    // The liner's own rim is the one input boundary and is not counted as new.
    EXPECT_EQ(result.newBoundaryCount, result.keptStrapSlots + result.ventCount);
    for (const Vent& vent : result.ventPlan.vents) {
        // Each hole is a disc of the vent's radius seen on a gently curved cap.
        EXPECT_NEAR(vent.holeAreaMm2, std::numbers::pi * vent.radiusMm * vent.radiusMm,
            0.1 * std::numbers::pi * vent.radiusMm * vent.radiusMm);
    }
    // A stadium 20 mm long and 4 mm wide: a 16 × 4 rectangle plus two half-discs of radius 2,
    // about 76.6 mm².
    for (const StrapSlot& slot : result.strapSlotPlan.slots)
        EXPECT_NEAR(slot.holeAreaMm2, 16.0 * 4.0 + std::numbers::pi * 4.0, 8.0);
    EXPECT_NEAR(result.removedAreaMm2, result.ventHoleAreaMm2 + result.slotHoleAreaMm2,
        0.05 * result.removedAreaMm2);
    // Slots do not count towards the open fraction; it relates the vent holes to the cap area
    // alone.
    EXPECT_NEAR(result.openAreaFraction, result.ventHoleAreaMm2 / result.ventPlan.capAreaMm2, 1e-12);

    ASSERT_NE(result.shell, nullptr);
    EXPECT_TRUE(result.watertight);
    EXPECT_TRUE(result.manifold);
    EXPECT_EQ(result.valid, result.solidResult.ok);
    EXPECT_TRUE(result.valid);
    EXPECT_EQ(result.shellBoundaryEdges, 0);
    EXPECT_EQ(result.shellPinchVertices, 0);
    EXPECT_GT(result.shellVolumeCc, 0.0);
    EXPECT_NEAR(result.scaledVolume, 1.01 * result.shellVolumeCc, 1e-9);
    // The summary is expected when fewer vents were cut than the 16 asked for.
    if (result.ventCount < 16) {
        EXPECT_TRUE(contains(result.messages, ventSummaryMessage(16, result.ventPlan, result.ventCount)));
    }
}

TEST(HelmetAssembly, WithoutEarPointsSlotsGoBesideTheBoxCentre)
{
    // A small cap, where 42 % of the box width lies within reach of the surface.
    auto liner = capLiner({.radiusX = 40.0, .radiusY = 40.0, .radiusZ = 40.0, .rimZ = -7.0, .targetTriangles = 20000});
    AssemblyOptions options;
    options.ventsEnabled = false;
    options.buildSolid = false;
    const HelmetAssemblyResult result = assembleHelmetShell(liner, options, nullptr);
    ASSERT_EQ(result.strapSlotPlan.slots.size(), 2u);
    EXPECT_TRUE(result.strapSlotsAutoPlaced);
    // Requests at ±42 % of the box width, z at 35 % of the box height, snapped radially onto the sphere.
    double b[6];
    liner->GetBounds(b);
    // The box is about 80 wide and 47 high, which gives x = 33.6 and z = −7 + 16.45 = 9.45. That
    // point is 34.9 mm from the origin, so snapping moves it outwards by about 5 mm, to roughly
    // (38.5, 0, 10.8).
    const double x = 0.42 * (b[1] - b[0]), z = b[4] + 0.35 * (b[5] - b[4]);
    const double scale = 40.0 / std::hypot(x, z);
    for (int side = 0; side < 2; ++side) {
        // Slot 0 is the one on the negative x side.
        const StrapSlot& slot = result.strapSlotPlan.slots[static_cast<std::size_t>(side)];
        EXPECT_NEAR(slot.centre[0], (side == 0 ? -1.0 : 1.0) * x * scale, 0.3);
        EXPECT_NEAR(slot.centre[2], z * scale, 0.3);
        // The slot runs along y; the sign of the axis is left open.
        EXPECT_NEAR(std::abs(slot.axis[1]), 1.0, 1e-3);
    }
    // No vents: the cap figures only.
    EXPECT_TRUE(result.ventPlan.vents.empty());
    EXPECT_EQ(result.ventPlan.capacity, 0);
    EXPECT_GT(result.ventPlan.capAreaMm2, 0.0);
    // No solid: the punched liner's topology is the verdict.
    EXPECT_EQ(result.shell, nullptr);
    // Being watertight is not required here: the flag stays false without a solid while the result
    // is still valid.
    EXPECT_FALSE(result.watertight);
    EXPECT_TRUE(result.manifold);
    EXPECT_TRUE(result.valid);
}

TEST(HelmetAssembly, SmallCapReportsTheVentShortfall)
{
    AssemblyOptions options;
    options.autoStrapSlots = false;
    options.capHalfAngleRad = 0.3; // room for about ten vents of pitch 16
    options.buildSolid = false;
    const HelmetAssemblyResult result = assembleHelmetShell(headLiner(20000), options, nullptr);
    // Read from the result, so the expected texts below follow the measured capacity instead of
    // fixing a number.
    const int capacity = result.ventPlan.capacity;
    ASSERT_LT(capacity, 16);
    // The capacity message comes first and the summary last; with fewer than two entries one
    // message would have to serve as both.
    ASSERT_GE(result.messages.size(), 2u);
    EXPECT_EQ(result.messages.front(), "maxVents=16 kap kapasitesini aşıyor (" + std::to_string(capacity)
            + " @ pitch 16.0 mm) → " + std::to_string(capacity));
    EXPECT_EQ(result.messages.back(), ventSummaryMessage(16, result.ventPlan, result.ventCount));
    EXPECT_EQ(result.ventCount, static_cast<int>(result.ventPlan.vents.size()));
    EXPECT_GE(result.ventCount, 1);
}

TEST(HelmetAssembly, NoOpeningsKeepThePreparedLiner)
{
    AssemblyOptions options;
    options.autoStrapSlots = false;
    options.ventsEnabled = false;
    options.buildSolid = false;
    const HelmetAssemblyResult result = assembleHelmetShell(headLiner(5000), options, nullptr);
    ASSERT_NE(result.punchedLiner, nullptr);
    // Exactly zero, since no opening is cut.
    EXPECT_EQ(result.removedAreaMm2, 0.0);
    EXPECT_EQ(result.newBoundaryCount, 0);
    EXPECT_FALSE(result.strapSlotsAutoPlaced);
    EXPECT_TRUE(result.messages.empty());
    EXPECT_TRUE(result.valid);
}

TEST(HelmetAssembly, SlotAcrossACoarseTrimlineIsDropped)
{
    // Rim vertices 14 mm apart: the slot passes between two of them, so the
    // web check sees no rim point inside it, but its hole opens the trimline.
    const double rimZ = 80.0 * std::cos(100.0 * std::numbers::pi / 180.0);
    auto liner = capLiner({.radiusX = 80.0, .radiusY = 80.0, .radiusZ = 80.0, .rimZ = rimZ, .targetTriangles = 600});
    int segments = 0; // rim vertices, the first at azimuth 0
    // Exact comparison: rim vertices are expected to carry rimZ itself. The assertion below stops
    // the test if none match, before `segments` is used as a divisor.
    for (vtkIdType i = 0; i < liner->GetNumberOfPoints(); ++i)
        segments += liner->GetPoint(i)[2] == rimZ ? 1 : 0;
    ASSERT_GE(segments, 20);
    const double phi = std::numbers::pi / segments; // midway between two rim vertices
    // The rim is at 100° and the slot centre at 95°, so the centre lies 80 mm × 5° ≈ 7 mm above
    // the rim. A 20 mm slot along z reaches 10 mm down and crosses the trimline by about 3 mm.
    const double theta = 95.0 * std::numbers::pi / 180.0;
    const std::array<double, 3> centre {80.0 * std::sin(theta) * std::cos(phi), 80.0 * std::sin(theta) * std::sin(phi),
        80.0 * std::cos(theta)};
    AssemblyOptions options;
    options.strapSlots = {{.centre = centre, .axis = {0.0, 0.0, 1.0}}};
    options.ventsEnabled = false;
    options.buildSolid = false;
    const HelmetAssemblyResult result = assembleHelmetShell(liner, options, nullptr);

    EXPECT_EQ(result.strapSlotPlan.rejectedWeb, 0);
    EXPECT_EQ(result.strapSlotPlan.withoutHole, 1);
    EXPECT_EQ(result.keptStrapSlots, 0);
    EXPECT_EQ(result.newBoundaryCount, 0) << "the hole merged with the trimline";
    // The surface has been cut although the slot is dropped: roughly 66 of the slot's 76.6 mm² lie
    // above the rim.
    EXPECT_GT(result.removedAreaMm2, 40.0);
    ASSERT_EQ(result.messages.size(), 2u);
    // rfind with position 0 tests whether the text starts with this prefix.
    EXPECT_EQ(result.messages[0].rfind("Yuva (", 0), 0u);
    EXPECT_NE(result.messages[0].find(") ayrı delik döngüsü vermedi (kesmedi ya da başka açıklıkla birleşti), atıldı"),
        std::string::npos);
    EXPECT_EQ(result.messages[1], "1 yuva planlandı, 0 ayrı delik ölçüldü");
}

TEST(HelmetAssembly, OverlappingSlotsShareOneHoleWhichGoesToTheEarlierOne)
{
    AssemblyOptions options;
    // Height of the liner's apex, 70 + 6 mm.
    const double top = 76.0;
    // The merged hole spans y = −15 … 15: its centroid is 3 mm from the first slot, 5 from the second.
    options.strapSlots = {{.centre = {0.0, -3.0, top}, .axis = {0.0, 1.0, 0.0}, .lengthMm = 24.0},
        {.centre = {0.0, 5.0, top}, .axis = {0.0, 1.0, 0.0}}};
    options.ventsEnabled = false;
    options.buildSolid = false;
    const HelmetAssemblyResult result = assembleHelmetShell(headLiner(20000), options, nullptr);
    ASSERT_EQ(result.strapSlotPlan.slots.size(), 1u);
    // The kept slot retains its own centre near y = −3; it is not moved to the merged hole's
    // centroid at y = 0.
    EXPECT_NEAR(result.strapSlotPlan.slots[0].centre[1], -3.0, 0.5);
    EXPECT_EQ(result.strapSlotPlan.withoutHole, 1);
    EXPECT_EQ(result.newBoundaryCount, 1);
    ASSERT_EQ(result.messages.size(), 2u);
    EXPECT_EQ(result.messages[0].substr(0, 11), "Yuva (0.0, ");
    EXPECT_EQ(result.messages[1], "2 yuva planlandı, 1 ayrı delik ölçüldü");
}

TEST(HelmetAssembly, CutIntoThreePiecesKeepsTheLargest)
{
    // Two thin slabs through a closed head (no open edge, so no web check).
    auto head = MeshFactory::ellipsoidHead({.targetTriangles = 20000});
    AssemblyOptions options;
    // A slot used as a cutting plate, centred on the head's surface at y = 0. With its normal
    // along x, the depth of 10 mm becomes the plate's thickness, while 400 × 300 mm reach past the
    // head in y and z. The plates at −30 and 10 leave three pieces, of which the one on the
    // positive x side is the largest.
    auto slab = [](double x) {
        return StrapSlotSpec {.centre = {x, 0.0, 70.0 * std::sqrt(1.0 - x * x / (75.0 * 75.0))},
            .axis = {0.0, 1.0, 0.0}, .normal = {1.0, 0.0, 0.0}, .lengthMm = 400.0, .widthMm = 300.0, .depthMm = 10.0};
    };
    options.strapSlots = {slab(-30.0), slab(10.0)};
    options.ventsEnabled = false;
    options.buildSolid = false;
    const HelmetAssemblyResult result = assembleHelmetShell(head, options, nullptr);
    ASSERT_FALSE(result.messages.empty());
    EXPECT_EQ(result.messages[0], "Kesim iç yüzeyi 3 parçaya böldü; en büyük parça tutuldu");
    ASSERT_NE(result.punchedLiner, nullptr);
    double bounds[6];
    result.punchedLiner->GetBounds(bounds);
    // The clip runs at 1 % of the stadium's half-width (1.5 mm) inside the 5 mm half-depth.
    EXPECT_NEAR(bounds[0], 13.5, 0.3) << "the piece beyond the second slab is the largest";
    // Only the second slab borders the kept piece; the first slab's edges went away with the
    // dropped pieces.
    EXPECT_EQ(result.keptStrapSlots, 1);
}

TEST(HelmetAssembly, NothingToWorkOnOrNothingLeft)
{
    const HelmetAssemblyResult empty = assembleHelmetShell(nullptr, AssemblyOptions {}, nullptr);
    EXPECT_EQ(empty.messages, std::vector<std::string> {"Boş inner liner"});
    EXPECT_FALSE(empty.valid);
    EXPECT_EQ(empty.shell, nullptr);

    // A slot deeper and wider than a small closed ball takes all of it.
    auto ball = MeshFactory::ellipsoidHead({.radiusX = 5.0, .radiusY = 5.0, .radiusZ = 5.0, .targetTriangles = 500});
    AssemblyOptions options;
    // Centred on the ball's top at z = 5, the cut reaches 15 mm down to z = −10, past the ball's
    // lowest point at −5.
    options.strapSlots = {{.centre = {0.0, 0.0, 5.0}, .normal = {0.0, 0.0, 1.0}, .lengthMm = 40.0, .widthMm = 30.0,
        .depthMm = 30.0}};
    options.ventsEnabled = false;
    const HelmetAssemblyResult gone = assembleHelmetShell(ball, options, nullptr);
    EXPECT_EQ(gone.messages, std::vector<std::string> {"Delik açımı iç yüzeyi boşalttı"});
    // The plan is emptied as well, so it lists no slot for a surface that no longer exists.
    EXPECT_TRUE(gone.strapSlotPlan.slots.empty());
    EXPECT_FALSE(gone.valid);
    // buildSolid keeps its default here, so the missing shell results from the emptied surface and
    // not from an option.
    EXPECT_EQ(gone.shell, nullptr);
}

} // namespace

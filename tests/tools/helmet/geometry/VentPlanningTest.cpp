/*
 * Runs slot and vent planning against a spherical liner whose true centre and radius are known, so
 * results can be checked with plain trigonometry. A context built from the mesh holds the fitted
 * sphere and the boundaries, and both planners read it. Slots are planned from user specs, while
 * vents start as candidates that are dropped one by one for a counted reason. Both planners report
 * through an optional message list as well as counters, and the tests hold the two to each other.
 */
#include "tools/helmet/geometry/VentPlanning.h"

#include "tools/helmet/geometry/VentLayout.h"

#include "support/CapLiner.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkIntArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace helmet::shell;
using testsupport::capLiner;
using testsupport::MeshFactory;

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

/// A spherical cap of radius 80 mm around (5, −3, 10), rim 10° below the equator.
vtkSmartPointer<vtkPolyData> sphereCap(int triangles = 20000)
{
    // The rim height is given relative to the centre of the cap before it is shifted: 80 · cos
    // 100° ≈ −13.9 mm. The shift below moves the points in place, so a planner that assumed a
    // sphere around the origin would fail.
    auto cap = capLiner({.radiusX = 80.0, .radiusY = 80.0, .radiusZ = 80.0,
        .rimZ = 80.0 * std::cos(100.0 * std::numbers::pi / 180.0), .targetTriangles = triangles});
    for (vtkIdType i = 0; i < cap->GetNumberOfPoints(); ++i) {
        double p[3];
        cap->GetPoint(i, p);
        cap->GetPoints()->SetPoint(i, p[0] + 5.0, p[1] - 3.0, p[2] + 10.0);
    }
    return cap;
}

TEST(VentPlanning, ContextFitsTheLinerSphere)
{
    auto liner = sphereCap();
    const LinerContext context(liner);
    // The fit passes through the polygon's vertices, which lie on the sphere.
    EXPECT_NEAR(context.sphereCentre[0], 5.0, 1e-6);
    EXPECT_NEAR(context.sphereCentre[1], -3.0, 1e-6);
    EXPECT_NEAR(context.sphereCentre[2], 10.0, 1e-6);
    EXPECT_NEAR(context.sphereRadiusMm, 80.0, 1e-6);
    ASSERT_EQ(context.boundaries.size(), 1u);

    // A flat grid has no plausible sphere: the box values stay.
    auto flat = MeshFactory::flatGrid(20, 10, 5.0);
    // The grid is 100 mm long in x, and half of that is the fallback radius. The centre is the
    // middle of the bounding box.
    const LinerContext flatContext(flat);
    EXPECT_NEAR(flatContext.sphereRadiusMm, 50.0, 1e-9);
    EXPECT_NEAR(flatContext.sphereCentre[0], 50.0, 1e-12);
    EXPECT_NEAR(flatContext.sphereCentre[2], 0.0, 1e-12);
}

TEST(VentPlanning, StrapSlotsAreSnappedOrRejectedWithTheirMessages)
{
    auto liner = sphereCap();
    const LinerContext context(liner);
    // s and z place a point on the sphere 60° from the pole: about 69.28 mm sideways and 40 mm
    // above the centre.
    const double s = 80.0 * std::sin(60.0 * std::numbers::pi / 180.0);
    const double z = 10.0 + 80.0 * std::cos(60.0 * std::numbers::pi / 180.0);
    // Messages number the specs from 1. The fourth centre lies 14 mm below the sphere centre,
    // where the rim is at 13.9, so it sits within a fraction of a millimetre of the open edge.
    const std::vector<StrapSlotSpec> specs {
        {.centre = {5.0 + s + 2.0, -3.0, z}, .axis = {0.0, 1.0, 0.0}}, // 2 mm off the surface: snapped
        {.centre = {5.0 - s, -3.0, z}, .lengthMm = 4.0, .widthMm = 5.0},  // width above length
        {.centre = {5.0, -3.0, 10.0}},                                   // the sphere centre, 80 mm away
        {.centre = {5.0, -3.0 - 80.0 * std::cos(10.0 * std::numbers::pi / 180.0) + 0.2, 10.0 - 14.0},
            .axis = {1.0, 0.0, 0.0}},                                    // beside the trimline
        {.centre = {5.0, -3.0 + s, z}, .axis = {0.0, 0.0, 1.0}, .normal = {0.0, 3.0, 0.0}},
    };
    std::vector<std::string> messages;
    const StrapSlotPlan plan = planStrapSlots(context, specs, AssemblyOptions {}, &messages);

    EXPECT_EQ(plan.requested, 5);
    EXPECT_EQ(plan.rejected, 2);
    // Being too close to an edge has its own counter and is not part of rejected: 2 placed + 2
    // rejected + 1 for the web make up the 5 requested.
    EXPECT_EQ(plan.rejectedWeb, 1);
    ASSERT_EQ(plan.slots.size(), 2u);
    const StrapSlot& snapped = plan.slots[0];
    EXPECT_NEAR(distance(snapped.centre, {5.0, -3.0, 10.0}), 80.0, 0.1);
    EXPECT_NEAR(snapped.normal[0], std::sin(60.0 * std::numbers::pi / 180.0), 0.02) << "outward, from the surface";
    EXPECT_NEAR(std::abs(snapped.axis[1]), 1.0, 1e-3); // tangent of a facet, not of the sphere
    const StrapSlot& given = plan.slots[1];
    // The surface normal at this spot would have y ≈ 0.87, so a value of 1 shows that the given
    // direction was kept and only its length changed.
    EXPECT_DOUBLE_EQ(given.normal[1], 1.0) << "a given normal is only normalised";
    EXPECT_NEAR(given.axis[2], 1.0, 1e-12);

    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Yuva 2: geçersiz boyut (4.0×5.0×15.0 mm), atlandı");
    EXPECT_EQ(messages[1], "Yuva 3: merkez yüzeye 80.0 mm uzak (> 7.5), yüzeye değmiyor, atlandı");
    // A match at position 0 means the message starts with this text. The measured distance that
    // follows is left open because it depends on the facets.
    EXPECT_EQ(messages[2].rfind("Yuva 4: dış hattı trim/açık kenara ", 0), 0u) << messages[2];
    EXPECT_NE(messages[2].find(" mm (< web 4.0), atlandı"), std::string::npos) << messages[2];

    // Without a message list the counters still count.
    const StrapSlotPlan quiet = planStrapSlots(context, specs, AssemblyOptions {}, nullptr);
    EXPECT_EQ(quiet.rejected + quiet.rejectedWeb, 3);
}

TEST(VentPlanning, VentsKeepThePitchAndTheirClearances)
{
    auto liner = sphereCap();
    const LinerContext context(liner);
    const StrapSlot slot {.centre = {5.0 + 80.0, -3.0, 10.0}, .normal = {1.0, 0.0, 0.0}, .axis = {0.0, 1.0, 0.0},
        .lengthMm = 20.0, .widthMm = 4.0, .depthMm = 15.0};
    AssemblyOptions options;
    options.capHalfAngleRad = 1.4;
    options.forbiddenPoints = {{5.0, -3.0, 90.0}}; // the pole
    std::vector<std::string> messages;
    const VentPlan plan = planVents(context, options, {slot}, &messages);

    // The pitch is two maximum radii plus the web: 2 · 6 + 4 = 16 mm.
    EXPECT_DOUBLE_EQ(plan.pitchMm, 16.0);
    EXPECT_NEAR(plan.capAreaMm2, sphericalCapArea(80.0, 1.4), 1e-6);
    // The cap of about 33,378 mm² has room for far more cells than this, so the requested vent
    // count sets the limit, not the capacity.
    EXPECT_EQ(plan.candidates, 16);
    EXPECT_TRUE(messages.empty());
    ASSERT_GE(plan.vents.size(), 8u);
    EXPECT_EQ(plan.noHit, 0);
    // Each candidate ends in exactly one place, either a drop counter or the vent list, so the sum
    // must match the candidates.
    EXPECT_EQ(plan.forbidden + plan.tooSmall + plan.dedup + static_cast<int>(plan.vents.size()), 16);
    for (std::size_t i = 0; i < plan.vents.size(); ++i) {
        const Vent& v = plan.vents[i];
        EXPECT_NEAR(distance(v.centre, {5.0, -3.0, 10.0}), 80.0, 0.1) << "on the liner";
        EXPECT_GE(v.radiusMm, 2.5);
        EXPECT_LE(v.radiusMm, 6.0);
        EXPECT_GE(v.edgeDistanceMm, 10.0);
        // The web must remain between the hole and the edge: at the smallest allowed edge distance
        // of 10 mm the radius can be at most 6.
        EXPECT_LE(v.radiusMm, v.edgeDistanceMm - 4.0 + 1e-9);
        EXPECT_GE(v.forbiddenDistanceMm, 6.0);
        EXPECT_GE(v.slotDistanceMm, 8.0);
        EXPECT_EQ(v.planeDistanceMm, std::numeric_limits<double>::infinity());
        EXPECT_NEAR(v.curvature, 1.0 / 80.0, 1e-9) << "no curvature arrays: the sphere's";
        // Vents keep 1.02 times the pitch, 16.32 mm between centres. Two holes of the maximum
        // radius of 6 thus still leave 4.32 mm between them.
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GE(distance(v.centre, plan.vents[j].centre), 16.32 - 1e-9);
    }
    EXPECT_GT(plan.plannedOpenFraction, 0.0);
}

TEST(VentPlanning, ForbiddenZoneTypeBlocksEveryCandidate)
{
    auto liner = sphereCap(5000);
    auto zones = vtkSmartPointer<vtkIntArray>::New();
    zones->SetName("helmetZoneType");
    // Fill writes only to values that already exist, so the array must be sized first, with one
    // value per mesh point.
    zones->SetNumberOfValues(liner->GetNumberOfPoints());
    zones->Fill(0); // holding zone everywhere
    liner->GetPointData()->AddArray(zones);
    const LinerContext context(liner);
    const VentPlan plan = planVents(context, AssemblyOptions {}, {}, nullptr);
    EXPECT_EQ(plan.forbidden, plan.candidates);
    EXPECT_TRUE(plan.vents.empty());

    AssemblyOptions otherType;
    // No point carries type 2, so the same zone array no longer blocks anything. The block
    // therefore depends on a match with the chosen type, not on the array being present.
    otherType.forbiddenZoneType = 2;
    EXPECT_EQ(planVents(context, otherType, {}, nullptr).forbidden, 0);
}

TEST(VentPlanning, PlanMessagesAndEarlyReturns)
{
    auto liner = sphereCap(5000);
    const LinerContext context(liner);
    struct Case {
        const char* what;
        AssemblyOptions options;
        std::vector<std::string> messages;
        int candidates;
    };
    AssemblyOptions none;
    none.maxVents = 0;
    AssemblyOptions inverted;
    inverted.minRadiusMm = 7.0;
    AssemblyOptions noPitch;
    // 2 · 1 + (−2) gives a pitch of 0. The minimum radius is lowered too, since otherwise the
    // check of minimum against maximum would stop the plan first.
    noPitch.maxRadiusMm = 1.0;
    noPitch.minRadiusMm = 0.5;
    noPitch.webMm = -2.0;
    AssemblyOptions tinyCap;
    // At 0.05 rad the cap covers about 50 mm², less than one cell of 221.70 mm², so the 16
    // requested vents are cut to 1.
    tinyCap.capHalfAngleRad = 0.01; // raised to 0.05: one vent cell
    const Case cases[] = {
        {"no vents asked", none, {}, 0},
        {"min above max", inverted, {"Vent: maxRadiusMm=6.00 (minRadiusMm=7.00) geçersiz → vent yok"}, 0},
        {"zero pitch", noPitch, {"Vent: kap kapasitesi 0 (A_cap=" + formatFixed(sphericalCapArea(80.0, 0.85), 0)
                                    + " mm², pitch=0.0) → vent yok"}, 0},
        {"more than the cap holds", tinyCap, {"maxVents=16 kap kapasitesini aşıyor (1 @ pitch 16.0 mm) → 1"}, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> messages;
        const VentPlan plan = planVents(context, c.options, {}, &messages);
        EXPECT_EQ(messages, c.messages) << c.what;
        EXPECT_EQ(plan.candidates, c.candidates) << c.what;
        EXPECT_NEAR(plan.sphereRadiusMm, 80.0, 1e-6) << c.what << ": the cap figures are always filled";
    }
    // Even with no vents requested the capacity is worked out: about 13,673 mm² / 221.70 rounds up
    // to 62.
    EXPECT_EQ(planVents(context, none, {}, nullptr).capacity, hexPackingCapacity(sphericalCapArea(80.0, 0.85), 16.0));
}

TEST(VentPlanning, SmallHelpers)
{
    EXPECT_EQ(formatFixed(7.5, 1), "7.5");
    EXPECT_EQ(formatFixed(2.0, 2), "2.00");
    EXPECT_EQ(formatFixed(1234.56, 0), "1235");

    // The part of the hint along the normal is removed and the rest normalised: (1, 1, 5) becomes
    // (1, 1, 0) / √2.
    const auto axis = inPlaneAxis({0.0, 0.0, 1.0}, {1.0, 1.0, 5.0});
    EXPECT_NEAR(axis[0], std::sqrt(0.5), 1e-12);
    const auto fallback = inPlaneAxis({0.0, 1.0, 0.0}, {0.0, -2.0, 0.0}); // parallel: y fails too, then x
    EXPECT_EQ(fallback, (std::array {1.0, 0.0, 0.0}));

    const Tool tool = makeTool({1.0, 2.0, 3.0}, {0.0, 0.0, 1.0}, {1.0, 0.0, 0.0}, 20.0, 4.0, 15.0);
    EXPECT_DOUBLE_EQ(tool.siteRadiusMm, 11.0);
    EXPECT_DOUBLE_EQ(tool.halfWidthMm, 2.0);
    // Half the length and half the depth span the bound: hypot(10, 7.5) = 12.5.
    EXPECT_DOUBLE_EQ(tool.boundRadiusMm, 12.5);
    // This point is 10 mm from the centre along the axis. A value of 0 there means the 20 mm
    // length runs from tip to tip.
    double tip[3] = {11.0, 2.0, 3.0};
    EXPECT_NEAR(tool.prism->EvaluateFunction(tip), 0.0, 1e-12);

    VentPlan plan;
    plan.capacity = 10;
    plan.candidates = 10;
    plan.noHit = 1;
    plan.forbidden = 2;
    plan.tooSmall = 3;
    plan.dedup = 1;
    plan.nonCutting = 1;
    // The number placed is passed separately and is not read from the plan, whose vent list is
    // empty here. The figures add up: 1 + 2 + 3 + 1 + 1 dropped and 2 placed make 10 candidates.
    EXPECT_EQ(ventSummaryMessage(16, plan, 2),
        "maxVents=16 istendi, 2 vent yerleştirildi (kapasite 10, aday 10, yansıtma-dışı 1, yasak-bölge 2, "
        "yarıçap<min 3, dedup 1, kesmeyen 1)");
}

} // namespace

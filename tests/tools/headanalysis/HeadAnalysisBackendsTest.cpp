// The head analysis backends answer each request with one result event:
// numbers on success, the literal failure texts with zeros otherwise.

#include "tools/headanalysis/HeadAnalysisBackends.h"

#include "core/EventBus.h"
#include "support/EventRecorder.h"
#include "support/HeadTubes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using namespace headanalysis;
using testsupport::ellipticTube;
using testsupport::EventRecorder;
using testsupport::skewedTube;

// The tube starts at z = -60 and is 75 high, so it ends at -60 + 75 = 15. The half-axes stay the
// same at each height, so any cut through it has the 60 by 75 cross-section of the ordinary test
// head.
vtkSmartPointer<vtkPolyData> lowHead()
{
    // Top 15 mm above the ear plane: no widest slice; 150 long, 120 wide.
    return ellipticTube(-60.0, 75.0, [](double) { return 60.0; }, [](double) { return 75.0; });
}

// The recorder is built on the bus, so `bus` must stay declared first: members are constructed in
// order and destroyed in reverse. GoogleTest makes a new fixture for each test, so counts start
// from zero.
struct BackendsTest : ::testing::Test {
    EventBus bus;
    EventRecorder events {bus};
};

TEST_F(BackendsTest, AsymmetryReportsDiagonalsAndCvaiOfBothMeshes)
{
    asymmetry::AsymmetryBackendTool tool(&bus);
    tool.subscribeToEvents();
    tool.subscribeToEvents(); // a second call replaces the subscription
    events.watch<AsymmetryCalculatedEvent>("asym");

    // The result is read right after this call with no wait, so the tool has to answer within
    // `publish`. A leftover first subscription would show up as a count of 2 below.
    bus.publish(AsymmetryCalculationRequestedEvent {"r1", skewedTube(130.0, 120.0), skewedTube(120.0, 130.0)});
    ASSERT_EQ(events.count<AsymmetryCalculatedEvent>(), 1u);
    const auto r = events.all<AsymmetryCalculatedEvent>().front();
    EXPECT_EQ(r.requestId, "r1");
    ASSERT_TRUE(r.success) << r.errorMessage;
    EXPECT_TRUE(r.errorMessage.empty());
    EXPECT_NEAR(r.metricsA[0], 130.0, 0.01);
    EXPECT_NEAR(r.metricsA[1], 120.0, 0.01);
    EXPECT_NEAR(r.metricsA[2], 10.0, 0.02);
    // The index divides the difference by the shorter diagonal: (130 - 120) / 120 * 100 = 8.33.
    // Dividing by the longer one would give 7.69 and fail.
    EXPECT_NEAR(r.metricsA[3], 100.0 / 12.0, 0.02);
    // B has its diagonals the other way round, so the index carries no sign for the side that is
    // longer.
    EXPECT_NEAR(r.metricsB[3], r.metricsA[3], 1e-3); // swapped diagonals, same CVAI

    const auto equal = asymmetry::AsymmetryCalculator {}.calculate(ellipticTube(60.0, 60.0));
    EXPECT_TRUE(equal.valid);
    EXPECT_NEAR(equal.cvaiPercent, 0.0, 1e-3);
}

TEST_F(BackendsTest, FailuresCarryTheirTextsAndZeros)
{
    asymmetry::AsymmetryBackendTool asym(&bus);
    basicanthropometry::BasicAnthropometryBackendTool anthro(&bus);
    // This tool needs no `subscribeToEvents` call here, because its constructor already
    // subscribes.
    trigonocephaly::TrigonocephalyBackendTool trigo(&bus);
    asym.subscribeToEvents();
    anthro.subscribeToEvents();
    events.watch<AsymmetryCalculatedEvent>("asym")
        .watch<BasicAnthropometryCalculatedEvent>("anthro")
        .watch<TrigonocephalyCalculatedEvent>("trigo");

    const auto head = ellipticTube(60.0, 75.0);
    // Mesh A is good in each of these requests; a missing B alone is enough to fail them.
    bus.publish(AsymmetryCalculationRequestedEvent {"a", head, nullptr});
    bus.publish(BasicAnthropometryCalculationRequestedEvent {"b", head, nullptr});
    bus.publish(TrigonocephalyCalculationRequestedEvent {"t", head, nullptr});
    // The low head has no widest slice, so no diagonals; a flat tube of 1 mm
    // radius has no loop of 100 mm² for the forehead angle.
    bus.publish(AsymmetryCalculationRequestedEvent {"a2", head, lowHead()});
    // Its cross-section is about pi * 1² = 3.1 mm², far below the 100 mm² needed.
    const auto flat = ellipticTube(0.0, 0.5, [](double) { return 1.0; }, [](double) { return 1.0; });
    bus.publish(TrigonocephalyCalculationRequestedEvent {"t2", head, flat});
    // An empty mesh is not a null one: it gets past the null check and ends in a different error
    // text.
    bus.publish(BasicAnthropometryCalculationRequestedEvent {"b2", head, vtkSmartPointer<vtkPolyData>::New()});

    // Six requests give six labels in the order of publishing, so no tool answers twice, stays
    // silent or reacts to another tool's request.
    EXPECT_EQ(events.labels(), (std::vector<std::string> {"asym", "anthro", "trigo", "asym", "trigo", "anthro"}));
    const auto asyms = events.all<AsymmetryCalculatedEvent>();
    EXPECT_EQ(asyms[0].errorMessage, "One or both meshes are null");
    EXPECT_EQ(asyms[1].errorMessage, "Failed to calculate asymmetry metrics for one or both meshes");
    for (const auto& a : asyms) {
        EXPECT_FALSE(a.success);
        // The comparison is exact and covers A too: in "a2" mesh A could be measured, yet a
        // failure of B leaves both arrays at zero.
        EXPECT_EQ(a.metricsA, (std::array<double, 4> {}));
        EXPECT_EQ(a.metricsB, (std::array<double, 4> {}));
    }
    const auto anthros = events.all<BasicAnthropometryCalculatedEvent>();
    EXPECT_EQ(anthros[0].errorMessage, "Geçersiz mesh referansı");
    // With a null B nothing is measured, not even A, unlike the request with an empty B below.
    EXPECT_EQ(anthros[0].lengthMmA, 0.0);
    EXPECT_EQ(anthros[0].circumferenceMmA, 0.0);
    // Only B is empty: A's numbers are filled all the same.
    EXPECT_FALSE(anthros[1].success);
    EXPECT_EQ(anthros[1].errorMessage, "Antropometri hesaplaması için yeterli veri bulunamadı");
    // Width over length of the 60 by 75 tube: 120 / 150 * 100 = 80.
    EXPECT_NEAR(anthros[1].cephalicIndexA, 80.0, 0.01);
    EXPECT_EQ(anthros[1].lengthMmB, 0.0);
    const auto trigos = events.all<TrigonocephalyCalculatedEvent>();
    EXPECT_EQ(trigos[0].errorMessage, "Meshes are empty.");
    EXPECT_EQ(trigos[1].errorMessage, "Mesh analysis returned invalid bounds.");
    for (const auto& t : trigos) {
        EXPECT_FALSE(t.success);
        EXPECT_EQ(t.frontalAngleDegA, 0.0);
        EXPECT_TRUE(t.radialProfileA.empty());
    }
}

TEST_F(BackendsTest, AnthropometryUsesTheWidestSliceOrFallsBack)
{
    basicanthropometry::BasicAnthropometryBackendTool tool(&bus);
    tool.subscribeToEvents();
    events.watch<BasicAnthropometryCalculatedEvent>("anthro");
    // A has a widest slice and B has none, so one request runs both paths. Their cross-sections
    // are equal, so both must give the same numbers.
    bus.publish(BasicAnthropometryCalculationRequestedEvent {"b", ellipticTube(60.0, 75.0), lowHead()});
    ASSERT_EQ(events.count<BasicAnthropometryCalculatedEvent>(), 1u);
    const auto r = events.all<BasicAnthropometryCalculatedEvent>().front();
    ASSERT_TRUE(r.success) << r.errorMessage;
    // The half-axes are 75 and 60: h = ((75 - 60) / (75 + 60))² = 0.0123, which makes the
    // perimeter about 425.4 mm.
    const double h = std::pow(15.0 / 135.0, 2); // Ramanujan's ellipse perimeter
    const double ellipse = std::numbers::pi * 135.0 * (1 + 3 * h / (10 + std::sqrt(4 - 3 * h)));
    for (double length : {r.lengthMmA, r.lengthMmB})
        EXPECT_NEAR(length, 150.0, 0.01);
    for (double width : {r.widthMmA, r.widthMmB})
        EXPECT_NEAR(width, 120.0, 0.01);
    EXPECT_NEAR(r.cephalicIndexA, 80.0, 0.01);
    EXPECT_NEAR(r.cephalicIndexB, 80.0, 0.01);
    EXPECT_NEAR(r.circumferenceMmA, ellipse, 0.05);
    EXPECT_NEAR(r.circumferenceMmB, r.circumferenceMmA, 0.05); // the 25-level fallback

    // Nothing sliceable: the bounds give length and width, circumference 0.
    const auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    // Only the points are shared, without polygons, so a plane finds nothing to cut. The points
    // are reference counted and outlive the temporary tube.
    pointsOnly->SetPoints(ellipticTube(60.0, 75.0)->GetPoints());
    const auto bounds = basicanthropometry::BasicAnthropometryCalculator {}.calculate(pointsOnly);
    // The result stays valid with a circumference of 0, so `valid` alone does not promise a
    // measured circumference.
    EXPECT_TRUE(bounds.valid);
    EXPECT_NEAR(bounds.lengthMm, 150.0, 1e-3);
    EXPECT_EQ(bounds.circumferenceMm, 0.0);
}

TEST_F(BackendsTest, DynamicSliceCutsEachMeshAboveItsOwnBase)
{
    DynamicSliceBackendTool tool(&bus);
    tool.subscribeToEvents();
    events.watch<DynamicSliceCalculatedEvent>("dyn");
    const auto a = ellipticTube(60.0, 75.0);
    const auto b = testsupport::movedMesh(a, 0, 0, -30.0);
    // In this event the meshes and the height come first and the id last, unlike the other
    // requests.
    bus.publish(DynamicSliceCalculationRequestedEvent {a, b, 40.0, "d"});
    bus.publish(DynamicSliceCalculationRequestedEvent {a, nullptr, 40.0, "d2"});
    const auto r = events.all<DynamicSliceCalculatedEvent>();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].requestId, "d");
    EXPECT_DOUBLE_EQ(r[0].heightMm, 40.0);
    // B lies 30 mm lower and each cut is 40 mm above its own base, so the cut planes differ by
    // exactly that shift.
    EXPECT_NEAR(r[0].cutZA - r[0].cutZB, 30.0, 1e-6);
    EXPECT_NEAR(r[0].cutZA, r[0].baseZA + 40.0, 1e-9);
    EXPECT_NEAR(r[0].apLengthMmB, 150.0, 0.01);
    EXPECT_FALSE(r[0].contourB.empty());
    // A null B is no failure here: A is still measured and B's fields stay zero or empty.
    EXPECT_NEAR(r[1].mlWidthMmA, 120.0, 0.01);
    EXPECT_FALSE(r[1].contourA.empty());
    EXPECT_EQ(r[1].perimeterMmB, 0.0);
    EXPECT_EQ(r[1].cutZB, 0.0);
    EXPECT_TRUE(r[1].contourB.empty());
}

TEST_F(BackendsTest, FrontalAngleOfARoundHead)
{
    trigonocephaly::TrigonocephalyBackendTool tool(&bus); // subscribes itself
    events.watch<TrigonocephalyCalculatedEvent>("trigo");
    const auto round = ellipticTube(70.0, 70.0);
    bus.publish(TrigonocephalyCalculationRequestedEvent {"t", round, round});
    ASSERT_EQ(events.count<TrigonocephalyCalculatedEvent>(), 1u);
    const auto r = events.all<TrigonocephalyCalculatedEvent>().front();
    ASSERT_TRUE(r.success) << r.errorMessage;
    // Each 30 mm arm spans 30 / 70 rad = 24.6° of the circle, and its chord leaves the tangent by
    // half of that. Two arms take away 24.6° from a straight 180°.
    const double expected = 180.0 - 30.0 / 70.0 * 180.0 / std::numbers::pi; // about 155.4
    EXPECT_NEAR(r.frontalAngleDegA, expected, 0.05);
    EXPECT_NEAR(r.lengthToWidthA, 1.0, 1e-3);
    // The arm ends are 2 * 70 * sin(30 / 70) = 58.2 mm apart; divided by the 60 mm of both arms
    // this is about 0.97.
    EXPECT_NEAR(r.armChordRatioA, std::sin(30.0 / 70.0) * 140.0 / 60.0, 1e-3);
    ASSERT_EQ(r.radialProfileA.size(), 7u);
    // The profile is scaled by its own largest radius, so the maximum is exactly 1 and a circle
    // gives seven values near 1.
    EXPECT_DOUBLE_EQ(*std::max_element(r.radialProfileA.begin(), r.radialProfileA.end()), 1.0);
    for (double v : r.radialProfileA)
        EXPECT_NEAR(v, 1.0, 1e-3);

    // A pointed forehead gives a smaller angle.
    const auto pointed = ellipticTube(50.0, 90.0);
    using Calc = trigonocephaly::TrigonocephalyCalculator;
    // At its tip this ellipse has a radius of curvature of 50² / 90 = 27.8 mm against 70 for the
    // round head, so the arms bend back much sooner.
    EXPECT_LT(Calc({40.0, 30.0}).calculate(pointed).frontalAngleDeg, expected - 10.0);
    // Arms longer than the contour find no end; 0.5 mm arms count as 1 mm.
    EXPECT_FALSE(Calc({40.0, 1000.0}).calculate(round).valid);
    EXPECT_DOUBLE_EQ(Calc({40.0, 0.5}).calculate(round).frontalAngleDeg, Calc({40.0, 1.0}).calculate(round).frontalAngleDeg);
}

} // namespace

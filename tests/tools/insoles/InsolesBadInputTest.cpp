// The insole kernels (foot measurements, sections, arch fill and its
// suggestion, the shell and the closed insole, the landmark frame) on scans,
// landmarks and values no clinic should hand them: hostile meshes, a stray
// vertex a metre up, landmarks and amounts that are not numbers. Each gives a
// sound result (finite everywhere) or refuses with a message; none crashes,
// hangs or throws, and no input changes.

#include "scene/GeometryInputChecks.h"
#include "tools/insoles/ArchFillGeometry.h"
#include "tools/insoles/ArchRegionSuggestion.h"
#include "tools/insoles/ClosedInsole.h"
#include "tools/insoles/FootGeometry.h"
#include "tools/insoles/InsolesShellCreatorService.h"

#include "support/ArchedSole.h"
#include "support/BadInputMeshes.h"
#include "support/SyntheticFoot.h"

#include <gtest/gtest.h>

#include <vtkCellLocator.h>
#include <vtkPolyData.h>

#include <cmath>
#include <limits>

// A named namespace: the unity build puts these files beside others with
// helpers of the same names.
namespace insolesbadinput {

using namespace testsupport::badinput;
using insoles::FootLandmarkSnapshot;
using insoles::FootPoint;

// NaN fails every ordered comparison, so a plain range test such as v > limit lets it through.
// Infinity is caught by such a test, which is why the cases use both.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const FootPoint kHeel {20, 0, 0}, kFirstMet {180, 35, 0}, kFifthMet {180, -35, 0};

insoles::FootFrame footFrame()
{
    // The optional is dereferenced without a check. That holds because the three fixed landmarks
    // are finite and not on one line, so they span a plane.
    return *insoles::footFrameFromLandmarks(kHeel, kFirstMet, kFifthMet, FootPoint {0, 0, 1});
}

/// The required landmarks and a medial malleolus on the synthetic leg.
FootLandmarkSnapshot landmarks()
{
    FootLandmarkSnapshot s;
    s.points[insoles::Heel] = kHeel;
    s.points[insoles::FirstMetatarsalHead] = kFirstMet;
    s.points[insoles::FifthMetatarsalHead] = kFifthMet;
    // Its height of 70 mm is also the height at which the hull section is cut in the first test.
    s.points[insoles::MedialMalleolus] = FootPoint {testsupport::SyntheticFoot::kLegX, 30, 70};
    return s;
}

// One NaN or infinite value among the measurements is enough to fail, since a single bad number
// would otherwise hide behind good ones.
bool measurementsFinite(const insoles::FootMeasurements& m)
{
    for (double v : {m.footLength, m.metatarsalWidth, m.heelWidth, m.archHeight, m.medialMalleolusHeight,
             m.lateralMalleolusHeight, m.medialMalleolusGirth, m.lateralMalleolusGirth, m.ankleGirth,
             m.ankleGirthHeight})
        if (!std::isfinite(v))
            return false;
    return true;
}

bool meshFinite(vtkPolyData* mesh)
{
    // A null mesh counts as finite because it stands for a refusal. Where a refusal is required,
    // the test checks for null separately.
    return !mesh || geom::allPointsFinite(mesh);
}

/// A loop round the arched sole's dome, on its surface.
std::vector<FootPoint> domeLoop()
{
    std::vector<FootPoint> loop;
    for (int k = 0; k < 32; ++k) {
        // An ellipse of 32 points centred on (100, 20): k = 0 gives (135, 20) and k = 8 gives
        // (100, 34). The loop is left open, as k = 32 would repeat the first point.
        const double a = 2.0 * M_PI * k / 32.0;
        const double x = 100.0 + 35.0 * std::cos(a), y = 20.0 + 14.0 * std::sin(a);
        loop.push_back({x, y, testsupport::archDomeHeight(x, y)});
    }
    return loop;
}

// Accepts either of two outcomes: a fill with finite numbers throughout, or a refusal that has a
// message and reports zero displacement. A refusal returns early, so its arrays are not looked at.
void expectSoundFill(const insoles::ArchFillResult& fill)
{
    if (!fill.ok) {
        EXPECT_FALSE(fill.message.empty());
        EXPECT_EQ(fill.maxAbsDisplacement, 0.0);
        return;
    }
    EXPECT_TRUE(std::isfinite(fill.maxAbsDisplacement));
    // ASSERT leaves this helper at the first bad value, so a spoiled mesh gives one failure and
    // not one for each point.
    for (double d : fill.displacement)
        ASSERT_TRUE(std::isfinite(d));
    for (const FootPoint& d : fill.direction)
        ASSERT_TRUE(geom::finitePoint(d));
}

// Tells from the name of a case whether a refusal is mandatory. "stray vertex 1 m up" ends in "up"
// and matches none of the patterns, so it may be processed. A new hostile mesh whose name fits a
// pattern is automatically expected to be refused.
bool refusedByTheSharedBounds(const std::string& name)
{
    return name.ends_with("point") || name.starts_with("huge") || name.starts_with("far");
}

TEST(InsolesBadInputTest, HostileScansAreMeasuredSoundlyOrRefused)
{
    const auto foot = testsupport::SyntheticFoot::build(32, 24);
    auto cases = hostileMeshes(foot);
    cases.push_back(strayVertexOneMetreUp(foot));
    // Length from the undisturbed foot, the reference for the scan with the stray vertex.
    const double cleanLength
        = insoles::computeFootMeasurements(landmarks(), footFrame(), foot).measurements.footLength;
    // The point is copied within this statement, while the temporary snapshot it comes from still
    // exists.
    const FootPoint malleolus = *landmarks()[insoles::MedialMalleolus];
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the calls and compared at the end of the pass, so a kernel that repairs its
        // input in place is caught.
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        insoles::FootMeasurementResult r;
        ASSERT_NO_THROW(r = insoles::computeFootMeasurements(landmarks(), footFrame(), c.mesh));
        if (refusedByTheSharedBounds(c.name)) {
            EXPECT_FALSE(r.ok);
            EXPECT_FALSE(r.message.empty());
        }
        // Cases outside the shared bounds rule may be measured or refused. If they are measured,
        // the numbers have to be finite.
        if (r.ok)
            EXPECT_TRUE(measurementsFinite(r.measurements));
        // A stray scanner vertex is left out: the length along the foot
        // stays the foot's, not a kilometre.
        if (c.name.starts_with("stray")) {
            ASSERT_TRUE(r.ok);
            // The scan is accepted, but the result must also count the vertex it left out.
            EXPECT_GE(r.farPointCount, 1);
            EXPECT_NEAR(r.measurements.footLength, cleanLength, 1e-9);
        }
        std::vector<FootPoint> hull;
        // An empty hull passes, so a section that finds nothing is a valid answer.
        ASSERT_NO_THROW(hull = insoles::sectionHullPoints(c.mesh, footFrame(), malleolus, 70.0));
        for (const FootPoint& p : hull)
            EXPECT_TRUE(geom::finitePoint(p));
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(InsolesBadInputTest, LandmarksAndFramesThatAreNotNumbersAreRefused)
{
    const auto foot = testsupport::SyntheticFoot::build(32, 24);
    const MeshSnapshot before = MeshSnapshot::of(foot);
    struct Case {
        // Each row spoils one landmark. The 1e12 row is a finite number, so a check for NaN and
        // infinity alone would not stop it: it needs a limit on size as well.
        const char* name;
        int landmark;
        FootPoint point;
    };
    // A NaN malleolus once made the ankle girth search step for ever.
    const Case cases[] = {
        {"NaN medial malleolus", insoles::MedialMalleolus, {kNaN, 30, 70}},
        {"infinite malleolus height", insoles::MedialMalleolus, {80, 30, kInf}},
        {"lateral malleolus 1e12 mm up", insoles::LateralMalleolus, {80, -30, 1e12}},
        {"NaN navicular", insoles::Navicular, {100, kNaN, 10}},
        {"infinite toe", insoles::LongestToe, {-kInf, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FootLandmarkSnapshot s = landmarks();
        // The other landmarks stay valid, so the refusal can be traced to this point. The
        // navicular, the toe and the malleoli are not needed for the frame, yet a bad one still
        // refuses the whole measurement.
        s.points[static_cast<std::size_t>(c.landmark)] = c.point;
        insoles::FootMeasurementResult r;
        ASSERT_NO_THROW(r = insoles::computeFootMeasurements(s, footFrame(), foot));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.message.empty());
        EXPECT_TRUE(insoles::suggestArchOutline(s, footFrame(), insoles::InsolesArchRegion::Medial).empty());
    }
    insoles::FootFrame nanFrame = footFrame();
    // Here the landmarks are good and the frame is bad, so the kernels have to check the frame
    // they are given and not rely on how it was built.
    nanFrame.up[2] = kNaN;
    EXPECT_FALSE(insoles::computeFootMeasurements(landmarks(), nanFrame, foot).ok);
    EXPECT_TRUE(
        insoles::suggestArchOutline(landmarks(), nanFrame, insoles::InsolesArchRegion::Lateral).empty());
    EXPECT_FALSE(insoles::footFrameFromLandmarks({kNaN, 0, 0}, kFirstMet, kFifthMet, std::nullopt));
    // 1e300 is finite, but its square, about 1e600, exceeds the largest double of about 1.8e308.
    // Lengths and cross products would become infinite.
    EXPECT_FALSE(insoles::footFrameFromLandmarks(kHeel, {1e300, 0, 0}, kFifthMet, std::nullopt));
    // The landmarks are valid this time and just the direction passed along with them is infinite.
    EXPECT_FALSE(insoles::footFrameFromLandmarks(kHeel, kFirstMet, kFifthMet, FootPoint {0, kInf, 1}));
    EXPECT_TRUE(MeshSnapshot::of(foot) == before);
}

TEST(InsolesBadInputTest, ArchFillAndSuggestionOnHostileSolesGiveFiniteFillsOrRefuse)
{
    const auto sole = testsupport::archedSole(40);
    const auto frame = testsupport::archedSoleFrame();
    vtkNew<vtkCellLocator> locator;
    // Built once over the clean sole and passed with every case, so building a locator on a
    // hostile mesh is not part of this test.
    locator->SetDataSet(sole);
    locator->BuildLocator();
    // Five corners around the dome, reaching from 60 to 140 along the foot and from 5 to 35 across
    // it.
    const std::vector<insoles::OutlinePoint> outline {{60, 10}, {100, 5}, {140, 10}, {140, 35}, {60, 35}};
    auto cases = hostileMeshes(sole);
    cases.push_back(strayVertexOneMetreUp(sole));
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        insoles::ArchFillResult fill;
        // The 1e9-scale soles once ran for more than ten minutes here.
        ASSERT_NO_THROW(fill = insoles::computeArchFill(c.mesh, frame, {{domeLoop(), 4.0, 6.0}}));
        expectSoundFill(fill);
        if (refusedByTheSharedBounds(c.name))
            EXPECT_FALSE(fill.ok);
        if (c.name == "stray vertex 1 m up") {
            EXPECT_TRUE(fill.ok);
            // The request is for 4 mm. More than 0.5 mm shows that the stray vertex did not
            // suppress the fill.
            EXPECT_GT(fill.maxAbsDisplacement, 0.5) << "the dome is still filled";
        }
        std::vector<FootPoint> suggested;
        ASSERT_NO_THROW(suggested = insoles::suggestRegionPoints(c.mesh, locator, frame, outline, 4.0, 6.0));
        for (const FootPoint& p : suggested)
            EXPECT_TRUE(geom::finitePoint(p));
        // A suggestion has no message to refuse with, so an empty list is its refusal.
        if (refusedByTheSharedBounds(c.name))
            EXPECT_TRUE(suggested.empty());
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(InsolesBadInputTest, ArchRegionsAndFramesThatCannotFillAreRefused)
{
    const auto sole = testsupport::archedSole(40);
    const MeshSnapshot before = MeshSnapshot::of(sole);
    auto nanLoop = domeLoop();
    // A single bad coordinate among the 32 points must be enough to reject the region.
    nanLoop[3][1] = kNaN;
    auto farLoop = domeLoop();
    // A finite but distant point. It passes a check for NaN and has to be stopped by a limit on
    // distance.
    farLoop[5] = {1e9, 0, 0};
    insoles::FootFrame nanFrame = testsupport::archedSoleFrame();
    nanFrame.origin[0] = kNaN;
    struct Case {
        const char* name;
        insoles::FootFrame frame;
        insoles::ArchFillRegionSpec spec;
    };
    // Each row changes one thing from the combination of dome loop, 4 mm amount and 6 mm blend, so
    // a failure names its cause.
    const Case cases[] = {
        {"boundary point NaN", testsupport::archedSoleFrame(), {nanLoop, 4.0, 6.0}},
        {"boundary point 1e9 mm away", testsupport::archedSoleFrame(), {farLoop, 4.0, 6.0}},
        {"amount NaN", testsupport::archedSoleFrame(), {domeLoop(), kNaN, 6.0}},
        {"amount infinite", testsupport::archedSoleFrame(), {domeLoop(), kInf, 6.0}},
        {"blend infinite", testsupport::archedSoleFrame(), {domeLoop(), 4.0, kInf}},
        {"frame origin NaN", nanFrame, {domeLoop(), 4.0, 6.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        insoles::ArchFillResult fill;
        ASSERT_NO_THROW(fill = insoles::computeArchFill(sole, c.frame, {c.spec}));
        EXPECT_FALSE(fill.ok);
        EXPECT_FALSE(fill.message.empty());
        // Repeats the refusal checks and adds that the reported displacement is zero.
        expectSoundFill(fill);
    }
    // A loop with a NaN in it encloses nothing, so no entry of the mask may be set.
    const auto mask = insoles::maskInsideSurfaceLoop(sole, nanLoop);
    EXPECT_EQ(std::count(mask.begin(), mask.end(), 1), 0);
    // Unlike the fill, this function has no refusal to give: with a valid mask but a NaN amount
    // and an infinite blend, it must still return finite effective values.
    const auto ceiling = insoles::buildCeilingProfile(
        sole, testsupport::archedSoleFrame(), insoles::maskInsideSurfaceLoop(sole, domeLoop()), kNaN, kInf);
    EXPECT_TRUE(std::isfinite(ceiling.effectiveAmount) && std::isfinite(ceiling.effectiveBlend));
    EXPECT_TRUE(MeshSnapshot::of(sole) == before);
}

TEST(InsolesBadInputTest, ShellAndClosedInsoleRefuseSolesTheyCannotBuildOn)
{
    const auto sole = testsupport::archedSole(30);
    const InsolesShellCreatorService service;
    auto cases = hostileMeshes(sole);
    cases.push_back(strayVertexOneMetreUp(sole));
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        // Declared inside the loop, so both start as null and no result of an earlier case can be
        // taken for this one.
        vtkSmartPointer<vtkPolyData> shell, closed;
        // A NaN point once hung the base cap's contour triangulation.
        ASSERT_NO_THROW(shell = service.createShell(c.mesh, {}));
        ASSERT_NO_THROW(closed = insoles::closedInsole(c.mesh, service));
        EXPECT_TRUE(meshFinite(shell));
        EXPECT_TRUE(meshFinite(closed));
        // A construction does not stretch walls to a stray point.
        if (refusedByTheSharedBounds(c.name) || c.name.starts_with("stray")) {
            EXPECT_FALSE(shell);
            EXPECT_FALSE(closed);
            // The reason is a pointer, with null meaning that the sole is accepted. It has to
            // agree with the two builders, which return no mesh for the same input.
            EXPECT_NE(insoles::shellSourceRefusal(c.mesh), nullptr);
        }
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
    // The counterpart to the loop: the clean sole is accepted, so the refusals above are not a
    // blanket answer.
    EXPECT_EQ(insoles::shellSourceRefusal(sole), nullptr);
    EXPECT_TRUE(service.createShell(sole, {true, kNaN, 1})) << "a tolerance that is not a number falls back";
}

} // namespace insolesbadinput

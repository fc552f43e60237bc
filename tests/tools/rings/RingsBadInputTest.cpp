// The constriction kernel and the ring cut on limbs and values the ring tool
// should never deform with: hostile meshes, a stray vertex a metre up,
// stations and settings that are not numbers or out of range. The kernel
// gives a finite mesh or refuses with a message, the tool then leaves its
// mesh alone, the ring cut makes no ring of NaN points, and nothing throws,
// hangs or changes its input.

#include "scene/GeometryInputChecks.h"
#include "scene/Mesh.h"
#include "scene/RingHandler.h"
#include "tools/rings/ConstrictionGeometry.h"
#include "tools/rings/VtkRingTool.h"

#include "support/BadInputMeshes.h"
#include "support/FrustumMesh.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>
#include <limits>

// A named namespace: the unity build puts these files beside others with
// helpers of the same names.
namespace ringsbadinput {

using namespace testsupport::badinput;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The height goes into both the centre and the key that orders stations along the limb; the tests
// can then spoil one without the other.
ConstrictionStation station(double height, double fraction)
{
    ConstrictionStation s;
    s.centreZ = s.key = height;
    s.fraction = fraction;
    return s;
}

// A sound set of parameters, 10 % at the upper station and 5 % at the lower. It is returned by
// value, so each case changes a fresh copy.
rings::ConstrictSurfaceParams twoRings()
{
    rings::ConstrictSurfaceParams params;
    params.profile.stations = {station(40.0, 0.1), station(-20.0, 0.05)};
    params.smoothIterations = 2;
    return params;
}

// A frustum about the z axis, centred on the origin, so that both stations of twoRings() lie on
// its axis.
vtkSmartPointer<vtkPolyData> limb()
{
    const double up[3] = {0, 0, 1}, centre[3] = {0, 0, 0};
    return testsupport::frustum(up, centre);
}

TEST(RingsBadInputTest, HostileLimbsAreConstrictedSoundlyOrRefused)
{
    const auto tube = limb();
    auto cases = hostileMeshes(tube);
    cases.push_back(strayVertexOneMetreUp(tube));
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        rings::ConstrictSurfaceResult r;
        // The assignment sits inside the macro so that the result can still be examined after the
        // check.
        ASSERT_NO_THROW(r = rings::constrictSurface(c.mesh, twoRings()));
        // The expectation hangs on the case names: whatever matches none of these patterns must be
        // constricted. A new or renamed hostile mesh therefore counts as acceptable until its name
        // is covered here.
        const bool refused = c.name == "empty" || c.name.ends_with("point") || c.name.starts_with("huge")
            || c.name.starts_with("far") || c.name.ends_with("1e9 mm up") || c.name.ends_with("1e9 mm aside");
        EXPECT_EQ(r.ok, !refused);
        if (r.ok) {
            ASSERT_TRUE(r.mesh);
            EXPECT_TRUE(geom::allPointsFinite(r.mesh.Get()));
            // Points are moved, not dropped or merged, so a point's index means the same in input
            // and result.
            EXPECT_EQ(r.mesh->GetNumberOfPoints(), c.mesh->GetNumberOfPoints());
        } else {
            // A refusal has a fixed form: no mesh at all, not a partial one, and a text that says
            // why.
            EXPECT_FALSE(r.mesh);
            EXPECT_FALSE(r.message.empty());
        }
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(RingsBadInputTest, StationsAndSettingsThatCannotConstrictAreRefused)
{
    const auto tube = limb();
    const MeshSnapshot before = MeshSnapshot::of(tube);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; kNaN and kInf
        // are constants at namespace scope.
        void (*spoil)(rings::ConstrictSurfaceParams&);
    };
    // Each case spoils one value of a set that is otherwise sound, so the refusal can be put down
    // to that value. The infinite height goes into the key alone and leaves the centre finite. The
    // billion passes must be turned down up front, not worked through.
    const Case cases[] = {
        {"no station", [](auto& p) { p.profile.stations.clear(); }},
        {"station centre NaN", [](auto& p) { p.profile.stations[0].centreX = kNaN; }},
        {"station height infinite", [](auto& p) { p.profile.stations[1].key = -kInf; }},
        {"station 1e9 mm aside", [](auto& p) { p.profile.stations[0].centreY = 1e9; }},
        {"fraction NaN", [](auto& p) { p.profile.stations[0].fraction = kNaN; }},
        {"fraction 300 %", [](auto& p) { p.profile.stations[1].fraction = 3.0; }},
        {"entry NaN", [](auto& p) { p.profile.entryMm = kNaN; }},
        {"entry infinite", [](auto& p) { p.profile.entryMm = kInf; }},
        {"softness NaN", [](auto& p) { p.profile.soft = kNaN; }},
        {"a billion smoothing passes", [](auto& p) { p.smoothIterations = 1000000000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rings::ConstrictSurfaceParams params = twoRings();
        c.spoil(params);
        rings::ConstrictSurfaceResult r;
        ASSERT_NO_THROW(r = rings::constrictSurface(tube, params));
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.mesh);
        EXPECT_FALSE(r.message.empty());
    }
    // The flag is raised before the call, so the kernel has to notice it by itself. It is passed
    // by address and must outlive the call.
    const std::atomic<bool> cancel {true};
    rings::ConstrictSurfaceParams cancelled = twoRings();
    cancelled.cancel = &cancel;
    EXPECT_FALSE(rings::constrictSurface(tube, cancelled).ok);
    // One snapshot covers all the calls above, since none of them may write to the shared tube.
    EXPECT_TRUE(MeshSnapshot::of(tube) == before);
}

TEST(RingsBadInputTest, ARefusedConstrictionLeavesTheToolsMeshAlone)
{
    // With no command manager, scene or view, the tool works on nothing but the target mesh it is
    // given.
    VtkRingTool tool {nullptr, nullptr, nullptr};
    // This smart pointer keeps the mesh alive; the tool's target does not own it.
    auto working = limb();
    tool.target = working;
    tool.profile = {station(40.0, kNaN)};
    // An inactive tool skips refresh, which would leave lastRefusal empty and the mesh unchanged
    // for the wrong reason.
    tool.activate();
    const MeshSnapshot before = MeshSnapshot::of(working);
    tool.refresh();
    EXPECT_FALSE(tool.lastRefusal.empty());
    EXPECT_TRUE(MeshSnapshot::of(working) == before);

    // The same tool has to recover: a refresh that succeeds clears the earlier refusal, so the
    // text describes the latest attempt.
    tool.profile = {station(40.0, 0.1)};
    tool.refresh();
    EXPECT_TRUE(tool.lastRefusal.empty());
    EXPECT_FALSE(MeshSnapshot::of(working) == before) << "a sound profile deforms";
}

TEST(RingsBadInputTest, TheRingCutMakesNoRingOfPointsThatAreNotNumbers)
{
    const auto tube = limb();
    for (const NamedMesh& c : hostileMeshes(tube)) {
        SCOPED_TRACE(c.name);
        Mesh mesh(c.mesh);
        RingHandler handler;
        // Ring 1 has a sound centre on a hostile mesh and may or may not come out, so its presence
        // is not asserted. If it exists, the loop below requires finite points.
        ASSERT_NO_THROW(handler.createRing(1, {0.0, 0.0, 10.0}, &mesh, 2.0));
        ASSERT_NO_THROW(handler.createRing(2, {kNaN, 0.0, 10.0}, &mesh, 2.0));
        EXPECT_EQ(handler.rings.count(2), 0u) << "no ring round a centre that is not a number";
        for (const auto& [id, ring] : handler.rings)
            for (const auto& p : ring->points)
                EXPECT_TRUE(geom::finitePoint(p));
    }
}

} // namespace ringsbadinput

// The flange kernels (run extraction along the rim, the sweep, the preview
// and the solid flange) on rims and settings the flange tool should never
// build on: hostile meshes, a stray vertex a metre up, loop ids that are not
// points, region angles and settings that are not numbers or huge. Each
// gives finite geometry or refuses (no runs, or a build result with a
// message); none crashes, hangs or throws, and the mesh does not change.

#include "scene/GeometryInputChecks.h"
#include "tools/flange/FlangePipeline.h"
#include "tools/flange/FlangeRuns.h"

#include "support/BadInputMeshes.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cmath>
#include <limits>

// A named namespace: the unity build puts these files beside others with
// helpers of the same names.
namespace flangebadinput {

using namespace testsupport::badinput;
using flange::pipeline::FlangeBuildResult;
using flange::pipeline::FlangePipeline;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// The ids of the top rim (z = 300) of `mesh`, a tube from MeshFactory, in
/// angular order, with the flange tool's angle map.
struct Rim {
    std::vector<std::int64_t> loop;
    std::vector<std::map<double, std::int64_t>> angles {{}};
};

Rim topRim(vtkPolyData* tube)
{
    Rim rim;
    for (vtkIdType i = 0; i < tube->GetNumberOfPoints(); ++i) {
        const double* p = tube->GetPoint(i);
        if (std::abs(p[2] - 300.0) > 1e-9)
            continue;
        double a = std::atan2(p[0], p[1]) * 180.0 / M_PI;
        rim.angles.front()[a < 0.0 ? a + 360.0 : a] = i;
    }
    for (const auto& [a, id] : rim.angles.front())
        rim.loop.push_back(id);
    return rim;
}

EdgeRegion region(double start, double end)
{
    EdgeRegion r;
    r.startAngle = start;
    r.endAngle = end;
    r.curveAngle = 30.0;
    r.extensionLength = 8.0;
    r.wallThickness = 2.0;
    r.chamferRadius = 0.5;
    return r;
}

bool buildSound(const FlangeBuildResult& r)
{
    if (!r.ok)
        return !r.message.empty() && !r.polyData;
    return r.polyData && geom::allPointsFinite(r.polyData.Get());
}

TEST(FlangeBadInputTest, HostileMeshesGiveFiniteFlangesOrNoRuns)
{
    const auto tube = testsupport::MeshFactory::openCylinder(50.0, 300.0, 48, 8);
    const Rim rim = topRim(tube);
    ASSERT_EQ(rim.loop.size(), 48u);
    const std::vector<EdgeRegion> regions {region(0, 120), region(180, 300)};
    auto cases = hostileMeshes(tube);
    cases.push_back(strayVertexOneMetreUp(tube));
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        std::vector<RunExtraction> runs;
        // The rim ids are those of the tube: an empty or one-triangle mesh
        // has no such points and must not be read past its end.
        ASSERT_NO_THROW(runs = extractRuns(c.mesh, rim.loop, rim.angles, regions));
        const bool refused = c.name == "empty" || c.name == "one triangle" || c.name.ends_with("point")
            || c.name.starts_with("huge") || c.name.starts_with("far")
            || c.name.find("1e9") != std::string::npos;
        if (refused)
            EXPECT_TRUE(runs.empty());
        for (const RunExtraction& run : runs) {
            const RunProfile profile = buildRunProfile(FlangeProfileConfig {}, run);
            FlangeBuildResult full;
            ASSERT_NO_THROW(full = FlangePipeline::buildFull(
                                run.points, run.normals, profile.config, profile.fields, run.closed));
            EXPECT_TRUE(buildSound(full));
            EXPECT_TRUE(full.ok) << "a run of a usable rim builds";
        }
        if (!refused)
            EXPECT_EQ(runs.size(), 4u) << "two regions and two transitions";
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(FlangeBadInputTest, LoopsAnglesAndSettingsThatCannotBuildAreRefused)
{
    const auto tube = testsupport::MeshFactory::openCylinder(50.0, 300.0, 48, 8);
    const MeshSnapshot before = MeshSnapshot::of(tube);
    Rim rim = topRim(tube);
    Rim outside = rim;
    outside.loop[7] = tube->GetNumberOfPoints() + 100;
    EXPECT_TRUE(extractRuns(tube, outside.loop, outside.angles, {}).empty()) << "an id past the points";
    outside.loop[7] = -3;
    EXPECT_TRUE(extractRuns(tube, outside.loop, outside.angles, {}).empty()) << "a negative id";

    // Region angles of any size take one step to wrap; those that are not
    // numbers match nothing.
    for (double start : {kNaN, kInf, -kInf, 1e300, -1e300}) {
        SCOPED_TRACE(start);
        std::vector<RunExtraction> runs;
        ASSERT_NO_THROW(runs = extractRuns(tube, rim.loop, rim.angles, {region(start, 100.0)}));
        EXPECT_EQ(regionIndexForAngle({region(start, 100.0)}, 50.0) >= 0, std::isfinite(start));
    }
    EXPECT_EQ(regionIndexForAngle({region(0.0, 100.0)}, kNaN), -1);

    const std::vector<RunExtraction> runs = extractRuns(tube, rim.loop, rim.angles, {});
    ASSERT_EQ(runs.size(), 1u);
    const RunExtraction& run = runs.front();
    struct Case {
        const char* name;
        void (*spoil)(
            FlangeProfileConfig&, std::vector<RunExtraction::Point>&, std::vector<RunExtraction::Point>&);
    };
    const Case cases[] = {
        {"rim point NaN", [](auto&, auto& p, auto&) { p[4][0] = kNaN; }},
        {"rim point 1e9 mm away", [](auto&, auto& p, auto&) { p[4][2] = 1e9; }},
        {"normal infinite", [](auto&, auto&, auto& n) { n[2][1] = kInf; }},
        {"one normal short", [](auto&, auto&, auto& n) { n.pop_back(); }},
        {"extension NaN", [](auto& c, auto&, auto&) { c.extensionLengthMm = kNaN; }},
        {"curve angle infinite", [](auto& c, auto&, auto&) { c.curveAngleDeg = kInf; }},
        {"wall NaN", [](auto& c, auto&, auto&) { c.wallThicknessMm = kNaN; }},
        {"two billion rows", [](auto& c, auto&, auto&) { c.rows = 2000000000; }},
        {"two billion chamfer segments", [](auto& c, auto&, auto&) { c.chamferSegments = 2000000000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlangeProfileConfig config;
        auto points = run.points;
        auto normals = run.normals;
        c.spoil(config, points, normals);
        FlangeBuildResult preview, full;
        ASSERT_NO_THROW(preview = FlangePipeline::buildPreview(points, normals, config, {}, run.closed));
        ASSERT_NO_THROW(full = FlangePipeline::buildFull(points, normals, config, {}, run.closed));
        EXPECT_FALSE(preview.ok);
        EXPECT_FALSE(full.ok);
        EXPECT_TRUE(buildSound(preview));
        EXPECT_TRUE(buildSound(full));
    }

    flange::pipeline::FlangeProfileFields nanBend;
    nanBend.height = [](double) { return kNaN; };
    const FlangeBuildResult bent
        = FlangePipeline::buildFull(run.points, run.normals, {}, nanBend, run.closed);
    EXPECT_FALSE(bent.ok) << "a bending profile that is not a number";
    EXPECT_TRUE(buildSound(bent));
    EXPECT_TRUE(buildSound(FlangePipeline::buildFull(run.points, run.normals, {}, {}, run.closed)));
    EXPECT_TRUE(MeshSnapshot::of(tube) == before);
}

} // namespace flangebadinput

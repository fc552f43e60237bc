// The socket and AFO shell kernels (the volume job, the wall builder, the rim
// closing, the exact Booleans) on input no design should have: each either
// builds a sound shell (a stray scan vertex left out, and said so) or refuses
// with its own failure and a line that says why; none crashes, hangs or
// throws, none changes its input, and a cancel stops them with nothing made.

#include "tools/volume/BooleanMeshOps.h"
#include "tools/volume/VolumeBuilder.h"
#include "tools/volume/VolumeShell.h"

#include "support/BadInputMeshes.h"
#include "support/FrustumMesh.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPoints.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

namespace {

using namespace testsupport::badinput;
using volume::pipeline::VolumeBuilder;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// A small limb socket: the 200 mm frustum, about 3,800 triangles.
vtkSmartPointer<vtkPolyData> smallLimb()
{
    const double up[3] = {0.0, 0.0, 1.0}, centre[3] = {0.0, 0.0, 0.0};
    return testsupport::frustum(up, centre);
}

bool allFinite(vtkPolyData* mesh)
{
    double p[3];
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        mesh->GetPoint(i, p);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
    }
    return true;
}

/// Edges of 4 mm keep the table fast; the stray vertex's sliver would still
/// be split into hundreds of triangles a metre long.
VolumeJobOutcome job(vtkPolyData* base, const VolumeShellSettings& settings = {}, double edgeMm = 4.0,
    const std::atomic<bool>* cancel = nullptr)
{
    return runVolumeJob(base, nullptr, settings, edgeMm, {}, {}, cancel);
}

TEST(VolumeBadInputTest, JobBuildsWithoutAStrayVertexAndRefusesTheRestWithALine)
{
    const auto limb = smallLimb();
    auto cases = hostileMeshes(limb);
    cases.push_back(strayVertexOneMetreUp(limb));
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        const bool stray = c.name.starts_with("stray");
        const bool unusable = c.name.ends_with("point") || c.name.starts_with("huge")
            || c.name.starts_with("far") || c.name == "empty";

        VolumeJobOutcome out;
        ASSERT_NO_THROW(out = job(c.mesh));
        EXPECT_FALSE(out.cancelled);
        if (out.shell) {
            EXPECT_TRUE(out.failure.empty());
            EXPECT_GT(out.shell->GetNumberOfCells(), 0);
            EXPECT_TRUE(allFinite(out.shell));
            EXPECT_EQ(countOpenShellEdges(out.shell), 0);
        } else {
            EXPECT_TRUE(!out.failure.empty() || out.openEdges > 0);
        }
        if (stray) {
            ASSERT_TRUE(out.shell);
            EXPECT_EQ(out.droppedFarPoints, 1);
            // The shell hugs the limb: no part of it follows the sliver out.
            double b[6];
            out.shell->GetBounds(b);
            EXPECT_LT(b[5], 150.0);
        }
        if (unusable) {
            EXPECT_FALSE(out.shell);
            EXPECT_FALSE(out.failure.empty());
        }

        // The wall builder alone refuses what is not finite or out of scale.
        volume::pipeline::VolumeBuildResult wall;
        ASSERT_NO_THROW(wall = VolumeBuilder::build({.surface = c.mesh, .thickness = 3.0}));
        if (unusable && c.name != "empty")
            EXPECT_FALSE(wall.failure.empty());
        if (wall.outer)
            EXPECT_TRUE(allFinite(wall.outer));

        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

// A base whose faces are all listed twice (and one three times, its corners
// turned) is thickened as the base listed once, and the job says how many
// it left out: with the copies every edge counted as a rim and the wall's
// strips ran out of memory on a limb.
TEST(VolumeBadInputTest, RepeatedFacesAreLeftOutAndTheShellIsTheOneOfTheFacesListedOnce)
{
    const auto limb = smallLimb();
    auto repeated = vtkSmartPointer<vtkPolyData>::New();
    repeated->DeepCopy(limb);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    for (int copy = 0; copy < 2; ++copy)
        for (vtkIdType c = 0; c < limb->GetNumberOfPolys(); ++c) {
            limb->GetPolys()->GetCellAtId(c, n, ids);
            polys->InsertNextCell(n, ids);
        }
    limb->GetPolys()->GetCellAtId(7, n, ids);
    const vtkIdType turned[3] = {ids[1], ids[2], ids[0]};
    polys->InsertNextCell(3, turned);
    repeated->SetPolys(polys);
    const MeshSnapshot before = MeshSnapshot::of(repeated);

    const VolumeJobOutcome once = job(limb);
    const VolumeJobOutcome twice = job(repeated);
    ASSERT_TRUE(once.shell);
    ASSERT_TRUE(twice.shell) << twice.failure.detail;
    EXPECT_EQ(twice.droppedRepeatedFaces, limb->GetNumberOfPolys() + 1);
    EXPECT_EQ(twice.shell->GetNumberOfCells(), once.shell->GetNumberOfCells());
    EXPECT_EQ(countOpenShellEdges(twice.shell), 0);
    EXPECT_EQ(once.droppedRepeatedFaces, 0);
    EXPECT_TRUE(MeshSnapshot::of(repeated) == before);
}

// A surface shorter than twice its wall is thick is a scan whose units were
// misread (a limb in metres taken as millimetres): the job refuses it before
// any wall work with a reason that names both lengths and the likely cause,
// instead of ending open after half a minute. With the gradient on, its
// thickest wall is the one judged. A surface a little longer is built.
TEST(VolumeBadInputTest, AWallTooThickForTheWholeScanIsRefusedWithTheUnitsAsTheReason)
{
    const auto limb = smallLimb();
    double b[6];
    limb->GetBounds(b);
    const double extent = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
    struct Case {
        const char* name;
        double lengthMm; ///< the surface's longest side
        VolumeShellSettings settings;
        bool refused;
    };
    const Case cases[] = {
        {"limb of 1 mm, 3 mm wall", 1.0, {}, true},
        {"limb of 5.9 mm, 3 mm wall", 5.9, {}, true},
        {"limb of 200 mm, gradient to 110 mm", 200.0, {.gradientEnabled = true, .gradientMax = 110.0}, true},
        {"limb of 7 mm, 3 mm wall", 7.0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto surface = scaled(limb, c.lengthMm / extent);
        const MeshSnapshot before = MeshSnapshot::of(surface);
        const VolumeJobOutcome out = job(surface, c.settings);
        EXPECT_FALSE(out.cancelled);
        if (c.refused) {
            EXPECT_FALSE(out.shell);
            EXPECT_EQ(out.openEdges, 0);
            EXPECT_EQ(out.failure.key, "volume_failure_too_thick_fmt");
            EXPECT_EQ(out.failure.figures.size(), 2u) << "the surface's length and the wall";
            EXPECT_FALSE(buildVolumeShell(surface, c.settings, {}, nullptr)) << "the shell alone refuses it too";
        } else {
            EXPECT_TRUE(out.failure.empty()) << out.failure.detail;
            ASSERT_TRUE(out.shell);
            EXPECT_EQ(countOpenShellEdges(out.shell), 0);
        }
        EXPECT_TRUE(MeshSnapshot::of(surface) == before);
    }
}

TEST(VolumeBadInputTest, SettingsThatAreNotNumbersAreRefusedWithALine)
{
    const auto limb = smallLimb();
    const MeshSnapshot before = MeshSnapshot::of(limb);
    struct Case {
        const char* name;
        VolumeShellSettings settings;
        double edgeMm;
        const char* reason; ///< the failure's translation key: the setting it names
    };
    const Case cases[] = {
        {"NaN wall", {.wallThickness = kNaN}, 4.0, "volume_failure_setting_wall"},
        {"infinite wall", {.wallThickness = kInf}, 4.0, "volume_failure_setting_wall"},
        {"wall of 100 m", {.wallThickness = 1e5}, 4.0, "volume_failure_setting_wall"},
        {"NaN gradient", {.gradientEnabled = true, .gradientMin = kNaN}, 4.0, "volume_failure_setting_gradient_min"},
        {"infinite transition", {.gradientEnabled = true, .gradientTransition = kInf}, 4.0,
            "volume_failure_setting_gradient_transition"},
        {"NaN rim bulge", {.rimBulge = kNaN}, 4.0, "volume_failure_setting_rim_bulge"},
        {"NaN edge length", {}, kNaN, "volume_failure_setting_edge_length"},
        {"infinite edge length", {}, kInf, "volume_failure_setting_edge_length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeJobOutcome out;
        ASSERT_NO_THROW(out = job(limb, c.settings, c.edgeMm));
        EXPECT_FALSE(out.shell);
        EXPECT_EQ(out.failure.key, c.reason);
        if (std::isfinite(c.edgeMm)) // the shell alone has no edge length
            EXPECT_FALSE(buildVolumeShell(limb, c.settings, {}, nullptr)) << "the shell alone refuses it too";
    }
    const auto wall = VolumeBuilder::build({.surface = limb, .thickness = kNaN});
    EXPECT_FALSE(wall.inner);
    EXPECT_FALSE(wall.failure.empty());
    EXPECT_TRUE(MeshSnapshot::of(limb) == before);
}

TEST(VolumeBadInputTest, BooleansRefuseSolidsThatAreNotFiniteOrOutOfScale)
{
    const auto cube = testsupport::MeshFactory::cube(10.0, 2);
    ASSERT_TRUE(volume::composeSolids(cube, nullptr, {}));
    for (const NamedMesh& c : hostileMeshes(cube)) {
        if (!(c.name.ends_with("point") || c.name.starts_with("huge") || c.name.starts_with("far")))
            continue;
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        EXPECT_FALSE(volume::composeSolids(c.mesh, nullptr, {}));
        EXPECT_FALSE(volume::composeSolids(cube, nullptr, {c.mesh}));
        EXPECT_FALSE(volume::composeSolids(cube, c.mesh, {}));
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(VolumeBadInputTest, ACancelAlreadySetStopsEveryPhaseWithNothingMade)
{
    const auto limb = smallLimb();
    std::atomic<bool> cancel {true};
    const VolumeJobOutcome out = job(limb, {}, 4.0, &cancel);
    EXPECT_TRUE(out.cancelled);
    EXPECT_FALSE(out.shell);
    EXPECT_FALSE(buildVolumeShell(limb, {}, {}, &cancel));
    const auto wall = VolumeBuilder::build({.surface = limb, .thickness = 3.0, .cancel = &cancel});
    EXPECT_TRUE(wall.cancelled);
    EXPECT_FALSE(wall.outer);
    EXPECT_EQ(VolumeBuilder::closeRim(limb, limb, 8, 0, 0.5, &cancel)->GetNumberOfCells(), 0);
}

TEST(VolumeBadInputTest, ACancelFromAnotherThreadStopsTheJobSoon)
{
    // Densified to the volume tool's 0.6 mm the limb takes about a second
    // or more. The cancel comes early, midway and late in a whole run as
    // this machine takes it. A run that ends before its cancel is even set
    // (a loaded machine's first run was slow) says nothing of the cancel: it
    // is run again with the cancel sent sooner.
    const auto limb = smallLimb();
    const auto start = std::chrono::steady_clock::now();
    const VolumeJobOutcome whole = job(limb, {.finishChain = false}, 0.6);
    const auto wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_FALSE(whole.cancelled);
    ASSERT_TRUE(whole.shell);
    for (const double share : {0.05, 0.3, 0.6}) {
        auto delay = std::max(std::chrono::milliseconds(1),
            std::chrono::milliseconds(static_cast<long long>(share * static_cast<double>(wholeMs.count()))));
        for (int attempt = 0; attempt < 6; ++attempt, delay = std::max(std::chrono::milliseconds(1), delay / 2)) {
            const int delayMs = static_cast<int>(delay.count());
            SCOPED_TRACE(delayMs);
            std::atomic<bool> cancel {false};
            std::chrono::steady_clock::time_point setAt;
            std::thread canceller([&] {
                std::this_thread::sleep_for(delay);
                setAt = std::chrono::steady_clock::now();
                cancel.store(true);
            });
            const VolumeJobOutcome out = job(limb, {.finishChain = false}, 0.6, &cancel);
            const auto done = std::chrono::steady_clock::now();
            const bool cancelSent = cancel.load();
            canceller.join();
            if (!cancelSent && attempt + 1 < 6)
                continue; // the job outran the cancel
            EXPECT_TRUE(out.cancelled);
            EXPECT_FALSE(out.shell);
            const double latency = std::chrono::duration<double>(done - setAt).count();
            std::printf("volume job cancel after %d ms answered in %.3f s\n", delayMs, latency);
            EXPECT_LT(latency, 5.0); // generous: a loaded machine, not a speed goal
            break;
        }
    }
}

} // namespace

// The helmet's hole layout, hole cut and lid seam pins on input no design
// should have: each either does its job or refuses with its own failure and
// a line that says why; none crashes, hangs or throws, none changes its
// input, and a cancel stops them with nothing made.

#include "tools/hsd/HsdHoleHandlerJob.h"
#include "tools/hsd/geometry/HoleLayout.h"
#include "tools/hsd/geometry/LidSeamGeometry.h"
#include "tools/hsd/geometry/LidSeamPins.h"

#include "support/BadInputMeshes.h"
#include "support/HelmetShellFixtures.h"
#include "support/LidFixtures.h"

#include <gtest/gtest.h>

#include <vtkPolyDataNormals.h>
#include <vtkStaticCellLocator.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

namespace {

using namespace testsupport::badinput;

// NaN makes every ordered comparison false, so a limit written as "reject if below" lets it pass,
// while infinity passes a lower limit. The cases below use both to reach checks that an ordinary
// wrong number would not.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// A helmet band: the 70 mm dome between the equator and 60°, open at both
/// rims; `segments` × `rings` × 2 triangles.
vtkSmartPointer<vtkPolyData> helmetBand(int segments = 60, int rings = 24)
{
    // With the default arguments this gives 60 × 24 × 2 = 2,880 triangles, enough for holes yet
    // quick to lay out many times.
    testsupport::DomeParams p;
    p.latMaxDeg = 60.0;
    p.segments = segments;
    p.rings = rings;
    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(testsupport::openDome(p));
    normals->ComputeCellNormalsOn();
    // Splitting would duplicate points along sharp edges and so open extra borders; without it the
    // two rims stay the sheet's own.
    normals->SplittingOff();
    normals->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy gives the caller a mesh that shares no arrays with the filter's output.
    out->DeepCopy(normals->GetOutput());
    return out;
}

bool finiteHoles(const std::vector<PatternPoint>& points)
{
    // One sum covers all four numbers: a NaN or an infinity in any term leaves the sum non-finite,
    // and opposite infinities add up to NaN. An empty list passes, so a refused layout does too;
    // the normals are not looked at.
    return std::all_of(points.begin(), points.end(), [](const PatternPoint& p) {
        return std::isfinite(p.position[0] + p.position[1] + p.position[2] + p.radius);
    });
}

/// Runs `work` while another thread sets the flag after `delayMs`; the time
/// from the set to the return, in seconds.
template <class Work> double cancelLatency(int delayMs, std::atomic<bool>& cancel, Work&& work)
{
    // Written by the canceller thread and read here after join(), which orders the two accesses,
    // so it needs no atomic. The caller must pass `cancel` as false, or the work stops before the
    // delay has run.
    std::chrono::steady_clock::time_point setAt;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        // Taken before the store, so the work cannot react to the flag earlier than the recorded
        // time.
        setAt = std::chrono::steady_clock::now();
        cancel.store(true);
    });
    work();
    // Taken before the join, so a canceller still asleep does not lengthen the result. If the work
    // ends before the flag is set, the difference is negative and passes any upper limit; callers
    // therefore also check that the result says cancelled.
    const auto done = std::chrono::steady_clock::now();
    canceller.join();
    return std::chrono::duration<double>(done - setAt).count();
}

TEST(HsdBadInputTest, HoleLayoutAndCutRefuseStrayOrUnusableShellsWithALine)
{
    const auto band = helmetBand();
    auto cases = hostileMeshes(band);
    cases.push_back(strayVertexOneMetreUp(band));
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        // The mesh's name decides what is expected of it, so a renamed or added mesh must still
        // match these patterns. Meshes that match none may give holes or not; they must still not
        // throw, return finite numbers and leave the input as it was.
        const bool refused = c.name.ends_with("point") || c.name.starts_with("stray")
            || c.name.starts_with("huge") || c.name.starts_with("far");

        for (const bool spiral : {false, true}) {
            HoleLayoutResult layout;
            ASSERT_NO_THROW(layout = layoutHoles(c.mesh, {.spiral = spiral}, nullptr, {}));
            EXPECT_TRUE(finiteHoles(layout.points));
            EXPECT_FALSE(layout.cancelled);
            if (refused) {
                EXPECT_TRUE(layout.points.empty());
                EXPECT_FALSE(layout.failure.empty());
            }
            if (c.name.starts_with("stray")) // a metre away is a far point, 1e9 mm out of scale
                EXPECT_EQ(layout.failure.key,
                    c.name.ends_with("1 m up") ? "hsd_hole_layout_failure_far_points_fmt"
                                               : "hsd_hole_layout_failure_out_of_scale");
        }

        HoleCutJobResult cut;
        ASSERT_NO_THROW(cut = runHoleCut(c.mesh, {}, {}, {}, nullptr));
        // Either outcome is allowed here, but not silence. For a refused shell the next check
        // rules the mesh out, which makes a failure line compulsory.
        EXPECT_TRUE(cut.mesh || !cut.failure.empty());
        if (refused)
            EXPECT_FALSE(cut.mesh);

        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
    // The band itself gets holes, so the refusals above are the checks' doing.
    EXPECT_FALSE(layoutHoles(band, {}, nullptr, {}).points.empty());
}

TEST(HsdBadInputTest, HoleParametersThatAreNotNumbersOrNeedTooManyHolesAreRefused)
{
    const auto band = helmetBand();
    struct Case {
        const char* name;
        HoleParams params;
        const char* reason; ///< the failure's translation key: the value it names
    };
    // Each row but the last spoils one field and leaves the others at their defaults, so the key
    // can be traced to that field. In the last row the radii are raised to 0.05 mm, so centres may
    // lie 0.05 + 0.05 + 0 = 0.1 mm apart. The band's area is about 2π × 70² × sin 60° ≈ 26,700
    // mm², and one hole per 0.01 mm² would mean over two million.
    const Case cases[] = {
        {"NaN gap", {.bridgeGapMm = kNaN}, "hsd_hole_layout_failure_bridge_gap"},
        {"infinite gap", {.bridgeGapMm = kInf}, "hsd_hole_layout_failure_bridge_gap"},
        {"NaN radius", {.minRadiusMm = kNaN}, "hsd_hole_layout_failure_min_radius"},
        {"infinite radius", {.maxRadiusMm = kInf}, "hsd_hole_layout_failure_max_radius"},
        {"NaN falloff", {.falloffMm = kNaN}, "hsd_hole_layout_failure_falloff"},
        {"NaN border", {.borderOffsetMm = kNaN}, "hsd_hole_layout_failure_border"},
        {"NaN keep-out point", {.keepOutPoints = {{kNaN, 0.0, 0.0}}}, "hsd_hole_layout_failure_keep_out"},
        {"holes of 0.05 mm without gap", {.minRadiusMm = 0.0, .maxRadiusMm = 0.0, .bridgeGapMm = 0.0},
            "hsd_hole_layout_failure_too_many_fmt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool spiral : {false, true}) {
            HoleParams params = c.params;
            params.spiral = spiral;
            HoleLayoutResult layout;
            ASSERT_NO_THROW(layout = layoutHoles(band, params, nullptr, {}));
            EXPECT_TRUE(layout.points.empty());
            EXPECT_EQ(layout.failure.key, c.reason);
            // This entry point returns just the points, so a refusal shows as an empty list
            // without a reason.
            EXPECT_TRUE(computeHoleLayout(band, params, nullptr, {}).empty());
        }
        const HoleCutJobResult cut = runHoleCut(band, c.params, {}, {}, nullptr);
        EXPECT_FALSE(cut.mesh);
        EXPECT_EQ(cut.failure.key, c.reason) << "the cut gives the layout's reason";
    }
}

TEST(HsdBadInputTest, SeamPinsRefuseSeamsWidthsAndShellsThatAreNotUsable)
{
    auto band = testsupport::lidBand();
    const SeamPolyline seam = testsupport::lidRightSection(band);
    // Also guards the index seam.size() / 2 below, which needs at least one point.
    ASSERT_FALSE(seam.empty());
    SeamPolyline farSeam = seam, infiniteSeam = seam;
    // The good points stay in front of the stray one, so a check of the first points alone would
    // miss it; the infinite one sits mid-seam for the same reason.
    farSeam.push_back({0.0, 0.0, 1e9});
    infiniteSeam[seam.size() / 2][2] = kInf;
    const std::array<double, 3> across {0.0, 1.0, 0.0};
    struct Case {
        const char* name;
        vtkSmartPointer<vtkPolyData> shell;
        SeamPolylines seam;
        std::array<double, 3> normal;
        std::vector<std::array<double, 3>> anchors;
        double cutWidth;
    };
    // Each row spoils one argument of the call that the end of this test makes with good values.
    const Case cases[] = {
        {"NaN cut width", band, {seam}, across, {}, kNaN},
        {"infinite cut width", band, {seam}, across, {}, kInf},
        {"cut width of a kilometre", band, {seam}, across, {}, 1e6},
        {"negative cut width", band, {seam}, across, {}, -1e9},
        {"NaN seam normal", band, {seam}, {kNaN, 1.0, 0.0}, {}, 0.8},
        {"zero seam normal", band, {seam}, {0.0, 0.0, 0.0}, {}, 0.8},
        {"seam point 1e9 mm away", band, {farSeam}, across, {}, 0.8},
        {"infinite seam point", band, {infiniteSeam}, across, {}, 0.8},
        {"NaN anchor", band, {seam}, across, {{kNaN, 0.0, 0.0}}, 0.8},
        {"shell with a NaN point", withPointAt(band, 10, kNaN, 0.0, 0.0), {seam}, across, {}, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nearly all rows share one band, so a call that changed it would also spoil the rows
        // after it.
        const MeshSnapshot before = MeshSnapshot::of(c.shell);
        // Built anew for each row, because the locator must index the same shell that is passed
        // beside it.
        vtkNew<vtkStaticCellLocator> locator;
        locator->SetDataSet(c.shell);
        locator->BuildLocator();
        SeamPinSolids pins;
        ASSERT_NO_THROW(
            pins = buildLidLockCompositionSolids(c.shell, locator, c.seam, c.normal, c.anchors, c.cutWidth));
        EXPECT_TRUE(pins.solids.empty());
        EXPECT_EQ(pins.pinCount, 0);
        EXPECT_FALSE(pins.failure.empty());
        EXPECT_TRUE(MeshSnapshot::of(c.shell) == before);
    }

    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(band);
    locator->BuildLocator();
    // Set before the call, so the builder has to notice the flag without any change during its
    // run.
    std::atomic<bool> cancel {true};
    const SeamPinSolids cancelled
        = buildLidLockCompositionSolids(band, locator, {seam}, across, {}, 0.8, &cancel);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_TRUE(cancelled.solids.empty());
    cancel = false;
    // The control run: the same band, seam, normal and width give pins once the flag is cleared,
    // so the refusals above come from the spoiled arguments.
    EXPECT_GT(buildLidLockCompositionSolids(band, locator, {seam}, across, {}, 0.8, &cancel).pinCount, 0);
}

TEST(HsdBadInputTest, ACancelStopsTheLayoutAndTheCutWithNothingMade)
{
    const auto small = helmetBand();
    std::atomic<bool> cancel {true};
    EXPECT_TRUE(layoutHoles(small, {}, nullptr, {}, &cancel).cancelled);
    const HoleCutJobResult preset = runHoleCut(small, {}, {}, {}, &cancel);
    EXPECT_TRUE(preset.cancelled);
    EXPECT_FALSE(preset.mesh);

    // About 300,000 triangles and thousands of small holes: a second or more
    // of work, cancelled a third of the way through.
    const auto big = helmetBand(1000, 150);
    // Neighbouring centres need just 0.4 + 0.4 + 0.4 = 1.2 mm between the smallest holes and 0.6 +
    // 0.6 + 0.4 = 1.6 mm between the largest, which is what makes the work long enough to
    // interrupt.
    const HoleParams fine {.minRadiusMm = 0.4, .maxRadiusMm = 0.6, .bridgeGapMm = 0.4, .borderOffsetMm = 1.0};
    for (const bool spiral : {false, true}) {
        SCOPED_TRACE(spiral);
        HoleParams params = fine;
        params.spiral = spiral;
        const auto start = std::chrono::steady_clock::now();
        // The uncancelled run has two uses: it times the work on this machine, and it proves that
        // these parameters give holes, so the empty list after the cancel is the cancel's doing.
        ASSERT_FALSE(layoutHoles(big, params, nullptr, {}).points.empty());
        const auto whole
            = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // The flag is still true from the preset checks or the previous pass and must be cleared,
        // or the layout would stop at once and the latency would mean nothing.
        cancel = false;
        HoleLayoutResult layout;
        // The delay follows the measured time: a layout of 1,500 ms is cancelled after 500 ms, on
        // a slow or a fast machine alike.
        const double latency = cancelLatency(static_cast<int>(whole.count() / 3), cancel,
            [&] { layout = layoutHoles(big, params, nullptr, {}, &cancel); });
        EXPECT_TRUE(layout.cancelled);
        EXPECT_TRUE(layout.points.empty());
        std::printf("hole layout (spiral %d) cancel answered in %.3f s\n", spiral ? 1 : 0, latency);
        EXPECT_LT(latency, 5.0); // generous: a loaded machine, not a speed goal
    }
    // Fixed delays, as the whole cut is not timed first: one early and one later in the job. The
    // cut must still be running after 1.5 s, since one that had finished would return a mesh and
    // not report a cancel; keep that in mind when making the band smaller or the holes coarser.
    for (const int delayMs : {100, 1500}) {
        cancel = false;
        HoleCutJobResult cut;
        const double latency
            = cancelLatency(delayMs, cancel, [&] { cut = runHoleCut(big, fine, {}, {}, &cancel); });
        EXPECT_TRUE(cut.cancelled);
        EXPECT_FALSE(cut.mesh);
        std::printf("hole cut cancel after %d ms answered in %.3f s\n", delayMs, latency);
        EXPECT_LT(latency, 5.0);
    }
}

} // namespace

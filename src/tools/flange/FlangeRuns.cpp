/*
 * Cuts a boundary loop into runs by angular region and turns each run into the settings the flange
 * sweep reads. extractRuns computes point normals, looks up each loop point's region by angle,
 * groups neighbouring points of one region and has makeRun copy points, normals and region values
 * into a run. Gaps between regions become transitions whose values blend from one neighbour to the
 * other. Which run ends are free is decided last, because that compares each run with its
 * neighbours in the finished list. buildRunProfile then works on one run at a time and relies on
 * those flags for its fades.
 */
#include "tools/flange/FlangeRuns.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/Vec3Math.h"

#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

using geom::vec3::distance;
using RunPoint = RunExtraction::Point;

constexpr std::array<std::uint8_t, 3> kNoRegionColour {80, 160, 255};

// Angles into [0, 360) (wrapStart) or (0, 360] for an end (wrapEnd; 0 stays
// 0) by one fmod, so a huge angle takes no more steps than a small one.
double wrapStart(double a)
{
    // fmod keeps the sign, so -30 stays -30 here and becomes 330 below. A tiny negative value can
    // round up to exactly 360 after the shift, which the return folds to 0.
    a = std::fmod(a, 360.0);
    if (a < 0.0)
        a += 360.0;
    return a >= 360.0 ? 0.0 : a;
}

// Values already in [0, 360] pass unchanged, so an end of 360 stays 360. Otherwise 400 gives 40,
// -30 gives 330, and a multiple such as 720 gives 360 rather than 0.
double wrapEnd(double a)
{
    if (a >= 0.0 && a <= 360.0)
        return a;
    if (a < 0.0) {
        a = std::fmod(a, 360.0);
        return a < 0.0 ? a + 360.0 : a;
    }
    a = std::fmod(a, 360.0);
    return a == 0.0 ? 360.0 : a;
}

std::array<std::uint8_t, 3> regionColour(const EdgeRegion& r)
{
    // Keeps the low 8 bits of each channel and does not clamp: 300 becomes 44.
    return {static_cast<std::uint8_t>(r.red & 0xFF), static_cast<std::uint8_t>(r.green & 0xFF),
        static_cast<std::uint8_t>(r.blue & 0xFF)};
}

/// Smooth blend a -> b along t (smoothstep), as transitions carry it.
RunExtraction::Along blendAlong(double a, double b)
{
    // The end values are captured by copy, so the function outlives the regions it came from. From
    // 10 to 20, t = 0.25 gives 10 + 10 * 0.0625 * 2.5 = 11.5625, and t = 0.5 gives the mean, 15.
    return [a, b](double t) {
        t = std::clamp(t, 0.0, 1.0);
        return a + (b - a) * t * t * (3.0 - 2.0 * t);
    };
}

// What all runs of one extractRuns call share. It holds raw pointers and a reference, so it must
// not outlive that call.
struct RunInputs {
    vtkPolyData* mesh;
    vtkDataArray* normals;
    const std::vector<EdgeRegion>& regions;
    bool wholeLoop;
};

// Appends one run for `ids`, or nothing when fewer than three distinct neighbouring points remain.
// Ordinary runs pass empty `along` functions; a transition must pass all five, since they are
// called here and an empty std::function throws.
void makeRun(std::vector<RunExtraction>& runs, const RunInputs& in, int regionIndex,
    std::vector<std::int64_t> ids, bool transition, std::array<std::uint8_t, 3> colour,
    std::array<RunExtraction::Along, 5> along)
{
    // Repeated neighbours would give segments of length zero. Only adjacent repeats go; a point
    // the loop visits again later stays. A last id equal to the first is dropped too, as `closed`
    // already expresses that joint.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.size() >= 3 && ids.front() == ids.back())
        ids.pop_back();
    if (ids.size() < 3)
        return;
    RunExtraction run;
    run.regionIndex = regionIndex;
    run.color = colour;
    run.transition = transition;
    run.closed = transition ? false : in.wholeLoop;
    run.bendingProfile = ControlCurve {};
    // Wide limits stand in for a run without a region; a region's own limits replace them below.
    run.bendingProfile.yMin = -1e30;
    run.bendingProfile.yMax = 1e30;
    if (regionIndex >= 0 && regionIndex < static_cast<int>(in.regions.size())) {
        const EdgeRegion& r = in.regions[static_cast<std::size_t>(regionIndex)];
        run.flareAngleDeg = r.flareAngle;
        run.curveAngleDeg = r.curveAngle;
        run.extensionLengthMm = r.extensionLength;
        run.wallThicknessMm = r.wallThickness;
        run.chamferRadiusMm = r.chamferRadius;
        run.bendingProfile.points = r.bendingProfile.points;
        run.bendingProfile.yMin = r.bendingProfile.yMin;
        run.bendingProfile.yMax = r.bendingProfile.yMax;
        run.fillTransition = r.fillTransition;
    }
    // A transition joins a run at both ends, so neither end is free. Its constants are the blends
    // at mid-run, the mean of both neighbours: flare angles 30 and 50 give 40.
    if (transition) {
        run.startOpen = run.endOpen = false;
        run.fillTransition = true;
        run.flareAngleDeg = along[0](0.5);
        run.curveAngleDeg = along[1](0.5);
        run.extensionLengthMm = along[2](0.5);
        run.wallThicknessMm = along[3](0.5);
        run.chamferRadiusMm = along[4](0.5);
        run.flareAlong = along[0];
        run.curveAlong = along[1];
        run.extensionAlong = along[2];
        run.wallAlong = along[3];
        run.chamferAlong = along[4];
    }
    run.bendingProfile.periodic = false;
    const vtkIdType normalCount = in.normals->GetNumberOfTuples();
    for (std::int64_t id : ids) {
        RunPoint p;
        in.mesh->GetPoint(static_cast<vtkIdType>(id), p.data());
        run.points.push_back(p);
        // Fallback for an id without a normal tuple, so that normals stay one per point.
        RunPoint n {0.0, 0.0, 1.0};
        if (id >= 0 && id < normalCount)
            in.normals->GetTuple(static_cast<vtkIdType>(id), n.data());
        run.normals.push_back(n);
    }
    runs.push_back(std::move(run));
}

// Consecutive loop points with the same region index; -1 marks a gap.
struct Group {
    int region;
    std::vector<std::int64_t> ids;
};

// The distance above which two run ends count as separated: the largest of a small share of the
// mesh diagonal, the closing gap and 2.5 times the median segment length. Segments of 0.2, 0.4 and
// 1.0 give a median of 0.4 and so 1.0 for that last term. Neighbouring regions share no point, so
// an ordinary step of one segment between them must stay below it.
double freeEndThreshold(vtkPolyData* mesh, double closingGap, const std::vector<RunExtraction>& runs)
{
    double bounds[6];
    mesh->GetBounds(bounds);
    const double diagonal = std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0])
        + (bounds[3] - bounds[2]) * (bounds[3] - bounds[2])
        + (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
    std::vector<double> lengths;
    for (const auto& run : runs)
        for (std::size_t i = 1; i < run.points.size(); ++i)
            lengths.push_back(distance(run.points[i - 1], run.points[i]));
    double median = 1e-6;
    if (!lengths.empty()) {
        std::sort(lengths.begin(), lengths.end());
        median = std::max(1e-6, lengths[lengths.size() / 2] * 2.5);
    }
    return std::max({diagonal * 1e-5, closingGap, median});
}

} // namespace

// Splitting must stay off: it duplicates points along sharp edges, while makeRun looks normals up
// by the mesh's own point ids.
void flange::setUpPointNormals(vtkPolyDataNormals& filter)
{
    filter.ComputePointNormalsOn();
    filter.ComputeCellNormalsOff();
    filter.SplittingOff();
    filter.ConsistencyOn();
    filter.AutoOrientNormalsOn();
    filter.FlipNormalsOff();
}

// Expects `a` already in [0, 360), as it is not wrapped here. Where regions overlap, the earlier
// one in the list wins.
int regionIndexForAngle(const std::vector<EdgeRegion>& regions, double a)
{
    if (!std::isfinite(a))
        return -1;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        if (!std::isfinite(regions[i].startAngle) || !std::isfinite(regions[i].endAngle))
            continue;
        double span = regions[i].endAngle - regions[i].startAngle;
        if (span < 0.0)
            span += 360.0;
        // Full circles are caught before wrapping: 10 to 370 would wrap to 10 to 10 and match
        // nothing.
        if (span >= 359.999999)
            return static_cast<int>(i);
        const double start = wrapStart(regions[i].startAngle);
        const double end = wrapEnd(regions[i].endAngle);
        bool match = false;
        // The region crosses 0: 350 to 370 wraps to 350 to 10, and angle 5 matches through the
        // second half of the test. Otherwise ranges are half open, so with 0 to 90 and 90 to 180
        // the angle 90 belongs only to the second. An end at 360 needs no upper bound.
        if (end < start)
            match = a >= start || a < end;
        else if (end >= 359.999999999)
            match = a >= start;
        else
            match = start <= a && a < end;
        if (match)
            return static_cast<int>(i);
    }
    return -1;
}

std::vector<RunExtraction> extractRuns(vtkPolyData* mesh, const std::vector<std::int64_t>& loop,
    const std::vector<std::map<double, std::int64_t>>& angleMaps, const std::vector<EdgeRegion>& regions)
{
    std::vector<RunExtraction> runs;
    if (!mesh || !mesh->GetPoints() || loop.size() < 3 || !geom::pointsUsable(mesh))
        return runs;
    const vtkIdType pointCount = mesh->GetNumberOfPoints();
    // Checked once up front, because the ids are used below to read points without another test.
    if (std::any_of(loop.begin(), loop.end(), [&](std::int64_t id) { return id < 0 || id >= pointCount; }))
        return runs;
    auto normalsFilter = vtkSmartPointer<vtkPolyDataNormals>::New();
    normalsFilter->SetInputData(mesh);
    flange::setUpPointNormals(*normalsFilter);
    normalsFilter->Update();
    // This array belongs to the filter's output, so the filter has to stay alive until the last
    // run is made.
    vtkDataArray* normals = normalsFilter->GetOutput()->GetPointData()->GetNormals();
    if (!normals)
        return runs;

    // The angle map turned round, id to angle. An id listed under several angles keeps the
    // largest, since the map is walked in ascending order. Loop points missing from it count as
    // gap points.
    std::unordered_map<std::int64_t, double> angleOf;
    if (!angleMaps.empty())
        for (const auto& [angle, id] : angleMaps.front())
            angleOf[id] = angle;
    auto regionOf = [&](std::int64_t id) {
        auto it = angleOf.find(id);
        return it == angleOf.end() ? -1 : regionIndexForAngle(regions, it->second);
    };

    std::vector<Group> groups;
    if (regions.empty()) {
        groups.push_back({-1, loop});
    } else {
        for (std::int64_t id : loop) {
            const int region = regionOf(id);
            if (groups.empty() || groups.back().region != region)
                groups.push_back({region, {}});
            groups.back().ids.push_back(id);
        }
        // The loop may start in the middle of a region. With regions 0, 0, 1, 1, 0 along the loop,
        // the last group continues into the first, so its ids go in front to keep loop order.
        if (groups.size() > 1 && groups.front().region == groups.back().region) {
            std::vector<std::int64_t> joined = groups.back().ids;
            joined.insert(joined.end(), groups.front().ids.begin(), groups.front().ids.end());
            groups.front().ids = std::move(joined);
            groups.pop_back();
        }
    }
    RunPoint first;
    RunPoint last;
    mesh->GetPoint(static_cast<vtkIdType>(loop.front()), first.data());
    mesh->GetPoint(static_cast<vtkIdType>(loop.back()), last.data());
    const double closingGap = 4.0 * distance(first, last);
    // Only a single group holding every loop point makes a closed run.
    const bool wholeLoop = groups.size() == 1 && groups.front().ids.size() == loop.size();
    const RunInputs inputs {mesh, normals, regions, wholeLoop};
    const int regionCount = static_cast<int>(regions.size());
    const auto groupCount = static_cast<int>(groups.size());

    for (int g = 0; g < groupCount; ++g) {
        const Group& group = groups[static_cast<std::size_t>(g)];
        if (group.region >= 0) {
            const auto colour = group.region < regionCount
                ? regionColour(regions[static_cast<std::size_t>(group.region)])
                : kNoRegionColour;
            makeRun(runs, inputs, group.region, group.ids, false, colour, {});
            continue;
        }
        if (regions.empty()) {
            makeRun(runs, inputs, -1, group.ids, false, kNoRegionColour, {});
            continue;
        }
        // Looks for the nearest group with a region on either side, cyclically. With one region
        // and one gap, both searches find the same group. A loop with no point in any region finds
        // none and yields no runs.
        int before = -1;
        int after = -1;
        for (int k = 1; k < groupCount && before < 0; ++k)
            if (groups[static_cast<std::size_t>((g - k + groupCount) % groupCount)].region >= 0)
                before = (g - k + groupCount) % groupCount;
        for (int k = 1; k < groupCount && after < 0; ++k)
            if (groups[static_cast<std::size_t>((g + k) % groupCount)].region >= 0)
                after = (g + k) % groupCount;
        if (before < 0 || after < 0)
            continue;
        const Group& a = groups[static_cast<std::size_t>(before)];
        const Group& b = groups[static_cast<std::size_t>(after)];
        if (a.region >= regionCount || b.region >= regionCount || a.ids.empty() || b.ids.empty())
            continue;
        const EdgeRegion& ra = regions[static_cast<std::size_t>(a.region)];
        const EdgeRegion& rb = regions[static_cast<std::size_t>(b.region)];
        // The gap borrows the last point before it and the first point after it, so the transition
        // meets its neighbours exactly and even a gap of one point reaches the three that makeRun
        // needs.
        std::vector<std::int64_t> ids {a.ids.back()};
        ids.insert(ids.end(), group.ids.begin(), group.ids.end());
        ids.push_back(b.ids.front());
        const std::array<std::uint8_t, 3> colour {
            static_cast<std::uint8_t>(((ra.red & 0xFF) + (rb.red & 0xFF)) / 2),
            static_cast<std::uint8_t>(((ra.green & 0xFF) + (rb.green & 0xFF)) / 2),
            static_cast<std::uint8_t>(((ra.blue & 0xFF) + (rb.blue & 0xFF)) / 2)};
        makeRun(runs, inputs, -1, std::move(ids), true, colour,
            {blendAlong(ra.flareAngle, rb.flareAngle), blendAlong(ra.curveAngle, rb.curveAngle),
                blendAlong(ra.extensionLength, rb.extensionLength),
                blendAlong(ra.wallThickness, rb.wallThickness),
                blendAlong(ra.chamferRadius, rb.chamferRadius)});
    }
    if (runs.empty())
        return runs;

    // Measured over all runs, so it has to wait until the list is complete.
    const double threshold = freeEndThreshold(mesh, closingGap, runs);
    const std::size_t n = runs.size();
    for (std::size_t i = 0; i < n; ++i) {
        RunExtraction& run = runs[i];
        if (run.closed || run.transition) {
            run.startOpen = run.endOpen = false;
            continue;
        }
        // The first run's predecessor is the last run, as the loop is cyclic. A lone run that is
        // not closed has no neighbour to compare with and keeps both ends free, the defaults.
        if (i == 0) {
            if (n > 1)
                run.startOpen = threshold < distance(run.points.front(), runs[n - 1].points.back());
            if (n > 1)
                run.endOpen = threshold < distance(run.points.back(), runs[1].points.front());
            continue;
        }
        run.startOpen = threshold < distance(run.points.front(), runs[i - 1].points.back());
        run.endOpen = threshold < distance(run.points.back(), runs[(i + 1) % n].points.front());
    }
    return runs;
}

RunProfile buildRunProfile(const FlangeProfileConfig& config, const RunExtraction& run)
{
    RunProfile profile;
    profile.config = config;
    const bool anyFunction
        = run.flareAlong || run.curveAlong || run.extensionAlong || run.wallAlong || run.chamferAlong;
    // Other runs, such as the whole loop without regions, keep the values of `config`.
    if (run.transition || run.regionIndex >= 0 || anyFunction) {
        profile.config.flareAngleDeg = run.flareAngleDeg;
        profile.config.curveAngleDeg = run.curveAngleDeg;
        profile.config.extensionLengthMm = run.extensionLengthMm;
        profile.config.wallThicknessMm = run.wallThicknessMm;
        profile.config.chamferRadiusMm = run.chamferRadiusMm;
        profile.fields.flareAlong = run.flareAlong;
        profile.fields.curveAlong = run.curveAlong;
        profile.fields.extensionAlong = run.extensionAlong;
        profile.fields.wallAlong = run.wallAlong;
        profile.fields.chamferAlong = run.chamferAlong;
    }
    const auto& pts = run.bendingProfile.points;
    bool varies = false;
    if (pts.size() >= 2)
        for (const auto& p : pts)
            varies = varies || std::abs(p.second - pts.front().second) > 1e-6;
    // The curve is copied into the function, so the profile does not depend on `run` staying
    // alive. Heights within 1e-6 of the first count as flat: 2.0 and 2.0 give a constant 2.0, and
    // values all within 1e-9 of 0 leave `height` empty.
    if (varies) {
        ControlCurve curve = run.bendingProfile;
        profile.fields.height = [curve](double v) { return curve.valueAt(v); };
    } else {
        for (const auto& p : pts) {
            if (std::abs(p.second) > 1e-9) {
                const double constant = p.second;
                profile.fields.height = [constant](double) { return constant; };
                break;
            }
        }
    }
    if (!run.closed && !run.transition) {
        // At most half the run per end, so two fades can meet in the middle but not overlap: a
        // fraction of 0.8 becomes 0.5. Closed runs and transitions keep 0 and do not fade.
        const double f = std::clamp(config.taperFraction, 0.0, 0.5);
        profile.fields.taperStart = run.startOpen ? f : 0.0;
        profile.fields.taperEnd = run.endOpen ? f : 0.0;
    }
    return profile;
}

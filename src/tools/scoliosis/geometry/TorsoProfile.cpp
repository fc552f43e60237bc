#include "tools/scoliosis/geometry/TorsoProfile.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/OrderStatistic.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/SpineCurveFit.h"
#include "tools/scoliosis/geometry/TorsoInputChecks.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>

namespace scoliosis {

namespace {

constexpr double kProfileRadToDeg = 180.0 / std::numbers::pi;
/// Width of a column of the back profile of a section, mm.
constexpr double kRotationColumnMm = 2.5;
/// Half-width of the local fit across the back profile's columns, mm.
constexpr double kRotationSmoothingMm = 12.5;
/// Half-width of the fit of the sections' rotation along the height, mm.
constexpr double kRotationAlongHeightMm = 45.0;

void setError(std::string* error, const char* key)
{
    if (error && key)
        *error = key;
}

/// The x of the spine line (top point first) at height z: held beyond its
/// ends, linear within the first segment from the top that encloses z.
double spineXAt(const std::vector<Vec3>& line, double z)
{
    if (line.empty())
        return 0.0;
    if (z >= line.front()[2])
        return line.front()[0];
    if (line.size() < 2 || z <= line.back()[2])
        return line.back()[0];
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        const Vec3& upper = line[k];
        const Vec3& lower = line[k + 1];
        if (z < std::min(upper[2], lower[2]) || z > std::max(upper[2], lower[2]))
            continue;
        const double span = upper[2] - lower[2];
        const double t = std::abs(span) > 1e-9 ? (z - lower[2]) / span : 0.5;
        return lower[0] + t * (upper[0] - lower[0]);
    }
    return line.back()[0];
}

/// The rule shared by the profile lookups: the first sample's values at or
/// below its height, the last one's at or above, linear in between (one
/// bisection serves all the values read).
template <std::size_t N, typename Values>
std::array<double, N> interpolateProfile(const TorsoProfile& profile, double z, Values values)
{
    if (!(z > profile.front().z))
        return values(profile.front());
    if (!(z < profile.back().z))
        return values(profile.back());
    const auto upper = std::lower_bound(profile.begin(), profile.end(), z,
        [](const ProfileSample& s, double height) { return s.z < height; });
    const ProfileSample& b = *upper;
    const ProfileSample& a = *(upper - 1);
    const double t = b.z - a.z > 1e-9 ? (z - a.z) / (b.z - a.z) : 0.0;
    std::array<double, N> va = values(a);
    const std::array<double, N> vb = values(b);
    for (std::size_t k = 0; k < N; ++k)
        va[k] += t * (vb[k] - va[k]);
    return va;
}

/// Per bin of the profile: point count, and the y range of its points near the spine.
struct ProfileBin {
    vtkIdType count = 0;
    double minY = 0.0;
    double maxY = 0.0;
    bool nearSpine = false;
};

} // namespace

void sliceTorsoContours(vtkPolyData* scan, const TorsoLandmarks& landmarks, std::vector<SectionBand>& bands,
    std::vector<double>& heights, double step, std::string* error)
{
    bands.clear();
    heights.clear();
    const CheckedScan checked = checkedScan(scan);
    setError(error, checked.error);
    if (!checked.mesh || !landmarks.ready)
        return;
    sliceTorsoContours(HeightBuckets(checked.mesh), landmarks, bands, heights, step);
}

void sliceTorsoContours(const HeightBuckets& buckets, const TorsoLandmarks& landmarks,
    std::vector<SectionBand>& bands, std::vector<double>& heights, double step)
{
    bands.clear();
    heights.clear();
    if (buckets.empty() || !landmarks.ready)
        return;
    const double d = landmarks.c7[2] - landmarks.s1[2];
    if (!(d >= 50.0) || d > geom::kMaxExtentMm)
        return;
    const double lo = landmarks.s1[2] + 0.12 * d;
    const double hi = landmarks.c7[2] - 0.12 * d;
    const double spacing = step >= 2.0 && std::isfinite(step) ? step : 15.0;
    SectionBand band;
    for (int k = 0;; ++k) {
        const double z = lo + spacing * k;
        if (!(z <= hi))
            break;
        buckets.pointsNear(z, 3.0, band);
        if (band.size() >= 10) {
            bands.push_back(band);
            heights.push_back(z);
        }
    }
}

SectionRotation sectionRotation(const SectionBand& band, double z)
{
    SectionRotation r;
    r.z = z;
    if (band.size() < 10)
        return r;
    double mx = 0.0, my = 0.0;
    for (const Vec3& p : band) {
        mx += p[0];
        my += p[1];
    }
    mx /= static_cast<double>(band.size());
    my /= static_cast<double>(band.size());
    // The back of the band as a profile across it: the median y of the back
    // points per column (one noisy or stray point does not move it), then a
    // robust local quadratic across the columns, so that each side's most
    // posterior point is that of the surface and not of the scanner's noise.
    std::map<long, std::vector<double>> columns;
    for (const Vec3& p : band)
        if (p[1] < my)
            columns[std::lround((p[0] - mx) / kRotationColumnMm)].push_back(p[1]);
    std::vector<double> xs, ys;
    xs.reserve(columns.size());
    ys.reserve(columns.size());
    for (const auto& [column, v] : columns) {
        xs.push_back(mx + kRotationColumnMm * static_cast<double>(column));
        ys.push_back(geom::medianOf(v));
    }
    const std::vector<double> back = robustLocalQuadratic(xs, ys, kRotationSmoothingMm, 2);
    int right = -1, left = -1;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const auto k = static_cast<int>(i);
        if (xs[i] >= mx + 15.0 && (right < 0 || back[i] < back[static_cast<std::size_t>(right)]))
            right = k;
        if (xs[i] <= mx - 15.0 && (left < 0 || back[i] < back[static_cast<std::size_t>(left)]))
            left = k;
    }
    if (right < 0 || left < 0)
        return r;
    const double yRight = back[static_cast<std::size_t>(right)], yLeft = back[static_cast<std::size_t>(left)];
    const double dx = std::abs(xs[static_cast<std::size_t>(right)] - xs[static_cast<std::size_t>(left)]);
    if (dx < 10.0)
        return r;
    r.humpHeight = std::abs(yRight - yLeft);
    r.angle = std::atan2(r.humpHeight, dx) * kProfileRadToDeg;
    r.rightProminent = yRight < yLeft;
    r.found = true;
    return r;
}

SectionRotation maxSectionRotation(const std::vector<SectionBand>& bands, const std::vector<double>& heights)
{
    const std::size_t n = std::min(bands.size(), heights.size());
    std::vector<SectionRotation> measured;
    std::vector<double> zs, angles, humps;
    for (std::size_t i = 0; i < n; ++i) {
        const SectionRotation r = sectionRotation(bands[i], heights[i]);
        if (!r.found)
            continue;
        measured.push_back(r);
        zs.push_back(r.z);
        angles.push_back(r.rightProminent ? r.angle : -r.angle);
        humps.push_back(r.rightProminent ? r.humpHeight : -r.humpHeight);
    }
    // The turn of the trunk changes over vertebrae, not from one section to
    // the next: the signed angles and humps are fitted along the height as
    // the spine line is, so the largest is that of the back and not the
    // largest excursion of the noise.
    if (zs.size() >= 3) {
        angles = robustLocalQuadratic(zs, angles, kRotationAlongHeightMm, 2);
        humps = robustLocalQuadratic(zs, humps, kRotationAlongHeightMm, 2);
    }
    SectionRotation best;
    for (std::size_t i = 0; i < measured.size(); ++i) {
        if (!(std::abs(angles[i]) > best.angle))
            continue;
        best = measured[i];
        best.angle = std::abs(angles[i]);
        best.humpHeight = std::abs(humps[i]);
        best.rightProminent = angles[i] > 0.0;
    }
    return best;
}

std::vector<RotationSample> sectionRotationProfile(
    vtkPolyData* scan, const TorsoLandmarks& landmarks, std::string* error)
{
    std::vector<SectionBand> bands;
    std::vector<double> heights;
    sliceTorsoContours(scan, landmarks, bands, heights, 15.0, error);
    const std::vector<Vec3> line = spineLine(landmarks);
    std::vector<RotationSample> samples;
    for (std::size_t i = 0; i < std::min(bands.size(), heights.size()); ++i) {
        const SectionRotation r = sectionRotation(bands[i], heights[i]);
        if (!r.found)
            continue;
        RotationSample sample;
        sample.z = heights[i];
        double nearest = 0.0;
        for (std::size_t k = 0; k < line.size(); ++k) {
            const double d = std::abs(line[k][2] - heights[i]);
            if (k == 0 || d < nearest) {
                nearest = d;
                sample.level = static_cast<int>(k);
            }
        }
        sample.angle = r.rightProminent ? r.angle : -r.angle;
        samples.push_back(sample);
    }
    return samples;
}

TorsoProfile buildTorsoProfile(
    vtkPolyData* scan, const TorsoLandmarks& landmarks, double step, std::string* error)
{
    const CheckedScan checked = checkedScan(scan);
    setError(error, checked.error);
    vtkPolyData* mesh = checked.mesh;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return {};
    const double s = geom::clampFinite(step, 2.0, geom::kMaxExtentMm, 2.0);
    double bounds[6];
    mesh->GetPoints()->GetBounds(bounds);
    const double zMin = bounds[4];
    const auto binCount = static_cast<std::size_t>(std::max(std::ceil((bounds[5] - zMin) / s), 1.0));
    const auto binCentre = [&](std::size_t b) { return zMin + (static_cast<double>(b) + 0.5) * s; };

    const std::vector<Vec3> line = spineLine(landmarks);
    std::vector<double> spineX(binCount);
    for (std::size_t b = 0; b < binCount; ++b)
        spineX[b] = spineXAt(line, binCentre(b));

    // One pass over the points: bins, counts and the y range near the spine,
    // with each point's x and y kept in bin order for the radius.
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<std::size_t> binOf(static_cast<std::size_t>(n));
    std::vector<std::array<double, 2>> xy(static_cast<std::size_t>(n));
    std::vector<ProfileBin> bins(binCount);
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        const auto raw = static_cast<long long>((p[2] - zMin) / s);
        const auto b
            = static_cast<std::size_t>(std::clamp<long long>(raw, 0, static_cast<long long>(binCount) - 1));
        binOf[static_cast<std::size_t>(i)] = b;
        xy[static_cast<std::size_t>(i)] = {p[0], p[1]};
        ProfileBin& bin = bins[b];
        ++bin.count;
        if (std::abs(p[0] - spineX[b]) <= 40.0) {
            bin.minY = bin.nearSpine ? std::min(bin.minY, p[1]) : p[1];
            bin.maxY = bin.nearSpine ? std::max(bin.maxY, p[1]) : p[1];
            bin.nearSpine = true;
        }
    }
    std::vector<std::size_t> first(binCount + 1, 0);
    for (std::size_t b = 0; b < binCount; ++b)
        first[b + 1] = first[b] + static_cast<std::size_t>(bins[b].count);
    std::vector<std::array<double, 2>> sorted(xy.size());
    std::vector<std::size_t> next(first.begin(), first.end() - 1);
    for (std::size_t i = 0; i < xy.size(); ++i)
        sorted[next[binOf[i]]++] = xy[i];

    TorsoProfile profile;
    std::vector<double> distances;
    for (std::size_t b = 0; b < binCount; ++b) {
        if (bins[b].count < 8)
            continue;
        ProfileSample sample;
        sample.z = binCentre(b);
        sample.centerX = spineX[b];
        sample.centerY = bins[b].nearSpine ? 0.5 * (bins[b].minY + bins[b].maxY) : 0.0;
        distances.clear();
        for (std::size_t i = first[b]; i < first[b + 1]; ++i)
            distances.push_back(std::hypot(sorted[i][0] - sample.centerX, sorted[i][1] - sample.centerY));
        const auto median = distances.begin() + static_cast<std::ptrdiff_t>(distances.size() / 2);
        std::nth_element(distances.begin(), median, distances.end());
        sample.radius = std::max(20.0, *median);
        profile.push_back(sample);
    }
    if (profile.size() >= 3) {
        const TorsoProfile raw = profile;
        for (std::size_t i = 1; i + 1 < profile.size(); ++i) {
            profile[i].centerX = 0.25 * raw[i - 1].centerX + 0.5 * raw[i].centerX + 0.25 * raw[i + 1].centerX;
            profile[i].centerY = 0.25 * raw[i - 1].centerY + 0.5 * raw[i].centerY + 0.25 * raw[i + 1].centerY;
            profile[i].radius = 0.25 * raw[i - 1].radius + 0.5 * raw[i].radius + 0.25 * raw[i + 1].radius;
        }
    }
    return profile;
}

void profileCenterAt(const TorsoProfile& profile, double& x, double& y, double z)
{
    if (profile.empty()) {
        x = 0.0;
        y = 0.0;
        return;
    }
    const auto centre = interpolateProfile<2>(profile, z, [](const ProfileSample& s) {
        return std::array<double, 2> {s.centerX, s.centerY};
    });
    x = centre[0];
    y = centre[1];
}

double profileRadiusAt(const TorsoProfile& profile, double z)
{
    if (profile.empty())
        return 120.0;
    return interpolateProfile<1>(
        profile, z, [](const ProfileSample& s) { return std::array<double, 1> {s.radius}; })[0];
}

double profileAngleAt(const TorsoProfile& profile, const Vec3& p)
{
    double cx = 0.0, cy = 0.0;
    profileCenterAt(profile, cx, cy, p[2]);
    return std::atan2(p[1] - cy, p[0] - cx) * kProfileRadToDeg;
}

double profileDistance(const TorsoProfile& profile, const Vec3& p)
{
    double cx = 0.0, cy = 0.0;
    profileCenterAt(profile, cx, cy, p[2]);
    return std::hypot(p[0] - cx, p[1] - cy);
}

} // namespace scoliosis

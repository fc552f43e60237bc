#include "tools/scoliosis/geometry/LandmarkEstimation.h"

#include "scene/GeometryInputChecks.h"
#include "tools/scoliosis/geometry/SpineCurveFit.h"
#include "tools/scoliosis/geometry/TorsoInputChecks.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace scoliosis {

namespace {

/// Which extreme of a section a landmark is.
enum class Extreme { Anterior, Posterior, Leftmost, Rightmost };

double extremeKey(const Vec3& p, Extreme extreme)
{
    switch (extreme) {
    case Extreme::Anterior:
        return -p[1];
    case Extreme::Posterior:
        return p[1];
    case Extreme::Leftmost:
        return p[0];
    case Extreme::Rightmost:
        return -p[0];
    }
    return 0.0;
}

/// The first point of `section` within `xLo` .. `xHi` with the extreme value
/// (a later point replaces it only when strictly better); null when none.
const Vec3* extremePoint(const std::vector<Vec3>& section, double xLo, double xHi, Extreme extreme)
{
    const Vec3* best = nullptr;
    double bestKey = 0.0;
    for (const Vec3& p : section) {
        if (p[0] < xLo || p[0] > xHi)
            continue;
        const double key = extremeKey(p, extreme);
        if (!best || key < bestKey) {
            best = &p;
            bestKey = key;
        }
    }
    return best;
}

constexpr double kAnyX = 1e300;

/// One row of the landmark table: the clicked landmark when placed, else the
/// extreme of the section at `h` (half-width 5) among the points whose x lies
/// in `xLo` .. `xHi`, else `fallback` at height `h`.
struct SectionSearch {
    const HeightBuckets& buckets;
    const LandmarkSet& clicked;
    std::vector<Vec3>& section;

    Vec3 find(
        const LandmarkIndex* landmark, double h, double xLo, double xHi, Extreme extreme, Vec3 fallback) const
    {
        if (landmark && clicked.isPlaced(*landmark))
            return clicked.at(*landmark);
        buckets.pointsNear(h, 5.0, section);
        if (const Vec3* p = extremePoint(section, xLo, xHi, extreme))
            return *p;
        fallback[2] = h;
        return fallback;
    }
    Vec3 find(LandmarkIndex landmark, double h, double xLo, double xHi, Extreme extreme, Vec3 fallback) const
    {
        return find(&landmark, h, xLo, xHi, extreme, fallback);
    }
    Vec3 find(double h, double xLo, double xHi, Extreme extreme, Vec3 fallback) const
    {
        return find(nullptr, h, xLo, xHi, extreme, fallback);
    }
};

/// S1: the midline valley of the back 10 mm above the ASIS, else its most
/// posterior point within 30 mm of the midline, else (0, -80, h).
Vec3 findS1(const HeightBuckets& buckets, double h, std::vector<Vec3>& section)
{
    buckets.pointsNear(h, 5.0, section);
    Vec3 s1 {};
    if (spinalGroovePoint(section, s1, 0.0, h))
        return s1;
    if (const Vec3* p = extremePoint(section, -30.0, 30.0, Extreme::Posterior))
        return *p;
    return {0.0, -80.0, h};
}

/// The landmarks of the section table, in its order (the PSIS and scapula
/// fallbacks use S1).
void estimateSectionLandmarks(const HeightBuckets& buckets, const LandmarkSet& clicked, TorsoLandmarks& out)
{
    std::vector<Vec3> section;
    section.reserve(8192);
    const SectionSearch search {buckets, clicked, section};
    const double m = 0.5 * (out.asisLeft[2] + out.asisRight[2]);
    const double h = out.c7[2] - m;
    const double zMin = buckets.zMin(), zMax = buckets.zMax();
    using L = LandmarkIndex;
    using E = Extreme;

    const double pubisZ = std::max(zMin + 8.0, m - 0.16 * h);
    const double asisY = 0.5 * (out.asisLeft[1] + out.asisRight[1]);
    out.pubis = search.find(L::Pubis, pubisZ, -25.0, 25.0, E::Anterior, {0.0, asisY, 0.0});
    out.s1 = findS1(buckets, m + 10.0, section);
    out.psisLeft = search.find(m + 25.0, -50.0, -20.0, E::Posterior, {-35.0, out.s1[1], 0.0});
    out.psisRight = search.find(m + 25.0, 20.0, 50.0, E::Posterior, {35.0, out.s1[1], 0.0});

    const double crestZ = std::min(zMax - 8.0, m + std::min(0.14 * h, 55.0));
    out.crestLeft
        = search.find(L::CrestLeft, crestZ, -kAnyX, kAnyX, E::Leftmost, {out.asisLeft[0] - 10.0, 0.0, 0.0});
    out.crestRight = search.find(
        L::CrestRight, crestZ, -kAnyX, kAnyX, E::Rightmost, {out.asisRight[0] + 10.0, 0.0, 0.0});
    const double trochanterZ = std::max(zMin + 8.0, m - std::min(0.28 * h, 110.0));
    out.trochanterLeft = search.find(
        L::TrochanterLeft, trochanterZ, -kAnyX, kAnyX, E::Leftmost, {out.asisLeft[0] - 20.0, -10.0, 0.0});
    out.trochanterRight = search.find(
        L::TrochanterRight, trochanterZ, -kAnyX, kAnyX, E::Rightmost, {out.asisRight[0] + 20.0, -10.0, 0.0});
    const double axillaZ = std::min(zMax - 8.0, out.c7[2] - 0.2 * h);
    out.axillaLeft
        = search.find(L::AxillaLeft, axillaZ, -kAnyX, kAnyX, E::Leftmost, {out.asisLeft[0], 0.0, 0.0});
    out.axillaRight
        = search.find(L::AxillaRight, axillaZ, -kAnyX, kAnyX, E::Rightmost, {out.asisRight[0], 0.0, 0.0});

    const double scapulaZ = out.c7[2] - 0.42 * h;
    out.scapulaLeft = search.find(scapulaZ, -95.0, -45.0, E::Posterior, {-70.0, out.s1[1], 0.0});
    out.scapulaRight = search.find(scapulaZ, 45.0, 95.0, E::Posterior, {70.0, out.s1[1], 0.0});
    out.xiphoid = search.find(m + 0.55 * h, -25.0, 25.0, E::Anterior, {0.0, 80.0, 0.0});
    out.upperFront = search.find(out.c7[2] - 20.0, -25.0, 25.0, E::Anterior, {0.0, 40.0, 0.0});
}

/// The groove of the back, traced upwards from S1 to C7 through rows 5 mm
/// apart: the cheapest path through 65 columns of 2.5 mm around the straight
/// line S1 -> C7, cost the negated depth of the groove against the surface
/// 20 mm to each side, plus a lateral prior and a price on sideways steps.
class SpinePath {
public:
    static constexpr int kColumns = 65;
    using Row = std::array<double, kColumns>;

    struct Point {
        double x, y, z;
    };

    std::vector<Point> trace(const HeightBuckets& buckets, const Vec3& s1, const Vec3& c7)
    {
        const double d = c7[2] - s1[2];
        const int rows = static_cast<int>(std::floor(d / 5.0));
        std::vector<Row> profiles(static_cast<std::size_t>(rows) + 1);
        std::vector<Row> cost(profiles.size());
        std::vector<double> zs(profiles.size()), centres(profiles.size());
        std::vector<int> filledOf(profiles.size(), 0);
        std::vector<Vec3> section;
        section.reserve(8192);
        for (int i = 0; i <= rows; ++i) {
            const auto row = static_cast<std::size_t>(i);
            zs[row] = std::min(s1[2] + 5.0 * i, c7[2]);
            centres[row] = s1[0] + (c7[0] - s1[0]) * (zs[row] - s1[2]) / d;
            buckets.pointsNear(zs[row], 4.0, section);
            const int filled = rowProfile(section, centres[row], profiles[row]);
            if (filled <= 2)
                profiles[row] = i > 0 ? profiles[row - 1] : Row {};
            filledOf[row] = filled;
            cost[row] = rowCost(profiles[row], filled, i, rows);
        }
        const std::vector<int> columns = cheapestColumns(cost);
        std::vector<Point> path(profiles.size());
        std::vector<double> trust(profiles.size());
        for (std::size_t i = 0; i < path.size(); ++i) {
            const double picked = columnOffset(columns[i]);
            // A row read across the whole back is placed on its symmetry line;
            // a row of a few columns keeps the path's column and pulls less.
            const bool wide = filledOf[i] >= kGrooveColumns;
            const double offset = wide ? symmetryOffset(profiles[i], picked) : picked;
            path[i] = {offset + centres[i], profileAt(profiles[i], offset), zs[i]};
            trust[i] = wide ? 1.0 : 0.2;
        }
        smoothAlongTheSpine(path, trust, d);
        return path;
    }

private:
    static double columnOffset(int j) { return 2.5 * j - 80.0; }

    /// Rows of at least this many filled columns read the groove.
    static constexpr int kGrooveColumns = 16;
    /// How far either side of the groove the two sides of the back are compared.
    static constexpr double kSymmetryReachMm = 25.0;

    /// The profile at lateral offset `x` (mm about the row's centre), linear
    /// between the columns and held beyond the outer ones.
    static double profileAt(const Row& profile, double x)
    {
        const double c = std::clamp((x + 80.0) / 2.5, 0.0, static_cast<double>(kColumns - 1));
        const auto j = std::min(static_cast<std::size_t>(c), static_cast<std::size_t>(kColumns - 2));
        const double t = c - static_cast<double>(j);
        return profile[j] + t * (profile[j + 1] - profile[j]);
    }

    /// The offset within 7.5 mm of `picked` about which the back of the row
    /// is most nearly mirror symmetric, the symmetry line of the back
    /// (Drerup and Hierholzer): the two sides compared 2.5 .. 25 mm out (the groove and
    /// the muscles beside it, not a rib hump further out), less
    /// the linear difference a turned trunk gives them, in 0.5 mm steps; the
    /// nearest to `picked` of equal fits. The fit uses the whole back, so one
    /// column misread by noise barely moves it.
    static double symmetryOffset(const Row& profile, double picked)
    {
        double best = picked;
        double bestMisfit = -1.0;
        for (int k = -15; k <= 15; ++k) {
            const double c = picked + 0.5 * k;
            const double reach = std::min(kSymmetryReachMm, 80.0 - std::abs(c));
            double rd = 0.0, dd = 0.0, rr = 0.0;
            int pairs = 0;
            for (double side = 2.5; side <= reach + 1e-9; side += 2.5, ++pairs) {
                const double r = profileAt(profile, c + side) - profileAt(profile, c - side);
                rd += r * side;
                dd += side * side;
                rr += r * r;
            }
            if (pairs < 4)
                continue;
            const double misfit = (rr - rd * rd / dd) / pairs;
            const bool nearer = std::abs(c - picked) < std::abs(best - picked);
            if (bestMisfit < 0.0 || misfit < bestMisfit - 1e-9 || (misfit <= bestMisfit + 1e-9 && nearer)) {
                best = c;
                bestMisfit = misfit;
            }
        }
        return best;
    }

    /// The path's x and y smoothed along its height by a robust local
    /// quadratic over a window that follows the trunk's length (15 % of S1 ..
    /// C7 either way, three vertebrae's height) and not the mesh's
    /// triangle size: scanner noise, an arm's or a stray vertex's row is
    /// outvoted, a real curve spanning several vertebrae is kept.
    static void smoothAlongTheSpine(std::vector<Point>& path, const std::vector<double>& trust, double d)
    {
        std::vector<double> z(path.size()), x(path.size()), y(path.size());
        for (std::size_t i = 0; i < path.size(); ++i) {
            z[i] = path[i].z;
            x[i] = path[i].x;
            y[i] = path[i].y;
        }
        const double halfWidth = std::max(0.15 * d, 15.0);
        x = robustLocalQuadratic(z, x, halfWidth, 2, trust);
        y = robustLocalQuadratic(z, y, halfWidth, 2, trust);
        for (std::size_t i = 0; i < path.size(); ++i) {
            path[i].x = x[i];
            path[i].y = y[i];
        }
    }

    /// The median y of the back points per column (a stray point or a noisy
    /// one does not move it), empty columns taking the nearest filled one
    /// (the lower on a tie); returns the filled count.
    static int rowProfile(const std::vector<Vec3>& section, double centre, Row& profile)
    {
        if (section.size() < 20)
            return 0;
        double meanY = 0.0;
        for (const Vec3& p : section)
            meanY += p[1];
        meanY /= static_cast<double>(section.size());
        std::array<bool, kColumns> has {};
        std::array<std::vector<double>, kColumns> ys;
        for (const Vec3& p : section) {
            if (!(p[1] < meanY))
                continue;
            const long j = std::lround((p[0] - centre + 80.0) / 2.5);
            if (j < 0 || j >= kColumns)
                continue;
            ys[static_cast<std::size_t>(j)].push_back(p[1]);
        }
        for (std::size_t c = 0; c < ys.size(); ++c) {
            std::vector<double>& v = ys[c];
            if (v.empty())
                continue;
            has[c] = true;
            const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
            std::nth_element(v.begin(), mid, v.end());
            double median = *mid;
            if (v.size() % 2 == 0)
                median = 0.5 * (median + *std::max_element(v.begin(), mid));
            profile[c] = median;
        }
        const int filled = static_cast<int>(std::count(has.begin(), has.end(), true));
        if (filled < 3)
            return filled;
        const Row values = profile;
        for (int j = 0; j < kColumns; ++j) {
            if (has[static_cast<std::size_t>(j)])
                continue;
            for (int reach = 1; reach < kColumns; ++reach) {
                if (j - reach >= 0 && has[static_cast<std::size_t>(j - reach)]) {
                    profile[static_cast<std::size_t>(j)] = values[static_cast<std::size_t>(j - reach)];
                    break;
                }
                if (j + reach < kColumns && has[static_cast<std::size_t>(j + reach)]) {
                    profile[static_cast<std::size_t>(j)] = values[static_cast<std::size_t>(j + reach)];
                    break;
                }
            }
        }
        return filled;
    }

    static Row rowCost(const Row& profile, int filled, int i, int rows)
    {
        Row cost {};
        if (filled >= kGrooveColumns) {
            Row smooth {};
            for (int j = 0; j < kColumns; ++j) {
                double sum = 0.0;
                int count = 0;
                for (int k = std::max(0, j - 1); k <= std::min(kColumns - 1, j + 1); ++k, ++count)
                    sum += profile[static_cast<std::size_t>(k)];
                smooth[static_cast<std::size_t>(j)] = sum / count;
            }
            for (int j = 0; j < kColumns; ++j) {
                const double sides = 0.5
                    * (smooth[static_cast<std::size_t>(std::max(j, 8) - 8)]
                        + smooth[static_cast<std::size_t>(std::min(j, 56) + 8)]);
                const double groove = smooth[static_cast<std::size_t>(j)] - sides;
                cost[static_cast<std::size_t>(j)] = std::clamp(-groove, -15.0, 10.0);
            }
        }
        for (int j = 0; j < kColumns; ++j) {
            const double x = columnOffset(j);
            double prior = (x / 40.0) * (x / 40.0);
            if (i >= rows - 2)
                prior += 3.0 * (x / 8.0) * (x / 8.0);
            if (i <= 2)
                prior += (x / 12.0) * (x / 12.0);
            cost[static_cast<std::size_t>(j)] += prior;
        }
        return cost;
    }

    /// Dynamic programming over the rows; the column of every row on the cheapest path.
    static std::vector<int> cheapestColumns(const std::vector<Row>& cost)
    {
        constexpr double kStepCost[5] = {6.0, 1.5, 0.0, 1.5, 6.0};
        std::vector<Row> total(cost.size());
        std::vector<std::array<int, kColumns>> from(cost.size());
        total[0] = cost[0];
        for (std::size_t i = 1; i < cost.size(); ++i) {
            for (int j = 0; j < kColumns; ++j) {
                int best = -1;
                double bestValue = 0.0;
                for (int k = j - 2; k <= j + 2; ++k) {
                    if (k < 0 || k >= kColumns)
                        continue;
                    const double value = total[i - 1][static_cast<std::size_t>(k)] + kStepCost[k - j + 2];
                    if (best < 0 || value < bestValue) {
                        best = k;
                        bestValue = value;
                    }
                }
                total[i][static_cast<std::size_t>(j)] = cost[i][static_cast<std::size_t>(j)] + bestValue;
                from[i][static_cast<std::size_t>(j)] = best;
            }
        }
        const Row& last = total.back();
        std::vector<int> columns(cost.size());
        columns.back() = static_cast<int>(std::min_element(last.begin(), last.end()) - last.begin());
        for (std::size_t i = cost.size() - 1; i > 0; --i)
            columns[i - 1] = from[i][static_cast<std::size_t>(columns[i])];
        return columns;
    }
};

/// x and y of the path at height `z`, linear between rows, held beyond the ends.
Vec3 pathPointAt(const std::vector<SpinePath::Point>& path, double z)
{
    if (!(z > path.front().z))
        return {path.front().x, path.front().y, z};
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (z <= path[i].z) {
            const double t = (z - path[i - 1].z) / std::max(path[i].z - path[i - 1].z, 1e-9);
            return {path[i - 1].x + t * (path[i].x - path[i - 1].x),
                path[i - 1].y + t * (path[i].y - path[i - 1].y), z};
        }
    }
    return {path.back().x, path.back().y, z};
}

/// The thoracic and lumbar levels on the spine path: the lumbar spine takes
/// the lower 38 % of S1 .. C7, L5 at 10 % and L1 at 90 % of it; T1 .. T12
/// share the upper 62 % at the middles of twelve equal parts.
void estimateSpineLevels(const HeightBuckets& buckets, TorsoLandmarks& out)
{
    const double d = out.c7[2] - out.s1[2];
    SpinePath spine;
    const std::vector<SpinePath::Point> path = spine.trace(buckets, out.s1, out.c7);
    // The groove of one section is a noisy guess where the sacrum flattens
    // the back; S1 is where the whole fitted line meets its height.
    out.s1 = {path.front().x, path.front().y, out.s1[2]};
    out.lumbarLevels.assign(kLumbarLevelCount, Vec3 {});
    out.thoracicLevels.assign(kThoracicLevelCount, Vec3 {});
    for (int j = kLumbarLevelCount; j >= 1; --j)
        out.lumbarLevels[static_cast<std::size_t>(j - 1)]
            = pathPointAt(path, out.s1[2] + 0.38 * d * (5.5 - j) / 5.0);
    for (int k = kThoracicLevelCount; k >= 1; --k)
        out.thoracicLevels[static_cast<std::size_t>(k - 1)]
            = pathPointAt(path, out.c7[2] - 0.62 * d * (k - 0.5) / 12.0);
}

/// The most posterior point of the prominent side at the band of largest
/// trunk rotation; 60 mm right of and 20 mm behind T8 when none is found.
void estimateRibHump(const HeightBuckets& buckets, TorsoLandmarks& out)
{
    std::vector<SectionBand> bands;
    std::vector<double> heights;
    sliceTorsoContours(buckets, out, bands, heights, 15.0);
    const SectionRotation rotation = maxSectionRotation(bands, heights);
    out.ribHumpPoint = {};
    if (rotation.found) {
        std::vector<Vec3> section;
        buckets.pointsNear(rotation.z, 5.0, section);
        const double side = rotation.rightProminent ? 1.0 : -1.0;
        const Vec3* best = nullptr;
        for (const Vec3& p : section) {
            if (side * p[0] >= 15.0 && side * p[0] <= 90.0 && (!best || p[1] < (*best)[1]))
                best = &p;
        }
        if (best)
            out.ribHumpPoint = *best;
    }
    if (!isSet(out.ribHumpPoint)) {
        const Vec3& t8 = out.thoracicLevels[7];
        out.ribHumpPoint = {t8[0] + 60.0, t8[1] - 20.0, t8[2]};
    }
}

} // namespace

bool isSet(const Vec3& p)
{
    return p[0] != 0.0 || p[1] != 0.0 || p[2] != 0.0;
}

HeightBuckets::HeightBuckets(vtkPolyData* scan)
{
    if (!scan || scan->GetNumberOfPoints() == 0 || !geom::pointsUsable(scan))
        return;
    const vtkIdType n = scan->GetNumberOfPoints();
    double bounds[6];
    scan->GetPoints()->GetBounds(bounds);
    zMin_ = bounds[4];
    zMax_ = bounds[5];
    const std::size_t count = static_cast<std::size_t>((zMax_ - zMin_) / kBucketMm) + 1;
    const auto bucketOf = [&](double z) {
        const auto b = static_cast<long long>((z - zMin_) / kBucketMm);
        return static_cast<std::size_t>(std::clamp<long long>(b, 0, static_cast<long long>(count) - 1));
    };
    // Counting sort by bucket, stable, so that a bucket keeps the scan's order.
    std::vector<std::size_t> bucket(static_cast<std::size_t>(n));
    first_.assign(count + 1, 0);
    for (vtkIdType i = 0; i < n; ++i) {
        bucket[static_cast<std::size_t>(i)] = bucketOf(scan->GetPoint(i)[2]);
        ++first_[bucket[static_cast<std::size_t>(i)] + 1];
    }
    for (std::size_t b = 0; b < count; ++b)
        first_[b + 1] += first_[b];
    std::vector<std::size_t> next(first_.begin(), first_.end() - 1);
    points_.resize(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i)
        scan->GetPoint(i, points_[next[bucket[static_cast<std::size_t>(i)]]++].data());
}

void HeightBuckets::pointsNear(double h, double w, std::vector<Vec3>& out) const
{
    out.clear();
    if (points_.empty() || !std::isfinite(h) || !std::isfinite(w) || w < 0.0)
        return;
    // Bucket range in doubles first: a band far off the scan stays far off
    // instead of overflowing an integer.
    const double last = static_cast<double>(first_.size()) - 2.0;
    const double lo = std::floor((h - w - zMin_) / kBucketMm);
    const double hi = std::floor((h + w - zMin_) / kBucketMm);
    if (hi < 0.0 || lo > last)
        return;
    const auto begin = static_cast<std::size_t>(std::max(0.0, lo));
    const auto end = static_cast<std::size_t>(std::min(last, hi));
    for (std::size_t b = begin; b <= end; ++b) {
        for (std::size_t i = first_[b]; i < first_[b + 1]; ++i) {
            if (std::abs(points_[i][2] - h) <= w)
                out.push_back(points_[i]);
        }
    }
}

std::vector<Vec3> spineLine(const TorsoLandmarks& landmarks)
{
    if (landmarks.thoracicLevels.size() < kThoracicLevelCount
        || landmarks.lumbarLevels.size() < kLumbarLevelCount)
        return {};
    std::vector<Vec3> line;
    line.reserve(kSpineLevelCount);
    line.push_back(landmarks.c7);
    line.insert(
        line.end(), landmarks.thoracicLevels.begin(), landmarks.thoracicLevels.begin() + kThoracicLevelCount);
    line.insert(
        line.end(), landmarks.lumbarLevels.begin(), landmarks.lumbarLevels.begin() + kLumbarLevelCount);
    line.push_back(landmarks.s1);
    return line;
}

bool spinalGroovePoint(const std::vector<Vec3>& section, Vec3& out, double x0, double z)
{
    if (section.size() < 20)
        return false;
    double meanY = 0.0;
    for (const Vec3& p : section)
        meanY += p[1];
    meanY /= static_cast<double>(section.size());

    // 32 bins of 5 mm over x = -80 .. 80, each with its most posterior back point.
    constexpr int kBins = 32;
    std::array<bool, kBins> occupied {};
    std::array<double, kBins> vmin {}, xmin {};
    for (const Vec3& p : section) {
        if (!(p[1] < meanY))
            continue;
        const double c = (p[0] + 80.0) / 5.0;
        if (!(c >= 0.0 && c < kBins))
            continue;
        const auto b = static_cast<std::size_t>(c);
        if (!occupied[b] || p[1] < vmin[b]) {
            occupied[b] = true;
            vmin[b] = p[1];
            xmin[b] = p[0];
        }
    }
    std::array<double, kBins> smoothed {};
    for (int b = 0; b < kBins; ++b) {
        double sum = 0.0;
        int count = 0;
        for (int k = std::max(0, b - 1); k <= std::min(kBins - 1, b + 1); ++k) {
            if (occupied[static_cast<std::size_t>(k)]) {
                sum += vmin[static_cast<std::size_t>(k)];
                ++count;
            }
        }
        smoothed[static_cast<std::size_t>(b)] = count > 0 ? sum / count : 0.0;
    }

    int chosen = -1;
    double nearest = 35.0;
    for (std::size_t b = 1; b + 1 < kBins; ++b) {
        if (!occupied[b - 1] || !occupied[b] || !occupied[b + 1])
            continue;
        const double l = smoothed[b - 1], m = smoothed[b], r = smoothed[b + 1];
        const bool extreme = (l <= m && m >= r) || (l >= m && m <= r);
        const double d = std::abs(xmin[b] - x0);
        if (extreme && (chosen < 0 ? d <= nearest : d < nearest)) {
            chosen = static_cast<int>(b);
            nearest = d;
        }
    }
    if (chosen < 0) {
        for (std::size_t b = 0; b < kBins; ++b) {
            const double d = std::abs(xmin[b] - x0);
            if (occupied[b] && (chosen < 0 || d < nearest)) {
                chosen = static_cast<int>(b);
                nearest = d;
            }
        }
    }
    if (chosen < 0)
        return false;
    out = {xmin[static_cast<std::size_t>(chosen)], vmin[static_cast<std::size_t>(chosen)], z};
    return true;
}

TorsoLandmarks estimateLandmarks(vtkPolyData* scan, const LandmarkSet& landmarks)
{
    if (!scan || !landmarks.hasTriplet())
        return {};
    const CheckedScan checked = checkedScan(scan, landmarks);
    if (checked.error) {
        TorsoLandmarks refused;
        refused.error = checked.error;
        return refused;
    }
    const HeightBuckets buckets(checked.mesh);
    if (buckets.empty())
        return {};

    TorsoLandmarks result;
    result.c7 = landmarks.at(LandmarkIndex::C7);
    result.asisLeft = landmarks.at(LandmarkIndex::AsisLeft);
    result.asisRight = landmarks.at(LandmarkIndex::AsisRight);
    const double asisZ = 0.5 * (result.asisLeft[2] + result.asisRight[2]);
    const double trunkHeight = result.c7[2] - asisZ;
    if (!(trunkHeight >= 50.0))
        return {};
    // The spine path has a row every 5 mm of the trunk: a C7 kilometres above
    // the pelvis would ask for millions of them.
    if (trunkHeight > geom::kMaxExtentMm) {
        TorsoLandmarks refused;
        refused.error = kLandmarkNotUsable;
        return refused;
    }
    estimateSectionLandmarks(buckets, landmarks, result);
    estimateSpineLevels(buckets, result);
    result.ready = true;
    estimateRibHump(buckets, result);
    return result;
}

} // namespace scoliosis

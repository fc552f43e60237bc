/*
 * Measures horizontal slices of a head and searches them for the largest perimeter. Single slices
 * and the scan share the same path: geom::measuredHead isolates the head, cutHeight places the
 * plane, and metricsOfSlice turns the contour into widths and perimeter. The cached variants look
 * in a mutex-guarded table first, compute with the lock released, then store the result. Both
 * tables are filled round robin, so the oldest slot is the next to be replaced.
 */
#include "tools/headanalysis/MaxCircumferenceScan.h"

#include "scene/GeometryInputChecks.h"

#include <vtkPoints.h>

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

namespace headanalysis {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Picks the value at index floor(0.01 n) of the sorted heights: with 250 points that is index 2,
// the third lowest, and below 100 points it is the minimum.
double percentileBase(vtkPolyData* mesh)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    std::vector<double> z(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i)
        z[static_cast<std::size_t>(i)] = mesh->GetPoint(i)[2];
    // Has to come before the index is computed, because z.size() - 1 would wrap around for an
    // empty vector.
    if (n == 0)
        return mesh->GetBounds()[4];
    const auto k
        = std::min<std::size_t>(static_cast<std::size_t>(0.01 * static_cast<double>(n)), z.size() - 1);
    // Only the element at k has to be in its sorted place, which avoids sorting every height.
    std::nth_element(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(k), z.end());
    return z[k];
}

// Projects the points on the direction and returns the spread, so 0 degrees measures along x and
// 90 along y. The loop must not be empty, or the start values themselves would be subtracted;
// metricsOfSlice asks for 3 points first.
double widthAlong(const ContourLoop& loop, double degrees)
{
    const double dx = std::cos(degrees * kPi / 180.0);
    const double dy = std::sin(degrees * kPi / 180.0);
    double lo = 1e300;
    double hi = -1e300;
    for (const auto& p : loop) {
        const double t = p.x * dx + p.y * dy;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return hi - lo;
}

struct CacheEntry {
    const vtkPolyData* identity = nullptr;
    std::uint64_t mtime = 0;
    MaxCircumferenceScanResult result;
};

// The mutex guards both the entries and next, the slot that the next new key overwrites.
struct ScanCache {
    std::mutex mutex;
    std::array<CacheEntry, 4> entries;
    int next = 0;
};

ScanCache& scanCache()
{
    // Built on the first call, which the language makes thread-safe for a local static, and shared
    // by all callers until the process ends.
    static ScanCache cache;
    return cache;
}

struct SliceCacheEntry {
    const vtkPolyData* identity = nullptr;
    std::uint64_t mtime = 0;
    int heightMm = 0;
    SliceMetrics metrics;
};

struct SliceCache {
    std::mutex mutex;
    std::array<SliceCacheEntry, 64> entries;
    int next = 0;
};

SliceCache& sliceCache()
{
    static SliceCache cache;
    return cache;
}

/// The metrics of the slice whose contour at `cutZ` is given.
SliceMetrics metricsOfSlice(SliceContour contour, double heightMm, double base, double cutZ)
{
    // Base, height and cut level are filled before the contour is checked, so an invalid slice
    // still tells where it was cut.
    SliceMetrics m;
    m.baseZ = base;
    m.heightMm = heightMm;
    m.cutZ = cutZ;
    if (!contour.valid || contour.points.size() < 3)
        return m;
    m.perimeterMm = contour.perimeterMm;
    m.apLengthMm = widthAlong(contour.points, 90.0);
    m.mlWidthMm = widthAlong(contour.points, 0.0);
    m.diagonal1Mm = widthAlong(contour.points, 60.0);
    m.diagonal2Mm = widthAlong(contour.points, 120.0);
    if (m.apLengthMm <= 1e-6)
        m.apLengthMm = 0.0;
    if (m.mlWidthMm <= 1e-6)
        m.mlWidthMm = 0.0;
    // The points are moved out only after the widths have been read from them.
    m.contour = std::move(contour.points);
    m.valid = m.diagonal2Mm > 1e-6 && m.diagonal1Mm > 1e-6 && m.perimeterMm > 0.0;
    return m;
}

/// Where the slice `heightMm` above `baseZ` (NaN: the 1st percentile of the
/// points' heights) is cut: between the base and the top of the bounds.
double cutHeight(vtkPolyData* mesh, double heightMm, double baseZ, double& base)
{
    double b[6];
    mesh->GetBounds(b);
    // A finite baseZ wins; NaN or infinity falls back to the percentile, or to the lowest bound
    // when the mesh has no point array.
    base = std::isfinite(baseZ) ? baseZ : mesh->GetPoints() ? percentileBase(mesh) : b[4];
    const double h = std::isfinite(heightMm) ? std::max(heightMm, 0.0) : 0.0;
    // With base 0 and top 180, a height of 200 cuts at 180. The outer max makes the base win when
    // it lies above the top.
    return std::max(base, std::min(b[5], base + h));
}

/// The slice analysis on a mesh already checked and rid of far points.
SliceMetrics analyzeCheckedSlice(vtkPolyData* mesh, double heightMm, double baseZ)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return {};
    double base = 0.0;
    // Must run before the metrics are built, since it also fills base through its reference
    // parameter.
    const double cutZ = cutHeight(mesh, heightMm, baseZ, base);
    return metricsOfSlice(extractSliceContour(mesh, cutZ), heightMm, base, cutZ);
}

} // namespace

SliceMetrics analyzeSliceAtHeight(vtkSmartPointer<vtkPolyData> mesh, double heightMm, double baseZ)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return {};
    // Debris shells and a stray vertex far from the head must not move the base, the top or the widths.
    return analyzeCheckedSlice(geom::measuredHead(mesh).mesh, heightMm, baseZ);
}

MaxCircumferenceScanResult scanMaxCircumference(vtkSmartPointer<vtkPolyData> mesh)
{
    MaxCircumferenceScanResult result;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return result;
    // The range of heights comes from the head itself: a stray vertex a metre
    // above it would stretch the scan to millions of slices, a loose blob of
    // debris above the crown would move the widest slice.
    const vtkSmartPointer<vtkPolyData> head = geom::measuredHead(mesh).mesh;
    if (!head)
        return result;
    double b[6];
    head->GetBounds(b);
    const double zmax = b[5];
    if (zmax < 20.0 || zmax > kMaxHeadTopMm)
        return result;
    // For zmax 181 the scan starts at ceil(36.2) = 37 and may reach floor(144.8) = 144, which
    // gives 54 slices, the last one at 143. The lower limit of 10 takes effect for heads less than
    // 50 mm high.
    const int start = std::max(static_cast<int>(std::ceil(0.2 * zmax)), 10);
    const int end = static_cast<int>(std::floor(0.8 * zmax));
    // Each slice reads the head alone (its bounds settled above): the slices
    // are cut in one pass over the triangles and then taken lowest first, as
    // one by one.
    const int count = end >= start ? (end - start) / 2 + 1 : 0;
    std::vector<double> cuts(static_cast<std::size_t>(count));
    std::vector<double> bases(cuts.size());
    // Index k stands for the height start + 2k in cuts, bases, contours and slices alike, so these
    // arrays must keep the same order.
    for (int k = 0; k < count; ++k)
        cuts[static_cast<std::size_t>(k)] = cutHeight(head, start + 2 * k, 0.0, bases[static_cast<std::size_t>(k)]);
    std::vector<SliceContour> contours = extractSliceContoursExactly(head, cuts);
    std::vector<SliceMetrics> slices(static_cast<std::size_t>(count));
    // Each iteration reads and writes index k alone, so no lock is needed.
    tbb::parallel_for(0, count, [&](int k) {
        const auto s = static_cast<std::size_t>(k);
        slices[s] = metricsOfSlice(std::move(contours[s]), start + 2 * k, bases[s], cuts[s]);
    });
    // The choice is made serially from the lowest slice up, so equal perimeters always resolve to
    // the lower height, whatever order the parallel loop ran in.
    for (int k = 0; k < count; ++k) {
        SliceMetrics& slice = slices[static_cast<std::size_t>(k)];
        if (!slice.valid || slice.perimeterMm < 100.0)
            continue;
        if (!result.found || slice.perimeterMm > result.slice.perimeterMm) {
            result.found = true;
            result.heightMm = start + 2 * k;
            // Moving is fine here because slices[k] is not read again; later slices are compared
            // with result.slice.
            result.slice = std::move(slice);
        }
    }
    return result;
}

void storeMaxCircumferenceScan(
    const vtkPolyData* identity, std::uint64_t mtime, const MaxCircumferenceScanResult& result)
{
    if (!identity || !result.found)
        return;
    ScanCache& cache = scanCache();
    std::lock_guard lock(cache.mutex);
    // Reusing the slot of a matching key keeps one entry per key and saves the other slots from
    // being pushed out.
    for (CacheEntry& entry : cache.entries) {
        if (entry.identity == identity && entry.mtime == mtime) {
            entry.result = result;
            return;
        }
    }
    cache.entries[static_cast<std::size_t>(cache.next)] = {identity, mtime, result};
    cache.next = (cache.next + 1) % static_cast<int>(cache.entries.size());
}

MaxCircumferenceScanResult cachedMaxCircumferenceScan(const vtkPolyData* identity, std::uint64_t mtime)
{
    ScanCache& cache = scanCache();
    std::lock_guard lock(cache.mutex);
    for (const CacheEntry& entry : cache.entries) {
        // The test for a non-null identity keeps a null key from matching slots that were never
        // filled.
        if (entry.identity && entry.identity == identity && entry.mtime == mtime && entry.result.found)
            return entry.result;
    }
    return {};
}

MaxCircumferenceScanResult scanMaxCircumferenceCached(vtkSmartPointer<vtkPolyData> mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return {};
    // Read once before the scan, so lookup and store use the same key. Two threads that both miss
    // will both scan, and the later store overwrites the earlier one.
    const std::uint64_t mtime = mesh->GetMTime();
    MaxCircumferenceScanResult cached = cachedMaxCircumferenceScan(mesh, mtime);
    if (cached.found)
        return cached;
    MaxCircumferenceScanResult scanned = scanMaxCircumference(mesh);
    storeMaxCircumferenceScan(mesh, mtime, scanned);
    return scanned;
}

SliceMetrics analyzeSliceAtHeightCached(vtkSmartPointer<vtkPolyData> mesh, int heightMm)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return {};
    // Serves as a key to compare and is never dereferenced; the cache does not keep the mesh
    // alive.
    const vtkPolyData* identity = mesh;
    const std::uint64_t mtime = mesh->GetMTime();
    SliceCache& cache = sliceCache();
    {
        // The block ends the lock before the slow analysis, so lookups for other meshes or heights
        // need not wait for it.
        std::lock_guard lock(cache.mutex);
        for (const SliceCacheEntry& entry : cache.entries) {
            if (entry.identity && entry.identity == identity && entry.mtime == mtime && entry.heightMm == heightMm)
                return entry.metrics;
        }
    }
    SliceMetrics metrics = analyzeSliceAtHeight(mesh, heightMm, 0.0);
    std::lock_guard lock(cache.mutex);
    cache.entries[static_cast<std::size_t>(cache.next)] = {identity, mtime, heightMm, metrics};
    cache.next = (cache.next + 1) % static_cast<int>(cache.entries.size());
    return metrics;
}

void clearMaxCircumferenceCaches()
{
    {
        // This lock is released before the slice cache is locked; the two are never held together,
        // so no lock order has to be kept.
        ScanCache& cache = scanCache();
        std::lock_guard lock(cache.mutex);
        cache.entries = {};
        cache.next = 0;
    }
    SliceCache& cache = sliceCache();
    std::lock_guard lock(cache.mutex);
    cache.entries = {};
    cache.next = 0;
}

} // namespace headanalysis

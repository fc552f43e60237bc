// Volumes of the closed head mesh between heights, by quadrant, and the
// slice table that pairs each measured slice with the slab below it.

#include "tools/headanalysis/HeadSlicer.h"

#include "tools/headanalysis/ClippedSlabVolume.h"
#include "tools/headanalysis/SlabVolumeIntegration.h"

#include <algorithm>
#include <cmath>

namespace {

// The total is the sum of the four quadrants and not the slab's own volumeMm3, so the two can
// differ slightly by rounding.
HeadSlicer::QuadrantVolumes quadrantsOf(const headanalysis::SlabVolume& v)
{
    HeadSlicer::QuadrantVolumes q;
    q.q1VolumeMm3 = v.q1VolumeMm3;
    q.q2VolumeMm3 = v.q2VolumeMm3;
    q.q3VolumeMm3 = v.q3VolumeMm3;
    q.q4VolumeMm3 = v.q4VolumeMm3;
    q.totalVolumeMm3 = q.q1VolumeMm3 + q.q2VolumeMm3 + q.q3VolumeMm3 + q.q4VolumeMm3;
    return q;
}

} // namespace

// Returns one entry per slab, in the order given. All slabs are first integrated in one call; a
// status other than Ok or Cancelled leads to clipping them one by one. An empty optional stands
// for cancellation, while a missing mesh gives default entries.
std::optional<std::vector<headanalysis::SlabVolume>> HeadSlicer::slabVolumes(
    const std::vector<std::pair<double, double>>& slabs, const double* centre,
    const std::atomic<bool>* cancel) const
{
    std::vector<headanalysis::SlabVolume> volumes(slabs.size());
    if (!mesh)
        return volumes;
    auto integrated = headanalysis::integrateSlabVolumes(
        mesh, {.slabs = slabs, .axisX = centre[0], .axisY = centre[1], .cancel = cancel});
    if (integrated.status == headanalysis::SlabVolumeStatus::Ok)
        return std::move(integrated.slabs);
    if (integrated.status == headanalysis::SlabVolumeStatus::Cancelled)
        return std::nullopt;
    for (std::size_t i = 0; i < slabs.size(); ++i) {
        // Checked before each slab, so a cancel waits for one clip at most and partial results are
        // dropped.
        if (cancel && cancel->load())
            return std::nullopt;
        // Empty or inverted slabs keep their default entry, which holds the place so that indices
        // still match.
        if (slabs[i].first < slabs[i].second)
            volumes[i] = headanalysis::clippedSlabAndQuadrants(
                mesh, slabs[i].first, slabs[i].second, centre[0], centre[1], massProperties);
    }
    return volumes;
}

double HeadSlicer::volumeBetweenHeights(double lower, double upper)
{
    if (!mesh)
        return 0.0;
    auto integrated = headanalysis::integrateSlabVolumes(mesh, {.slabs = {{lower, upper}}});
    if (integrated.status == headanalysis::SlabVolumeStatus::Ok)
        return integrated.slabs.front().volumeMm3;
    return headanalysis::clippedSlabVolume(mesh, lower, upper, massProperties);
}

// centre must point to at least two values, x and y of the vertical axis that separates the
// quadrants. No cancel flag is passed, so the result is read without a test.
HeadSlicer::QuadrantVolumes HeadSlicer::quadrantVolumes(
    const double* centre, double lower, double upper) const
{
    if (!mesh || !centre)
        return {};
    const auto volumes = slabVolumes({{lower, upper}}, centre, nullptr);
    return quadrantsOf(volumes->front());
}

// The pointers refer to records inside the slice map and must not be kept once slices are removed.
// Slices of equal height come in no promised order.
std::vector<const HeadSlicer::SliceRecord*> HeadSlicer::measuredSlicesByHeight() const
{
    std::vector<const SliceRecord*> measured;
    for (const auto& [id, slice] : slices) {
        if (slice.hasContour)
            measured.push_back(&slice);
    }
    std::sort(measured.begin(), measured.end(),
        [](const SliceRecord* a, const SliceRecord* b) { return a->heightMm < b->heightMm; });
    return measured;
}

// Each slab reaches from the slice below up to its own slice, clamped to the mesh; the first
// starts at 0 or at the mesh bottom, whichever is higher. A mesh from -20 to 150 with slices at
// 40, 90 and 170 gives (0, 40), (40, 90) and (90, 150).
std::vector<std::pair<double, double>> HeadSlicer::sliceRowSlabs() const
{
    const std::vector<const SliceRecord*> measured = measuredSlicesByHeight();
    const auto [zmin, zmax] = heightRange();
    std::vector<std::pair<double, double>> bounds;
    for (std::size_t k = 0; k < measured.size(); ++k) {
        const double lower = k == 0 ? std::max(zmin, 0.0) : std::max(zmin, measured[k - 1]->heightMm);
        bounds.emplace_back(lower, std::min(zmax, measured[k]->heightMm));
    }
    return bounds;
}

std::vector<HeadSlicer::SliceRow> HeadSlicer::collectSliceRows()
{
    const double axis[2] = {0.0, 0.0};
    return sliceRowsWithVolumes(*slabVolumes(sliceRowSlabs(), axis, nullptr));
}

// Volumes are matched to slices by index alone, so they must come from the slabs of sliceRowSlabs
// and the slices must not change in between.
std::vector<HeadSlicer::SliceRow> HeadSlicer::sliceRowsWithVolumes(
    const std::vector<headanalysis::SlabVolume>& volumes) const
{
    const std::vector<const SliceRecord*> measured = measuredSlicesByHeight();
    const std::vector<std::pair<double, double>> bounds = sliceRowSlabs();
    std::vector<SliceRow> rows;
    for (std::size_t k = 0; k < measured.size(); ++k) {
        const SliceRecord& s = *measured[k];
        SliceRow row;
        // Halves round away from zero: 42.5 becomes 43.
        row.roundedHeightMm = static_cast<int>(std::lround(s.heightMm));
        row.heightMm = s.heightMm;
        row.apChordMm = s.apChordMm;
        row.mlChordMm = s.mlChordMm;
        row.diagonal1Mm = s.diagonal1Mm;
        row.diagonal2Mm = s.diagonal2Mm;
        row.hullPerimeterMm = s.hullPerimeterMm;
        // A slice with an empty slab, or without an entry in volumes, still gets its row with the
        // lengths; its volumes keep their defaults.
        if (bounds[k].second > bounds[k].first && k < volumes.size()) {
            row.slabVolumeMm3 = volumes[k].volumeMm3;
            const QuadrantVolumes q = quadrantsOf(volumes[k]);
            row.q1VolumeMm3 = q.q1VolumeMm3;
            row.q2VolumeMm3 = q.q2VolumeMm3;
            row.q3VolumeMm3 = q.q3VolumeMm3;
            row.q4VolumeMm3 = q.q4VolumeMm3;
            row.totalVolumeMm3 = q.totalVolumeMm3;
        }
        rows.push_back(row);
    }
    return rows;
}

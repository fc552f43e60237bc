#pragma once

#include <atomic>
#include <utility>
#include <vector>

class vtkPolyData;

namespace headanalysis {

/// Volumes (mm³) of one horizontal slab of a closed surface and of its four
/// quadrants around a vertical axis (cx, cy).
struct SlabVolume {
    double volumeMm3 = 0.0; ///< the whole slab
    double q1VolumeMm3 = 0.0; ///< x >= cx, y >= cy
    double q2VolumeMm3 = 0.0; ///< x <= cx, y >= cy
    double q3VolumeMm3 = 0.0; ///< x <= cx, y <= cy
    double q4VolumeMm3 = 0.0; ///< x >= cx, y <= cy
};

struct SlabVolumeParams {
    /// (lower, upper) z of each slab in mm; a slab with lower >= upper (or a
    /// non-finite bound) gets zero volumes. Slabs may overlap.
    std::vector<std::pair<double, double>> slabs;
    double axisX = 0.0; ///< cx of the quadrant axis, mm
    double axisY = 0.0; ///< cy of the quadrant axis, mm
    const std::atomic<bool>* cancel = nullptr; ///< optional, checked between blocks of triangles
};

enum class SlabVolumeStatus {
    Ok,
    NotClosed, ///< not a closed, consistently oriented, finite polygon surface: nothing integrated
    Cancelled, ///< stopped early; `slabs` is empty
};

struct SlabVolumeResult {
    SlabVolumeStatus status = SlabVolumeStatus::Ok;
    std::vector<SlabVolume> slabs; ///< one per requested slab when Ok
};

/// Slab and quadrant volumes of a closed surface by direct integration
/// (divergence theorem): the volume of the solid inside a box bounded by the
/// planes z = lower, z = upper, x = cx and y = cy is the flux of the field
/// (x - cx, 0, 0) through the part of the surface inside that box, because
/// the field is tangent to every one of those planes, so the cut faces need no
/// caps. Triangles crossing a plane are split exactly at it. Each volume is
/// reported as an absolute value, so an inward-oriented surface gives the same
/// numbers as an outward one.
///
/// The surface must be polygons only (no lines, vertices or strips), every
/// edge shared by exactly two polygons in opposite directions, every point
/// finite; otherwise the status is NotClosed and the caller measures another
/// way. An empty surface gives zeros. The input is only read; runs in parallel
/// with a fixed summation order, so results do not depend on the thread count.
SlabVolumeResult integrateSlabVolumes(vtkPolyData* surface, const SlabVolumeParams& params);

} // namespace headanalysis

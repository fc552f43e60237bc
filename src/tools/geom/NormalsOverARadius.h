#pragma once

#include "tools/geom/LargeVector.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <vector>

namespace geom {

/// For each point of `points` (indices into `at`), the mean of `normal`
/// (unit or zero, one per point of `at`) over the points of `at` within
/// `radius` of it (mm), weighted by (1 - d^2 / r^2)^2 and leaving out normals
/// against the point's own (the other side of a thin part); its own normal
/// where they cancel. Points close together see almost the same points and
/// get almost the same normal: offsets along these normals do not cross
/// before a distance comparable to the radius, where the normals of a
/// scanner's noise cross within a few millimetres. With `spacing` above 0
/// the mean is over one point of each cube of that size (the first in point
/// order), which keeps a radius of many edges cheap. Deterministic: the same
/// input gives the same normals on any number of threads. Parallel (oneTBB);
/// reads only. Empty when cancelled (`cancel` may be null).
std::vector<std::array<double, 3>> normalsOverARadius(const std::vector<std::array<double, 3>>& at,
    const std::vector<std::size_t>& points, double radius, double spacing,
    const std::vector<std::array<double, 3>>& normal, const std::atomic<bool>* cancel = nullptr);

/// A point NormalsNearby files: its position and its normal.
struct NormalsNearbyPoint {
    std::array<double, 3> at;
    std::array<double, 3> normal;
};

/// normalsOverARadius in two steps: the points and normals it averages over
/// (`at` and `normal`, one point of each cube of `spacing` with `spacing`
/// above 0) filed once, then the means over any radius around any points,
/// bit for bit those normalsOverARadius gives for the same `at`, `spacing`
/// and `normal`. Filing needs no radius, so it can run beside whatever tells
/// the points and the radius. Parallel (oneTBB); reads only.
class NormalsNearby {
public:
    NormalsNearby(const std::vector<std::array<double, 3>>& at, double spacing,
        const std::vector<std::array<double, 3>>& normal);

    /// The points filed first and their normals later (fileNormals), bit for
    /// bit the same filing: the points' bins, the larger part of the work,
    /// are found while their normals are still being worked out.
    NormalsNearby(const std::vector<std::array<double, 3>>& at, double spacing);

    /// Files the normals (one per point of the `at` filed) of a filing made
    /// without them; average needs them.
    void fileNormals(const std::vector<std::array<double, 3>>& normal);

    /// How many queries average side by side: as many as the processor's
    /// widest lanes hold (four where it has AVX2), or one at a time (the
    /// way without them, kept to compare with). The same means either way.
    enum class Lanes { Widest, One };

    /// normalsOverARadius(at, points, radius, spacing, normal, cancel) for
    /// the `at`, `spacing` and `normal` filed (with the points or by
    /// fileNormals): `at` and `normal` must be the same as then. Consecutive
    /// points near one another are averaged side by side: points in an
    /// order along the face (as a mesh numbers them) are averaged fastest.
    std::vector<std::array<double, 3>> average(const std::vector<std::array<double, 3>>& at,
        const std::vector<std::size_t>& points, double radius,
        const std::vector<std::array<double, 3>>& normal, const std::atomic<bool>* cancel = nullptr,
        Lanes lanes = Lanes::Widest) const;

    /// average into `into` (one mean per point of `points`), a list the
    /// caller keeps: no list of its own to fill first. False when cancelled
    /// (`into` then partly written).
    bool averageInto(const std::vector<std::array<double, 3>>& at, const std::vector<std::size_t>& points,
        double radius, const std::vector<std::array<double, 3>>& normal, std::array<double, 3>* into,
        const std::atomic<bool>* cancel = nullptr, Lanes lanes = Lanes::Widest) const;

private:
    int divisions_[3] = {1, 1, 1};
    double origin_[3] = {0.0, 0.0, 0.0};
    double inverse_[3] = {0.0, 0.0, 0.0};
    long long rowBins_ = 0;
    long long sliceBins_ = 0;
    LargeVector<std::size_t> binStart_; ///< bin -> range of the filed points, in the locator's bin order
    /// The filed points' positions and normals side by side, in bin order:
    /// a query reads a bin's points as one run of memory.
    LargeBuffer<NormalsNearbyPoint> filed_;
    /// Filed without normals: per filed point, its index in `at`.
    LargeBuffer<std::size_t> filedPoint_;

    void file(const std::vector<std::array<double, 3>>& at, double spacing,
        const std::vector<std::array<double, 3>>* normal);
};

} // namespace geom

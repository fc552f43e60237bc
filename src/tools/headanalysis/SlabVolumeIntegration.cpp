#include "tools/headanalysis/SlabVolumeIntegration.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>

namespace headanalysis {

namespace {

/// Polygons of the surface as flat offsets and connectivity (either width).
template <typename Id>
struct PolygonView {
    const Id* offsets = nullptr;
    const Id* connectivity = nullptr;
    vtkIdType cellCount = 0;

    vtkIdType size(vtkIdType c) const { return static_cast<vtkIdType>(offsets[c + 1] - offsets[c]); }
    const Id* begin(vtkIdType c) const { return connectivity + offsets[c]; }
};

/// A polygon with repeated consecutive corners or fewer than three corners
/// encloses no area and joins no edges; it is left out.
template <typename Id>
bool degenerate(const Id* ids, vtkIdType n)
{
    if (n < 3)
        return true;
    for (vtkIdType i = 0; i < n; ++i) {
        if (ids[i] == ids[(i + 1) % n])
            return true;
    }
    return false;
}

/// Point coordinates shifted by (-cx, -cy, 0), xyz interleaved.
using Coordinates = std::unique_ptr<double[]>;

template <typename T>
bool shiftInto(const T* in, vtkIdType n, double cx, double cy, double* out)
{
    std::atomic<bool> finite {true};
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, n, 16384), [&](const tbb::blocked_range<vtkIdType>& r) {
        bool ok = true;
        for (vtkIdType i = r.begin(); i < r.end(); ++i) {
            const double x = static_cast<double>(in[3 * i]);
            const double y = static_cast<double>(in[3 * i + 1]);
            const double z = static_cast<double>(in[3 * i + 2]);
            ok = ok && std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
            out[3 * i] = x - cx;
            out[3 * i + 1] = y - cy;
            out[3 * i + 2] = z;
        }
        if (!ok)
            finite = false;
    });
    return finite;
}

/// False when a coordinate is not finite.
bool shiftedPoints(vtkPoints* points, double cx, double cy, Coordinates& xyz)
{
    const vtkIdType n = points->GetNumberOfPoints();
    xyz.reset(new double[static_cast<std::size_t>(n) * 3]); // every slot is written
    vtkDataArray* data = points->GetData();
    if (auto* d = vtkDoubleArray::SafeDownCast(data))
        return shiftInto(d->GetPointer(0), n, cx, cy, xyz.get());
    if (auto* f = vtkFloatArray::SafeDownCast(data))
        return shiftInto(f->GetPointer(0), n, cx, cy, xyz.get());
    std::vector<double> copy(static_cast<std::size_t>(n) * 3);
    for (vtkIdType i = 0; i < n; ++i)
        data->GetTuple(i, copy.data() + 3 * i);
    return shiftInto(copy.data(), n, cx, cy, xyz.get());
}

/// True when every directed edge a->b of the kept polygons occurs once and
/// its reverse b->a occurs once: closed, manifold along edges, consistently
/// oriented.
template <typename Id>
bool closedAndOriented(const PolygonView<Id>& polys, vtkIdType pointCount)
{
    std::vector<std::uint32_t> start(static_cast<std::size_t>(pointCount) + 1, 0);
    for (vtkIdType c = 0; c < polys.cellCount; ++c) {
        const Id* ids = polys.begin(c);
        const vtkIdType n = polys.size(c);
        if (degenerate(ids, n))
            continue;
        for (vtkIdType i = 0; i < n; ++i) {
            if (ids[i] < 0 || ids[i] >= pointCount)
                return false;
            ++start[static_cast<std::size_t>(ids[i]) + 1];
        }
    }
    for (std::size_t v = 1; v < start.size(); ++v)
        start[v] += start[v - 1];
    std::unique_ptr<Id[]> targets(new Id[start.back()]); // every slot is written below
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (vtkIdType c = 0; c < polys.cellCount; ++c) {
        const Id* ids = polys.begin(c);
        const vtkIdType n = polys.size(c);
        if (degenerate(ids, n))
            continue;
        for (vtkIdType i = 0; i < n; ++i)
            targets[fill[static_cast<std::size_t>(ids[i])]++] = ids[(i + 1) % n];
    }
    auto occurrences = [&](Id from, Id to) {
        const Id* b = targets.get() + start[static_cast<std::size_t>(from)];
        const Id* e = targets.get() + start[static_cast<std::size_t>(from) + 1];
        return std::count(b, e, to);
    };
    std::atomic<bool> ok {true};
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, pointCount, 8192), [&](const tbb::blocked_range<vtkIdType>& r) {
        for (vtkIdType a = r.begin(); a < r.end() && ok.load(std::memory_order_relaxed); ++a) {
            for (std::uint32_t k = start[a]; k < start[a + 1]; ++k) {
                const Id b = targets[k];
                if (occurrences(static_cast<Id>(a), b) != 1 || occurrences(b, static_cast<Id>(a)) != 1) {
                    ok = false;
                    return;
                }
            }
        }
    });
    return ok;
}

/// A small convex polygon being split by axis-aligned planes.
struct Piece {
    static constexpr int capacity = 32;
    std::array<std::array<double, 3>, capacity> p;
    int n = 0;

    void push(const std::array<double, 3>& q)
    {
        if (n < capacity)
            p[n++] = q;
    }
    /// Copies only the used corners (a whole copy would move 768 bytes).
    void assign(const Piece& other)
    {
        std::copy(other.p.begin(), other.p.begin() + other.n, p.begin());
        n = other.n;
    }
};

/// Splits `in` at coordinate `axis` = `value` into the part below and the part
/// at or above; intersection points get exactly `value` on that axis.
void splitPiece(const Piece& in, int axis, double value, Piece& below, Piece& above)
{
    below.n = 0;
    above.n = 0;
    for (int i = 0; i < in.n; ++i) {
        const auto& a = in.p[i];
        const auto& b = in.p[(i + 1) % in.n];
        const bool aBelow = a[axis] < value;
        const bool bBelow = b[axis] < value;
        (aBelow ? below : above).push(a);
        if (aBelow != bBelow) {
            const double t = (value - a[axis]) / (b[axis] - a[axis]);
            std::array<double, 3> q;
            for (int k = 0; k < 3; ++k)
                q[k] = a[k] + t * (b[k] - a[k]);
            q[axis] = value;
            below.push(q);
            above.push(q);
        }
    }
}

/// Flux of (x, 0, 0) through a planar polygon (x already relative to cx):
/// the fan's triangles each give n_x * area * mean x = c_x * (x0 + x1 + x2) / 6.
double xFlux(const Piece& piece)
{
    double sum = 0.0;
    const auto& o = piece.p[0];
    for (int i = 1; i + 1 < piece.n; ++i) {
        const auto& a = piece.p[i];
        const auto& b = piece.p[i + 1];
        const double cx = (a[1] - o[1]) * (b[2] - o[2]) - (a[2] - o[2]) * (b[1] - o[1]);
        sum += cx * (o[0] + a[0] + b[0]);
    }
    return sum / 6.0;
}

/// Quadrant index of a piece entirely on one side of x = 0 and y = 0, in the
/// order q1 (+x+y), q2 (-x+y), q3 (-x-y), q4 (+x-y); -1 when it straddles.
int quadrantOf(const Piece& piece)
{
    bool xNeg = false, xPos = false, yNeg = false, yPos = false;
    for (int i = 0; i < piece.n; ++i) {
        (piece.p[i][0] < 0.0 ? xNeg : xPos) = true;
        (piece.p[i][1] < 0.0 ? yNeg : yPos) = true;
    }
    if ((xNeg && xPos) || (yNeg && yPos))
        return -1;
    if (yPos)
        return xPos ? 0 : 1;
    return xNeg ? 2 : 3;
}

/// Adds the flux of a band piece to that band's four quadrant sums.
void addBandPiece(const Piece& piece, double* quadrants)
{
    const int q = quadrantOf(piece);
    if (q >= 0) {
        quadrants[q] += xFlux(piece);
        return;
    }
    Piece left, right, part[2];
    splitPiece(piece, 0, 0.0, left, right);
    for (const auto& [half, upper, lower] : {std::tuple {&right, 0, 3}, std::tuple {&left, 1, 2}}) {
        if (half->n < 3)
            continue;
        splitPiece(*half, 1, 0.0, part[0], part[1]);
        if (part[1].n >= 3)
            quadrants[upper] += xFlux(part[1]);
        if (part[0].n >= 3)
            quadrants[lower] += xFlux(part[0]);
    }
}

/// Sums over the bands between consecutive breakpoints: bands x 4 quadrants.
template <typename Id>
bool integrateBands(const PolygonView<Id>& polys, const double* xyz,
    const std::vector<double>& breaks, const std::atomic<bool>* cancel, std::vector<double>& sums)
{
    const std::size_t bandCount = breaks.size() - 1;
    constexpr vtkIdType blockSize = 16384;
    const vtkIdType blocks = (polys.cellCount + blockSize - 1) / blockSize;
    // One partial sum per fixed block, added in block order: the result does
    // not depend on how the blocks were scheduled.
    std::vector<double> partial(static_cast<std::size_t>(blocks) * bandCount * 4, 0.0);
    std::atomic<bool> cancelled {false};
    tbb::parallel_for(tbb::blocked_range<vtkIdType>(0, blocks, 1), [&](const tbb::blocked_range<vtkIdType>& r) {
        for (vtkIdType block = r.begin(); block < r.end(); ++block) {
            if (cancelled.load(std::memory_order_relaxed) || (cancel && cancel->load(std::memory_order_relaxed))) {
                cancelled = true;
                return;
            }
            double* acc = partial.data() + static_cast<std::size_t>(block) * bandCount * 4;
            const vtkIdType end = std::min(polys.cellCount, (block + 1) * blockSize);
            for (vtkIdType c = block * blockSize; c < end; ++c) {
                const Id* ids = polys.begin(c);
                const vtkIdType n = polys.size(c);
                if (degenerate(ids, n))
                    continue;
                // Fan triangles of the polygon, each split on its own.
                for (vtkIdType t = 1; t + 1 < n; ++t) {
                    Piece rest;
                    for (const Id id : {ids[0], ids[t], ids[t + 1]}) {
                        const double* q = xyz + 3 * static_cast<std::size_t>(id);
                        rest.push({q[0], q[1], q[2]});
                    }
                    const double zlo = std::min({rest.p[0][2], rest.p[1][2], rest.p[2][2]});
                    const double zhi = std::max({rest.p[0][2], rest.p[1][2], rest.p[2][2]});
                    if (zhi <= breaks.front() || zlo >= breaks.back())
                        continue;
                    std::size_t band = static_cast<std::size_t>(
                        std::upper_bound(breaks.begin(), breaks.end(), zlo) - breaks.begin());
                    band = band == 0 ? 0 : band - 1;
                    if (zlo >= breaks[band] && zhi <= breaks[band + 1]) {
                        // Most triangles lie inside one band: no z split.
                        addBandPiece(rest, acc + 4 * band);
                        continue;
                    }
                    Piece below, above;
                    if (zlo < breaks[band]) {
                        splitPiece(rest, 2, breaks[band], below, above);
                        rest.assign(above);
                    }
                    for (; band < bandCount && rest.n >= 3; ++band) {
                        if (zhi <= breaks[band + 1]) {
                            addBandPiece(rest, acc + 4 * band);
                            break;
                        }
                        splitPiece(rest, 2, breaks[band + 1], below, above);
                        if (below.n >= 3)
                            addBandPiece(below, acc + 4 * band);
                        rest.assign(above);
                    }
                }
            }
        }
    });
    if (cancelled)
        return false;
    sums.assign(bandCount * 4, 0.0);
    for (vtkIdType block = 0; block < blocks; ++block) {
        const double* acc = partial.data() + static_cast<std::size_t>(block) * bandCount * 4;
        for (std::size_t k = 0; k < sums.size(); ++k)
            sums[k] += acc[k];
    }
    return true;
}

template <typename Id>
SlabVolumeResult integrate(vtkPolyData* surface, const PolygonView<Id>& polys, const SlabVolumeParams& params)
{
    SlabVolumeResult result;
    Coordinates xyz;
    if (!shiftedPoints(surface->GetPoints(), params.axisX, params.axisY, xyz)
        || !closedAndOriented(polys, surface->GetNumberOfPoints())) {
        result.status = SlabVolumeStatus::NotClosed;
        return result;
    }
    auto valid = [](const std::pair<double, double>& s) {
        return std::isfinite(s.first) && std::isfinite(s.second) && s.first < s.second;
    };
    std::vector<double> breaks;
    for (const auto& s : params.slabs) {
        if (valid(s)) {
            breaks.push_back(s.first);
            breaks.push_back(s.second);
        }
    }
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    std::vector<double> sums;
    if (breaks.size() >= 2 && !integrateBands(polys, xyz.get(), breaks, params.cancel, sums)) {
        result.status = SlabVolumeStatus::Cancelled;
        return result;
    }
    result.slabs.resize(params.slabs.size());
    for (std::size_t i = 0; i < params.slabs.size(); ++i) {
        if (!valid(params.slabs[i]))
            continue;
        const auto first = static_cast<std::size_t>(
            std::lower_bound(breaks.begin(), breaks.end(), params.slabs[i].first) - breaks.begin());
        const auto last = static_cast<std::size_t>(
            std::lower_bound(breaks.begin(), breaks.end(), params.slabs[i].second) - breaks.begin());
        double q[4] = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t band = first; band < last; ++band) {
            for (int k = 0; k < 4; ++k)
                q[k] += sums[4 * band + k];
        }
        SlabVolume& slab = result.slabs[i];
        slab.volumeMm3 = std::abs(q[0] + q[1] + q[2] + q[3]);
        slab.q1VolumeMm3 = std::abs(q[0]);
        slab.q2VolumeMm3 = std::abs(q[1]);
        slab.q3VolumeMm3 = std::abs(q[2]);
        slab.q4VolumeMm3 = std::abs(q[3]);
    }
    return result;
}

} // namespace

SlabVolumeResult integrateSlabVolumes(vtkPolyData* surface, const SlabVolumeParams& params)
{
    if (!surface || surface->GetNumberOfCells() == 0 || !surface->GetPoints()) {
        SlabVolumeResult empty;
        empty.slabs.resize(params.slabs.size());
        return empty;
    }
    if (surface->GetNumberOfVerts() > 0 || surface->GetNumberOfLines() > 0 || surface->GetNumberOfStrips() > 0)
        return {SlabVolumeStatus::NotClosed, {}};
    vtkCellArray* cells = surface->GetPolys();
    if (cells->IsStorage64Bit()) {
        const PolygonView<vtkTypeInt64> view {cells->GetOffsetsArray64()->GetPointer(0),
            cells->GetConnectivityArray64()->GetPointer(0), cells->GetNumberOfCells()};
        return integrate(surface, view, params);
    }
    const PolygonView<vtkTypeInt32> view {cells->GetOffsetsArray32()->GetPointer(0),
        cells->GetConnectivityArray32()->GetPointer(0), cells->GetNumberOfCells()};
    return integrate(surface, view, params);
}

} // namespace headanalysis

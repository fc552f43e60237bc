#pragma once

#include "tools/common/UserReason.h"
#include "tools/hsd/geometry/PatternCuttingService.h"

#include <vtkType.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class vtkPolyData;

/// The hole tool's parameter set (millimetres).
struct HoleParams {
    double minRadiusMm = 1.0; ///< smallest hole radius
    double maxRadiusMm = 2.0; ///< largest hole radius
    double falloffMm = 28.0; ///< clearance range over which the radius grows from the smallest to the largest
    double bridgeGapMm = 2.0; ///< least material between two holes
    double borderOffsetMm = 4.0; ///< clearance up to which holes keep the smallest radius
    int shapeSides
        = 1; ///< PatternShape value of the outline (1 circle, 4 square, 6 hexagon); used by the cut only
    bool spiral = false; ///< true: golden-angle spiral; false: hexagonal lattice
    std::vector<std::array<double, 3>>
        keepOutPoints; ///< surface points holes keep clear of (lock seat footprints)
};

/// Most holes a layout may need: the surface's area over the lattice cell of
/// the smallest holes (2·min radius + bridge gap apart) may not exceed it. A
/// helmet takes a few thousand; more cannot be cut in reasonable time.
inline constexpr double kMaxHoleCount = 100000.0;

/// What a checked layout gives back.
struct HoleLayoutResult {
    std::vector<PatternPoint> points; ///< the holes; empty when refused or cancelled
    UserReason failure; ///< why the layout was refused, for the user; empty otherwise
    bool cancelled = false; ///< the cancel flag stopped the layout (no points)
};

/// Cells of the surface a layout may use (a drawn region); null: the whole surface.
using HoleCellSet = std::unordered_set<vtkIdType>;

/// Spatial hash of points with cube cells of edge h. A point's key is
/// ix·73856093 XOR iy·19349663 XOR iz·83492791 over its 32-bit cell indices,
/// in signed 64-bit arithmetic; distinct cells may share a key, so a query
/// may visit points beyond its 27 cells, never fewer.
class HoleHashGrid {
public:
    /// `cellSize` > 0 (mm).
    explicit HoleHashGrid(double cellSize);

    double cellSize() const { return h_; }
    /// Files `index` (into the caller's point list) under the key of `p`.
    void insert(const std::array<double, 3>& p, int index);
    /// Calls visit(index) for every index filed under the keys of the 27
    /// cells around `p` (an index may come more than once when keys collide).
    template <typename Visit> void forEachNear(const std::array<double, 3>& p, Visit&& visit) const
    {
        const std::int32_t c[3] = {cellIndex(p[0]), cellIndex(p[1]), cellIndex(p[2])};
        for (int a = -1; a <= 1; ++a)
            for (int b = -1; b <= 1; ++b)
                for (int d = -1; d <= 1; ++d) {
                    auto it = cells_.find(
                        key(std::int64_t {c[0]} + a, std::int64_t {c[1]} + b, std::int64_t {c[2]} + d));
                    if (it == cells_.end())
                        continue;
                    for (int index : it->second)
                        visit(index);
                }
    }

    static std::int64_t key(std::int64_t ix, std::int64_t iy, std::int64_t iz);

private:
    std::int32_t cellIndex(double x) const;

    double h_;
    std::unordered_map<std::int64_t, std::vector<int>> cells_;
};

/// Ventilation holes over `surface` (a triangulated shell with point and cell
/// normals, not modified): the hexagonal lattice, or the golden-angle spiral
/// laid out once per non-empty region of `regionSets` (each region alone;
/// over the whole surface when there is none). `unionSet` (null: whole
/// surface) is the union of the regions, used by the lattice.
///
/// Holes are largest (max radius) where their clearance from the open rims,
/// from the cells outside the regions and from the keep-out points exceeds
/// border + falloff and shrink smoothly to the min radius at clearance
/// border; no centre lies closer than min radius + border to those, and no
/// two holes come closer than the bridge gap. Radii given in the wrong order
/// are swapped; a min radius below 0.05 mm becomes 0.05 mm.
///
/// Samples and seeds are drawn from at most about 6,000 cells whatever the
/// mesh size; neighbours are found through hash grids and cell locators.
/// Deterministic for the same input. Pure computation on the calling thread.
///
/// Refused with `failure` (no points): a surface with a non-finite point,
/// out of scale (geom::pointsUsable) or with far points (a stray vertex
/// joined by a sliver: its cell would stretch every locator query over the
/// whole box), a radius, falloff, gap or border that is not a number,
/// infinite or beyond geom::kMaxExtentMm, a keep-out point that is not
/// finite, and parameters that would need more than kMaxHoleCount holes.
/// `cancel` (may be null) is checked between the phases and every few
/// hundred placement tries; a cancelled layout returns `cancelled` and no
/// points. Never throws (running out of memory is a `failure`).
HoleLayoutResult layoutHoles(vtkPolyData* surface, const HoleParams& params, const HoleCellSet* unionSet,
    const std::vector<HoleCellSet>& regionSets, const std::atomic<bool>* cancel = nullptr);

/// layoutHoles without cancel: its points (empty when refused).
std::vector<PatternPoint> computeHoleLayout(vtkPolyData* surface, const HoleParams& params,
    const HoleCellSet* unionSet, const std::vector<HoleCellSet>& regionSets);

/// The lattice alone: grown outward in hexagonal rings (step 2r + gap) from
/// the cells with the largest clearance, seeds of equal clearance in cell id
/// order. Empty for a null surface, one without cells and what layoutHoles
/// refuses.
std::vector<PatternPoint> layoutHoleLattice(
    vtkPolyData* surface, const HoleParams& params, const HoleCellSet* cellSet);

/// The spiral alone, on a sphere fitted to the sampled cell centroids: one
/// spiral over the whole surface, or up to four spiral patches grown from
/// the most open points of the region. Empty for a null surface, fewer than
/// 8 samples, a singular fit, a sampled band too thin to lay out and what
/// layoutHoles refuses.
std::vector<PatternPoint> layoutHoleSpiral(
    vtkPolyData* surface, const HoleParams& params, const HoleCellSet* cellSet);

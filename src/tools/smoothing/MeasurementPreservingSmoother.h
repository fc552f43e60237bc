#pragma once

#include "tools/geom/LargeVector.h"
#include "tools/geom/PointRings.h"
#include "tools/smoothing/SmoothingService.h"

#include <cstdint>
#include <span>

/// Smooths a scan while keeping its measurements (circumferences, lengths,
/// widths): spikes are pulled into the surface first (5 passes), then an
/// optional Laplacian pass and a windowed-sinc pass (Taubin's non-shrinking
/// filter) run on the valid polygons, the move of each point along its
/// initial normal is limited to `maxNormalDisplacement`, and finally each axis
/// is rescaled to the initial bounding box.
///
/// `smooth` changes only the points of the polydata (cells and point/cell data
/// stay, so a stored normal array is not refreshed). One without valid
/// polygons, or whose filters change the point count, keeps only the spike
/// removal. Out-of-range parameters are clamped as documented on
/// `SmoothingParameters`; a NaN parameter takes its default. Keeps no state
/// beyond its parameters; call it on one thread at a time.
///
/// Refused, and left exactly as it was: a null polydata, one without points,
/// and one whose points are not usable (geom::pointsUsable: a NaN or infinite
/// coordinate, one beyond 10 km, a box over 10 m along an axis).
class MeasurementPreservingSmoother : public SmoothingService {
public:
    void setParameters(const SmoothingParameters& parameters) override { parameters_ = parameters; }
    SmoothingParameters parameters() const override { return parameters_; }
    void smooth(vtkPolyData* polydata) override { trySmooth(polydata); }
    /// smooth, telling whether the polydata was taken: false when it was
    /// refused (see above) and nothing changed.
    bool trySmooth(vtkPolyData* polydata);

private:
    SmoothingParameters parameters_;
};

/// The points of `surface` (not null) after vtkWindowedSincPolyDataFilter
/// with `iterations` and `passBand`, boundary, feature-edge and non-manifold
/// smoothing off and coordinate normalisation on, as doubles (xyz
/// interleaved). On a manifold surface of valid triangles without verts,
/// lines or strips that is closed, or whose points in `wanted` (one flag per
/// point; empty for all of them) all lie more than `iterations` edges from
/// its rims, the filter's own stencils are applied in parallel
/// (windowedSincSmooth); on another triangle surface with wanted points the
/// filter runs on the part within reach of them alone, where that is the
/// smaller part. The values at the wanted points are the filter's, the
/// others' are not. On any other surface the filter itself runs. Empty
/// when the filter's output would not keep the point count. Reads only.
/// `rings`, when given, are those geom::buildPointRings makes of the
/// surface's polygons (kept by a caller that smooths surfaces of the same
/// cells again and again); they are then not made again.
geom::LargeBuffer<double> windowedSincPoints(vtkPolyData* surface, int iterations, double passBand,
    std::span<const std::uint8_t> wanted = {}, const geom::PointRings* rings = nullptr);

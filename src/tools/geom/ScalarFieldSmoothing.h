#pragma once

class vtkFloatArray;
class vtkPolyData;

namespace geom {

/// How far a per-point field should spread.
struct ScalarFieldSmoothParams {
    double radius = 5.0; ///< mesh units (mm): distance over which the field should spread
    double lambda = 0.5; ///< blend factor of one diffusion step, (0, 1]
    int maxIterations = 200; ///< upper limit of the steps run
};

struct ScalarFieldSmoothResult {
    /// false for a missing mesh or field, 2+ components, a wrong length,
    /// lambda outside (0, 1] or a radius that is not finite
    bool ok = false;
    int iterations = 0; ///< steps run
    double meanEdgeLength = 0.0; ///< mean cell segment length used for the step count
    bool clamped = false; ///< the radius asked for more steps than maxIterations
};

/// Diffuses a one-component per-point field over the mesh's cell neighbourhood
/// (explicit umbrella steps f += lambda * (mean of neighbours - f)), in place.
/// The step count is ceil((radius / mean edge length)^2 / lambda), so a radius
/// spreads alike on coarse and fine meshes, capped by maxIterations, at least 1.
/// A field with the wrong component count or length is left untouched (not ok).
/// The mesh is read only. Each step runs in parallel (oneTBB) over the points.
ScalarFieldSmoothResult smoothPointScalarField(
    vtkPolyData* mesh, vtkFloatArray* field, const ScalarFieldSmoothParams& params);

} // namespace geom

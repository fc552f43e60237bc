#pragma once

#include <cstdint>

class vtkPolyData;

/// Settings of a whole-surface smoothing run. Defaults are the Medium preset
/// of the measurement-preserving smoother.
struct SmoothingParameters {
    std::int32_t iterations = 30; ///< windowed-sinc iterations, used within [1, 200]
    float passBand = 0.1f; ///< windowed-sinc pass band, used within [0.001, 0.5]; smaller is smoother
    float maxNormalDisplacement
        = 0.6f; ///< mm; largest move along the initial normal, <= 0 switches the limit off
    double featureAngle = 90.0; ///< degrees; feature angle of both filters, edge angle of the Laplacian pass
    bool featureEdgeSmoothing = true; ///< feature-edge smoothing of the windowed-sinc pass
    bool restoreDimensions = true; ///< rescale each axis back to the initial bounding box
    std::int32_t laplacianIterations = 0; ///< Laplacian pre-pass iterations, <= 0 skips it, at most 200
    double laplacianRelaxation = 0.1; ///< Laplacian relaxation factor, used within [0, 1]
    bool removeSpikes = true; ///< pull isolated spikes into the surface first (5 passes)
};

/// A whole-surface smoother. Implementations keep only their parameters; one
/// instance may be used from one thread at a time, on a polydata no other
/// thread touches meanwhile.
class SmoothingService {
public:
    virtual ~SmoothingService() = default;
    virtual void setParameters(const SmoothingParameters& parameters) = 0;
    virtual SmoothingParameters parameters() const = 0;
    /// Smooths the polydata's points in place; inputs it cannot use are left unchanged.
    virtual void smooth(vtkPolyData* polydata) = 0;
};

#pragma once

#include "tools/smoothing/SmoothingService.h"

#include <vtkSmartPointer.h>

/// Windowed-sinc (Taubin) low-pass smoothing of a whole surface, in place.
/// Only `iterations` and `passBand` of the parameters take effect; the other
/// fields are stored and returned unchanged. Boundary smoothing is off,
/// feature-edge and non-manifold smoothing on, coordinates normalised.
/// One instance per thread; the polydata must not be used elsewhere meanwhile.
class TaubinSmoothingService : public SmoothingService {
public:
    ~TaubinSmoothingService() override = default;
    void setParameters(const SmoothingParameters& parameters) override;
    SmoothingParameters parameters() const override;
    /// Replaces the content of `mesh` by the filter output; null is ignored.
    void smooth(vtkPolyData* mesh) override;
    /// The filter output for `mesh` (left unchanged) as a new polydata; null
    /// for a null mesh.
    vtkSmartPointer<vtkPolyData> smoothed(vtkPolyData* mesh) const;

private:
    SmoothingParameters parameters_;
};

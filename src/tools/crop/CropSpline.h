#pragma once

#include <cstdint>

#include <vtkActor.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper.h>
#include <vtkSmartPointer.h>

#include "core/ISupportTool.h"

class EventBus;
class IMeshModule;
class VtkWidget;

/// The smooth curve drawn through the crop loop's markers.
///
/// Owned by the tool container as support tool 0; the marker commands rebuild
/// it from the marker centres and show its curve actor in the view. The
/// constructor pointers are not owned. Lengths are scene millimetres.
/// Threading: main thread only.
class CropSpline : public ISupportTool {
public:
    CropSpline(EventBus* bus = nullptr, VtkWidget* viewport = nullptr, IMeshModule* scene = nullptr);
    ~CropSpline() override;

    CropSpline(const CropSpline&) = delete;
    CropSpline& operator=(const CropSpline&) = delete;

    /// Rebuilds the curve through `points` (at least two; fewer, a null
    /// pointer or a missing source change nothing): bumps the revision, gives
    /// the points to the parametric spline and updates the sampled curve. Does
    /// not render. `redraw` is accepted for the callers' convenience and not used.
    void setControlPoints(vtkSmartPointer<vtkPoints> points, bool redraw = true);

    /// Incremented whenever the control points are replaced.
    std::uint64_t revision() const { return revision_; }

    vtkSmartPointer<vtkParametricSpline> parametricSpline;       ///< closed by default
    vtkSmartPointer<vtkParametricFunctionSource> functionSource; ///< samples the spline (400 segments)
    vtkSmartPointer<vtkPolyDataMapper> curveMapper;
    vtkSmartPointer<vtkActor> curveActor; ///< the drawn curve: green, line width 3.5

private:
    EventBus* bus_ = nullptr;
    VtkWidget* viewport_ = nullptr;
    IMeshModule* scene_ = nullptr;
    std::uint64_t revision_ = 0;
};

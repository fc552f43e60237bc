#pragma once

#include <array>
#include <vector>

#include <vtkSmartPointer.h>

class vtkActor;
class vtkCellLocator;
class vtkKochanekSpline;
class vtkLineSource;
class vtkParametricFunctionSource;
class vtkParametricSpline;
class vtkPoints;
class vtkPolyData;
class vtkPolyDataMapper;

/// A smooth curve through a loop tool's markers, lying on the scan, with a
/// faint preview line that shows where an open loop would close. A plain
/// member object of the tools (region selection, region push, defeature);
/// they add `curveActor()` and `previewActor()` to their renderer themselves.
/// Nothing here renders; the caller does.
///
/// Threading: main thread only (viewport objects).
class RegionLoopSpline {
public:
    RegionLoopSpline();
    /// Releases the VTK objects; does not remove the actors from any renderer.
    ~RegionLoopSpline();
    RegionLoopSpline(const RegionLoopSpline&) = delete;
    RegionLoopSpline& operator=(const RegionLoopSpline&) = delete;

    /// Open or closed loop; the drawing follows at the next setControlPoints.
    void setClosed(bool closed);
    /// The surface the curve is projected onto. The same object as before is
    /// ignored (even when its points changed); a surface with cells gets a new
    /// cell locator, null, cell-less or one whose points are not finite or out
    /// of scale (geom::pointsUsable) drops it (curve drawn unprojected).
    void setSurface(vtkPolyData* surface);
    void setLineWidth(double width);
    /// Rebuilds the curve through the points (400 samples) and shows it,
    /// projected onto the surface when one with a locator is set. Fewer than
    /// 2 points (or null), or points that are not finite or out of scale
    /// (geom::pointsUsable), hide the curve.
    void setControlPoints(vtkSmartPointer<vtkPoints> points);
    /// Empties the spline and hides the curve and the preview line.
    void clear();
    /// Shows the preview line from `start` to `end` (mm).
    void showPreviewLine(const double start[3], const double end[3]);
    void hidePreviewLine();
    /// Shows the closing preview from the last to the first of `centres` when
    /// there are more than two and `hover` (null when nothing is under the
    /// pointer) lies within the closing preview radius of the first; hides it
    /// otherwise.
    void updateClosingPreview(
        const std::vector<std::array<double, 3>>& centres, const std::array<double, 3>* hover);

    bool isClosed() const { return closed_; }
    bool isPreviewShown() const { return previewShown_; }
    vtkActor* curveActor() const { return curveActor_; }
    vtkActor* previewActor() const { return previewActor_; }
    /// What the curve mapper draws now (projected polyline or sampled spline).
    vtkPolyData* drawnCurve() const;

private:
    bool closed_ = false;
    vtkSmartPointer<vtkKochanekSpline> xSpline_;
    vtkSmartPointer<vtkKochanekSpline> ySpline_;
    vtkSmartPointer<vtkKochanekSpline> zSpline_;
    vtkSmartPointer<vtkParametricSpline> spline_;
    vtkSmartPointer<vtkParametricFunctionSource> functionSource_;
    vtkSmartPointer<vtkPolyDataMapper> curveMapper_;
    vtkSmartPointer<vtkActor> curveActor_;
    vtkSmartPointer<vtkLineSource> previewSource_;
    vtkSmartPointer<vtkPolyDataMapper> previewMapper_;
    vtkSmartPointer<vtkActor> previewActor_;
    bool previewShown_ = false;
    vtkSmartPointer<vtkPolyData> surface_;
    vtkSmartPointer<vtkCellLocator> surfaceLocator_;
};

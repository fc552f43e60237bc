#pragma once

#include <array>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkActor2D;
class vtkPolyData;
class vtkPolyDataMapper2D;
class vtkRenderer;

namespace splint {

using DisplayPoint = std::array<double, 2>;

/// The lasso stroke being drawn, as a closed green line in display pixels.
/// Main thread only; nothing happens without a renderer.
class LassoOverlay {
public:
    void ensureCreated(vtkRenderer* renderer);
    void start(vtkRenderer* renderer, double x, double y);
    void addPoint(double x, double y);
    void clear(vtkRenderer* renderer);
    const std::vector<DisplayPoint>& points() const { return points_; }
    bool drawing() const { return drawing_; }
    vtkActor2D* actor() const;

private:
    void rebuild();

    vtkSmartPointer<vtkPolyData> polyData_;
    vtkSmartPointer<vtkPolyDataMapper2D> mapper_;
    vtkSmartPointer<vtkActor2D> actor_;
    std::vector<DisplayPoint> points_;
    bool drawing_ = false;
};

/// The editable lasso polygon: its outline and a 6-pixel disc handle on
/// each vertex (white, the highlighted one orange). Display pixels; main thread.
class LassoEditOverlay {
public:
    void show(vtkRenderer* renderer, const std::vector<DisplayPoint>& polygon);
    void hide(vtkRenderer* renderer);
    void moveHandle(int index, double x, double y);
    void setHighlighted(int index);
    /// The vertex nearest to (x, y) within `radius` (inclusive; the later of
    /// equally near ones), or -1.
    int handleAt(double x, double y, double radius) const;

    const std::vector<DisplayPoint>& polygon() const { return polygon_; }
    int highlighted() const { return highlighted_; }
    bool visible() const { return visible_; }
    vtkPolyData* handles() const;
    vtkPolyData* outline() const;

private:
    void rebuildOutline();
    void rebuildHandles();

    vtkSmartPointer<vtkPolyData> outlineData_;
    vtkSmartPointer<vtkPolyDataMapper2D> outlineMapper_;
    vtkSmartPointer<vtkActor2D> outlineActor_;
    vtkSmartPointer<vtkPolyData> handleData_;
    vtkSmartPointer<vtkPolyDataMapper2D> handleMapper_;
    vtkSmartPointer<vtkActor2D> handleActor_;
    std::vector<DisplayPoint> polygon_;
    int highlighted_ = -1;
    bool visible_ = false;
};

/// `count` points evenly spaced along the closed polyline `points` (the
/// closing side included), the first at points[0]. The input unchanged when
/// it has at most `count` points; empty for no points or count <= 0; the
/// single first point when the line has no length.
std::vector<DisplayPoint> resampleClosedPolyline(const std::vector<DisplayPoint>& points, int count);

/// The ids, in increasing order, of the points of `polyData` whose display
/// projection in `renderer` lies inside `polygon` (even-odd rule; depth and
/// visibility are not considered). Empty for missing input or fewer than 3
/// polygon vertices.
std::vector<vtkIdType> selectPointsInLasso(
    vtkPolyData* polyData, vtkRenderer* renderer, const std::vector<DisplayPoint>& polygon);

} // namespace splint

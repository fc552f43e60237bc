#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <vtkActor.h>
#include <vtkCellLocator.h>
#include <vtkKochanekSpline.h>
#include <vtkLineSource.h>
#include <vtkParametricFunctionSource.h>
#include <vtkParametricSpline.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper.h>
#include <vtkSmartPointer.h>
#include <vtkType.h>

#include "core/ISupportTool.h"

class EventBus;
class IMeshModule;
class VtkWidget;
class vtkPolyData;
class vtkRenderer;
class vtkRenderWindow;

/// The editable loop curve drawn over the scan while a cut line is placed.
///
/// Its control points are the crop markers: the curve is a Kochanek spline
/// through them, sampled at 400 segments, pinned to the surface of the
/// "default" mesh at each control point and relaxed onto that surface in
/// between. While the loop is still open a faint preview line can show where
/// it would close. A stretch of the drawn curve between two pinned samples can
/// be dragged; the finished drag is returned as a SegmentAdjustment that the
/// owner's command re-applies by revision (an edit recorded on an older curve
/// is refused).
///
/// Owned by the tool container as support tool 0 (and by other tools that
/// draw a loop the same way). The constructor pointers are not owned; the
/// renderer and render window come from the viewport widget, or from
/// setRenderer for hosts without one. Lengths are scene millimetres.
/// Threading: main thread only.
class CropSpline : public ISupportTool {
public:
    using Point = std::array<double, 3>;

    /// A finished segment drag: the moved samples with their positions
    /// before and after, valid for the curve of `revision` only.
    struct SegmentAdjustment {
        bool valid = false;
        std::uint64_t revision = 0;
        std::vector<std::int64_t> sampleIndices;
        std::vector<Point> before;
        std::vector<Point> after;
    };

    CropSpline(EventBus* bus = nullptr, VtkWidget* viewport = nullptr, IMeshModule* scene = nullptr);
    ~CropSpline() override;

    CropSpline(const CropSpline&) = delete;
    CropSpline& operator=(const CropSpline&) = delete;

    /// Uses `renderer` (and its render window) instead of the viewport
    /// widget's; for hosts without a widget.
    void setRenderer(vtkRenderer* renderer);

    /// Whether the curve is a closed loop; takes effect at the next setControlPoints.
    void setClosed(bool closed);
    bool isClosed() const { return closed_; }

    /// Rebuilds the curve through `points` (at least two; fewer, a null
    /// pointer or a missing source change nothing): ends a pending drag,
    /// bumps the revision, samples the spline and drapes it on the surface.
    /// Does not render. `redraw` is accepted for the callers' convenience.
    void setControlPoints(vtkSmartPointer<vtkPoints> points, bool redraw = true);
    /// Ends a pending drag, bumps the revision and collapses the curve to one
    /// point at the origin (nothing visible is drawn). The actor stays.
    void clear();

    /// Shows the faint line from `start` to `end` (where the loop would close).
    void showPreviewLine(const Point& start, const Point& end);
    /// Hides the preview line; nothing when it is not shown.
    void hidePreviewLine();
    bool isPreviewShown() const { return previewShown_; }

    /// Grabs the drawn sample nearest to display (x, y) within `radiusPx` and
    /// prepares to drag the stretch between its neighbouring anchors. False
    /// (no drag) when no sample is that close, the sample is an anchor, the
    /// curve has fewer than two anchors or (open curve) the sample lies
    /// outside the first and last anchor. `grabbed` receives the sample's
    /// world position.
    bool beginSegmentDrag(vtkRenderer* renderer, double x, double y, double radiusPx, Point& grabbed);
    /// Moves the stretch by `offset` from the grabbed point (full at the
    /// grabbed sample, fading to the anchors) and re-drapes it. Renders.
    void updateSegmentDrag(const Point& offset);
    /// Ends the drag keeping the moved samples; invalid when no drag was active.
    SegmentAdjustment finishSegmentDrag();
    /// Ends the drag and puts the moved samples back. Renders.
    void cancelSegmentDrag();
    /// Writes `positions` into the samples `indices` of the curve of
    /// `revision`. False (nothing written) for another revision, mismatched
    /// sizes or an index outside the curve. Renders.
    bool applySegmentAdjustment(std::uint64_t revision, const std::vector<std::int64_t>& indices,
                                const std::vector<Point>& positions);

    /// Clears the curve on a workspace step change and on a new crop
    /// (workspace lifetime; unsubscribed by the destructor).
    void registerEvents();

    /// Incremented whenever the control points are replaced or cleared.
    std::uint64_t revision() const { return revision_; }
    bool dragActive() const { return dragActive_; }
    /// Samples pinned to the control points, ascending.
    const std::vector<vtkIdType>& anchorSamples() const { return anchors_; }
    /// The drawn curve (the function source's output).
    vtkPolyData* curve() const;

    /// The indices strictly between anchors `from` and `to`, stepping forward modulo `count`.
    static std::vector<vtkIdType> segmentSamplesBetween(vtkIdType from, vtkIdType to, vtkIdType count);
    /// Raised-cosine weights of a segment of `count` samples grabbed at `grabbed`.
    static std::vector<double> segmentWeights(vtkIdType count, vtkIdType grabbed);

    vtkSmartPointer<vtkKochanekSpline> xSpline;
    vtkSmartPointer<vtkKochanekSpline> ySpline;
    vtkSmartPointer<vtkKochanekSpline> zSpline;
    vtkSmartPointer<vtkParametricSpline> parametricSpline;       ///< closed by default
    vtkSmartPointer<vtkParametricFunctionSource> functionSource; ///< samples the spline (400 segments)
    vtkSmartPointer<vtkActor> curveActor; ///< the drawn curve: green, line width 3.5
    vtkSmartPointer<vtkPolyDataMapper> curveMapper;
    vtkSmartPointer<vtkLineSource> previewSource;
    vtkSmartPointer<vtkPolyDataMapper> previewMapper;
    vtkSmartPointer<vtkActor> previewActor; ///< green, opacity 0.35, line width 3

private:
    vtkCellLocator* surfaceLocator();
    vtkPolyData* surfaceMesh() const;
    void drapeOnSurface(vtkPoints* controlPoints);
    void relaxOnSurface(vtkPoints* samples, const std::vector<char>& pinned, vtkCellLocator* locator);
    void resetDrag();
    void markCurveModified();
    vtkRenderer* renderer() const;
    void render();

    vtkSmartPointer<vtkCellLocator> locator_;
    vtkPolyData* locatedPolyData_ = nullptr;
    vtkMTimeType locatedPointsTime_ = 0;
    vtkMTimeType locatedPolysTime_ = 0;
    bool closed_ = true;
    bool previewShown_ = false;
    std::vector<vtkIdType> anchors_;
    std::uint64_t revision_ = 0;
    bool dragActive_ = false;
    bool dragWraps_ = false;
    vtkIdType dragSample_ = -1;
    std::vector<vtkIdType> dragSegment_;
    std::vector<double> dragWeights_;
    std::vector<Point> dragStart_;
    vtkSmartPointer<vtkCellLocator> dragLocator_;
    EventBus* bus_ = nullptr;
    VtkWidget* viewport_ = nullptr;
    IMeshModule* scene_ = nullptr;
    vtkRenderer* ownRenderer_ = nullptr;
    std::vector<std::uint64_t> subscriptions_;
};

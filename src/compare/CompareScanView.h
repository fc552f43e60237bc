#pragma once

#include "viewport/VtkOpenGLWidget.h"

#include <vtkSmartPointer.h>

class vtkActor;
class vtkRenderer;

/// The small 3D view of one comparison panel: one renderer with a rotate /
/// zoom camera and a plain background for the theme. Each panel has its own
/// camera. Main thread only.
class CompareScanView : public VtkOpenGLWidget {
    Q_OBJECT
public:
    explicit CompareScanView(QWidget* parent = nullptr);
    ~CompareScanView() override;

    /// Shows `actor` alone (null clears the view) and frames it whole; the
    /// framing follows the view's size until the user moves the camera.
    void showActor(vtkActor* actor);
    void setDarkMode(bool dark);
    vtkRenderer* renderer() const { return renderer_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void frameScene();

    vtkSmartPointer<vtkRenderer> renderer_;
    bool followSize_ = false;
};

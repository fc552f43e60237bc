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

    /// Shows `actor` alone (null clears the view) and frames it.
    void showActor(vtkActor* actor);
    void setDarkMode(bool dark);
    vtkRenderer* renderer() const { return renderer_; }

private:
    vtkSmartPointer<vtkRenderer> renderer_;
};

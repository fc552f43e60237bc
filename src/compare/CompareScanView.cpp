#include "compare/CompareScanView.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkNew.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

CompareScanView::CompareScanView(QWidget* parent)
    : VtkOpenGLWidget(parent)
    , renderer_(vtkSmartPointer<vtkRenderer>::New())
{
    renderWindow()->SetMultiSamples(0);
    renderWindow()->AddRenderer(renderer_);
    vtkNew<vtkInteractorStyleTrackballCamera> style;
    interactor()->SetInteractorStyle(style);
    setDarkMode(false);
}

CompareScanView::~CompareScanView() = default;

void CompareScanView::showActor(vtkActor* actor)
{
    renderer_->RemoveAllViewProps();
    followSize_ = actor != nullptr;
    if (actor) {
        renderer_->AddActor(actor);
        frameScene();
    }
    requestRender();
}

void CompareScanView::frameScene()
{
    renderer_->ResetCamera();
    // ResetCamera fits the height; a panel narrower than tall needs the width fitted.
    if (width() > 0 && height() > width())
        renderer_->GetActiveCamera()->Zoom(double(width()) / double(height()));
    renderer_->ResetCameraClippingRange();
}

void CompareScanView::resizeEvent(QResizeEvent* event)
{
    VtkOpenGLWidget::resizeEvent(event);
    if (followSize_) {
        frameScene();
        requestRender();
    }
}

void CompareScanView::mousePressEvent(QMouseEvent* event)
{
    followSize_ = false; // the user takes the camera
    VtkOpenGLWidget::mousePressEvent(event);
}

void CompareScanView::wheelEvent(QWheelEvent* event)
{
    followSize_ = false;
    VtkOpenGLWidget::wheelEvent(event);
}

void CompareScanView::setDarkMode(bool dark)
{
    // The page colours of the comparison workspace.
    if (dark)
        renderer_->SetBackground(15.0 / 255.0, 23.0 / 255.0, 42.0 / 255.0);
    else
        renderer_->SetBackground(248.0 / 255.0, 250.0 / 255.0, 252.0 / 255.0);
    requestRender();
}

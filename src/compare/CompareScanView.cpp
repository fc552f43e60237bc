#include "compare/CompareScanView.h"

#include <vtkActor.h>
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
    if (actor) {
        renderer_->AddActor(actor);
        renderer_->ResetCamera();
    }
    requestRender();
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

#include "tools/crop/CropSpline.h"

#include <vtkProperty.h>

namespace {
constexpr int kCurveSamples = 400;
}

CropSpline::CropSpline(EventBus* bus, VtkWidget* viewport, IMeshModule* scene)
    : parametricSpline(vtkSmartPointer<vtkParametricSpline>::New()),
      functionSource(vtkSmartPointer<vtkParametricFunctionSource>::New()),
      curveMapper(vtkSmartPointer<vtkPolyDataMapper>::New()),
      curveActor(vtkSmartPointer<vtkActor>::New()),
      bus_(bus),
      viewport_(viewport),
      scene_(scene)
{
    parametricSpline->ClosedOn();
    functionSource->SetParametricFunction(parametricSpline);
    functionSource->SetUResolution(kCurveSamples);
    curveMapper->SetInputConnection(functionSource->GetOutputPort());
    curveActor->SetMapper(curveMapper);
    curveActor->GetProperty()->SetColor(0.0, 1.0, 0.0);
    curveActor->GetProperty()->SetLineWidth(3.5f);
}

CropSpline::~CropSpline() = default;

void CropSpline::setControlPoints(vtkSmartPointer<vtkPoints> points, bool)
{
    if (!points || points->GetNumberOfPoints() < 2 || !functionSource)
        return;
    ++revision_;
    parametricSpline->SetPoints(points);
    parametricSpline->Modified();
    functionSource->Update();
}

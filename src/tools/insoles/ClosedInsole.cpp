/*
 * Builds a closed solid from an open sole by joining the sole's triangles to a generated shell,
 * merging the shared rim and turning the faces outward. The order matters: orientation spreads
 * across shared points, so the merge has to come before it.
 */
#include "tools/insoles/ClosedInsole.h"

#include "tools/insoles/IInsolesShellCreatorService.h"
#include "tools/insoles/InsolesShellCreatorService.h"

#include <vtkAppendPolyData.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkDataArray.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

namespace insoles {

vtkSmartPointer<vtkPolyData> closedInsole(vtkPolyData* sole, const IInsolesShellCreatorService& service)
{
    if (!sole || shellSourceRefusal(sole))
        return nullptr;
    InsolesShellParameters parameters;
    parameters.subdivisionLevels = 0;
    const vtkSmartPointer<vtkPolyData> shell = sole ? service.createShell(sole, parameters) : nullptr;
    if (!shell || shell->GetNumberOfPoints() == 0)
        return nullptr;
    vtkNew<vtkTriangleFilter> top;
    top->SetInputData(sole);
    // Stray lines and vertices of the sole would otherwise end up in the solid.
    top->PassLinesOff();
    top->PassVertsOff();
    vtkNew<vtkAppendPolyData> joined;
    joined->AddInputConnection(top->GetOutputPort());
    joined->AddInputData(shell);
    vtkNew<vtkCleanPolyData> merged;
    merged->SetInputConnection(joined->GetOutputPort());
    // An absolute tolerance keeps the merge distance independent of the model's size and equal to
    // the one given to the shell service.
    merged->ToleranceIsAbsoluteOn();
    merged->SetAbsoluteTolerance(parameters.tolerance);
    vtkNew<vtkPolyDataNormals> oriented;
    oriented->SetInputConnection(merged->GetOutputPort());
    // The filter leaves the faces as they are when it computes no normals at
    // all: it orients them while computing the cell normals, dropped below.
    oriented->ComputePointNormalsOff();
    oriented->ComputeCellNormalsOn();
    // Splitting duplicates points along sharp edges, which would undo the merge.
    oriented->SplittingOff();
    oriented->ConsistencyOn();
    // Finding the outward side presumes a closed surface.
    oriented->AutoOrientNormalsOn();
    oriented->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(oriented->GetOutput());
    out->GetCellData()->RemoveArray(
        out->GetCellData()->GetNormals() ? out->GetCellData()->GetNormals()->GetName() : "");
    return out->GetNumberOfCells() > 0 ? out : nullptr;
}

} // namespace insoles

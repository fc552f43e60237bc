#include "tools/alignment/AlignmentHandler.h"

void AlignmentHandler::alignMeshToPrincipalAxes(vtkPolyData* polyData)
{
    if (!active_ || !polyData)
        return;
    alignToPrincipalAxes(importOptions, polyData);
}

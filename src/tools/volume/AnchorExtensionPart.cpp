/*
 * Labels a mesh's cells with one part value on a copy, leaving existing labels alone.
 */
#include "tools/volume/AnchorExtensionPart.h"

#include <vtkCellData.h>
#include <vtkUnsignedCharArray.h>

vtkSmartPointer<vtkPolyData> tagAnchorExtensionPart(vtkPolyData* input, unsigned char value)
{
    auto tagged = vtkSmartPointer<vtkPolyData>::New();
    if (!input)
        return tagged;
    // The copy shares the input's arrays but has its own cell data list, so AddArray below does
    // not reach the input.
    tagged->ShallowCopy(input);
    if (tagged->GetCellData()->GetArray(kAnchorExtensionPartArray))
        return tagged;
    auto part = vtkSmartPointer<vtkUnsignedCharArray>::New();
    part->SetName(kAnchorExtensionPartArray);
    part->SetNumberOfComponents(1);
    part->SetNumberOfTuples(tagged->GetNumberOfCells());
    part->FillValue(value);
    tagged->GetCellData()->AddArray(part);
    return tagged;
}

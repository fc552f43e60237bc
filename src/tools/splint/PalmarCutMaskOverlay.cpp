/*
 * Paints a per-point value over a mesh by taking over its mapper's colour settings, and later
 * hands them back. install stores the present settings and points the mapper at the mask array,
 * update refills that array, and restore drops it and writes the stored settings back. saved_ ties
 * them together: it guards the stored settings and tells whether there is anything to restore.
 */
#include "tools/splint/PalmarCutMaskOverlay.h"

#include "scene/Mesh.h"

#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace {

constexpr const char* kMaskArrayName = "PalmarCutMask";

/// The mask array of the right length, created (zeroed) when missing or wrong.
vtkFloatArray* ensureMaskArray(vtkPolyData* poly)
{
    const vtkIdType n = poly->GetNumberOfPoints();
    auto* existing = vtkFloatArray::SafeDownCast(poly->GetPointData()->GetArray(kMaskArrayName));
    // An array is reused only if it holds floats, has one component and has one tuple per point.
    // When the point count changes, say from 100 to 120, it is replaced and its old values are
    // gone.
    if (existing && existing->GetNumberOfComponents() == 1 && existing->GetNumberOfTuples() == n)
        return existing;
    poly->GetPointData()->RemoveArray(kMaskArrayName);
    auto mask = vtkSmartPointer<vtkFloatArray>::New();
    mask->SetName(kMaskArrayName);
    mask->SetNumberOfComponents(1);
    mask->SetNumberOfTuples(n);
    mask->FillValue(0.0f);
    poly->GetPointData()->AddArray(mask);
    // The raw pointer outlives the local smart pointer because the point data now holds a
    // reference.
    return mask;
}

} // namespace

PalmarCutMaskOverlay::PalmarCutMaskOverlay() = default;

void PalmarCutMaskOverlay::install(Mesh& mesh)
{
    vtkPolyData* poly = mesh.polyData;
    vtkPolyDataMapper* mapper = mesh.mapper;
    if (!poly || !mapper || !poly->GetPoints())
        return;
    // Only the first install saves; a second one would otherwise store the overlay's own settings
    // and the mesh's colouring would be lost.
    if (!saved_) {
        savedScalarVisibility_ = mapper->GetScalarVisibility();
        savedScalarMode_ = mapper->GetScalarMode();
        savedColorMode_ = mapper->GetColorMode();
        savedInterpolateScalarsBeforeMapping_ = mapper->GetInterpolateScalarsBeforeMapping();
        mapper->GetScalarRange(savedScalarRange_);
        savedLookupTable_ = mapper->GetLookupTable();
        vtkDataArray* active = poly->GetPointData()->GetScalars();
        savedActiveScalarsName_ = active && active->GetName() ? active->GetName() : "";
        saved_ = true;
    }
    ensureMaskArray(poly);
    poly->GetPointData()->SetActiveScalars(kMaskArrayName);
    if (!maskLookupTable_) {
        maskLookupTable_ = vtkSmartPointer<vtkLookupTable>::New();
        // With two entries over 0 to 1, values below 0.5 take the first colour and values from 0.5
        // up take the second.
        maskLookupTable_->SetNumberOfTableValues(2);
        maskLookupTable_->SetTableRange(0.0, 1.0);
        maskLookupTable_->SetTableValue(0, 0.2, 0.55, 1.0, 1.0);
        maskLookupTable_->SetTableValue(1, 1.0, 0.3, 0.25, 1.0);
        maskLookupTable_->Build();
    }
    mapper->SetLookupTable(maskLookupTable_);
    mapper->SetScalarModeToUsePointFieldData();
    mapper->SetColorModeToMapScalars();
    // The value is interpolated before the colour is looked up, so between corners of 0 and 1 the
    // colour switches at 0.5 instead of blending.
    mapper->InterpolateScalarsBeforeMappingOn();
    mapper->SelectColorArray(kMaskArrayName);
    mapper->SetScalarRange(0.0, 1.0);
    mapper->ScalarVisibilityOn();
    mapper->Modified();
}

void PalmarCutMaskOverlay::update(Mesh& mesh, const std::vector<double>& values)
{
    vtkPolyData* poly = mesh.polyData;
    if (!poly || static_cast<vtkIdType>(values.size()) != poly->GetNumberOfPoints())
        return;
    vtkFloatArray* mask = ensureMaskArray(poly);
    for (size_t i = 0; i < values.size(); ++i)
        mask->SetValue(static_cast<vtkIdType>(i), static_cast<float>(values[i]));
    // SetValue does not mark the array as changed; without these calls the mapper could go on
    // showing the old colours.
    mask->Modified();
    poly->GetPointData()->Modified();
    if (mesh.mapper)
        mesh.mapper->Modified();
}

void PalmarCutMaskOverlay::restore(Mesh& mesh)
{
    if (!saved_)
        return;
    vtkPolyData* poly = mesh.polyData;
    vtkPolyDataMapper* mapper = mesh.mapper;
    if (poly) {
        poly->GetPointData()->RemoveArray(kMaskArrayName);
        // An empty name means that install found no active scalars, or unnamed ones.
        if (savedActiveScalarsName_.empty())
            poly->GetPointData()->SetActiveScalars(nullptr);
        else
            poly->GetPointData()->SetActiveScalars(savedActiveScalarsName_.c_str());
    }
    if (mapper) {
        if (savedLookupTable_)
            mapper->SetLookupTable(savedLookupTable_);
        mapper->SetScalarVisibility(savedScalarVisibility_);
        mapper->SetScalarMode(savedScalarMode_);
        mapper->SetColorMode(savedColorMode_);
        mapper->SetInterpolateScalarsBeforeMapping(savedInterpolateScalarsBeforeMapping_);
        mapper->SetScalarRange(savedScalarRange_);
        mapper->Modified();
    }
    saved_ = false;
    savedLookupTable_ = nullptr;
    savedActiveScalarsName_.clear();
}

/*
 * Borrows the scan's mapper to show the cleanup mask and hands it back unchanged in its colouring.
 * The order matters: attach must save the mapper's settings before applyColouring overwrites them,
 * and restore ends the loan. The mapper and the colour table stay held after a restore, so
 * colouring again without a new attach would leave nothing to restore.
 */
#include "tools/import/ImportCleanupMaskOverlay.h"

#include "tools/import/CleanupMaskPaint.h"

#include <QtGlobal>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include <cstdio>

ImportCleanupMaskOverlay::~ImportCleanupMaskOverlay()
{
    restore();
}

void ImportCleanupMaskOverlay::attach(vtkPolyData* polyData, vtkActor* actor)
{
    if (!polyData || !actor)
        return;
    auto* mapper = vtkPolyDataMapper::SafeDownCast(actor->GetMapper());
    if (!mapper)
        return;
    // The former mapper gets its settings back before the pointer moves on; afterwards it could no
    // longer be reached and would keep the mask colours.
    if (mapper != mapper_.GetPointer()) {
        restore();
        mapper_ = mapper;
    }
    buildLookupTable(actor);
    // On a repeated attach the mapper may already show the mask, and capturing again would save
    // the mask colouring as if it were the mesh's own.
    if (!captured_)
        capture();
    captured_ = true;
    if (scalarVisibility_ && !colorArrayName_.empty() && qEnvironmentVariableIsSet("ORTIVEX_FRAME_TRACE")) {
        std::fprintf(stderr,
            "[FrameTrace] uyari: mesh zaten '%s' dizisiyle renklendiriliyordu; maske gorunurken o renkler "
            "gizlenecek\n",
            colorArrayName_.c_str());
        std::fflush(stderr);
    }
}

void ImportCleanupMaskOverlay::buildLookupTable(vtkActor* actor)
{
    double base[3] = {1.0, 1.0, 1.0};
    if (vtkProperty* property = actor->GetProperty())
        property->GetColor(base);
    // A white actor (1, 1, 1) gives the tint (0.82, 0.52, 0.94); part of the base colour is kept,
    // so the marks vary with the actor.
    const double tint[3] = {0.4 * base[0] + 0.42, 0.4 * base[1] + 0.12, 0.4 * base[2] + 0.54};
    lookupTable_ = vtkSmartPointer<vtkLookupTable>::New();
    lookupTable_->SetNumberOfTableValues(256);
    lookupTable_->SetTableRange(0.0, 1.0);
    for (int i = 0; i < 256; ++i) {
        // Entry 127 stands for 0.498 and keeps the base colour, entry 128 for 0.502 and is tinted.
        const double* c = (i / 255.0 >= 0.5) ? tint : base;
        lookupTable_->SetTableValue(i, c[0], c[1], c[2], 1.0);
    }
    lookupTable_->Build();
}

void ImportCleanupMaskOverlay::capture()
{
    vtkMapper* mapper = mapper_;
    if (!mapper)
        return;
    scalarVisibility_ = mapper->GetScalarVisibility();
    scalarMode_ = mapper->GetScalarMode();
    colorMode_ = mapper->GetColorMode();
    interpolateBeforeMapping_ = mapper->GetInterpolateScalarsBeforeMapping();
    useLookupTableScalarRange_ = mapper->GetUseLookupTableScalarRange();
    arrayAccessMode_ = mapper->GetArrayAccessMode();
    arrayId_ = mapper->GetArrayId();
    colorArrayName_ = mapper->GetArrayName() ? mapper->GetArrayName() : "";
    savedLookupTable_ = mapper->GetLookupTable();
    mapper->GetScalarRange(scalarRange_);
}

void ImportCleanupMaskOverlay::applyColouring()
{
    vtkMapper* mapper = mapper_;
    if (!mapper || !lookupTable_)
        return;
    if (!mapper->GetArrayName())
        mapper->SetArrayName("");
    mapper->SetScalarModeToUsePointFieldData();
    mapper->SelectColorArray(kCleanupMaskArrayName);
    mapper->SetLookupTable(lookupTable_);
    mapper->SetColorModeToMapScalars();
    // The fixed range of 0 to 1 applies even when smoothing pushed values outside it; a mask value
    // of 1.3 simply takes the last table colour.
    mapper->SetUseLookupTableScalarRange(false);
    mapper->SetScalarRange(0.0, 1.0);
    // The mask value is interpolated across a triangle before the lookup, giving a sharp colour
    // border at 0.5 where the cut will run. Otherwise the corner colours would blend.
    mapper->SetInterpolateScalarsBeforeMapping(true);
    mapper->ScalarVisibilityOn();
}

void ImportCleanupMaskOverlay::restore()
{
    vtkMapper* mapper = mapper_;
    // The weak pointer is null once the mapper has been deleted; then just the flag is cleared.
    if (mapper && captured_) {
        mapper->SetScalarVisibility(scalarVisibility_);
        mapper->SetScalarMode(scalarMode_);
        mapper->SetColorMode(colorMode_);
        mapper->SetInterpolateScalarsBeforeMapping(interpolateBeforeMapping_);
        mapper->SetUseLookupTableScalarRange(useLookupTableScalarRange_);
        mapper->SetLookupTable(savedLookupTable_);
        mapper->SetScalarRange(scalarRange_);
        // Access mode, id and name are put back one by one, because selecting an array by name
        // would also switch the access mode.
        mapper->SetArrayAccessMode(arrayAccessMode_);
        mapper->SetArrayId(arrayId_);
        mapper->SetArrayName(colorArrayName_.c_str());
    }
    captured_ = false;
}

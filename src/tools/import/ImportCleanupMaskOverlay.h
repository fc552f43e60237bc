#pragma once

#include <QObject>

#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkScalarsToColors.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <string>

class vtkActor;
class vtkPolyData;

/// Tints the points marked in the cleanup mask purple on the scan's own
/// mapper, and gives the mapper its own colouring back afterwards.
///
/// attach() remembers the mapper's colouring settings (scalar visibility and
/// mode, colour mode, interpolation, lookup table and range, colour array);
/// applyColouring() colours by the "cleanupMask" point array through a
/// two-colour table (the actor's colour below 0.5, the tint from 0.5 on);
/// restore() puts the remembered settings back. The mapper is held weakly.
/// With ORTIVEX_FRAME_TRACE set, attaching to a mesh already coloured by an
/// array writes a warning line to standard error.
///
/// Owned by the cleanup tool (no Qt parent); destruction restores. Main thread only.
class ImportCleanupMaskOverlay : public QObject {
public:
    ImportCleanupMaskOverlay() = default;
    ~ImportCleanupMaskOverlay() override;

    /// Takes over the actor's mapper (a vtkPolyDataMapper, else nothing):
    /// restores a different mapper held before, builds the table from the
    /// actor's colour and captures the settings unless captured already.
    /// Both arguments are needed.
    void attach(vtkPolyData* polyData, vtkActor* actor);
    /// Colours the held mapper by the mask; nothing without mapper or table.
    void applyColouring();
    /// Gives the held mapper its captured settings back; afterwards nothing is captured.
    void restore();

    vtkMapper* mapper() const { return mapper_; }
    bool captured() const { return captured_; }
    vtkLookupTable* lookupTable() const { return lookupTable_; }

private:
    void buildLookupTable(vtkActor* actor);
    void capture();

    vtkSmartPointer<vtkLookupTable> lookupTable_;
    vtkWeakPointer<vtkMapper> mapper_;
    bool captured_ = false;
    int scalarVisibility_ = 0;
    int scalarMode_ = 0;
    int colorMode_ = 0;
    int interpolateBeforeMapping_ = 0;
    int useLookupTableScalarRange_ = 0;
    int arrayAccessMode_ = 0;
    int arrayId_ = 0;
    std::string colorArrayName_;
    vtkSmartPointer<vtkScalarsToColors> savedLookupTable_;
    double scalarRange_[2] = {0.0, 1.0};
};

#pragma once

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class Mesh;
class vtkLookupTable;
class vtkScalarsToColors;

/// Colours the scene mesh by the palmar cut mask: the float point array
/// "PalmarCutMask" (0 keep, shown blue; 1 cut, shown red) mapped through a
/// two-colour table. The mapper's colouring is saved on the first install and
/// put back by restore, which also removes the array. Main thread only.
class PalmarCutMaskOverlay {
public:
    PalmarCutMaskOverlay();

    /// Adds (or resets) the mask array and colours the mesh by it. Nothing
    /// without polydata, mapper or points.
    void install(Mesh& mesh);
    /// Copies one value per point (0 keep … 1 cut) into the mask; nothing
    /// unless the count matches the point count.
    void update(Mesh& mesh, const std::vector<double>& values);
    /// Removes the mask and restores the saved colouring; nothing unless
    /// installed.
    void restore(Mesh& mesh);

    bool installed() const { return saved_; }

private:
    bool saved_ = false;
    vtkSmartPointer<vtkLookupTable> maskLookupTable_;
    vtkSmartPointer<vtkScalarsToColors> savedLookupTable_;
    int savedScalarVisibility_ = 0;
    int savedScalarMode_ = 0;
    int savedColorMode_ = 0;
    int savedInterpolateScalarsBeforeMapping_ = 0;
    std::string savedActiveScalarsName_;
    double savedScalarRange_[2] = {0.0, 1.0};
};

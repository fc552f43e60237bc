#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

/// Cranial indices of a head in the aligned head frame (percent).
struct CranialIndices {
    double cvaiPercent = 0.0; ///< cranial vault asymmetry index
    double cephalicIndex = 0.0; ///< width / length x 100
    double reserved = 0.0; ///< always 0
    double diagonal1Mm = 0.0;
    double diagonal2Mm = 0.0;
    bool valid = false;
};

/// CVAI and cephalic index of the head's summary slice: the slice of largest
/// circumference, else the slice 40 mm above the 1st percentile of the
/// points' heights. CVAI = (max(d1, d2) - min(d1, d2)) / min(d1, d2) x 100
/// from the widths along 60° and 120°; CI = ML width / AP length x 100.
/// All zero and not valid for an empty mesh, a non-finite point, a head out
/// of scale or an unusable slice; a stray vertex far from the head is left
/// out of the measurement. Never throws. Reads the mesh only; any thread.
CranialIndices computeCranialIndices(vtkSmartPointer<vtkPolyData> mesh);

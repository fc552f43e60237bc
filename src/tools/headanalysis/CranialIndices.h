#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

namespace headanalysis {
struct SliceMetrics;
}

/// Cranial indices of a head in the aligned head frame (percent).
struct CranialIndices {
    double cvaiPercent = 0.0; ///< cranial vault asymmetry index
    double cephalicIndex = 0.0; ///< width / length x 100
    double reserved = 0.0; ///< always 0
    double diagonal1Mm = 0.0;
    double diagonal2Mm = 0.0;
    bool valid = false;
};

/// The one formula of the cephalic index and the CVAI every page, report and
/// the deformity rule print: CI = ML / AP x 100, CVAI = (longer - shorter
/// diagonal) / shorter x 100, from caliper widths of one horizontal section
/// (mm; the diagonals along 60° and 120° from +X). An index whose widths are
/// missing (<= 1e-6) stays 0; valid when all four widths are positive. Pure.
CranialIndices cranialIndicesFromWidths(double apMm, double mlMm, double diagonal1Mm, double diagonal2Mm);

/// cranialIndicesFromWidths of a measured section's caliper widths; all zero
/// and not valid for an invalid section. Pure.
CranialIndices cranialIndicesOfSlice(const headanalysis::SliceMetrics& slice);

/// CVAI and cephalic index of the head's summary slice: the slice of largest
/// circumference, else the slice 40 mm above the 1st percentile of the
/// points' heights, by cranialIndicesOfSlice (caliper widths, not the head
/// slicer's chords through the ear midpoint).
/// All zero and not valid for an empty mesh, a non-finite point, a head out
/// of scale or an unusable slice; a stray vertex far from the head is left
/// out of the measurement. Never throws. Reads the mesh only; any thread.
CranialIndices computeCranialIndices(vtkSmartPointer<vtkPolyData> mesh);

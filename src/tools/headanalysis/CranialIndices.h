#pragma once

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

struct HeadSlicerSliceRow;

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

/// Gives a head slicer row the head's own measure of its level, the measure
/// of the cross-section panel and the deformity rule: AP, ML and the two
/// diagonals become the caliper widths of `slice`, so a CI or CVAI computed
/// from the row's own figures is the one the panel shows. The slicer's AP and
/// ML are chords through the ear midpoint, which read several points off on a
/// skewed or shifted head. The level, height, volumes and the circumference
/// stay: the slicer's hull perimeter reads a scan as a tape does, while the
/// contour's own length rides on scanner noise (centimetres on a real scan).
/// Nothing changes for an invalid slice or one with a width that is not a
/// positive finite number; returns whether the row took the measure. Pure.
bool takeSliceMeasure(HeadSlicerSliceRow& row, const headanalysis::SliceMetrics& slice);

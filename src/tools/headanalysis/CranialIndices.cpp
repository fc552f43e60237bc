/*
 * Turns the caliper widths of a head section into the two cranial indices and copies such widths
 * into slicer rows. cranialIndicesFromWidths holds the arithmetic, cranialIndicesOfSlice feeds it
 * a measured section, and computeCranialIndices first picks the section from the mesh. The
 * functions here keep no state of their own and report failure by a default result or false.
 */
#include "tools/headanalysis/CranialIndices.h"

#include "core/HeadSlicerSliceRow.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {
constexpr double kMinWidthMm = 1e-6;
}

CranialIndices cranialIndicesFromWidths(double apMm, double mlMm, double diagonal1Mm, double diagonal2Mm)
{
    CranialIndices result;
    // Greater-than tests, so a NaN width counts as missing.
    const bool diagonals = diagonal1Mm > kMinWidthMm && diagonal2Mm > kMinWidthMm;
    const bool axes = mlMm > kMinWidthMm && apMm > kMinWidthMm;
    if (diagonals) {
        const double shorter = std::min(diagonal1Mm, diagonal2Mm);
        // Diagonals of 154 and 140 mm give 14 / 140 x 100 = 10 percent.
        result.cvaiPercent = (std::max(diagonal1Mm, diagonal2Mm) - shorter) / shorter * 100.0;
        result.diagonal1Mm = diagonal1Mm;
        result.diagonal2Mm = diagonal2Mm;
    }
    // A width of 144 mm and a length of 180 mm give 80.
    if (axes)
        result.cephalicIndex = mlMm / apMm * 100.0;
    result.valid = diagonals && axes;
    return result;
}

CranialIndices cranialIndicesOfSlice(const headanalysis::SliceMetrics& slice)
{
    if (!slice.valid)
        return {};
    return cranialIndicesFromWidths(slice.apLengthMm, slice.mlWidthMm, slice.diagonal1Mm, slice.diagonal2Mm);
}

CranialIndices computeCranialIndices(vtkSmartPointer<vtkPolyData> mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return {};
    try {
        const headanalysis::MaxCircumferenceScanResult scan = headanalysis::scanMaxCircumferenceCached(mesh);
        const headanalysis::SliceMetrics slice
            = scan.found ? scan.slice : headanalysis::analyzeSliceAtHeight(mesh, 40.0);
        if (!slice.valid)
            return {};
        CranialIndices result = cranialIndicesOfSlice(slice);
        // The section was measured: a missing index stays 0 but the figures stand.
        result.diagonal1Mm = slice.diagonal1Mm;
        result.diagonal2Mm = slice.diagonal2Mm;
        result.valid = true;
        return result;
    } catch (const std::exception&) {
        return {};
    }
}

bool takeSliceMeasure(HeadSlicerSliceRow& row, const headanalysis::SliceMetrics& slice)
{
    // All four widths are tested before the first write, so a refused slice leaves the row without
    // a mix of old and new figures.
    const double widths[] = {slice.apLengthMm, slice.mlWidthMm, slice.diagonal1Mm, slice.diagonal2Mm};
    if (!slice.valid || !std::all_of(std::begin(widths), std::end(widths), [](double w) {
            return std::isfinite(w) && w > kMinWidthMm;
        }))
        return false;
    row.apChordMm = slice.apLengthMm;
    row.mlChordMm = slice.mlWidthMm;
    row.diagonal1Mm = slice.diagonal1Mm;
    row.diagonal2Mm = slice.diagonal2Mm;
    return true;
}

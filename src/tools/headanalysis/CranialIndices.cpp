#include "tools/headanalysis/CranialIndices.h"

#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <algorithm>
#include <exception>

CranialIndices computeCranialIndices(vtkSmartPointer<vtkPolyData> mesh)
{
    CranialIndices result;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return result;
    try {
        const headanalysis::MaxCircumferenceScanResult scan = headanalysis::scanMaxCircumferenceCached(mesh);
        const headanalysis::SliceMetrics slice
            = scan.found ? scan.slice : headanalysis::analyzeSliceAtHeight(mesh, 40.0);
        if (!slice.valid)
            return result;
        const double d1 = slice.diagonal1Mm;
        const double d2 = slice.diagonal2Mm;
        if (d1 > 1e-6 && d2 > 1e-6)
            result.cvaiPercent = (std::max(d1, d2) - std::min(d1, d2)) / std::min(d1, d2) * 100.0;
        if (slice.mlWidthMm > 1e-6 && slice.apLengthMm > 1e-6)
            result.cephalicIndex = slice.mlWidthMm / slice.apLengthMm * 100.0;
        result.diagonal1Mm = d1;
        result.diagonal2Mm = d2;
        result.valid = true;
    } catch (const std::exception&) {
        result = CranialIndices {};
    }
    return result;
}

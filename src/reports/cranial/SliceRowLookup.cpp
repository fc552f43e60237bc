#include "reports/cranial/SliceRowLookup.h"

#include <cstdlib>

namespace cranialreport::internal {

bool hasSliceRowAtLevel(const QList<HeadSlicerSliceRow>& rows, int levelMm, int toleranceMm)
{
    return nearestSliceRow(rows, levelMm, toleranceMm) != nullptr;
}

const HeadSlicerSliceRow* nearestSliceRow(const QList<HeadSlicerSliceRow>& rows, int levelMm, int toleranceMm)
{
    const HeadSlicerSliceRow* nearest = nullptr;
    int nearestDistance = 0;
    for (const HeadSlicerSliceRow& row : rows) {
        const int distance = std::abs(row.roundedHeightMm - levelMm);
        if (distance > toleranceMm)
            continue;
        if (!nearest || distance < nearestDistance) {
            nearest = &row;
            nearestDistance = distance;
        }
    }
    return nearest;
}

} // namespace cranialreport::internal

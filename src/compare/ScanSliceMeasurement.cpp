#include "compare/ScanSliceMeasurement.h"

#include "scene/GeometryInputChecks.h"
#include "tools/headanalysis/CranialIndices.h"
#include "tools/headanalysis/HeadSlicer.h"
#include "tools/headanalysis/HeadSlicerEvents.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"

#include <vtkPolyData.h>

#include <algorithm>

namespace {

constexpr double kMinimumCircumferenceMm = 1e-6;

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

} // namespace

QList<HeadSlicerSliceRow> measureSliceRows(
    vtkPolyData* mesh, const QList<int>& levels, const std::atomic<bool>* cancel, int* widestLevelMm)
{
    if (widestLevelMm)
        *widestLevelMm = 0;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return {};
    // Prepared as the report's own slice measurement is, so its rows and these agree.
    const geom::NearMesh head = geom::measuredHead(mesh);
    if (!head.mesh)
        return {};
    QList<int> sorted = levels;
    // The head's widest slice, the level its cross-section panel measures,
    // is measured too, wherever it lies, so the summary can judge on it.
    if (const headanalysis::MaxCircumferenceScanResult widest
        = headanalysis::scanMaxCircumferenceCached(mesh);
        widest.found && widest.heightMm > 0 && !cancelled(cancel)) {
        sorted.append(widest.heightMm);
        if (widestLevelMm)
            *widestLevelMm = widest.heightMm;
    }
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());

    HeadSlicer slicer;
    slicer.setMesh(head.mesh, false);
    for (int level : std::as_const(sorted)) {
        if (cancelled(cancel))
            return {};
        if (level > 0)
            slicer.addSlice(double(level));
    }
    if (cancelled(cancel))
        return {};
    QList<HeadSlicerSliceRow> rows;
    for (HeadSlicerSliceRow row : toPublishedRows(slicer.collectSliceRows())) {
        if (cancelled(cancel))
            return {};
        // The slicer's volumes and hull perimeter stay; the widths are the head's own measure.
        takeSliceMeasure(
            row, headanalysis::analyzeSliceAtHeight(head.mesh, double(row.roundedHeightMm), 0.0));
        if (row.roundedHeightMm > 0 && row.hullPerimeterMm > kMinimumCircumferenceMm)
            rows.append(row);
    }
    return rows;
}

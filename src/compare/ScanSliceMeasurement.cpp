#include "compare/ScanSliceMeasurement.h"

#include "scene/GeometryInputChecks.h"
#include "tools/headanalysis/HeadSlicer.h"
#include "tools/headanalysis/HeadSlicerEvents.h"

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
    vtkPolyData* mesh, const QList<int>& levels, const std::atomic<bool>* cancel)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return {};
    // Prepared as the report's own slice measurement is, so its rows and these agree.
    const geom::NearMesh head = geom::measuredHead(mesh);
    if (!head.mesh)
        return {};
    QList<int> sorted = levels;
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
    for (const HeadSlicerSliceRow& row : toPublishedRows(slicer.collectSliceRows())) {
        if (row.roundedHeightMm > 0 && row.hullPerimeterMm > kMinimumCircumferenceMm)
            rows.append(row);
    }
    return rows;
}

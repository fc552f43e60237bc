/*
 * Paints a per-point float mask that is stored on the mesh itself. A stroke first needs the mask
 * array and a locator over the mesh's points; a dab then asks the locator for the ids within its
 * radius and erases, smooths or marks those entries. Point positions are not touched, so locator
 * ids and mask indices keep matching from dab to dab.
 */
#include "tools/import/CleanupMaskPaint.h"

#include "scene/GeometryInputChecks.h"
#include "tools/sculpt/SculptSpatialIndex.h"

#include <vtkAbstractPointLocator.h>
#include <vtkDataArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <vector>

namespace {

/// One Taubin pass with factor `lambda` over `ids` (see the header).
void smoothPass(vtkPolyData* polyData, vtkFloatArray* mask, vtkIdList* ids, double lambda)
{
    const vtkIdType size = mask->GetNumberOfTuples();
    const vtkIdType count = ids->GetNumberOfIds();
    // Results are collected here first. Written straight into the mask, they would feed into the
    // averages of later points, and the outcome would depend on the order of the ids.
    std::vector<float> next(static_cast<std::size_t>(count));
    std::vector<bool> changes(static_cast<std::size_t>(count), false);
    float* values = mask->GetPointer(0);
    for (vtkIdType k = 0; k < count; ++k) {
        const vtkIdType id = ids->GetId(k);
        if (id < 0 || id >= size)
            continue;
        vtkIdType cellCount = 0;
        vtkIdType* cells = nullptr;
        polyData->GetPointCells(id, cellCount, cells);
        double sum = 0.0;
        long neighbours = 0;
        for (vtkIdType c = 0; c < cellCount; ++c) {
            vtkIdType npts = 0;
            const vtkIdType* pts = nullptr;
            polyData->GetCellPoints(cells[c], npts, pts);
            for (vtkIdType p = 0; p < npts; ++p) {
                if (pts[p] == id || pts[p] < 0 || pts[p] >= size)
                    continue;
                // An edge shared by two triangles brings in its far point twice, a border edge
                // once, so on an open border the inner neighbours weigh double.
                sum += values[pts[p]];
                ++neighbours;
            }
        }
        // A point that no cell joins to another keeps its value, which also avoids a division by
        // zero.
        if (neighbours == 0)
            continue;
        const double v = values[id];
        // A lone mark of 1 among zeros drops to 1 + 0.6 * (0 - 1) = 0.4; with its neighbours still
        // at 0, a following pass with -0.63 would lift it to 0.4 + 0.252 = 0.652.
        next[static_cast<std::size_t>(k)] = static_cast<float>(v + lambda * (sum / neighbours - v));
        changes[static_cast<std::size_t>(k)] = true;
    }
    for (vtkIdType k = 0; k < count; ++k) {
        if (changes[static_cast<std::size_t>(k)])
            values[ids->GetId(k)] = next[static_cast<std::size_t>(k)];
    }
}

void markFrontFacing(vtkPolyData* polyData, vtkFloatArray* mask, vtkIdList* ids, const CleanupBrushDab& dab)
{
    const vtkIdType size = mask->GetNumberOfTuples();
    vtkDataArray* normals = polyData->GetPointData()->GetNormals();
    // Without a camera position, or with fewer normals than mask entries, facing is not tested and
    // every valid point in the list is marked.
    const bool facingOnly = normals && dab.cameraPosition && normals->GetNumberOfTuples() >= size;
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
        const vtkIdType id = ids->GetId(k);
        if (id < 0 || id >= size)
            continue;
        if (facingOnly) {
            double p[3];
            double n[3];
            polyData->GetPoint(id, p);
            normals->GetTuple(id, n);
            const auto& eye = *dab.cameraPosition;
            // Dot product of the direction to the eye and the normal: for a point at the origin
            // and an eye at (0, 0, 10), the normal (0, 0, 1) gives 10 and is marked, (0, 0, -1)
            // gives -10 and is skipped.
            const double facing = (eye[0] - p[0]) * n[0] + (eye[1] - p[1]) * n[1] + (eye[2] - p[2]) * n[2];
            // Written as a negation so that a NaN normal is skipped too, along with points seen
            // exactly edge-on.
            if (!(facing > 0.0))
                continue;
        }
        mask->SetValue(id, 1.0f);
    }
}

/// A dab the locator can answer: a NaN centre or radius has no bucket, and
/// one of kilometres would list every point of the scan.
bool dabUsable(const CleanupBrushDab& dab)
{
    return sculptDabUsable(dab.radius, dab.centre.data())
        && (!dab.cameraPosition || geom::usablePoint(*dab.cameraPosition));
}

} // namespace

vtkSmartPointer<vtkStaticPointLocator> buildCleanupLocator(vtkPolyData* polyData)
{
    if (!polyData || !polyData->GetPoints() || polyData->GetNumberOfPoints() == 0
        || !geom::pointsUsable(polyData))
        return nullptr;
    auto pointsOnly = vtkSmartPointer<vtkPolyData>::New();
    pointsOnly->SetPoints(polyData->GetPoints());
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(pointsOnly);
    locator->BuildLocator();
    return locator;
}

vtkFloatArray* cleanupMaskOf(vtkPolyData* polyData)
{
    if (!polyData)
        return nullptr;
    auto* mask = vtkFloatArray::SafeDownCast(polyData->GetPointData()->GetArray(kCleanupMaskArrayName));
    if (!mask || mask->GetNumberOfComponents() != 1
        || mask->GetNumberOfTuples() != polyData->GetNumberOfPoints())
        return nullptr;
    return mask;
}

vtkFloatArray* ensureCleanupMask(vtkPolyData* polyData)
{
    if (!polyData || polyData->GetNumberOfPoints() == 0)
        return nullptr;
    if (vtkFloatArray* existing = cleanupMaskOf(polyData))
        return existing;
    auto mask = vtkSmartPointer<vtkFloatArray>::New();
    mask->SetName(kCleanupMaskArrayName);
    mask->SetNumberOfComponents(1);
    mask->SetNumberOfTuples(polyData->GetNumberOfPoints());
    mask->FillValue(0.0f);
    polyData->GetPointData()->RemoveArray(kCleanupMaskArrayName);
    polyData->GetPointData()->AddArray(mask);
    polyData->Modified();
    // The point data now holds its own reference, so the raw pointer stays valid after the local
    // smart pointer is gone, for as long as the array stays on the mesh.
    return mask;
}

vtkIdType paintCleanupMask(
    vtkPolyData* polyData, vtkAbstractPointLocator* locator, const CleanupBrushDab& dab, vtkIdList* scratch)
{
    vtkFloatArray* mask = cleanupMaskOf(polyData);
    if (!mask || !locator || !dabUsable(dab))
        return 0;
    vtkSmartPointer<vtkIdList> own;
    if (!scratch) {
        own = vtkSmartPointer<vtkIdList>::New();
        scratch = own;
    }
    scratch->Reset();
    const double centre[3] = {dab.centre[0], dab.centre[1], dab.centre[2]};
    locator->FindPointsWithinRadius(dab.radius, centre, scratch);

    // Erasing wins over smoothing and does not look at normals, so it also clears marks on the far
    // side of a thin wall within the radius.
    if (dab.erase) {
        for (vtkIdType k = 0; k < scratch->GetNumberOfIds(); ++k) {
            const vtkIdType id = scratch->GetId(k);
            if (id >= 0 && id < mask->GetNumberOfTuples())
                mask->SetValue(id, 0.0f);
        }
    } else if (dab.smooth) {
        for (const double lambda : {0.6, -0.63, 0.6, -0.63})
            smoothPass(polyData, mask, scratch, lambda);
    } else {
        markFrontFacing(polyData, mask, scratch, dab);
    }
    mask->Modified();
    polyData->Modified();
    // This counts the ids the locator found, including back-facing points that were left unmarked,
    // so a positive result does not prove that a value changed.
    return scratch->GetNumberOfIds();
}

/*
 * Keeps one picker's prebuilt cell locators in step with the meshes offered to it. An accepted
 * offer first drops orphaned entries, then compares stored modification times with the mesh's
 * current ones: a match changes nothing more, a mismatch rebuilds in place, and an unknown mesh is
 * appended. The entry list and the picker's locators change together, so a replaced or evicted
 * locator also leaves the picker.
 */
#include "scene/CellLocatorCache.h"

#include <vtkCellArray.h>
#include <vtkCellPicker.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

vtkMTimeType pointsModificationTime(vtkPolyData* polyData)
{
    vtkPoints* points = polyData ? polyData->GetPoints() : nullptr;
    return points ? points->GetMTime() : 0;
}

vtkMTimeType polysModificationTime(vtkPolyData* polyData)
{
    vtkCellArray* polys = polyData ? polyData->GetPolys() : nullptr;
    return polys ? polys->GetMTime() : 0;
}

vtkSmartPointer<vtkStaticCellLocator> buildStaticCellLocator(vtkPolyData* polyData)
{
    auto locator = vtkSmartPointer<vtkStaticCellLocator>::New();
    locator->SetDataSet(polyData);
    // Keep the structure once built: it is replaced explicitly when the
    // geometry's modification times change, never rebuilt during a pick.
    locator->UseExistingSearchStructureOn();
    locator->BuildLocator();
    return locator;
}

vtkStaticCellLocator* CellLocatorCache::locatorFor(vtkPolyData* polyData) const
{
    for (const Entry& entry : entries_) {
        if (entry.polyData == polyData)
            return entry.locator;
    }
    return nullptr;
}

void CellLocatorCache::dropOrphans(vtkCellPicker* picker)
{
    // Runs backwards so an erase shifts only entries already visited; testing before the decrement
    // still reaches index 0.
    for (auto it = entries_.size(); it-- > 0;) {
        Entry& entry = entries_[it];
        if (entry.polyData->GetReferenceCount() == 1) {
            picker->RemoveLocator(entry.locator);
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it));
        }
    }
}

void CellLocatorCache::offer(vtkCellPicker* picker, vtkDataSet* data)
{
    auto* polyData = vtkPolyData::SafeDownCast(data);
    if (!picker || !polyData || !polyData->GetPoints() || polyData->GetNumberOfCells() < kMinCells)
        return;

    // Comes before the capacity check, so an orphan gives up its slot before a mesh still in use
    // is evicted.
    dropOrphans(picker);

    const vtkMTimeType pointsTime = pointsModificationTime(polyData);
    const vtkMTimeType polysTime = polysModificationTime(polyData);
    for (Entry& entry : entries_) {
        if (entry.polyData != polyData)
            continue;
        if (entry.pointsTime == pointsTime && entry.polysTime == polysTime)
            return;
        picker->RemoveLocator(entry.locator);
        entry.locator = buildStaticCellLocator(polyData);
        picker->AddLocator(entry.locator);
        entry.pointsTime = pointsTime;
        entry.polysTime = polysTime;
        return;
    }

    // Hits and rebuilds do not move an entry, so the front is the earliest inserted, not the least
    // recently used.
    if (static_cast<int>(entries_.size()) >= kCapacity) {
        picker->RemoveLocator(entries_.front().locator);
        entries_.erase(entries_.begin());
    }
    Entry entry;
    entry.polyData = polyData;
    entry.locator = buildStaticCellLocator(polyData);
    entry.pointsTime = pointsTime;
    entry.polysTime = polysTime;
    picker->AddLocator(entry.locator);
    entries_.push_back(std::move(entry));
}

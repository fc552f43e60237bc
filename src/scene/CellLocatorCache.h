#pragma once

#include <vector>

#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>
#include <vtkType.h>

class vtkCellPicker;
class vtkDataSet;
class vtkPolyData;

/// A small cache of static cell locators installed on one cell picker, so
/// that repeated picks on large meshes never rebuild a search structure.
///
/// Only polydata with points and more than 4095 cells get a locator. A
/// locator is rebuilt only when its polydata's points or polygon array carry a
/// new modification time. At most 8 are kept; the oldest goes first. Entries
/// whose polydata nobody but its locator references any more are dropped at
/// the next offer. Locators are built explicitly when created, so a pick never
/// builds one lazily.
///
/// Main thread only; not synchronised.
class CellLocatorCache {
public:
    static constexpr int kCapacity = 8;
    static constexpr vtkIdType kMinCells = 4096;

    /// Offers `data` (after or before a pick) to the cache of `picker`. A
    /// dataset that is not a vtkPolyData, or a null picker, changes nothing.
    void offer(vtkCellPicker* picker, vtkDataSet* data);

    /// Number of cached locators.
    int size() const { return static_cast<int>(entries_.size()); }
    /// The cached locator of `polyData`, or null.
    vtkStaticCellLocator* locatorFor(vtkPolyData* polyData) const;

private:
    struct Entry {
        vtkPolyData* polyData = nullptr; ///< kept alive by the locator's data set reference
        vtkSmartPointer<vtkStaticCellLocator> locator;
        vtkMTimeType pointsTime = 0;
        vtkMTimeType polysTime = 0;
    };
    void dropOrphans(vtkCellPicker* picker);

    std::vector<Entry> entries_;
};

/// Modification times of a polydata's points and polygon array (0 when absent).
vtkMTimeType pointsModificationTime(vtkPolyData* polyData);
vtkMTimeType polysModificationTime(vtkPolyData* polyData);

/// A new static cell locator over `polyData`, built at once.
vtkSmartPointer<vtkStaticCellLocator> buildStaticCellLocator(vtkPolyData* polyData);
